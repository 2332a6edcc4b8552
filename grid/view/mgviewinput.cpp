// Mouse, keyboard, hints and the in-place editor of the grid view.

#include "grid/view/mgview.h"

#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Hint text with "<b>"/"</b>" markers and CR LF line breaks as rich text;
// everything else is shown literally.
QString hintHtml(const QString &hint, int width)
{
    // The whole hint is escaped first, and then only the bold markers are turned back into tags.
    // Any other markup in the hint is therefore shown as plain characters.
    QString html = hint.toHtmlEscaped();
    html.replace(u"&lt;b&gt;"_s, u"<b>"_s);
    html.replace(u"&lt;/b&gt;"_s, u"</b>"_s);
    // CR LF pairs must be replaced before the single CR and LF characters, or each pair would
    // become two line breaks.
    html.replace(u"\r\n"_s, u"<br>"_s);
    html.replace(u'\n', u"<br>"_s);
    html.replace(u'\r', u"<br>"_s);
    // A positive width puts the text in a table of that width, so the tooltip wraps inside it.
    // With no width, "white-space:pre" keeps each line unwrapped.
    if (width > 0)
        return u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(width).arg(html);
    return u"<p style=\"white-space:pre\">"_s + html + u"</p>"_s;
}

// Decides whether a cell value counts as unset for its type. Strings are unset when empty,
// booleans when false, objects when null and Int64 when zero. Every other type is read as a float
// and counts as unset at 0.0.
bool isEmptyValue(TValue *v, TVAValueType type)
{
    switch (type) {
    case vtString:
        return v->AsString().isEmpty();
    case vtBoolean:
        return !v->AsBoolean();
    case vtObject:
        return v->AsObject() == nullptr;
    case vtInt64:
        return v->AsInt64() == 0;
    default:
        return v->AsFloat() == 0.0;
    }
}

} // namespace

// --- Hover and hints ------------------------------------------------------------------------------

void TMGView::updateHover(const QPoint &pos)
{
    // Title and indicator cells (X or Y below 1) are reset to the empty coordinate, so only data
    // cells are ever tracked as hovered.
    TGridCoord cell = MouseCoord(pos);
    if (cell.X < 1 || cell.Y < 1)
        cell = {};
    // The exit handler of the old cell runs before the enter handler of the new one. Both cells
    // are repainted so that the hover highlight moves.
    if (cell != m_hover) {
        const TGridCoord old = m_hover;
        m_hover = cell;
        if (old.X >= 1) {
            InvalidateCell(old.X, old.Y);
            if (OnMouseCellExit)
                OnMouseCellExit(this, old.X, old.Y);
        }
        if (cell.X >= 1) {
            InvalidateCell(cell.X, cell.Y);
            if (OnMouseCellEnter)
                OnMouseCellEnter(this, cell.X, cell.Y);
        }
    }
    // The move handler fires on every call over a data cell, even when the cell has not changed.
    if (cell.X >= 1 && OnMouseCellMove)
        OnMouseCellMove(this, cell.X, cell.Y, CellRect(cell.X, cell.Y), pos.x(), pos.y());
}

void TMGView::showHint(const QPoint &pos, bool ctrl)
{
    // A negative X means the pointer is outside any cell, and the current tooltip is removed.
    const TGridCoord cell = MouseCoord(pos);
    if (cell.X < 0) {
        QToolTip::hideText();
        return;
    }
    QString hint;
    // With Ctrl, a title cell shows its column caption and a data cell shows the summary hint.
    // Indicator cells below the title get no text. Without Ctrl, the widget's own tooltip is used.
    if (ctrl) {
        if (cell.Y == 0)
            hint = GridColumn(cell.X) ? GridColumn(cell.X)->Caption() : QString();
        else if (cell.X >= 1)
            hint = SummaryHintText(cell.X, cell.Y);
    } else {
        hint = toolTip();
    }
    int width = 0;
    bool noChange = false;
    // The handler may rewrite the text or set a wrap width. Setting noChange leaves whatever
    // tooltip is shown untouched.
    if (OnGetHint)
        OnGetHint(this, hint, width, cell.X, cell.Y, noChange);
    if (noChange)
        return;
    if (hint.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Passing the cell rectangle makes Qt hide the tooltip once the pointer leaves that cell.
    const QRect r = CellRect(cell.X, cell.Y);
    QToolTip::showText(viewport()->mapToGlobal(pos), hintHtml(hint, width), viewport(), r);
}

bool TMGView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *he = static_cast<QHelpEvent *>(event);
        // Ctrl is taken from either the live keyboard state or ctrlHeld(); either one selects the
        // title/summary hint.
        showHint(he->pos(), QApplication::keyboardModifiers().testFlag(Qt::ControlModifier) || ctrlHeld());
        // The event is consumed so the base class does not show the plain tooltip as well.
        return true;
    }
    case QEvent::Leave:
        // When the pointer leaves the viewport, the hovered cell is cleared and its exit handler
        // runs, just as when the pointer moves to another cell.
        if (m_hover.X >= 1) {
            const TGridCoord old = m_hover;
            m_hover = {};
            InvalidateCell(old.X, old.Y);
            if (OnMouseCellExit)
                OnMouseCellExit(this, old.X, old.Y);
        }
        // Falls through to the base class, so Leave keeps its normal handling.
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- Mouse ----------------------------------------------------------------------------------------

bool TMGView::titleZoneHit(int aCol, int x, bool *menuZone, bool *filterZone) const
{
    *menuZone = false;
    *filterZone = false;
    // Both flags stay false when the column is missing or its title is not visible.
    const TMGColumn *c = GridColumn(aCol);
    const QRect r = CellRect(aCol, 0);
    if (!c || r.isEmpty())
        return false;
    const int right = r.left() + r.width();
    // The menu zone is the rightmost 15 pixels of the title and is tested first. Example: a title
    // ending at x=200 has its menu zone from 185 onward.
    if (c->ShowMenu() && x >= right - 15) {
        *menuZone = true;
        return true;
    }
    if (c->ShowAutoFilter() && m_autoFilter) {
        // The filter zone is the 15 pixels just left of the menu zone, or at the right edge when
        // there is no menu. With right=200 and a menu, zoneRight is 184 and the zone covers x 169
        // to 183.
        const int zoneRight = c->ShowMenu() ? right - 16 : right;
        if (x >= zoneRight - 15 && x < zoneRight) {
            *filterZone = true;
            return true;
        }
    }
    return false;
}

// Returns the view column whose right edge lies within 2 pixels of the pointer, or -1. Only the
// title row is tested.
int TMGView::resizeBorderAt(const QPoint &pos) const
{
    if (pos.y() > m_rowHeight)
        return -1;
    // Columns are scanned left to right from the first scrolled-in column, and those with a
    // negative colX are skipped.
    for (int c = m_leftCol; c < m_colCount; ++c) {
        const int x = colX(c);
        if (x < 0)
            continue;
        const int edge = x + ColWidth(c);
        if (std::abs(pos.x() - edge) <= 2)
            return c;
        // Once an edge lies past the pointer plus the tolerance, no later column can match, so the
        // scan stops.
        if (edge > pos.x() + 2)
            break;
    }
    return -1;
}

void TMGView::handleTitlePress(QMouseEvent *event, const TGridCoord &cell)
{
    bool menuZone = false;
    bool filterZone = false;
    // Only the flags are used here. The return value is not needed because both flags are false
    // when nothing is hit.
    titleZoneHit(cell.X, event->position().toPoint().x(), &menuZone, &filterZone);
    TMGColumn *column = GridColumn(cell.X);
    if (menuZone) {
        QMenu *menu = CreateColumnMenu(column);
        const QRect r = CellRect(cell.X, 0);
        // exec blocks until the menu closes, so the menu can be deleted right after it returns.
        // The menu opens just below the title.
        menu->exec(viewport()->mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
        delete menu;
        return;
    }
    if (filterZone) {
        ShowFilterBox(cell.X);
        return;
    }
    // The pressed title is remembered for the release (sort) and for a drag (column move). It is
    // repainted to show it pressed.
    m_pressedTitle = cell.X;
    InvalidateCell(cell.X, 0);
    if (OnTitleClick)
        OnTitleClick(this, cell.X);
    // Ctrl-clicked columns are collected into m_multiSort, each column once. keyReleaseEventImpl
    // applies the collected sort when Ctrl is released.
    if (m_autoSort && (event->modifiers() & Qt::ControlModifier)) {
        // The first Ctrl+click of a sequence starts a new numbering.
        if (!m_multiSortPending)
            m_multiSort.clear();
        if (std::find(m_multiSort.begin(), m_multiSort.end(), column) == m_multiSort.end())
            m_multiSort.push_back(column);
        m_multiSortPending = true;
    }
}

void TMGView::mousePressEventImpl(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The handler sees the press before any editor is closed or the cursor is moved.
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    // An open editor is committed before the click acts, so its text goes to the cell it was
    // opened on.
    if (m_editor)
        HideEditor(true);
    setFocus(Qt::MouseFocusReason);
    const TGridCoord cell = MouseCoord(pos);
    m_pressCell = cell;
    m_editOnRelease = false;
    m_pressPos = pos;
    // Taken before MoveTo changes m_col and m_row. It decides whether this click is the second
    // click on the current cell.
    const bool wasCurrent = cell.X == m_col && cell.Y == m_row;

    if (event->button() == Qt::RightButton) {
        // A right click on a cell inside the selection keeps that selection, so the context menu
        // acts on it. Outside the selection, the cursor moves to the clicked cell.
        if (cell.X >= 1 && cell.Y >= 1 && !m_selection.Contains(cell.X, cell.Y))
            MoveTo(cell.X, cell.Y);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // Resize borders are tested before the cell, so a click within 2 pixels of a title edge starts
    // a resize instead of a selection.
    if (const int border = resizeBorderAt(pos); border >= 1) {
        m_resizingCol = border;
        m_resizeStartX = pos.x();
        m_resizeStartWidth = ColWidth(border);
        return;
    }
    if (cell.X < 0)
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (cell.Y == 0) {
        if (cell.X == 0) {
            // The top-left cell selects every row.
            SetSelection({1, 1, m_colCount - 1, m_rowCount - 1});
            return;
        }
        handleTitlePress(event, cell);
        return;
    }
    if (cell.X == 0) {
        // The indicator selects whole rows.
        if (shift) {
            // Shift extends the selection to the clicked row while the anchor column is held at 1,
            // so every column stays selected.
            m_anchorCol = 1;
            MoveTo(m_colCount - 1, cell.Y, true);
            m_anchorCol = 1;
            clampCurrent();
        } else {
            // The cursor goes to column 1 of the row, and the anchor is then set to the last
            // column, which makes the row's selection span every column.
            MoveTo(1, cell.Y);
            m_anchorCol = m_colCount - 1;
            clampCurrent();
        }
        // m_selectingRows makes a following drag select whole rows, as handled in
        // mouseMoveEventImpl.
        m_selectingRows = true;
        viewport()->update();
        return;
    }

    TMGColumn *column = GridColumn(cell.X);
    if (m_isTree && column && column->ShowTree()) {
        const TTreeRow tr = DataRowOf(cell.Y);
        if (tr.IsValid()) {
            // The expander area is 16 pixels per nesting level, counted from the cell's left edge.
            // A row at Level() 1 has level 2 here, so clicks in its first 32 pixels toggle it.
            const int level = tr.Grid->Level() + 1;
            const QRect r = CellRect(cell.X, cell.Y);
            if (pos.x() < r.left() + 16 * level) {
                TMemoryGridItem *item = tr.Grid->Item(tr.Row);
                // Shift on a leaf item, when rows may be added, adds a tree row at that item
                // instead of toggling it.
                if (shift && m_acceptAddRow && item && !item->HasChilds()) {
                    MoveTo(cell.X, cell.Y);
                    AddTreeRow(true);
                } else {
                    // Ctrl expands or collapses the whole subtree.
                    toggleTreeRow(cell.Y, event->modifiers() & Qt::ControlModifier);
                }
                return;
            }
        }
    }

    // The press cell of a button column is remembered. The button fires on release only if the
    // release happens in the same cell.
    if (column && column->Button())
        m_buttonDown = cell;
    if (shift) {
        MoveTo(cell.X, cell.Y, true);
    } else {
        MoveTo(cell.X, cell.Y);
        // Without Shift, a drag after the press extends the selection from this cell.
        m_selecting = true;
    }
    if (column && column->CheckBox() && !column->ReadOnly() && !m_readOnly && !shift) {
        const QRect r = CellRect(cell.X, cell.Y);
        // The check box is a 13x13 square centred in the cell. For a cell from x=0 to 99, it spans
        // x 43 to 55.
        const QRect box(r.left() + (r.width() - 13) / 2, r.top() + (r.height() - 13) / 2, 13, 13);
        if (box.contains(pos))
            ToggleCheckBoxes(false);
    }
    // A second click on the current cell opens the editor, as in any grid.
    if (wasCurrent && !shift && !(event->modifiers() & Qt::ControlModifier) && editable(cell.X, cell.Y))
        m_editOnRelease = true;
}

void TMGView::mouseMoveEventImpl(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // During a resize, the width follows the pointer but never goes below 4. Starting at width 80,
    // a drag of -100 gives 4.
    if (m_resizingCol >= 1) {
        if (TMGColumn *c = GridColumn(m_resizingCol))
            c->SetWidth(std::max(4, m_resizeStartWidth + pos.x() - m_resizeStartX));
        return;
    }
    updateHover(pos);
    // Holding Ctrl while moving keeps the title/summary hint updated under the pointer.
    if (event->modifiers() & Qt::ControlModifier)
        showHint(pos, true);

    if (!(event->buttons() & Qt::LeftButton)) {
        // Without a pressed left button, only the cursor changes: a split cursor appears over
        // resize borders.
        viewport()->setCursor(resizeBorderAt(pos) >= 1 ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    if (m_pressedTitle >= 1) {
        // Dragging a title moves its column.
        const TGridCoord cell = MouseCoord(QPoint(pos.x(), 0));
        // A column move starts only after more than 5 pixels of travel over a different title. A
        // short wobble still counts as a click that sorts.
        if (m_movingCol < 1 && std::abs(pos.x() - m_pressPos.x()) > 5 && cell.X >= 1 && cell.X != m_pressedTitle)
            m_movingCol = m_pressedTitle;
        if (m_movingCol >= 1) {
            // Over the indicator or past the last column, the previous target is kept.
            m_moveTarget = cell.X >= 1 ? cell.X : m_moveTarget;
            viewport()->update();
        }
        return;
    }
    if (m_selectingRows) {
        // Dragging down the indicator selects whole rows.
        const TGridCoord cell = MouseCoord(QPoint(0, std::clamp(pos.y(), m_rowHeight + 1, viewport()->height() - 1)));
        if (cell.Y >= 1 && cell.Y != m_row) {
            MoveTo(1, cell.Y, true);
            m_anchorCol = m_colCount - 1;
            clampCurrent();
            viewport()->update();
        }
        return;
    }
    if (m_selecting) {
        // Past the edges the view scrolls along.
        QPoint p = pos;
        // One row is scrolled per move event while the pointer stays beyond the bottom or top
        // edge, and the selection grows with it.
        if (p.y() >= viewport()->height() && m_row < m_rowCount - 1) {
            MoveTo(m_col, m_row + 1, true);
            return;
        }
        if (p.y() <= m_rowHeight && m_topRow > 1) {
            MoveTo(m_col, m_topRow - 1, true);
            return;
        }
        const TGridCoord cell = MouseCoord(p);
        if (cell.X >= 1 && cell.Y >= 1 && (cell.X != m_col || cell.Y != m_row))
            MoveTo(cell.X, cell.Y, true);
        m_editOnRelease = false; // a drag selects, it does not edit
    }
}

void TMGView::mouseReleaseEventImpl(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    // Both selection drags end on any button's release, before the check for the left button.
    m_selecting = false;
    m_selectingRows = false;
    if (event->button() != Qt::LeftButton)
        return;
    if (m_resizingCol >= 1) {
        // The new width was already applied while dragging, so only the state is reset here.
        m_resizingCol = -1;
        return;
    }
    const TGridCoord cell = MouseCoord(pos);

    if (m_pressedTitle >= 1) {
        const int pressed = m_pressedTitle;
        m_pressedTitle = -1;
        if (m_movingCol >= 1) {
            const int from = m_movingCol;
            const int to = m_moveTarget;
            m_movingCol = -1;
            m_moveTarget = -1;
            if (to >= 1 && to != from)
                m_columns.Move(from - 1, to - 1);
            viewport()->update();
            return;
        }
        InvalidateCell(pressed, 0);
        // A plain click sorts only if it is released on the same title. A Ctrl click is left to
        // the multi-sort that runs when Ctrl is released.
        if (cell.Y == 0 && cell.X == pressed && m_autoSort && !(event->modifiers() & Qt::ControlModifier))
            SortByColumn(pressed, 1);
        return;
    }

    if (m_buttonDown.X >= 1) {
        const TGridCoord down = m_buttonDown;
        m_buttonDown = {};
        // A button fires only when press and release fall in the same cell, so dragging off it
        // cancels the press.
        if (down == cell)
            pressButtonCell(cell.X, cell.Y);
    }

    // Ctrl + a drag inside one cell sets the column's alignment.
    if ((event->modifiers() & Qt::ControlModifier) && cell.X >= 1 && cell.Y >= 1 && cell == m_pressCell) {
        const QRect r = CellRect(cell.X, cell.Y);
        // The drag must cover more than a third of the cell width. In a 90-pixel cell, that means
        // over 30 pixels.
        if (std::abs(pos.x() - m_pressPos.x()) * 3 > r.width()) {
            const int c = r.left() + r.width() / 2;
            TAlignment a;
            // Ending within 3 pixels of the centre gives centred alignment. Ending right of the
            // centre gives right alignment, and a drag from right of the centre to its left gives
            // left alignment.
            if (std::abs(pos.x() - c) < 3)
                a = taCenter;
            else if (pos.x() > c)
                a = taRightJustify;
            else
                a = m_pressPos.x() > c ? taLeftJustify : taRightJustify;
            if (TMGColumn *column = GridColumn(cell.X))
                column->SetAlignment(a);
            return;
        }
    }

    // The editor opens only when the press and release hit the same cell and no drag cleared
    // m_editOnRelease.
    if (m_editOnRelease && cell == m_pressCell)
        ShowEditor();
    m_editOnRelease = false;
    m_pressCell = {};
}

void TMGView::mouseDoubleClickEventImpl(QMouseEvent *event)
{
    const TGridCoord cell = MouseCoord(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell.X >= 1 && cell.Y >= 1) {
        // When a double-click handler is set, it replaces opening the editor.
        if (OnDblClick)
            OnDblClick(this);
        else if (editable(cell.X, cell.Y))
            ShowEditor();
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TMGView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = PopupMenu();
    if (!menu)
        return;
    // Commands are updated before the menu opens, so their enabled states match the current
    // selection.
    UpdateCommands();
    menu->exec(event->globalPos());
}

// --- Keyboard -------------------------------------------------------------------------------------

void TMGView::keyPressEventImpl(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (OnKeyDown) {
        // The handler receives the key by reference and can set it to 0 to swallow the key.
        OnKeyDown(this, key, mods);
        if (key == 0)
            return;
    }
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    // The page step is at least one row, even when no full row is visible.
    const int page = std::max(VisibleRowCount(), 1);
    const int lastRow = m_rowCount - 1;
    const int lastCol = m_colCount - 1;

    switch (key) {
    case Qt::Key_Control:
        showHint(viewport()->mapFromGlobal(QCursor::pos()), true);
        return;
    case Qt::Key_Up:
        MoveTo(m_col, m_row - 1, shift);
        return;
    case Qt::Key_Down:
        // Down on the last row adds a row when allowed. Shift+Down only extends the selection.
        if (m_row == lastRow && m_acceptAddRow && !shift) {
            appendRowByKey();
            return;
        }
        MoveTo(m_col, m_row + 1, shift);
        return;
    case Qt::Key_Left:
        MoveTo(m_col - 1, m_row, shift);
        return;
    case Qt::Key_Right:
        // Right on the last column adds a user column when allowed, as appendColumnByKey does.
        if (m_col == lastCol && m_acceptAddCol && !shift) {
            appendColumnByKey();
            return;
        }
        MoveTo(m_col + 1, m_row, shift);
        return;
    case Qt::Key_PageUp:
        // The top row and the cursor move by the same page, so the cursor keeps its place on the
        // screen.
        m_topRow = std::max(1, m_topRow - page);
        MoveTo(m_col, m_row - page, shift);
        updateScrollBars();
        return;
    case Qt::Key_PageDown:
        m_topRow = std::min(maxTopRow(), m_topRow + page);
        MoveTo(m_col, m_row + page, shift);
        updateScrollBars();
        return;
    case Qt::Key_Home:
        // Ctrl+Home and Ctrl+End go to the first or last row of the current column. Without Ctrl,
        // they go to the first or last column of the current row.
        MoveTo(ctrl ? m_col : 1, ctrl ? 1 : m_row, shift);
        return;
    case Qt::Key_End:
        MoveTo(ctrl ? m_col : lastCol, ctrl ? lastRow : m_row, shift);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // If no editor can open, the key goes on to the typed-character handling and is then
        // ignored.
        if (ShowEditor())
            return;
        break;
    case Qt::Key_Delete:
        // Ctrl+Delete removes the selected rows, but only when deleting rows is allowed. Plain
        // Delete clears the cells.
        if (ctrl) {
            if (m_acceptDeleteRow)
                DeleteSelectedRows();
        } else {
            ClearSelectedCells();
        }
        return;
    case Qt::Key_Insert:
        if (ctrl) {
            CopyToClipboard();
            return;
        }
        if (shift && !m_readOnly) {
            PasteFromClipboard();
            return;
        }
        break;
    case Qt::Key_Space:
        if (!ctrl && !shift && GridColumn(m_col) && GridColumn(m_col)->Button()) {
            pressButtonCell(m_col, m_row);
            return;
        }
        // In a check-box column, Space toggles the boxes, and the Ctrl state is passed on to
        // ToggleCheckBoxes.
        if (GridColumn(m_col) && GridColumn(m_col)->CheckBox()) {
            ToggleCheckBoxes(ctrl);
            return;
        }
        break;
    case Qt::Key_C:
        if (ctrl && !alt) {
            CopyToClipboard();
            return;
        }
        break;
    case Qt::Key_V:
        if (ctrl && !alt) {
            if (!m_readOnly)
                PasteFromClipboard();
            return;
        }
        break;
    case Qt::Key_A:
        if (ctrl && !alt) {
            SetSelection({1, 1, lastCol, lastRow});
            return;
        }
        break;
    case Qt::Key_E:
        if (ctrl && !alt) {
            if (m_canShowProperty)
                RunCommand(u"property"_s);
            return;
        }
        break;
    case Qt::Key_F:
        // Ctrl+Alt+F clears every filter and must be tested before plain Ctrl+F, which opens Find.
        if (ctrl && alt) {
            if (m_autoFilter)
                ClearAllFilters();
            return;
        }
        if (ctrl) {
            RunCommand(u"find"_s);
            return;
        }
        break;
    case Qt::Key_F3:
        FindNext();
        return;
    default:
        break;
    }

    // Typed characters: the window may change or stop them; then they open
    // the editor with what was typed.
    QString text = event->text();
    // Only printable text typed without Ctrl or Alt can open the editor.
    if (!text.isEmpty() && !ctrl && !alt && text.at(0).isPrint()) {
        bool doInherited = true;
        // OnChar may change the text or set doInherited to false to stop it. If the text is
        // emptied while doInherited stays true, the key falls through and is ignored.
        if (OnChar)
            OnChar(this, text, doInherited);
        if (doInherited && !text.isEmpty() && editable(m_col, m_row)) {
            // The editor starts with the typed text in place of the cell's content, with the
            // cursor at the end.
            createEditor(text, false);
            return;
        }
        if (!doInherited)
            return;
    }
    // Escape, Tab and the rest belong to the window (a dialog closes on Escape).
    event->ignore();
}

void TMGView::keyReleaseEventImpl(QKeyEvent *event)
{
    // Releasing Ctrl closes the Ctrl hint and applies the sort collected from Ctrl+clicks on
    // titles.
    if (event->key() == Qt::Key_Control) {
        QToolTip::hideText();
        performMultiSort();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// --- Rows and columns added by the keyboard -------------------------------------------------------

void TMGView::appendRowByKey()
{
    // An appended row left as it came goes away again, and the cursor stays
    // on the last row instead of getting another empty one.
    if (m_pendingAddedRow && settlePendingRow(-1)) {
        // After the untouched row is removed, the cursor stays on the new last row.
        MoveTo(m_col, m_rowCount - 1);
        return;
    }
    // The data grows by one row. RefreshData must run before m_rowCount is read, so that the new
    // row is counted.
    m_data->SetRowCount(m_data->RowCount() + 1);
    RefreshData();
    const int row = m_rowCount - 1;
    MoveTo(m_col, row);
    // The row stays pending until settlePendingRow decides whether to keep it. Zero means no row
    // is pending, because data rows start at 1.
    m_pendingAddedRow = row;
    if (OnAddRow)
        OnAddRow(this, row);
}

bool TMGView::settlePendingRow(int newRow)
{
    // A pending row is kept pending while the cursor is still on it (newRow equals it). It is
    // cleared before any check, so it is settled only once.
    if (!m_pendingAddedRow || newRow == m_pendingAddedRow)
        return false;
    const int row = m_pendingAddedRow;
    m_pendingAddedRow = 0;
    const TTreeRow tr = DataRowOf(row);
    if (!tr.IsValid())
        return false;
    bool empty = true;
    const TMemoryGridColumns &cols = tr.Grid->Columns();
    // The row counts as empty only if every data column except the items column and the "changed"
    // flag is unset. Empty strings, false booleans and zero numbers all count as unset.
    for (int c = 0; c < cols.Count() && empty; ++c) {
        TMemoryGridColumn *dc = cols.Items(c);
        if (dc == cols.ItemsColumn() || Formats::sameText(dc->Name(), u"changed"_s))
            continue;
        empty = isEmptyValue(tr.Grid->Value(c, tr.Row), dc->ValueType());
    }
    bool accept = !empty;
    // A non-empty row can still be refused by the handler. An empty row is removed without asking.
    if (!empty && OnAcceptAddRow)
        OnAcceptAddRow(this, row, accept);
    if (!accept) {
        tr.Grid->DeleteRow(tr.Row);
        RefreshData();
    }
    // Returns true only when the row was deleted.
    return !accept;
}

TMGColumn *TMGView::AddUserColumn()
{
    int n = 1;
    // The first number that is free among both the view's and the data's column names is used.
    // With User1 and User2 taken, the new column is User3.
    while (m_columns.ColumnByName(u"User"_s + QString::number(n)) || m_data->Columns().IndexOfName(u"User"_s + QString::number(n)) >= 0)
        ++n;
    TMGColumn *c = m_columns.Add(u"User"_s + QString::number(n), QString(), vtString);
    c->SetUserColumn(true);
    return c;
}

void TMGView::appendColumnByKey()
{
    TMGColumn *c = AddUserColumn();
    // Index() is zero-based, so Index()+1 is the column's place in the view.
    MoveTo(c->Index() + 1, m_row);
}

void TMGView::pressButtonCell(int aCol, int aRow)
{
    TMGColumn *column = GridColumn(aCol);
    if (!column || !column->Button() || aRow < 1)
        return;
    bool can = true;
    // The handler can veto the press, for example for rows where it does not draw the button.
    if (OnCanDrawButton)
        OnCanDrawButton(this, aCol, aRow, can);
    if (!can)
        return;
    const TTreeRow tr = DataRowOf(aRow);
    if (OnButtonClick)
        OnButtonClick(this, tr.Grid ? tr.Grid : m_data.get(), column->DataCol(), tr.IsValid() ? tr.Row : aRow - 1);
}

void TMGView::toggleTreeRow(int aRow, bool recursive)
{
    const TTreeRow tr = DataRowOf(aRow);
    if (!tr.IsValid())
        return;
    TMemoryGridItem *item = tr.Grid->Item(tr.Row);
    if (!item || !item->HasChilds())
        return;
    // The clicked item's state decides the direction. A recursive toggle sets every descendant to
    // that same state instead of flipping each one.
    const bool expand = !item->Expanded();
    if (recursive) {
        std::function<void(TMemoryGridItem *)> apply = [&](TMemoryGridItem *it) {
            it->SetExpanded(expand);
            if (TMemoryGrid *childs = it->ChildsIfAny())
                for (int r = 0; r < childs->RowCount(); ++r)
                    if (TMemoryGridItem *sub = childs->Item(r); sub && sub->HasChilds())
                        apply(sub);
        };
        // Tree updating is switched on around the recursion and switched off after it, before the
        // single RefreshData.
        m_data->SetTreeUpdating(true);
        apply(item);
        m_data->SetTreeUpdating(false);
    } else {
        item->SetExpanded(expand);
    }
    RefreshData();
}

// --- Editing --------------------------------------------------------------------------------------

bool TMGView::editable(int aCol, int aRow) const
{
    const TMGColumn *c = GridColumn(aCol);
    // Buttons and check boxes are never edited as text; they react to clicks and Space instead.
    // Columns without a data column cannot be edited either.
    if (m_readOnly || !c || c->ReadOnly() || c->Button() || c->CheckBox() || c->DataCol() < 0)
        return false;
    if (!DataRowOf(aRow).IsValid())
        return false;
    if (OnGetCellReadOnly && OnGetCellReadOnly(const_cast<TMGView *>(this), aCol, aRow))
        return false;
    return true;
}

bool TMGView::clearable(int aCol, int aRow) const
{
    const TMGColumn *c = GridColumn(aCol);
    if (m_readOnly || !c || c->DataCol() < 0 || !DataRowOf(aRow).IsValid())
        return false;
    // Columns with drop-down items may always be emptied.
    if (c->HasDropDownItems())
        return true;
    // Unlike editable, check-box columns pass this test, so they can be cleared.
    if (c->ReadOnly() || c->Button())
        return false;
    if (OnGetCellReadOnly && OnGetCellReadOnly(const_cast<TMGView *>(this), aCol, aRow))
        return false;
    return true;
}

void TMGView::storeCellText(int aCol, int aRow, const QString &text)
{
    TMGColumn *c = GridColumn(aCol);
    if (!c)
        return;
    TValue *v = Value(aCol, aRow);
    // A name chosen from the drop-down table stores its key.
    if (c->ValueType() != vtString && c->DropDown().RowCount() > 0) {
        TMemoryGrid &dd = c->DropDown();
        const int r = dd.Columns().Items(1)->Locate(text);
        if (r >= 0) {
            const qint64 id = dd.Value(0, r)->AsInt64();
            Value(aCol, aRow)->SetAsInt64(id);
            return;
        }
    }
    switch (c->DisplayType()) {
    case vtDate: {
        const QDateTime dt = Formats::textToDateTime(text.trimmed());
        // Text that does not parse as a date stores 0.0.
        v->SetAsDate(dt.isValid() ? toDaySerial(dt) : 0.0);
        break;
    }
    case vtBoolean:
        // Only "true", "1" or the third listed word, compared case-insensitively except for "1",
        // give true. Any other text stores false.
        v->SetAsBoolean(text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s
                        || text.compare(u"так"_s, Qt::CaseInsensitive) == 0);
        break;
    default:
        v->SetAsString(text);
        break;
    }
}

void TMGView::cellEdited(int aCol, int aRow, const QString &oldText)
{
    TMGColumn *c = GridColumn(aCol);
    if (!c)
        return;
    // The summary is marked stale and the cell repainted even when the text did not change.
    m_summaryValid = false;
    InvalidateCell(aCol, aRow);
    // Comparing the export text with the old text skips the changed flag, validation and the
    // summary handler when the stored value reads the same.
    if (!c->IsDataCol() || CellText(aCol, aRow, TCellTextForm::Export) == oldText)
        return;
    markRowChanged(aRow);
    const TTreeRow tr = DataRowOf(aRow);
    if (OnValidate && tr.IsValid())
        OnValidate(this, tr.Grid, c->DataCol(), tr.Row);
    if (OnSummary)
        OnSummary(this);
}

void TMGView::markRowChanged(int aRow)
{
    if (!m_showChanged)
        return;
    // The flag lives in the data's "changed" column, at the tree row aRow-1. The indicator cell is
    // repainted so it shows the mark.
    m_data->TreeValueByName(u"changed"_s, aRow - 1)->SetAsBoolean(true);
    InvalidateCell(0, aRow);
}

bool TMGView::ShowEditor()
{
    // Returns true when an editor is already open, so Return and F2 do not open a second one.
    if (m_editor)
        return true;
    if (!editable(m_col, m_row))
        return false;
    createEditor(CellText(m_col, m_row, TCellTextForm::Export), true);
    return m_editor != nullptr;
}

void TMGView::createEditor(const QString &initialText, bool selectAll)
{
    TMGColumn *column = GridColumn(m_col);
    if (!column || m_editor)
        return;
    TEditStyle style = column->EditStyle();
    // The handler can switch the editor kind for this one cell.
    if (OnGetEditStyle)
        OnGetEditStyle(this, m_col, m_row, style);
    // The edited cell is saved so that commitEditor writes to it even after the cursor has moved.
    m_editCol = m_col;
    m_editRow = m_row;
    // The old text is the cell's text, not initialText. Text typed to open the editor therefore
    // counts as a change.
    m_editOld = CellText(m_col, m_row, TCellTextForm::Export);
    const QRect r = CellRect(m_col, m_row);

    QWidget *focusTarget = nullptr;
    if (style == esPickList) {
        auto *combo = new QComboBox(viewport());
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The list holds the column's strings followed by the names in the drop-down table's
        // second column.
        QStringList items = column->Strings();
        TMemoryGrid &dd = column->DropDown();
        for (int i = 0; i < dd.RowCount(); ++i)
            items << dd.Value(1, i)->AsString();
        combo->addItems(items);
        // No item is preselected, so the edit text keeps the cell's text.
        combo->setCurrentIndex(-1);
        combo->setEditText(initialText);
        if (column->Length() > 0)
            combo->lineEdit()->setMaxLength(column->Length());
        if (m_dropDownFiltered) {
            // The list narrows to the items containing the typed text.
            connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this, combo, items](const QString &typed) {
                // Below the minimum length, the list keeps its last contents.
                if (m_minFilterCharCount > 0 && typed.size() < m_minFilterCharCount)
                    return;
                // Signals are blocked so that clearing and refilling the combo does not fire its
                // change signals while the user types.
                const QSignalBlocker block(combo);
                combo->clear();
                for (const QString &it : items)
                    if (it.contains(typed, Qt::CaseInsensitive))
                        combo->addItem(it);
                combo->setCurrentIndex(-1);
                combo->setEditText(typed);
                if (combo->count() > 0)
                    combo->showPopup();
            });
        }
        // The event filter gets the keys and focus changes of the line edit inside the combo, not
        // those of the combo itself.
        combo->lineEdit()->installEventFilter(this);
        focusTarget = combo->lineEdit();
        if (selectAll)
            combo->lineEdit()->selectAll();
        m_editor = combo;
    } else if (style == esSimple && column->IsMemo()) {
        auto *memo = new QPlainTextEdit(viewport());
        memo->setPlainText(initialText);
        memo->installEventFilter(this);
        focusTarget = memo;
        m_editor = memo;
    } else {
        auto *frame = new QWidget(viewport());
        auto *layout = new QHBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *edit = new QLineEdit(frame);
        edit->setFrame(false);
        edit->setText(initialText);
        if (column->Length() > 0)
            edit->setMaxLength(column->Length());
        // A mask of "*" hides the typed characters.
        if (column->Mask() == u"*"_s)
            edit->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit);
        if (style == esEllipsis) {
            auto *button = new QToolButton(frame);
            button->setText(u"..."_s);
            button->setFixedWidth(18);
            // The button takes no focus, so clicking it does not move focus out of the line edit
            // and commit the editor.
            button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, edit, column] {
                if (column->DisplayType() == vtDate) {
                    // A calendar below the cell; a second press closes it.
                    if (auto *open = edit->parentWidget()->findChild<QCalendarWidget *>()) {
                        open->close();
                        return;
                    }
                    auto *cal = new QCalendarWidget(edit->parentWidget());
                    cal->setWindowFlags(Qt::Popup);
                    // WA_DeleteOnClose frees the calendar whenever it closes, whether by a pick, a
                    // second press or a click outside the popup.
                    cal->setAttribute(Qt::WA_DeleteOnClose);
                    const QDateTime current = Formats::textToDateTime(edit->text());
                    if (current.isValid())
                        cal->setSelectedDate(current.date());
                    // A picked date replaces the text but is not committed. Focus returns to the
                    // line edit so typing can go on.
                    connect(cal, &QCalendarWidget::clicked, edit, [edit, cal](QDate d) {
                        edit->setText(Formats::dateToText(d));
                        cal->close();
                        edit->setFocus();
                    });
                    cal->move(edit->mapToGlobal(QPoint(0, edit->height())));
                    cal->show();
                } else if (OnExtEdit) {
                    OnExtEdit(this, column);
                }
            });
        }
        edit->installEventFilter(this);
        focusTarget = edit;
        if (selectAll)
            edit->selectAll();
        else
            edit->end(false);
        m_editor = frame;
    }
    // The editor covers exactly the edited cell.
    m_editor->setGeometry(r);
    m_editor->show();
    focusTarget->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void TMGView::commitEditor()
{
    if (!m_editor)
        return;
    QString text;
    // The text is read according to the editor kind. The line-edit frame is found through its
    // child QLineEdit.
    if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        text = combo->currentText();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_editor))
        text = memo->toPlainText();
    else if (auto *edit = m_editor->findChild<QLineEdit *>())
        text = edit->text();
    // Nothing is written if the text is unchanged or the row no longer exists, for example after a
    // refresh.
    if (text == m_editOld || !DataRowOf(m_editRow).IsValid())
        return;
    storeCellText(m_editCol, m_editRow, text);
    cellEdited(m_editCol, m_editRow, m_editOld);
}

void TMGView::HideEditor(bool commit)
{
    // m_closingEditor stops re-entry while a commit's handlers or a focus change call HideEditor
    // again.
    if (!m_editor || m_closingEditor)
        return;
    m_closingEditor = true;
    // The focus state is read before the editor goes away, so focus returns to the view only if it
    // was there.
    const bool hadFocus = viewHasFocus();
    if (commit)
        guarded([&] { commitEditor(); }, this);
    QWidget *editor = m_editor;
    // m_editor is cleared before the widget is hidden, so focus events raised by hiding see no
    // open editor.
    m_editor = nullptr;
    editor->hide();
    // deleteLater is used because this may run inside the editor's own event filter.
    editor->deleteLater();
    m_closingEditor = false;
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

bool TMGView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_editor && watched != m_filterBox) {
        if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // A memo editor keeps Return and the arrow keys for moving and breaking lines inside
            // its text.
            const bool memo = qobject_cast<QPlainTextEdit *>(watched) != nullptr;
            switch (ke->key()) {
            case Qt::Key_Escape:
                HideEditor(false);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // In a memo, a plain Return inserts a line break, and Ctrl+Return commits.
                if (memo && !(ke->modifiers() & Qt::ControlModifier))
                    return false;
                HideEditor(true);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                // In a memo, the arrows move the text cursor, and in a combo they move through the
                // items. Otherwise Up or Down commits and moves the cursor one row.
                if (memo || qobject_cast<QComboBox *>(m_editor))
                    return false;
                HideEditor(true);
                MoveTo(m_col, m_row + (ke->key() == Qt::Key_Up ? -1 : 1));
                return true;
            default:
                return false;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            auto *fe = static_cast<QFocusEvent *>(event);
            // The drop-down list or calendar takes the focus for a moment.
            if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) {
                QWidget *fw = QApplication::focusWidget();
                // Focus moving inside the editor, such as to its calendar, keeps the editor open.
                // Otherwise the close is queued so the focus change finishes first.
                if (!fw || !m_editor->isAncestorOf(fw))
                    QMetaObject::invokeMethod(this, [this] { HideEditor(true); }, Qt::QueuedConnection);
            }
            return false;
        }
    }
    if (watched == m_filterBox && m_filterBox && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The column and the text are read before HideFilterBox, which may reset them.
            TMGColumn *column = m_filterColumn;
            const QString text = m_filterBox->text();
            HideFilterBox();
            if (column) {
                // The filter is applied from the split text, and the text is kept in m_filterPrev
                // for the next opening of the box.
                column->SetFilter(MGSplitFilterText(text));
                m_filterPrev = text;
                Refilter();
            }
            return true;
        }
        case Qt::Key_Escape:
            m_filterBox->clear(); // shows what the text had hidden
            HideFilterBox();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int step = ke->key() == Qt::Key_Up ? -1 : 1;
            HideFilterBox();
            MoveTo(m_col, m_row + step);
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == m_filterBox && m_filterBox && event->type() == QEvent::FocusOut) {
        // The filter box is closed later, after the focus change has finished.
        QMetaObject::invokeMethod(this, [this] { HideFilterBox(); }, Qt::QueuedConnection);
        return false;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// The window's handlers run inside the user's actions; whatever they throw
// ends in the general error report, never in the event loop.
void TMGView::mousePressEvent(QMouseEvent *event)
{
    guarded([&] { mousePressEventImpl(event); }, this);
}

void TMGView::mouseMoveEvent(QMouseEvent *event)
{
    guarded([&] { mouseMoveEventImpl(event); }, this);
}

void TMGView::mouseReleaseEvent(QMouseEvent *event)
{
    guarded([&] { mouseReleaseEventImpl(event); }, this);
}

void TMGView::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded([&] { mouseDoubleClickEventImpl(event); }, this);
}

void TMGView::keyPressEvent(QKeyEvent *event)
{
    // The event is accepted first. keyPressEventImpl calls ignore() for keys it does not handle,
    // so they pass on to the parent window.
    event->accept();
    guarded([&] { keyPressEventImpl(event); }, this);
}

void TMGView::keyReleaseEvent(QKeyEvent *event)
{
    guarded([&] { keyReleaseEventImpl(event); }, this);
}

} // namespace rp::grid
