// The login history window against the test run's database server.

#include "app/historyform.h"
#include "app/mainform.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "grid/view/mgtools.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "tests/gridview/gridtoolstest.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

namespace {

// The full name the form is expected to show in the user column for each login of this account.
const QString kFio = u"Демченко Ольга Іванівна"_s;
// An account of its own, so that the logins of other tests do not show here.
constexpr int kUser = 77;

// A login of the account `user` so many days ago (failed ones carry user 0).
void addLogin(int user, double daysAgo, const QString &ip, bool ok = true)
{
    // Days are turned into seconds before the shift, so 29.9 days back is 2,583,360 seconds. The
    // fractional values place two logins just inside and just outside a 30-day window.
    const QDateTime when = Clock::now().addSecs(qint64(-daysAgo * 86400));
    // Values are passed as bound parameters, and success is stored as 1 or 0.
    test::adminExec(u"insert into mhistory (id, login, pass, data_in, ip, is_ok, user_cod) "
                    u"values (0, 'DEMO', 'x', :data, :ip, :ok, :user)"_s,
                    {{u"data"_s, when}, {u"ip"_s, ip}, {u"ok"_s, ok ? 1 : 0}, {u"user"_s, user}});
}

// Reads a column from the data grid, not from the view, starting at data row 0.
QStringList column(TMGView *view, const QString &name)
{
    QStringList out;
    for (int r = 0; r < view->Data().RowCount(); ++r)
        out << view->Data().ValueByName(name, r)->AsString();
    return out;
}

} // namespace

class TstHistoryForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        installGridTools();
        // The form reads through the main connection, so that connection is opened on the test
        // server before any form is built.
        db::Connection::main().open(test::serverHost());
        // Rows left by an earlier run are removed first, so each login exists once; every test row
        // has an ip beginning with "hist-" for this purpose.
        test::adminExec(u"delete from mhistory where ip starting with 'hist-'"_s);
        // The logins are inserted out of date order, so newest-first order has to come from the
        // form.
        addLogin(kUser, 1, u"hist-1d"_s);
        addLogin(kUser, 45, u"hist-45d"_s);
        addLogin(kUser, 10, u"hist-10d"_s);
        addLogin(kUser, 29.9, u"hist-29.9d"_s);
        addLogin(kUser, 30.1, u"hist-30.1d"_s);
        addLogin(0, 2, u"hist-failed"_s, false); // a wrong password
        addLogin(kUser + 1, 3, u"hist-other"_s); // another account
    }

    void init()
    {
        // The context is reset before each test because some tests change the account ID.
        userContext() = UserContext();
        userContext().ID = QString::number(kUser);
        userContext().FIO = kFio;
    }

    void cleanupTestCase()
    {
        test::adminExec(u"delete from mhistory where ip starting with 'hist-'"_s);
        db::Connection::main().close();
        userContext() = UserContext();
    }

    void showsTheLast30DaysNewestFirst()
    {
        test::MessageRecorder messages;
        THistoryForm form;
        QCOMPARE(form.windowTitle(), u"Історія входу у систему"_s);
        QVERIFY(form.isModal());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(messages.messages().isEmpty());
        TMGView *view = form.findChild<TMGView *>(u"View"_s);
        QCOMPARE(view, form.View);
        QVERIFY(view->ReadOnly());
        QCOMPARE(view->Columns().Items(0)->Caption(), u"Дата"_s);
        QCOMPARE(view->Columns().Items(1)->Caption(), u"Користувач"_s);
        QCOMPARE(view->Columns().Items(2)->Caption(), u"IP адреса"_s);
        // Older than 30 days, failed attempts (user 0) and other accounts stay out.
        QCOMPARE(column(view, u"ip"_s), (QStringList{u"hist-1d"_s, u"hist-10d"_s, u"hist-29.9d"_s}));
        QCOMPARE(column(view, u"user"_s), (QStringList{kFio, kFio, kFio}));
        // The first row is the newest login, one day old; two minutes of slack cover the time
        // between the insert and the check.
        const QDateTime newest = Formats::textToDateTime(column(view, u"data"_s).first());
        QVERIFY(newest.isValid());
        QVERIFY(qAbs(newest.secsTo(Clock::now().addDays(-1))) < 120);
        // The view counts one row more than the three data rows.
        QCOMPARE(view->RowCount(), 4);
    }

    void anAccountWithoutLoginsShowsAnEmptyList()
    {
        userContext().ID = u"4"_s;
        THistoryForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The data has no rows, yet the view still reports two.
        QCOMPARE(form.View->Data().RowCount(), 0);
        QCOMPARE(form.View->RowCount(), 2);
    }

    void theAccountIsAValueNotStatementText_data()
    {
        QTest::addColumn<QString>("id");
        // Pasted into the statement this would list every account's logins.
        QTest::newRow("statement text") << u"1 or 1=1"_s;
        // Read as 0 by a lenient conversion it would list the failed logins.
        QTest::newRow("not a number") << u"x"_s;
        QTest::newRow("none") << QString();
    }

    void theAccountIsAValueNotStatementText()
    {
        // Whatever the ID text is, the form must open with no rows and no message.
        QFETCH(QString, id);
        userContext().ID = id;
        test::MessageRecorder messages;
        THistoryForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.View->Data().RowCount(), 0);
        QVERIFY(messages.messages().isEmpty());
    }

    void aFailingQueryIsReported()
    {
        test::MessageRecorder messages;
        // With the connection closed, the form's query fails, but the form still opens.
        db::Connection::main().close();
        THistoryForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The connection is reopened before the checks because a failed QCOMPARE leaves the test
        // function, and later tests need it.
        db::Connection::main().open(test::serverHost());
        QCOMPARE(messages.messages().size(), 1); // the general error report
        QCOMPARE(form.View->Data().RowCount(), 0);
    }

    // The history goes to the spreadsheet programs as any grid does.
    void exportsToSpreadsheets()
    {
        test::MessageRecorder messages;
        QTemporaryDir data;
        // Exports go to a temporary user data directory, and the desktop opener records each file
        // path instead of opening it; both settings are restored after the two commands.
        setUserDataDir(data.path());
        QStringList opened;
        setDesktopOpener([&](const QString &path) {
            opened << path;
            return true;
        });
        THistoryForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.View->RunCommand(u"print_to_excel"_s);
        form.View->RunCommand(u"print_to_openoffice"_s);
        setDesktopOpener({});
        setUserDataDir({});
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(opened.size(), 2);
        // openpyxl reads the first sheet from its second row onwards, so the first row read holds
        // the captions and the next three hold the logins.
        const QJsonArray rows = test::runPython(uR"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value for c in r] for r in ws.iter_rows(min_row=2)]))
)PY"_s, {opened[0]}).toArray();
        // Captions plus three logins; the last row is the oldest one shown, 29.9 days old.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0][0].toString(), u"Дата"_s);
        QCOMPARE(rows[0][2].toString(), u"IP адреса"_s);
        QCOMPARE(rows[1][1].toString(), kFio);
        QCOMPARE(rows[3][2].toString(), u"hist-29.9d"_s);
        // The second command writes an OpenDocument spreadsheet that is not empty.
        QVERIFY(opened[1].endsWith(u".ods"_s));
        QVERIFY(QFileInfo(opened[1]).size() > 0);
    }

    void theMainMenuOpensIt()
    {
        TMainForm main;
        QAction *item = main.findChild<QAction *>(u"mi_history"_s);
        QVERIFY(item);
        QStringList shown;
        // The zero timer fires inside the modal loop that trigger starts. If no history form is
        // the active modal widget, nothing is read and the count check fails.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<THistoryForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            shown = column(form->View, u"ip"_s);
            form->close();
        });
        // trigger returns only after the form closes.
        item->trigger();
        QCOMPARE(shown.size(), 3);
    }
};

QTEST_MAIN(TstHistoryForm)
#include "tst_historyform.moc"
