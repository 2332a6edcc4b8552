#include "app/loginform.h"

#include "app/dictionaries.h"
#include "app/statusline.h"
#include "app/update.h"
#include "app/usercontext.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/hosts.h"
#include "db/query.h"
#include "db/server.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"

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

using rp::db::Connection;
using rp::db::DbError;
using rp::db::Query;

namespace {
const QString kConnect = QStringLiteral("З'єднання з сервером ...");
const QString kVersion = QStringLiteral("Перевірка оновлень ... ");
const QString kCheck = QStringLiteral("Перевірка логіну та паролю ... ");
const QString kAccount = QStringLiteral("Завантаження даних користувача ... ");
const QString kDbError = QStringLiteral("Помилка з'єднання з базою ");
} // namespace

QString upperLatin(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

TLoginForm::TLoginForm(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Вхід"));
    setFixedSize(520, 320);

    auto makeButton = [this](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    SpeedButton2 = makeButton(QStringLiteral("SpeedButton2"), QStringLiteral("_"), QStringLiteral("Звернути"));
    SpeedButton1 = makeButton(QStringLiteral("SpeedButton1"), QStringLiteral("X"), QStringLiteral("Закрити"));
    SpeedButton3 = makeButton(QStringLiteral("SpeedButton3"), QStringLiteral("Вхід"), QString());
    SpeedButton3->setAutoRaise(false);
    SpeedButton3->setMinimumSize(110, 30);
    SpeedButton3->setStyleSheet(QStringLiteral(
        "QToolButton { background: #1f6fb2; color: white; border-radius: 4px; font-weight: bold; }"
        "QToolButton:disabled { background: #7d9bb5; color: #dde6ee; }"));
    for (QToolButton *b : {SpeedButton1, SpeedButton2})
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; padding: 2px 8px; }"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("Введіть логін"));
    Edit1->setToolTip(QStringLiteral("Введіть логін"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setPlaceholderText(QStringLiteral("Введіть пароль"));
    Edit2->setToolTip(QStringLiteral("Введіть пароль"));

    Label1 = new QLabel(QStringLiteral("Введіть логін та пароль ..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setStyleSheet(QStringLiteral("color: #cfe3f5;"));

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setMaximumHeight(10);
    Gauge1->hide();

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(SpeedButton2);
    top->addWidget(SpeedButton1);

    auto *fields = new QVBoxLayout;
    auto *caption = [this](const QString &t) {
        auto *l = new QLabel(t, this);
        l->setStyleSheet(QStringLiteral("color: white;"));
        return l;
    }(QStringLiteral("Логін"));
    fields->addWidget(caption);
    fields->addWidget(Edit1);
    auto *caption2 = new QLabel(QStringLiteral("Пароль"), this);
    caption2->setStyleSheet(QStringLiteral("color: white;"));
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
    connect(Edit1, &QLineEdit::returnPressed, this, &TLoginForm::Login);
    connect(Edit2, &QLineEdit::returnPressed, this, &TLoginForm::Login);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        showMinimized();
        if (parentWidget())
            parentWidget()->window()->showMinimized();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        rp::requestTermination();
        reject();
    });
}

void TLoginForm::showEvent(QShowEvent *event)
{
    Label4->setText(QStringLiteral("Версія:  ") + userContext().PROGRAM_VERSION);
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
    jaw.addRect(QRectF(-6, -84, 12, 22));
    p.save();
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
    p.drawText(QRectF(20, 228, 240, 40), Qt::AlignCenter, QStringLiteral("Ривен Портал"));
}

void TLoginForm::status(const QString &text)
{
    emit StatusChanged(text);
    showStatus(Label1, text);
}

void TLoginForm::Login()
{
    if (!SpeedButton3->isEnabled())
        return;
    UserContext &uc = userContext();
    // Step 1: Ctrl held picks the internal address.
    uc.SERVER_HOST = rp::ctrlHeld() ? rp::db::internalServerHost() : rp::db::vendorServerHost();
    const QString login = upperLatin(Edit1->text());
    Edit1->setText(login);
    const QString password = Edit2->text();
    SpeedButton3->setEnabled(false);

    Outcome outcome = Outcome::Idle;
    // Any statement that fails without a status of its own ends up here; the
    // window becomes usable again instead of leaving only "_" and "X".
    rp::guarded([&] { outcome = runSequence(login, password); }, this);
    SpeedButton3->setEnabled(outcome != Outcome::Stopped);
    if (outcome == Outcome::Success)
        accept();
}

TLoginForm::Outcome TLoginForm::runSequence(const QString &login, const QString &password)
{
    if (!connectToServer())
        return Outcome::Idle;
    if (Outcome o = checkVersion(); o != Outcome::Success)
        return o;
    if (Outcome o = checkLogin(login, password); o != Outcome::Success)
        return o;
    if (Outcome o = loadAccount(login, password); o != Outcome::Success)
        return o;
    loadOwnClientRow();

    status(QStringLiteral("Завантаження довідників ..."));
    loadDictionaries(Label1, Gauge1);
    Gauge1->hide();
    rp::pause(1000);

    checkClock();
    recordLogin(login, password, true);
    if (login == upperLatin(password))
        applyPasswordRule(login, password);

    status(QStringLiteral("Завантаження програми ..."));
    rp::pause(1000);
    return Outcome::Success;
}

bool TLoginForm::connectToServer()
{
    Connection &c = Connection::main();
    c.close();
    status(kConnect);
    try {
        c.open(userContext().SERVER_HOST);
    } catch (const DbError &) {
        status(kConnect + QStringLiteral(" Помилка! Перевірте наявність інтернету"));
        return false;
    }
    status(kConnect + QStringLiteral(" Успішно!"));
    rp::pause(1000);
    return true;
}

TLoginForm::Outcome TLoginForm::checkVersion()
{
    status(kVersion);
    Query q(QStringLiteral("select count(id) from m_program where version>:version"));
    q.bind(QStringLiteral("version"), userContext().PROGRAM_VERSION).exec();
    const qint64 newer = q.next() ? q.integer(QStringLiteral("COUNT")) : 0;
    q.close();
    if (newer < 1) {
        status(kVersion + QStringLiteral("не знайдено "));
        rp::pause(500);
        return Outcome::Success;
    }
    status(kVersion);
    if (!downloadInstaller(Label1, Gauge1))
        return Outcome::Idle;
    startInstaller();
    return Outcome::Stopped;
}

TLoginForm::Outcome TLoginForm::checkLogin(const QString &login, const QString &password)
{
    status(kCheck);
    qint64 cid = 0;
    try {
        Query q(QStringLiteral("select count (id) as cid from region_user where name=:login and pass=:pass"));
        q.bind(QStringLiteral("login"), login).bind(QStringLiteral("pass"), password).exec();
        cid = q.next() ? q.integer(QStringLiteral("CID")) : 0;
    } catch (const DbError &) {
        status(kCheck + kDbError);
        return Outcome::Idle;
    }
    if (cid == 0) {
        status(kCheck + QStringLiteral("Помилка! Даних не знайдено."));
        SpeedButton3->setEnabled(true);
        recordLogin(login, password, false);
        return Outcome::Idle;
    }
    if (cid == 1) {
        status(kCheck + QStringLiteral("Успішно!"));
        rp::pause(1000);
    }
    return Outcome::Success;
}

TLoginForm::Outcome TLoginForm::loadAccount(const QString &login, const QString &password)
{
    status(kAccount);
    UserContext &uc = userContext();
    try {
        Query q(QStringLiteral(
            "select c.nacinka,c.k1,c.k2,r.id,r.access_level,r.is_active,r.comment,r.client_cod,r.adres,r.fio,"
            "c.dyrector,c.np_pdv,c.name,r.db_name from region_user r,client c where  c.id=r.client_cod and "
            "r.id =(select id from region_user where name=:login and pass=:pass)"));
        q.bind(QStringLiteral("login"), login).bind(QStringLiteral("pass"), password).exec();
        // No row (an account whose point is missing) reads as an inactive account.
        if (!q.next() || q.integer(QStringLiteral("IS_ACTIVE")) != 1) {
            status(kAccount + QStringLiteral("Ваш аккаунт заблоковано! Зверніться до адміністратора."));
            return Outcome::Idle;
        }
        uc.LOGIN = login;
        uc.COMMENT = q.text(QStringLiteral("COMMENT"));
        uc.ID = q.text(QStringLiteral("ID"));
        uc.CLIENT_COD = q.text(QStringLiteral("CLIENT_COD"));
        uc.ADRES = q.text(QStringLiteral("ADRES"));
        uc.FIO = q.text(QStringLiteral("FIO"));
        uc.DYRECTOR = q.text(QStringLiteral("DYRECTOR"));
        uc.NP_PDV = q.text(QStringLiteral("NP_PDV"));
        uc.NAME = q.text(QStringLiteral("NAME"));
        uc.ACCESS_LEVEL = q.text(QStringLiteral("ACCESS_LEVEL"));
        uc.K1 = q.number(QStringLiteral("K1"));
        uc.K2 = q.number(QStringLiteral("K2"));
        uc.NACINKA = q.number(QStringLiteral("NACINKA"));
        uc.DB_NAME = q.text(QStringLiteral("DB_NAME"));
    } catch (const DbError &) {
        status(kAccount + kDbError);
        return Outcome::Idle;
    }
    return Outcome::Success;
}

void TLoginForm::loadOwnClientRow()
{
    UserContext &uc = userContext();
    Query q(QStringLiteral("select id,group_cod from client where name=:fio"));
    q.bind(QStringLiteral("fio"), uc.FIO).exec();
    if (q.next()) {
        uc.USER_CLIENT_ID = q.text(QStringLiteral("ID"));
        uc.GROUP_COD = q.integer(QStringLiteral("GROUP_COD"));
    } else {
        uc.USER_CLIENT_ID.clear();
        uc.GROUP_COD = 0;
    }
    status(kAccount + QStringLiteral("Успішно!"));
    rp::pause(500);
}

void TLoginForm::checkClock()
{
    status(QStringLiteral("Перевірка дати ..."));
    const QDateTime here = rp::Clock::now();
    Query q(QStringLiteral("select current_timestamp from RDB$DATABASE"));
    q.exec();
    q.next();
    // Through its text, as the workstation shows it: whole seconds.
    const QDateTime server = rp::Formats::textToDateTime(q.text(QStringLiteral("CURRENT_TIMESTAMP")));
    q.close();
    const qint64 seconds = qAbs(server.msecsTo(here)) / 1000;
    if (seconds > 180) {
        rp::showMessage(QStringLiteral("Дата на Вашому комп'ютері відрізняється з датою на сервері.\n"
                                       "Оновіть дату на вашому комп'ютері.\n"
                                       "Робота ЗАБОРОНЕНА! Програма закриється автоматично!"),
                        QStringLiteral("Помилка дати"), rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        rp::requestTermination();
    }
}

void TLoginForm::recordLogin(const QString &login, const QString &password, bool success)
{
    const QString address = rp::db::clientAddress();
    Query q(QStringLiteral("insert into mhistory values(NULL,:login,:pass,:data,:ip,:result,:user_cod)"));
    q.bind(QStringLiteral("login"), login)
        .bind(QStringLiteral("pass"), password)
        .bind(QStringLiteral("data"), rp::Clock::now())
        .bind(QStringLiteral("ip"), address)
        .bind(QStringLiteral("result"), success ? 1 : 0)
        .bind(QStringLiteral("user_cod"), success ? userContext().ID.toLongLong() : 0)
        .exec();
    Connection::main().commit();
}

void TLoginForm::applyPasswordRule(const QString &login, const QString &)
{
    Query q(QStringLiteral("select count(id) from mhistory where login=:login"));
    q.bind(QStringLiteral("login"), login).exec();
    const qint64 n = q.next() ? q.integer(QStringLiteral("COUNT")) : 0;
    q.close();
    rp::showMessage(QStringLiteral("ОБОВ'ЯЗКОВО змініть пароль після запуску програми !\n"
                                   "У Вас залишилось %1 спроб, щоб змінити пароль.\n"
                                   "Користувач->Інформація про клієнта->Змінити пароль")
                        .arg(6 - n),
                    QStringLiteral("ЗМІНІТЬ ПАРОЛЬ. ДОСТУП МОЖЕ БУТИ ЗАБЛОКОВАНО!!!"), rp::MsgIcon::Warning,
                    rp::MsgButtons::Ok, this);
    if (n > 5) {
        Query block(QStringLiteral("update region_user set is_active=0 where id=:id"));
        block.bind(QStringLiteral("id"), userContext().ID).exec();
        Connection::main().commit();
        rp::showMessage(QStringLiteral("Ви використали усі спроби зміни паролю \n"
                                       "Зверніться до адміністратора. Програма буде закрита!"),
                        QStringLiteral("Доступ заблоковано"), rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
        rp::requestTermination();
    }
}
