/*
 * Shows a memory grid to reports as a dataset with one extra blank record after its rows. The
 * cursor is either the dataset's own m_row or a pair of callbacks, as the constructor decides.
 * DataRow turns the cursor into a table row, and ValueByName and Answer read through it.
 */
#include "session/tabledataset.h"

namespace rp::session {

TableDataset::TableDataset(const QString &name, grid::TMemoryGrid &table)
    : ReportDataset(name, this)
    , m_table(table)
{
}

TableDataset::TableDataset(const QString &name, grid::TMemoryGrid &table, std::function<int()> reportRow,
                           std::function<void(int)> setReportRow)
    : ReportDataset(name, this)
    , m_table(table)
    , m_get(std::move(reportRow))
    , m_set(std::move(setReportRow))
{
}

int TableDataset::ReportRow() const
{
    // When callbacks were given, m_row is never read or written.
    return m_get ? m_get() : m_row;
}

void TableDataset::SetReportRow(int row)
{
    if (m_set)
        m_set(row);
    else
        m_row = row;
}

int TableDataset::DataRow() const
{
    const int row = ReportRow();
    // With 3 table rows, records 0–2 map to rows 0–2, and record 3 (the blank one) gives −1.
    return row >= 0 && row < m_table.RowCount() ? row : -1;
}

grid::TValue *TableDataset::ValueByName(const QString &column) const
{
    const int row = DataRow();
    return row < 0 ? m_table.Dummy() : m_table.ValueByName(column, row);
}

bool TableDataset::Answer(const QString &name, QVariant &value) const
{
    // Template variables are exact: [N_NAKL] is not the column n_nakl.
    const grid::TMemoryGridColumn *column = m_table.Columns().ColumnByName(name);
    // A column found under a different letter case is rejected here.
    if (!column || column->Name() != name)
        return false;
    value = ValueByName(name)->AsString();
    return true;
}

} // namespace rp::session
