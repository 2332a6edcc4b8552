/*
 * Records the rows of six tables and the values of two generators through admin queries, and
 * compares two such records. take() keys each table's rows by their ID column, and changesBetween
 * walks the later snapshot to list rows added, columns changed and rows removed, and how far each
 * generator moved. summary() gives short sorted lines, of() filters by table and kind, and
 * details() lists every value. A snapshot must be taken before and after the action observed.
 */
#include "tests/road/dbsnapshot.h"

#include "tests/support/testsupport.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace rp::test {

namespace {

// A table or generator name with the statement that reads it.
struct Source
{
    QString name;
    QString statement;
};

// The tables the windows, the login and the centre write.
const QList<Source> &tables()
{
    static const QList<Source> t{
        {u"operate"_s, u"select * from operate"_s},
        {u"rahunok_detal"_s, u"select * from rahunok_detal"_s},
        {u"mhistory"_s, u"select * from mhistory"_s},
        {u"region_user"_s, u"select * from region_user"_s},
        {u"client"_s, u"select * from client"_s},
        {u"imetable"_s, u"select * from imetable"_s},
    };
    return t;
}

// The document numbers: an intake or a list window takes one on opening.
const QList<Source> &sequences()
{
    // gen_id(name, 0) reads a generator's current value without advancing it.
    static const QList<Source> s{
        {u"priyom_gen"_s, u"select gen_id(priyom_gen, 0) from rdb$database"_s},
        {u"rahunok_nakl_gen"_s, u"select gen_id(rahunok_nakl_gen, 0) from rdb$database"_s},
    };
    return s;
}

QString kindMark(RowChange::Kind kind)
{
    switch (kind) {
    case RowChange::Added: return u" +"_s;
    case RowChange::Removed: return u" -"_s;
    case RowChange::Changed: return u":"_s;
    }
    // Reached only for a value outside the three kinds.
    return {};
}

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return u"NULL"_s;
    return v.toString();
}

} // namespace

DbSnapshot DbSnapshot::take()
{
    DbSnapshot s;
    for (const Source &t : tables()) {
        // Rows are keyed by their ID column; a row with a repeated ID replaces the earlier one,
        // and one whose ID is not a number is keyed 0.
        QMap<qint64, QVariantMap> &rows = s.rows[t.name];
        for (const QVariantMap &r : adminRecords(t.statement))
            rows.insert(r.value(u"ID"_s).toLongLong(), r);
    }
    for (const Source &q : sequences())
        s.numbers.insert(q.name, adminValue(q.statement).toLongLong());
    return s;
}

Changes changesBetween(const DbSnapshot &before, const DbSnapshot &after)
{
    Changes out;
    for (auto t = after.rows.begin(); t != after.rows.end(); ++t) {
        // A table absent from before yields an empty map, so all its rows count as added.
        const QMap<qint64, QVariantMap> was = before.rows.value(t.key());
        for (auto r = t->begin(); r != t->end(); ++r) {
            if (!was.contains(r.key())) {
                out.rows.append({t.key(), r.key(), RowChange::Added, {}, r.value()});
                continue;
            }
            const QVariantMap &old = was[r.key()];
            RowChange c{t.key(), r.key(), RowChange::Changed, {}, {}};
            for (auto col = r->begin(); col != r->end(); ++col) {
                // Only columns present in the later row are compared, and a change is listed only
                // if some column differs.
                if (old.value(col.key()) != col.value()) {
                    c.before.insert(col.key(), old.value(col.key()));
                    c.after.insert(col.key(), col.value());
                }
            }
            if (!c.after.isEmpty())
                out.rows.append(c);
        }
        // Tables found only in the earlier snapshot are never visited.
        for (auto r = was.begin(); r != was.end(); ++r)
            if (!t->contains(r.key()))
                out.rows.append({t.key(), r.key(), RowChange::Removed, r.value(), {}});
    }
    // A generator missing from before counts from 0; one that did not move is left out.
    for (auto n = after.numbers.begin(); n != after.numbers.end(); ++n)
        if (n.value() != before.numbers.value(n.key()))
            out.numbersTaken.insert(n.key(), n.value() - before.numbers.value(n.key()));
    return out;
}

// E.g. "operate: data2v, state" for a changed row and "priyom_gen +1" for a generator; sorting
// makes the order independent of how the changes were found.
QStringList Changes::summary() const
{
    QStringList lines;
    for (const RowChange &c : rows) {
        QString line = c.table + kindMark(c.kind);
        if (c.kind == RowChange::Changed) {
            QStringList columns = c.after.keys();
            columns.sort();
            line += u' ' + columns.join(u", "_s);
        }
        lines << line;
    }
    for (auto n = numbersTaken.begin(); n != numbersTaken.end(); ++n)
        lines << n.key() + u" +"_s + QString::number(n.value());
    lines.sort();
    return lines;
}

QList<RowChange> Changes::of(const QString &table, RowChange::Kind kind) const
{
    QList<RowChange> out;
    for (const RowChange &c : rows)
        if (c.table == table && c.kind == kind)
            out << c;
    return out;
}

QString Changes::details() const
{
    QStringList lines;
    for (const RowChange &c : rows) {
        lines << c.table + kindMark(c.kind) + u" ID "_s + QString::number(c.id);
        // A removed row shows its old values, and a changed row adds each old value after the new
        // one; every line is cut to 300 characters.
        const QVariantMap &shown = c.kind == RowChange::Removed ? c.before : c.after;
        for (auto col = shown.begin(); col != shown.end(); ++col) {
            QString line = u"    "_s + col.key() + u" = "_s + valueText(col.value());
            if (c.kind == RowChange::Changed)
                line += u" (was "_s + valueText(c.before.value(col.key())) + u')';
            lines << line.left(300);
        }
    }
    return lines.join(u'\n');
}

} // namespace rp::test
