/*
 * Keeps each prepared report as a PDF and as a saved prepared report (.rpr) in one folder per
 * place under the user's data folder, and lists those documents back. keep() builds the folder
 * from the database code, the kind and the digit-only number. It claims a free
 * <template>_<time>[_<repeat>] name by creating both files exclusively on the calling thread, then
 * hands the actual writing to a single-thread pool. documents() and hasDocuments() wait for that
 * pool first, so each document handed to keep() has been written or removed before it is looked
 * for. A post routine also drains the pool when the application object is destroyed.
 */
#include "reports/archive.h"

#include "platform/paths.h"
#include "reports/engine/pagepainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace rp {

namespace {

// No colons, so the name is allowed on Windows. documents() parses this same format back out of
// file names, so the two must change together.
const QString kTimeFormat = u"yyyy-MM-dd_HH-mm-ss"_s;
// <template>_<time>[_<repeat>]: a second document of the same template in
// the same second gets a repeat number instead of replacing the first.
const QRegularExpression kName(uR"(^(.+)_(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})(?:_(\d+))?$)"_s);

// Each kind has its own subfolder. The return after the switch is reached only for a value outside
// the enum.
QString kindFolder(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Order: return u"orders"_s;
    case ArchiveKind::List: return u"lists"_s;
    case ArchiveKind::Statistics: return u"statistics"_s;
    }
    return u"orders"_s;
}

// Digits only, so that no text of a field can lead anywhere else; leading
// zeros dropped, so "0123" and "123" share their folder.
std::optional<qint64> numberOf(const QString &text)
{
    // Example: " 0123 " trims to "0123", passes the digit check and gives 123. More than 18 digits
    // is refused because 19 digits can exceed qint64's maximum (about 9.2e18).
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    // Only ASCII 0–9 pass. QChar::isDigit would also accept digits of other scripts.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

// The template's own name, in letters, digits, "-" and "_" only.
QString templateBase(const QString &templateFile)
{
    // Backslashes become slashes first, so a Windows path yields its last part on any platform.
    // completeBaseName drops only the last suffix: "akt.v2.xml" gives "akt.v2", and its dot then
    // becomes "_".
    QString name = QFileInfo(QString(templateFile).replace(u'\\', u'/')).completeBaseName();
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    // A file named ".xml" has an empty base name and falls back to "report".
    return name.isEmpty() ? u"report"_s : name;
}

// Creates the file only when no file of that name is there yet.
enum class Claim { Made, Taken, Failed };
// NewOnly makes the open fail if the file exists, in one step, so two claims for one name cannot
// both get Made. The file is left empty here and filled later by the writer thread.
Claim claim(const QString &path, QString *error)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Claim::Made;
    // When the open fails, existence separates a taken name from a real error such as missing
    // permission.
    if (QFileInfo::exists(path))
        return Claim::Taken;
    *error = f.errorString();
    return Claim::Failed;
}

// One writer thread: documents are written in the order they were prepared,
// and the program waits for the last one before it ends.
QThreadPool &writers()
{
    // Created once on first use and never deleted. A single thread runs the writes in the order
    // they were queued.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine(&DocumentArchive::waitForWrites);
        return p;
    }();
    return *pool;
}

} // namespace

// waitForDone without a timeout blocks until the queue is empty and the running write has
// finished.
void DocumentArchive::waitForWrites()
{
    writers().waitForDone();
}

QString DocumentArchive::folder(const ArchivePlace &place, QString *error)
{
    // A negative database code is refused as well. The message then names the code; otherwise it
    // names the rejected number text, e.g. "12a".
    const std::optional<qint64> number = numberOf(place.number);
    if (!number || place.database < 0) {
        if (error)
            *error = u"номер «%1» не є числом"_s.arg(number ? QString::number(place.database) : place.number);
        return {};
    }
    // cleanPath normalises the joined path, e.g. folds a doubled slash.
    return QDir::cleanPath(userDataDir() + u'/' + QString::number(place.database) + u'/' + kindFolder(place.kind) + u'/'
                           + QString::number(*number));
}

bool DocumentArchive::keep(const report::PreparedReport &report, const QString &templateFile, const ArchivePlace &place,
                           const QDateTime &when, QString *folderOut, QString *error,
                           std::function<void(const QString &reason)> failed)
{
    QString why;
    const QString dir = folder(place, &why);
    // The folder is reported before any check, so a failure message can say where the document was
    // meant to go. For an invalid place, that is the data folder itself.
    if (folderOut)
        *folderOut = dir.isEmpty() ? QDir::cleanPath(userDataDir()) : QDir::toNativeSeparators(dir);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (dir.isEmpty())
        return fail(why);
    // isDir also rules out the path already existing as something other than a folder.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        return fail(u"не вдалося створити папку"_s);

    // The stem is <dir>/<template>_<time>. A second document in the same second tries <stem>_2,
    // then _3, and so on.
    const QString stem = dir + u'/' + templateBase(templateFile) + u'_' + when.toString(kTimeFormat);
    QString base;
    // The PDF name is claimed first; if it is taken, the next repeat is tried. If the .rpr name is
    // taken, the empty PDF just created is removed and the loop moves on, so a name is kept only
    // when both files were free. After 1000 tries the loop gives up.
    for (int repeat = 1; base.isEmpty(); ++repeat) {
        if (repeat > 1000)
            return fail(u"немає вільного імені файлу"_s);
        const QString candidate = repeat == 1 ? stem : stem + u'_' + QString::number(repeat);
        const Claim pdf = claim(candidate + u".pdf"_s, &why);
        if (pdf == Claim::Failed)
            return fail(why);
        if (pdf == Claim::Taken)
            continue;
        const Claim prepared = claim(candidate + u".rpr"_s, &why);
        if (prepared == Claim::Made) {
            base = candidate;
            break;
        }
        QFile::remove(candidate + u".pdf"_s);
        if (prepared == Claim::Failed)
            return fail(why);
    }

    // The report is captured by value and written later on the writer thread. On failure, both
    // files (including the empty claims) are removed. failed is then queued onto qApp's thread, so
    // it runs on the GUI thread.
    writers().start([report, base, failed = std::move(failed)] {
        const QString pdf = base + u".pdf"_s;
        const QString prepared = base + u".rpr"_s;
        QString why;
        // The .rpr is saved only after the PDF succeeds; either failure removes both files.
        if (report::PagePainter::exportPdf(report, pdf, &why) && report.save(prepared, &why))
            return;
        QFile::remove(pdf);
        QFile::remove(prepared);
        if (failed)
            QMetaObject::invokeMethod(qApp, [failed, why] { failed(why); }, Qt::QueuedConnection);
    });
    return true;
}

QList<ArchivedDocument> DocumentArchive::documents(const ArchivePlace &place)
{
    // Waiting first means a document just handed to keep() is listed with its files written, or
    // not at all if its write failed.
    waitForWrites();
    const QString dir = folder(place);
    if (dir.isEmpty())
        return {};
    struct Found
    {
        ArchivedDocument doc;
        int repeat = 1;
    };
    QList<Found> found;
    // Only .rpr files make entries. The PDF path is derived from the name and may not exist.
    const QFileInfoList files = QDir(dir).entryInfoList({u"*.rpr"_s}, QDir::Files);
    for (const QFileInfo &f : files) {
        Found x;
        x.doc.prepared = f.absoluteFilePath();
        x.doc.pdf = f.absolutePath() + u'/' + f.completeBaseName() + u".pdf"_s;
        const QRegularExpressionMatch m = kName.match(f.completeBaseName());
        if (m.hasMatch()) {
            x.doc.templateName = m.captured(1);
            x.doc.time = QDateTime::fromString(m.captured(2), kTimeFormat);
            // A name without a repeat counts as 1. So for x_T and x_T_2, the _2 one, made later,
            // sorts first.
            x.repeat = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        }
        // A name that does not match the pattern, or holds an impossible time, falls back to the
        // whole base name and the file's modification time.
        if (!x.doc.time.isValid()) {
            x.doc.templateName = f.completeBaseName();
            x.doc.time = f.lastModified();
        }
        found << x;
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.doc.time != b.doc.time)
            return a.doc.time > b.doc.time;
        return a.repeat > b.repeat;
    });
    QList<ArchivedDocument> out;
    for (const Found &x : found)
        out << x.doc;
    return out;
}

bool DocumentArchive::hasDocuments(const ArchivePlace &place)
{
    waitForWrites();
    const QString dir = folder(place);
    // As in documents(), pending writes are awaited, and only an .rpr file counts.
    return !dir.isEmpty() && !QDir(dir).entryList({u"*.rpr"_s}, QDir::Files).isEmpty();
}

} // namespace rp
