/*
 * Drives the login window against the test database server and checks what each attempt leaves
 * behind: the status texts the form emits, the final text of Label1, the user context, rows in
 * mhistory, the messages asked for, and whether the program was asked to end. Before each test,
 * init builds a fresh form with its message and termination recorders and a spy on StatusChanged.
 * After each test, cleanup deletes them, restores the clock, locale, Ctrl and program-starter
 * overrides and closes the main connection. login fills the two fields and clicks the Вхід button,
 * and the tests assert right after the click, so they rely on the attempt having run to its end
 * within it. Server-side state a test alters is put back before its checks.
 */
#include "app/loginform.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "tests/support/ftpstandin.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

// Final Label1 text for a login and password that match no account.
const QString kWrong = u"Перевірка логіну та паролю ... Помилка! Даних не знайдено."_s;
// Final Label1 text when the account is found but blocked.
const QString kBlocked = u"Завантаження даних користувача ... Ваш аккаунт заблоковано! Зверніться до адміністратора."_s;
// Status emitted as the password check starts; onlyTheCloseButtonEndsTheWindow acts when it
// appears.
const QString kCheck = u"Перевірка логіну та паролю ... "_s;
// Its absence from the statuses shows the sequence stopped after the connect step.
const QString kVersionCheck = u"Перевірка оновлень ... "_s;
// The relay of the stalled-server cases: a loopback address of this suite's own.
const QString kRelayHost = test::relayHost(5);

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // count must outlive the counter, which holds only a reference to it.
    PaintCounter(QWidget *widget, int &count)
        : m_count(count)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        // Returning false lets the paint go through, so counting never changes what the widget
        // shows.
        return false;
    }

private:
    int &m_count;
};

using test::Account;
using test::makeAccount;

// Rows of one login in insertion order by id, for counting attempts.
QList<QVariantList> history(const QString &login)
{
    return test::adminRows(u"select login, data_in, ip, user_cod from mhistory where login = :l order by id"_s,
                           {{u"l"_s, login}});
}

} // namespace

class TstLogin : public QObject
{
    Q_OBJECT

    TLoginForm *form = nullptr;
    // These pointers are created in init for each test and deleted in cleanup; statuses watches
    // form and is deleted before it.
    test::MessageRecorder *messages = nullptr;
    test::TerminationRecorder *termination = nullptr;
    QSignalSpy *statuses = nullptr;
    // The program directory for the whole run; downloaded installers land in its update
    // subdirectory.
    QTemporaryDir programDir;

    // Sets the fields directly rather than typing, then clicks Вхід the way a user would; Enter in
    // the password field is exercised separately in ctrlSelectsTheInternalAddress.
    void login(const QString &login, const QString &password)
    {
        form->Edit1->setText(login);
        form->Edit2->setText(password);
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    }

    // Why a login did not succeed, for the failure message.
    QByteArray story() const
    {
        // Statuses, then the final Label1 text, then the messages, separated by || so a failed
        // check shows where the attempt stopped.
        return (statusTexts().join(u" | "_s) + u" || "_s + form->Label1->text() + u" || "_s
                + messages->texts().join(u" | "_s))
            .toUtf8();
    }

    QStringList statusTexts() const
    {
        QStringList out;
        // Each StatusChanged carries its text as the first argument.
        for (const auto &args : *statuses)
            out << args.at(0).toString();
        return out;
    }

    // An installer from an earlier download, which a failed one must leave
    // as it was; returns its path.
    QString putEarlierInstaller()
    {
        // The path the program downloads the installer to, under programDir.
        const QString installer = programDir.path() + u"/update/RPortal_installer.exe"_s;
        QDir().mkpath(programDir.path() + u"/update"_s);
        QFile::remove(installer);
        QFile f(installer);
        // Exactly 7 bytes, the length of earlier; any other result aborts the run, since later
        // checks compare against this content.
        if (!f.open(QIODevice::WriteOnly) || f.write("earlier") != 7)
            qFatal("cannot write the earlier installer");
        return installer;
    }

private slots:
    void initTestCase()
    {
        test::serverHost(); // before any test plays with the variable
        setPauseScale(0);
        // Points the program at the temporary directory, so update downloads go there.
        setProgramDir(programDir.path());
        // The suite needs DejaVu Sans with a glyph for U+0407 (Ї).
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void init()
    {
        // A fresh user context per test, so no login carries fields into the next; only the
        // program version is set again.
        userContext() = UserContext();
        userContext().PROGRAM_VERSION = kProgramVersion;
        Clock::setShiftSeconds(0);
        // Clock overrides are cleared here and again in cleanup, so a clock test that fails midway
        // cannot shift the next one.
        Clock::freezeAt({});
        messages = new test::MessageRecorder;
        termination = new test::TerminationRecorder;
        form = new TLoginForm;
        statuses = new QSignalSpy(form, &TLoginForm::StatusChanged);
        form->show();
        // Waits until the form is on screen, so focus, paints and grabs in the tests act on a real
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void cleanup()
    {
        // Undoes the locale clockDifference sets.
        Formats::setLocale(QLocale::system());
        Clock::freezeAt({});
        Clock::setShiftSeconds(0);
        // The spy is deleted before the form it watches.
        delete statuses;
        delete form;
        delete termination;
        delete messages;
        setCtrlHeldOverride({});
        setProgramStarter({});
        // Closing the main connection makes each test's login connect afresh, to whichever host
        // that test sets.
        db::Connection::main().close();
    }

    void successFillsTheUserContext()
    {
        const Account a = makeAccount();
        QCOMPARE(form->Label4->text(), u"Версія:  3.8"_s);
        rp::test::keepPicture(form, u"login"_s);
        // Typed in lower case to check that the form upper-cases the login before looking it up.
        login(a.login.toLower(), a.password);
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
        QCOMPARE(form->Edit1->text(), a.login); // shown upper-cased
        const UserContext &uc = userContext();
        QCOMPARE(uc.LOGIN, a.login);
        QCOMPARE(uc.ID, QString::number(a.id));
        QCOMPARE(uc.FIO, a.fio);
        QCOMPARE(uc.DYRECTOR, u"Директор"_s);
        QCOMPARE(uc.DB_NAME, u"Київ"_s);
        QCOMPARE(uc.K1, 1.1); // a double as the server holds it, not a widened float
        QCOMPARE(uc.NACINKA, 15.0);
        QCOMPARE(uc.GROUP_COD, qint64(7));
        QVERIFY(!uc.USER_CLIENT_ID.isEmpty());
        QVERIFY(messages->messages().isEmpty());
        QVERIFY(!termination->requested());
        const QStringList expected{
            u"З'єднання з сервером ..."_s,
            u"З'єднання з сервером ... Успішно!"_s,
            u"Перевірка оновлень ... "_s,
            u"Перевірка оновлень ... не знайдено "_s,
            u"Перевірка логіну та паролю ... "_s,
            u"Перевірка логіну та паролю ... Успішно!"_s,
            u"Завантаження даних користувача ... "_s,
            u"Завантаження даних користувача ... Успішно!"_s,
            u"Завантаження довідників ..."_s,
        };
        // Only the first steps are fixed here; the steps after the dictionaries are checked only
        // by the last status.
        QCOMPARE(statusTexts().mid(0, expected.size()), expected);
        // The last status is the program load that follows the dictionaries.
        QCOMPARE(statusTexts().last(), u"Завантаження програми ..."_s);
        const auto rows = test::adminRows(u"select login, pass, ip, user_cod, data_in from mhistory where login = :l"_s,
                                          {{u"l"_s, a.login}});
        // Exactly one history row, carrying the typed password and the account's id.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1].toString(), a.password);
        QCOMPARE(rows[0][3].toLongLong(), a.id);
    }

    void cyrillicLoginKeepsItsLetters()
    {
        // An account whose stored login ends in a small Latin k after Cyrillic capitals.
        const Account a = makeAccount(u"пароль"_s, 1, 2, true, u"ОКСАНА-k"_s);
        login(u"ОКСАНА-k"_s, u"пароль"_s);
        // Upper-casing reaches the Latin k as well, so the lookup uses ОКСАНА-K and misses the
        // stored login.
        QCOMPARE(form->Edit1->text(), u"ОКСАНА-K"_s);
        QCOMPARE(form->result(), int(QDialog::Rejected)); // stored with a small k
        QCOMPARE(form->Label1->text(), kWrong);
    }

    void wrongPasswordIsRecorded()
    {
        const Account a = makeAccount();
        login(a.login, u"it's wrong"_s);
        QCOMPARE(form->Label1->text(), kWrong);
        QVERIFY(form->SpeedButton3->isEnabled());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // Positional, as the history insert writes it: id, login, password,
        // time, address, result, user.
        const auto rows = test::adminRows(u"select * from mhistory where login = :l"_s, {{u"l"_s, a.login}});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][2].toString(), u"it's wrong"_s);
        // Time within a minute of now, a loopback address, result 0 and user 0 for a failed
        // attempt.
        QVERIFY(qAbs(rows[0][3].toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY2(rows[0][4].toString().startsWith(u"127."_s), qPrintable(rows[0][4].toString()));
        QCOMPARE(rows[0][5].toInt(), 0);
        QCOMPARE(rows[0][6].toLongLong(), 0);
    }

    void passwordWithAQuoteLogsIn()
    {
        // Single and double quotes and the LIKE wildcards % and _ must reach the server as plain
        // characters.
        const Account a = makeAccount(u"pa'ss\"word%_"_s);
        login(a.login, a.password);
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
    }

    void blockedAccountLeavesNoHistory()
    {
        // With 0 as the second argument the account is refused as blocked, and no history row is
        // written for it.
        const Account a = makeAccount(u"secret"_s, 0);
        login(a.login, a.password);
        QCOMPARE(form->Label1->text(), kBlocked);
        QVERIFY(form->SpeedButton3->isEnabled());
        QVERIFY(history(a.login).isEmpty());
    }

    void unreachableServer()
    {
        // An address with nothing listening, so the connect fails; the variable is put back right
        // after the login, before any check.
        qputenv("RPORTAL_SERVER_HOST", "127.0.0.254");
        login(u"DEMO"_s, u"demo123"_s);
        qputenv("RPORTAL_SERVER_HOST", test::serverHost().toUtf8());
        QCOMPARE(form->Label1->text(), u"З'єднання з сервером ... Помилка! Перевірте наявність інтернету"_s);
        QVERIFY(form->SpeedButton3->isEnabled());
    }

    void ctrlSelectsTheInternalAddress()
    {
        const Account a = makeAccount();
        qputenv("RPORTAL_SERVER_HOST", "127.0.0.254");
        // Ctrl is reported as held for the whole attempt.
        setCtrlHeldOverride([] { return true; });
        // Enter in the password field, with Ctrl held, as with the button.
        form->Edit1->setText(a.login);
        form->Edit2->setText(a.password);
        QTest::keyClick(form->Edit2, Qt::Key_Return);
        // The external address is unreachable here, so acceptance shows the login went to
        // RPORTAL_INTERNAL_HOST, which SERVER_HOST then holds.
        qputenv("RPORTAL_SERVER_HOST", test::serverHost().toUtf8());
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
        QCOMPARE(userContext().SERVER_HOST, qEnvironmentVariable("RPORTAL_INTERNAL_HOST"));
    }

    void noOwnClientRow()
    {
        // false as the fourth argument leaves the account without its own client row; the login
        // still succeeds, with an empty USER_CLIENT_ID and a group code of 0.
        const Account a = makeAccount(u"secret"_s, 1, 2, false);
        login(a.login, a.password);
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
        QVERIFY(userContext().USER_CLIENT_ID.isEmpty());
        QCOMPARE(userContext().GROUP_COD, qint64(0));
    }

    void twoAccountsWithTheSameLoginAndPassword()
    {
        const Account a = makeAccount();
        // A second account with the same login and password.
        makeAccount(a.password, 1, 2, true, a.login);
        login(a.login, a.password);
        // With two matches the check never reports success, and the attempt ends on the user-data
        // error instead.
        QVERIFY(!statusTexts().contains(u"Перевірка логіну та паролю ... Успішно!"_s));
        QCOMPARE(form->Label1->text(), u"Завантаження даних користувача ... Помилка з'єднання з базою "_s);
        QVERIFY(form->SpeedButton3->isEnabled());
    }

    // The check itself, away from the server: times as times, the server's
    // cut to whole seconds, the difference truncated; what cannot be read
    // refuses.
    void clockCheck_data()
    {
        QTest::addColumn<QDateTime>("workstation");
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<bool>("refused");
        // t ends in .700 of a second, so each row checks both the whole-second cut of the server's
        // time and the truncation of the difference.
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 23, 37, 700));
        QTest::newRow("same time") << t << t << false;
        // 14:23:37.700 plus 180.2 s is 14:26:37.900; against the server's 14:23:37 that is 180.9
        // s, truncated to 180, so allowed.
        QTest::newRow("180.9 s ahead of the server's whole second") << t.addMSecs(180200) << t << false;
        // Plus 180.3 s gives 14:26:38.000, exactly 181 s after 14:23:37, so refused.
        QTest::newRow("181 s ahead") << t.addMSecs(181 * 1000 - 700) << t << true;
        // 14:20:37.000 is exactly 180 s before 14:23:37 and allowed; the next row, one second
        // further back, is refused.
        QTest::newRow("180 s behind") << t.addMSecs(-180 * 1000 - 700) << t << false;
        QTest::newRow("181 s behind") << t.addMSecs(-181 * 1000 - 700) << t << true;
        const QDateTime midnight(QDate(2024, 3, 5), QTime(23, 59, 59));
        // 23:59:59 plus 180 s is 00:02:59 of the next day, so the check must compare dates with
        // times, not times of day alone.
        QTest::newRow("over midnight, 180 s") << midnight.addSecs(180) << midnight << false;
        QTest::newRow("over midnight, 181 s") << midnight.addSecs(181) << midnight << true;
        QTest::newRow("a day apart") << t.addDays(1) << t << true;
        // A default QDateTime is invalid; an invalid value on either side refuses.
        QTest::newRow("server time unreadable") << t << QDateTime() << true;
        QTest::newRow("workstation time unreadable") << QDateTime() << t << true;
    }
    void clockCheck()
    {
        QFETCH(QDateTime, workstation);
        QFETCH(QDateTime, server);
        QFETCH(bool, refused);
        QCOMPARE(clockDiffers(workstation, server), refused);
    }

    // The whole login against the server's clock, also under a workstation
    // locale with a 12-hour time ("2:23:37 PM"), whose text does not read
    // back as a time.
    void clockDifference_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("refused");
        for (const QString &locale : {u"uk_UA"_s, u"en_US"_s}) {
            const QByteArray l = locale.toLatin1();
            QTest::addRow("%s, 180 s ahead", l.constData()) << locale << 180 << false;
            QTest::addRow("%s, 181 s ahead", l.constData()) << locale << 181 << true;
            QTest::addRow("%s, 180 s behind", l.constData()) << locale << -180 << false;
            QTest::addRow("%s, 181 s behind", l.constData()) << locale << -181 << true;
        }
    }
    void clockDifference()
    {
        QFETCH(QString, locale);
        QFETCH(int, shift);
        QFETCH(bool, refused);
        const Account a = makeAccount();
        Formats::setLocale(QLocale(locale));
        // Guards the premise: the en_US rows only test something if its long time format has an
        // AM/PM part.
        QVERIFY(locale != u"en_US"_s || Formats::longTimeFormat().contains(u"AP"_s, Qt::CaseInsensitive));
        // The server's time reaches the check cut to whole seconds: the
        // workstation's clock stops on a whole second just before the check
        // asks the server (the same machine's clock), so the difference is
        // exactly the shift.
        connect(form, &TLoginForm::StatusChanged, form, [shift](const QString &text) {
            // Acts once the date check starts, before the server is asked for its time.
            if (text != u"Перевірка дати ..."_s)
                return;
            // Waits until at most 300 ms of the current second have gone, so the server's reading,
            // taken moments later from the same clock, still falls in the second the workstation
            // clock is frozen at.
            while (QTime::currentTime().msec() > 300)
                QThread::msleep(10);
            QDateTime now = QDateTime::currentDateTime();
            now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
            Clock::freezeAt(now);
            // From the frozen second, a shift of 181 makes the difference exactly 181 s and
            // refused, and 180 keeps it allowed.
            Clock::setShiftSeconds(shift);
        });
        login(a.login, a.password);
        QCOMPARE(termination->requested(), refused);
        QCOMPARE(messages->messages().size(), refused ? 1 : 0);
        if (refused) {
            const MessageRequest &m = messages->messages().first();
            QCOMPARE(m.caption, u"Помилка дати"_s);
            QCOMPARE(m.icon, MsgIcon::Warning);
            QCOMPARE(m.text, u"Дата на Вашому комп'ютері відрізняється з датою на сервері.\n"
                                            "Оновіть дату на вашому комп'ютері.\n"
                                            "Робота ЗАБОРОНЕНА! Програма закриється автоматично!"_s);
        }
        // The login is recorded either way.
        QCOMPARE(history(a.login).size(), 1);
    }

    void passwordRule_data()
    {
        QTest::addColumn<int>("earlierRows");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("fresh history") << 0 << u"5"_s << false;
        QTest::newRow("five earlier rows") << 5 << u"0"_s << true;
    }
    void passwordRule()
    {
        QFETCH(int, earlierRows);
        QFETCH(QString, left);
        QFETCH(bool, blocked);
        const QString name = test::uniqueName(u"PWRULE"_s);
        // The password is the login in lower case.
        const Account a = makeAccount(name.toLower(), 1, 2, true, name);
        // Earlier failed attempts of this login, written straight into mhistory.
        for (int i = 0; i < earlierRows; ++i)
            test::adminExec(u"insert into mhistory values (null, :l, 'x', current_timestamp, '1.2.3.4', 0, 0)"_s,
                            {{u"l"_s, a.login}});
        login(a.login, a.password);
        QVERIFY(messages->messages().size() >= 1);
        const MessageRequest &warning = messages->messages().first();
        QCOMPARE(warning.caption, u"ЗМІНІТЬ ПАРОЛЬ. ДОСТУП МОЖЕ БУТИ ЗАБЛОКОВАНО!!!"_s);
        QCOMPARE(warning.text, u"ОБОВ'ЯЗКОВО змініть пароль після запуску програми !\n"
                                              "У Вас залишилось %1 спроб, щоб змінити пароль.\n"
                                              "Користувач->Інформація про клієнта->Змінити пароль"_s.arg(left));
        // With five earlier rows no attempts are left: the account is made inactive, a second,
        // error message follows and the program is asked to end.
        QCOMPARE(termination->requested(), blocked);
        const int active = test::adminValue(u"select is_active from region_user where id = :id"_s,
                                            {{u"id"_s, a.id}}).toInt();
        QCOMPARE(active, blocked ? 0 : 1);
        if (blocked) {
            QCOMPARE(messages->messages().size(), 2);
            QCOMPARE(messages->messages().at(1).caption, u"Доступ заблоковано"_s);
            QCOMPARE(messages->messages().at(1).icon, MsgIcon::Error);
        }
    }

    // A statement of the sequence that fails without a status of its own is
    // reported, and the window stays usable.
    void failingStatementLeavesTheWindowUsable()
    {
        const Account a = makeAccount();
        // Revoked so that one statement of the login sequence fails; granted back before any
        // check.
        test::adminExec(u"revoke select on m_program from region"_s);
        login(a.login, a.password);
        test::adminExec(u"grant select on m_program to region"_s);
        QCOMPARE(messages->messages().size(), 1);
        QCOMPARE(messages->messages().first().icon, MsgIcon::Error);
        // The error text names the table, so the failing statement can be told apart from the
        // others.
        QVERIFY2(messages->messages().first().text.contains(u"M_PROGRAM"_s), qPrintable(messages->messages().first().text));
        QVERIFY(form->SpeedButton3->isEnabled());
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    void newerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("starts");
        QTest::newRow("3.9") << u"3.9"_s << true << true;
        QTest::newRow("3.9, the installer cannot be started") << u"3.9"_s << true << false;
        // 3.10 is not offered against the program's 3.8, so the login goes through.
        QTest::newRow("3.10 sorts before 3.8") << u"3.10"_s << false << true;
    }
    void newerVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);
        QFETCH(bool, starts);
        QStringList started;
        // Stands in for starting the installer: records the path and reports success or failure as
        // the row asks.
        setProgramStarter([&](const QString &path) { started << path; return starts; });
        // A release row with the row's version; removed right after the login.
        test::adminExec(u"insert into m_program (id, version, reliz) values (9001, :v, :v)"_s, {{u"v"_s, version}});
        login(u"DEMO"_s, u"demo123"_s);
        test::adminExec(u"delete from m_program where id = 9001"_s);
        const QString installer = programDir.path() + u"/update/RPortal_installer.exe"_s;
        if (!offered) {
            QVERIFY2(form->result() == QDialog::Accepted, story().constData());
            QVERIFY(started.isEmpty());
            return;
        }
        QVERIFY2(started == QStringList{installer}, story().constData());
        // Status after a completed download.
        QCOMPARE(form->Label1->text(), u"Завантажую оновлення ... ОК"_s);
        QFile f(installer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QFile original(QStringLiteral(RP_SOURCE_DIR "/server/ftp/RPortal_installer.exe"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The downloaded installer must match the served one byte for byte.
        QCOMPARE(f.readAll(), original.readAll());
        QVERIFY(!form->Gauge1->isVisible());
        // An offered update never accepts the login, whether or not the installer starts.
        QVERIFY(form->result() != int(QDialog::Accepted));
        // Termination is requested only when the installer started.
        QCOMPARE(termination->requested(), starts);
        if (starts) {
            QVERIFY(messages->messages().isEmpty());
            // When the installer starts, the login window hides and no message is shown.
            QVERIFY(!form->isVisible());
            return;
        }
        // Said so, and "Вхід" usable again for another try.
        QCOMPARE(messages->messages().size(), 1);
        QCOMPARE(messages->messages().first().icon, MsgIcon::Error);
        QVERIFY2(messages->messages().first().text.startsWith(u"Не вдалося запустити інсталятор"_s),
                 qPrintable(messages->messages().first().text));
        QVERIFY(form->SpeedButton3->isEnabled());
        QVERIFY(form->isVisible());
    }

    void failedDownloadStartsNothing_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("status");
        QTest::newRow("server down") << true << u"Пошук сервера оновлень ... незнайдено, спробуйте знову!"_s;
        QTest::newRow("installer missing") << false << u"Завантажую оновлення ... Помилка! Оновлення не завантажено, спробуйте знову."_s;
    }
    void failedDownloadStartsNothing()
    {
        QFETCH(bool, serverDown);
        QFETCH(QString, status);
        const QString ftpScript = QStringLiteral(RP_SOURCE_DIR "/server/ftpservers.sh");
        const QStringList where{u"--state"_s, test::stateDir(), u"--host"_s, test::serverHost()};
        const QString served = test::stateDir() + u"/ftp/update/RPortal_installer.exe"_s;
        // Either the update server is stopped with the fixture's script or the served installer is
        // moved aside; both are restored right after the login, before any check.
        if (serverDown)
            QCOMPARE(QProcess::execute(ftpScript, QStringList{u"stop"_s} + where), 0);
        else
            QVERIFY(QFile::rename(served, served + u".away"_s));
        // Content that must survive the failed download unchanged.
        const QString installer = putEarlierInstaller();
        QStringList started;
        setProgramStarter([&](const QString &path) { started << path; return true; });
        test::adminExec(u"insert into m_program (id, version, reliz) values (9002, '3.9', '3.9')"_s);
        login(u"DEMO"_s, u"demo123"_s);
        test::adminExec(u"delete from m_program where id = 9002"_s);
        if (serverDown)
            QCOMPARE(QProcess::execute(ftpScript, QStringList{u"start"_s} + where), 0);
        else
            QVERIFY(QFile::rename(served + u".away"_s, served));

        QCOMPARE(form->Label1->text(), status);
        QVERIFY(started.isEmpty());
        QVERIFY(!termination->requested());
        QVERIFY(form->SpeedButton3->isEnabled());
        QVERIFY(!form->Gauge1->isVisible());
        QFile f(installer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier"));
    }

    // The update server stopped half way through the installer: the status
    // says so, the earlier installer stays as it was and no part of the new
    // one is kept; the next login downloads it whole and starts it.
    void updateServerStoppedMidDownload()
    {
        QTemporaryDir served;
        QVERIFY(served.isValid());
        // 2 MiB of filler, large enough that the download is still running when the partial file
        // passes 100000 bytes.
        QByteArray big(2 * 1024 * 1024, '\x5a');
        {
            QFile f(served.path() + u"/RPortal_installer.exe"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        }
        const QString installer = putEarlierInstaller();
        const QString part = installer + u".part"_s;
        QStringList started;
        setProgramStarter([&](const QString &path) { started << path; return true; });
        test::adminExec(u"insert into m_program (id, version, reliz) values (9003, '3.9', '3.9')"_s);
        // The guard removes the release row even when a check below fails and returns early.
        auto dropRelease = qScopeGuard([] { test::adminExec(u"delete from m_program where id = 9003"_s); });
        {
            test::FtpStandIn server(test::FtpStandIn::Update);
            server.replace(u"kelmo7"_s, 200000, served.path());
            qint64 partSeen = 0;
            test::whenDuring([&] { return (partSeen = QFileInfo(part).size()) > 100000; },
                             [&] { server.stopReplacement(); });
            login(u"DEMO"_s, u"demo123"_s);
            QVERIFY2(partSeen > 100000, story().constData()); // stopped half way, not before
            QCOMPARE(form->Label1->text(), u"Завантажую оновлення ... Помилка! Оновлення не завантажено, спробуйте знову."_s);
            QVERIFY(started.isEmpty());
            QVERIFY(!termination->requested());
            QVERIFY(form->SpeedButton3->isEnabled());
            QVERIFY(!form->Gauge1->isVisible());
            // No partial file is left behind after the failure.
            QVERIFY(!QFileInfo::exists(part));
            QFile f(installer);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        // The fixture's server is back: the next try gets the installer.
        login(u"DEMO"_s, u"demo123"_s);
        QCOMPARE(form->Label1->text(), u"Завантажую оновлення ... ОК"_s);
        QCOMPARE(started, QStringList{installer});
        QFile f(installer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QFile original(QStringLiteral(RP_SOURCE_DIR "/server/ftp/RPortal_installer.exe"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original.readAll());
        // After success the partial file is gone too.
        QVERIFY(!QFileInfo::exists(part));
    }

    // Texts the login and password columns cannot hold belong to no
    // account: the refusal of a wrong password, never a database fault.
    void textsTheColumnsCannotHold_data()
    {
        QTest::addColumn<bool>("ownLogin");    // the account's login, or the typed one
        QTest::addColumn<QString>("typedLogin");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("storedLogin");
        QTest::addColumn<QString>("storedPassword");
        // 300 characters, more than either field holds; QLineEdit cuts set text to its maxLength.
        const QString longText = QString(300, u'Ж');
        const QString longLogin = u"L"_s + test::runTag() + longText;
        QTest::newRow("login longer than its column")
            << false << longLogin << u"secret"_s << longLogin.left(kLoginWidth) << u"secret"_s;
        QTest::newRow("password longer than its column")
            << true << QString() << longText << QString() << longText.left(kLoginWidth);
        // 中 has no place in the column's code page and is stored as ?.
        QTest::newRow("login outside the code page")
            << false << u"ЛОГІН中%1"_s.arg(test::runTag()) << u"secret"_s << u"ЛОГІН?%1"_s.arg(test::runTag()) << u"secret"_s;
        QTest::newRow("password outside the code page")
            << true << QString() << u"пароль中"_s << QString() << u"пароль?"_s;
    }
    void textsTheColumnsCannotHold()
    {
        QFETCH(bool, ownLogin);
        QFETCH(QString, typedLogin);
        QFETCH(QString, typedPassword);
        QFETCH(QString, storedLogin);
        QFETCH(QString, storedPassword);
        const Account a = makeAccount();
        // Rows marked ownLogin use the account's own login, both typed and stored.
        if (ownLogin)
            typedLogin = storedLogin = a.login;
        // Both fields hold at most kLoginWidth characters, the width the stored values are cut to.
        QCOMPARE(form->Edit1->maxLength(), kLoginWidth);
        QCOMPARE(form->Edit2->maxLength(), kLoginWidth);
        login(typedLogin, typedPassword);
        QVERIFY2(form->Label1->text() == kWrong, story().constData());
        QVERIFY(messages->messages().isEmpty());
        QVERIFY(form->SpeedButton3->isEnabled());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // The attempt is recorded as the columns can hold it.
        const auto rows = test::adminRows(u"select pass, is_ok, user_cod from mhistory where login = :l"_s,
                                          {{u"l"_s, storedLogin}});
        // The attempt is written once, cut to the width or with ? in place of the character that
        // cannot be stored, and marked failed.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), storedPassword);
        QCOMPARE(rows[0][1].toInt(), 0);
    }

    // Escape and a close request of the window system never end the login
    // window; only "X" does. Mid-attempt the sequence runs on to its end.
    void onlyTheCloseButtonEndsTheWindow_data()
    {
        QTest::addColumn<QString>("when"); // a status text, or empty for idle
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("escape"); // else the window system's close
        QTest::newRow("idle, Escape") << QString() << true << true;
        QTest::newRow("idle, close request") << QString() << true << false;
        QTest::newRow("checking a right password, Escape") << kCheck << true << true;
        QTest::newRow("checking a wrong password, Escape") << kCheck << false << true;
        QTest::newRow("loading the dictionaries, close request") << u"Завантаження довідників ..."_s << true << false;
    }
    void onlyTheCloseButtonEndsTheWindow()
    {
        QFETCH(QString, when);
        QFETCH(bool, rightPassword);
        QFETCH(bool, escape);
        const Account a = makeAccount();
        // Escape goes to whichever widget has the focus, as a real key press would.
        auto attempt = [this, escape] {
            if (escape)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
            else
                form->close();
        };
        if (when.isEmpty()) {
            // Waits for activation so that Escape reaches a focused widget in the form.
            QVERIFY(QTest::qWaitForWindowActive(form));
            attempt();
            QVERIFY(form->isVisible());
            QVERIFY(!termination->requested());
            return;
        }
        // tried makes the attempt happen once, at the first matching status; later emissions of
        // the same text are ignored.
        bool tried = false;
        connect(form, &TLoginForm::StatusChanged, form, [&](const QString &text) {
            if (text == when && !tried) {
                tried = true;
                attempt();
            }
        });
        login(a.login, rightPassword ? a.password : u"wrong"_s);
        QVERIFY(tried);
        QVERIFY(!termination->requested());
        // A right password still ends in acceptance, so the attempt did not cut the sequence
        // short.
        if (rightPassword) {
            QVERIFY2(form->result() == QDialog::Accepted, story().constData());
            QCOMPARE(userContext().LOGIN, a.login);
        } else {
            QVERIFY(form->isVisible());
            QCOMPARE(form->Label1->text(), kWrong);
            QVERIFY(form->SpeedButton3->isEnabled());
        }
    }

    // Tab goes login, password, "Вхід", then "_" and "X" (Space on "_"
    // minimises the program, so it must not follow the password), and each
    // button shows that it has the focus.
    void tabOrderAndVisibleFocus()
    {
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        // Tab from the last button, X, wraps back to the login field.
        const QList<QWidget *> order{form->Edit2, form->SpeedButton3, form->SpeedButton2, form->SpeedButton1,
                                     form->Edit1};
        for (QWidget *expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        for (QToolButton *b : {form->SpeedButton3, form->SpeedButton2, form->SpeedButton1}) {
            form->Edit1->setFocus();
            QVERIFY(!b->hasFocus());
            // The grabs before and after focus must differ, so each button draws a visible focus
            // mark.
            const QImage plain = b->grab().toImage();
            b->setFocus(Qt::TabFocusReason);
            QVERIFY(b->hasFocus());
            const QImage focused = b->grab().toImage();
            QVERIFY2(plain != focused, qPrintable(b->objectName()));
            test::keepPicture(focused, u"login_focus_"_s + b->objectName());
        }
    }

    // A server that stops answering (its packets dropped, not refused): the
    // connect gives up within its bound with the connection message, the
    // window repaints meanwhile, and "Вхід" is usable again.
    void stalledServer_data()
    {
        QTest::addColumn<int>("bound");
        QTest::newRow("shortened bound") << 3000;
        // 0 leaves the program's own connect bound in place.
        QTest::newRow("the program's own bound") << 0;
    }
    void stalledServer()
    {
        QFETCH(int, bound);
        test::StalledServer stalled(kRelayHost, bound);
        QVERIFY(stalled.isListening());
        // The bound actually in force, read back from the connection, whichever row set it.
        bound = db::Connection::openTimeout();
        // Keeps the wait of this test to 20 s at most.
        QVERIFY(bound <= 20000);
        int paints = 0;
        PaintCounter counter(form->Label1, paints);
        QTimer poke;
        // Asks for a repaint every 100 ms; the paints arrive only if the event loop keeps running
        // during the connect.
        connect(&poke, &QTimer::timeout, form->Label1, [this] { form->Label1->update(); });
        poke.start(100);
        QElapsedTimer waited;
        waited.start();
        login(u"DEMO"_s, u"demo123"_s);
        const qint64 elapsed = waited.elapsed();
        // The relay saw one connection, so the connect did reach the stalled server.
        QCOMPARE(stalled.relay().connections(), 1);
        QCOMPARE(form->Label1->text(), u"З'єднання з сервером ... Помилка! Перевірте наявність інтернету"_s);
        // Allows 1.5 s beyond the bound for the steps around the connect.
        QVERIFY2(elapsed <= bound + 1500, qPrintable(QString::number(elapsed)));
        // At least half the pokes must have painted: an elapsed 3000 ms needs 15 paints.
        QVERIFY2(paints >= elapsed / 100 / 2, qPrintable(u"%1 paints in %2 ms"_s.arg(paints).arg(elapsed)));
        QVERIFY(form->SpeedButton3->isEnabled());
        QVERIFY(messages->messages().isEmpty());
    }

    // "X" during a stalled connect ends the window at once; the sequence
    // goes no further once the connect gives up.
    void closeButtonDuringAStalledConnect()
    {
        test::StalledServer stalled(kRelayHost, 3000);
        QVERIFY(stalled.isListening());
        bool hiddenAtOnce = false;
        // Half a second into the stalled connect, X is clicked from a timer, since login has not
        // returned yet.
        QTimer::singleShot(500, form, [&] {
            QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
            // Read right after the click, before the connect gives up.
            hiddenAtOnce = !form->isVisible();
        });
        login(u"DEMO"_s, u"demo123"_s);
        QVERIFY(hiddenAtOnce);
        QVERIFY(termination->requested());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        // The version check, the step after the connect, never starts.
        QVERIFY(!statusTexts().contains(kVersionCheck));
    }

    void closeButtonEndsTheProgram()
    {
        // X with no attempt running.
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QVERIFY(termination->requested());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
