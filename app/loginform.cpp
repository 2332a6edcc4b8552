/*
 * Implements the frameless login dialog and its sequence of server steps. Login disables "Вхід",
 * runs runSequence inside rp::guarded and maps the Outcome. Success accepts the dialog, Stopped
 * with termination requested ends it as Rejected, and Idle leaves it open with the button enabled.
 * runSequence calls connect, version check, login check, account load, own client row,
 * dictionaries, clock check, login record and password rule in that order, and each step reports
 * through status, which emits StatusChanged and updates Label1. m_closing is shared by
 * closeButton, reject and Login, so that only "X" closes the window.
 */
#include "app/loginform.h"

#include "app/statusline.h"
#include "app/update.h"
#include "session/account.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/hosts.h"
#include "db/query.h"
#include "db/server.h"
#include "grid/win1251.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/signals.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using rp::db::Connection;
using rp::db::DbError;
using rp::db::Query;

namespace {
// These are step prefixes: each step appends its result to the text it first showed, such as
// kConnect plus " Успішно!".
const QString kConnect = u"З'єднання з сервером ..."_s;
const QString kVersion = u"Перевірка оновлень ... "_s;
const QString kCheck = u"Перевірка логіну та паролю ... "_s;
const QString kAccount = u"Завантаження даних користувача ... "_s;
const QString kDbError = u"Помилка з'єднання з базою "_s;
} // namespace

QString upperLatin(const QString &text)
{
    QString out = text;
    // Only a-z shift down by 32 to A-Z, so "ivan_ї" becomes "IVAN_ї" and Cyrillic and other
    // characters stay untouched.
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

bool clockDiffers(const QDateTime &workstation, const QDateTime &server)
{
    if (!workstation.isValid() || !server.isValid())
        return true;
    // As times, not through their texts: a 12-hour format ("2:23:37 PM")
    // does not read back, and an unread time must not pass as "no difference".
    QDateTime serverSeconds = server;
    // This drops the server's milliseconds, so 14:23:37.900 becomes 14:23:37.000.
    serverSeconds.setTime(QTime(server.time().hour(), server.time().minute(), server.time().second()));
    // Integer division truncates the difference. A workstation at 14:26:38.100 against that server
    // time is 181100 ms, or 181 seconds, which is over 180 and differs; at 14:26:37.999 it is 180
    // seconds and passes.
    return qAbs(serverSeconds.msecsTo(workstation)) / 1000 > 180;
}

namespace {
// A text as the columns can hold it: characters outside the code page as
// "?", no longer than the column.
QString storable(const QString &text)
{
    // The text is cut to kLoginWidth characters first, then sent through the code page and back,
    // so characters it cannot map come back as they would be stored.
    return rp::grid::fromWin1251(rp::grid::toWin1251(text.left(kLoginWidth)));
}
} // namespace

TLoginForm::TLoginForm(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(u"LoginForm"_s);
    setWindowTitle(u"Вхід"_s);
    setFixedSize(520, 320);

    // Shared setup for the three buttons; "Вхід" later turns autoRaise off so it looks like a
    // filled button.
    auto makeButton = [this](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    SpeedButton2 = makeButton(u"SpeedButton2"_s, u"_"_s, u"Звернути"_s);
    SpeedButton1 = makeButton(u"SpeedButton1"_s, u"X"_s, u"Закрити"_s);
    SpeedButton3 = makeButton(u"SpeedButton3"_s, u"Вхід"_s, QString());
    SpeedButton3->setAutoRaise(false);
    SpeedButton3->setMinimumSize(110, 30);
    // A style sheet hides the style's focus frame: each button draws its own.
    SpeedButton3->setStyleSheet(u"QToolButton { background: #1f6fb2; color: white; border-radius: 4px; font-weight: bold;"
        " border: 2px solid #1f6fb2; }"
        "QToolButton:focus { border: 2px solid #ffd54a; }"
        "QToolButton:disabled { background: #7d9bb5; color: #dde6ee; border-color: #7d9bb5; }"_s);
    for (QToolButton *b : {SpeedButton1, SpeedButton2})
        b->setStyleSheet(u"QToolButton { color: white; font-weight: bold; padding: 2px 8px; border: 2px solid transparent; }"
                         "QToolButton:focus { border: 2px solid #ffd54a; border-radius: 3px; }"_s);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setPlaceholderText(u"Введіть логін"_s);
    Edit1->setToolTip(u"Введіть логін"_s);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(u"Edit2"_s);
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setPlaceholderText(u"Введіть пароль"_s);
    Edit2->setToolTip(u"Введіть пароль"_s);
    // The fields stop at the column width, so typed text never exceeds what the login and password
    // columns take.
    for (QLineEdit *e : {Edit1, Edit2})
        e->setMaxLength(kLoginWidth);

    Label1 = new QLabel(u"Введіть логін та пароль ..."_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    Label1->setStyleSheet(u"color: white;"_s);
    Label4 = new QLabel(this);
    Label4->setObjectName(u"Label4"_s);
    Label4->setStyleSheet(u"color: #cfe3f5;"_s);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(u"Gauge1"_s);
    Gauge1->setTextVisible(false);
    Gauge1->setMaximumHeight(10);
    // The bar stays hidden until the dictionaries load or an installer downloads.
    Gauge1->hide();

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton1);

    auto *fields = new QVBoxLayout;
    auto *caption = [this](const QString &t) {
        auto *l = new QLabel(t, this);
        l->setStyleSheet(u"color: white;"_s);
        return l;
    }(u"Логін"_s);
    fields->addWidget(caption);
    fields->addWidget(Edit1);
    auto *caption2 = new QLabel(u"Пароль"_s, this);
    caption2->setStyleSheet(u"color: white;"_s);
    fields->addWidget(caption2);
    fields->addWidget(Edit2);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(SpeedButton3);
    fields->addLayout(buttonRow);

    auto *body = new QHBoxLayout;
    body->addSpacing(250); // the picture's side
    body->addLayout(fields, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 6, 14, 12);
    root->addLayout(top);
    root->addLayout(body);
    root->addStretch();
    root->addWidget(Gauge1);
    root->addWidget(Label1);
    root->addWidget(Label4);

    connect(SpeedButton3, &QToolButton::clicked, this, &TLoginForm::Login);
    // Enter in either field and a click on "Вхід" all run Login, whose enabled check blocks a
    // second run.
    connect(Edit1, &QLineEdit::returnPressed, this, &TLoginForm::Login);
    connect(Edit2, &QLineEdit::returnPressed, this, &TLoginForm::Login);
    // Minimising also minimises the parent's window, so no part of the program stays visible.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        showMinimized();
        if (parentWidget())
            parentWidget()->window()->showMinimized();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TLoginForm::closeButton);

    // Login, password, "Вхід", then "_" and "X": Space on "_" minimises,
    // so it must not come right after the password.
    for (QToolButton *b : {SpeedButton3, SpeedButton2, SpeedButton1})
        b->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, SpeedButton3);
    setTabOrder(SpeedButton3, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton1);
}

void TLoginForm::reject()
{
    // Escape and close requests from the window system arrive here, and they take effect only
    // after closeButton has set m_closing.
    if (m_closing)
        QDialog::reject();
}

void TLoginForm::closeButton()
{
    // The flag is set before rejecting, so a Login still running on the stack sees it and neither
    // accepts nor closes the dialog again.
    m_closing = true;
    rp::requestTermination();
    QDialog::reject();
    // During an attempt the sequence stops after the step it is in; the
    // program ends then. Nothing of it stays on the screen meanwhile.
    if (parentWidget())
        parentWidget()->window()->hide();
}

void TLoginForm::showEvent(QShowEvent *event)
{
    Label4->setText(u"Версія:  "_s + userContext().PROGRAM_VERSION);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Edit1->setFocus();
    QDialog::showEvent(event);
}

void TLoginForm::paintEvent(QPaintEvent *)
{
    // The background picture: a deep blue field with the network's mark, a
    // phone with a wrench, on the left.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, width(), height());
    bg.setColorAt(0, QColor(0x0d, 0x3b, 0x66));
    bg.setColorAt(1, QColor(0x12, 0x5e, 0x8a));
    p.fillRect(rect(), bg);

    // The phone body sits at (60, 60) and is 90 x 160. Its screen is inset 10 at the sides, 20 at
    // the top and 40 at the bottom, and the home button sits 20 above its bottom edge.
    const QRectF phone(60, 60, 90, 160);
    p.setPen(QPen(QColor(0xe8, 0xf1, 0xf8), 4));
    p.setBrush(QColor(0x1b, 0x4f, 0x7d));
    p.drawRoundedRect(phone, 14, 14);
    p.setBrush(QColor(0x9e, 0xd0, 0xf0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(phone.adjusted(10, 20, -10, -40), 4, 4);
    p.setBrush(QColor(0xe8, 0xf1, 0xf8));
    p.drawEllipse(QPointF(phone.center().x(), phone.bottom() - 20), 8, 8);

    QPainterPath wrench;
    wrench.addRoundedRect(QRectF(-6, -60, 12, 90), 5, 5);
    wrench.addEllipse(QPointF(0, -62), 18, 18);
    QPainterPath jaw;
    // The jaw rect cuts a 12-wide slot from y -84 to -62 out of the top of the round head, leaving
    // an open wrench end.
    jaw.addRect(QRectF(-6, -84, 12, 22));
    p.save();
    // The wrench is placed right of the phone at (165, 175) and turned 35 degrees clockwise.
    p.translate(165, 175);
    p.rotate(35);
    p.setBrush(QColor(0xf2, 0xa9, 0x00));
    p.drawPath(wrench.subtracted(jaw));
    p.restore();

    QFont f = font();
    f.setPointSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(20, 228, 240, 40), Qt::AlignCenter, u"Ривен Портал"_s);
}

void TLoginForm::status(const QString &text)
{
    // The signal goes out before the label is updated, so listeners get each text in the order it
    // is shown.
    emit StatusChanged(text);
    showStatus(Label1, text);
}

void TLoginForm::Login()
{
    // A second run is ignored while a sequence runs: the steps process events, so another Enter or
    // click can arrive mid-sequence.
    if (!SpeedButton3->isEnabled())
        return;
    UserContext &uc = userContext();
    // Step 1: Ctrl held picks the internal address.
    uc.SERVER_HOST = rp::ctrlHeld() ? rp::db::internalServerHost() : rp::db::vendorServerHost();
    // The login is upper-cased and written back into the field, so the user sees the exact form
    // that is checked.
    const QString login = upperLatin(Edit1->text());
    Edit1->setText(login);
    const QString password = Edit2->text();
    SpeedButton3->setEnabled(false);

    // The outcome starts as Idle, so a step that throws out to rp::guarded leaves the button
    // re-enabled.
    Outcome outcome = Outcome::Idle;
    // Any statement that fails without a status of its own ends up here; the
    // window becomes usable again instead of leaving only "_" and "X".
    rp::guarded([&] { outcome = runSequence(login, password); }, this);
    // Stopped keeps "Вхід" disabled, while Idle and Success re-enable it.
    SpeedButton3->setEnabled(outcome != Outcome::Stopped);
    if (m_closing)
        return; // already rejected by "X"
    if (outcome == Outcome::Success)
        accept();
    else if (outcome == Outcome::Stopped && rp::terminationRequested())
        done(Rejected); // the installer runs: the program ends
}

TLoginForm::Outcome TLoginForm::runSequence(const QString &login, const QString &password)
{
    // Until the clock check nothing in the sequence asks to end the
    // program: a request by then came from outside ("X", a logout), and
    // the sequence goes no further than the step it is in.
    const auto ending = [] { return rp::terminationRequested(); };
    if (!connectToServer() || ending())
        return Outcome::Idle;
    // This turns a successful step into Idle when termination was requested during it, so the
    // sequence does not move on. Idle and Stopped pass through unchanged.
    const auto after = [&](Outcome o) { return o == Outcome::Success && ending() ? Outcome::Idle : o; };
    if (Outcome o = after(checkVersion()); o != Outcome::Success)
        return o;
    if (Outcome o = after(checkLogin(login, password)); o != Outcome::Success)
        return o;
    if (Outcome o = after(loadAccount(login, password)); o != Outcome::Success)
        return o;
    // This step has no outcome of its own, so its failures propagate to rp::guarded in Login.
    loadOwnClientRow();
    if (ending())
        return Outcome::Idle;

    status(u"Завантаження довідників ..."_s);
    Gauge1->show();
    loadDictionaries([this](const QString &text, int position, int total) {
        // The range is reset only when the total changes. Using total - 1 lets the last position
        // reach the maximum, and a total of 0 gives 0..0.
        if (Gauge1->maximum() != qMax(total - 1, 0))
            Gauge1->setRange(0, qMax(total - 1, 0));
        Gauge1->setValue(position);
        // A new text goes through the same path as status; an unchanged one only processes events,
        // which keeps the window responsive.
        if (Label1->text() != text) {
            emit StatusChanged(text);
            showStatus(Label1, text);
        } else {
            QCoreApplication::processEvents();
        }
    });
    Gauge1->hide();
    rp::pause(1000);
    if (ending())
        return Outcome::Idle;

    // From here on ending() is no longer checked, so a termination requested by checkClock or
    // applyPasswordRule does not change the Success returned below.
    checkClock();
    recordLogin(login, password, true);
    // The rule applies when the password, upper-cased the same way, equals the login: login "IVAN"
    // with password "ivan" qualifies.
    if (login == upperLatin(password))
        applyPasswordRule(login, password);

    status(u"Завантаження програми ..."_s);
    rp::pause(1000);
    return Outcome::Success;
}

bool TLoginForm::connectToServer()
{
    Connection &c = Connection::main();
    // The connection is closed first, so a repeated attempt opens a fresh one to the host chosen
    // in Login.
    c.close();
    status(kConnect);
    try {
        c.open(userContext().SERVER_HOST);
    } catch (const DbError &) {
        status(kConnect + u" Помилка! Перевірте наявність інтернету"_s);
        return false;
    }
    // The client library takes the termination signals on its first
    // connect; the program's own way out is put back.
    rp::reclaimTerminationSignals();
    status(kConnect + u" Успішно!"_s);
    rp::pause(1000);
    return true;
}

TLoginForm::Outcome TLoginForm::checkVersion()
{
    status(kVersion);
    if (rp::session::newerVersionCount(userContext().PROGRAM_VERSION) < 1) {
        status(kVersion + u"не знайдено "_s);
        rp::pause(500);
        return Outcome::Success;
    }
    status(kVersion);
    // A failed download returns Idle, which re-enables "Вхід" so the user can retry.
    if (!downloadInstaller(Label1, Gauge1))
        return Outcome::Idle;
    // An installer that cannot be started is reported; the user may try again.
    return startInstaller() ? Outcome::Stopped : Outcome::Idle;
}

TLoginForm::Outcome TLoginForm::checkLogin(const QString &login, const QString &password)
{
    status(kCheck);
    qint64 cid = 0;
    try {
        // This is the number of matching accounts, and only 0 counts as a failure.
        cid = rp::session::accountCount(login, password);
    } catch (const DbError &e) {
        // A text the columns cannot hold (too long, or a character outside
        // the code page) belongs to no account: a wrong login, not a fault.
        if (!e.isTruncation() && !e.isTransliteration()) {
            status(kCheck + kDbError);
            return Outcome::Idle;
        }
    }
    // A truncation or transliteration error leaves cid at 0, so it also lands here as a wrong
    // login.
    if (cid == 0) {
        status(kCheck + u"Помилка! Даних не знайдено."_s);
        SpeedButton3->setEnabled(true);
        // The failed attempt is recorded with success false, which stores user id 0.
        recordLogin(login, password, false);
        return Outcome::Idle;
    }
    // Only exactly one match shows the success status; a larger count passes silently.
    if (cid == 1) {
        status(kCheck + u"Успішно!"_s);
        rp::pause(1000);
    }
    return Outcome::Success;
}

TLoginForm::Outcome TLoginForm::loadAccount(const QString &login, const QString &password)
{
    status(kAccount);
    UserContext &uc = userContext();
    try {
        // A false result means the account was found but is blocked, while a DbError is reported
        // as a database connection fault.
        if (!rp::session::loadAccount(login, password, uc)) {
            status(kAccount + u"Ваш аккаунт заблоковано! Зверніться до адміністратора."_s);
            return Outcome::Idle;
        }
    } catch (const DbError &) {
        status(kAccount + kDbError);
        return Outcome::Idle;
    }
    return Outcome::Success;
}

void TLoginForm::loadOwnClientRow()
{
    // There is no try here, so a DbError leaves runSequence and reaches rp::guarded in Login with
    // the outcome still Idle.
    rp::session::loadOwnClientRow(userContext());
    status(kAccount + u"Успішно!"_s);
    rp::pause(500);
}

void TLoginForm::checkClock()
{
    status(u"Перевірка дати ..."_s);
    const QDateTime here = rp::Clock::now();
    // A server time that cannot be read also counts as a difference, through clockDiffers.
    if (clockDiffers(here, rp::db::serverTimestamp())) {
        rp::showMessage(u"Дата на Вашому комп'ютері відрізняється з датою на сервері.\n"
                                       "Оновіть дату на вашому комп'ютері.\n"
                                       "Робота ЗАБОРОНЕНА! Програма закриється автоматично!"_s,
                        u"Помилка дати"_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        // Termination is requested only once showMessage has returned.
        rp::requestTermination();
    }
}

void TLoginForm::recordLogin(const QString &login, const QString &password, bool success)
{
    // Both texts pass through storable so they fit the columns. The user id is sent only for a
    // successful login; failures store 0.
    rp::session::recordLogin(storable(login), storable(password), rp::Clock::now(), rp::db::clientAddress(), success,
                             success ? userContext().ID.toLongLong() : 0);
}

void TLoginForm::applyPasswordRule(const QString &login, const QString &)
{
    // n is the account's login count, and the message shows 6 - n attempts left: n = 4 shows 2,
    // and n = 6 shows 0 and then blocks.
    const qint64 n = rp::session::loginCount(login);
    rp::showMessage(u"ОБОВ'ЯЗКОВО змініть пароль після запуску програми !\n"
                                   "У Вас залишилось %1 спроб, щоб змінити пароль.\n"
                                   "Користувач->Інформація про клієнта->Змінити пароль"_s
                        .arg(6 - n),
                    u"ЗМІНІТЬ ПАРОЛЬ. ДОСТУП МОЖЕ БУТИ ЗАБЛОКОВАНО!!!"_s, rp::MsgIcon::Warning,
                    rp::MsgButtons::Ok, this);
    // Beyond five logins the account is blocked on the server and termination is requested.
    if (n > 5) {
        rp::session::blockAccount(userContext().ID);
        rp::showMessage(u"Ви використали усі спроби зміни паролю \n"
                                       "Зверніться до адміністратора. Програма буде закрита!"_s,
                        u"Доступ заблоковано"_s, rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        rp::requestTermination();
    }
}
