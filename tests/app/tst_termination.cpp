// The program's real way out, with its own application object and real
// message boxes in their modal loops (answered as a user would), no
// recorder of termination requests.
#include "app/loginform.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "app/userinfoform.h"
#include "db/connection.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "session/usercontext.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

const QString kRelayHost = test::relayHost(7);

// Runs the program's event loop as main() does, with a limit against a hang;
// its exit code, or -1 when the limit ended it.
int runEventLoop(int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(limitMs);
    return QApplication::exec();
}

// Acts in the modal login window once it is up.
void whenLoginShows(const std::function<void(TLoginForm *)> &action)
{
    test::whenModal<TLoginForm>(action);
}

} // namespace

class TstTermination : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dynamic_cast<Application *>(QCoreApplication::instance()));
        setPauseScale(0);
    }

    void init()
    {
        resetTerminationRequest();
        userContext() = UserContext();
    }

    void cleanup()
    {
        db::Connection::main().close();
        Clock::setShiftSeconds(0);
        resetTerminationRequest();
    }

    // A wrong clock asks to end the program; the sequence still records the
    // login and applies the password rule, whose messages are all seen and
    // answered; the program ends only after the sequence has returned.
    void everyMessageOfTheSequenceIsShownBeforeTheEnd()
    {
        const QString name = test::uniqueName(u"ENDRULE"_s);
        const test::Account a = test::makeAccount(name.toLower(), 1, 2, true, name);
        for (int i = 0; i < 5; ++i)
            test::adminExec(u"insert into mhistory values (null, :l, 'x', current_timestamp, '1.2.3.4', 0, 0)"_s,
                            {{u"l"_s, a.login}});
        Clock::setShiftSeconds(1000);
        test::BoxAnswerer boxes;
        TMainForm form;
        QRect loginWindow;
        whenLoginShows([&](TLoginForm *login) {
            // Away from the middle of the screen, where a box of no window
            // would stand.
            login->move(200, 10);
            loginWindow = login->frameGeometry();
            login->Edit1->setText(a.login.toLower());
            login->Edit2->setText(a.password);
            QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
        });
        form.show();
        QCOMPARE(runEventLoop(60000), 0);

        QCOMPARE(boxes.captions(), (QStringList{u"Помилка дати"_s, u"ЗМІНІТЬ ПАРОЛЬ. ДОСТУП МОЖЕ БУТИ ЗАБЛОКОВАНО!!!"_s,
                                                u"Доступ заблоковано"_s}));
        QCOMPARE(test::adminValue(u"select is_active from region_user where id = :id"_s, {{u"id"_s, a.id}}).toInt(), 0);
        QVERIFY(!form.watchdog()->isActive());

        // The password warning stands over the login window, wide enough
        // for its caption in a window system's bold title with its buttons.
        const test::BoxAnswerer::Box &warning = boxes.boxes().at(1);
        QCOMPARE(warning.owner, loginWindow);
        const QPoint off = warning.geometry.center() - loginWindow.center();
        QVERIFY2(qAbs(off.x()) <= 10 && qAbs(off.y()) <= 10,
                 qPrintable(u"box %1,%2 login %3,%4"_s.arg(warning.geometry.center().x())
                                .arg(warning.geometry.center().y())
                                .arg(loginWindow.center().x())
                                .arg(loginWindow.center().y())));
        QFont title = warning.font;
        title.setBold(true);
        const int needed = QFontMetrics(title).horizontalAdvance(warning.caption) + 100;
        QVERIFY2(warning.geometry.width() >= needed,
                 qPrintable(u"%1 wide, the caption needs %2"_s.arg(warning.geometry.width()).arg(needed)));
    }

    // "X" while the server does not answer: the windows go at once, and the
    // program ends when the connect gives up.
    void closeButtonDuringAStalledConnect()
    {
        test::StalledServer stalled(kRelayHost, 3000);
        QVERIFY(stalled.isListening());
        TMainForm form;
        bool goneAtOnce = false;
        whenLoginShows([&](TLoginForm *login) {
            QTimer::singleShot(500, login, [&form, login, &goneAtOnce] {
                QTest::mouseClick(login->SpeedButton1, Qt::LeftButton);
                goneAtOnce = !login->isVisible() && !form.isVisible();
            });
            login->Edit1->setText(u"DEMO"_s);
            login->Edit2->setText(u"demo123"_s);
            QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
        });
        form.show();
        QElapsedTimer running;
        running.start();
        QCOMPARE(runEventLoop(30000), 0);
        QVERIFY(goneAtOnce);
        QVERIFY2(running.elapsed() < 3000 + 2000, qPrintable(QString::number(running.elapsed())));
        QVERIFY(!db::Connection::main().isOpen());
    }

    // A logout (SIGTERM) in the middle of the login: the connection is
    // closed at once, the sequence goes no further, nothing is recorded, no
    // message waits for an answer, and the program ends normally.
    void logoutDuringTheLogin()
    {
        setUpShutdown();
        const test::Account a = test::makeAccount();
        test::BoxAnswerer boxes;
        TMainForm form;
        whenLoginShows([&](TLoginForm *login) {
            connect(login, &TLoginForm::StatusChanged, login, [](const QString &text) {
                if (text == u"Перевірка логіну та паролю ... "_s)
                    ::raise(SIGTERM);
            });
            login->Edit1->setText(a.login);
            login->Edit2->setText(a.password);
            QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
        });
        form.show();
        QCOMPARE(runEventLoop(30000), 0);
        QVERIFY(terminationRequested());
        QVERIFY(!db::Connection::main().isOpen());
        QVERIFY(boxes.captions().isEmpty());
        QVERIFY(!form.watchdog()->isActive());
        QCOMPARE(test::adminValue(u"select count(*) from mhistory where login = :l"_s, {{u"l"_s, a.login}}).toInt(), 0);
    }

    // A lost connection while a modal window waits for the user: the
    // message is answered, the window ends and so does the program.
    void lostConnectionEndsAWaitingModalWindow()
    {
        const test::Account a = test::makeAccount();
        UserContext &uc = userContext();
        uc.LOGIN = a.login;
        uc.ID = QString::number(a.id);
        uc.FIO = a.fio;
        db::Connection::main().open(test::serverHost());
        test::BoxAnswerer boxes;
        TMainForm form; // not shown: showing it starts the login
        form.StartWork();
        QPointer<TUserInfoForm> info;
        bool infoWasOpen = false;
        QTimer::singleShot(0, &form, [&] { form.findChild<QAction *>(u"mi_info"_s)->trigger(); });
        QTimer::singleShot(1500, &form, [&] {
            info = qobject_cast<TUserInfoForm *>(QApplication::activeModalWidget());
            infoWasOpen = info && info->isVisible();
            // The server drops the program's connection.
            test::adminExec(u"delete from mon$attachments where mon$remote_pid = :pid and mon$user = 'REGION'"_s,
                            {{u"pid"_s, QCoreApplication::applicationPid()}});
        });
        QCOMPARE(runEventLoop(30000), 0);
        QVERIFY(infoWasOpen);
        QVERIFY(info.isNull()); // ended, and gone with the menu command that opened it
        QCOMPARE(boxes.captions(), QStringList{u"Виникла помилка"_s});
    }
};

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstTermination test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_termination.moc"
