/*
 * Builds the column editor dialog and writes its fields back into a column definition. The
 * constructor fills the widgets from the column. For non-admins it disables the widgets for what a
 * column is, and Apply then skips every disabled widget. Apply checks the width, then the name
 * (admins only), then writes through the setters and sets visibility last. accept() runs Apply
 * through guarded and closes only when Apply succeeds. Colour fields show Windows colour numbers
 * with a swatch label kept in m_swatches. Each edit's "color" property holds the colour taken so
 * far: double-click opens a chooser, Enter takes the typed number. MGRenameColumn checks a new
 * name against data columns and definitions, and renames the data column through a tree.
 */
#include "grid/view/mgcolumnproperties.h"

#include "grid/view/mgtools.h"
#include "grid/view/mgview.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/wincolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Renames column index in this grid and in the child grid of every row, descending recursively,
// because each child grid of a tree has its own column list.
void renameInTree(TMemoryGrid &grid, int index, const QString &name)
{
    if (TMemoryGridColumn *c = grid.Columns().Items(index))
        c->SetName(name);
    if (!grid.IsTree())
        return;
    for (int r = 0; r < grid.RowCount(); ++r)
        if (TMemoryGridItem *item = grid.Item(r); item && item->ChildsIfAny())
            renameInTree(*item->ChildsIfAny(), index, name);
}

// The entry order is the order of the type combo, and each type is stored as the item's data.
const struct
{
    const char16_t *caption;
    TVAValueType type;
} kTypes[] = {
    {u"Текст", vtString},        {u"Цілі числа", vtInteger},       {u"Дробові числа", vtFloat},
    {u"Дата", vtDate},           {u"Логічне значення", vtBoolean}, {u"Велике ціле (Int64)", vtInt64},
};

// Positions 0, 1 and 2 match alignmentIndex and alignmentAt.
const char16_t *const kAlignments[] = {u"вліво", u"по центру", u"вправо"};

int alignmentIndex(TAlignment a)
{
    // Any alignment other than centre or right maps to 0, "вліво"; taRightJustify gives 2.
    return a == taCenter ? 1 : a == taRightJustify ? 2 : 0;
}

TAlignment alignmentAt(int index)
{
    return index == 1 ? taCenter : index == 2 ? taRightJustify : taLeftJustify;
}

QString colorText(const QColor &c)
{
    // The text is the decimal Windows colour number, the same form colorOf reads back.
    return QString::number(toWinColor(c));
}

// The typed colour, or the old one when the text is no number.
QColor colorOf(const QLineEdit *edit, const QColor &old)
{
    bool ok = false;
    // Surrounding spaces are trimmed. "-1", "abc" and numbers above 0xFFFFFF keep the old colour;
    // " 255 " gives fromWinColor(255).
    const quint32 value = edit->text().trimmed().toUInt(&ok);
    return ok && value <= 0xFFFFFF ? fromWinColor(value) : old;
}

} // namespace

bool MGRenameColumn(TMGView &view, TMGColumn &column, const QString &name, QWidget *parent)
{
    // Returns true when the name is taken or unchanged, and false after showing an error message.
    const QString old = column.Name();
    if (name == old)
        return true;
    // A change only in case counts as the column's own name, so "Sum" to "SUM" is not blocked by
    // lookups that ignore case finding this column itself.
    const bool ownName = Formats::sameText(name, old);
    const int other = view.Data().Columns().IndexOfName(name);
    TMGColumn *sameNamed = view.Columns().ColumnByName(name);
    // A blank name is always refused. Any other name is refused when a data column already has it,
    // or when a different definition has it.
    if (name.trimmed().isEmpty() || (!ownName && (other >= 0 || (sameNamed && sameNamed != &column)))) {
        showMessage(u"Така колонка вже є або таку назву дати неможливо"_s, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok,
                    parent);
        return false;
    }
    // The data column goes with its name, so the column keeps its cells.
    if (column.DataCol() >= 0 && Formats::sameText(column.DataColumn()->Name(), old))
        renameInTree(view.Data(), column.DataCol(), name);
    column.SetName(name);
    view.viewport()->update();
    return true;
}

// The parent defaults to the view. m_formula remembers the formula as opened so Apply writes the
// formula only when the text was edited.
TMGColumnPropertiesForm::TMGColumnPropertiesForm(TMGColumn *column, TMGView *view, bool admin, QWidget *parent)
    : QDialog(parent ? parent : view)
    , m_column(column)
    , m_view(view)
    , m_admin(admin)
    , m_formula(column->Formula())
{
    setObjectName(u"TMGColumnPropertiesForm"_s);
    setWindowTitle(u"Редактор колонки"_s);
    auto edit = [this](const QString &name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    auto check = [this](const QString &text, const QString &name, bool on) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->setChecked(on);
        return b;
    };

    e_name = edit(u"e_name"_s, column->Name());
    // Only admins may edit the name, and Apply renames only for admins.
    e_name->setReadOnly(!admin);
    e_caption = edit(u"e_caption"_s, column->Caption());
    cb_type = new QComboBox(this);
    cb_type->setObjectName(u"cb_type"_s);
    // A column type missing from kTypes leaves the combo at its first entry, "Текст".
    for (const auto &t : kTypes) {
        cb_type->addItem(QString::fromUtf16(t.caption), int(t.type));
        if (t.type == column->ValueType())
            cb_type->setCurrentIndex(cb_type->count() - 1);
    }
    e_mask = edit(u"e_mask"_s, column->Mask());
    cb_align = new QComboBox(this);
    cb_align->setObjectName(u"cb_align"_s);
    for (const char16_t *a : kAlignments)
        cb_align->addItem(QString::fromUtf16(a));
    cb_align->setCurrentIndex(alignmentIndex(column->Alignment()));
    e_width = edit(u"e_width"_s, QString::number(column->Width()));
    e_color = colorEdit(u"e_color"_s, column->Color());
    e_pos_color = colorEdit(u"e_pos_color"_s, column->PositivColor());
    e_neg_color = colorEdit(u"e_neg_color"_s, column->NegativColor());

    chb_readonly = check(u"Не редагується"_s, u"chb_readonly"_s, column->ReadOnly());
    chb_button = check(u"Кнопка"_s, u"chb_button"_s, column->Button());
    chb_checkbox = check(u"CheckBox"_s, u"chb_checkbox"_s, column->CheckBox());
    chb_graf = check(u"Графік"_s, u"chb_graf"_s, column->ShowGraf());
    // The box is the inverse of UserColumn, and Apply writes it back inverted.
    chb_system = check(u"Системана колонка"_s, u"chb_system"_s, !column->UserColumn());
    chb_keep = check(u"Зберігати колонку"_s, u"chb_keep"_s, column->KeepColumn());
    chb_visible = check(u"Видима"_s, u"chb_visible"_s, column->Visible());
    chb_datacol = check(u"Колонка даних"_s, u"chb_datacol"_s, column->IsDataCol());
    chb_image = check(u"Картинка"_s, u"chb_image"_s, column->DrawImage());
    chb_tree = check(u"Дерево"_s, u"chb_tree"_s, column->ShowTree());
    chb_autofilter = check(u"Фільтр в заголовку"_s, u"chb_autofilter"_s, column->ShowAutoFilter());
    chb_zero = check(u"Відображати нулі"_s, u"chb_zero"_s, column->ShowZero());
    chb_menu = check(u"Меню колонки:"_s, u"chb_menu"_s, column->ShowMenu());
    m_menu = new QPlainTextEdit(column->MenuList().join(u'\n'), this);
    m_menu->setObjectName(u"m_menu"_s);
    chb_memo = check(u"Memo поле"_s, u"chb_memo"_s, column->IsMemo());
    // Checked when the column is displayed as text although it stores another type.
    chb_as_text = check(u"відображати як текст"_s, u"chb_as_text"_s,
                        column->DisplayType() == vtString && column->ValueType() != vtString);
    cb_from_display = new QComboBox(this);
    cb_from_display->setObjectName(u"cb_from_display"_s);
    cb_from_display->setEditable(true);
    cb_from_display->setEditText(column->FromDisplayFunc());
    cb_to_display = new QComboBox(this);
    cb_to_display->setObjectName(u"cb_to_display"_s);
    cb_to_display->setEditable(true);
    cb_to_display->setEditText(column->ToDisplayFunc());
    m_strings = new QPlainTextEdit(column->Strings().join(u'\n'), this);
    m_strings->setObjectName(u"m_strings"_s);
    auto *b_save_strings = new QPushButton(u"Зберігати"_s, this);
    b_save_strings->setObjectName(u"b_save_strings"_s);
    b_save_strings->setAutoDefault(false);
    // Saves the drop-down strings at once, without blank lines; they stay saved even if the dialog
    // is then cancelled.
    connect(b_save_strings, &QPushButton::clicked, this,
            [this] { m_column->SetStrings(m_strings->toPlainText().split(u'\n', Qt::SkipEmptyParts)); });
    m_formula_edit = new QPlainTextEdit(column->Formula(), this);
    m_formula_edit->setObjectName(u"m_formula"_s);

    // Grouping and totals: the administrator's page.
    gb_groups = new QGroupBox(u"Групування і підсумки"_s, this);
    gb_groups->setObjectName(u"gb_groups"_s);
    chb_grouped = check(u"Групується"_s, u"chb_grouped"_s, column->Grouped());
    chb_grouped_tree = check(u"По вложених групах через '\\' (слеш)"_s, u"chb_grouped_tree"_s,
                             !column->GroupedTreeName().isEmpty());
    chb_sumed = check(u"Сумується"_s, u"chb_sumed"_s, column->Sumed());
    cb_sumed_mult = new QComboBox(this);
    cb_sumed_mult->setObjectName(u"cb_sumed_mult"_s);
    chb_sumed_proc = check(u"%"_s, u"chb_sumed_proc"_s, column->SumedProc());
    cb_sumed_proc_col = new QComboBox(this);
    cb_sumed_proc_col->setObjectName(u"cb_sumed_proc_col"_s);
    // Both combos start with an empty entry followed by the names of the other definitions, so the
    // empty entry means no column.
    for (QComboBox *cb : {cb_sumed_mult, cb_sumed_proc_col}) {
        cb->addItem(QString());
        for (const auto &c : view->Columns())
            if (c.get() != column)
                cb->addItem(c->Name());
    }
    // A stored name that is not in the list makes findText return -1, which selects the empty
    // entry 0.
    cb_sumed_mult->setCurrentIndex(std::max(0, cb_sumed_mult->findText(column->SumedMultColName())));
    cb_sumed_proc_col->setCurrentIndex(std::max(0, cb_sumed_proc_col->findText(column->SumedProcCol())));
    chb_sumed_avg = check(u"avg"_s, u"chb_sumed_avg"_s, column->SumedAVG());
    auto *groupLayout = new QFormLayout(gb_groups);
    groupLayout->addRow(chb_grouped);
    groupLayout->addRow(chb_grouped_tree);
    groupLayout->addRow(chb_sumed);
    groupLayout->addRow(u"з множенням на :"_s, cb_sumed_mult);
    groupLayout->addRow(chb_sumed_proc, cb_sumed_proc_col);
    groupLayout->addRow(chb_sumed_avg);
    // Apply also writes the grouping fields only for admins, so hiding the box is enough to keep
    // them unchanged.
    gb_groups->setVisible(admin);

    // Ordinary users change how a column looks, not what it is.
    if (!admin) {
        for (QCheckBox *b : {chb_system, chb_datacol, chb_image})
            b->setEnabled(false);
        if (!column->UserColumn()) {
            cb_type->setEnabled(false);
            for (QCheckBox *b : {chb_readonly, chb_button, chb_checkbox, chb_keep})
                b->setEnabled(false);
        }
    }
    connect(cb_type, &QComboBox::currentIndexChanged, this, &TMGColumnPropertiesForm::typeChanged);
    connect(chb_as_text, &QCheckBox::toggled, this, &TMGColumnPropertiesForm::typeChanged);
    // Called once so the enabled state of "as text" and the converter combos matches the column as
    // opened.
    typeChanged();

    auto *fields = new QFormLayout;
    fields->addRow(u"Колонка:"_s, e_name);
    fields->addRow(u"Заголовок:"_s, e_caption);
    fields->addRow(u"Тип даних:"_s, cb_type);
    fields->addRow(u"Маска:"_s, e_mask);
    fields->addRow(u"Вирівнювання:"_s, cb_align);
    fields->addRow(u"Ширина:"_s, e_width);
    fields->addRow(u"Колір:"_s, colorRow(e_color));
    fields->addRow(u"Колір графіка [+]:"_s, colorRow(e_pos_color));
    fields->addRow(u"Колір графіка [-]:"_s, colorRow(e_neg_color));
    auto *converters = new QHBoxLayout;
    converters->addWidget(cb_from_display);
    converters->addWidget(cb_to_display);
    fields->addRow(chb_as_text, converters);

    auto *flags = new QGridLayout;
    const QList<QCheckBox *> boxes{chb_readonly, chb_button, chb_checkbox, chb_graf, chb_system, chb_keep, chb_visible,
                                   chb_datacol,  chb_image,  chb_tree,     chb_autofilter, chb_zero, chb_memo};
    // Two boxes per row: box i goes to row i / 2, column i % 2. With 13 boxes the last one is row
    // 6 column 0, the menu check is row 7, and the menu text spans row 8.
    for (int i = 0; i < boxes.size(); ++i)
        flags->addWidget(boxes.at(i), i / 2, i % 2);
    flags->addWidget(chb_menu, int(boxes.size() + 1) / 2, 0);
    flags->addWidget(m_menu, int(boxes.size() + 1) / 2 + 1, 0, 1, 2);
    m_menu->setMaximumHeight(60);

    auto *lists = new QFormLayout;
    auto *stringsRow = new QVBoxLayout;
    stringsRow->addWidget(m_strings);
    stringsRow->addWidget(b_save_strings, 0, Qt::AlignRight);
    lists->addRow(u"Випадаючий список:"_s, stringsRow);
    lists->addRow(u"Формула:"_s, m_formula_edit);
    m_strings->setMaximumHeight(70);
    m_formula_edit->setMaximumHeight(50);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(flags);
    left->addLayout(lists);
    auto *pages = new QHBoxLayout;
    pages->addLayout(left, 1);
    pages->addWidget(gb_groups, 0, Qt::AlignTop);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"b_ok"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"b_cancel"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Скасувати"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TMGColumnPropertiesForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pages, 1);
    layout->addWidget(buttons);
}

QLineEdit *TMGColumnPropertiesForm::colorEdit(const QString &name, const QColor &color)
{
    // The swatch is put in m_swatches before showColor, so showColor finds it and paints it.
    auto *e = new QLineEdit(colorText(color), this);
    e->setObjectName(name);
    e->setToolTip(u"Подвійний клік: вибір кольору; Enter: колір за введеним числом"_s);
    auto *swatch = new QLabel(this);
    swatch->setObjectName(name + u"_swatch"_s);
    swatch->setFixedSize(22, 18);
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    m_swatches.insert(e, swatch);
    showColor(e, color);
    // textEdited fires only on typing, not on setText, so showColor does not retrigger this
    // preview.
    connect(e, &QLineEdit::textEdited, this, [this, e] {
        // The swatch follows a typed number; the colour itself is taken on Enter or OK.
        QPalette p = m_swatches.value(e)->palette();
        // A number that cannot be read previews the colour last taken, which is held in the
        // "color" property.
        p.setColor(QPalette::Window, colorOf(e, e->property("color").value<QColor>()));
        m_swatches.value(e)->setPalette(p);
    });
    // This dialog's eventFilter receives the edit's double-clicks and Enter keys.
    e->installEventFilter(this);
    return e;
}

QLayout *TMGColumnPropertiesForm::colorRow(QLineEdit *edit)
{
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(m_swatches.value(edit));
    return row;
}

void TMGColumnPropertiesForm::showColor(QLineEdit *edit, const QColor &color)
{
    // Text, the "color" property and the swatch are always set together so that all three agree.
    edit->setText(colorText(color));
    edit->setProperty("color", color);
    if (QLabel *swatch = m_swatches.value(edit)) {
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, color);
        swatch->setPalette(p);
    }
}

void TMGColumnPropertiesForm::typeChanged()
{
    // "відображати як текст" belongs to the types that are not text.
    const bool text = TVAValueType(cb_type->currentData().toInt()) == vtString;
    // Also disabled when the type combo is disabled, that is for a non-admin on a system column.
    chb_as_text->setEnabled(!text && cb_type->isEnabled());
    if (text)
        chb_as_text->setChecked(false);
    // The converter names only matter while "as text" is checked; Apply clears them otherwise.
    cb_from_display->setEnabled(chb_as_text->isChecked());
    cb_to_display->setEnabled(chb_as_text->isChecked());
}

bool TMGColumnPropertiesForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *e = qobject_cast<QLineEdit *>(watched);
    // Only the three colour edits are handled here; every other event goes on to QDialog.
    if (e && (e == e_color || e == e_pos_color || e == e_neg_color)) {
        const QColor old = e->property("color").value<QColor>();
        if (event->type() == QEvent::MouseButtonDblClick) {
            const QColor chosen = chooseColor(this, old);
            // An invalid colour from the chooser leaves the field as it was. The double-click is
            // consumed either way.
            if (chosen.isValid())
                showColor(e, chosen);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The typed number is the colour; other text keeps the old one.
                showColor(e, colorOf(e, old));
                // Consuming Enter keeps it from reaching the dialog, so taking a colour does not
                // also close the dialog through OK.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TMGColumnPropertiesForm::Apply()
{
    bool widthOk = false;
    const int width = e_width->text().trimmed().toInt(&widthOk);
    // "0", "-3" and "12a" are all refused. The field is reset to the current width and nothing
    // else is applied.
    if (!widthOk || width < 1) {
        showMessage(u"Ширина повинна бути цілим числом більше 0"_s, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        e_width->setText(QString::number(m_column->Width()));
        e_width->setFocus();
        return false;
    }
    // A refused name stops Apply before any other field is written; only the width check has run.
    if (m_admin && !MGRenameColumn(*m_view, *m_column, e_name->text().trimmed(), this)) {
        e_name->setText(m_column->Name());
        e_name->setFocus();
        return false;
    }
    TMGColumn &c = *m_column;
    c.SetCaption(e_caption->text());
    // A disabled type combo leaves the stored type, the display type and the converter names
    // untouched.
    if (cb_type->isEnabled()) {
        const auto type = TVAValueType(cb_type->currentData().toInt());
        c.SetValueType(type);
        c.SetDisplayType(chb_as_text->isChecked() ? vtString : type);
        c.SetFromDisplayFunc(chb_as_text->isChecked() ? cb_from_display->currentText() : QString());
        c.SetToDisplayFunc(chb_as_text->isChecked() ? cb_to_display->currentText() : QString());
    }
    c.SetMask(e_mask->text());
    c.SetAlignment(alignmentAt(cb_align->currentIndex()));
    c.SetWidth(width);
    // Colours are read again from the text, so a typed number is taken on OK even without Enter.
    // Unreadable text keeps the column's colour.
    c.SetColor(colorOf(e_color, c.Color()));
    c.SetPositivColor(colorOf(e_pos_color, c.PositivColor()));
    c.SetNegativColor(colorOf(e_neg_color, c.NegativColor()));
    if (chb_readonly->isEnabled())
        c.SetReadOnly(chb_readonly->isChecked());
    if (chb_button->isEnabled())
        c.SetButton(chb_button->isChecked());
    if (chb_checkbox->isEnabled())
        c.SetCheckBox(chb_checkbox->isChecked());
    if (chb_keep->isEnabled())
        c.SetKeepColumn(chb_keep->isChecked());
    if (chb_system->isEnabled())
        c.SetUserColumn(!chb_system->isChecked());
    if (chb_datacol->isEnabled())
        c.SetIsDataCol(chb_datacol->isChecked());
    if (chb_image->isEnabled())
        c.SetDrawImage(chb_image->isChecked());
    c.SetShowGraf(chb_graf->isChecked());
    c.SetShowTree(chb_tree->isChecked());
    c.SetShowAutoFilter(chb_autofilter->isChecked());
    c.SetShowZero(chb_zero->isChecked());
    c.SetShowMenu(chb_menu->isChecked());
    c.SetMenuList(m_menu->toPlainText().split(u'\n', Qt::SkipEmptyParts));
    c.SetIsMemo(chb_memo->isChecked());
    c.SetStrings(m_strings->toPlainText().split(u'\n', Qt::SkipEmptyParts));
    // Comparing with the formula as opened means a formula changed elsewhere while the dialog was
    // open is not overwritten unless this text was edited.
    if (m_formula_edit->toPlainText() != m_formula)
        c.SetFormula(m_formula_edit->toPlainText());
    if (m_admin) {
        c.SetGrouped(chb_grouped->isChecked());
        // The tree name is stored as a single backslash when checked and as an empty string
        // otherwise.
        c.SetGroupedTreeName(chb_grouped_tree->isChecked() ? u"\\"_s : QString());
        c.SetSumed(chb_sumed->isChecked());
        c.SetSumedMultColName(cb_sumed_mult->currentText());
        c.SetSumedProc(chb_sumed_proc->isChecked());
        c.SetSumedProcCol(cb_sumed_proc_col->currentText());
        c.SetSumedAVG(chb_sumed_avg->isChecked());
    }
    // Visibility last: it may move the column.
    c.SetVisible(chb_visible->isChecked());
    m_view->viewport()->update();
    return true;
}

void TMGColumnPropertiesForm::accept()
{
    bool applied = false;
    // applied stays false unless Apply returns true, so the dialog stays open on refusal or on
    // anything guarded catches.
    guarded([&] { applied = Apply(); }, this);
    if (applied)
        QDialog::accept();
}

void ShowColumnProperties(TMGColumn *column, TMGView *view, bool admin)
{
    // The dialog lives on the stack, and exec() blocks until it is closed.
    TMGColumnPropertiesForm form(column, view, admin);
    form.exec();
}

} // namespace rp::grid
