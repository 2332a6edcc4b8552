// What only a real window system shows, on an X server of the suite's own
// (Xvfb): the captions as the window system gets them, and the program's
// end when the desktop ends it (SIGTERM at logout) or its display goes away.
#include "app/aboutform.h"
#include "app/historyform.h"
#include "app/loginform.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "app/userinfoform.h"
#include "platform/application.h"
#include "platform/messages.h"
#include "tests/support/privatedisplay.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

// The program itself, run on a display of its own and logged in by typing
// into its login window.
class RunningProgram
{
public:
    RunningProgram(test::PrivateDisplay &display, const test::Account &account)
        : m_display(display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, display.display());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationDirPath() + u"/rportal"_s, QStringList());
        if (!m_process.waitForStarted())
            return;
        const QString loginWindow = waitForWindow(u"Вхід"_s);
        if (loginWindow.isEmpty())
            return;
        m_display.xdotool({u"windowfocus"_s, u"--sync"_s, loginWindow});
        m_display.xdotool({u"type"_s, u"--delay"_s, u"20"_s, account.login});
        m_display.xdotool({u"key"_s, u"Tab"_s});
        m_display.xdotool({u"type"_s, u"--delay"_s, u"20"_s, account.password});
        m_display.xdotool({u"key"_s, u"Return"_s});
        // In: the history row is written, the login window gone and the
        // main window up with its exact caption.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            const bool recorded = test::adminValue(u"select count(*) from mhistory where login = :l and is_ok = 1"_s,
                                                   {{u"l"_s, account.login}})
                                      .toInt()
                                  == 1;
            if (recorded && visibleWindow(u"Вхід"_s).isEmpty() && !visibleWindow(u"Ривен Портал - 3.8"_s).isEmpty()) {
                m_loggedIn = true;
                return;
            }
            QTest::qWait(200);
        }
    }

    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool loggedIn() const { return m_loggedIn; }
    QProcess &process() { return m_process; }
    QByteArray story() { return m_process.readAllStandardError(); }

    // The program's attachments as the server sees them.
    int attachments()
    {
        return test::adminValue(u"select count(*) from mon$attachments where mon$remote_pid = :pid and mon$user = 'REGION'"_s,
                                {{u"pid"_s, m_process.processId()}})
            .toInt();
    }

private:
    // The program's visible window with exactly this caption (its UTF-8
    // name; the legacy name property is no use for Cyrillic).
    QString visibleWindow(const QString &caption)
    {
        const QString ids = m_display.xdotool(
            {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(m_process.processId())});
        for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts))
            if (m_display.windowName(id.toULong()) == caption)
                return id;
        return {};
    }

    QString waitForWindow(const QString &name)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            const QString id = visibleWindow(name);
            if (!id.isEmpty())
                return id;
            QTest::qWait(100);
        }
        return {};
    }

    test::PrivateDisplay &m_display;
    QProcess m_process;
    bool m_loggedIn = false;
};

} // namespace

class TstDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TstDesktop(test::PrivateDisplay &display)
        : m_display(display)
    {
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    }

    // Each caption reaches the window system exactly as the window gives
    // it, without the application's name added.
    void captionsAsTheWindowSystemShowsThem_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::newRow("main window") << u"main"_s << u"Ривен Портал - 3.8"_s;
        QTest::newRow("login") << u"login"_s << u"Вхід"_s;
        QTest::newRow("user information") << u"info"_s << u"Дані клієнта"_s;
        QTest::newRow("login history") << u"history"_s << u"Історія входу у систему"_s;
        QTest::newRow("about") << u"about"_s << u"Про програму"_s;
    }
    void captionsAsTheWindowSystemShowsThem()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        TMainForm main; // sets the version the captions carry
        std::unique_ptr<QWidget> own;
        QWidget *w = &main;
        if (window == u"login"_s)
            w = main.loginForm();
        else if (window == u"info"_s)
            own = std::make_unique<TUserInfoForm>();
        else if (window == u"history"_s)
            own = std::make_unique<THistoryForm>();
        else if (window == u"about"_s)
            own = std::make_unique<TAboutForm>();
        if (own)
            w = own.get();
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(m_display.windowName(w->winId()), caption);
    }

    void messageBoxCaption()
    {
        QString seen;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = m_display.windowName(box->winId());
                box->buttons().first()->click();
            }
        });
        answer.start(50);
        showMessage(u"Оновіть дату на вашому комп'ютері."_s, u"Помилка дати"_s, MsgIcon::Warning);
        QCOMPARE(seen, u"Помилка дати"_s);
    }

    // The logged-in program ends cleanly when the desktop ends it (SIGTERM
    // at logout; the database client library's own handler would drop the
    // connection and leave the program running) and when its display goes
    // away (no crash in the static destruction): it exits normally and the
    // server sees its connection gone.
    void programEndsCleanly_data()
    {
        QTest::addColumn<bool>("logout");
        QTest::newRow("desktop logout (SIGTERM)") << true;
        QTest::newRow("display gone") << false;
    }
    void programEndsCleanly()
    {
        QFETCH(bool, logout);
        test::PrivateDisplay display;
        QVERIFY(display.isRunning());
        const test::Account account = test::makeAccount();
        RunningProgram program(display, account);
        QVERIFY2(program.loggedIn(), program.story().constData());
        QCOMPARE(program.attachments(), 1);

        if (logout)
            ::kill(pid_t(program.process().processId()), SIGTERM);
        else
            display.kill();
        QVERIFY2(program.process().waitForFinished(15000), "the program did not end");
        const QByteArray err = program.story();
        QVERIFY2(program.process().exitStatus() == QProcess::NormalExit, err.constData());
        if (logout)
            QCOMPARE(program.process().exitCode(), 0);
        QCOMPARE(program.attachments(), 0);
    }

private:
    test::PrivateDisplay &m_display;
};

int main(int argc, char **argv)
{
    // The suite's own display, up before the application connects to it.
    test::PrivateDisplay display;
    if (!display.isRunning()) {
        fprintf(stderr, "Xvfb could not be started (scripts/setup.sh installs it)\n");
        return 1;
    }
    qputenv("DISPLAY", display.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application app(argc, argv);
    setUpApplication(app);
    TstDesktop test(display);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
