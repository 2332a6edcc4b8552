/*
 * Drives the window that makes a new list, end to end, against the test database. On opening, the
 * window takes a number from the generator. It then adds intake orders by number, typed or
 * scanned, and totals them in kopecks. On saving it writes one OPERATE row with OPERCODE 6 and one
 * RAHUNOK_DETAL line per order, then prints the act. initTestCase inserts the intakes, two models
 * with awkward names and two existing lists through the admin connection, and init logs in as DEMO
 * before every test, because several tests change the user context, the grants or the server.
 * ActSpy catches the acts instead of showing them, and ActFolder supplies plain templates whose
 * printed lines compare as text.
 */
#include "db/writetransaction.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/listact.h"
#include "lists/newspisokform.h"
#include "lists/spisokform.h"
#include "lists/viewspisokform.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/paths.h"
#include "reports/engine/pagepainter.h"
#include "tests/lists/listfixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;
using namespace rp;
using namespace rp::grid;
using namespace listtest;

namespace {

// A double quote and an apostrophe in model names, which saving and the act must carry as data.
const QString kQuoted = u"Nokia 6300 \"Classic\""_s;
const QString kApostrophe = u"Motorola V3 Razr's"_s;
// The text the fixture's trigger raises when it refuses a line; refusedLine looks for it inside
// the error message.
const QString kRefused = u"Рядок накладної відхилено сервером"_s;

// Reads one grid column as text, row after row, so a test sees the orders in the order they were
// added.
QStringList column(TNewSpisokForm &f, const QString &name)
{
    QStringList out;
    for (int r = 0; r < f.View->Data().RowCount(); ++r)
        out << f.View->Data().ValueByName(name, r)->AsString();
    return out;
}

// Takes the single value of an admin-connection query as a number; binds are optional.
qint64 count(const QString &sql, const QVariantMap &binds = {})
{
    return test::adminValue(sql, binds).toLongLong();
}

// Counts saved lists with this number: 0 after a failed or refused save, 1 after a good one, 2 if
// one list were saved twice.
qint64 listsNumbered(qint64 number)
{
    return count(u"select count(*) from operate where opercode = 6 and n_nakl = :n"_s, {{u"n"_s, number}});
}

// Types the digits into the field's line editor and presses Return, as a scanner does. With no
// digits, only Return is sent, which adds the order already in the field once more.
void scan(TNewSpisokForm &f, const QString &digits)
{
    QLineEdit *line = f.VAEdit1->LineEditor();
    if (!digits.isEmpty())
        QTest::keyClicks(line, digits);
    QTest::keyClick(line, Qt::Key_Return);
}

} // namespace

class TstNewSpisok : public QObject
{
    Q_OBJECT

    std::optional<test::NewOperations> m_newRows;

    qint64 m_data = 0; // the intake date of order 8200001

private slots:
    // One Intake value is reused, so each insert changes only the fields set before it. From
    // 8200005 on, the model is 5. 999999, 8200010, 8200011 and 8200004 keep the sum 5, and both
    // 8200004 and 8200020 belong to the other point.
    void initTestCase()
    {
        m_newRows.emplace();
        login();
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (9301, :n, 1, 1)"_s, {{u"n"_s, kQuoted}});
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (9302, :n, 3, 1)"_s,
                        {{u"n"_s, kApostrophe}});
        Intake i;
        i.number = 8200001;
        i.sumav = 150.5;
        i.imei = u"356789000000011"_s;
        insertIntake(i);
        i.number = 8200002;
        i.model = 9301;
        i.sumav = 0.1;
        insertIntake(i);
        i.number = 8200003;
        i.model = 9302;
        i.sumav = 0.2;
        insertIntake(i);
        i.number = 8200005;
        i.model = 5;
        i.sumav = 1200;
        insertIntake(i);
        i.number = 999999; // its list line is refused by the fixture's trigger
        i.sumav = 5;
        insertIntake(i);
        i.number = 8200010;
        insertIntake(i);
        i.number = 8200011;
        insertIntake(i);
        i.number = 8200004;
        i.point = kOtherPoint;
        insertIntake(i);
        i.number = 8200020;
        i.sumav = 33.33;
        insertIntake(i);
        // After these inserts, order 8200010 sits in financial report 8290001 and order 8200011 in
        // shipment list 8290002; adding uses them to check the duplicate rules.
        List report;
        report.number = 8290001;
        report.optype = 3;
        insertLine(insertList(report), 8200010, u"LG KP500 Cookie"_s, 5);
        List shipment;
        shipment.number = 8290002;
        insertLine(insertList(shipment), 8200011, u"LG KP500 Cookie"_s, 5);
    }
    void cleanupTestCase()
    {
        db::Connection::main().close();
        m_newRows->drop();
        test::adminExec(u"delete from tovar_list where id in (9301, 9302)"_s);
    }
    // Logging in anew resets userContext() and opens the connection again, which undoes
    // pointNameIsData's point and database and reconnects after serverStoppedBetweenLines.
    void init()
    {
        login();
    }

    // Opening the window takes the next value of rahunok_nakl_gen and commits it at once: the
    // generator's current value equals the window's number, and no transaction stays open.
    // EnableAdd is called with false and then true around this step. SetType changes the title,
    // and the hidden Label1 holds the type as text.
    void takesANumberAtOnce()
    {
        QList<bool> enabling;
        rp::lists::ListsWindowLink link;
        link.EnableAdd = [&](bool on) { enabling << on; };
        TNewSpisokForm f(nullptr, link);
        QCOMPARE(enabling, (QList<bool>{false, true}));
        QVERIFY(f.Number() > 1000000);
        QCOMPARE(count(u"select gen_id(rahunok_nakl_gen, 0) from rdb$database"_s), f.Number());
        QVERIFY(!db::Connection::main().inTransaction()); // committed
        QCOMPARE(f.Label3->text(), QString::number(f.Number()));
        QVERIFY(f.Label3->font().bold());
        QCOMPARE(f.Label2->text(), u"Формування накладної №:"_s);
        QCOMPARE(f.windowTitle(), u"Формування накладної для відправки №:%1"_s.arg(f.Number()));
        f.SetType(1);
        QCOMPARE(f.windowTitle(), u"Формування накладної для відправки - Відправка телефонів"_s);
        QCOMPARE(f.Label1->text(), u"1"_s);
        QVERIFY(f.Label1->isHidden());
        f.SetType(3);
        QCOMPARE(f.windowTitle(), u"Формування накладної для відправки - Фінансовий звіт"_s);

        QCOMPARE(f.VAEdit1->Caption(), u"№ Замовлення"_s);
        QCOMPARE(f.sb_search->text(), u"+"_s);
        QCOMPARE(f.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QVERIFY(!f.sb_print->isEnabled());
        QCOMPARE(f.sb_print->toolTip(), u"Друк гарантійного талону "_s);
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 0"_s);
        QCOMPARE(f.Label4->text(), u"Всього на : 0 грн."_s);
        QVERIFY(f.Gauge1->isHidden());
        QCOMPARE(f.Button1->text(), u"Зберегти"_s);
        QCOMPARE(f.Button2->text(), u"Закрити"_s);
        QCOMPARE(f.Button3->text(), u"Очистити"_s);
        QStringList captions;
        // Column 0 is left out, so the captions compared start at column 1.
        for (int c = 1; c < f.View->ColCount(); ++c)
            captions << f.View->GridColumn(c)->Caption();
        QCOMPARE(captions, (QStringList{u"Дата прийому"_s, u"№ накл."_s, u"Модель"_s, u"IMEI"_s, u"Сума"_s}));
        QVERIFY(f.View->CommandAction(u"delete_row"_s)->isVisible());

        // Each window its own number.
        TNewSpisokForm second;
        // A second window draws the next value, as long as nothing else draws from the generator
        // in between.
        QCOMPARE(second.Number(), f.Number() + 1);
    }

    // Without a number no window opens, and "Додати" stays usable.
    void noNumber()
    {
        // The destructor grants the sequence again and logs in, so the right comes back even when
        // a failing QCOMPARE below returns early.
        struct Grant
        {
            ~Grant()
            {
                test::adminExec(u"grant usage on sequence rahunok_nakl_gen to region"_s);
                login();
            }
        } grant;
        // With usage revoked from region, the fresh login cannot draw a number, so opening a new
        // list must fail.
        test::adminExec(u"revoke usage on sequence rahunok_nakl_gen from region"_s);
        login();
        test::MessageRecorder messages;
        TSpisokForm lists;
        bool choiceShown = false;
        // The watch would reject a type choice if one came up. processEvents gives it a chance to
        // fire, and stopWaiting then removes it so it cannot catch a later test's window.
        const QPointer<QTimer> watch = whenModal<TSpisokTypeForm>([&](TSpisokTypeForm *c) {
            choiceShown = true;
            c->reject();
        });
        // The click must end in exactly one error, with the add button still enabled.
        lists.Button2->click();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        QVERIFY(lists.Button2->isEnabled());
        QCoreApplication::processEvents();
        stopWaiting(watch);
        QVERIFY(!choiceShown);
    }

    // Aqua marks an added order and red a refused number; an empty QColor means the colour is left
    // alone. Another point's order, an unknown order and malformed text are refused silently in
    // red. An order already in a shipment list never blocks adding it. A financial report refuses
    // an order found in another financial report, keeps the field's colour and shows an error
    // naming that report, 8290001.
    void adding_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("message");
        const QColor aqua(0, 255, 255), red(255, 0, 0);
        QTest::newRow("own order") << 1 << u"8200001"_s << QStringList{u"8200001"_s} << aqua << QString();
        QTest::newRow("a scanner's line break") << 1 << u" 8200001\r\n"_s << QStringList{u"8200001"_s} << aqua << QString();
        QTest::newRow("another point's order") << 1 << u"8200004"_s << QStringList() << red << QString();
        QTest::newRow("no such order") << 1 << u"8209999"_s << QStringList() << red << QString();
        QTest::newRow("letters") << 1 << u"abc"_s << QStringList() << red << QString();
        QTest::newRow("a quote") << 1 << u"12'3"_s << QStringList() << red << QString();
        QTest::newRow("a blank inside") << 1 << u"1 000"_s << QStringList() << red << QString();
        QTest::newRow("beyond INTEGER") << 3 << u"99999999999"_s << QStringList() << red << QString();
        QTest::newRow("nothing typed") << 1 << u" \r\n"_s << QStringList() << QColor() << QString();
        QTest::newRow("shipment list, order in another list") << 1 << u"8200011"_s << QStringList{u"8200011"_s} << aqua
                                                              << QString();
        QTest::newRow("shipment list, order in a financial report")
            << 1 << u"8200010"_s << QStringList{u"8200010"_s} << aqua << QString();
        QTest::newRow("financial report, order in a shipment list")
            << 3 << u"8200011"_s << QStringList{u"8200011"_s} << aqua << QString();
        QTest::newRow("financial report, order in another one")
            << 3 << u"8200010"_s << QStringList() << QColor()
            << u"Замовлення №8200010 вже існує у фін.звіті 8290001\n\rДодати неможливо! Перевірте замовлення."_s;
    }
    // The text is set as the field's value rather than typed, and AddOrder() reads it from there.
    void adding()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QStringList, added);
        QFETCH(QColor, colour);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        TNewSpisokForm f;
        f.SetType(type);
        f.VAEdit1->Value()->SetAsString(typed);
        f.AddOrder();
        QCOMPARE(column(f, u"n_nakl"_s), added);
        QCOMPARE(f.VAEdit1->Color(), colour);
        if (message.isEmpty()) {
            QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
        } else {
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(messages.messages().first().caption, u"Помилка ..."_s);
        }
        // The count label must follow the rows actually added, including none.
        QCOMPARE(f.lb_count->text(), u"Кількість записів: %1"_s.arg(added.size()));
    }

    // The row takes the intake's date, model, IMEI and SUMAV. The grid shows 150,5 as stored,
    // while the total label always prints two decimals: 150,50.
    void filledRow()
    {
        TNewSpisokForm f;
        f.SetType(1);
        f.AddOrder(u"8200001"_s);
        QCOMPARE(column(f, u"data1"_s), QStringList{Formats::dateTimeToText(Intake().data)});
        QCOMPARE(column(f, u"model"_s), QStringList{u"Nokia 6300"_s});
        QCOMPARE(column(f, u"imei"_s), QStringList{u"356789000000011"_s});
        QCOMPARE(column(f, u"sumav"_s), QStringList{u"150,5"_s});
        QCOMPARE(f.Label4->text(), u"Всього на : 150,50 грн."_s);
    }

    void twice_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows");
        QTest::newRow("shipment list takes it twice") << 1 << 2;
        QTest::newRow("financial report refuses the second") << 3 << 1;
    }
    // A shipment list accepts the same order twice, which doubles the total. A financial report
    // refuses the second copy and names its own number as the report that already holds the order.
    void twice()
    {
        QFETCH(int, type);
        QFETCH(int, rows);
        test::MessageRecorder messages;
        TNewSpisokForm f;
        f.SetType(type);
        f.AddOrder(u"8200005"_s);
        f.AddOrder(u"8200005"_s);
        QCOMPARE(f.View->Data().RowCount(), rows);
        // Total() is in kopecks: 1200 grn. is 120000 for each row.
        QCOMPARE(f.Total(), 120000LL * rows);
        if (rows == 1)
            QCOMPARE(messages.texts(), QStringList{u"Замовлення №8200005 вже існує у фін.звіті %1\n\rДодати неможливо! "
                                                   "Перевірте замовлення."_s.arg(f.Number())});
        else
            QVERIFY(messages.messages().isEmpty());
    }

    // A counter clerk scans numbers: each Enter adds, the number stays
    // selected for the next scan, Enter never saves or closes.
    void scanning()
    {
        test::MessageRecorder messages;
        TNewSpisokForm f;
        f.SetType(1);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The field opens in edit mode and holds the focus, so the first scan needs no click.
        QVERIFY(f.VAEdit1->IsEditing());
        QLineEdit *line = f.VAEdit1->LineEditor();
        QVERIFY(line->hasFocus());

        scan(f, u"8200001"_s);
        QCOMPARE(column(f, u"n_nakl"_s), QStringList{u"8200001"_s});
        QVERIFY(f.VAEdit1->IsEditing());
        // After each Enter the number stays selected, so the next scan's keystrokes replace it.
        QCOMPARE(line->selectedText(), u"8200001"_s);
        scan(f, u"8200005"_s);
        scan(f, QString()); // the same order again, Enter only
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8200001"_s, u"8200005"_s, u"8200005"_s}));
        // 150,50 + 1200 + 1200 = 2550,50.
        QCOMPARE(f.Label4->text(), u"Всього на : 2550,50 грн."_s);
        QCoreApplication::processEvents();
        test::keepPicture(&f, u"lists_new_list"_s);

        // Leaving the field keeps the text and adds nothing.
        QTest::keyClicks(line, u"8200002"_s);
        f.View->setFocus();
        QCOMPARE(f.View->Data().RowCount(), 3);
        QCOMPARE(f.VAEdit1->Value()->AsString(), u"8200002"_s);
        // "+" adds what is in the field, once, also while it is being typed.
        f.VAEdit1->OpenEditor();
        line->selectAll();
        QTest::keyClicks(line, u"8200003"_s);
        QTest::mouseClick(f.sb_search, Qt::LeftButton);
        // mid(3) skips the three rows already there; exactly one new row must follow.
        QCOMPARE(column(f, u"n_nakl"_s).mid(3), QStringList{u"8200003"_s});

        // Enter on the buttons and in an empty field.
        for (QPushButton *b : {f.Button1, f.Button2, f.Button3}) {
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Return);
            QTest::keyClick(b, Qt::Key_Enter);
        }
        // None of the Returns below may save or close the window: the rows stay 4, and no list
        // with this number exists.
        f.VAEdit1->Value()->SetAsString(QString());
        f.VAEdit1->setFocus();
        QTest::keyClick(f.VAEdit1, Qt::Key_Return);
        QTest::keyClick(f.VAEdit1->LineEditor(), Qt::Key_Return);
        QVERIFY(f.isVisible());
        QCOMPARE(f.View->Data().RowCount(), 4);
        QCOMPARE(listsNumbered(f.Number()), 0);
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // Button3 empties the grid and resets both labels. Saving the empty list then stops with a
    // warning and writes nothing. The total restarts from zero, so 8200002 alone gives 0,10.
    void clearing()
    {
        test::MessageRecorder messages;
        TNewSpisokForm f;
        f.SetType(1);
        f.AddOrder(u"8200001"_s);
        f.AddOrder(u"8200005"_s);
        f.Button3->click();
        QCOMPARE(f.View->Data().RowCount(), 0);
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 0"_s);
        QCOMPARE(f.Label4->text(), u"Всього на : 0 грн."_s);
        f.Button1->click();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().caption, u"Увага!"_s);
        QCOMPARE(messages.messages().first().text, u"Повинно бути мінімум одне замовлення"_s);
        QCOMPARE(listsNumbered(f.Number()), 0);
        // Rows added afterwards count from nothing.
        f.AddOrder(u"8200002"_s);
        QCOMPARE(f.Label4->text(), u"Всього на : 0,10 грн."_s);
    }

    // Every column of the list row, the lines in the table's order, and
    // SUMA exactly the sum of the lines.
    void savedListReadBack()
    {
        TNewSpisokForm f;
        f.SetType(1);
        for (const QString &n : {u"8200001"_s, u"8200002"_s, u"8200003"_s, u"8200005"_s})
            f.AddOrder(n);
        // 150,5 + 0,1 + 0,2 + 1200 = 1350,80.
        QCOMPARE(f.Label4->text(), u"Всього на : 1350,80 грн."_s);
        // DATA must fall within a second either side of the save, read from the same Clock the
        // program uses.
        const QDateTime before = Clock::now().addSecs(-1);
        QVERIFY(f.SaveList());
        const QDateTime after = Clock::now().addSecs(1);
        // SaveList commits, so no transaction may remain on the window's connection.
        QVERIFY(!db::Connection::main().inTransaction());

        const QList<QVariantList> rows = test::adminRows(u"select * from operate where opercode = 6 and n_nakl = :n"_s,
                                                         {{u"n"_s, f.Number()}});
        QCOMPARE(rows.size(), 1);
        // Column names are taken in field order from the system table, so the select * values can
        // be keyed by name.
        const QList<QVariantList> names = test::adminRows(
            u"select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = 'OPERATE' order by rdb$field_position"_s);
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i].first().toString(), rows.first().value(i));
        QCOMPARE(row.value(u"ID"_s).toLongLong(), f.ListId());
        const QDateTime made = row.value(u"DATA"_s).toDateTime();
        QVERIFY(made >= before && made <= after);
        // The three creation dates equal DATA exactly, so one timestamp serves them all.
        for (const QString &same : {u"CREATE_DATA"_s, u"DATACREATE"_s, u"DATAPRODAG"_s})
            QCOMPARE(row.value(same).toDateTime(), made);
        const QVariant null;
        // Every column listed is checked. A null QVariant means the column must be NULL. Any other
        // value compares as text, or as a double when the expected value is not a string, so
        // 1350.8 matches the numeric SUMA however it comes back.
        const QList<QPair<QString, QVariant>> expected{
            {u"RELCOD"_s, 0}, {u"DATA2"_s, null}, {u"OPERCODE"_s, 6}, {u"N_NAKL"_s, f.Number()}, {u"N_NAKL2"_s, null},
            {u"TOVAR_COD"_s, 0}, {u"IME"_s, u""_s}, {u"SERIAL"_s, u""_s}, {u"CLIENT_NAME"_s, kPoint},
            {u"PRIYOM_COD"_s, 5}, {u"PRIYOM_COD2"_s, 0}, {u"CREATOR_NAME"_s, db::Connection::main().user()},
            {u"LAST_UPDATE"_s, null}, {u"LAST_USER_NAME"_s, null}, {u"IS_GAR"_s, 0}, {u"SUMA"_s, 1350.8},
            {u"SUMA2"_s, 0}, {u"CAHE"_s, 0}, {u"COMMENT"_s, u""_s}, {u"COMMENT2"_s, u""_s}, {u"COMMENT3"_s, u""_s},
            {u"COMMENT4"_s, u""_s}, {u"IS_EXEC"_s, 0}, {u"KILKIST"_s, 0}, {u"IS_PIDPYS"_s, 0}, {u"PIDPYS_NAME"_s, null},
            {u"PIDPYS_DATA"_s, null}, {u"KURS"_s, 0}, {u"MSN"_s, u""_s}, {u"CUSTCOMPL_COD"_s, 0}, {u"PROBLEM_COD"_s, 0},
            {u"PROBLEM_COD2"_s, 0}, {u"REPAIR_COD"_s, 0}, {u"REPAIR_COD2"_s, 0}, {u"WORKTIME"_s, 0},
            {u"MOTOROLA1"_s, 0}, {u"MOTOROLA2"_s, 0}, {u"FAILURE_COD"_s, 0}, {u"ROBOTA"_s, 0}, {u"REPAIRTYPE"_s, 0},
            {u"SKLAD_COD"_s, 0}, {u"BG_COD"_s, u"0"_s}, {u"AB_COD"_s, u"0"_s}, {u"IS_PROPLAT"_s, 0},
            {u"IS_CONFIRM"_s, 0}, {u"IS_WAIT"_s, 0}, {u"IS_IMPORT"_s, 0}, {u"OUT_GAR"_s, 0}, {u"PRYCHYNA"_s, 0},
            {u"PRYCHYNA2"_s, 0}, {u"DATAR"_s, null}, {u"DATAR2"_s, null}, {u"IMER"_s, null}, {u"SERIALR"_s, null},
            {u"PRIYOM_CODR"_s, 0}, {u"IS_EXECR"_s, 1}, {u"MSNR"_s, null}, {u"STATE"_s, 0}, {u"COMMENTR"_s, null},
            {u"COMMENT2R"_s, null}, {u"DATAV"_s, null}, {u"DATA2V"_s, null}, {u"PRIYOM_CODV"_s, 0},
            {u"COMMENTV"_s, null}, {u"COMMENT2V"_s, null}, {u"IS_EXECV"_s, 0}, {u"PRYCHYNAV"_s, 0},
            {u"LAST_UPDATER"_s, null}, {u"LAST_UPDATEV"_s, null}, {u"LAST_USER_NAMER"_s, null},
            {u"LAST_USER_NAMEV"_s, null}, {u"SUMAV"_s, 0}, {u"VIDDIL_COD"_s, 1}, {u"IS_BLOCK"_s, 0},
            {u"BLOCK_USER"_s, null}, {u"BLOCK_DATA"_s, null}, {u"ICHANGE"_s, null}, {u"CH_COUNT"_s, 1},
            {u"CH_BLOCK_COUNT"_s, 0}, {u"CARTKA_COD"_s, null}, {u"N_RAH"_s, null}, {u"IS_TERM"_s, 0},
            {u"SUM_TERM"_s, 0}, {u"DIAGNOZ_TIME"_s, 0}, {u"REMONT_TIME"_s, 0}, {u"POVTOR_STATUS"_s, 0},
            {u"REGION_USER_OUT"_s, 0}, {u"REGION_USER_IN"_s, 1}, {u"OPTYPE"_s, 1}, {u"OWNER_LIST"_s, u"1"_s},
            {u"EDIT_OWNER"_s, 1}};
        for (const auto &[name, value] : expected) {
            const QVariant actual = row.value(name);
            QVERIFY2(row.contains(name), qPrintable(name));
            if (value.isNull())
                QVERIFY2(actual.isNull(), qPrintable(name + u" = "_s + actual.toString()));
            else
                QVERIFY2(actual.toString() == value.toString() || (actual.canConvert<double>() && value.canConvert<double>()
                                                                   && actual.toDouble() == value.toDouble()
                                                                   && value.typeId() != QMetaType::QString),
                         qPrintable(name + u" = "_s + actual.toString()));
        }

        // Lines in id order must follow the grid's order. Columns are read by position, so a
        // change to RAHUNOK_DETAL's layout moves these indices.
        const QList<QVariantList> lines = test::adminRows(u"select * from rahunok_detal where relcod = :id order by id"_s,
                                                          {{u"id"_s, f.ListId()}});
        QCOMPARE(lines.size(), 4);
        const QStringList models{u"Nokia 6300"_s, kQuoted, kApostrophe, u"LG KP500 Cookie"_s};
        const QList<double> prices{150.5, 0.1, 0.2, 1200};
        const QList<int> orders{8200001, 8200002, 8200003, 8200005};
        for (int i = 0; i < lines.size(); ++i) {
            const QVariantList &l = lines[i];
            QVERIFY(l[0].toLongLong() > 0);
            QCOMPARE(l[1].toString(), models[i]);
            QCOMPARE(l[2].toString(), u"шт."_s);
            QCOMPARE(l[3].toInt(), 1);
            QCOMPARE(l[4].toDouble(), prices[i]);
            QCOMPARE(l[5].toInt(), orders[i]);
            QCOMPARE(l[6].toLongLong(), f.ListId());
            QCOMPARE(l[7].toInt(), 0);
            QVERIFY(l[8].isNull() && l[9].isNull());
            QCOMPARE(l[10].toDateTime(), made);
            QCOMPARE(l[11].toString(), db::Connection::main().user());
            QVERIFY(l[12].isNull() && l[13].isNull());
            QCOMPARE(l[14].toDateTime(), made);
        }
        // The server computes SUMA minus the sum of the CINA values, which must be exactly zero.
        QCOMPARE(test::adminValue(u"select sum(cina) - (select suma from operate where id = :id) from rahunok_detal "
                                  "where relcod = :id"_s,
                                  {{u"id"_s, f.ListId()}})
                     .toDouble(),
                 0.0);
    }

    // Deleted rows are neither saved nor counted, in the window, the act
    // and SUMA alike.
    void deletedRows()
    {
        ActFolder acts;
        ActSpy spy;
        TNewSpisokForm f;
        f.SetType(1);
        for (const QString &n : {u"8200001"_s, u"8200005"_s, u"8200002"_s})
            f.AddOrder(n);
        // SetRow(2) selects the second row, 8200005, as the two rows left afterwards show.
        f.View->SetRow(2);
        f.View->DeleteSelectedRows();
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8200001"_s, u"8200002"_s}));
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 2"_s);
        // 150,5 + 0,1 = 150,60; the deleted 1200 no longer counts.
        QCOMPARE(f.Label4->text(), u"Всього на : 150,60 грн."_s);
        // A row added after a delete goes to the end of the grid.
        f.AddOrder(u"8200003"_s);
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8200001"_s, u"8200002"_s, u"8200003"_s}));
        f.Button1->click();
        QCOMPARE(spy.shown.size(), 1);
        // The act's summary line SUM|count|total must read 3 rows and 150,80; the deleted row is
        // absent there, in the lines and in SUMA.
        QCOMPARE(linesStarting(ActSpy::texts(spy.shown.first()), u"SUM|"_s).first().section(u'|', 1, 2),
                 u"3|150,80"_s);
        QCOMPARE(count(u"select count(*) from rahunok_detal where relcod = :id"_s, {{u"id"_s, f.ListId()}}), 3);
        QCOMPARE(test::adminValue(u"select suma from operate where id = :id"_s, {{u"id"_s, f.ListId()}}).toDouble(), 150.8);
    }

    // A line refused half way: nothing stays, the window can save again,
    // and the second saving stores the list once.
    void refusedLine()
    {
        ActFolder acts;
        ActSpy spy;
        test::MessageRecorder messages;
        QList<int> refreshed;
        rp::lists::ListsWindowLink link;
        link.PeriodSearch = [&] { refreshed << 1; };
        TNewSpisokForm f(nullptr, link);
        // Order 999999 is added like any other; the fixture's trigger refuses its line only while
        // the list is being saved.
        f.SetType(1);
        f.show();
        for (const QString &n : {u"8200001"_s, u"999999"_s, u"8200005"_s})
            f.AddOrder(n);
        // Lines are counted over the whole table, so any line left behind by the failed save would
        // show.
        const qint64 linesBefore = count(u"select count(*) from rahunok_detal"_s);
        f.Button1->click();
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.messages().first().text.contains(kRefused), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(listsNumbered(f.Number()), 0);
        QCOMPARE(count(u"select count(*) from rahunok_detal"_s), linesBefore);
        // Neither a write nor a transaction may remain open. The window stays usable with all
        // three rows, the lists window is not asked to search again, and no act appears.
        QVERIFY(!db::Connection::main().writing());
        QVERIFY(!db::Connection::main().inTransaction());
        QVERIFY(f.Button1->isEnabled());
        QVERIFY(f.Gauge1->isHidden());
        QVERIFY(f.isVisible());
        QCOMPARE(f.View->Data().RowCount(), 3);
        QVERIFY(refreshed.isEmpty());
        QVERIFY(spy.shown.isEmpty());

        // Deleting row 2, the refused 999999, leaves 8200001 and 8200005: one list, two lines, and
        // SUMA 150,5 + 1200 = 1350,5.
        f.View->SetRow(2);
        f.View->DeleteSelectedRows();
        messages.clear();
        f.Button1->click();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(listsNumbered(f.Number()), 1);
        QCOMPARE(count(u"select count(*) from rahunok_detal where relcod = :id"_s, {{u"id"_s, f.ListId()}}), 2);
        QCOMPARE(test::adminValue(u"select suma from operate where id = :id"_s, {{u"id"_s, f.ListId()}}).toDouble(), 1350.5);
        // Only a good save makes the lists window search once, hides the window and shows the act.
        QCOMPARE(refreshed.size(), 1);
        QVERIFY(!f.isVisible());
        QVERIFY(f.Button1->isEnabled());
        QCOMPARE(spy.shown.size(), 1);
    }

    // The server stopped between the lines of a save: nothing of the list
    // stays (no list row, no line, no total), the window keeps its rows, and
    // once the server is back and the program connected again the same
    // window saves the list whole. Stops the test server and starts it again.
    void serverStoppedBetweenLines()
    {
        // The execute block inserts intakes 8300001 to 8301500 at 10,25 each, matching kFirst and
        // kOrders.
        constexpr int kOrders = 1500;
        constexpr qint32 kFirst = 8300001;
        // Enough lines that the save reports its progress before its end.
        test::adminExec(u"execute block as declare n integer = 8300001; begin "
                        "while (n < 8301501) do begin "
                        "insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, client_name, priyom_cod, sumav, "
                        "state, region_user_in) values (0, current_timestamp, 1, :n, 1, '356789000000011', "
                        "'Мобі-Сервіс Хрещатик', 5, 10.25, 2, 1); n = n + 1; end end"_s);
        ActFolder acts;
        ActSpy spy;
        test::MessageRecorder messages;
        TNewSpisokForm f;
        f.SetType(1);
        f.show();
        // All 1500 orders go through AddOrder one at a time, so the grid holds every row before
        // the save starts.
        for (qint32 n = kFirst; n < kFirst + kOrders; ++n)
            f.AddOrder(QString::number(n));
        QCOMPARE(f.View->Data().RowCount(), kOrders);

        const QString launcher = QStringLiteral(RP_SOURCE_DIR "/server/fbserver.sh");
        const QStringList where{u"--state"_s, test::stateDir(), u"--host"_s, test::serverHost()};
        int stoppedAt = -1; // the lines written when the server went
        // The first progress value strictly between 0 and the maximum stops the server from inside
        // the save. At that point some lines have been sent and others have not.
        connect(f.Gauge1, &QProgressBar::valueChanged, this, [&](int value) {
            if (stoppedAt < 0 && value > 0 && value < f.Gauge1->maximum()) {
                stoppedAt = value + 1;
                QCOMPARE(QProcess::execute(launcher, QStringList{u"stop"_s} + where), 0);
            }
        });
        // The click returns after the save has failed. The server is started again before any
        // check, so the checks below and later tests can reach it.
        f.Button1->click();
        QCOMPARE(QProcess::execute(launcher, QStringList{u"start"_s} + where), 0);
        QVERIFY2(stoppedAt > 0 && stoppedAt < kOrders, qPrintable(QString::number(stoppedAt)));
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        QVERIFY(spy.shown.isEmpty());

        // Lines were sent before the stop, yet no list row and no line with these order numbers
        // may remain.
        QCOMPARE(listsNumbered(f.Number()), 0);
        QCOMPARE(count(u"select count(*) from rahunok_detal where n_nakl between :a and :b"_s,
                       {{u"a"_s, kFirst}, {u"b"_s, kFirst + kOrders - 1}}),
                 0);
        QVERIFY(f.isVisible());
        QVERIFY(f.Button1->isEnabled());
        QCOMPARE(f.View->Data().RowCount(), kOrders);

        // Connected again, as the program is when started anew.
        login();
        messages.clear();
        f.Button1->click();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(listsNumbered(f.Number()), 1);
        QCOMPARE(count(u"select count(*) from rahunok_detal where relcod = :id"_s, {{u"id"_s, f.ListId()}}), kOrders);
        // 1500 × 10,25 = 15375.
        QCOMPARE(test::adminValue(u"select suma from operate where id = :id"_s, {{u"id"_s, f.ListId()}}).toDouble(),
                 kOrders * 10.25);
        QCOMPARE(spy.shown.size(), 1);
    }

    // A point whose name holds an apostrophe, in a database other than 1.
    void pointNameIsData()
    {
        // The user context moves to client 2, the other point's name and database 7 for this test
        // only; init() logs in anew before the next one.
        userContext().CLIENT_COD = u"2"_s;
        userContext().NAME = kOtherPoint;
        userContext().DB_COD = 7;
        TNewSpisokForm f;
        f.SetType(1);
        f.AddOrder(u"8200020"_s);
        QCOMPARE(f.View->Data().RowCount(), 1);
        QVERIFY(f.SaveList());
        const QList<QVariantList> r = test::adminRows(
            u"select client_name, owner_list, edit_owner, suma from operate where id = :id"_s, {{u"id"_s, f.ListId()}});
        QCOMPARE(r.first()[0].toString(), kOtherPoint);
        // OWNER_LIST and EDIT_OWNER must both carry database 7, the first after 1.
        QCOMPARE(r.first()[1].toString(), u"1 7"_s);
        QCOMPARE(r.first()[2].toInt(), 7);
        QCOMPARE(r.first()[3].toDouble(), 33.33);
    }

    // N rows print N + 1 band lines, the last one blank (the amount too),
    // with plain test templates; the acts shipped with the program print
    // the rows, the number and the total (pictures kept for a look).
    void acts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QString>("name");
        QTest::newRow("shipment list") << 1 << false << u"ACT-PRIYOM"_s;
        QTest::newRow("financial report") << 3 << false << u"ACT-FIN"_s;
        QTest::newRow("shipped act of a shipment list") << 1 << true << u"lists_act_priyom_pered"_s;
        QTest::newRow("shipped act of a financial report") << 3 << true << u"lists_act_fin_pered"_s;
    }
    void acts()
    {
        QFETCH(int, type);
        QFETCH(bool, shipped);
        QFETCH(QString, name);
        // Plain rows use the test templates in a temporary folder. Shipped rows keep the default
        // program folder and its own templates.
        std::optional<ActFolder> plain;
        if (!shipped)
            plain.emplace();
        ActSpy spy;
        TNewSpisokForm f;
        f.SetType(type);
        for (const QString &n : {u"8200001"_s, u"8200002"_s, u"8200003"_s})
            f.AddOrder(n);
        f.Print();
        QCOMPARE(spy.shown.size(), 1);
        const QStringList texts = ActSpy::texts(spy.shown.first());
        if (shipped) {
            // The shipped templates are not compared line by line. The number, both awkward model
            // names, the total 150,80 and the point must each appear somewhere.
            const QString all = texts.join(u'\n');
            for (const QString &expected : {QString::number(f.Number()), kQuoted, kApostrophe, u"150,80"_s, kPoint})
                QVERIFY2(all.contains(expected), qPrintable(expected));
            const report::PreparedPage &page = spy.shown.first().pages.first();
            // The page size is in millimetres, and at 96 dots per inch a millimetre is 96 / 25.4
            // pixels, so an A4 width of 210 mm gives 794 pixels.
            QImage image(qRound(page.size.width() * 96 / 25.4), qRound(page.size.height() * 96 / 25.4),
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            report::PagePainter::scaleToMillimetres(p, 96);
            report::PagePainter::paintPage(p, page);
            p.end();
            test::keepPicture(image, name);
            return;
        }
        QCOMPARE(spy.shown.first().title, name);
        const QString intake = Formats::dateTimeToText(Intake().data);
        // The three orders print three ROW lines, followed by the blank fourth, ROW|||||.
        QCOMPARE(linesStarting(texts, u"ROW|"_s),
                 (QStringList{u"ROW|%1|8200001|Nokia 6300|356789000000011|150,5"_s.arg(intake),
                              u"ROW|%1|8200002|%2|356789000000011|0,1"_s.arg(intake, kQuoted),
                              u"ROW|%1|8200003|%2|356789000000011|0,2"_s.arg(intake, kApostrophe), u"ROW|||||"_s}));
        // The summary carries the count 3, the total 150,80, the list number, the point, the
        // user's FIO and ADRES, and today's date.
        QCOMPARE(linesStarting(texts, u"SUM|"_s),
                 QStringList{u"SUM|3|150,80|%1|%2|%3|%4|%5"_s.arg(QString::number(f.Number()), kPoint, userContext().FIO,
                                                                  userContext().ADRES,
                                                                  Formats::dateToText(Clock::now().date()))});
    }

    // The saved list stays when its template is missing; the view reprints it.
    void templateMissing()
    {
        // With an empty temporary folder as the program folder, no Source/akt_fin_pered.frf
        // exists.
        QTemporaryDir empty;
        setProgramDir(empty.path());
        test::MessageRecorder messages;
        ActSpy spy;
        TNewSpisokForm f;
        f.SetType(3);
        f.AddOrder(u"8200001"_s);
        // The list is saved first, so the single "Cannot open file" error, naming the full path,
        // comes with a saved list and no act.
        f.Button1->click();
        // The folder is reset before the checks, because a failing QCOMPARE returns early.
        setProgramDir({});
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.messages().first().text.startsWith(u"Cannot open file "_s + empty.path()),
                 qPrintable(messages.texts().join(u'|')));
        QVERIFY(messages.messages().first().text.endsWith(u"akt_fin_pered.frf"_s));
        QCOMPARE(listsNumbered(f.Number()), 1);
        QVERIFY(spy.shown.isEmpty());
    }

    // Both windows answer every variable of the two act templates, letter
    // case as written, and nothing spelt otherwise.
    void templateVariables()
    {
        TNewSpisokForm made;
        made.SetType(1);
        made.AddOrder(u"8200001"_s);
        // The view window gets the new window's number and type "1"; only whether its ReportValue
        // answers each name is checked.
        TViewSpisokForm view(nullptr, QString::number(made.Number()), u"1"_s);
        static const QStringList builtIns{u"PAGE#"_s, u"TOTALPAGES"_s, u"DATE"_s, u"TIME"_s, u"LINE#"_s};
        QSet<QString> names;
        // Reads the templates kept in the source tree's Source folder, not the plain test ones.
        for (const QString &file : {u"akt_priyom_pered.frf"_s, u"akt_fin_pered.frf"_s}) {
            QFile f(QStringLiteral(RP_SOURCE_DIR) + u"/Source/"_s + file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            // Any bracketed text with no nested bracket counts as a variable.
            static const QRegularExpression variable(u"\\[([^\\]\\[]+)\\]"_s);
            // The engine's functions ([MONEY(SUM(sumav))], [LINE#(ext_n_nakl)]) ask for their argument.
            static const QRegularExpression call(u"^[A-Z][A-Z0-9_]*#?\\((.*)\\)$"_s);
            for (auto it = variable.globalMatch(text); it.hasNext();) {
                QString name = it.next().captured(1);
                // Calls are unwrapped repeatedly, so [MONEY(SUM(sumav))] gives SUM(sumav) and then
                // sumav.
                for (auto c = call.match(name); c.hasMatch(); c = call.match(name))
                    name = c.captured(1).trimmed();
                // The engine answers these built-ins itself, so neither window has to.
                if (!builtIns.contains(name))
                    names.insert(name);
            }
        }
        // At least ten names guard against the patterns matching nothing, which would let the loop
        // below pass empty.
        QVERIFY(names.size() >= 10);
        for (const QString &name : names) {
            QVERIFY2(made.ReportValue(name).isValid(), qPrintable(name));
            QVERIFY2(view.ReportValue(name).isValid(), qPrintable(name));
            QVERIFY2(rp::lists::ListAct::VariableNames().contains(name), qPrintable(name));
        }
        // Names match with their case: Zklient and ZNAKL, spelt otherwise than in the templates,
        // get no value.
        QVERIFY(!made.ReportValue(u"Zklient"_s).isValid());
        QVERIFY(!view.ReportValue(u"ZNAKL"_s).isValid());
    }

    // From the lists window: the type choice, the window, the saving, the
    // lists window searching again, the act.
    void fromTheListsWindow()
    {
        ActFolder acts;
        ActSpy spy;
        TSpisokForm lists;
        const QDateTime now = Clock::now();
        // The period runs from yesterday to today, so the search after saving finds the new list.
        lists.e_data->Value()->SetAsDate(toDaySerial(now.addDays(-1)));
        lists.e_data2->Value()->SetAsDate(toDaySerial(now));
        qint64 number = 0;
        QString caption;
        // The watches nest. The choice's action starts the watch for the new-list window before
        // clicking Button2 (the financial report), because that click opens the window modally and
        // blocks until it closes.
        whenModal<TSpisokTypeForm>([&](TSpisokTypeForm *c) {
            QCOMPARE(c->windowTitle(), u"Вибір типу звіту"_s);
            QVERIFY(c->Button1->font().bold() && c->Button2->font().bold());
            whenModal<TNewSpisokForm>([&](TNewSpisokForm *f) {
                number = f->Number();
                caption = f->windowTitle();
                f->AddOrder(u"8200005"_s);
                f->Button1->click();
            });
            c->Button2->click();
        });
        // Button2 opens the type choice modally, so everything in the watches runs inside this
        // click.
        lists.Button2->click();
        QCOMPARE(caption, u"Формування накладної для відправки - Фінансовий звіт"_s);
        QVERIFY(number > 0);
        QCOMPARE(spy.shown.size(), 1);
        QCOMPARE(spy.shown.first().title, u"ACT-FIN"_s);
        // The new list is found in the lists grid by its number. Type 3 and the total shown as
        // 1200 грн. prove the grid was searched again after saving.
        const int row = lists.View->Data().Columns().ColumnByName(u"n_nakl"_s)->Locate(QString::number(number));
        QVERIFY(row >= 0);
        QCOMPARE(lists.View->Data().ValueByName(u"optype"_s, row)->AsString(), u"3"_s);
        QCOMPARE(lists.View->Data().ValueByName(u"suma"_s, row)->AsString(), u"1200 грн."_s);
        QVERIFY(lists.Button2->isEnabled());

        // The choice closed otherwise: no window, the number unused.
        bool opened = false;
        // Rejecting the choice must open no new-list window. The watch that would catch one is
        // then stopped, so it cannot reach a later test.
        whenModal<TSpisokTypeForm>([](TSpisokTypeForm *c) { c->reject(); });
        const QPointer<QTimer> watch = whenModal<TNewSpisokForm>([&](TNewSpisokForm *f) {
            opened = true;
            f->reject();
        });
        lists.Button2->click();
        QCoreApplication::processEvents();
        stopWaiting(watch);
        QVERIFY(!opened);
        QVERIFY(lists.Button2->isEnabled());
    }
};

QTEST_MAIN(TstNewSpisok)
#include "tst_newspisok.moc"
