#pragma once

// Column definitions of the grid view: what each grid column shows and how.
//
//   TMGColumn *c = view->Columns().Add();
//   c->SetName(u"n_nakl"_s);            // the data column shown
//   c->SetCaption(u"№ накл."_s);
//   c->SetWidth(69);
//   c->SetValueType(vtInteger);         // type of the data column made for it
//   c->SetDisplayType(vtInteger);       // how its cells are written out
//
// The collection keeps its visible definitions in front, in their order, and
// the hidden ones behind them: grid column c >= 1 shows Items(c - 1).

#include "grid/memorygrid.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>



namespace rp::grid {

class TMGView;
class TMGColumns;
class TMGColumn;

enum TEditStyle : quint8 {
    esSimple,
    esEllipsis,
    esPickList,
};

class TMGColumnTitle
{
public:
    const QFont &Font() const { return m_font; }
    void SetFont(const QFont &font);
    // Accepted; the title text is always drawn centred.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }

private:
    friend class TMGColumn;
    explicit TMGColumnTitle(TMGColumn *column) : m_column(column) {}
    TMGColumn *m_column;
    QFont m_font;
    TAlignment m_alignment = taLeftJustify;
};

class TMGColumn
{
public:
    ~TMGColumn();
    TMGColumn(const TMGColumn &) = delete;
    TMGColumn &operator=(const TMGColumn &) = delete;

    TMGColumns *Collection() const { return m_owner; }
    TMGView *View() const;
    // Position in the collection (grid column Index() + 1 while visible).
    int Index() const;

    int Width() const { return m_width; }
    void SetWidth(int width);
    // Name of the data column shown, looked up ignoring case.
    const QString &Name() const { return m_name; }
    void SetName(const QString &name);
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // Stored type of the data column made for this definition; changing it
    // on a bound column converts the data column's cells.
    TVAValueType ValueType() const { return m_valueType; }
    void SetValueType(TVAValueType type);
    TVAValueType DisplayType() const { return m_displayType; }
    void SetDisplayType(TVAValueType type);
    TEditStyle EditStyle() const { return m_editStyle; }
    void SetEditStyle(TEditStyle style) { m_editStyle = style; }
    // Items of the drop-down list of the in-place editor.
    const QStringList &Strings() const { return m_strings; }
    void SetStrings(const QStringList &strings) { m_strings = strings; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    TMGColumnTitle &Title() { return m_title; }
    const TMGColumnTitle &Title() const { return m_title; }
    // Cell font. Its colour is not used: data text takes its colour from the
    // cell background.
    const QFont &Font() const { return m_font; }
    void SetFont(const QFont &font);
    const QColor &Color() const { return m_color; }
    void SetColor(const QColor &color);
    bool Button() const { return m_button; }
    void SetButton(bool button);
    bool CheckBox() const { return m_checkBox; }
    void SetCheckBox(bool checkBox);
    // Hiding the only visible column is ignored; a real change moves the
    // definition (visible ones first) and fires the view's OnColVisible.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // "*" hides texts; "date"/"time" for dates; "%..." formats numbers.
    const QString &Mask() const { return m_mask; }
    void SetMask(const QString &mask);
    const QString &Formula() const { return m_formula; }
    void SetFormula(const QString &formula) { m_formula = formula; }
    // The column's own menu, shown by its title's menu button (not owned).
    QMenu *ColumnMenu() const { return m_columnMenu; }
    void SetColumnMenu(QMenu *menu) { m_columnMenu = menu; }
    int CopyIndex() const { return m_copyIndex; }
    void SetCopyIndex(int index) { m_copyIndex = index; }
    const QColor &PositivColor() const { return m_positivColor; }
    void SetPositivColor(const QColor &color);
    const QColor &NegativColor() const { return m_negativColor; }
    void SetNegativColor(const QColor &color);
    bool ShowGraf() const { return m_showGraf; }
    void SetShowGraf(bool showGraf);
    // Edits made in the view fire OnValidate and OnSummary and mark the row
    // changed only in data columns.
    bool IsDataCol() const { return m_isDataCol; }
    void SetIsDataCol(bool isDataCol) { m_isDataCol = isDataCol; }
    bool DrawImage() const { return m_drawImage; }
    void SetDrawImage(bool drawImage);
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name) { m_fieldName = name; }
    // False also hides the column; such columns are for the administrator.
    bool AdminVisible() const { return m_adminVisible; }
    void SetAdminVisible(bool adminVisible);
    const QString &AdminScript() const { return m_adminScript; }
    void SetAdminScript(const QString &script) { m_adminScript = script; }
    bool IsMemo() const { return m_isMemo; }
    void SetIsMemo(bool isMemo) { m_isMemo = isMemo; }
    bool DropDownOwnerDraw() const { return m_dropDownOwnerDraw; }
    void SetDropDownOwnerDraw(bool ownerDraw) { m_dropDownOwnerDraw = ownerDraw; }
    // In tree mode this column carries the tree lines and the indentation.
    bool ShowTree() const { return m_showTree; }
    void SetShowTree(bool showTree);
    // Longest text the editor takes; -1 for no limit.
    int Length() const { return m_length; }
    void SetLength(int length) { m_length = length; }
    bool ShowMenu() const { return m_showMenu; }
    void SetShowMenu(bool showMenu);
    // Extra entries of the column menu, answered by the view's OnColMenuClick.
    const QStringList &MenuList() const { return m_menuList; }
    void SetMenuList(const QStringList &list) { m_menuList = list; }
    bool ShowAutoFilter() const { return m_showAutoFilter; }
    void SetShowAutoFilter(bool show);
    bool ShowZero() const { return m_showZero; }
    void SetShowZero(bool showZero);

    // Grouping into a tree and group totals; kept, not acted upon.
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool grouped) { m_grouped = grouped; }
    const QString &GroupedTreeName() const { return m_groupedTreeName; }
    void SetGroupedTreeName(const QString &name) { m_groupedTreeName = name; }
    int GroupTreeLevel() const { return m_groupTreeLevel; }
    void SetGroupTreeLevel(int level) { m_groupTreeLevel = level; }
    bool Sumed() const { return m_sumed; }
    void SetSumed(bool sumed) { m_sumed = sumed; }
    const QString &SumedMultColName() const { return m_sumedMultColName; }
    void SetSumedMultColName(const QString &name) { m_sumedMultColName = name; }
    bool SumedProc() const { return m_sumedProc; }
    void SetSumedProc(bool proc) { m_sumedProc = proc; }
    const QString &SumedProcCol() const { return m_sumedProcCol; }
    void SetSumedProcCol(const QString &name) { m_sumedProcCol = name; }
    const QString &SumedProcFromCol() const { return m_sumedProcFromCol; }
    void SetSumedProcFromCol(const QString &name) { m_sumedProcFromCol = name; }
    bool SumedAVG() const { return m_sumedAvg; }
    void SetSumedAVG(bool avg) { m_sumedAvg = avg; }
    int GroupedPeriodType() const { return m_groupedPeriodType; }
    void SetGroupedPeriodType(int type) { m_groupedPeriodType = type; }
    int GroupPoint() const { return m_groupPoint; }
    void SetGroupPoint(int point) { m_groupPoint = point; }
    // Names of script converters; this program runs no scripts, so they are kept only.
    const QString &FromDisplayFunc() const { return m_fromDisplayFunc; }
    void SetFromDisplayFunc(const QString &name) { m_fromDisplayFunc = name; }
    const QString &ToDisplayFunc() const { return m_toDisplayFunc; }
    void SetToDisplayFunc(const QString &name) { m_toDisplayFunc = name; }

    // A column the user may delete in the table window; the columns the user
    // adds are such columns. Every other column is a system column.
    bool UserColumn() const { return m_userColumn; }
    void SetUserColumn(bool user) { m_userColumn = user; }
    // The column belongs to the saved layout of the view.
    bool KeepColumn() const { return m_keepColumn; }
    void SetKeepColumn(bool keep) { m_keepColumn = keep; }

    // The drop-down table ("id" vtInt64, "name" vtString) of lists that map
    // names to keys.
    TMemoryGrid &DropDown() { return *m_dropDown; }
    bool HasDropDownItems() const { return !m_strings.isEmpty() || m_dropDown->RowCount() > 0; }

    // The column filter: condition texts that a row must all satisfy.
    const QStringList &Filter() const { return m_filter; }
    void SetFilter(const QStringList &conditions);

    // The data column this definition shows (-1 until the view has bound it,
    // or when there is none).
    int DataCol() const { return m_dataCol; }
    TMemoryGridColumn *DataColumn() const;

private:
    friend class TMGColumns;
    friend class TMGColumnTitle;
    friend class TMGView;
    explicit TMGColumn(TMGColumns *owner);
    void changed(bool layout = false);

    TMGColumns *m_owner;
    int m_width = 64;
    QString m_name;
    QString m_caption;
    TVAValueType m_valueType = vtString;
    TVAValueType m_displayType = vtString;
    TEditStyle m_editStyle = esSimple;
    QStringList m_strings;
    bool m_readOnly = false;
    TAlignment m_alignment = taLeftJustify;
    TMGColumnTitle m_title;
    QFont m_font;
    QColor m_color = Qt::white;
    bool m_button = false;
    bool m_checkBox = false;
    bool m_visible = true;
    QString m_mask;
    QString m_formula;
    QPointer<QMenu> m_columnMenu;
    int m_copyIndex = 0;
    QColor m_positivColor;
    QColor m_negativColor;
    bool m_showGraf = false;
    bool m_isDataCol = false;
    bool m_drawImage = false;
    QString m_fieldName;
    bool m_adminVisible = true;
    QString m_adminScript;
    bool m_isMemo = false;
    bool m_dropDownOwnerDraw = false;
    bool m_showTree = false;
    int m_length = -1;
    bool m_showMenu = false;
    QStringList m_menuList;
    bool m_showAutoFilter = false;
    bool m_showZero = false;
    bool m_grouped = false;
    QString m_groupedTreeName;
    int m_groupTreeLevel = 0;
    bool m_sumed = false;
    QString m_sumedMultColName;
    bool m_sumedProc = false;
    QString m_sumedProcCol;
    QString m_sumedProcFromCol;
    bool m_sumedAvg = false;
    int m_groupedPeriodType = 0;
    int m_groupPoint = 0;
    QString m_fromDisplayFunc;
    QString m_toDisplayFunc;
    bool m_userColumn = false;
    bool m_keepColumn = false;
    std::unique_ptr<TMemoryGrid> m_dropDown;
    QStringList m_filter;
    int m_dataCol = -1;
};

class TMGColumns
{
public:
    explicit TMGColumns(TMGView *view) : m_view(view) {}
    TMGColumns(const TMGColumns &) = delete;
    TMGColumns &operator=(const TMGColumns &) = delete;

    TMGView *View() const { return m_view; }
    int Count() const { return int(m_items.size()); }
    // nullptr outside the collection.
    TMGColumn *Items(int index) const
    {
        return quint32(index) < quint32(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
    }
    // A new definition named "Col" followed by its number. Once the view is
    // loaded a new definition is bound to its data column at once (taken, or
    // added with its type), so name it with the second form then.
    TMGColumn *Add();
    // Name, caption (the name when empty), stored and shown type, width (the
    // view's default width when negative).
    TMGColumn *Add(const QString &name, const QString &caption, TVAValueType type = vtString, int width = -1);
    void Delete(int index);
    void Clear();
    // Moves a definition to another position (column moving); the visible
    // ones stay in front.
    void Move(int from, int to);
    int IndexOf(const TMGColumn *column) const;
    // By name ignoring case; nullptr / -1 when there is none.
    TMGColumn *ColumnByName(const QString &name) const;
    int IndexOfName(const QString &name) const;
    int VisibleCount() const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    friend class TMGColumn;
    friend class TMGView;
    // Visible definitions first, each group in its own order.
    void arrange();
    TMGColumn *addItem(const QString &name, const QString &caption, TVAValueType type, int width);

    TMGView *m_view;
    std::vector<std::unique_ptr<TMGColumn>> m_items;
    int m_nextNumber = 1;
};

} // namespace rp::grid
