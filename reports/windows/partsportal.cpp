#include "reports/windows/partsportal.h"

#include "db/query.h"
#include "grid/memorygrid.h"
#include "grid/win1251.h"
#include "platform/error.h"
#include "session/tableloader.h"
#include "session/usercontext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace rp::reports {

namespace {
// TOVAR_DETAL.NAME, the wider of the two columns searched.
constexpr int kLongestName = 200;
}

// A bound parameter takes the width of the column it is compared with, so
// the pattern is cast to a text wide enough for "%" around a whole name.
const QString &partsStatement()
{
    // Built once. Both LIKE clauses use the same :t, so a single bind fills both.
    static const QString sql = QStringList{
        u"select id,partnumber as part,name from TOVAR_DETAL where name like "_s,
        u"cast(:t as varchar(512))"_s,
        u"or partnumber like "_s,
        u"cast(:t as varchar(512))"_s,
    }.join(u'\n');
    return sql;
}

std::optional<QString> partsPattern(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() + 2);
    // Counts only characters other than "%". A name can hold at most kLongestName of them, so more
    // cannot match. A "_" counts as one character, like any other.
    int literal = 0;
    const QString wrapped = u"%"_s + text + u"%"_s;
    // Example: "a%%b" wraps to "%a%%b%" and collapses to "%a%b%", with literal 2. An empty text
    // gives just "%", which matches every part.
    for (QChar c : wrapped) {
        if (c == u'%') {
            if (!pattern.endsWith(u'%'))
                pattern += c;
            continue;
        }
        // A negative result marks a character outside the catalogue's code page. No stored name or
        // part number can contain it, so the search is skipped.
        if (grid::win1251Byte(c) < 0)
            return std::nullopt;
        pattern += c;
        ++literal;
    }
    if (literal > kLongestName)
        return std::nullopt;
    return pattern;
}

void searchParts(const QString &text, grid::TMemoryGrid &table)
{
    // Emptied before the pattern check, so a rejected text leaves an empty table instead of the
    // previous search's rows.
    table.ClearRows();
    const std::optional<QString> pattern = partsPattern(text);
    if (!pattern)
        return;
    db::Query q(partsStatement());
    q.bind(u"t"_s, *pattern).exec();
    session::loadTable(q, table);
}

std::optional<int> parseQuantity(const QString &text)
{
    const QString t = text.trimmed();
    // The 9-character limit keeps the number below 1,000,000,000, inside int, so toInt cannot
    // overflow. The loop rejects signs, inner spaces and other characters; the last check rejects
    // 0, e.g. "000".
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int n = t.toInt();
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

QString partsOrderFile()
{
    const UserContext &uc = userContext();
    // The login as hex digits: any login makes a valid file name.
    const QString login = QString::fromLatin1(uc.LOGIN.toUtf8().toHex());
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Example: login "ab" becomes "6162", giving parts/<DB_COD>_6162.json. Saving and loading both
    // use this path, so they must run under the same user context.
    return QDir(dir).filePath(u"parts/%1_%2.json"_s.arg(uc.DB_COD).arg(login));
}

void savePartsOrder(const PartsOrder &order)
{
    QJsonArray lines;
    for (const OrderLine &l : order.lines)
        lines.append(QJsonObject{{u"id"_s, l.id}, {u"part"_s, l.part}, {u"name"_s, l.name}, {u"kilkist"_s, l.kilkist}});
    const QJsonObject root{{u"lines"_s, lines}, {u"notes"_s, order.notes}};
    const QString path = partsOrderFile();
    // The folder may not exist yet. QSaveFile writes a temporary file and commit replaces the
    // target in one step, so a failed write leaves the previous order intact.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.commit())
        throw Error(u"Не вдалося зберегти замовлення у файл %1: %2"_s.arg(QDir::toNativeSeparators(path), f.errorString()));
}

PartsOrder loadPartsOrder()
{
    PartsOrder order;
    QFile f(partsOrderFile());
    // A missing or unreadable file means no saved order. Unparseable JSON yields an empty object
    // and therefore also an empty order.
    if (!f.open(QIODevice::ReadOnly))
        return order;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &v : root.value(u"lines"_s).toArray()) {
        const QJsonObject o = v.toObject();
        // A quantity that is absent, not a number, or not above 0 reads as 1, the same as
        // OrderLine's default.
        const int n = o.value(u"kilkist"_s).toInt();
        order.lines.append({o.value(u"id"_s).toString(), o.value(u"part"_s).toString(), o.value(u"name"_s).toString(),
                            n > 0 ? n : 1});
    }
    order.notes = root.value(u"notes"_s).toString();
    return order;
}

} // namespace rp::reports
