/*
 * Asks how a tree table is printed: the whole tree, the current level, or the branch below the
 * selection, and how many levels deep. Choice reads the widgets into a TMGTreePrint. accept lets
 * the dialog close only when Choice succeeds, and Ask runs the dialog and reads the choice again
 * for the caller.
 */
#include "grid/view/mgtreeprintdialog.h"

#include "platform/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {
const QString kAllLevels = u"Всі"_s;
}

TMGTreePrintDialog::TMGTreePrintDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TMGTreePrintDialog"_s);
    setWindowTitle(u"Вибір варіанту друку таблиці"_s);
    rb_all = new QRadioButton(u"Все дерево"_s, this);
    rb_all->setObjectName(u"rb_all"_s);
    rb_level = new QRadioButton(u"Поточний рівень"_s, this);
    rb_level->setObjectName(u"rb_level"_s);
    rb_branch = new QRadioButton(u"Вибрану вітку вниз"_s, this);
    rb_branch->setObjectName(u"rb_branch"_s);
    rb_all->setChecked(true);
    cb_levels = new QComboBox(this);
    cb_levels->setObjectName(u"cb_levels"_s);
    cb_levels->setEditable(true);
    // Editable, so any count may be typed; "Всі" and a blank text both mean no limit.
    cb_levels->addItems({kAllLevels, u"2"_s, u"3"_s});

    auto *levels = new QFormLayout;
    levels->addRow(u"К-ть рівнів:"_s, cb_levels);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"b_ok"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Скасувати"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"b_cancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rb_all);
    layout->addWidget(rb_level);
    layout->addWidget(rb_branch);
    layout->addLayout(levels);
    layout->addWidget(buttons);
    for (QRadioButton *rb : {rb_all, rb_level, rb_branch})
        connect(rb, &QRadioButton::toggled, this, &TMGTreePrintDialog::updateLevels);
    // Sets the box's state for the initial choice, since no toggle has fired yet.
    updateLevels();
}

void TMGTreePrintDialog::updateLevels()
{
    // A single level has no depth to limit.
    cb_levels->setEnabled(!rb_level->isChecked());
}

bool TMGTreePrintDialog::Choice(TMGTreePrint &choice)
{
    choice.kind = rb_level->isChecked() ? TMGTreePrint::CurrentLevel
                  : rb_branch->isChecked() ? TMGTreePrint::Branch
                                           : TMGTreePrint::WholeTree;
    // 0 stands for no limit, and it is what the current level always gets.
    choice.levels = 0;
    if (choice.kind == TMGTreePrint::CurrentLevel)
        return true;
    const QString text = cb_levels->currentText().trimmed();
    // "всі" in any case matches too.
    if (text.isEmpty() || text.compare(kAllLevels, Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int levels = text.toInt(&ok);
    // Example: "3" gives 3, while "0", "-2" or "2.5" show the message and keep the dialog open.
    if (!ok || levels < 1) {
        showMessage(u"Кількість рівнів повинна бути цілим числом більше 0"_s, u"Помилка"_s, MsgIcon::Error,
                    MsgButtons::Ok, this);
        cb_levels->setFocus();
        return false;
    }
    choice.levels = levels;
    return true;
}

void TMGTreePrintDialog::accept()
{
    // A throwaway result: only the check matters here.
    TMGTreePrint choice;
    if (Choice(choice))
        QDialog::accept();
}

bool TMGTreePrintDialog::Ask(QWidget *parent, TMGTreePrint &choice)
{
    TMGTreePrintDialog dialog(parent);
    // Short-circuit: on cancel, `choice` is left untouched. After OK the widgets are as accept
    // validated them, so this second Choice succeeds without a message.
    return dialog.exec() == QDialog::Accepted && dialog.Choice(choice);
}

} // namespace rp::grid
