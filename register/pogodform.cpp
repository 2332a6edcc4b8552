/*
 * Fills and runs the price-approval dialog. Open creates the window and calls Fill. Fill takes the
 * order number, model and id from the register's selected row, and the customer, proposed work and
 * price from that order's comment4. Fill shows a message and returns false when the row is gone or
 * the price is unusable. Approve signs a line with the user's name, the shown amount and the
 * current time, and stores it through approvePrice. The dialog closes only when the outcome is
 * Approved. Label10 carries the operation id from Fill to Approve, and Memo2 receives the stored
 * comment.
 */
#include "register/pogodform.h"

#include "db/query.h"
#include "grid/addfields.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "register/approval.h"
#include "register/repairwindows.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a bold, coloured label whose text can be selected with the mouse but not edited.
QLabel *valueLabel(const QString &name, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TPogodForm::TPogodForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TPogodForm"_s);
    setWindowTitle(u"Підтвердити вартість робіт"_s);
    setModal(true);
    resize(460, 330);

    auto *group = new QGroupBox(u"   Дані по замовленню   "_s, this);
    group->setObjectName(u"GroupBox1"_s);
    auto *grid = new QGridLayout(group);
    Label6 = valueLabel(u"Label6"_s, Qt::blue, group);
    Label7 = valueLabel(u"Label7"_s, Qt::blue, group);
    Label8 = valueLabel(u"Label8"_s, Qt::blue, group);
    // The amount is shown in red, while the other values are blue.
    Label9 = valueLabel(u"Label9"_s, Qt::red, group);
    Label10 = new QLabel(group);
    Label10->setObjectName(u"Label10"_s);
    // Label10 is hidden; it only holds the id that Approve reads back.
    Label10->hide();
    Memo1 = new QPlainTextEdit(group);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setReadOnly(true);
    {
        QFont f = Memo1->font();
        f.setBold(true);
        Memo1->setFont(f);
        QPalette p = Memo1->palette();
        p.setColor(QPalette::Text, Qt::blue);
        Memo1->setPalette(p);
    }
    Memo1->setTabChangesFocus(true);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(u"Memo2"_s);
    // Memo2 is hidden; Approve writes the stored repair comment into it.
    Memo2->hide();

    int row = 0;
    auto add = [&](const QString &caption, QWidget *value) {
        grid->addWidget(new QLabel(caption, group), row, 0, Qt::AlignTop);
        grid->addWidget(value, row++, 1);
    };
    add(u"зам.:"_s, Label6);
    add(u"модель:"_s, Label7);
    add(u"клієнт:"_s, Label8);
    add(u"Орієнтований об'єм робіт:"_s, Memo1);
    add(u"СУМА:"_s, Label9);
    grid->setColumnStretch(1, 1);

    b_pogodyty = new QPushButton(u"ПОГОДИТИ"_s, this);
    b_pogodyty->setObjectName(u"b_pogodyty"_s);
    // A scanner's Enter must never approve: the button is neither the
    // default nor made default by the focus.
    b_pogodyty->setAutoDefault(false);
    b_pogodyty->setDefault(false);
    b_close = new QPushButton(u"Відміна/Закрити"_s, this);
    b_close->setObjectName(u"b_close"_s);
    // Neither button is auto-default, so Enter in the dialog presses neither of them.
    b_close->setAutoDefault(false);
    connect(b_pogodyty, &QPushButton::clicked, this, [this] { Approve(); });
    connect(b_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_pogodyty);
    buttons->addWidget(b_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The dialog opens with the focus on the closing button, not on approval.
    b_close->setFocus();
}

bool TPogodForm::Fill(rp::session::RegisterLink &reg)
{
    const QString number = reg.ValueByName(u"n_nakl"_s)->AsString();
    Label6->setText(number);
    Label7->setText(reg.ValueByName(u"model"_s)->AsString());
    Label10->setText(reg.ValueByName(u"id"_s)->AsString());

    // comment4 is read from the order's row with opercode 1, by order number.
    rp::db::Query q(u"select comment4 from operate where n_nakl=:n_nakl and opercode =1"_s);
    q.bind(u"n_nakl"_s, reg.ValueByName(u"n_nakl"_s)->AsInteger()).exec();
    // With no such row, the NotFound text is shown and Open does not show the window.
    if (!q.next()) {
        rp::showMessage(rp::reestr::approveMessage(rp::reestr::ApproveOutcome::NotFound, number), u"Помилка"_s,
                        rp::MsgIcon::Error, rp::MsgButtons::Ok, parentWidget());
        return false;
    }
    const QString comment4 = q.text(u"comment4"_s);
    q.close();
    rp::grid::TAddFields fields;
    fields.SetText(comment4);
    Label8->setText(fields.Values(u"client"_s));
    Memo1->setPlainText(fields.Values(u"worksize"_s));

    // The mark-up comes from the user context. Missing and Unreadable both stop here, each with
    // its own message.
    const rp::reestr::ApprovalPrice price = rp::reestr::approvalPrice(comment4, userContext().NACINKA);
    if (price.kind != rp::reestr::ApprovalPrice::Ok) {
        rp::showMessage(rp::reestr::priceMessage(price, number), u"Помилка"_s, rp::MsgIcon::Error,
                        rp::MsgButtons::Ok, parentWidget());
        return false;
    }
    // This text, including " грн.", is what Approve signs into the repair comment.
    Label9->setText(price.amountText() + u" грн."_s);
    return true;
}

void TPogodForm::Approve()
{
    // A call made while the button is disabled, with a store in progress, does nothing.
    if (!b_pogodyty->isEnabled())
        return;
    b_pogodyty->setEnabled(false);
    Memo2->clear();
    // This value is read only when the guarded block ran; otherwise ran is false and the function
    // returns first.
    rp::reestr::ApproveOutcome outcome = rp::reestr::ApproveOutcome::NotFound;
    const bool ran = rp::guarded(
        [&] {
            // The line carries Label9's text exactly as shown, suffix included.
            const QString line = rp::reestr::approvalLine(userContext().FIO, Label9->text(), rp::Clock::now());
            QString comment;
            // The id comes back from Label10's text; toLongLong gives 0 for text that is not a
            // number.
            outcome = rp::reestr::approvePrice(Label10->text().toLongLong(), line, &comment);
            Memo2->setPlainText(comment);
        },
        this);
    // The button is enabled again whatever happened, so the user can retry after an error message.
    b_pogodyty->setEnabled(true);
    if (!ran)
        return;
    if (outcome != rp::reestr::ApproveOutcome::Approved) {
        rp::showMessage(rp::reestr::approveMessage(outcome, Label6->text()), u"Помилка"_s, rp::MsgIcon::Error,
                        rp::MsgButtons::Ok, this);
        return;
    }
    accept();
}

bool TPogodForm::Open(QWidget *parent, rp::session::RegisterLink &reg)
{
    TPogodForm *w = rp::reestr::newApprovalWindow(parent);
    if (!w->Fill(reg))
        return false;
    // The dialog runs modally; Open returns true whether it was accepted or cancelled.
    w->exec();
    return true;
}
