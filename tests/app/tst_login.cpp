#include "app/loginform.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

const QString kWrong = u"Перевірка логіну та паролю ... Помилка! Даних не знайдено."_s;
const QString kBlocked = u"Завантаження даних користувача ... Ваш аккаунт заблоковано! Зверніться до адміністратора."_s;

// One account of its own per test, on a point of its own, so tests never
// depend on each other's history rows.
struct Account
{
    QString login;
    QString password;
    QString fio;
    qint64 id = 0;
};

int g_serial = 0;
// Logins stay unique also when the suite runs again against the same server.
const QString g_run = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36).toUpper();

Account makeAccount(const QString &password = u"secret"_s, int active = 1, int level = 2,
                    bool withOwnClientRow = true, const QString &login = {})
{
    ++g_serial;
    Account a;
    a.login = login.isEmpty() ? u"T%1U%2"_s.arg(g_serial).arg(g_run) : login;
    a.password = password;
    a.fio = u"Тестенко Ґео %1 %2"_s.arg(g_serial).arg(g_run);
    const QVariant point = test::adminValue(
        u"insert into client (id, name, dyrector, np_pdv, k1, k2, nacinka, client_type, group_cod) "
                       "values (0, :name, 'Директор', '1234567890', 1.1, 1.25, 15, 1, 0) returning id"_s,
        {{u"name"_s, u"Тестова точка %1 %2"_s.arg(g_serial).arg(g_run)}});
    if (withOwnClientRow)
        test::adminExec(u"insert into client (id, name, client_type, group_cod) values (0, :name, 1, 7)"_s,
                        {{u"name"_s, a.fio}});
    a.id = test::adminValue(u"insert into region_user (id, name, pass, access_level, is_active, comment, "
                                           "client_cod, adres, fio, db_name) values (0, :login, :pass, :level, :active, "
                                           "'', :point, 'м. Київ', :fio, 'Київ') returning id"_s,
                            {{u"login"_s, a.login},
                             {u"pass"_s, a.password},
                             {u"level"_s, level},
                             {u"active"_s, active},
                             {u"point"_s, point},
                             {u"fio"_s, a.fio}})
               .toLongLong();
    return a;
}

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
    test::MessageRecorder *messages = nullptr;
    test::TerminationRecorder *termination = nullptr;
    QSignalSpy *statuses = nullptr;
    QTemporaryDir programDir;

    void login(const QString &login, const QString &password)
    {
        form->Edit1->setText(login);
        form->Edit2->setText(password);
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    }

    // Why a login did not succeed, for the failure message.
    QByteArray story() const
    {
        return (statusTexts().join(u" | "_s) + u" || "_s + form->Label1->text() + u" || "_s
                + messages->texts().join(u" | "_s))
            .toUtf8();
    }

    QStringList statusTexts() const
    {
        QStringList out;
        for (const auto &args : *statuses)
            out << args.at(0).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        test::serverHost(); // before any test plays with the variable
        setPauseScale(0);
        setProgramDir(programDir.path());
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void init()
    {
        userContext() = UserContext();
        userContext().PROGRAM_VERSION = kProgramVersion;
        Clock::setShiftSeconds(0);
        Clock::freezeAt({});
        messages = new test::MessageRecorder;
        termination = new test::TerminationRecorder;
        form = new TLoginForm;
        statuses = new QSignalSpy(form, &TLoginForm::StatusChanged);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void cleanup()
    {
        delete statuses;
        delete form;
        delete termination;
        delete messages;
        setCtrlHeldOverride({});
        setProgramStarter({});
        db::Connection::main().close();
    }

    void successFillsTheUserContext()
    {
        const Account a = makeAccount();
        QCOMPARE(form->Label4->text(), u"Версія:  3.8"_s);
        rp::test::keepPicture(form, u"login"_s);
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
        QCOMPARE(statusTexts().mid(0, expected.size()), expected);
        QCOMPARE(statusTexts().last(), u"Завантаження програми ..."_s);
        const auto rows = test::adminRows(u"select login, pass, ip, user_cod, data_in from mhistory where login = :l"_s,
                                          {{u"l"_s, a.login}});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1].toString(), a.password);
        QCOMPARE(rows[0][3].toLongLong(), a.id);
    }

    void cyrillicLoginKeepsItsLetters()
    {
        const Account a = makeAccount(u"пароль"_s, 1, 2, true, u"ОКСАНА-k"_s);
        login(u"ОКСАНА-k"_s, u"пароль"_s);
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
        QVERIFY(qAbs(rows[0][3].toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY2(rows[0][4].toString().startsWith(u"127."_s), qPrintable(rows[0][4].toString()));
        QCOMPARE(rows[0][5].toInt(), 0);
        QCOMPARE(rows[0][6].toLongLong(), 0);
    }

    void passwordWithAQuoteLogsIn()
    {
        const Account a = makeAccount(u"pa'ss\"word%_"_s);
        login(a.login, a.password);
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
    }

    void blockedAccountLeavesNoHistory()
    {
        const Account a = makeAccount(u"secret"_s, 0);
        login(a.login, a.password);
        QCOMPARE(form->Label1->text(), kBlocked);
        QVERIFY(form->SpeedButton3->isEnabled());
        QVERIFY(history(a.login).isEmpty());
    }

    void unreachableServer()
    {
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
        setCtrlHeldOverride([] { return true; });
        // Enter in the password field, with Ctrl held, as with the button.
        form->Edit1->setText(a.login);
        form->Edit2->setText(a.password);
        QTest::keyClick(form->Edit2, Qt::Key_Return);
        qputenv("RPORTAL_SERVER_HOST", test::serverHost().toUtf8());
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
        QCOMPARE(userContext().SERVER_HOST, qEnvironmentVariable("RPORTAL_INTERNAL_HOST"));
    }

    void noOwnClientRow()
    {
        const Account a = makeAccount(u"secret"_s, 1, 2, false);
        login(a.login, a.password);
        QVERIFY2(form->result() == QDialog::Accepted, story().constData());
        QVERIFY(userContext().USER_CLIENT_ID.isEmpty());
        QCOMPARE(userContext().GROUP_COD, qint64(0));
    }

    void twoAccountsWithTheSameLoginAndPassword()
    {
        const Account a = makeAccount();
        makeAccount(a.password, 1, 2, true, a.login);
        login(a.login, a.password);
        QVERIFY(!statusTexts().contains(u"Перевірка логіну та паролю ... Успішно!"_s));
        QCOMPARE(form->Label1->text(), u"Завантаження даних користувача ... Помилка з'єднання з базою "_s);
        QVERIFY(form->SpeedButton3->isEnabled());
    }

    void clockDifference_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("refused");
        QTest::newRow("180 s ahead") << 180 << false;
        QTest::newRow("181 s ahead") << 181 << true;
        QTest::newRow("180 s behind") << -180 << false;
        QTest::newRow("181 s behind") << -181 << true;
    }
    void clockDifference()
    {
        QFETCH(int, shift);
        QFETCH(bool, refused);
        const Account a = makeAccount();
        // The server's time reaches the check in whole seconds; a workstation
        // clock stopped on a whole second makes the difference exact.
        while (QTime::currentTime().msec() > 300)
            QTest::qWait(20);
        QDateTime base = QDateTime::currentDateTime();
        base.setTime(QTime(base.time().hour(), base.time().minute(), base.time().second()));
        Clock::freezeAt(base);
        Clock::setShiftSeconds(shift);
        login(a.login, a.password);
        Clock::freezeAt({});
        Clock::setShiftSeconds(0);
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
        ++g_serial;
        const QString name = u"PWRULE%1X%2"_s.arg(g_serial).arg(g_run);
        const Account a = makeAccount(name.toLower(), 1, 2, true, name);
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
        test::adminExec(u"revoke select on m_program from region"_s);
        login(a.login, a.password);
        test::adminExec(u"grant select on m_program to region"_s);
        QCOMPARE(messages->messages().size(), 1);
        QCOMPARE(messages->messages().first().icon, MsgIcon::Error);
        QVERIFY2(messages->messages().first().text.contains(u"M_PROGRAM"_s), qPrintable(messages->messages().first().text));
        QVERIFY(form->SpeedButton3->isEnabled());
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    void newerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("3.9") << u"3.9"_s << true;
        QTest::newRow("3.10 sorts before 3.8") << u"3.10"_s << false;
    }
    void newerVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);
        QStringList started;
        setProgramStarter([&](const QString &path) { started << path; return true; });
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
        QVERIFY(termination->requested());
        QCOMPARE(form->Label1->text(), u"Завантажую оновлення ... ОК"_s);
        QFile f(installer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QFile original(QStringLiteral(RP_SOURCE_DIR "/server/ftp/RPortal_installer.exe"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original.readAll());
        QVERIFY(!form->Gauge1->isVisible());
        QVERIFY(form->result() != int(QDialog::Accepted));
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
        if (serverDown)
            QCOMPARE(QProcess::execute(ftpScript, QStringList{u"stop"_s} + where), 0);
        else
            QVERIFY(QFile::rename(served, served + u".away"_s));
        // An installer from an earlier download must survive a failed one.
        const QString installer = programDir.path() + u"/update/RPortal_installer.exe"_s;
        QDir().mkpath(programDir.path() + u"/update"_s);
        QFile::remove(installer);
        {
            QFile f(installer);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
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

    void closeButtonEndsTheProgram()
    {
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QVERIFY(termination->requested());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
