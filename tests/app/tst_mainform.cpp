/*
 * Tests the main window's login, access checks, sub-window replacement, update check and
 * connection watchdog against a live test database server. Each case builds its own TMainForm with
 * recorders that capture requested messages and termination, and cleanup closes the shared main
 * connection and resets the global user context, so cases do not see each other's state. The
 * stalled-link cases route the connection through a TCP relay that can stop forwarding. The
 * stopped-server case halts the real server through its launcher and must run last, restarting it
 * on every exit path.
 */
#include "app/loginform.h"
#include "app/mainform.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "platform/messages.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {
// A process that still runs: one that has ended but is not reaped yet counts
// as gone.
bool running(qint64 pid)
{
    // Reads the process's procfs stat line; if the pid has no entry the open fails and the process
    // counts as gone.
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // The state letter follows the last ')' and a space, since the command name inside the
    // parentheses may itself hold ')'; for "123 (fbserver) S 1 ..." the ')' is at 13, so the
    // letter at 15 is 'S'. 'Z' marks a zombie.
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

// Caption of the message shown when the access level refuses a menu command.
const QString kDenied = u"Доступ заборонено!"_s;
// The relay of the stalled-link cases: a loopback address of this suite's own.
const QString kRelayHost = test::relayHost(6);

// Answers the modal login window once it is up.
void whenLoginShows(const std::function<void(TLoginForm *)> &action)
{
    test::whenModal<TLoginForm>(action);
}

// Collects the caption of every recorded message in order, so a case can ask whether the denied
// caption appeared at all.
QStringList captions(const test::MessageRecorder &m)
{
    QStringList out;
    for (const auto &r : m.messages())
        out << r.caption;
    return out;
}
} // namespace

class TstMainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // initTestCase runs once before any case, so this setting holds for the whole suite.
        setPauseScale(0);
    }

    void cleanup()
    {
        // Runs after each case: the connection and the user context are process-wide, and a login
        // or access level set by one case would otherwise carry into the next.
        db::Connection::main().close();
        userContext() = UserContext();
    }

    void loginOpensTheMainWindow()
    {
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TMainForm form;
        QCOMPARE(form.windowTitle(), u"Ривен Портал - 3.8"_s);
        QCOMPARE(userContext().PROGRAM_VERSION, u"3.8"_s);
        // Registered before show(), because showing the form opens the modal login window, and the
        // answer must already be waiting for it.
        whenLoginShows([](TLoginForm *login) {
            login->Edit1->setText(u"demo"_s);
            login->Edit2->setText(u"demo123"_s);
            QTest::mouseClick(login->SpeedButton3, Qt::LeftButton);
        });
        form.resize(1280, 800);
        form.show();
        // The watchdog starting is the sign that the login finished and work began; it is polled
        // because the login completes inside the event loop.
        QTRY_VERIFY(form.watchdog()->isActive());
        QVERIFY(!termination.requested());
        QVERIFY(!form.loginForm()->isVisible());
        QCOMPARE(form.statusPanel(0)->text(), u" БАЗА : "_s + userContext().DB_NAME);
        QCOMPARE(form.statusPanel(1)->text(), u" Точка : "_s + userContext().NAME);
        QCOMPARE(form.statusPanel(2)->text(), u" Користувач :  "_s + userContext().FIO);
        // The date panel is filled after the others, so this waits up to 3 s for text longer than
        // its bare prefix.
        QTRY_VERIFY_WITH_TIMEOUT(form.statusPanel(3)->text().size() > u"Дата : "_s.size(), 3000);
        rp::test::keepPicture(&form, u"mainform"_s);
    }

    void closingTheLoginEndsTheProgram()
    {
        test::TerminationRecorder termination;
        TMainForm form;
        // Pressing SpeedButton1 instead of logging in must request termination and leave the
        // watchdog stopped.
        whenLoginShows([](TLoginForm *login) { QTest::mouseClick(login->SpeedButton1, Qt::LeftButton); });
        form.show();
        QTRY_VERIFY(termination.requested());
        QVERIFY(!form.watchdog()->isActive());
    }

    void accessRules_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<bool>("parts");
        // Level "1" refuses both commands, "2" allows only the statistics action and "3" allows
        // only the parts action.
        QTest::newRow("1") << u"1"_s << false << false;
        QTest::newRow("2") << u"2"_s << true << false;
        QTest::newRow("3") << u"3"_s << false << true;
    }
    void accessRules()
    {
        QFETCH(QString, level);
        QFETCH(bool, statistics);
        QFETCH(bool, parts);
        test::MessageRecorder messages;
        TMainForm form;
        // Set after the form is built, so the level is in place when the actions are triggered.
        userContext().ACCESS_LEVEL = level;

        form.findChild<QAction *>(u"mi_statystyka"_s)->trigger();
        QCOMPARE(captions(messages).contains(kDenied), !statistics);
        // The text is checked only on refusal; then contains() was true, so first() has a message
        // to return.
        if (!statistics)
            QCOMPARE(messages.messages().first().text,
                     u"Ваш рівень доступу недозволяє перегляд статистики по виконаній роботі.\n"
                                    "Якщо Ви вважаєте це помилкою, зверніться до адміністратора."_s);
        // Cleared so the second action's check sees only its own messages.
        messages.clear();
        form.findChild<QAction *>(u"mi_zapchastyny"_s)->trigger();
        QCOMPARE(captions(messages).contains(kDenied), !parts);
        if (!parts)
            QCOMPARE(messages.messages().first().text,
                     u"Ваш рівень доступу недозволяє замовлення запчастин.\n"
                                    "Якщо Ви вважаєте це помилкою, зверніться до адміністратора."_s);
    }

    void levelThatIsNotANumber()
    {
        test::MessageRecorder messages;
        TMainForm form;
        // An empty level is not a number: exactly one error message is expected, and it is not the
        // access-denied one.
        userContext().ACCESS_LEVEL = QString();
        form.findChild<QAction *>(u"mi_statystyka"_s)->trigger();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        QVERIFY(!captions(messages).contains(kDenied));
    }

    void replaceRule()
    {
        TMainForm form; // not shown: showing it starts the login
        QPointer<QMdiSubWindow> last;
        // Each open applies the replace rule to the window tracked by `last` and then adds a new
        // maximized sub-window, storing it back in `last`.
        auto open = [&] {
            auto *w = new QWidget;
            w->setObjectName(u"ReestrForm"_s);
            form.ReplaceRule(last, u"ReestrForm"_s);
            return form.AddChild(last, w, Qt::WindowMaximized);
        };
        QPointer<QMdiSubWindow> first = open();
        QPointer<QMdiSubWindow> second = open();
        // The second open destroyed the first window, so its guarded pointer is null and only one
        // sub-window remains.
        QVERIFY(first.isNull());
        QCOMPARE(form.mdiArea()->subWindowList().size(), 1);
        QVERIFY(second->isMaximized());

        // Closed by the user, then opened again: nothing to destroy.
        second->close();
        // Polled, because the closed window may be deleted only once the event loop runs.
        QTRY_VERIFY(second.isNull());
        QPointer<QMdiSubWindow> third = open();
        QVERIFY(!third.isNull());
        QCOMPARE(form.mdiArea()->subWindowList().size(), 1);

        // Another command's window of the same name does not count as this one's.
        QPointer<QMdiSubWindow> other;
        auto *w = new QWidget;
        w->setObjectName(u"ReestrForm"_s);
        // `other` is still null, so the rule finds nothing of its own to destroy even though a
        // window with the same object name exists, and the count rises to two.
        form.ReplaceRule(other, u"ReestrForm"_s);
        form.AddChild(other, w, Qt::WindowNoState);
        QCOMPARE(form.mdiArea()->subWindowList().size(), 2);
    }

    void updateCheck_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        // An empty version inserts no row, leaving the form's own 3.8 as current; "3.9" inserts a
        // newer release that must end the program.
        QTest::newRow("current") << QString() << false;
        QTest::newRow("newer") << u"3.9"_s << true;
    }
    void updateCheck()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TMainForm form;
        userContext().FIO = u"Іван Петренко"_s;
        db::Connection::main().open(test::serverHost());
        if (!version.isEmpty())
            test::adminExec(u"insert into m_program (id, version, reliz) values (9101, :v, 'Версія 3.9 від 01.12.2026')"_s,
                            {{u"v"_s, version}});
        form.findChild<QAction *>(u"mi_update"_s)->trigger();
        // The row is removed before any check, because a failing QCOMPARE returns at once and
        // would otherwise leave it for later cases.
        test::adminExec(u"delete from m_program where id = 9101"_s);
        QCOMPARE(messages.messages().size(), 1);
        const MessageRequest &m = messages.messages().first();
        QCOMPARE(m.caption, u"Увага !"_s);
        QCOMPARE(m.icon, MsgIcon::Information);
        QCOMPARE(termination.requested(), newer);
        const QStringList lines = m.text.split(QLatin1Char('\n'));
        if (!newer) {
            QCOMPARE(lines, (QStringList{u"Шановиний(а)  Іван Петренко !"_s,
                                         u"У Вас актуальна на сьогоднішній день версія"_s,
                                         u"Поточна версія: 3.8"_s}));
            return;
        }
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith(u"На "_s));
        QCOMPARE(lines[1], u"Доступна версія Версія 3.9 від 01.12.2026"_s);
        QCOMPARE(lines[2], u"Завантажте нову версію з "_s);
        QCOMPARE(lines[4], u"Розділ \"Файловий архів\""_s);
        QCOMPARE(lines[6], u"Програма буде автоматично закрита!"_s);
    }

    // A server that stops answering (packets dropped, not refused): the
    // watchdog's inquiry runs off the window's thread, so the window keeps
    // working; the link is reported lost once an inquiry has waited 10 s,
    // and closing the window meanwhile does not hang on the dead link.
    void watchdogNoticesAStalledLink_data()
    {
        QTest::addColumn<bool>("closeMeanwhile");
        QTest::newRow("reported") << false;
        QTest::newRow("window closed meanwhile") << true;
    }
    void watchdogNoticesAStalledLink()
    {
        QFETCH(bool, closeMeanwhile);
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        // The form talks to the relay rather than the server, so turning forwarding off stalls the
        // link without refusing it.
        test::TcpRelay relay(kRelayHost, 4050, test::serverHost(), 4050);
        QVERIFY(relay.isListening());
        TMainForm form; // not shown: showing it starts the login
        db::Connection::main().open(kRelayHost);
        form.StartWork();
        // A 1.5 s wait with the link intact must produce no message, so any later report comes
        // from the stall.
        QTest::qWait(1500);
        QVERIFY(messages.messages().isEmpty());

        relay.setForwarding(false);
        QElapsedTimer stalled;
        stalled.start();
        // Panel texts are sampled every 200 ms on the form's thread; distinct values prove that
        // thread was not blocked by the waiting inquiry.
        QSet<QString> dates; // the date panel goes on ticking
        QTimer look;
        connect(&look, &QTimer::timeout, &form, [&] { dates << form.statusPanel(3)->text(); });
        look.start(200);
        if (closeMeanwhile) {
            QTest::qWait(3000);
            QElapsedTimer closing;
            closing.start();
            QVERIFY(form.close());
            // Closing must finish within 3 s and close the connection, even though an inquiry is
            // still waiting on the dead link.
            QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
            QVERIFY(!db::Connection::main().isOpen());
            QVERIFY(messages.messages().isEmpty());
            QVERIFY(dates.size() >= 2);
            return;
        }
        // Allows 16 s: up to one watchdog tick to start the inquiry, 10 s of waiting, one tick to
        // report, plus slack.
        QTRY_VERIFY_WITH_TIMEOUT(termination.requested(), 16000);
        const qint64 elapsed = stalled.elapsed();
        // The inquiry that found no answer started within a tick of the
        // stall and was given 10 s; a tick later it is reported.
        QVERIFY2(elapsed >= 9000 && elapsed <= 13000, qPrintable(QString::number(elapsed)));
        // At least eight distinct dates across the roughly ten-second stall show the panel kept
        // updating while the inquiry waited.
        QVERIFY2(dates.size() >= 8, qPrintable(QStringList(dates.values()).join(u", "_s)));
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().text, u"З'єднання перервано,програма буде закрита! Запустіть ще раз"_s);
        QVERIFY(!form.watchdog()->isActive());
        QVERIFY(!db::Connection::main().isOpen());
    }

    // Last: it stops the test server and starts it again.
    void watchdogNoticesAStoppedServer()
    {
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TMainForm form;
        db::Connection::main().open(test::serverHost());
        form.StartWork();
        QTest::qWait(1500);
        QVERIFY(messages.messages().isEmpty());

        const QString launcher = QStringLiteral(RP_SOURCE_DIR "/server/fbserver.sh");
        const QStringList where{u"--state"_s, test::stateDir(), u"--host"_s, test::serverHost()};
        QFile pidFile(test::stateDir() + u"/firebird/pid"_s);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        // The server's pid comes from the pid file the launcher keeps in the test state directory.
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(running(pid));
        // The launcher stops the server while the window keeps working, so
        // the time from the server's end to the message is what is measured.
        QProcess stop;
        // Started without waiting, so this thread keeps running the form's event loop while the
        // server stops.
        stop.start(launcher, QStringList{u"stop"_s} + where);
        // The suites after this one need the server, whatever happens here.
        auto restart = qScopeGuard([&] {
            stop.waitForFinished(20000);
            QProcess::execute(launcher, QStringList{u"start"_s} + where);
        });
        QElapsedTimer clock;
        clock.start();
        qint64 goneAt = -1;
        qint64 reportedAt = -1;
        // Polls every 10 ms for up to 20 s, recording separately when the process vanished and
        // when termination was requested.
        while ((goneAt < 0 || reportedAt < 0) && clock.elapsed() < 20000) {
            if (goneAt < 0 && !running(pid))
                goneAt = clock.elapsed();
            if (reportedAt < 0 && termination.requested())
                reportedAt = clock.elapsed();
            QTest::qWait(10);
        }
        QVERIFY(stop.state() == QProcess::NotRunning || stop.waitForFinished(20000));
        QCOMPARE(stop.exitCode(), 0);
        QTest::qWait(1500);
        // Dismissed because the restart is done here directly, and its exit code must be 0.
        restart.dismiss();
        QCOMPARE(QProcess::execute(launcher, QStringList{u"start"_s} + where), 0);

        QVERIFY2(goneAt >= 0 && reportedAt >= 0, qPrintable(u"%1 %2"_s.arg(goneAt).arg(reportedAt)));
        qInfo("the server ended %lld ms into its stop, the message came %lld ms later", goneAt, reportedAt - goneAt);
        // Within 2 s of the server's end, however the stop went (the server
        // may close its connections before its process ends).
        QVERIFY2(reportedAt - goneAt <= 2000, qPrintable(QString::number(reportedAt - goneAt)));
        QCOMPARE(messages.messages().size(), 1); // reported once
        QCOMPARE(messages.messages().first().text, u"З'єднання перервано,програма буде закрита! Запустіть ще раз"_s);
        QCOMPARE(messages.messages().first().caption, u"Виникла помилка"_s);
        QVERIFY(!form.watchdog()->isActive());
        QVERIFY(!db::Connection::main().isOpen());
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, which keeps
// the server-stopping case last.
QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
