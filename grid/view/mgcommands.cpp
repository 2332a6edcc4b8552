// What the user does to a grid view beyond moving and editing: sorting, the
// auto filter, row deletion, clipboard, the summary hint, the popup and
// column menus and the commands behind them.

#include "grid/view/mgview.h"

#include "grid/view/mgtools.h"
#include "grid/view/vaedit_text.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Pairs the text of one built-in popup entry with the command it runs; the table below is the only
// source of these pairs.
struct CommandDef
{
    // The menu text; a caption of "-" makes the entry a separator instead of an action.
    const char16_t *caption;
    // The command passed to RunCommand, also stored as the action's object name and data so that
    // CommandAction can find it. It is empty for a separator that never needs to be found;
    // "property_separator" has a name so that UpdateCommands can hide it together with "property".
    const char16_t *name;
};

// The built-in popup entries, in menu order; "-" is a separator.
const CommandDef kCommands[] = {
    {u"Добавити запис", u"tree_new"},
    {u"Добавити дочірний запис", u"tree_new_sub"},
    {u"Відкрити все", u"expand"},
    {u"Закрити все", u"colaps"},
    {u"Копіювати", u"copy"},
    {u"Вставити", u"paste"},
    {u"Видалити рядки", u"delete_row"},
    {u"-", u""},
    {u"Фільтр", u"filter"},
    {u"Зняти всі фільтри", u"nofilter"},
    {u"Пошук", u"find"},
    {u"Друк в Excel", u"print_to_excel"},
    {u"Друк в OpenOffice", u"print_to_openoffice"},
    {u"Зберегти в файл", u"save_to_file"},
    {u"Діаграма", u"diagrama"},
    {u"-", u"property_separator"},
    {u"Властивості таблички", u"property"},
};

// Resets a cell to the empty value of its column's type: an empty string, zero, false, date 0 or a
// null object. A type not listed in the switch leaves the value as it was.
void setEmptyValue(TValue *v, TVAValueType type)
{
    switch (type) {
    case vtString:
        v->SetAsString(QString());
        break;
    case vtInteger:
        v->SetAsInteger(0);
        break;
    case vtFloat:
        v->SetAsFloat(0);
        break;
    case vtBoolean:
        v->SetAsBoolean(false);
        break;
    case vtDate:
        v->SetAsDate(0);
        break;
    case vtInt64:
        v->SetAsInt64(0);
        break;
    case vtObject:
        v->SetAsObject(nullptr);
        break;
    }
}

} // namespace

// --- Sorting --------------------------------------------------------------------------------------

TMGView::CurrentRow TMGView::rememberCurrent() const
{
    // Keeps the table and the row's id rather than the flat row number, because sorting and
    // filtering move rows; the id finds the same record afterwards. Outside the data, such as on
    // the header row, nothing is remembered.
    const TTreeRow tr = DataRowOf(m_row);
    if (!tr.IsValid())
        return {};
    return {tr.Grid, tr.Grid->RowId(tr.Row)};
}

void TMGView::restoreCurrent(const CurrentRow &current, int distanceFromTop)
{
    // Stays -1 when there was no row to remember or its id is gone, for example when a filter
    // removed the record.
    int row = -1;
    if (current.grid) {
        const int r = current.grid->RowOfId(current.id);
        if (r >= 0)
            row = (m_data->IsTree() ? m_data->FlatRowOf(current.grid, r) : r) + 1;
    }
    // With nothing to return to, the cursor is only kept inside the grid and no scrolling happens.
    if (row < 1) {
        clampCurrent();
        viewport()->update();
        return;
    }
    // Restoring the current row also collapses the selection anchor onto it.
    m_row = m_anchorRow = row;
    m_anchorCol = m_col;
    clampCurrent();
    // Keeps the row the same distance from the top as before. Example: the record was on flat row
    // 7 with the top at 5 (distance 2) and is now on row 12, so the top becomes 10. A negative
    // distance leaves the top alone and only scrolls the row into view.
    if (distanceFromTop >= 0)
        m_topRow = row - distanceFromTop;
    updateScrollBars(); // clamps the top row to what can be shown
    scrollToCurrent();
    viewport()->update();
}

// Sorts by the named columns and keeps the cursor on the same record at the same height on screen.
// An empty list does nothing.
void TMGView::SortBy(const QStringList &colNames, int direction)
{
    if (colNames.isEmpty())
        return;
    // The open editor is closed before the rows move under it.
    HideEditor(true);
    const CurrentRow current = rememberCurrent();
    // Taken before sorting so that restoreCurrent can put the record back at the same screen
    // offset.
    const int distance = m_row - m_topRow;
    QStringList list = colNames;
    bool defaultSort = true;
    // The handler may change the copied list, and it may clear defaultSort to say that it has
    // sorted the data itself.
    if (OnSort)
        OnSort(this, list, direction, defaultSort);
    if (defaultSort) {
        m_data->SortTree(list, true, direction);
        // Kept only when the sort was done here; resortAfterShow sorts again in this direction
        // after filtered rows come back.
        m_lastSortDirection = direction;
    }
    RefreshData();
    restoreCurrent(current, distance);
}

void TMGView::SortByColumn(int aCol, int direction)
{
    // Grid columns that are not view columns, such as 0, are ignored.
    if (TMGColumn *c = GridColumn(aCol))
        SortBy({c->Name()}, direction);
}

// Runs a sort queued for the columns collected in m_multiSort, at most once per request; the flag
// is cleared first so a sort that fails is not retried.
void TMGView::performMultiSort()
{
    if (!m_multiSortPending)
        return;
    m_multiSortPending = false;
    QStringList names;
    // Columns removed from the view after they were chosen are skipped.
    for (TMGColumn *c : m_multiSort)
        if (m_columns.IndexOf(c) >= 0)
            names << c->Name();
    if (!names.isEmpty())
        guarded([&] { SortBy(names, 1); }, this);
}

// --- Clipboard ------------------------------------------------------------------------------------

QString TMGView::SelectionText()
{
    // Builds the tab-and-line-break text that spreadsheets paste. Example: a 2x2 selection gives
    // "a\tb\r\nc\td".
    QStringList lines;
    for (int r = m_selection.Top; r <= m_selection.Bottom; ++r) {
        QStringList cells;
        for (int c = m_selection.Left; c <= m_selection.Right; ++c)
            cells << CellText(c, r, TCellTextForm::Export);
        lines << cells.join(u'\t');
    }
    return lines.join(u"\r\n"_s);
}

void TMGView::CopyToClipboard()
{
    QApplication::clipboard()->setText(SelectionText());
}

void TMGView::PasteFromClipboard()
{
    PasteText(QApplication::clipboard()->text());
}

void TMGView::PasteText(const QString &text)
{
    // A read-only view or empty clipboard leaves the grid untouched.
    if (m_readOnly || text.isEmpty())
        return;
    HideEditor(true);
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    // Accepts Windows, Unix and old Mac line breaks alike.
    QStringList lines = text.split(lineBreak);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // the line break after the last row
    // A single cell of text is not a multi-paste, so the multi-paste events fire only for a block,
    // such as two lines or one line with a tab.
    const bool multi = lines.size() > 1 || lines.first().contains(u'\t');
    // The block is pasted with its top-left corner at the selection's top-left cell.
    const int left = m_selection.Left;
    const int top = m_selection.Top;
    if (multi && OnBeginMultiPaste)
        OnBeginMultiPaste(this);
    for (int i = 0; i < lines.size(); ++i) {
        const int row = top + i;
        if (!DataRowOf(row).IsValid()) {
            // More lines than rows: the table grows.
            m_data->SetRowCount(m_data->RowCount() + 1);
            RefreshData();
            if (OnAddRow)
                OnAddRow(this, row);
        }
        const QStringList cells = lines.at(i).split(u'\t');
        for (int j = 0; j < cells.size(); ++j) {
            const int col = left + j;
            TMGColumn *c = GridColumn(col);
            // Cells past the last grid column are dropped for the rest of the line.
            if (!c)
                break;
            if (c->ReadOnly() || c->Button() || c->DataCol() < 0
                || (OnGetCellReadOnly && OnGetCellReadOnly(this, col, row)))
                continue;
            // The previous text is handed to cellEdited so that edit handlers see the old and new
            // values.
            const QString old = CellText(col, row, TCellTextForm::Export);
            storeCellText(col, row, cells.at(j));
            cellEdited(col, row, old);
            if (multi && OnMultiPaste)
                OnMultiPaste(this);
        }
    }
    if (multi && OnEndMultiPaste)
        OnEndMultiPaste(this);
    // The pasted values change sums, so the cached summary hint is rebuilt on its next use.
    m_summaryValid = false;
    viewport()->update();
}

// --- Deleting and clearing ------------------------------------------------------------------------

void TMGView::DeleteSelectedRows()
{
    // Does nothing unless the view allows row deletion.
    if (!m_acceptDeleteRow)
        return;
    HideEditor(false);
    TGridRect sel = m_selection;
    // A selection of every row is most likely a slip: only its first cell counts.
    if (sel.Top == 1 && sel.Bottom == m_rowCount - 1) {
        sel = {sel.Left, sel.Top, sel.Left, sel.Top};
        SetSelection(sel);
    }
    // Rows are visited from the bottom up, so a row removed from its table does not move the rows
    // above it that are still to be visited.
    for (int r = sel.Bottom; r >= sel.Top; --r) {
        const TTreeRow tr = DataRowOf(r);
        if (!tr.IsValid())
            continue;
        bool canDelete = true;
        bool setDeleted = true;
        bool doBreak = false;
        // The handler may refuse this row (canDelete), ask for a real removal instead of a
        // deletion mark (setDeleted false), or stop the loop for the remaining rows once it
        // refuses one (doBreak).
        if (OnDeleteRow)
            OnDeleteRow(this, tr.Grid, tr.Row, canDelete, setDeleted, doBreak);
        if (canDelete) {
            if (setDeleted)
                tr.Grid->MarkDeleted(tr.Row);
            else
                tr.Grid->DeleteRow(tr.Row);
            // A pending added row that has been deleted is no longer pending.
            if (m_pendingAddedRow == r)
                m_pendingAddedRow = 0;
            if (OnRowDeleted)
                OnRowDeleted(this);
        } else if (doBreak) {
            break;
        }
    }
    RefreshData();
    // The cursor goes to where the selection began, or to the last row if fewer rows are left.
    MoveTo(m_col, std::min(sel.Top, m_rowCount - 1));
}

void TMGView::ClearSelectedCells()
{
    for (int r = m_selection.Top; r <= m_selection.Bottom; ++r)
        for (int c = m_selection.Left; c <= m_selection.Right; ++c) {
            // Only the cells that clearable lets through are emptied; the rest of the block keeps
            // its values.
            if (!clearable(c, r))
                continue;
            TMGColumn *column = GridColumn(c);
            const QString old = CellText(c, r, TCellTextForm::Export);
            setEmptyValue(Value(c, r), column->ValueType());
            cellEdited(c, r, old);
        }
    viewport()->update();
}

void TMGView::ToggleCheckBoxes(bool fromCurrent)
{
    TMGColumn *column = GridColumn(m_col);
    // Only a writable check-box column that is bound to data can be toggled, and only the current
    // column.
    if (m_readOnly || !column || !column->CheckBox() || column->ReadOnly() || column->DataCol() < 0)
        return;
    // Taken from the current cell before the loop changes it. Example: the current cell is true
    // and the selected rows hold true and false; with fromCurrent both become false, otherwise
    // each flips, giving false and true.
    const bool negation = !Value(m_col, m_row)->AsBoolean();
    for (int r = m_selection.Top; r <= m_selection.Bottom; ++r) {
        // Rows without data, such as a trailing empty row, are skipped.
        if (!DataRowOf(r).IsValid())
            continue;
        const QString old = CellText(m_col, r, TCellTextForm::Export);
        TValue *v = Value(m_col, r);
        v->SetAsBoolean(fromCurrent ? negation : !v->AsBoolean());
        cellEdited(m_col, r, old);
    }
    viewport()->update();
}

// --- Auto filter ----------------------------------------------------------------------------------

bool TMGView::HasFilters() const
{
    for (const auto &c : m_columns)
        if (!c->Filter().isEmpty())
            return true;
    return false;
}

// Collects every column's filter, including empty ones, into one filter that tests a row against
// all of them.
TMGRowFilter TMGView::columnFilters() const
{
    TMGRowFilter f;
    for (const auto &c : m_columns)
        f.Add(c->DataCol(), c->DisplayType(), c->Mask(), c->Filter());
    return f;
}

// A row must pass the column filters and then the OnFilterDataRow handler. `hidden` chooses
// whether the row is read from the hidden rows or the shown ones, so the same test serves both
// hiding and showing.
bool TMGView::rowPasses(TMemoryGrid &grid, int row, bool hidden, const TMGRowFilter &filter)
{
    if (!(hidden ? filter.PassesHidden(grid, row) : filter.PassesVisible(grid, row)))
        return false;
    if (!OnFilterDataRow)
        return true;
    bool accept = true;
    // The handler reads any cell of this row by data column name, from the same hidden or shown
    // set as the test above.
    const TGetMGValue gvalue = [&grid, row, hidden](const QString &colName) {
        const int col = grid.Columns().IndexOfName(colName);
        return hidden ? grid.HiddenValue(col, row) : grid.Value(col, row);
    };
    OnFilterDataRow(this, gvalue, accept);
    return accept;
}

// Filters one table, and under a tree every nested table, starting from all rows shown so that a
// row hidden by an older filter can come back.
void TMGView::refilterTable(TMemoryGrid &grid, const TMGRowFilter &filter)
{
    grid.ShowAll();
    if (grid.IsTree()) {
        // Children first: a row whose children pass stays to show them.
        for (int r = 0; r < grid.RowCount(); ++r)
            if (TMemoryGridItem *item = grid.Item(r); item && item->ChildsIfAny())
                refilterTable(*item->ChildsIfAny(), filter);
    }
    // A failing row that has children is not hidden but is expanded, so its remaining children can
    // be seen.
    grid.HideWhere([&](int r) {
        if (rowPasses(grid, r, false, filter))
            return false;
        if (grid.IsTree()) {
            TMemoryGridItem *item = grid.Item(r);
            if (item && item->HasChilds()) {
                item->SetExpanded(true);
                return false;
            }
        }
        return true;
    });
}

void TMGView::resortAfterShow()
{
    // Rows shown again come back at the end of the table.
    if (!m_data->SortColumns().isEmpty())
        m_data->SortTree(m_data->SortColumns(), true, m_lastSortDirection);
}

// Filters the whole data anew from every column's filter and keeps the cursor on the same record.
void TMGView::Refilter()
{
    HideEditor(true);
    const CurrentRow current = rememberCurrent();
    const TMGRowFilter filter = columnFilters();
    // The tree is marked as updating only for the time of the recursive pass, and the mark is
    // cleared before sorting and refreshing.
    if (m_data->IsTree())
        m_data->SetTreeUpdating(true);
    refilterTable(*m_data, filter);
    if (m_data->IsTree())
        m_data->SetTreeUpdating(false);
    resortAfterShow();
    RefreshData();
    restoreCurrent(current);
    if (OnAfterFilter)
        OnAfterFilter(this);
}

// Applies the auto-filter box's text to its column. When it can, it avoids a full pass: a longer
// text only hides shown rows, and a shorter one only shows hidden rows.
void TMGView::ApplyFilterText(TMGColumn *column, const QString &text)
{
    if (!column)
        return;
    const QString prev = m_filterPrev;
    // On big tables one or two typed letters would show nearly everything
    // at a high cost; such texts wait for more.
    if (m_rowCount > 40001 && text.size() <= 2 && text.size() >= prev.size())
        return;
    m_filterPrev = text;
    // The box filters by its own column alone. Conditions dropped from other
    // columns can only bring rows back, which the incremental paths below
    // would not look for: then everything is filtered anew.
    bool othersDropped = false;
    for (const auto &c : m_columns) {
        if (c.get() != column && !c->m_filter.isEmpty())
            othersDropped = true;
        c->m_filter.clear();
    }
    // The text is split into the column's filter conditions here, so the auto filter and the
    // column filter share one form.
    column->m_filter = MGSplitFilterText(text);

    // Example with prev "ab": "abc" extends and "a" or "" shortens, while "ax" is neither and
    // forces a full Refilter, as does any tree.
    const bool extends = text.size() > prev.size() && text.startsWith(prev);
    const bool shortens = text.isEmpty() || prev.startsWith(text);
    if (m_data->IsTree() || othersDropped || (!extends && !shortens)) {
        Refilter();
        return;
    }
    // The incremental paths keep the cursor on its record just as Refilter does.
    HideEditor(true);
    const CurrentRow current = rememberCurrent();
    const TMGRowFilter filter = columnFilters();
    TMemoryGrid &g = *m_data;
    if (extends) {
        // Only rows shown so far can fail the longer text.
        g.HideWhere([&](int r) { return !rowPasses(g, r, false, filter); });
    } else {
        // Only hidden rows can pass the shorter text.
        if (g.ShowWhere([&](int h) { return rowPasses(g, h, true, filter); }) > 0)
            resortAfterShow();
    }
    RefreshData();
    restoreCurrent(current);
    if (OnAfterFilter)
        OnAfterFilter(this);
}

// Drops every column's filter and the box's remembered text, then shows all rows that pass the
// OnFilterDataRow handler.
void TMGView::ClearAllFilters()
{
    for (const auto &c : m_columns)
        c->m_filter.clear();
    m_filterPrev.clear();
    HideFilterBox();
    Refilter();
}

void TMGView::ClearColumnFilter(TMGColumn *column)
{
    if (!column)
        return;
    // The box is closed only when it belongs to this column; otherwise it stays open on its own
    // column.
    column->m_filter.clear();
    if (column == m_filterColumn)
        HideFilterBox();
    m_filterPrev.clear();
    Refilter();
}

// Opens the auto-filter edit over the header cell of the grid column, filled with the column's
// current filter. It does nothing when the auto filter is off or the column is off screen, because
// the header cell is then empty.
void TMGView::ShowFilterBox(int aCol)
{
    TMGColumn *column = GridColumn(aCol);
    if (!m_autoFilter || !column)
        return;
    HideFilterBox();
    HideEditor(true);
    const QRect r = CellRect(aCol, 0);
    if (r.isEmpty())
        return;
    m_filterColumn = column;
    m_filterBox = new QLineEdit(viewport());
    m_filterBox->setObjectName(u"AutoFilterBox"_s);
    m_filterBox->setFrame(false);
    m_filterBox->setToolTip(u"Автофільтр по колонці"_s);
    m_filterBox->setFont(font());
    // The edit is at most 15 pixels high, even when the header is taller.
    m_filterBox->setGeometry(r.x(), r.y(), r.width(), std::min(15, r.height()));
    // The remembered text matches the box, so the first key typed is compared with what is shown.
    m_filterPrev = column->Filter().join(u' ');
    m_filterBox->setText(m_filterPrev);
    connect(m_filterBox, &QLineEdit::textChanged, this, &TMGView::filterBoxEdited);
    // Keys typed in the box reach this view's eventFilter.
    m_filterBox->installEventFilter(this);
    m_filterBox->show();
    m_filterBox->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

// Safe to call when no box is open. The members are cleared, and the box's signals and event
// filter removed, before it is hidden, so that events raised while hiding reach no handler that
// still thinks a box is open.
void TMGView::HideFilterBox()
{
    if (!m_filterBox)
        return;
    QLineEdit *box = m_filterBox;
    m_filterBox = nullptr;
    m_filterColumn = nullptr;
    box->removeEventFilter(this);
    disconnect(box, nullptr, this, nullptr);
    // Read before hiding, because hiding moves the focus away.
    const bool hadFocus = box->hasFocus();
    box->hide();
    // Deleted later, as this may run from inside one of the box's own events.
    box->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void TMGView::filterBoxEdited(const QString &text)
{
    TMGColumn *column = m_filterColumn;
    guarded([&] { ApplyFilterText(column, text); }, this);
}

// --- Summary hint ---------------------------------------------------------------------------------

QString TMGView::SummaryHintText(int aCol, int aRow)
{
    // With one row selected, or the mouse outside the selection, the hint is just the cell's own
    // text.
    const TGridRect sel = m_selection;
    if (sel.RowCount() <= 1 || !sel.Contains(aCol, aRow))
        return CellText(aCol, aRow, TCellTextForm::Display);
    // The text is rebuilt only when the selection changed or the cache was invalidated, as
    // PasteText does.
    if (m_summaryValid && m_summarySelection == sel)
        return m_summaryText;

    QString text = u"Записів = <b>"_s + QString::number(sel.RowCount()) + u"</b>\r\nСуми:\r\n"_s;
    for (int c = sel.Left; c <= sel.Right; ++c) {
        TMGColumn *column = GridColumn(c);
        // Only numeric columns bound to data are summed.
        if (!column || column->DataCol() < 0 || !IsNumericType(column->DisplayType()))
            continue;
        const bool isFloat = column->DisplayType() == vtFloat;
        double sum = 0;
        double total = 0;
        qint64 isum = 0;
        // The total runs over every data row so that the selection's share can be shown; integer
        // columns also keep an exact 64-bit sum for display.
        for (int r = 1; r < m_rowCount; ++r) {
            TValue *v = Value(c, r);
            const double x = isFloat ? v->AsFloat() : double(v->AsInt64());
            total += x;
            if (sel.ContainsRow(r)) {
                sum += x;
                isum += isFloat ? 0 : v->AsInt64();
            }
        }
        QString sumText;
        if (isFloat) {
            // A column mask that is not a printf-style "%" mask is not used for the sum.
            const QString mask = column->Mask().startsWith(u'%') ? column->Mask() : u"%10.2n"_s;
            sumText = FormatFloatByMask(mask, sum).trimmed();
        } else {
            sumText = QString::number(isum);
        }
        // A column whose rows sum to 0 has no share to show.
        const double percent = total != 0 ? sum / total * 100.0 : 0.0;
        text += column->Caption() + u" = <b>"_s + sumText + u"  ("_s + FloatToFixed(2, percent) + u"%)</b>\r\n"_s;
    }
    m_summaryText = text;
    m_summarySelection = sel;
    m_summaryValid = true;
    return text;
}

// --- Finding ----------------------------------------------------------------------------------------

void TMGView::SetSearch(const QString &text, const QString &colName, int nextDataRow)
{
    m_searchText = text;
    m_searchColumn = colName;
    // A negative start row becomes 0. For a flat table this is the next data row to test; for a
    // tree it is a count of rows in tree order, as findInTree counts them.
    m_searchNextRow = std::max(nextDataRow, 0);
}

namespace {

// One table's rows in the find window's text form against the search text.
class RowMatcher
{
public:
    // Matches whole values case-insensitively, not parts of them. The search text is held by
    // reference, so a matcher must not outlive that string.
    RowMatcher(TMemoryGrid &grid, int dataCol, TVAValueType displayType, const QString &text)
        : m_grid(grid)
        , m_col(grid.Columns().Items(dataCol))
        , m_dataCol(dataCol)
        , m_displayType(displayType)
        , m_text(text)
        // Plain texts are compared in place: no text is built per row.
        , m_plain(m_col && m_col->ValueType() == vtString && displayType == vtString)
    {
    }
    bool matches(int r) const
    {
        if (!m_col)
            return false;
        if (m_plain)
            return QString::compare(m_col->StringRef(r), m_text, Qt::CaseInsensitive) == 0;
        // Other types are compared through the same display text the find window lists.
        return QString::compare(MGListText(*m_grid.Value(m_dataCol, r), m_displayType), m_text, Qt::CaseInsensitive) == 0;
    }
    // The first row from `from` on that matches, or -1.
    int find(int from) const
    {
        if (!m_col)
            return -1;
        const int rows = m_grid.RowCount();
        if (m_plain) {
            for (int r = from; r < rows; ++r)
                if (QString::compare(m_col->StringRef(r), m_text, Qt::CaseInsensitive) == 0)
                    return r;
            return -1;
        }
        for (int r = from; r < rows; ++r)
            if (QString::compare(MGListText(*m_grid.Value(m_dataCol, r), m_displayType), m_text, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }

private:
    TMemoryGrid &m_grid;
    TMemoryGridColumn *m_col;
    int m_dataCol;
    TVAValueType m_displayType;
    const QString &m_text;
    bool m_plain;
};

// The rows of a tree in table order (each row, then its children, collapsed
// or not), counted from 0: the first match at or after `from`.
TTreeRow findInTree(TMemoryGrid &grid, int dataCol, TVAValueType displayType, const QString &text, int from,
                    int &counted)
{
    // One matcher per table, since each nested table has its own column objects.
    const RowMatcher matcher(grid, dataCol, displayType, text);
    for (int r = 0; r < grid.RowCount(); ++r) {
        // Rows before `from` are only counted. Example: A with children a1 and a2, then B, count
        // 0, 1, 2 and 3, and from 2 starts the test at a2.
        if (counted >= from && matcher.matches(r))
            return {&grid, r};
        ++counted;
        TMemoryGridItem *item = grid.IsTree() ? grid.Item(r) : nullptr;
        if (TMemoryGrid *childs = item ? item->ChildsIfAny() : nullptr) {
            const TTreeRow hit = findInTree(*childs, dataCol, displayType, text, from, counted);
            if (hit.IsValid())
                return hit;
        }
    }
    return {};
}

} // namespace

// Moves to the next row whose value in the search column equals the search text and remembers
// where the next search starts. It returns false and tells the user when no row is left.
bool TMGView::FindNext()
{
    TMGColumn *column = m_columns.ColumnByName(m_searchColumn);
    if (m_searchText.isEmpty() || !column || column->DataCol() < 0)
        return false;
    HideEditor(true);
    // The cursor goes to the searched column if it is shown, otherwise it stays in the current
    // column.
    const int toCol = column->Visible() ? column->Index() + 1 : m_col;
    if (!m_data->IsTree()) {
        const int r = RowMatcher(*m_data, column->DataCol(), column->DisplayType(), m_searchText).find(m_searchNextRow);
        if (r >= 0) {
            // Flat rows are data rows plus one for the header row.
            m_searchNextRow = r + 1;
            MoveTo(toCol, r + 1);
            return true;
        }
    } else {
        int counted = 0;
        const TTreeRow hit =
            findInTree(*m_data, column->DataCol(), column->DisplayType(), m_searchText, m_searchNextRow, counted);
        if (hit.IsValid()) {
            // counted holds the hit's own position in tree order here, so the next search starts
            // just after it.
            m_searchNextRow = counted + 1;
            // The hit is shown: every table above it opens.
            for (TMemoryGridItem *item = hit.Grid->ParentItem(); item; item = item->Owner()->ParentItem())
                item->SetExpanded(true);
            RefreshData();
            MoveTo(toCol, m_data->FlatRowOf(hit.Grid, hit.Row) + 1);
            return true;
        }
    }
    // The position for the next search is left unchanged, so searching again after a failure gives
    // the same result.
    MoveTo(m_col, m_rowCount - 1);
    showMessage(u"Значення не знайдено"_s, u"Пошук"_s, MsgIcon::Information, MsgButtons::Ok, this);
    return false;
}

// --- Tree ---------------------------------------------------------------------------------------------

void TMGView::ExpandAll(bool expanded)
{
    if (!m_data->IsTree())
        return;
    m_data->ExpandAll(expanded);
    RefreshData();
}

void TMGView::AddTreeRow(bool child)
{
    // This guard matches the enabled state that UpdateCommands gives the two add entries, apart
    // from the check that the data really is a tree.
    if (!m_isTree || m_readOnly || !m_acceptAddRow || m_canMakeTree || !m_data->IsTree())
        return;
    HideEditor(true);
    const TTreeRow tr = DataRowOf(m_row);
    // Without a current data row, the new row is added at the end of the top table.
    TMemoryGrid *table = tr.IsValid() ? tr.Grid : m_data.get();
    if (child && tr.IsValid()) {
        // The new row's level: one below the current row's.
        const int level = tr.Grid->Level() + 2;
        // A zero m_maxLevel means no depth limit.
        if (m_maxLevel > 0 && level > m_maxLevel)
            return;
        TMemoryGridItem *item = tr.Grid->Item(tr.Row);
        if (!item)
            return;
        table = item->Childs();
        table->SetRowCount(table->RowCount() + 1);
        item->SetExpanded(true);
    } else {
        table->SetRowCount(table->RowCount() + 1);
    }
    RefreshData();
    // The new row is the last of its table, and its flat position is known only after RefreshData.
    const int flat = m_data->FlatRowOf(table, table->RowCount() - 1);
    if (flat >= 0) {
        MoveTo(m_col, flat + 1);
        if (OnAddRow)
            OnAddRow(this, flat + 1);
    }
}

// --- Chart --------------------------------------------------------------------------------------------

bool TMGView::ChartPossible() const
{
    // A single cell makes no chart.
    if (m_selection.Left == m_selection.Right && m_selection.Top == m_selection.Bottom)
        return false;
    int labels = 0;
    int values = 0;
    for (int c = m_selection.Left; c <= m_selection.Right; ++c) {
        const TMGColumn *column = GridColumn(c);
        if (!column)
            continue;
        // Int64 columns count as labels here, not as values.
        if (column->ValueType() == vtInteger || column->ValueType() == vtFloat)
            ++values;
        else
            ++labels;
    }
    // A selection of values only may use the tree's main column for its labels.
    if (labels == 0 && !m_treeMainColName.isEmpty() && m_columns.ColumnByName(m_treeMainColName))
        labels = 1;
    // Exactly one label column and at least one value column are needed.
    return labels == 1 && values >= 1;
}

// --- Files --------------------------------------------------------------------------------------------

QString TMGView::TableText()
{
    QStringList lines;
    // The export stops at the first row with no data behind it.
    for (int r = 1; r < m_rowCount; ++r) {
        if (!DataRowOf(r).IsValid())
            break;
        QStringList cells;
        for (int c = 1; c < m_colCount; ++c)
            cells << CellText(c, r, TCellTextForm::Export);
        lines << cells.join(u'\t');
    }
    return lines.join(u"\r\n"_s);
}

void TMGView::saveToFile()
{
    QString filter;
    // The filter the user chose is written to `filter` and decides the format.
    QString name = getSaveFileName(this, u"Зберегти в файл"_s, QString(),
                                   u"DBF (*.dbf);;Text File (*.txt);;Memory grid data (*.mgd)"_s, &filter);
    if (name.isEmpty())
        return;
    // The chosen filter decides the format, whatever the name ends with.
    if (filter.startsWith(u"DBF"_s)) {
        // The file name is the table's name: a typed extension goes.
        const QFileInfo fi(name);
        // Example: "out/report.dbf" becomes "out/report", and "a.b.dbf" becomes "a.b".
        if (!fi.suffix().isEmpty())
            name = fi.dir().filePath(fi.completeBaseName());
        if (MGViewTools().ExportToDbf)
            MGViewTools().ExportToDbf(this, name);
        return;
    }
    if (filter.startsWith(u"Memory"_s)) {
        if (!name.endsWith(u".mgd"_s, Qt::CaseInsensitive))
            name += u".mgd"_s;
        // The file keeps how the view shows each column.
        for (const auto &c : m_columns) {
            TMemoryGridColumn *dc = c->DataColumn();
            if (!dc)
                continue;
            dc->SetCaption(c->Caption());
            dc->SetWidth(c->Width());
            dc->SetAlignment(c->Alignment());
            dc->SetVisible(c->Visible());
            // A read-only view saves every column as read-only.
            dc->SetReadOnly(c->ReadOnly() || m_readOnly);
            dc->SetDisplayFormat(c->Mask());
            dc->SetCheckBox(c->CheckBox());
        }
        m_data->SaveToFile(name);
        return;
    }
    if (!name.endsWith(u".txt"_s, Qt::CaseInsensitive))
        name += u".txt"_s;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an error
    // leaves any existing file as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw EGridError(u"Не вдалося записати файл %1: %2"_s.arg(name, file.errorString()));
    file.write("\xEF\xBB\xBF"); // UTF-8 mark, so spreadsheets read the Cyrillic right
    file.write(TableText().toUtf8());
    if (!file.commit())
        throw EGridError(u"Не вдалося записати файл %1: %2"_s.arg(name, file.errorString()));
}

// --- Menus ----------------------------------------------------------------------------------------------

void TMGView::buildPopup()
{
    // Built once; later calls only leave UpdateCommands to the callers.
    if (m_commandsBuilt)
        return;
    // An assigned popup receives the built-in entries, otherwise a menu of the view's own is made
    // once and reused.
    QMenu *menu = m_popup;
    if (!menu) {
        if (!m_ownPopup)
            m_ownPopup = new QMenu(this);
        menu = m_ownPopup;
    }
    // A separator keeps the built-in entries apart from entries already in an assigned popup, and
    // it is tracked with them.
    if (!menu->actions().isEmpty())
        m_commandActions.push_back(menu->addSeparator());
    for (const CommandDef &d : kCommands) {
        const QString caption = QString::fromUtf16(d.caption);
        const QString name = QString::fromUtf16(d.name);
        QAction *a = caption == u"-"_s ? menu->addSeparator() : menu->addAction(caption);
        a->setObjectName(name);
        a->setData(name);
        if (!name.isEmpty() && caption != u"-"_s)
            connect(a, &QAction::triggered, this, [this, name] { guarded([&] { RunCommand(name); }, this); });
        m_commandActions.push_back(a);
    }
    m_commandsBuilt = true;
    UpdateCommands();
}

// Finds the tracked entry for a command. An empty name never matches, and entries already deleted
// are skipped.
QAction *TMGView::CommandAction(const QString &command) const
{
    for (const QPointer<QAction> &a : m_commandActions)
        if (a && a->data().toString() == command && !command.isEmpty())
            return a;
    return nullptr;
}

void TMGView::UpdateCommands()
{
    // Before buildPopup there are no entries to update.
    if (!m_commandsBuilt)
        return;
    auto show = [this](const QString &name, bool visible, bool enabled = true) {
        if (QAction *a = CommandAction(name)) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
    };
    // Tree entries are shown on tree views but can be used only when rows may be added.
    const bool treeAdd = m_isTree && !m_readOnly && m_acceptAddRow && !m_canMakeTree;
    show(u"tree_new"_s, m_isTree, treeAdd);
    show(u"tree_new_sub"_s, m_isTree, treeAdd);
    show(u"expand"_s, m_isTree);
    show(u"colaps"_s, m_isTree);
    show(u"copy"_s, true);
    show(u"paste"_s, !m_readOnly);
    show(u"delete_row"_s, m_acceptDeleteRow);
    show(u"filter"_s, m_autoFilter);
    show(u"nofilter"_s, m_autoFilter, HasFilters());
    show(u"find"_s, true);
    show(u"print_to_excel"_s, true);
    show(u"print_to_openoffice"_s, true);
    show(u"save_to_file"_s, true);
    // Hidden, not just disabled, while the selection cannot make a chart.
    show(u"diagrama"_s, ChartPossible());
    show(u"property_separator"_s, m_canShowProperty);
    show(u"property"_s, m_canShowProperty);
}

void TMGView::RunCommand(const QString &command)
{
    TMGViewTools &tools = MGViewTools();
    // Filter and find work on the current column; with no current column the name is empty.
    TMGColumn *current = GridColumn(m_col);
    const QString colName = current ? current->Name() : QString();
    if (command == u"tree_new"_s) {
        AddTreeRow(false);
    } else if (command == u"tree_new_sub"_s) {
        AddTreeRow(true);
    } else if (command == u"expand"_s) {
        ExpandAll(true);
    } else if (command == u"colaps"_s) {
        ExpandAll(false);
    } else if (command == u"copy"_s) {
        CopyToClipboard();
    } else if (command == u"paste"_s) {
        // Checked here as well, because a command can be run without its menu entry.
        if (!m_readOnly)
            PasteFromClipboard();
    } else if (command == u"delete_row"_s) {
        DeleteSelectedRows();
    } else if (command == u"filter"_s) {
        if (tools.ShowFilterWindow)
            tools.ShowFilterWindow(this, colName);
    } else if (command == u"nofilter"_s) {
        ClearAllFilters();
    } else if (command == u"find"_s) {
        if (tools.ShowFindWindow && current && current->DataCol() >= 0)
            tools.ShowFindWindow(this, colName);
    } else if (command == u"print_to_excel"_s || command == u"print_to_openoffice"_s) {
        QString caption;
        // The caption starts empty, and the handler may fill it in for the export.
        if (OnGetExcelCaption)
            OnGetExcelCaption(this, caption);
        const auto &exporter = command == u"print_to_excel"_s ? tools.ExportToExcel : tools.ExportToCalc;
        if (exporter)
            exporter(this, caption);
    } else if (command == u"save_to_file"_s) {
        saveToFile();
    } else if (command == u"diagrama"_s) {
        if (tools.ShowChart && ChartPossible())
            tools.ShowChart(this);
    } else if (command == u"property"_s) {
        if (tools.ShowViewProperties && m_canShowProperty)
            tools.ShowViewProperties(this);
    }
}

// Builds a new menu for one column's header: the column's own actions, then its menu list, then
// sorting, filter, find and properties. A null column gives an empty menu.
QMenu *TMGView::CreateColumnMenu(TMGColumn *column)
{
    auto *menu = new QMenu(this);
    if (!column)
        return menu;
    if (QMenu *own = column->ColumnMenu(); own && !own->actions().isEmpty()) {
        // The column menu's actions are shared, not copied, so they trigger the column menu's own
        // handlers.
        menu->addActions(own->actions());
        menu->addSeparator();
    }
    if (!column->MenuList().isEmpty()) {
        for (const QString &entry : column->MenuList()) {
            QAction *a = menu->addAction(entry);
            connect(a, &QAction::triggered, this, [this, column, entry] {
                // The column's index is looked up again on click, and nothing is sent once the
                // column has left the view.
                if (OnColMenuClick && m_columns.IndexOf(column) >= 0)
                    OnColMenuClick(this, m_columns.IndexOf(column), entry);
            });
        }
        menu->addSeparator();
    }
    auto add = [&](const QString &caption, const QString &name, bool visible, auto &&action) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setData(name);
        a->setVisible(visible);
        connect(a, &QAction::triggered, this, [this, action] { guarded(action, this); });
    };
    // Grid column numbers are the view column index plus one; the value is fixed when the menu is
    // built.
    const int aCol = column->Index() + 1;
    add(u"Сортувати по зростанню"_s, u"SortDown"_s, m_autoSort, [this, aCol] { SortByColumn(aCol, 1); });
    add(u"Сортувати по спаданню"_s, u"SortUp"_s, m_autoSort, [this, aCol] { SortByColumn(aCol, -1); });
    add(u"Фільтр"_s, u"filter"_s, true, [this, column] {
        if (MGViewTools().ShowFilterWindow)
            MGViewTools().ShowFilterWindow(this, column->Name());
    });
    add(u"Зняти фільтр"_s, u"nofilter"_s, true, [this, column] { ClearColumnFilter(column); });
    add(u"Пошук"_s, u"find"_s, true, [this, column] {
        if (MGViewTools().ShowFindWindow && column->DataCol() >= 0)
            MGViewTools().ShowFindWindow(this, column->Name());
    });
    menu->addSeparator();
    // Hidden when the view does not allow property windows; the window opens in admin mode when
    // the program is in it.
    add(u"Властивості колонки"_s, u"Property"_s, m_canShowProperty, [this, column] {
        if (MGViewTools().ShowColumnProperties)
            MGViewTools().ShowColumnProperties(column, this, MGAdminMode());
    });
    return menu;
}

} // namespace rp::grid
