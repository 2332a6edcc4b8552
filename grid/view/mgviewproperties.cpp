/*
 * Edits a TMGView's columns and, for an administrator, its options and column groups, applying
 * each change to the view at once. The column list is itself a TMGView whose data row r mirrors
 * m_rows[r]; Reload rebuilds both from the view, and edited writes a changed cell back to the
 * matching column. The m_loading flag is set while the dialog fills its own widgets, so the grid's
 * validate hook, the tree combo and the group list do not treat those fills as user edits.
 * MGApplyColumnGroup turns a group's name list into column visibility, both when a group is chosen
 * and when visibility is edited.
 */
#include "grid/view/mgviewproperties.h"

#include "grid/view/mgcolumnproperties.h"
#include "grid/view/mgtools.h"
#include "grid/view/mgview.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::grid {

// Makes the group's columns visible, matching names case-insensitively; an index outside the group
// list does nothing. A listed column that is not AdminVisible keeps its state, and every unlisted
// one is hidden. With columns A, B, C and a group listing "a" and "C", A and C are shown and B
// hidden, then the group becomes current.
void MGApplyColumnGroup(TMGView &view, int group)
{
    if (group < 0 || group >= view.ColumnGroups().size())
        return;
    const QStringList shown = view.ColumnGroups().at(group).Columns;
    // The view's columns are collected as raw pointers first, and both passes below walk this
    // fixed list.
    QList<TMGColumn *> columns;
    for (const auto &c : view.Columns())
        columns << c.get();
    // Showing first, so that hiding never meets the last visible column.
    for (TMGColumn *c : columns)
        if (shown.contains(c->Name(), Qt::CaseInsensitive) && c->AdminVisible())
            c->SetVisible(true);
    for (TMGColumn *c : columns)
        if (!shown.contains(c->Name(), Qt::CaseInsensitive))
            c->SetVisible(false);
    view.SetCurrentColumnGroup(group);
}

namespace {

QCheckBox *optionBox(const QString &text, const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// Without an explicit parent the dialog is parented to the view itself.
TMGViewPropertiesForm::TMGViewPropertiesForm(TMGView *view, bool admin, QWidget *parent)
    : QDialog(parent ? parent : view)
    , m_view(view)
    , m_admin(admin)
{
    setObjectName(u"TMGViewPropertiesForm"_s);
    setWindowTitle(u"Редактор таблички"_s);

    // The column list is another TMGView, with its own property command switched off.
    g_columns = new TMGView(this);
    g_columns->setObjectName(u"g_columns"_s);
    g_columns->SetCanShowProperty(false);
    // Each list column is a data column that Reload and edited address by name: "name", "caption",
    // "fieldname", "visible" and "props". Only an administrator may rename.
    TMGColumn *name = g_columns->Columns().Add(u"name"_s, u"Колонка"_s, vtString, 110);
    name->SetIsDataCol(true);
    name->SetReadOnly(!admin);
    g_columns->Columns().Add(u"caption"_s, u"Заголовок"_s, vtString, 150)->SetIsDataCol(true);
    TMGColumn *field = g_columns->Columns().Add(u"fieldname"_s, u"FieldName"_s, vtString, 90);
    field->SetIsDataCol(true);
    TMGColumn *visible = g_columns->Columns().Add(u"visible"_s, u"Видима"_s, vtBoolean, 55);
    visible->SetCheckBox(true);
    visible->SetIsDataCol(true);
    // The props cell is a read-only button; clicking it opens the column's property window through
    // OnButtonClick.
    TMGColumn *props = g_columns->Columns().Add(u"props"_s, u"Властивості"_s, vtString, 80);
    props->SetButton(true);
    props->SetReadOnly(true);
    props->SetAlignment(taCenter);
    // Only the administrator sees the field names.
    field->SetVisible(admin);
    // Loaded is called once all list columns are added.
    g_columns->Loaded();
    g_columns->installEventFilter(this);
    // During Reload's own writes m_loading is set, so only the user's edits reach edited.
    g_columns->OnValidate = [this](TMGView *, TMemoryGrid *, int dcol, int drow) {
        if (!m_loading)
            guarded([&] { edited(dcol, drow); }, this);
    };
    // The button's data row indexes m_rows directly. After the column window closes, the list is
    // reloaded whatever happened there, to show its changes.
    g_columns->OnButtonClick = [this](TMGView *, TMemoryGrid *, int, int drow) {
        TMGColumn *column = m_rows.value(drow);
        if (!column)
            return;
        guarded([&] { ShowColumnProperties(column, m_view, m_admin); }, this);
        Reload();
    };
    // updateButtons is queued to the event loop, so it reads Row() after the cell change has
    // finished rather than the row being left.
    g_columns->OnSelectCell = [this](TMGView *, int, int, bool &) { QMetaObject::invokeMethod(this, [this] { updateButtons(); }, Qt::QueuedConnection); };

    b_new_column = new QPushButton(u"Нова колонка"_s, this);
    b_new_column->setObjectName(u"b_new_column"_s);
    b_delete_column = new QPushButton(u"Видалити колонку"_s, this);
    b_delete_column->setObjectName(u"b_delete_column"_s);
    auto *b_close = new QPushButton(u"Закрити"_s, this);
    b_close->setObjectName(u"b_close"_s);
    // With autoDefault off no button becomes the dialog's default, so Enter pressed in the grid
    // does not press Close or add a column.
    for (QPushButton *b : {b_new_column, b_delete_column, b_close})
        b->setAutoDefault(false);
    connect(b_new_column, &QPushButton::clicked, this, [this] { guarded([this] { NewColumn(); }, this); });
    connect(b_delete_column, &QPushButton::clicked, this, [this] { guarded([this] { DeleteColumn(); }, this); });
    connect(b_close, &QPushButton::clicked, this, &QDialog::accept);
    l_count = new QLabel(this);
    l_count->setObjectName(u"l_count"_s);

    // The administrator's options, each toggling the view at once.
    auto *options = new QGroupBox(u"Параметри"_s, this);
    options->setObjectName(u"gb_options"_s);
    chb_sort = optionBox(u"Сортування"_s, u"chb_sort"_s, options);
    chb_filter = optionBox(u"Фільтрування"_s, u"chb_filter"_s, options);
    chb_add_rows = optionBox(u"Додавати рядки"_s, u"chb_add_rows"_s, options);
    chb_add_cols = optionBox(u"Додавати колонки"_s, u"chb_add_cols"_s, options);
    chb_delete_rows = optionBox(u"Видаляти рядки"_s, u"chb_delete_rows"_s, options);
    chb_edit = optionBox(u"Редагувати"_s, u"chb_edit"_s, options);
    chb_make_tree = optionBox(u"Побудова дерева"_s, u"chb_make_tree"_s, options);
    cb_tree_main = new QComboBox(options);
    cb_tree_main->setObjectName(u"cb_tree_main"_s);
    auto *optionLayout = new QVBoxLayout(options);
    for (QCheckBox *b : {chb_sort, chb_filter, chb_add_rows, chb_add_cols, chb_delete_rows, chb_edit})
        optionLayout->addWidget(b);
    optionLayout->addWidget(new QLabel(u"Основна колонка дерева:"_s, options));
    optionLayout->addWidget(cb_tree_main);
    optionLayout->addWidget(chb_make_tree);
    optionLayout->addStretch();
    // These write straight to the view without checking m_loading: loadOptions sets each box to
    // the view's current value, so any echo writes the same value back.
    connect(chb_sort, &QCheckBox::toggled, this, [this](bool on) { m_view->SetAutoSort(on); });
    connect(chb_filter, &QCheckBox::toggled, this, [this](bool on) { m_view->SetAutoFilter(on); });
    connect(chb_add_rows, &QCheckBox::toggled, this, [this](bool on) { m_view->SetAcceptAddRow(on); });
    // AcceptAddCol also decides whether a non-administrator may add columns, so the buttons are
    // updated.
    connect(chb_add_cols, &QCheckBox::toggled, this, [this](bool on) {
        m_view->SetAcceptAddCol(on);
        updateButtons();
    });
    connect(chb_delete_rows, &QCheckBox::toggled, this, [this](bool on) { m_view->SetAcceptDeleteRow(on); });
    connect(chb_edit, &QCheckBox::toggled, this, [this](bool on) { m_view->SetReadOnly(!on); });
    connect(chb_make_tree, &QCheckBox::toggled, this, [this](bool on) { m_view->SetCanMakeTree(on); });
    // Guarded by m_loading because loadOptions clears and refills the combo, which emits
    // intermediate texts, the empty one on clear, that would otherwise overwrite the view's tree
    // main column.
    connect(cb_tree_main, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_loading)
            m_view->SetTreeMainColName(text);
    });

    auto *groups = new QGroupBox(u"Групи колонок"_s, this);
    groups->setObjectName(u"gb_groups"_s);
    chb_groups = optionBox(u"Використовувати групи"_s, u"chb_groups"_s, groups);
    lb_groups = new QListWidget(groups);
    lb_groups->setObjectName(u"lb_groups"_s);
    b_new_group = new QPushButton(u"Нова група"_s, groups);
    b_new_group->setObjectName(u"b_new_group"_s);
    b_delete_group = new QPushButton(u"Видалити групу"_s, groups);
    b_delete_group->setObjectName(u"b_delete_group"_s);
    for (QPushButton *b : {b_new_group, b_delete_group})
        b->setAutoDefault(false);
    auto *groupLayout = new QVBoxLayout(groups);
    groupLayout->addWidget(chb_groups);
    groupLayout->addWidget(lb_groups, 1);
    auto *groupButtons = new QHBoxLayout;
    groupButtons->addWidget(b_new_group);
    groupButtons->addWidget(b_delete_group);
    groupLayout->addLayout(groupButtons);
    // The group list and its buttons are enabled only while groups are in use, so loadGroups runs
    // again on each toggle.
    connect(chb_groups, &QCheckBox::toggled, this, [this](bool on) {
        m_view->SetUseColumnGroups(on);
        loadGroups();
    });
    connect(b_new_group, &QPushButton::clicked, this, [this] { guarded([this] { newGroup(); }, this); });
    connect(b_delete_group, &QPushButton::clicked, this, [this] { guarded([this] { deleteGroup(); }, this); });
    // loadGroups' clear and refill move the current row; m_loading keeps those moves from applying
    // a group.
    connect(lb_groups, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading)
            guarded([&] { groupChosen(row); }, this);
    });
    // A non-administrator sees the options and groups but cannot change them.
    options->setEnabled(admin);
    groups->setEnabled(admin);

    auto *side = new QVBoxLayout;
    side->addWidget(options);
    side->addWidget(groups, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(g_columns, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(b_new_column);
    bottom->addWidget(b_delete_column);
    bottom->addStretch();
    bottom->addWidget(b_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(l_count);
    layout->addLayout(bottom);
    // The whole list in view, with the field names for the administrator.
    g_columns->setMinimumWidth(admin ? 530 : 440);
    resize(admin ? 840 : 750, 440);

    // Options before groups: setting chb_groups may already run loadGroups through its toggle
    // handler, and the explicit call covers the case where the box did not change.
    loadOptions();
    loadGroups();
    Reload();
    g_columns->setFocus();
}

// Rebuilds the list rows from the view. A non-administrator sees only AdminVisible columns, so
// m_rows can be shorter than the view's column list.
void TMGViewPropertiesForm::Reload()
{
    m_loading = true;
    // Grid rows count from 1 (see ColumnOfRow). The row is restored afterwards, clamped to the new
    // last row: with row 5 selected and four rows left, row 4 is selected.
    const int row = g_columns->Row();
    m_rows.clear();
    for (const auto &c : m_view->Columns())
        if (m_admin || c->AdminVisible())
            m_rows << c.get();
    TMemoryGrid &d = g_columns->Data();
    // Clearing to zero first drops every old cell before the new rows are sized.
    d.SetRowCount(0);
    d.SetRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TMGColumn *c = m_rows.at(r);
        d.ValueByName(u"name"_s, r)->SetAsString(c->Name());
        d.ValueByName(u"caption"_s, r)->SetAsString(c->Caption());
        d.ValueByName(u"fieldname"_s, r)->SetAsString(c->FieldName());
        d.ValueByName(u"visible"_s, r)->SetAsBoolean(c->Visible());
        d.ValueByName(u"props"_s, r)->SetAsString(u"..."_s);
    }
    g_columns->RefreshData();
    g_columns->SetRow(std::min(row, g_columns->RowCount() - 1));
    // The label counts the view's data rows, not its columns.
    l_count->setText(u"Кількість записів: "_s + QString::number(m_view->Data().RowCount()));
    m_loading = false;
    updateButtons();
}

// Applies one edited cell to its column. dataRow is a data index from 0 and matches m_rows
// directly, unlike grid rows.
void TMGViewPropertiesForm::edited(int dataCol, int dataRow)
{
    TMGColumn *column = m_rows.value(dataRow);
    if (!column)
        return;
    TMemoryGrid &d = g_columns->Data();
    const QString field = d.Columns().Items(dataCol)->Name();
    TValue *v = d.Value(dataCol, dataRow);
    if (field == u"name"_s) {
        // A rename is kept only for an administrator and only when MGRenameColumn accepts the
        // trimmed name; otherwise the cell gets the column's current name back, with m_loading set
        // so that write is not handled as a new edit.
        if (!m_admin || !MGRenameColumn(*m_view, *column, v->AsString().trimmed(), this)) {
            m_loading = true;
            v->SetAsString(column->Name());
            m_loading = false;
        }
    } else if (field == u"caption"_s) {
        column->SetCaption(v->AsString());
    } else if (field == u"fieldname"_s) {
        if (m_admin)
            column->SetFieldName(v->AsString());
    } else if (field == u"visible"_s) {
        // The checkbox cell need not match the column afterwards; Reload below reads every
        // Visible() back into the list.
        column->SetVisible(v->AsBoolean());
        // In use, the current group follows what the user shows and hides.
        const int group = m_view->CurrentColumnGroup();
        if (m_view->UseColumnGroups() && group >= 0 && group < m_view->ColumnGroups().size()) {
            QStringList &names = m_view->ColumnGroups()[group].Columns;
            // Removing before appending keeps each name once: showing "B" in a group that lists
            // "b" leaves just "B".
            names.removeIf([&](const QString &n) { return n.compare(column->Name(), Qt::CaseInsensitive) == 0; });
            if (column->Visible())
                names << column->Name();
            MGApplyColumnGroup(*m_view, group);
        }
        Reload(); // the last visible column stays
    }
    // Repaints the list, so a name written back into its cell shows at once.
    g_columns->viewport()->update();
}

// Adding needs administrator mode or the view's AcceptAddCol; deleting needs a selected column
// that is a user column, unless in administrator mode.
void TMGViewPropertiesForm::updateButtons()
{
    b_new_column->setEnabled(m_admin || m_view->AcceptAddCol());
    const TMGColumn *current = ColumnOfRow(g_columns->Row());
    b_delete_column->setEnabled(current && (m_admin || current->UserColumn()));
}

// The new column is selected after the reload; indexOf gives its data index, one less than its
// grid row.
void TMGViewPropertiesForm::NewColumn()
{
    if (!m_admin && !m_view->AcceptAddCol())
        return;
    TMGColumn *c = m_view->AddUserColumn();
    Reload();
    g_columns->SetRow(int(m_rows.indexOf(c)) + 1);
    updateButtons();
}

// Removes the selected column from the view. Its data column goes too, but only for a user column
// and only when no view column with that name remains.
void TMGViewPropertiesForm::DeleteColumn()
{
    TMGColumn *column = ColumnOfRow(g_columns->Row());
    if (!column || !(m_admin || column->UserColumn()))
        return;
    const bool own = column->UserColumn();
    const QString name = column->Name();
    // Name and ownership are read before Delete, and the column object is not used after it.
    m_view->Columns().Delete(column->Index());
    // A system column's data stays: the window's code reads it by name.
    if (own && !m_view->Columns().ColumnByName(name)) {
        TMemoryGridColumns &data = m_view->Data().Columns();
        data.Delete(data.IndexOfName(name));
    }
    m_view->RefreshData();
    Reload();
}

// Sets every option control from the view, with m_loading set throughout.
void TMGViewPropertiesForm::loadOptions()
{
    m_loading = true;
    chb_sort->setChecked(m_view->AutoSort());
    chb_filter->setChecked(m_view->AutoFilter());
    chb_add_rows->setChecked(m_view->AcceptAddRow());
    chb_add_cols->setChecked(m_view->AcceptAddCol());
    chb_delete_rows->setChecked(m_view->AcceptDeleteRow());
    chb_edit->setChecked(!m_view->ReadOnly());
    chb_make_tree->setChecked(m_view->CanMakeTree());
    cb_tree_main->clear();
    // The first, empty item stands for no tree main column, and only string columns are offered.
    // An unknown name gives findText -1, so max selects the empty item; MatchFixedString compares
    // case-insensitively, so "NAME" finds "name".
    cb_tree_main->addItem(QString());
    for (const auto &c : m_view->Columns())
        if (c->ValueType() == vtString)
            cb_tree_main->addItem(c->Name());
    cb_tree_main->setCurrentIndex(std::max(0, cb_tree_main->findText(m_view->TreeMainColName(), Qt::MatchFixedString)));
    chb_groups->setChecked(m_view->UseColumnGroups());
    m_loading = false;
}

// Lists the groups by name and selects the current one; a current group of -1 leaves no row
// selected. The controls are enabled only for an administrator with groups in use.
void TMGViewPropertiesForm::loadGroups()
{
    m_loading = true;
    lb_groups->clear();
    for (const TMGColumnGroup &g : m_view->ColumnGroups())
        lb_groups->addItem(g.Name);
    lb_groups->setCurrentRow(m_view->CurrentColumnGroup());
    const bool use = m_view->UseColumnGroups() && m_admin;
    lb_groups->setEnabled(use);
    b_new_group->setEnabled(use);
    b_delete_group->setEnabled(use);
    m_loading = false;
}

// A cancelled or blank name adds nothing. The new group starts with the currently visible columns,
// so it keeps the present layout, and it becomes the current group.
void TMGViewPropertiesForm::newGroup()
{
    QString name = u"Нова група"_s;
    if (!askText(this, u"Нова група"_s, u"Введіть назву групи"_s, name) || name.trimmed().isEmpty())
        return;
    TMGColumnGroup group;
    group.Name = name.trimmed();
    for (const auto &c : m_view->Columns())
        if (c->Visible())
            group.Columns << c->Name();
    m_view->ColumnGroups().append(group);
    m_view->SetCurrentColumnGroup(int(m_view->ColumnGroups().size()) - 1);
    loadGroups();
}

// Removes the selected group; afterwards no group is current, and column visibility stays as it
// was.
void TMGViewPropertiesForm::deleteGroup()
{
    const int row = lb_groups->currentRow();
    if (row < 0 || row >= m_view->ColumnGroups().size())
        return;
    m_view->ColumnGroups().removeAt(row);
    m_view->SetCurrentColumnGroup(-1);
    loadGroups();
}

// A chosen row applies that group's visibility and shows the result in the list; with groups off
// the choice changes nothing.
void TMGViewPropertiesForm::groupChosen(int row)
{
    if (!m_view->UseColumnGroups())
        return;
    MGApplyColumnGroup(*m_view, row);
    Reload();
}

// Ctrl+N and Ctrl+Delete on the list act like the two buttons. They are consumed even when the
// button is disabled, so the grid itself never handles them.
bool TMGViewPropertiesForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == g_columns && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->modifiers() & Qt::ControlModifier) {
            if (ke->key() == Qt::Key_N) {
                if (b_new_column->isEnabled())
                    guarded([this] { NewColumn(); }, this);
                return true;
            }
            if (ke->key() == Qt::Key_Delete) {
                if (b_delete_column->isEnabled())
                    guarded([this] { DeleteColumn(); }, this);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs modally; the dialog is parented to the view and destroyed on return. Administrator mode is
// read from MGAdminMode at the time of the call.
void ShowViewProperties(TMGView *view)
{
    TMGViewPropertiesForm form(view, MGAdminMode());
    form.exec();
}

} // namespace rp::grid
