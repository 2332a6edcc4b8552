#pragma once

// The memory table: named, typed columns over rows numbered from 0.
//
//   TMemoryGrid grid;
//   grid.Columns().Add(u"id"_s, vtInteger);
//   grid.Columns().Add(u"imei"_s, vtString);
//   grid.SetRowCount(grid.RowCount() + 1);                 // append a row
//   grid.ValueByName(u"imei"_s, row)->SetAsString(imei);   // write a cell
//   grid.ValueByName(u"id"_s, row)->AsInteger();           // read a cell
//   grid.Columns().ColumnByName(u"id"_s)->BuildIndex();    // then IndexFind
//   grid.Sort({u"name"_s, u"id"_s});                       // physical sort
//   grid.HideWhere([&](int row) { ... });  grid.ShowAll(); // filtering
//
// Unknown columns and rows outside the visible rows answer with the dummy
// value: reads give "" or 0, writes vanish. A handle returned by Value,
// ValueByName and friends is re-aimed by the next access to the same column.
//
// Storage: each column keeps its cells contiguously by type (rowSlots); rows are
// slot numbers, shared by all columns, in three lists (visible, hidden,
// deleted). Moving, hiding and sorting rows therefore moves row numbers
// only, never cells. Naming: property X is X() / SetX(v); events are
// std::function members called only when set, sender first.

#include "grid/addfields.h"
#include "grid/value.h"
#include "grid/valuelists.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QCollator;

namespace rp::grid {

class TMemoryGrid;
class TMemoryGridColumns;
class TMemoryGridItem;

enum TAlignment : quint8 {
    taLeftJustify = 0,
    taRightJustify = 1,
    taCenter = 2,
};

// A row of a tree: the table that holds it and its row there.
struct TTreeRow
{
    TMemoryGrid *Grid = nullptr;
    int Row = -1;
    bool IsValid() const { return Grid != nullptr; }
};

class TMemoryGridColumn
{
public:
    ~TMemoryGridColumn();
    TMemoryGridColumn(const TMemoryGridColumn &) = delete;
    TMemoryGridColumn &operator=(const TMemoryGridColumn &) = delete;

    TMemoryGrid *Grid() const { return m_grid; }
    // Position in creation order (the column index of Value and TreeValue).
    int Index() const { return m_pos; }

    const QString &Name() const { return m_name; }
    void SetName(const QString &name);
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format) { m_displayFormat = format; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    const QString &PickList() const { return m_pickList; }
    void SetPickList(const QString &lines) { m_pickList = lines; }
    bool CheckBox() const { return m_checkBox; }
    void SetCheckBox(bool checkBox) { m_checkBox = checkBox; }
    const QString &Formula() const { return m_formula; }
    void SetFormula(const QString &formula) { m_formula = formula; }
    bool IsDataCol() const { return m_isDataCol; }
    void SetIsDataCol(bool isDataCol) { m_isDataCol = isDataCol; }
    bool IsMemo() const { return m_isMemo; }
    void SetIsMemo(bool isMemo) { m_isMemo = isMemo; }

    // Changing the stored type converts every cell (visible, hidden and
    // deleted) through the accessor of the new type and drops the index.
    TVAValueType ValueType() const { return m_type; }
    void SetValueType(TVAValueType type);
    TVAValueType DisplayType() const { return m_displayType; }
    void SetDisplayType(TVAValueType type);
    const TValueConvertFunc &ToDisplay() const { return m_convert.ToDisplay(); }
    void SetToDisplay(TValueConvertFunc f) { m_convert.SetToDisplay(std::move(f)); }
    const TValueConvertFunc &FromDisplay() const { return m_convert.FromDisplay(); }
    void SetFromDisplay(TValueConvertFunc f) { m_convert.SetFromDisplay(std::move(f)); }
    // Stored as vtInteger, shown as text through ToDisplay: sorting by
    // display compares the shown texts.
    bool HasDisplayCompare() const;

    // A lookup column holds no cells; every row answers with its lookup
    // handle (a value without a cell). It cannot become normal again:
    // EGridError "can't set lookup col as normal col".
    bool Lookup() const { return m_lookup; }
    void SetLookup(bool lookup);

    // Called when a cell of a vtObject column is allocated (a new row) and
    // released (a row freed); the cell never owns the object itself.
    std::function<void(TMemoryGridColumn *sender, TObjectRef &object)> OnCreateObject;
    std::function<void(TMemoryGridColumn *sender, TObjectRef object)> OnFreeObject;

    // The cell of visible row `row` (the dummy value outside the rows).
    TValue *Value(int row);
    // The stored text of visible row `row` of a vtString column, read in
    // place (filters, painting); an empty text for other columns and rows.
    // Valid until the cell is written or the rows change.
    const QString &StringRef(int row) const;

    // First visible row from `fromRow` on whose cell equals `value`: texts
    // ignoring case, numbers by value; with byDisplay through the display
    // type (shown texts of a converted column). -1 when none, for object and
    // lookup columns and for `fromRow` outside the rows.
    int Locate(const QVariant &value, int fromRow = 0, bool byDisplay = false);

    // The sorted index over the visible rows, for IndexFind. It is kept up
    // to date while rows are deleted, hidden or sorted; InsertRow and a type
    // change drop it; rows added later are not in it until it is built again.
    void BuildIndex();
    bool IndexMaintained() const { return m_indexMaintained; }
    const std::vector<qint32> &SortedIndex() const { return m_index; }
    // The first row of the index whose cell equals `value`, or -1.
    int IndexFind(const QVariant &value);

    // Longest text (string), 1 when any row is true (boolean), else the largest value.
    double MaxValue();

private:
    friend class TMemoryGrid;
    friend class TMemoryGridColumns;
    friend class TMemoryGridItem;

    TMemoryGridColumn(TMemoryGrid *grid, const QString &name, TVAValueType type);

    // Handle aimed at a slot; the one hot path of every cell access.
    TValue *atSlot(qint32 slot)
    {
        if (m_lookup) {
            m_lookupHandle.AimNowhere();
            return &m_lookupHandle;
        }
        m_handle->m_data = m_base + size_t(slot) * m_stride;
        return m_handle;
    }
    TValue *plainAt(qint32 slot)
    {
        m_plain.m_data = m_base + size_t(slot) * m_stride;
        return &m_plain;
    }
    void *cellAt(qint32 slot) const { return m_base + size_t(slot) * m_stride; }

    void resizeSlots(qint32 count);
    void createSlot(qint32 slot);
    void releaseSlot(qint32 slot);
    void clearStorage();
    void refreshBase();
    void chooseHandle();
    void copyAttributes(const TMemoryGridColumn &from, bool withFormula);

    // Positions 0..n-1 of `rowSlots` in stable sorted order of this column's
    // cells; with keys, the sorted keys of integer-like or float columns too.
    std::vector<qint32> sortedPositions(const std::vector<qint32> &rowSlots, bool byDisplay, int direction,
                                        QCollator &collator, std::vector<qint64> *intKeys,
                                        std::vector<double> *floatKeys);
    QString displayTextAt(qint32 slot);

    void indexDiscard();
    void indexRemoveRow(qint32 row);
    void indexRemap(const std::vector<qint32> &oldToNew);

    TMemoryGrid *m_grid;
    int m_pos = 0;
    TVAValueType m_type;
    TVAValueType m_displayType;

    // The cells of one column, by slot; only the vector of the column's
    // type is used.
    struct CellStore
    {
        struct BoolCell
        {
            bool v = false;
        };
        std::vector<QString> str;
        std::vector<qint32> ints;
        std::vector<double> dbl; // vtFloat and vtDate
        std::vector<BoolCell> bools;
        std::vector<qint64> i64;
        std::vector<TObjectRef> obj;

        void resize(TVAValueType type, size_t count);
        void clear();
        char *base(TVAValueType type);
        static size_t stride(TVAValueType type);
    };
    CellStore m_cells;
    char *m_base = nullptr;
    size_t m_stride = 0;

    TValue m_plain;
    TConvertValue m_convert;
    TValue *m_handle = &m_plain;
    TValue m_lookupHandle;

    std::vector<qint32> m_index;
    std::vector<qint64> m_indexInts; // keys of m_index for integer-like types
    std::vector<double> m_indexFloats; // keys of m_index for float and date
    bool m_indexMaintained = false;

    QString m_name;
    QString m_caption;
    int m_width = 64;
    QString m_displayFormat;
    TAlignment m_alignment = taLeftJustify;
    bool m_visible = true;
    bool m_readOnly = true;
    QString m_pickList;
    bool m_checkBox = false;
    QString m_formula;
    bool m_isDataCol = false;
    bool m_isMemo = false;
    bool m_lookup = false;
};

class TMemoryGridColumns
{
public:
    int Count() const { return int(m_list.size()); }
    // nullptr outside the list.
    TMemoryGridColumn *Items(int index) const
    {
        return quint32(index) < quint32(m_list.size()) ? m_list[size_t(index)].get() : nullptr;
    }
    // By name ignoring case; nullptr / -1 when there is none.
    TMemoryGridColumn *ColumnByName(const QString &name) const;
    int IndexOfName(const QString &name) const;
    // A new column with as many empty cells as the table has rows; in a tree
    // also added to every child table. Numbers are right-aligned (floats
    // shown "%10.3f"), dates centred, the rest left-aligned.
    TMemoryGridColumn *Add(const QString &name, TVAValueType type);
    // Deleting the last column clears the rows too.
    void Delete(int index);
    // The hidden "Items" column of a tree, or nullptr for a flat table.
    TMemoryGridColumn *ItemsColumn() const { return m_itemsCol; }
    TMemoryGrid *Grid() const { return m_grid; }

    auto begin() const { return m_list.begin(); }
    auto end() const { return m_list.end(); }

private:
    friend class TMemoryGrid;
    friend class TMemoryGridColumn;
    friend class TMemoryGridItem;

    explicit TMemoryGridColumns(TMemoryGrid *grid) : m_grid(grid) {}
    void rebuildNames();
    TMemoryGridColumn *addColumn(const QString &name, TVAValueType type);

    TMemoryGrid *m_grid;
    std::vector<std::unique_ptr<TMemoryGridColumn>> m_list;
    // (case-folded name hash, column index), sorted: lookup by name without
    // allocating and without a collator call per lookup.
    std::vector<std::pair<quint32, qint32>> m_byName;
    TMemoryGridColumn *m_itemsCol = nullptr;
};

// A row of a tree table: its child rows and whether they are shown.
class TMemoryGridItem
{
public:
    // The table this item is a row of.
    TMemoryGrid *Owner() const { return m_owner; }
    // The child rows; the table is made on first access.
    TMemoryGrid *Childs();
    TMemoryGrid *ChildsIfAny() const { return m_childs.get(); }
    bool HasChilds() const;
    // Rows shown under this one: its children and their shown descendants
    // while expanded, 0 while collapsed.
    int VisibleCount() const;
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    int Level() const { return m_level; }

private:
    friend class TMemoryGrid;
    friend class TMemoryGridColumns;
    TMemoryGridItem(TMemoryGrid *owner, int level) : m_owner(owner), m_level(level) {}
    ~TMemoryGridItem();

    TMemoryGrid *m_owner;
    std::unique_ptr<TMemoryGrid> m_childs;
    int m_visibleCount = 0;
    bool m_expanded = false;
    int m_level;
};

class TMemoryGrid
{
public:
    // `root` false only for the child tables of a tree.
    explicit TMemoryGrid(bool root = true);
    ~TMemoryGrid();
    TMemoryGrid(const TMemoryGrid &) = delete;
    TMemoryGrid &operator=(const TMemoryGrid &) = delete;

    TMemoryGridColumns &Columns() { return m_columns; }
    const TMemoryGridColumns &Columns() const { return m_columns; }
    TAddFields &AddFields() { return m_addFields; }
    const TAddFields &AddFields() const { return m_addFields; }
    const QString &FileName() const { return m_fileName; }
    void SetFileName(const QString &name) { m_fileName = name; }
    bool IsRoot() const { return m_root; }
    int Level() const { return m_level; }
    TMemoryGridItem *ParentItem() const { return m_parentItem; }

    // --- Rows -----------------------------------------------------------
    int RowCount() const { return int(m_visible.size()); }
    // Grows by empty rows at the end or releases the rows beyond `count`.
    // Sorted indexes are left as they are (rebuild after refilling).
    void SetRowCount(int count);

    // Cells of visible rows. Every miss gives the dummy value.
    TValue *Value(int col, int row)
    {
        if (quint32(col) >= quint32(m_columns.m_list.size()) || quint32(row) >= quint32(m_visible.size()))
            return Dummy();
        return m_columns.m_list[size_t(col)]->atSlot(m_visible[size_t(row)]);
    }
    TValue *ValueByName(const QString &colName, int row)
    {
        return Value(m_columns.IndexOfName(colName), row);
    }
    // As Value, but on a tree `flatRow` counts the shown rows of the whole
    // tree (what the grid view shows); on a flat table the same as Value.
    TValue *TreeValue(int col, int flatRow);
    TValue *TreeValueByName(const QString &colName, int flatRow)
    {
        return TreeValue(m_columns.IndexOfName(colName), flatRow);
    }
    TValue *Dummy()
    {
        m_dummy.AimNowhere();
        return &m_dummy;
    }

    void Clear();     // rows, columns, additional fields, sort columns
    void ClearRows(); // rows only
    void DeleteRow(int row);
    void InsertRow(int row); // an empty row before `row` (row == RowCount appends)

    // --- Hidden and deleted rows ----------------------------------------
    void HideRow(int row);
    void MarkDeleted(int row);
    void ShowRow(int hiddenRow);
    void ShowAll();
    void MarkToHide(int row);
    void HideMarked();
    void MarkToShow(int hiddenRow);
    void ShowMarked();
    // Hide the visible rows for which `hide(row)` is true, keeping the order
    // of the others; show (append) the hidden rows for which `show(hiddenRow)`
    // is true. One pass each; return how many rows moved.
    int HideWhere(const std::function<bool(int row)> &hide);
    int ShowWhere(const std::function<bool(int hiddenRow)> &show);
    // DeleteRow (or MarkDeleted, with keepAsDeleted) of every visible row
    // for which `remove(row)` is true, in one pass.
    int DeleteWhere(const std::function<bool(int row)> &remove, bool keepAsDeleted = false);
    void FreeHidden();
    void FreeDeleted();
    int HiddenCount() const { return int(m_hidden.size()); }
    int DeletedCount() const { return int(m_deleted.size()); }
    TValue *HiddenValue(int col, int hiddenRow);
    TValue *DeletedValue(int col, int deletedRow);
    // Status byte of a row (0: the row owns its cells).
    quint8 RowStatus(int row) const;
    quint8 HiddenStatus(int hiddenRow) const;
    quint8 DeletedStatus(int deletedRow) const;
    // A number that stays with a row while it moves (sort, hide, show), for
    // finding it again; -1 outside the rows.
    qint32 RowId(int row) const;
    int RowOfId(qint32 id) const;
    // An auxiliary list of row numbers, kept in step with DeleteRow.
    TIntegerList &RowList() { return m_rowList; }

    // --- Sorting --------------------------------------------------------
    // Stable physical sort by one or more columns, +1 ascending, -1
    // descending; unknown names leave the table as it is. With byDisplay a
    // column shown through ToDisplay is ordered by its shown texts.
    void Sort(const QStringList &colNames, bool byDisplay = false, int direction = 1);
    // Ascending again by the columns of the last sort.
    void Resort();
    // Every existing child table first, then this table.
    void SortTree(const QStringList &colNames, bool byDisplay = false, int direction = 1);
    const QStringList &SortColumns() const { return m_sortColumns; }

    // --- Parameters, copies, files --------------------------------------
    // The "parvalue" cell of the row whose "parname" is `name`; the row is
    // appended when missing.
    TValue *ParamValue(const QString &name);
    const QString &ParamNameColumn() const { return m_parName; }
    void SetParamNameColumn(const QString &name) { m_parName = name; }
    const QString &ParamValueColumn() const { return m_parValue; }
    void SetParamValueColumn(const QString &name) { m_parValue = name; }

    // A copy of `source`: additional fields, columns with their attributes
    // (formulas only with `withFormulaText`), visible rows and their values.
    void Assign(const TMemoryGrid &source, bool withFormulaText = true);

    // The memory-table file (".mgd"). Raise EGridError on a lookup column
    // ("не підтримується запис в Stream Lookup-колонок", nothing written) or
    // when the device or file cannot be written.
    void SaveToStream(QIODevice &stream) const;
    void SaveToFile(const QString &fileName = QString()) const;

    // --- Tree -------------------------------------------------------------
    bool IsTree() const { return m_columns.m_itemsCol != nullptr; }
    void SetIsTree(bool tree);
    // The tree item of a visible, hidden or deleted row. Without the items
    // column EGridError "ItemsCol=nill"; a hidden or deleted index beyond
    // its list raises "Out of Bonds: HidenCount; Index=" / "Out of Bonds:
    // DeletedCount; Index=". A visible row outside the rows gives nullptr.
    TMemoryGridItem *Item(int row);
    TMemoryGridItem *HiddenItem(int hiddenRow);
    TMemoryGridItem *DeletedItem(int deletedRow);
    // Shown rows of the tree: rows plus shown descendants of expanded rows.
    int TreeRowCount() const;
    // While set, expanding and collapsing do not recount; clearing it
    // recounts the whole tree once.
    bool TreeUpdating() const;
    void SetTreeUpdating(bool updating);
    void RecountTree();
    void ExpandAll(bool expanded);
    // Flat row of the tree view -> table and row; invalid beyond the end.
    TTreeRow TreeRow(int flatRow) const;
    // Table and row -> flat row, or -1 when the row is not shown.
    int FlatRowOf(const TMemoryGrid *grid, int row) const;
    // "a\b\c": `a` located in column `colName` of this table, `b` in the
    // child table of that row, and so on.
    TTreeRow LocatePath(const QString &colName, const QString &path);

private:
    friend class TMemoryGridColumn;
    friend class TMemoryGridColumns;
    friend class TMemoryGridItem;

    struct TreeState
    {
        bool updating = false;
        quint64 version = 0;
    };

    qint32 allocSlots(qint32 count, std::vector<qint32> &into);
    void releaseSlot(qint32 slot);
    void resetStorageIfEmpty();
    void removeFromIndexes(qint32 row);
    void remapIndexes(const std::vector<qint32> &oldToNew);
    void discardIndexes();
    void moveVisibleTo(int row, std::vector<qint32> &list);
    enum class RowRemoval { Hide, KeepDeleted, Free };
    void applyHideFlags(const std::vector<char> &hide, RowRemoval how);
    void applyShowFlags(const std::vector<char> &show);
    void addItemsColumn();
    void createItem(TMemoryGridColumn *col, TObjectRef &object);
    TMemoryGridItem *itemAt(qint32 slot) const;
    template<typename F>
    void forEachLiveSlot(F &&f) const;
    void markTreeDirty();
    void ensureTreeCounted() const;
    void markAllTreeDirty();
    bool sortRows(const QStringList &colNames, bool byDisplay, int direction);

    TMemoryGridColumns m_columns;
    TValue m_dummy;
    TAddFields m_addFields;
    QString m_fileName;
    QString m_parName;
    QString m_parValue;
    int m_level = 0;
    TMemoryGridItem *m_parentItem = nullptr;
    std::shared_ptr<TreeState> m_treeState;
    TIntegerList m_rowList;
    QStringList m_sortColumns;
    bool m_sortByDisplay = false;
    bool m_root;

    // Rows: slot numbers. Every column holds m_slots cells; free rowSlots are
    // empty and reused before the storage grows.
    std::vector<qint32> m_visible;
    std::vector<qint32> m_hidden;
    std::vector<qint32> m_deleted;
    std::vector<qint32> m_free;
    std::vector<quint8> m_status; // by slot
    qint32 m_slots = 0;
    std::vector<qint32> m_markHide;
    std::vector<qint32> m_markShow;

    // Tree counts: m_treePrefix[i] is the flat offset of row i, the last
    // entry the total; rebuilt lazily after a change.
    mutable std::vector<qint32> m_treePrefix;
    mutable bool m_treeDirty = true;
    mutable quint64 m_lastVersion = ~quint64(0);
    mutable int m_lastFlat = -1;
    mutable TTreeRow m_lastRow;
};

} // namespace rp::grid
