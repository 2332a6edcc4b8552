#include "app/mainform.h"

#include "app/aboutform.h"
#include "app/historyform.h"
#include "app/loginform.h"
#include "app/update.h"
#include "app/usercontext.h"
#include "app/userinfoform.h"
#include "db/connection.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {
const QString kAdminHint = QStringLiteral("Якщо Ви вважаєте це помилкою, зверніться до адміністратора.");
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    userContext().PROGRAM_VERSION = kProgramVersion;
    setWindowTitle(QStringLiteral("Ривен Портал - ") + userContext().PROGRAM_VERSION);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    const int widths[4] = {220, 260, 320, 200};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("Timer1"));
    m_watchdog->setInterval(1000);
    connect(m_watchdog, &QTimer::timeout, this, &TMainForm::tick);

    m_login = new TLoginForm(this);
    buildMenu();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildMenu()
{
    auto add = [this](QMenu *menu, const QString &name, const QString &text, auto &&slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, slot] { rp::guarded([&] { slot(); }, this); });
        return a;
    };

    QMenu *m = menuBar()->addMenu(QStringLiteral("Меню"));
    add(m, QStringLiteral("mi_reestr"), QStringLiteral("Реєстр операцій"), [this] { OpenRegister(); });
    add(m, QStringLiteral("mi_spysky"), QStringLiteral("Списки/Рахунки"), [this] { OpenLists(); });
    m->addSeparator();
    add(m, QStringLiteral("mi_exit"), QStringLiteral("Вихід"), [this] { close(); });

    QMenu *d = menuBar()->addMenu(QStringLiteral("Документи"));
    d->setObjectName(QStringLiteral("mi_documents"));
    add(d, QStringLiteral("mi_pogodzhennya"), QStringLiteral("На погодження вартості робіт"), [this] { notReady(QStringLiteral("Документи")); });
    add(d, QStringLiteral("mi_pamyatka"), QStringLiteral("Пам'ятка прийомки"), [this] { notReady(QStringLiteral("Документи")); });
    add(d, QStringLiteral("mi_preyskurant"), QStringLiteral("Прейскурант"), [this] { notReady(QStringLiteral("Документи")); });
    add(d, QStringLiteral("mi_pravyla"), QStringLiteral("Правила ремонту"), [this] { notReady(QStringLiteral("Документи")); });
    QMenu *samples = d->addMenu(QStringLiteral("Зразки заповнення гар.талонів"));
    samples->setObjectName(QStringLiteral("mi_zrazky"));

    QMenu *r = menuBar()->addMenu(QStringLiteral("Звіти"));
    add(r, QStringLiteral("mi_statystyka"), QStringLiteral("Статистика"), [this] { OpenStatistics(); });
    QAction *fund = r->addAction(QStringLiteral("Активний фонд телефонів"));
    fund->setObjectName(QStringLiteral("mi_fond"));
    fund->setEnabled(false);

    QMenu *z = menuBar()->addMenu(QStringLiteral("Запчастини"));
    add(z, QStringLiteral("mi_zapchastyny"), QStringLiteral("Портал запчастин"), [this] { OpenPartsPortal(); });

    QMenu *u = menuBar()->addMenu(QStringLiteral("Користувач"));
    add(u, QStringLiteral("mi_info"), QStringLiteral("Інформація про клієнта"), [this] { TUserInfoForm(this).exec(); });
    add(u, QStringLiteral("mi_history"), QStringLiteral("Історія входу в систему"), [this] { THistoryForm(this).exec(); });
    add(u, QStringLiteral("mi_users"), QStringLiteral("Користувачі точки"), [this] { notReady(QStringLiteral("Користувачі точки")); });

    QMenu *a = menuBar()->addMenu(QStringLiteral("Про..."));
    add(a, QStringLiteral("mi_about"), QStringLiteral("Про програму"), [this] { TAboutForm(this).exec(); });
    add(a, QStringLiteral("mi_update"), QStringLiteral("Перевірити оновлення"), [this] { checkForUpdate(this); });
}

void TMainForm::notReady(const QString &what)
{
    rp::showMessage(QStringLiteral("Розділ «%1» з'явиться в наступній версії програми.").arg(what),
                    QStringLiteral("Увага"), rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // After the window has painted, as the program's first action.
    QTimer::singleShot(0, this, &TMainForm::RunLogin);
}

void TMainForm::RunLogin()
{
    if (m_login->exec() != QDialog::Accepted) {
        rp::requestTermination();
        return;
    }
    m_login->hide();
    // A check of the sequence may have asked to end the program (clock,
    // password rule); then the main window never becomes usable.
    if (rp::terminationRequested())
        return;
    StartWork();
}

void TMainForm::StartWork()
{
    const UserContext &uc = userContext();
    m_watchdog->start();
    m_panels[0]->setText(QStringLiteral(" БАЗА : ") + uc.DB_NAME);
    m_panels[1]->setText(QStringLiteral(" Точка : ") + uc.NAME);
    m_panels[2]->setText(QStringLiteral(" Користувач :  ") + uc.FIO);
    m_panels[3]->setText(QStringLiteral("Дата : "));
}

void TMainForm::tick()
{
    if (!rp::db::Connection::main().test()) {
        // Stopped first, so a lost connection is reported once.
        m_watchdog->stop();
        rp::showMessage(QStringLiteral("З'єднання перервано,програма буде закрита! Запустіть ще раз"),
                        QStringLiteral("Виникла помилка"), rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        rp::requestTermination();
    }
    m_panels[3]->setText(QStringLiteral("Дата : ") + rp::Formats::dateTimeToText(rp::Clock::now()));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    m_watchdog->stop();
    rp::db::Connection &c = rp::db::Connection::main();
    if (c.isOpen())
        c.close();
    QMainWindow::closeEvent(event);
}

void TMainForm::ReplaceRule(QPointer<QMdiSubWindow> &last, const QString &name)
{
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (w->widget() && w->widget()->objectName() == name) {
            delete last.data(); // a window closed by the user is already gone
            return;
        }
    }
}

QMdiSubWindow *TMainForm::AddChild(QPointer<QMdiSubWindow> &last, QWidget *child, Qt::WindowStates state)
{
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    last = sub;
    if (state & Qt::WindowMaximized)
        sub->showMaximized();
    else
        sub->show();
    return sub;
}

void TMainForm::OpenRegister()
{
    notReady(QStringLiteral("Реєстр операцій"));
}

void TMainForm::OpenLists()
{
    notReady(QStringLiteral("Списки/Рахунки"));
}

void TMainForm::OpenStatistics()
{
    // The rule applies before the access check: a refused command still
    // closes the window it opened before.
    ReplaceRule(m_statistics, QStringLiteral("statf"));
    if (accessLevel(userContext()) != 2) {
        rp::showMessage(QStringLiteral("Ваш рівень доступу недозволяє перегляд статистики по виконаній роботі.\n") + kAdminHint,
                        QStringLiteral("Доступ заборонено!"), rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        return;
    }
    notReady(QStringLiteral("Статистика"));
}

void TMainForm::OpenPartsPortal()
{
    ReplaceRule(m_parts, QStringLiteral("zapchform"));
    if (accessLevel(userContext()) < 3) {
        rp::showMessage(QStringLiteral("Ваш рівень доступу недозволяє замовлення запчастин.\n") + kAdminHint,
                        QStringLiteral("Доступ заборонено!"), rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        return;
    }
    notReady(QStringLiteral("Портал запчастин"));
}
