/*
 * Tests the user info window, the about box and their main-menu entries against a live server.
 * Each test creates its own point and account rows through admin statements, then fills the user
 * context as login would have. The password tests type into the form, press the send button, and
 * check four outcomes: the one recorded message, the stored password, a neighbour's password, and
 * whether termination was requested. A timer-driven helper inspects modal windows, because opening
 * them blocks the calling test.
 */
#include "app/aboutform.h"
#include "app/mainform.h"
#include "session/usercontext.h"
#include "app/userinfoform.h"
#include "db/connection.h"
#include "grid/view/vaedit.h"
#include "platform/messages.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using rp::grid::TVAEdit;

namespace {

// Counts the accounts made in this run; it is combined with g_run into each login.
int g_serial = 0;
// Logins stay unique also when the suite runs again against the same server.
const QString g_run = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36).toUpper();

// An account of its own for each test, with the user context the login
// would have fixed for it.
qint64 makeAccount(const QString &password)
{
    ++g_serial;
    // For example, the third account in a run whose code is "K2X" gets the login "ACC3UK2X".
    const QString login = u"ACC%1U%2"_s.arg(g_serial).arg(g_run);
    // The point is a client row of type 1, and its id becomes the account's client_cod.
    const QVariant point = test::adminValue(
        u"insert into client (id, name, client_type, group_cod) values (0, :name, 1, 0) returning id"_s,
        {{u"name"_s, u"Точка %1"_s.arg(login)}});
    // The account is active with access level 2 and db_name Київ. The password is stored as given,
    // so tests can read it back and compare.
    const qint64 id = test::adminValue(u"insert into region_user (id, name, pass, access_level, is_active, "
                                                      "comment, client_cod, adres, fio, db_name) values (0, :login, :pass, 2, 1, "
                                                      ":comment, :point, :adres, :fio, 'Київ') returning id"_s,
                                       {{u"login"_s, login},
                                        {u"pass"_s, password},
                                        {u"comment"_s, u"Примітка: п'ятниця – вихідний"_s},
                                        {u"point"_s, point},
                                        {u"adres"_s, u"м. Київ, вул. Січових Стрільців, 1"_s},
                                        {u"fio"_s, u"Ґудзь Їжак Євгенія"_s}})
                          .toLongLong();
    UserContext &uc = userContext();
    // The whole context is reset first, so nothing from an earlier test remains. Fields that login
    // would set but this does not, such as ACCESS_LEVEL and CLIENT_COD, stay empty.
    uc = UserContext();
    uc.LOGIN = login;
    uc.ID = QString::number(id);
    uc.FIO = u"Ґудзь Їжак Євгенія"_s;
    uc.ADRES = u"м. Київ, вул. Січових Стрільців, 1"_s;
    uc.COMMENT = u"Примітка: п'ятниця – вихідний"_s;
    uc.DB_NAME = u"Київ"_s;
    uc.PROGRAM_VERSION = kProgramVersion;
    return id;
}

QString storedPassword(qint64 id)
{
    // Reads the password straight from the table through the admin connection, independently of
    // the form under test.
    return test::adminValue(u"select pass from region_user where id = :id"_s, {{u"id"_s, id}})
        .toString();
}

// Runs `check` on the modal window once it is up, then closes it.
void whenModalShows(const std::function<void(QWidget *)> &check)
{
    // Polls every 20 ms because the code that shows the modal window blocks until that window
    // closes. The check then runs inside the modal window's event loop.
    auto *t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, check] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            check(w);
            // Closing the window lets the call that showed it modally return, so the test
            // continues.
            w->close();
        }
    });
    t->start();
}

// On the box itself: the check box is as wide as the window.
void tick(QCheckBox *box)
{
    // The click lands 6 pixels in from the left edge, at half the box's height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The window shown, "Змінити пароль" ticked and both passwords typed.
bool enterPasswords(TUserInfoForm &form, const QString &first, const QString &second)
{
    // Returns false when the window is never exposed, so the caller's QVERIFY fails rather than
    // clicking an unshown widget.
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    tick(form.CheckBox1);
    form.e_new_p->setText(first);
    form.e_new_p2->setText(second);
    // True only when the tick took effect, meaning the first field is visible and the send button
    // is enabled.
    return form.e_new_p->isVisible() && form.SpeedButton2->isEnabled();
}

} // namespace

class TstAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fails early when DejaVu Sans lacks this character, before any window is pictured.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        // One connection serves the whole suite; cleanupTestCase closes it.
        db::Connection::main().open(test::serverHost());
    }

    void cleanupTestCase()
    {
        db::Connection::main().close();
        // Leaves an empty context behind, so no account data outlives the suite.
        userContext() = UserContext();
    }

    void showsTheUserContext()
    {
        const qint64 id = makeAccount(u"secret"_s);
        const UserContext &uc = userContext();
        TUserInfoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), u"Дані клієнта"_s);

        // VAEdit2 is compared with the literal Київ, the db_name that makeAccount stores.
        const QList<QPair<TVAEdit *, QString>> shown{{form.VAEdit1, uc.LOGIN},
                                                      {form.VAEdit2, u"Київ"_s},
                                                      {form.VAEdit5, uc.FIO},
                                                      {form.VAEdit6, uc.ADRES},
                                                      {form.VAEdit7, uc.COMMENT}};
        // Each edit holds exactly one item, the value, selected at index 0.
        for (const auto &[edit, value] : shown) {
            QCOMPARE(edit->Strings(), QStringList{value});
            QCOMPARE(edit->ItemIndex(), 0);
            QCOMPARE(edit->DisplayText(), value);
        }
        // The login stays enabled but read-only, while the other four edits are disabled.
        QVERIFY(form.VAEdit1->ReadOnly());
        QVERIFY(form.VAEdit1->isEnabled());
        for (TVAEdit *e : {form.VAEdit2, form.VAEdit5, form.VAEdit6, form.VAEdit7})
            QVERIFY(!e->isEnabled());
        QCOMPARE(form.L_ID->text(), QString::number(id));
        // The id is set on the label even though the label stays hidden.
        QVERIFY(!form.L_ID->isVisible());

        // The starting state: unticked, send disabled, password fields and labels hidden.
        QVERIFY(!form.CheckBox1->isChecked());
        QVERIFY(!form.SpeedButton2->isEnabled());
        for (QWidget *w : std::initializer_list<QWidget *>{form.e_new_p, form.e_new_p2, form.l_new_p, form.l_new_p2})
            QVERIFY(!w->isVisible());
        rp::test::keepPicture(&form, u"userinfo"_s);
    }

    // Ticking shows the fields; unticking hides them and keeps their text.
    void checkBoxShowsThePasswordFields()
    {
        makeAccount(u"secret"_s);
        TUserInfoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        tick(form.CheckBox1);
        QVERIFY(form.CheckBox1->isChecked());
        QVERIFY(form.SpeedButton2->isEnabled());
        for (QWidget *w : std::initializer_list<QWidget *>{form.e_new_p, form.e_new_p2, form.l_new_p, form.l_new_p2})
            QVERIFY(w->isVisible());
        // The 30-character limit matches the longest row of passwordChange_data.
        QCOMPARE(form.e_new_p->echoMode(), QLineEdit::Password);
        QCOMPARE(form.e_new_p->maxLength(), 30);
        QCOMPARE(form.e_new_p2->maxLength(), 30);
        form.e_new_p->setText(u"нове"_s);
        form.e_new_p2->setText(u"нове"_s);
        rp::test::keepPicture(&form, u"userinfo_password"_s);

        // Unticking hides the fields and disables sending, but keeps what was typed.
        tick(form.CheckBox1);
        QVERIFY(!form.SpeedButton2->isEnabled());
        QVERIFY(!form.e_new_p->isVisible());
        QCOMPARE(form.e_new_p->text(), u"нове"_s);
        QCOMPARE(form.e_new_p2->text(), u"нове"_s);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");

        // The message expected after every accepted change.
        const QString done = u"Пароль успішно змінено\nПрограма завершить роботу.\nЗапустіть та авторизуйтесь знову"_s;
        QTest::newRow("different passwords") << u"abc123"_s << u"abc124"_s
                                             << u"Введені паролі різні"_s << false;
        // The two entries are compared with letter case counting, so these differ.
        QTest::newRow("different only in letter case") << u"Пароль"_s << u"пароль"_s
                                                       << u"Введені паролі різні"_s << false;
        // Two equal empty entries are still refused, with the emptiness message.
        QTest::newRow("empty password") << QString() << QString() << u"Пароль неможе бути пустим"_s << false;
        // Quotes, percent signs and SQL text must be stored exactly as typed. The neighbour's
        // untouched password shows that the update reached only the one account.
        QTest::newRow("quotes and percent, stored as typed")
            << u"it's \"new\" 100%"_s << u"it's \"new\" 100%"_s << done << true;
        QTest::newRow("SQL in the password") << u"x' where id=0 --"_s << u"x' where id=0 --"_s
                                             << done << true;
        // Exactly the field's 30-character maximum.
        QTest::newRow("Cyrillic, 30 characters") << u"ґєїіщюяшчцухфтсрпонмлкйизжедгв"_s
                                                 << u"ґєїіщюяшчцухфтсрпонмлкйизжедгв"_s << done << true;
    }

    void passwordChange()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(bool, changed);

        // makeAccount resets the context each time, so after the neighbour is made the context
        // describes the neighbour. ID is therefore pointed back at the first account below.
        const qint64 id = makeAccount(u"old-secret"_s);
        // A neighbour's password must survive whatever this one types.
        const qint64 other = makeAccount(u"neighbour"_s);
        userContext().ID = QString::number(id);
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TUserInfoForm form;
        QVERIFY(enterPasswords(form, first, second));
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);

        // Exactly one message is shown, whether the change succeeds or is refused.
        QCOMPARE(messages.messages().size(), 1);
        const MessageRequest &m = messages.messages().first();
        QCOMPARE(m.text, message);
        QCOMPARE(m.icon, changed ? MsgIcon::Information : MsgIcon::Error);
        // The caption is fixed only for refusals.
        if (!changed)
            QCOMPARE(m.caption, u"Помилка"_s);
        QCOMPARE(storedPassword(id), changed ? first : u"old-secret"_s);
        QCOMPARE(storedPassword(other), u"neighbour"_s);
        // A success requests termination and hides the form with sending disabled. A refusal
        // leaves the form open, so the user can try again.
        QCOMPARE(termination.requested(), changed);
        QCOMPARE(form.SpeedButton2->isEnabled(), !changed); // another try after a refusal
        QCOMPARE(form.isVisible(), !changed);
    }

    // A statement the server refuses goes to the general error report; the
    // password stays and the user may try again.
    void refusedUpdateKeepsThePassword()
    {
        const qint64 id = makeAccount(u"old-secret"_s);
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TUserInfoForm form;
        // The test expects the server to refuse the update of this text.
        const QString outsideTheCodePage = u"пароль"_s + QString::fromUcs4(U"\U0001F600");
        QVERIFY(enterPasswords(form, outsideTheCodePage, outsideTheCodePage));
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);

        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        // An error text, not the success message.
        QVERIFY(!messages.messages().first().text.contains(u"успішно"_s));
        QCOMPARE(storedPassword(id), u"old-secret"_s);
        QVERIFY(!termination.requested());
        QVERIFY(form.SpeedButton2->isEnabled());
    }

    // An account removed behind the program's back: nothing was stored, so
    // the program must not end as if it had been.
    void missingAccountIsNotReportedAsChanged()
    {
        makeAccount(u"old-secret"_s);
        // An id expected to have no row in region_user.
        userContext().ID = u"987654321"_s;
        test::MessageRecorder messages;
        test::TerminationRecorder termination;
        TUserInfoForm form;
        QVERIFY(enterPasswords(form, u"new"_s, u"new"_s));
        // Return in the repetition field submits as the button does.
        QTest::keyClick(form.e_new_p2, Qt::Key_Return); // Enter in the repetition sends, too

        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QVERIFY(messages.messages().first().text.startsWith(u"Пароль не змінено"_s));
        QVERIFY(!termination.requested());
        QVERIFY(form.SpeedButton2->isEnabled());
    }

    void aboutBox()
    {
        // The label is compared with the literal below, so it must equal kProgramVersion.
        userContext().PROGRAM_VERSION = kProgramVersion;
        TAboutForm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), u"Про програму"_s);
        // Without a frame the box has no title-bar close, and SpeedButton1 is what hides it.
        QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(about.Label1->text(), u"Версія : "_s);
        QCOMPARE(about.l_version->text(), u"3.8"_s);
        QCOMPARE(about.SpeedButton1->text(), u"Х"_s);
        rp::test::keepPicture(&about, u"about"_s);
        QTest::mouseClick(about.SpeedButton1, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // The main menu opens both windows modally.
    void mainMenuOpensThem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        // The rows name the main window's actions by object name.
        QTest::newRow("mi_info") << u"mi_info"_s << u"Дані клієнта"_s;
        QTest::newRow("mi_about") << u"mi_about"_s << u"Про програму"_s;
    }

    void mainMenuOpensThem()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        makeAccount(u"secret"_s);
        test::MessageRecorder messages;
        TMainForm main;
        QAction *action = main.findChild<QAction *>(item);
        QVERIFY(action);
        QString seen;
        bool modal = false;
        // The check is set up before trigger() because trigger() blocks in the modal loop until
        // the helper closes the window.
        whenModalShows([&](QWidget *w) {
            seen = w->windowTitle();
            modal = w->isModal();
        });
        action->trigger();
        QCOMPARE(seen, title);
        QVERIFY(modal);
        // Opening either window produces no message.
        QVERIFY(messages.messages().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot.
QTEST_MAIN(TstAccount)
#include "tst_account.moc"
