/*
 * Implements column definitions and their collection. Each setter stores its value and calls
 * changed(), which passes the column to the owning view's columnChanged when there is a view. The
 * type setters also pass the new type to the data column found through m_dataCol. A definition
 * reaches its view only through its collection. With a view, adding, deleting, clearing and moving
 * call the view's columnVisibilityChanged with nullptr. Without a view, the collection calls
 * arrange() itself to keep the visible definitions in front.
 */
#include "grid/view/mgcolumn.h"

#include "grid/view/mgview.h"
#include "platform/formats.h"
#include "platform/wincolor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace rp::grid {

// A title font change goes through the owning column's changed() without the layout flag, so the
// view sees it as a change of that column.
void TMGColumnTitle::SetFont(const QFont &font)
{
    m_font = font;
    m_column->changed();
}

TMGColumn::TMGColumn(TMGColumns *owner)
    : m_owner(owner)
    , m_title(this)
    , m_positivColor(fromWinColor(15522265))
    , m_negativColor(fromWinColor(14805236))
    , m_dropDown(std::make_unique<TMemoryGrid>(true))
{
    m_dropDown->Columns().Add(u"id"_s, vtInt64);
    m_dropDown->Columns().Add(u"name"_s, vtString);
    // Without a view, the member defaults stay: width 64 and default-constructed fonts.
    if (TMGView *view = owner->View()) {
        m_width = view->DefaultColWidth();
        m_font = view->font();
        m_title.m_font = view->font();
    }
}

TMGColumn::~TMGColumn() = default;

TMGView *TMGColumn::View() const
{
    return m_owner->View();
}

int TMGColumn::Index() const
{
    return m_owner->IndexOf(this);
}

TMemoryGridColumn *TMGColumn::DataColumn() const
{
    TMGView *view = View();
    // nullptr when the definition has no view; otherwise m_dataCol, which may still be -1, is
    // looked up among the view's data columns.
    return view ? view->Data().Columns().Items(m_dataCol) : nullptr;
}

void TMGColumn::changed(bool layout)
{
    // The layout flag is true only for a width change; every other setter here passes the default
    // false.
    if (TMGView *view = View())
        view->columnChanged(this, layout);
}

void TMGColumn::SetWidth(int width)
{
    // A negative width is stored as 0, so SetWidth(-5) stores 0. A width equal to the current one
    // sends no notification.
    width = std::max(width, 0);
    if (width == m_width)
        return;
    m_width = width;
    changed(true);
}

void TMGColumn::SetName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The caption follows the name only while it is empty, so the first SetName also sets the
    // caption and later renames leave it alone.
    if (m_caption.isEmpty())
        m_caption = name;
    // Before the view is loaded no binding happens here; after loading, the view binds the
    // definition again under its new name.
    if (TMGView *view = View(); view && view->IsLoaded())
        view->bindColumn(this);
    changed();
}

void TMGColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    changed();
}

void TMGColumn::SetValueType(TVAValueType type)
{
    if (type == m_valueType)
        return;
    m_valueType = type;
    // A bound data column takes the new type as well. Without a binding only the definition
    // changes.
    if (TMemoryGridColumn *dc = DataColumn())
        dc->SetValueType(type);
    changed();
}

void TMGColumn::SetDisplayType(TVAValueType type)
{
    if (type == m_displayType)
        return;
    m_displayType = type;
    if (TMemoryGridColumn *dc = DataColumn())
        dc->SetDisplayType(type);
    changed();
}

void TMGColumn::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    changed();
}

void TMGColumn::SetFont(const QFont &font)
{
    m_font = font;
    changed();
}

void TMGColumn::SetColor(const QColor &color)
{
    m_color = color;
    changed();
}

void TMGColumn::SetButton(bool button)
{
    m_button = button;
    changed();
}

void TMGColumn::SetCheckBox(bool checkBox)
{
    m_checkBox = checkBox;
    changed();
}

void TMGColumn::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // The last visible column stays.
    if (!visible && m_owner->VisibleCount() <= 1)
        return;
    m_visible = visible;
    // Without a view, arrange() moves the definition into its group, visible first.
    if (TMGView *view = View())
        view->columnVisibilityChanged(this);
    else
        m_owner->arrange();
}

void TMGColumn::SetMask(const QString &mask)
{
    m_mask = mask;
    changed();
}

void TMGColumn::SetPositivColor(const QColor &color)
{
    m_positivColor = color;
    changed();
}

void TMGColumn::SetNegativColor(const QColor &color)
{
    m_negativColor = color;
    changed();
}

void TMGColumn::SetShowGraf(bool showGraf)
{
    m_showGraf = showGraf;
    changed();
}

void TMGColumn::SetDrawImage(bool drawImage)
{
    m_drawImage = drawImage;
    changed();
}

void TMGColumn::SetAdminVisible(bool adminVisible)
{
    m_adminVisible = adminVisible;
    // Clearing admin visibility also hides the column, subject to SetVisible's last-visible rule.
    // Setting it back to true does not show the column again.
    if (!adminVisible)
        SetVisible(false);
}

void TMGColumn::SetShowTree(bool showTree)
{
    m_showTree = showTree;
    changed();
}

void TMGColumn::SetShowMenu(bool showMenu)
{
    m_showMenu = showMenu;
    changed();
}

void TMGColumn::SetShowAutoFilter(bool show)
{
    m_showAutoFilter = show;
    changed();
}

void TMGColumn::SetShowZero(bool showZero)
{
    m_showZero = showZero;
    changed();
}

void TMGColumn::SetFilter(const QStringList &conditions)
{
    m_filter = conditions;
    changed();
}

// --- TMGColumns ---------------------------------------------------------------------------------

TMGColumn *TMGColumns::addItem(const QString &name, const QString &caption, TVAValueType type, int width)
{
    // The constructor is private, so std::make_unique cannot call it even though this class is a
    // friend; the raw new is wrapped at once.
    auto column = std::unique_ptr<TMGColumn>(new TMGColumn(this));
    TMGColumn *c = column.get();
    // Fields are written directly rather than through the setters, so only the one notification
    // after insertion fires.
    c->m_name = name;
    c->m_caption = caption;
    c->m_valueType = type;
    c->m_displayType = type;
    // A negative width keeps the width from the constructor: the view's default, or 64 without a
    // view.
    if (width >= 0)
        c->m_width = width;
    m_items.push_back(std::move(column));
    if (m_view) {
        if (m_view->IsLoaded())
            m_view->bindColumn(c);
        m_view->columnVisibilityChanged(nullptr);
    } else {
        arrange();
    }
    return c;
}

TMGColumn *TMGColumns::Add()
{
    // The counter advances on every add. With m_nextNumber at 3 this gives "Col3" for both name
    // and caption, and leaves the counter at 4.
    const QString name = u"Col"_s + QString::number(m_nextNumber++);
    return addItem(name, name, vtString, -1);
}

TMGColumn *TMGColumns::Add(const QString &name, const QString &caption, TVAValueType type, int width)
{
    // Named adds also advance the counter. So Add(u"a"_s, …) followed by Add() on a new collection
    // gives "Col2".
    ++m_nextNumber;
    return addItem(name, caption.isEmpty() ? name : caption, type, width);
}

void TMGColumns::Delete(int index)
{
    // The unsigned comparison also rejects negative indexes, since -1 becomes a huge value.
    if (quint32(index) >= quint32(m_items.size()))
        return;
    // The view forgets the definition while its pointer is still valid, before erase destroys it.
    if (m_view)
        m_view->forgetColumn(m_items[size_t(index)].get());
    m_items.erase(m_items.begin() + index);
    if (m_view)
        m_view->columnVisibilityChanged(nullptr);
}

void TMGColumns::Clear()
{
    if (m_view)
        for (const auto &c : m_items)
            m_view->forgetColumn(c.get());
    m_items.clear();
    if (m_view)
        m_view->columnVisibilityChanged(nullptr);
}

void TMGColumns::Move(int from, int to)
{
    const int n = Count();
    // Out-of-range or equal positions do nothing. Moving from 0 to 2 in [A,B,C] gives [B,C,A].
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    auto item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    if (m_view)
        m_view->columnVisibilityChanged(nullptr);
    else
        arrange();
}

int TMGColumns::IndexOf(const TMGColumn *column) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == column)
            return int(i);
    return -1;
}

TMGColumn *TMGColumns::ColumnByName(const QString &name) const
{
    return Items(IndexOfName(name));
}

int TMGColumns::IndexOfName(const QString &name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (Formats::sameText(m_items[i]->m_name, name))
            return int(i);
    return -1;
}

int TMGColumns::VisibleCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const auto &c) { return c->m_visible; }));
}

void TMGColumns::arrange()
{
    // Visible definitions in front, keeping the order within each group, so
    // hiding one column never reorders the others.
    std::stable_partition(m_items.begin(), m_items.end(), [](const auto &c) { return c->m_visible; });
}

} // namespace rp::grid
