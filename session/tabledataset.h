#pragma once

#include "grid/memorygrid.h"
#include "reports/report.h"

#include <functional>

namespace rp::session {

// A memory table as a named report dataset: a master band walks its rows and
// then one blank record (N rows give N + 1 records, the last one empty, as
// the templates expect), and Answer() answers a [column] variable from the
// current record. The cursor is the dataset's own, or a grid view's
// ReportRow, which the windows' value callbacks also read.
//
//   session::TableDataset rows(u"InfoDataset"_s, View);   // a TMGView*
//   report.AddDataset(&rows);
//   report.OnGetValue = [&](Report *, const QString &name, QVariant &value) {
//       if (!rows.Answer(name, value)) answerOthers(name, value);
//   };
class TableDataset : public ReportGrid, public ReportDataset
{
public:
    TableDataset(const QString &name, grid::TMemoryGrid &table);
    TableDataset(const QString &name, grid::TMemoryGrid &table, std::function<int()> reportRow,
                 std::function<void(int)> setReportRow);
    // Over a grid view (TMGView): its Data, its ReportRow.
    template <class View>
    TableDataset(const QString &name, View *view)
        : TableDataset(name, view->Data(), [view] { return view->ReportRow(); },
                       [view](int row) { view->SetReportRow(row); })
    {
    }

    int RowCount() const override { return m_table.RowCount() + 1; }
    int ReportRow() const override;
    void SetReportRow(int row) override;

    // The table row of the current record; -1 on the blank last record.
    int DataRow() const;
    // The cell of the current record (the dummy value on the blank record or
    // for a name that is no column).
    grid::TValue *ValueByName(const QString &column) const;
    // A variable named exactly like a column of the table gets the cell's
    // text, or "" on the blank record; false for other names.
    bool Answer(const QString &name, QVariant &value) const;

    grid::TMemoryGrid &Table() const { return m_table; }

private:
    grid::TMemoryGrid &m_table;
    int m_row = 0;
    std::function<int()> m_get;
    std::function<void(int)> m_set;
};

} // namespace rp::session
