#pragma once

// The grid view of every list window: a memory table (Data) shown through
// column definitions (Columns), with typed cell texts, colouring and
// custom-draw events, sorting, an auto filter, row deletion, a tree mode,
// clipboard copy and paste, a summary hint and a popup menu of commands.
//
// Grid coordinates are those of a draw grid: column 0 is the row indicator,
// row 0 the title row; grid row r >= 1 shows data row r - 1 (in tree mode
// shown tree row r - 1), grid column c >= 1 shows Columns().Items(c - 1).
//
//   auto *view = new TMGView(this);
//   view->setObjectName(u"View"_s);
//   view->Columns().Add(u"data"_s, u"Дата"_s, vtString, 130);
//   view->Columns().Add(u"ip"_s, u"IP адреса"_s, vtString, 130);
//   view->SetReadOnly(true);
//   view->Loaded();                          // binds the data columns
//   ...
//   view->Data().SetRowCount(0);             // refill from a query
//   while (q.next()) {
//       const int r = view->Data().RowCount();
//       view->Data().SetRowCount(r + 1);
//       view->Data().ValueByName(u"ip"_s, r)->SetAsString(q.text(u"ip"_s));
//   }
//   view->RefreshData();                     // new row count, repaint
//   int current = view->Row() - 1;           // current data row
//
// Events are public std::function members called only when set, sender
// first, out-arguments by reference. Painting asks Data for one value per
// visible cell and nothing else, so views of a million rows scroll freely.

#include "grid/memorygrid.h"
#include "grid/view/mgcelltext.h"
#include "grid/view/mgcolumn.h"
#include "grid/view/mgfilter.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFlags>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;



namespace rp::grid {

enum TGridDrawStateFlag : quint8 {
    gdSelected = 1,
    gdFocused = 2,
    gdFixed = 4,
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// A block of cells, in grid coordinates, bounds included.
struct TGridRect
{
    int Left = 1;
    int Top = 1;
    int Right = 1;
    int Bottom = 1;
    bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    bool ContainsRow(int row) const { return row >= Top && row <= Bottom; }
    int RowCount() const { return Bottom - Top + 1; }
    int ColCount() const { return Right - Left + 1; }
    bool operator==(const TGridRect &) const = default;
};

struct TGridCoord
{
    int X = -1; // column
    int Y = -1; // row
    bool operator==(const TGridCoord &) const = default;
};

// Appends one text segment in a colour to the cell being drawn.
using TDrawHighlightTextProc = std::function<void(const QString &text, const QColor &color)>;
// The cell of the row being filtered in the named column (hidden or visible).
using TGetMGValue = std::function<TValue *(const QString &colName)>;

// A named set of visible columns of the table window.
struct TMGColumnGroup
{
    QString Name;
    QStringList Columns; // names of the columns shown
};

enum TSumRowState : quint8 {
    srsBegin,
    srsRow,
    srsEnd,
};

class TMGView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TMGView(QWidget *parent = nullptr);
    ~TMGView() override;

    // --- Properties -------------------------------------------------------
    TMGColumns &Columns() { return m_columns; }
    const TMGColumns &Columns() const { return m_columns; }
    // The table shown, owned by the view.
    TMemoryGrid &Data() { return *m_data; }

    bool AcceptAddRow() const { return m_acceptAddRow; }
    void SetAcceptAddRow(bool accept);
    bool AcceptAddCol() const { return m_acceptAddCol; }
    void SetAcceptAddCol(bool accept) { m_acceptAddCol = accept; }
    bool DropDownFiltered() const { return m_dropDownFiltered; }
    void SetDropDownFiltered(bool filtered) { m_dropDownFiltered = filtered; }
    // Colour of the selected cells while the view (or its editor) has the
    // focus; without the focus a grey is used.
    const QColor &SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(const QColor &color);
    bool AutoSort() const { return m_autoSort; }
    void SetAutoSort(bool autoSort);
    bool AcceptDeleteRow() const { return m_acceptDeleteRow; }
    void SetAcceptDeleteRow(bool accept);
    bool AutoFilter() const { return m_autoFilter; }
    void SetAutoFilter(bool autoFilter);
    // Edits mark their row in the hidden boolean data column "changed",
    // and marked rows show a mark in the indicator.
    bool ShowChanged() const { return m_showChanged; }
    void SetShowChanged(bool show);
    // Pictures for DrawImage columns, by index.
    const QList<QPixmap> &Images() const { return m_images; }
    void SetImages(const QList<QPixmap> &images);
    bool CanShowProperty() const { return m_canShowProperty; }
    void SetCanShowProperty(bool can);
    bool IsTree() const { return m_isTree; }
    void SetIsTree(bool tree);
    // Deepest level where the user may add child rows (0: no limit).
    int MaxLevel() const { return m_maxLevel; }
    void SetMaxLevel(int level) { m_maxLevel = level; }
    int MinFilterCharCount() const { return m_minFilterCharCount; }
    void SetMinFilterCharCount(int count) { m_minFilterCharCount = count; }
    bool ShowMouseCell() const { return m_showMouseCell; }
    void SetShowMouseCell(bool show);
    bool CanDragRow() const { return m_canDragRow; }
    void SetCanDragRow(bool can) { m_canDragRow = can; }
    // Grouping rows into a tree by column values; kept, not acted upon.
    const QStringList &TreeGroupList() const { return m_treeGroupList; }
    void SetTreeGroupList(const QStringList &list) { m_treeGroupList = list; }
    const QString &TreeMainColName() const { return m_treeMainColName; }
    void SetTreeMainColName(const QString &name) { m_treeMainColName = name; }
    bool SilverMakeTree() const { return m_silverMakeTree; }
    void SetSilverMakeTree(bool silver) { m_silverMakeTree = silver; }
    bool CanMakeTree() const { return m_canMakeTree; }
    void SetCanMakeTree(bool can) { m_canMakeTree = can; }
    // No in-place editing and no paste; cells are not cleared or toggled
    // from the keyboard either.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    int DefaultRowHeight() const { return m_rowHeight; }
    void SetDefaultRowHeight(int height);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width) { m_defaultColWidth = width; }
    // The window's context menu; the built-in commands are appended to it
    // (after a separator) when the view is loaded. Not owned.
    QMenu *PopupMenu() const;
    void SetPopupMenu(QMenu *menu);

    // Column groups of the table window; kept while the view lives.
    QList<TMGColumnGroup> &ColumnGroups() { return m_columnGroups; }
    bool UseColumnGroups() const { return m_useColumnGroups; }
    void SetUseColumnGroups(bool use) { m_useColumnGroups = use; }
    // Index into ColumnGroups, -1 for none.
    int CurrentColumnGroup() const { return m_currentColumnGroup; }
    void SetCurrentColumnGroup(int index) { m_currentColumnGroup = index; }

    // The report datasets' row cursor; the view itself never uses it.
    int ReportRow() const { return m_reportRow; }
    void SetReportRow(int row) { m_reportRow = row; }

    // --- Loading and data -------------------------------------------------
    // Finishes the design: clears Data, takes or adds the data column of
    // every definition, adds "changed" with ShowChanged, applies tree mode
    // and appends the popup commands. Call once, after defining the columns.
    void Loaded();
    bool IsLoaded() const { return m_loaded; }
    // After refilling Data: new row count, forgotten hover and tree
    // positions; the view repaints.
    void RefreshData();
    // The cell of grid row `aRow` in the data column `colName`.
    TValue *ValueByName(const QString &colName, int aRow);
    // The cell under grid column `aCol` >= 1 and grid row `aRow` >= 1, or the
    // dummy value.
    TValue *Value(int aCol, int aRow);
    // The text of a cell (display or export form); "" outside the data.
    QString CellText(int aCol, int aRow, TCellTextForm form = TCellTextForm::Display);
    // The definition of grid column aCol, or nullptr for the indicator and
    // columns beyond the grid.
    TMGColumn *GridColumn(int aCol) const { return aCol >= 1 && aCol < m_colCount ? m_columns.Items(aCol - 1) : nullptr; }
    // The table and row behind grid row aRow (in tree mode a child table).
    TTreeRow DataRowOf(int aRow) const;

    // --- Grid -------------------------------------------------------------
    int RowCount() const { return m_rowCount; }
    int ColCount() const { return m_colCount; }
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void SetRow(int row) { MoveTo(m_col, row); }
    void SetCol(int col) { MoveTo(col, m_row); }
    // Moves the current cell (and collapses the selection to it); with
    // `extend` the selection stretches from its anchor to the new cell.
    void MoveTo(int col, int row, bool extend = false);
    const TGridRect &Selection() const { return m_selection; }
    void SetSelection(const TGridRect &rect);
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);
    // Rows that fit fully below the title row.
    int VisibleRowCount() const;
    QRect CellRect(int aCol, int aRow) const;
    // The cell under a point of the viewport ({-1, -1} outside the cells).
    TGridCoord MouseCoord(const QPoint &pos) const;
    int ColWidth(int aCol) const;
    void InvalidateCell(int aCol, int aRow);
    void InvalidateRow(int aRow);
    bool IsEditing() const { return m_editor != nullptr; }
    QWidget *InplaceEditor() const { return m_editor; }
    // Opens the in-place editor on the current cell (when it may be edited).
    bool ShowEditor();
    // Stores the editor's text (Enter) or drops it (Escape) and closes it.
    void HideEditor(bool commit = true);

    // --- Commands -----------------------------------------------------------
    // Sorts Data by the named columns (ascending +1, descending -1) after
    // asking OnSort; the current row keeps its record and its distance from
    // the top.
    void SortBy(const QStringList &colNames, int direction = 1);
    void SortByColumn(int aCol, int direction = 1);
    // The selected block as text: cells by tabs, rows by CR LF.
    QString SelectionText();
    void CopyToClipboard();
    // Pastes text in the same layout from the top-left selected cell on,
    // appending rows when it has more lines than remain.
    void PasteText(const QString &text);
    void PasteFromClipboard();
    // Row deletion (with AcceptDeleteRow): the selected rows, bottom up.
    void DeleteSelectedRows();
    // Delete key: empties the selected cells that may be cleared.
    void ClearSelectedCells();
    // Space in a check-box column; with `fromCurrent` every selected row gets
    // the negation of the current cell.
    void ToggleCheckBoxes(bool fromCurrent);
    // The auto filter of one column: the typed text replaces every column's
    // conditions; only the rows that can change state are tested.
    void ApplyFilterText(TMGColumn *column, const QString &text);
    // Every column's conditions tested on all rows anew.
    void Refilter();
    void ClearAllFilters();
    void ClearColumnFilter(TMGColumn *column);
    bool HasFilters() const;
    // Opens the filter box in the title of grid column aCol.
    void ShowFilterBox(int aCol);
    void HideFilterBox();
    QLineEdit *FilterBox() const { return m_filterBox; }
    // The hint shown while Ctrl is held over the cell: sums of a selection
    // of several rows, otherwise the cell's full text. Bold parts are
    // marked with <b> and </b>.
    QString SummaryHintText(int aCol, int aRow);
    // The last search (the find window sets it; F3 continues it).
    // `nextDataRow` counts rows in table order (in a tree: every row, then
    // its child rows, collapsed or not).
    void SetSearch(const QString &text, const QString &colName, int nextDataRow = 0);
    const QString &SearchText() const { return m_searchText; }
    const QString &SearchColumn() const { return m_searchColumn; }
    // F3: the next row whose cell equals the search text in the find
    // window's text form (MGListText), ignoring case. In a tree the child
    // tables are searched too, and the hit's parents are expanded. At the
    // end: the last row and "Значення не знайдено".
    bool FindNext();
    // "Діаграма" is possible for the selection.
    bool ChartPossible() const;
    void ExpandAll(bool expanded);
    // tree_new / tree_new_sub
    void AddTreeRow(bool child);
    // A text column "User" + the first number free among the view's and the
    // data's columns, marked as the user's own.
    TMGColumn *AddUserColumn();
    // The whole table as tab-separated lines (save to a text file).
    QString TableText();
    // Runs a built-in command by its name ("copy", "delete_row", ...).
    void RunCommand(const QString &command);
    // The popup entry of a built-in command (nullptr before Loaded).
    QAction *CommandAction(const QString &command) const;
    // Recomputes which built-in commands are shown.
    void UpdateCommands();
    // The menu of a column's title button (built anew on each call; the
    // caller owns it).
    QMenu *CreateColumnMenu(TMGColumn *column);

    // --- Events -------------------------------------------------------------
    std::function<bool(TMGView *sender, int col, int row)> OnGetCellReadOnly;
    std::function<void(TMGView *sender, int col, int row, QColor &cellColor)> OnGetCellColor;
    std::function<void(TMGView *sender, TMemoryGrid *gdata, int dataRow, bool &canDelete, bool &setDeleted, bool &doBreak)>
        OnDeleteRow;
    std::function<void(TMGView *sender)> OnRowDeleted;
    std::function<void(TMGView *sender)> OnAfterFilter;
    std::function<void(TMGView *sender, const TGetMGValue &gvalue, bool &accept)> OnFilterDataRow;
    std::function<void(TMGView *sender, TMemoryGrid *data, int dcol, int drow)> OnValidate;
    std::function<void(TMGView *sender, int aCol)> OnTitleClick;
    std::function<void(TMGView *sender, TMemoryGrid *data, int dcol, int drow)> OnButtonClick;
    // Each typed character; the handler may change it or stop it.
    std::function<void(TMGView *sender, QString &text, bool &doInherited)> OnChar;
    std::function<void(TMGView *sender, int aCol, int aRow, int &imageIndex)> OnGetDrawImage;
    std::function<void(TMGView *sender, int aCol, int aRow, const TDrawHighlightTextProc &drawProc, const QColor &currColor,
                       TGridDrawState state, bool inSelection)>
        OnDrawHighlightText;
    std::function<void(TMGView *sender, int aRow, bool &accept)> OnAcceptAddRow;
    std::function<void(TMGView *sender, int aRow)> OnAddRow;
    std::function<void(TMGView *sender, QString &hint, int &hintWidth, int aCol, int aRow, bool &noChangeHint)> OnGetHint;
    // Before a data cell's text; the handler may change the font (its style;
    // the colour is chosen afterwards from the background).
    std::function<void(TMGView *sender, int aCol, int aRow, const QRect &cellRect, const QRect &textRect, QFont &font)>
        OnDrawText;
    std::function<void(TMGView *sender, TMGColumn *col)> OnColVisible;
    std::function<void(TMGView *sender, QString &printCaption)> OnGetExcelCaption;
    std::function<void(TMGView *sender, QStringList &colList, int sortType, bool &defaultSort)> OnSort;
    std::function<void(TMGView *sender)> OnSummary;
    std::function<void(TMGView *sender)> OnBeginMultiPaste;
    std::function<void(TMGView *sender)> OnMultiPaste;
    std::function<void(TMGView *sender)> OnEndMultiPaste;
    std::function<void(TMGView *sender, TMGColumn *col)> OnExtEdit;
    std::function<void(TMGView *sender, int aCol, int aRow)> OnMouseCellEnter;
    std::function<void(TMGView *sender, int aCol, int aRow)> OnMouseCellExit;
    std::function<void(TMGView *sender, int aCol, int aRow, const QRect &cellRect, int x, int y)> OnMouseCellMove;
    std::function<void(TMGView *sender, int aCol, int aRow, bool &canDrawButton)> OnCanDrawButton;
    std::function<void(TMGView *sender, int aCol, int aRow, TEditStyle &currEditStyle)> OnGetEditStyle;
    std::function<void(TMGView *sender, int colIndex, const QString &menuCaption)> OnColMenuClick;
    // Tree grouping and totals; kept, never called.
    std::function<void(QList<double> &sumArray, TMemoryGrid *gdata, int grow, TSumRowState sumState, int &arrayLength)>
        OnSumRow;
    std::function<void(TMGView *sender)> OnBeforeMakeTree;
    std::function<void(TMGView *sender)> OnAfterMakeTree;
    // After the view has painted a cell; the handler may draw over it.
    std::function<void(TMGView *sender, QPainter &painter, int aCol, int aRow, const QRect &rect, TGridDrawState state)>
        OnDrawCell;
    std::function<void(TMGView *sender, int aCol, int aRow, bool &canSelect)> OnSelectCell;
    std::function<void(TMGView *sender)> OnDblClick;
    // Before the view handles a key; setting key to 0 stops it.
    std::function<void(TMGView *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(TMGView *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseDown;
    std::function<void(TMGView *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseUp;
    std::function<void(TMGView *sender)> OnEnter;
    std::function<void(TMGView *sender)> OnExit;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TMGColumn;
    friend class TMGColumns;

    // Columns and layout
    void columnChanged(TMGColumn *column, bool layout);
    void columnVisibilityChanged(TMGColumn *column);
    // A definition is about to go: nothing of the view may point at it.
    void forgetColumn(TMGColumn *column);
    void bindColumn(TMGColumn *column);
    void updateColCount();
    void updateScrollBars();
    int maxTopRow() const;
    int maxLeftCol() const;
    int colX(int aCol) const; // left edge in the viewport, -1 when scrolled away
    int rowY(int aRow) const;
    void clampCurrent();
    void scrollToCurrent();
    void setRowCountInternal(int rows);

    // Drawing
    struct PaintCache;
    void drawCell(QPainter &p, PaintCache &cache, int aCol, int aRow, const QRect &rect);
    void drawTreeLines(QPainter &p, PaintCache &cache, int aRow, const QRect &rect);
    void drawTitleButtons(QPainter &p, TMGColumn *column, const QRect &rect);
    bool viewHasFocus() const;

    // Input (the events run these inside the general error report)
    void mousePressEventImpl(QMouseEvent *event);
    void mouseMoveEventImpl(QMouseEvent *event);
    void mouseReleaseEventImpl(QMouseEvent *event);
    void mouseDoubleClickEventImpl(QMouseEvent *event);
    void keyPressEventImpl(QKeyEvent *event);
    void keyReleaseEventImpl(QKeyEvent *event);
    void handleTitlePress(QMouseEvent *event, const TGridCoord &cell);
    bool titleZoneHit(int aCol, int x, bool *menuZone, bool *filterZone) const;
    int resizeBorderAt(const QPoint &pos) const;
    void updateHover(const QPoint &pos);
    void showHint(const QPoint &viewportPos, bool ctrl);
    void toggleTreeRow(int aRow, bool recursive);
    bool editable(int aCol, int aRow) const;
    bool clearable(int aCol, int aRow) const;
    void storeCellText(int aCol, int aRow, const QString &text);
    void cellEdited(int aCol, int aRow, const QString &oldText);
    void markRowChanged(int aRow);
    void appendRowByKey();
    // Accepts or removes the row the Down arrow appended; true when removed.
    bool settlePendingRow(int newRow);
    void appendColumnByKey();
    void pressButtonCell(int aCol, int aRow);
    void commitEditor();
    void createEditor(const QString &initialText, bool selectAll);

    // Commands
    void buildPopup();
    void ensureCommandsBuilt();
    void filterBoxEdited(const QString &text);
    void saveToFile();
    void performMultiSort();
    struct CurrentRow
    {
        const TMemoryGrid *grid = nullptr;
        qint32 id = -1;
    };
    CurrentRow rememberCurrent() const;
    void restoreCurrent(const CurrentRow &current, int distanceFromTop = -1);
    bool rowPasses(TMemoryGrid &grid, int row, bool hidden, const TMGRowFilter &filter);
    void refilterTable(TMemoryGrid &grid, const TMGRowFilter &filter);
    TMGRowFilter columnFilters() const;
    void resortAfterShow();

    TMGColumns m_columns;
    std::unique_ptr<TMemoryGrid> m_data;
    bool m_loaded = false;

    bool m_acceptAddRow = false;
    bool m_acceptAddCol = false;
    bool m_dropDownFiltered = false;
    QColor m_selectedColor;
    bool m_autoSort = false;
    bool m_acceptDeleteRow = false;
    bool m_autoFilter = false;
    bool m_showChanged = false;
    QList<QPixmap> m_images;
    bool m_canShowProperty = true;
    bool m_isTree = false;
    int m_maxLevel = 0;
    int m_minFilterCharCount = -1;
    bool m_showMouseCell = false;
    bool m_canDragRow = false;
    QStringList m_treeGroupList;
    QString m_treeMainColName;
    bool m_silverMakeTree = true;
    bool m_canMakeTree = false;
    bool m_readOnly = false;
    int m_rowHeight = 16;
    int m_defaultColWidth = 64;
    int m_reportRow = 0;

    int m_rowCount = 2;
    int m_colCount = 1;
    int m_row = 1;
    int m_col = 1;
    int m_anchorRow = 1;
    int m_anchorCol = 1;
    TGridRect m_selection;
    int m_topRow = 1;
    int m_leftCol = 1;
    bool m_syncingScroll = false;

    // Mouse
    TGridCoord m_hover;
    TGridCoord m_pressCell;
    bool m_editOnRelease = false; // a click on the current cell opens the editor
    QPoint m_pressPos;
    bool m_selecting = false;
    bool m_selectingRows = false; // dragging over the indicator
    int m_pressedTitle = -1;   // grid column of a pressed title
    int m_resizingCol = -1;    // grid column whose width is dragged
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
    int m_movingCol = -1;      // grid column being moved by its title
    int m_moveTarget = -1;
    TGridCoord m_buttonDown;   // a Button cell pressed with the mouse

    // Multi-column sort: columns Ctrl+clicked, in click order.
    std::vector<TMGColumn *> m_multiSort;
    bool m_multiSortPending = false;
    int m_lastSortDirection = 1;

    // Highlight segments of the cell being drawn; reused across cells.
    struct Segment
    {
        QString text;
        QColor color;
    };
    std::vector<Segment> m_segments;
    TDrawHighlightTextProc m_drawProc;

    QString m_summaryText;
    TGridRect m_summarySelection;
    bool m_summaryValid = false;

    QLineEdit *m_filterBox = nullptr;
    TMGColumn *m_filterColumn = nullptr;
    QString m_filterPrev;

    QWidget *m_editor = nullptr;
    int m_editCol = 0;
    int m_editRow = 0;
    QString m_editOld;
    bool m_closingEditor = false;

    int m_pendingAddedRow = 0; // grid row appended by the Down arrow, not yet accepted

    QPointer<QMenu> m_popup;
    QMenu *m_ownPopup = nullptr;
    bool m_commandsBuilt = false;
    std::vector<QPointer<QAction>> m_commandActions;

    // An error thrown by a window's drawing handler, reported once after
    // the paint (and not again until the data is refreshed).
    bool m_paintErrorShown = false;

    QList<TMGColumnGroup> m_columnGroups;
    bool m_useColumnGroups = false;
    int m_currentColumnGroup = -1;

    QString m_searchText;
    QString m_searchColumn;
    int m_searchNextRow = 0;
};

} // namespace rp::grid
