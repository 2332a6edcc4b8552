#pragma once

// What the program may write, read as the owner behind its back: every row
// of the tables a point's windows or the centre change, and the numbering
// sequences. Two snapshots compared give every row added, removed or
// changed, so a step can be held to exactly the rows it should touch.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace rp::test {

class DbSnapshot
{
public:
    static DbSnapshot take();

    // Table (lower case) -> row ID -> columns by upper-case name.
    QMap<QString, QMap<qint64, QVariantMap>> rows;
    // Sequence (lower case) -> its current value.
    QMap<QString, qint64> numbers;
};

struct RowChange
{
    enum Kind { Added, Removed, Changed };
    QString table;
    qint64 id = 0;
    Kind kind = Changed;
    QVariantMap before; // Changed: only the columns that differ; Removed: the row
    QVariantMap after;  // Changed: only the columns that differ; Added: the row
};

struct Changes
{
    QList<RowChange> rows;
    QMap<QString, qint64> numbersTaken; // sequence -> how far it moved

    // One line per change, in a stable order: "operate +" for a row added,
    // "operate -" for one removed, "operate: IS_EXECR, STATE" for one changed
    // (its columns sorted), "priyom_gen +1" for a sequence.
    QStringList summary() const;
    // The rows of a table added, changed or removed.
    QList<RowChange> of(const QString &table, RowChange::Kind kind) const;
    // Every value, for reading a failure.
    QString details() const;
};

Changes changesBetween(const DbSnapshot &before, const DbSnapshot &after);

} // namespace rp::test
