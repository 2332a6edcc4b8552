#pragma once

// Column filters of the grid view: condition texts ("nok", ">=100", "<>0",
// "[]a¤ b") parsed against a column's type and tested on rows of a memory
// table, visible or hidden.

#include "grid/memorygrid.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace rp::grid {

struct TMGFilterCondition
{
    enum Op : quint8 {
        Contains, // the upper-cased cell text contains the operand
        Less,
        LessEqual,
        Equal,
        GreaterEqual,
        Greater,
        NotEqual,
        InList, // the cell text equals one of the listed values
    };
    Op op = Contains;
    QString text;      // upper-cased operand (text comparisons, containment)
    double number = 0; // numbers and dates
    bool boolean = false;
    bool nil = false; // object columns: the operand is "nil"
    QStringList list; // InList
};

// A filter text split into its words (at blanks and line breaks).
QStringList MGSplitFilterText(const QString &text);

// One condition text read for a column shown as `type`. Leading blanks are
// ignored; an operand that is no number or date for such a column counts as 0.
TMGFilterCondition MGParseCondition(const QString &text, TVAValueType type);

// The column filters of a view, compiled once and tested on many rows.
class TMGRowFilter
{
public:
    // Adds a column's conditions (nothing when the list is empty).
    void Add(int dataCol, TVAValueType displayType, const QString &mask, const QStringList &conditions);
    bool IsEmpty() const { return m_columns.empty(); }

    // Whether the visible row `row` (or the hidden row `hiddenRow`) of `grid`
    // satisfies every condition of every column.
    bool PassesVisible(TMemoryGrid &grid, int row) const;
    bool PassesHidden(TMemoryGrid &grid, int hiddenRow) const;

    // One condition on one value (for tests and the find tools).
    static bool Matches(const TMGFilterCondition &c, const TValue &value, TVAValueType displayType,
                        const QString &mask);

private:
    struct Column
    {
        int dataCol = -1;
        TVAValueType displayType = vtString;
        QString mask;
        std::vector<TMGFilterCondition> conditions;
    };
    bool passes(const Column &c, TValue *value, const QString *text) const;

    std::vector<Column> m_columns;
};

} // namespace rp::grid
