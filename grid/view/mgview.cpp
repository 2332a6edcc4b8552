/*
 * Implements TMGView's properties, the binding of column definitions to Data's columns, the
 * mapping between grid coordinates and viewport pixels, scrolling, and the current cell and
 * selection. Each grid column takes its width plus a one-pixel grid line, and each row takes
 * m_rowHeight + 1 pixels. Loaded binds the columns and builds the popup before RefreshData sets
 * the row count. updateScrollBars keeps m_topRow and m_leftCol in range and copies them into the
 * scroll bars; user scrolling flows the other way, through scrollContentsBy. clampCurrent keeps
 * the current cell, the anchor and the selection inside the data part of the grid.
 */
#include "grid/view/mgview.h"

#include "platform/formats.h"
#include "platform/wincolor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace rp::grid {

TMGView::TMGView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_columns(this)
    , m_data(std::make_unique<TMemoryGrid>(true))
    , m_selectedColor(fromWinColor(14728894))
{
    // The program's grids were designed for 8-point text in 16-pixel rows.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    m_segments.reserve(50);
    // The highlight callback: each call appends one segment to m_segments, which is reused from
    // cell to cell. The buffer grows 50 entries at a time.
    m_drawProc = [this](const QString &text, const QColor &color) {
        if (m_segments.size() == m_segments.capacity())
            m_segments.reserve(m_segments.size() + 50);
        m_segments.push_back({text, color});
    };
    // For an empty view this gives m_rowCount 2 and m_colCount 1, so both scroll bars have the
    // range 0..0.
    updateScrollBars();
}

TMGView::~TMGView()
{
    // The commands live in the window's menu, which may outlive the view.
    for (const QPointer<QAction> &a : m_commandActions)
        delete a.data();
    // Only the view's own fallback menu is owned; the window's menu in m_popup is not.
    delete m_ownPopup;
}

// --- Properties ---------------------------------------------------------------------------------

void TMGView::SetAcceptAddRow(bool accept)
{
    m_acceptAddRow = accept;
    UpdateCommands();
}

void TMGView::SetSelectedColor(const QColor &color)
{
    m_selectedColor = color;
    viewport()->update();
}

void TMGView::SetAutoSort(bool autoSort)
{
    m_autoSort = autoSort;
    UpdateCommands();
}

void TMGView::SetAcceptDeleteRow(bool accept)
{
    m_acceptDeleteRow = accept;
    UpdateCommands();
}

void TMGView::SetAutoFilter(bool autoFilter)
{
    m_autoFilter = autoFilter;
    if (!autoFilter)
        HideFilterBox();
    UpdateCommands();
    viewport()->update();
}

void TMGView::SetShowChanged(bool show)
{
    m_showChanged = show;
    // The column is added only after Loaded, because Loaded clears Data; Loaded calls this again
    // for that reason. The name check keeps a second call from adding a duplicate.
    if (show && m_loaded && m_data->Columns().IndexOfName(u"changed"_s) < 0) {
        TMemoryGridColumn *c = m_data->Columns().Add(u"changed"_s, vtBoolean);
        c->SetCaption(u"changed"_s);
        c->SetVisible(false);
    }
    viewport()->update();
}

void TMGView::SetImages(const QList<QPixmap> &images)
{
    m_images = images;
    viewport()->update();
}

void TMGView::SetCanShowProperty(bool can)
{
    m_canShowProperty = can;
    UpdateCommands();
}

void TMGView::SetIsTree(bool tree)
{
    if (tree == m_isTree)
        return;
    m_isTree = tree;
    // Before Loaded the flag is only stored; Loaded applies it to Data.
    if (m_loaded) {
        m_data->SetIsTree(tree);
        RefreshData();
    }
    UpdateCommands();
}

void TMGView::SetShowMouseCell(bool show)
{
    m_showMouseCell = show;
    viewport()->update();
}

void TMGView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        HideEditor(false);
    UpdateCommands();
}

void TMGView::SetDefaultRowHeight(int height)
{
    // Rows are never thinner than 4 pixels: a height of 2 becomes 4.
    m_rowHeight = std::max(height, 4);
    updateScrollBars();
    viewport()->update();
}

QMenu *TMGView::PopupMenu() const
{
    // Falls back to the view's own menu when no window menu was set or that menu has been deleted.
    return m_popup ? m_popup.data() : m_ownPopup;
}

void TMGView::SetPopupMenu(QMenu *menu)
{
    if (menu == m_popup)
        return;
    // Move the built-in commands over to the new menu.
    for (const QPointer<QAction> &a : m_commandActions)
        delete a.data();
    // Clearing the flag lets buildPopup append the commands to the new menu.
    m_commandActions.clear();
    m_commandsBuilt = false;
    m_popup = menu;
    if (m_loaded)
        buildPopup();
}

// --- Loading and data ---------------------------------------------------------------------------

void TMGView::bindColumn(TMGColumn *column)
{
    TMemoryGridColumns &dc = m_data->Columns();
    int index = dc.IndexOfName(column->Name());
    // A definition with an empty name gets no data column and keeps index -1. The index is looked
    // up again after Add because Add returns the column, not its index.
    if (index < 0 && !column->Name().isEmpty()) {
        dc.Add(column->Name(), column->ValueType());
        index = dc.IndexOfName(column->Name());
    }
    // Value and CellText reach the data through m_dataCol.
    column->m_dataCol = index;
    if (TMemoryGridColumn *c = dc.Items(index))
        c->SetDisplayType(column->DisplayType());
}

void TMGView::Loaded()
{
    m_data->Clear();
    for (const auto &c : m_columns)
        bindColumn(c.get());
    m_loaded = true;
    // Runs here, after m_loaded is set, so that SetShowChanged actually adds the "changed" column.
    if (m_showChanged)
        SetShowChanged(true);
    if (m_isTree)
        m_data->SetIsTree(true);
    for (const auto &c : m_columns)
        if (c->DisplayType() == vtString && c->HasDropDownItems())
            c->SetEditStyle(esPickList);
    buildPopup();
    RefreshData();
}

void TMGView::RefreshData()
{
    // A window may have rebuilt Data's columns; re-bind what moved.
    if (m_loaded) {
        for (const auto &c : m_columns) {
            TMemoryGridColumn *dc = c->DataColumn();
            // Rebinds a definition when it has lost its data column or that column now has another
            // name.
            if (!dc || !Formats::sameText(dc->Name(), c->Name()))
                bindColumn(c.get());
        }
    }
    if (m_data->IsTree())
        m_data->RecountTree();
    // Flat mode counts table rows; tree mode counts shown tree rows.
    const int dataRows = m_data->IsTree() ? m_data->TreeRowCount() : m_data->RowCount();
    // Grid row dataRows is the last data row, so a hover at dataRows + 1 or beyond points past the
    // data.
    if (m_hover.Y >= dataRows + 1)
        m_hover = {};
    if (m_pendingAddedRow > dataRows)
        m_pendingAddedRow = 0;
    m_summaryValid = false;
    m_paintErrorShown = false;
    // One title row plus the data rows, at least 2: with 0 data rows the grid still has row 1, and
    // 5 data rows give 6.
    setRowCountInternal(std::max(dataRows + 1, 2));
}

void TMGView::setRowCountInternal(int rows)
{
    m_rowCount = rows;
    clampCurrent();
    updateScrollBars();
    viewport()->update();
}

TTreeRow TMGView::DataRowOf(int aRow) const
{
    if (aRow < 1)
        return {};
    // Grid row 3 maps to data row 2; rows past the table give an empty TTreeRow.
    if (!m_data->IsTree())
        return aRow - 1 < m_data->RowCount() ? TTreeRow{m_data.get(), aRow - 1} : TTreeRow{};
    return m_data->TreeRow(aRow - 1);
}

TValue *TMGView::ValueByName(const QString &colName, int aRow)
{
    // A view column shows the data column of its own name, so the name
    // reaches the same cell either way.
    return m_data->TreeValueByName(colName, aRow - 1);
}

TValue *TMGView::Value(int aCol, int aRow)
{
    TMGColumn *c = GridColumn(aCol);
    // The indicator column, the title row and columns past the grid all give the shared dummy
    // value instead of null.
    if (!c || aRow < 1)
        return m_data->Dummy();
    return m_data->TreeValue(c->m_dataCol, aRow - 1);
}

QString TMGView::CellText(int aCol, int aRow, TCellTextForm form)
{
    TMGColumn *c = GridColumn(aCol);
    if (!c || aRow < 1)
        return {};
    return MGCellText(*c, *Value(aCol, aRow), form, m_isTree);
}

// --- Columns --------------------------------------------------------------------------------------

void TMGView::columnChanged(TMGColumn *column, bool layout)
{
    Q_UNUSED(column)
    if (layout)
        updateScrollBars();
    m_summaryValid = false;
    viewport()->update();
}

void TMGView::columnVisibilityChanged(TMGColumn *column)
{
    TMGColumn *current = GridColumn(m_col);
    m_columns.arrange();
    updateColCount();
    // The current cell stays on its column where that is still shown.
    if (current && current->Visible())
        m_col = current->Index() + 1;
    clampCurrent();
    if (column && OnColVisible)
        OnColVisible(this, column);
    updateScrollBars();
    viewport()->update();
}

void TMGView::forgetColumn(TMGColumn *column)
{
    if (m_filterColumn == column)
        HideFilterBox();
    if (m_editor && GridColumn(m_editCol) == column)
        HideEditor(false);
    std::erase(m_multiSort, column);
}

void TMGView::updateColCount()
{
    m_colCount = m_columns.VisibleCount() + 1;
}

// --- Geometry -------------------------------------------------------------------------------------

int TMGView::ColWidth(int aCol) const
{
    if (aCol == 0)
        return 20;
    const TMGColumn *c = GridColumn(aCol);
    return c ? c->Width() : 0;
}

int TMGView::VisibleRowCount() const
{
    // Example: a 170-pixel viewport with 16-pixel rows has a pitch of 17, and (170 - 17) / 17 = 9
    // rows fit below the title.
    const int pitch = m_rowHeight + 1;
    return std::max(0, (viewport()->height() - pitch) / pitch);
}

int TMGView::maxTopRow() const
{
    // Example: 20 grid rows and 9 visible rows give 11, which shows rows 11..19, the last data row
    // included.
    return std::max(1, m_rowCount - std::max(VisibleRowCount(), 1));
}

int TMGView::maxLeftCol() const
{
    // The smallest left column that still shows the last column whole.
    const int avail = viewport()->width() - (ColWidth(0) + 1);
    // Walks from the last column leftwards, adding each width plus its grid line, until the next
    // one no longer fits. With avail 200 and three 100-pixel columns, the walk stops at column 2
    // (202 > 200) and returns 3.
    int used = 0;
    int left = m_colCount - 1;
    while (left >= 1) {
        used += ColWidth(left) + 1;
        if (used > avail)
            break;
        --left;
    }
    return std::clamp(left + 1, 1, std::max(1, m_colCount - 1));
}

int TMGView::colX(int aCol) const
{
    if (aCol == 0)
        return 0;
    // Columns scrolled off to the left, or past the grid, get -1. Columns beyond the right edge
    // still get an x.
    if (aCol < m_leftCol || aCol >= m_colCount)
        return -1;
    int x = ColWidth(0) + 1;
    for (int c = m_leftCol; c < aCol; ++c)
        x += ColWidth(c) + 1;
    return x;
}

int TMGView::rowY(int aRow) const
{
    if (aRow == 0)
        return 0;
    if (aRow < m_topRow || aRow >= m_rowCount)
        return -1;
    // Example: 16-pixel rows, top row 5 and row 7 give 17 * 3 = 51, below the title row and rows 5
    // and 6.
    return (m_rowHeight + 1) * (1 + aRow - m_topRow);
}

QRect TMGView::CellRect(int aCol, int aRow) const
{
    const int x = colX(aCol);
    const int y = rowY(aRow);
    if (x < 0 || y < 0)
        return {};
    // The rectangle leaves out the grid line; a cell scrolled away gives an empty rectangle.
    return QRect(x, y, ColWidth(aCol), m_rowHeight);
}

TGridCoord TMGView::MouseCoord(const QPoint &pos) const
{
    TGridCoord cell;
    if (pos.x() < 0 || pos.y() < 0)
        return cell;
    const int pitch = m_rowHeight + 1;
    // Points above the first pitch hit the title row. Otherwise, with pitch 17 and top row 5, y =
    // 40 maps to row 5 + 23 / 17 = 6.
    int row = pos.y() < pitch ? 0 : m_topRow + (pos.y() - pitch) / pitch;
    if (row >= m_rowCount)
        return cell;
    int col = -1;
    if (pos.x() < ColWidth(0) + 1) {
        col = 0;
    } else {
        int x = ColWidth(0) + 1;
        for (int c = m_leftCol; c < m_colCount; ++c) {
            x += ColWidth(c) + 1;
            if (pos.x() < x) {
                col = c;
                break;
            }
        }
    }
    // A point right of the last column hits no cell.
    if (col < 0)
        return cell;
    cell.X = col;
    cell.Y = row;
    return cell;
}

void TMGView::InvalidateCell(int aCol, int aRow)
{
    const QRect r = CellRect(aCol, aRow);
    // Grows the rectangle by a pixel on each side so the cell's grid lines are repainted too.
    if (!r.isEmpty())
        viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void TMGView::InvalidateRow(int aRow)
{
    const int y = rowY(aRow);
    if (y >= 0)
        viewport()->update(QRect(0, y - 1, viewport()->width(), m_rowHeight + 2));
}

// --- Scrolling ------------------------------------------------------------------------------------

void TMGView::updateScrollBars()
{
    // Setting a bar's range or value can call scrollContentsBy, which would otherwise copy
    // half-updated bar values back into m_topRow and m_leftCol.
    m_syncingScroll = true;
    updateColCount();
    const int top = maxTopRow();
    m_topRow = std::clamp(m_topRow, 1, top);
    // The bars count from 0 and the grid from 1, so bar value v means top row v + 1.
    verticalScrollBar()->setRange(0, top - 1);
    verticalScrollBar()->setPageStep(std::max(VisibleRowCount(), 1));
    verticalScrollBar()->setValue(m_topRow - 1);
    const int left = maxLeftCol();
    m_leftCol = std::clamp(m_leftCol, 1, left);
    horizontalScrollBar()->setRange(0, left - 1);
    // Horizontal scrolling moves whole columns, one per step.
    horizontalScrollBar()->setPageStep(1);
    horizontalScrollBar()->setValue(m_leftCol - 1);
    m_syncingScroll = false;
}

void TMGView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    Q_UNUSED(dy)
    if (m_syncingScroll)
        return;
    // The bars are the source here; dx and dy are pixel amounts and play no part.
    m_topRow = verticalScrollBar()->value() + 1;
    m_leftCol = horizontalScrollBar()->value() + 1;
    if (m_editor) {
        // The in-place editor follows its cell, or is committed and closed once the cell scrolls
        // out of view.
        const QRect r = CellRect(m_editCol, m_editRow);
        if (r.isEmpty())
            HideEditor(true);
        else
            m_editor->setGeometry(r);
    }
    if (m_filterBox && m_filterColumn) {
        const QRect r = CellRect(m_filterColumn->Index() + 1, 0);
        if (r.isEmpty())
            HideFilterBox();
        else
            m_filterBox->setGeometry(r.x(), r.y(), r.width(), std::min(15, r.height()));
    }
    viewport()->update();
}

void TMGView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TMGView::SetTopRow(int row)
{
    // updateScrollBars clamps the value again against the current geometry.
    m_topRow = std::clamp(row, 1, maxTopRow());
    updateScrollBars();
    viewport()->update();
}

void TMGView::SetLeftCol(int col)
{
    m_leftCol = std::clamp(col, 1, maxLeftCol());
    updateScrollBars();
    viewport()->update();
}

void TMGView::scrollToCurrent()
{
    const int visible = std::max(VisibleRowCount(), 1);
    int top = m_topRow;
    // Example: 9 visible rows, top row 1 and current row 12 give a top row of 12 - 9 + 1 = 4.
    if (m_row < top)
        top = m_row;
    else if (m_row >= top + visible)
        top = m_row - visible + 1;
    int left = m_leftCol;
    if (m_col < left) {
        left = m_col;
    } else {
        // Scroll right until the current column fits (or is the leftmost).
        const int avail = viewport()->width() - (ColWidth(0) + 1);
        auto fits = [&](int l) {
            int w = 0;
            for (int c = l; c <= m_col; ++c)
                w += ColWidth(c) + 1;
            return w <= avail;
        };
        // The current column ends up leftmost when even it alone is wider than the viewport.
        while (left < m_col && !fits(left))
            ++left;
    }
    // Scroll bars are touched only when something actually moved.
    if (top != m_topRow || left != m_leftCol) {
        m_topRow = top;
        m_leftCol = left;
        updateScrollBars();
    }
}

// --- Current cell and selection -----------------------------------------------------------------

void TMGView::clampCurrent()
{
    // The std::max keeps the upper bound at least 1 even when no column or data row exists.
    const int lastCol = std::max(m_colCount - 1, 1);
    const int lastRow = std::max(m_rowCount - 1, 1);
    m_col = std::clamp(m_col, 1, lastCol);
    m_row = std::clamp(m_row, 1, lastRow);
    m_anchorCol = std::clamp(m_anchorCol, 1, lastCol);
    m_anchorRow = std::clamp(m_anchorRow, 1, lastRow);
    // The selection is always the normalised block between the anchor and the current cell.
    m_selection = {std::min(m_anchorCol, m_col), std::min(m_anchorRow, m_row), std::max(m_anchorCol, m_col),
                   std::max(m_anchorRow, m_row)};
}

void TMGView::MoveTo(int col, int row, bool extend)
{
    col = std::clamp(col, 1, std::max(m_colCount - 1, 1));
    row = std::clamp(row, 1, std::max(m_rowCount - 1, 1));
    // OnSelectCell is asked only when the cell changes; a veto leaves everything, the selection
    // included, as it was.
    if (col != m_col || row != m_row) {
        bool canSelect = true;
        if (OnSelectCell)
            OnSelectCell(this, col, row, canSelect);
        if (!canSelect)
            return;
        if (m_editor)
            HideEditor(true);
        // Leaving the row appended by the Down arrow may remove that row and shrink the grid,
        // hence the second clamp.
        if (row != m_row)
            settlePendingRow(row);
        row = std::clamp(row, 1, std::max(m_rowCount - 1, 1));
    }
    m_col = col;
    m_row = row;
    // With extend, the anchor stays put and the selection stretches to the new cell.
    if (!extend) {
        m_anchorCol = col;
        m_anchorRow = row;
    }
    clampCurrent();
    scrollToCurrent();
    viewport()->update();
}

void TMGView::SetSelection(const TGridRect &rect)
{
    const int lastCol = std::max(m_colCount - 1, 1);
    const int lastRow = std::max(m_rowCount - 1, 1);
    // The current cell takes the top-left corner and the anchor the bottom-right one. Neither
    // OnSelectCell nor scrolling is involved.
    m_col = std::clamp(std::min(rect.Left, rect.Right), 1, lastCol);
    m_row = std::clamp(std::min(rect.Top, rect.Bottom), 1, lastRow);
    m_anchorCol = std::clamp(std::max(rect.Left, rect.Right), 1, lastCol);
    m_anchorRow = std::clamp(std::max(rect.Top, rect.Bottom), 1, lastRow);
    clampCurrent();
    viewport()->update();
}

bool TMGView::viewHasFocus() const
{
    const QWidget *fw = QApplication::focusWidget();
    // Focus on a child, such as the in-place editor or the filter box, counts as the view's focus.
    return fw && (fw == this || isAncestorOf(fw));
}

void TMGView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
    viewport()->update();
}

void TMGView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
    viewport()->update();
}

bool TMGView::focusNextPrevChild(bool next)
{
    // Tab leaves the grid for the next control of the window, as in any
    // list; inside the in-place editor it also ends the edit.
    if (m_editor)
        HideEditor(true);
    return QAbstractScrollArea::focusNextPrevChild(next);
}

} // namespace rp::grid
