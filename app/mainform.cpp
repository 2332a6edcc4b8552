/*
 * Builds the program's main window: an MDI area for child windows, four status-bar panels, a
 * one-second watchdog timer and the menu, whose every command runs through rp::guarded. The first
 * show queues RunLogin, and only an accepted login that did not request termination reaches
 * StartWork, which starts the watchdog and fills the panels. Each tick probes the main database
 * connection and refreshes the date panel; a lost connection stops the timer and requests
 * termination. Each child-window command applies ReplaceRule to its own QPointer first, then, when
 * access allows, AddChild creates the window and stores it in that pointer.
 */
#include "app/mainform.h"

#include "app/aboutform.h"
#include "app/historyform.h"
#include "app/loginform.h"
#include "app/update.h"
#include "session/usercontext.h"
#include "app/userinfoform.h"
#include "counter/counterwindows.h"
#include "lists/spisokform.h"
#include "db/connection.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "register/reestrform.h"
#include "reports/report.h"
#include "reports/windows/filesform.h"
#include "reports/windows/fixeddocuments.h"
#include "reports/windows/pointusers.h"
#include "reports/windows/statf.h"
#include "reports/windows/zapchform.h"
#include "session/windowlinks.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// The stall limit handed to each connection probe, in milliseconds.
constexpr int kStallMs = 10000;
// Appended after a newline to both access refusals below.
const QString kAdminHint = u"Якщо Ви вважаєте це помилкою, зверніться до адміністратора."_s;
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"MainForm"_s);
    userContext().PROGRAM_VERSION = kProgramVersion;
    setWindowTitle(u"Ривен Портал - "_s + userContext().PROGRAM_VERSION);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(u"MdiArea"_s);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    // Minimum widths of the four panels in pixels; only the panel at index 2, the user's name,
    // gets stretch 1 and takes any spare width of the status bar.
    const int widths[4] = {220, 260, 320, 200};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(u"StatusPanel%1"_s.arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    // Fires every 1000 ms once StartWork starts it, and each timeout runs tick.
    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(u"Timer1"_s);
    m_watchdog->setInterval(1000);
    connect(m_watchdog, &QTimer::timeout, this, &TMainForm::tick);

    // Created here but shown only by RunLogin, after the first show.
    m_login = new TLoginForm(this);
    // Must exist before buildMenu, which hands it by reference to fillDocumentsMenu.
    m_report = std::make_unique<rp::Report>(this);
    buildMenu();
    rp::counter::registerWindows();

    // Stored in the session's window links so other code can open an order's document list; the
    // dialog lives on the stack only for its modal exec.
    rp::session::windowLinks().ShowDocuments = [](QWidget *parent, const QString &orderNumber) {
        TFilesForm files(orderNumber, parent);
        files.exec();
    };
}

TMainForm::~TMainForm() = default;

void TMainForm::buildMenu()
{
    // The slot is copied into the connection's lambda, so the temporary passed to add outlives
    // this call; each trigger runs it inside rp::guarded with the main window as parent.
    auto add = [this](QMenu *menu, const QString &name, const QString &text, auto &&slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, slot] { rp::guarded([&] { slot(); }, this); });
        return a;
    };

    QMenu *m = menuBar()->addMenu(u"Меню"_s);
    add(m, u"mi_reestr"_s, u"Реєстр операцій"_s, [this] { OpenRegister(); });
    add(m, u"mi_spysky"_s, u"Списки/Рахунки"_s, [this] { OpenLists(); });
    m->addSeparator();
    add(m, u"mi_exit"_s, u"Вихід"_s, [this] { close(); });

    QMenu *d = menuBar()->addMenu(u"Документи"_s);
    d->setObjectName(u"mi_documents"_s);
    rp::reports::fillDocumentsMenu(d, *m_report, this);

    QMenu *r = menuBar()->addMenu(u"Звіти"_s);
    add(r, u"mi_statystyka"_s, u"Статистика"_s, [this] { OpenStatistics(); });
    QAction *fund = r->addAction(u"Активний фонд телефонів"_s);
    fund->setObjectName(u"mi_fond"_s);
    fund->setEnabled(false);

    QMenu *z = menuBar()->addMenu(u"Запчастини"_s);
    add(z, u"mi_zapchastyny"_s, u"Портал запчастин"_s, [this] { OpenPartsPortal(); });

    QMenu *u = menuBar()->addMenu(u"Користувач"_s);
    add(u, u"mi_info"_s, u"Інформація про клієнта"_s, [this] { TUserInfoForm(this).exec(); });
    add(u, u"mi_history"_s, u"Історія входу в систему"_s, [this] { THistoryForm(this).exec(); });
    add(u, u"mi_users"_s, u"Користувачі точки"_s, [this] { TPointUsersForm(this).exec(); });

    QMenu *a = menuBar()->addMenu(u"Про..."_s);
    add(a, u"mi_about"_s, u"Про програму"_s, [this] { TAboutForm(this).exec(); });
    add(a, u"mi_update"_s, u"Перевірити оновлення"_s, [this] { checkForUpdate(this); });
}

void TMainForm::notReady(const QString &what)
{
    rp::showMessage(u"Розділ «%1» з'явиться в наступній версії програми."_s.arg(what),
                    u"Увага"_s, rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event on every show, for example after a minimize and restore; m_shown lets
    // only the first one queue the login.
    if (m_shown)
        return;
    m_shown = true;
    // After the window has painted, as the program's first action.
    QTimer::singleShot(0, this, &TMainForm::RunLogin);
}

void TMainForm::RunLogin()
{
    // Any result but Accepted, such as closing the login window, requests termination and leaves
    // the main window unusable.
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
    // From here each tick probes the connection; before a successful login the timer never runs.
    m_watchdog->start();
    m_panels[0]->setText(u" БАЗА : "_s + uc.DB_NAME);
    m_panels[1]->setText(u" Точка : "_s + uc.NAME);
    m_panels[2]->setText(u" Користувач :  "_s + uc.FIO);
    // Left without a time until the first tick, a second later, writes one.
    m_panels[3]->setText(u"Дата : "_s);
}

void TMainForm::tick()
{
    if (rp::terminationRequested())
        return; // the program is on its way out
    // The probe runs off this thread, so a server that stops answering never
    // freezes the window; an inquiry unanswered for 10 s counts as lost.
    if (rp::db::Connection::main().probe(kStallMs) == rp::db::Connection::Health::Lost) {
        // Stopped first, so a lost connection is reported once.
        m_watchdog->stop();
        rp::showMessage(u"З'єднання перервано,програма буде закрита! Запустіть ще раз"_s,
                        u"Виникла помилка"_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        rp::requestTermination();
    }
    // Runs on every tick, including the one that found the connection lost.
    m_panels[3]->setText(u"Дата : "_s + rp::Formats::dateTimeToText(rp::Clock::now()));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Stopped first so no tick probes the connection while or after it closes.
    m_watchdog->stop();
    rp::db::Connection &c = rp::db::Connection::main();
    if (c.isOpen())
        c.close();
    QMainWindow::closeEvent(event);
}

// The search is by the object name of the wrapped widget, so any window of that name triggers the
// rule, yet only this command's own last window is deleted; with no window of that name open, the
// old one stays.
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
    // Both the widget and its frame delete themselves on close, which is what turns the QPointer
    // in last null once the user closes the window.
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    last = sub;
    // Only the maximized flag is looked at; any other state, such as the one OpenLists passes,
    // shows the window at its normal size.
    if (state & Qt::WindowMaximized)
        sub->showMaximized();
    else
        sub->show();
    return sub;
}

void TMainForm::OpenRegister()
{
    ReplaceRule(m_register, u"ReestrForm"_s);
    AddChild(m_register, new TReestrForm, Qt::WindowMaximized);
}

void TMainForm::OpenLists()
{
    ReplaceRule(m_lists, u"SpisokForm"_s);
    AddChild(m_lists, new TSpisokForm, Qt::WindowNoState);
}

void TMainForm::OpenStatistics()
{
    // The rule applies before the access check: a refused command still
    // closes the window it opened before.
    ReplaceRule(m_statistics, u"statf"_s);
    // Only level 2 may see statistics, so a user with level 3 may order parts but not view
    // statistics; accessLevel throws on a non-integer level, inside the guarded menu command.
    if (accessLevel(userContext()) != 2) {
        rp::showMessage(u"Ваш рівень доступу недозволяє перегляд статистики по виконаній роботі.\n"_s + kAdminHint,
                        u"Доступ заборонено!"_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        return;
    }
    AddChild(m_statistics, new Tstatf, Qt::WindowMaximized);
}

void TMainForm::OpenPartsPortal()
{
    ReplaceRule(m_parts, u"zapchform"_s);
    // Any level of 3 or more passes; 1 or 2 is refused.
    if (accessLevel(userContext()) < 3) {
        rp::showMessage(u"Ваш рівень доступу недозволяє замовлення запчастин.\n"_s + kAdminHint,
                        u"Доступ заборонено!"_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        return;
    }
    AddChild(m_parts, new Tzapchform, Qt::WindowMaximized);
}
