/*
 * Shows the logged-in account's data read-only and lets the user change the password. The
 * constructor lays out two group boxes and two buttons and hides the password fields; every show
 * refills the fields from userContext and focuses the checkbox. Ticking the checkbox shows the
 * fields and enables the send button, which runs ChangePassword: it checks that the two entries
 * match, are not empty and can be stored, then calls changePassword with the hidden account ID.
 * Only a change that returns a nonzero count ends the program.
 */
#include "app/userinfoform.h"

#include "counter/storedtext.h"
#include "session/account.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "db/query.h"
#include "grid/view/vaedit.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using rp::grid::TVAEdit;

namespace {

// One limit serves as both the field's maximum length and the length storedTextProblem checks.
constexpr int kPasswordLength = 30;

TVAEdit *makeEdit(QWidget *parent, const QString &name, const QString &caption)
{
    auto *e = new TVAEdit(caption, rp::grid::vtString, parent);
    e->setObjectName(name);
    return e;
}

QLineEdit *makePassword(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kPasswordLength);
    return e;
}

QToolButton *makeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(26);
    return b;
}

// One caption width for a column of controls, so their values line up.
void alignCaptions(const QList<TVAEdit *> &edits)
{
    int width = 0;
    for (TVAEdit *e : edits)
        width = qMax(width, QFontMetrics(e->CaptionFont()).horizontalAdvance(e->Caption()) + 10);
    for (TVAEdit *e : edits)
        e->SetCaptionWidth(width);
}

} // namespace

TUserInfoForm::TUserInfoForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"UserInfoForm"_s);
    setWindowTitle(u"Дані клієнта"_s);

    auto *auth = new QGroupBox(u"   Дані по авторизації   "_s, this);
    auth->setObjectName(u"GroupBox1"_s);
    VAEdit1 = makeEdit(auth, u"VAEdit1"_s, u"Логін "_s);
    VAEdit1->SetReadOnly(true);
    // Never shown; it carries the account ID from FillFromUserContext to ChangePassword.
    L_ID = new QLabel(auth);
    L_ID->setObjectName(u"L_ID"_s);
    L_ID->hide();
    CheckBox1 = new QCheckBox(u"Змінити пароль"_s, auth);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    l_new_p = new QLabel(u"Новий пароль"_s, auth);
    l_new_p->setObjectName(u"l_new_p"_s);
    e_new_p = makePassword(auth, u"e_new_p"_s);
    l_new_p2 = new QLabel(u"Повтор нового паролю"_s, auth);
    l_new_p2->setObjectName(u"l_new_p2"_s);
    e_new_p2 = makePassword(auth, u"e_new_p2"_s);
    l_new_p->setBuddy(e_new_p);
    l_new_p2->setBuddy(e_new_p2);

    auto *authLayout = new QGridLayout(auth);
    authLayout->addWidget(VAEdit1, 0, 0, 1, 2);
    authLayout->addWidget(CheckBox1, 1, 0, 1, 2);
    authLayout->addWidget(l_new_p, 2, 0);
    authLayout->addWidget(e_new_p, 2, 1);
    authLayout->addWidget(l_new_p2, 3, 0);
    authLayout->addWidget(e_new_p2, 3, 1);
    authLayout->setColumnStretch(1, 1);

    auto *info = new QGroupBox(u"   Інформація про клієнта   "_s, this);
    info->setObjectName(u"GroupBox2"_s);
    VAEdit5 = makeEdit(info, u"VAEdit5"_s, u"Ім'я та Прізвище"_s);
    VAEdit6 = makeEdit(info, u"VAEdit6"_s, u"Адреса "_s);
    VAEdit7 = makeEdit(info, u"VAEdit7"_s, u"Примітки"_s);
    VAEdit2 = makeEdit(info, u"VAEdit2"_s, u"База :"_s);
    auto *infoLayout = new QVBoxLayout(info);
    // Disabled, so these values cannot be edited here.
    for (TVAEdit *e : {VAEdit5, VAEdit6, VAEdit7, VAEdit2}) {
        e->setEnabled(false);
        infoLayout->addWidget(e);
    }
    alignCaptions({VAEdit1, VAEdit5, VAEdit6, VAEdit7, VAEdit2});

    SpeedButton2 = makeButton(this, u"SpeedButton2"_s, u"Надіслати запит про зміну"_s);
    SpeedButton1 = makeButton(this, u"SpeedButton1"_s, u"Закрити"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton2);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(auth);
    layout->addWidget(info);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    info->setMinimumWidth(440);

    // Starts with the fields hidden and the send button disabled; after this, the checkbox's
    // toggled signal drives the same function.
    showPasswordFields(false);
    connect(CheckBox1, &QCheckBox::toggled, this, &TUserInfoForm::showPasswordFields);
    connect(SpeedButton2, &QToolButton::clicked, this, &TUserInfoForm::ChangePassword);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);
    // Enter goes from the first password to the second and then sends.
    connect(e_new_p, &QLineEdit::returnPressed, e_new_p2, qOverload<>(&QWidget::setFocus));
    connect(e_new_p2, &QLineEdit::returnPressed, this, [this] {
        // The button is enabled only while the fields are shown and no check is running, so Enter
        // sends only when a click could.
        if (SpeedButton2->isEnabled())
            ChangePassword();
    });
}

void TUserInfoForm::showEvent(QShowEvent *event)
{
    // Filled before the base show so the fields hold values at first paint; every show refills
    // them.
    FillFromUserContext();
    QDialog::showEvent(event);
    // What the window is opened for: the password change.
    CheckBox1->setFocus();
}

void TUserInfoForm::FillFromUserContext()
{
    const UserContext &uc = userContext();
    const QList<QPair<TVAEdit *, QString>> values{
        {VAEdit1, uc.LOGIN}, {VAEdit2, uc.DB_NAME}, {VAEdit5, uc.FIO}, {VAEdit6, uc.ADRES}, {VAEdit7, uc.COMMENT}};
    for (const auto &[edit, value] : values) {
        // One string per edit, then index 0 selects it as the shown value.
        edit->SetStrings({value});
        edit->SetItemIndex(0);
    }
    L_ID->setText(uc.ID);
}

// Unticking hides the fields but keeps what was typed into them.
void TUserInfoForm::showPasswordFields(bool show)
{
    for (QWidget *w : std::initializer_list<QWidget *>{l_new_p, e_new_p, l_new_p2, e_new_p2})
        w->setVisible(show);
    // The send button follows the fields, so it is usable only while they are visible.
    SpeedButton2->setEnabled(show);
    if (show)
        e_new_p->setFocus();
}

void TUserInfoForm::ChangePassword()
{
    // Disabled for the whole check, and every failure path below re-enables it before returning.
    SpeedButton2->setEnabled(false);
    const QString password = e_new_p->text();
    const QString error = u"Помилка"_s;
    // Compared before the empty check, so two empty entries match and are then refused as empty.
    if (password != e_new_p2->text()) {
        rp::showMessage(u"Введені паролі різні"_s, error, rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        SpeedButton2->setEnabled(true);
        return;
    }
    if (password.isEmpty()) {
        rp::showMessage(u"Пароль неможе бути пустим"_s, error, rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        SpeedButton2->setEnabled(true);
        return;
    }

    // A password the code page cannot hold is named here instead of being
    // refused by the server with its own error.
    const QString problem = rp::counter::storedTextProblem({{u"Новий пароль"_s, password, kPasswordLength}});
    if (!problem.isEmpty()) {
        rp::showMessage(problem, error, rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        SpeedButton2->setEnabled(true);
        return;
    }

    // Stays 0 unless the guarded call returns a count.
    int changed = 0;
    const bool stored = rp::guarded(
        [&] {
            changed = rp::session::changePassword(L_ID->text(), password);
        },
        this);
    // After a failure the password is as it was; the user may try again.
    if (!stored) {
        SpeedButton2->setEnabled(true);
        return;
    }
    if (changed == 0) {
        // Ending the program now would lock the user out with a password
        // that was never stored.
        rp::showMessage(u"Пароль не змінено: обліковий запис не знайдено. Зверніться до адміністратора."_s,
                        error, rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        SpeedButton2->setEnabled(true);
        return;
    }
    rp::showMessage(u"Пароль успішно змінено\nПрограма завершить роботу.\nЗапустіть та авторизуйтесь знову"_s,
                    u"Увага"_s, rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
    // Termination is requested before the dialog closes, and the send button stays disabled.
    rp::requestTermination();
    accept();
}
