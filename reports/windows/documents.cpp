/*
 * Helpers for the scanned-documents window: the server's connection settings with an adjustable
 * timeout, the local pictures folder, and checks on order numbers and picture names. localPictures
 * lists the folder's files matching the order mask and leaves out partial downloads.
 */
#include "reports/windows/documents.h"

#include "db/hosts.h"
#include "platform/paths.h"
#include "session/usercontext.h"

#include <QDir>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace rp::reports {

namespace {
// Read by each documentsServer call, so a new value from setDocumentsTimeout reaches only settings
// built afterwards.
int g_timeout = 15;
const QString kPartSuffix = u".part"_s;
}

FtpSettings documentsServer()
{
    FtpSettings s{userContext().SERVER_HOST, db::kDocumentsFtpPort, u"ftp_rportal_user"_s, u"vurat4"_s, true};
    s.connectTimeout = g_timeout;
    s.stallTimeout = g_timeout;
    return s;
}

void setDocumentsTimeout(int seconds)
{
    g_timeout = seconds;
}

QString picturesDir()
{
    return QDir(programDir()).filePath(u"files"_s);
}

QString pictureName(const QString &listed)
{
    QString name = listed.trimmed();
    // Both separators count, whichever comes last: "a/b\c.jpg" gives "c.jpg".
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name == u"." || name == u"..")
        return {};
    return name;
}

bool isOrderNumber(const QString &number)
{
    if (number.isEmpty())
        return false;
    // Only ASCII digits pass; other Unicode digits are refused.
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString pictureMask(const QString &number)
{
    return number + u'*';
}

QStringList localPictures(const QString &number)
{
    if (!isOrderNumber(number))
        return {};
    QStringList names = QDir(picturesDir()).entryList({pictureMask(number)}, QDir::Files, QDir::Name);
    // Files still being received carry the .part suffix and are left out.
    names.removeIf([](const QString &n) { return n.endsWith(kPartSuffix); });
    return names;
}

bool isJpegPicture(const QString &path)
{
    QImageReader reader(path, "jpeg");
    return !reader.read().isNull();
}

} // namespace rp::reports
