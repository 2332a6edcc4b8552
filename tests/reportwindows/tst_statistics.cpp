#include "db/connection.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "reports/windows/statf.h"
#include "reports/windows/statistics.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "tests/reportwindows/previewspy.h"
#include "tests/support/testsupport.h"

#include <QDateEdit>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using namespace rp::reports;

namespace {

// The fixture's rows lie in March 2011, far from every other suite's dates;
// their IDs start at 970000 and go again at the end.
const QDateTime kFirst(QDate(2011, 3, 1), QTime(0, 0));
const QDateTime kLastMoment(QDate(2011, 3, 31), QTime(23, 59, 59, 500));
const QDateTime kNextDay(QDate(2011, 4, 1), QTime(0, 0));
const QDateTime kMid(QDate(2011, 3, 15), QTime(12, 0));

constexpr int kDemo = 1;  // DEMO of point 1
constexpr int kOther = 8; // LVIV of point 2

int g_nextOp = 970001;

int operation(int number, int model, int gar, const QVariant &sumav, int user = kDemo, int handedBy = kDemo, int issued = 1,
              const QDateTime &data2v = kMid)
{
    const int id = g_nextOp++;
    test::adminExec(u"insert into operate (id, opercode, data, n_nakl, tovar_cod, is_gar, sumav, region_user_in, "
                    "region_user_out, is_execv, state, data2v, client_name) values (:id, 1, :data, :n, :model, :gar, "
                    ":sumav, :ruin, :ruout, :execv, 2, :data2v, 'Мобі-Сервіс Хрещатик')"_s,
                    {{u"id"_s, id}, {u"data"_s, kFirst.addDays(-20)}, {u"n"_s, number}, {u"model"_s, model},
                     {u"gar"_s, gar}, {u"sumav"_s, sumav}, {u"ruin"_s, user}, {u"ruout"_s, handedBy},
                     {u"execv"_s, issued}, {u"data2v"_s, data2v}});
    return id;
}

// A financial report (OPTYPE 3) of the point with lines for the orders.
void financialReport(const QDateTime &paidOn, const QList<int> &orders, int confirmed = 1)
{
    const int id = g_nextOp++;
    test::adminExec(u"insert into operate (id, opercode, optype, data, n_nakl, is_execr, is_execv, region_user_in, "
                    "data_proplat, client_name) values (:id, 6, 3, :data, :id, 1, :execv, 1, :paid, "
                    "'Мобі-Сервіс Хрещатик')"_s,
                    {{u"id"_s, id}, {u"data"_s, paidOn.addDays(-3)}, {u"execv"_s, confirmed}, {u"paid"_s, paidOn}});
    for (int n : orders)
        test::adminExec(u"insert into rahunok_detal (id, tovar_name, n_nakl, relcod) values (:id, 'x', :n, :rel)"_s,
                        {{u"id"_s, g_nextOp++}, {u"n"_s, n}, {u"rel"_s, id}});
}

QStringList rowsOf(TMemoryGrid &t)
{
    QStringList rows;
    for (int r = 0; r < t.RowCount(); ++r) {
        QStringList cells;
        for (const QString &c : {u"vyrobnyk"_s, u"model"_s, u"n_nakl"_s, u"sumav"_s, u"narah"_s, u"is_gar"_s})
            cells << t.ValueByName(c, r)->AsString();
        rows << cells.join(u'|');
    }
    rows.sort();
    return rows;
}

void setPeriod(Tstatf &w, const QDate &first, const QDate &last)
{
    w.dp_data1->setDate(first);
    w.dp_data2->setDate(last);
}

// The segments the window draws into a cell of its grid.
QList<QPair<QString, QColor>> drawn(TMGView *view, const QString &column, int dataRow)
{
    QList<QPair<QString, QColor>> out;
    int col = 0;
    for (int c = 1; c < view->ColCount(); ++c)
        if (view->GridColumn(c)->Name() == column)
            col = c;
    view->OnDrawHighlightText(view, col, dataRow + 1,
                              [&](const QString &text, const QColor &color) { out.append({text, color}); },
                              QColor(1, 2, 3), {}, false);
    return out;
}

} // namespace

class TstStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        db::Connection::main().open(test::serverHost());

        // A manufacturer with KN 7, a model in upper case that matches a
        // Nokia model's name, a model whose manufacturer does not exist.
        test::adminExec(u"insert into tovar_model (id, name, kn) values (970001, 'Siemens', 7)"_s);
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970001, 'Siemens C65', 970001, 1)"_s);
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970002, 'NOKIA N95', 2, 1)"_s);
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970003, 'Ghost X1', 970099, 1)"_s);
        loadDictionaries();
        // Added after the login: the dictionaries do not know it.
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970004, 'Unknown Z9', 1, 1)"_s);

        // Paid repairs, through financial reports.
        operation(96001, 1, 0, 123.45);                          // Nokia 6300, first of ModelDict
        operation(96002, 3, 0, 200);                             // Samsung
        operation(96003, 5, 0, 300);                             // paid the day after the period
        operation(96004, 5, 0, 400);                             // in a report not yet paid
        operation(96005, 5, 0, 500, kOther, kOther);             // another user's
        operation(96006, 5, 0, 600, kDemo, 0);                   // not handed out
        operation(96007, 970004, 0, 70);                         // unknown model: still 10 %
        operation(96008, 8, 0, QVariant());                      // no amount: nothing earned
        financialReport(kFirst, {96001, 96005, 96006, 96007, 96008});
        financialReport(kLastMoment, {96002, 96011});
        financialReport(kNextDay, {96003});
        financialReport(kMid, {96004}, 0);

        // Warranty repairs, by their issue date.
        operation(96011, 1, 2, 50, kDemo, kDemo, 1, kFirst);     // KN 1, and paid as well
        operation(96012, 6, 3, 0, kDemo, kDemo, 1, kLastMoment); // Motorola, KN 2
        operation(96013, 7, 2, 0);                               // SonyEricsson, KN 0
        operation(96014, 5, 2, 0);                               // LG, KN 3
        operation(96015, 970001, 2, 0);                          // KN 7
        operation(96016, 970002, 2, 0);                          // named like Nokia N95
        operation(96017, 970003, 2, 0);                          // no such manufacturer
        operation(96018, 970004, 2, 0);                          // unknown model
        operation(96019, 1, 2, 0, kDemo, kDemo, 1, kNextDay);
        operation(96020, 1, 2, 0, kDemo, kDemo, 1, kFirst.addSecs(-1));
        operation(96021, 1, 2, 0, kDemo, kDemo, 0);              // not issued
        operation(96022, 1, 2, 0, kOther, kOther);               // another user's
        operation(96023, 1, 0, 0);                               // not a warranty repair

        UserContext &uc = userContext();
        uc.ID = QString::number(kDemo);
        uc.K1 = 12.5;
        uc.K2 = 15;
        uc.NAME = u"Мобі-Сервіс Хрещатик"_s;
        uc.FIO = u"Демченко Ольга Іванівна"_s;
        uc.ADRES = u"м. Київ, вул. Хрещатик, 22"_s;
    }

    void cleanupTestCase()
    {
        db::Connection::main().close();
        test::adminExec(u"delete from rahunok_detal where id >= 970000"_s);
        test::adminExec(u"delete from operate where id >= 970000"_s);
        test::adminExec(u"delete from tovar_list where id >= 970000"_s);
        test::adminExec(u"delete from tovar_model where id >= 970000"_s);
        userContext() = UserContext();
    }

    void amountsStayExact_data()
    {
        QTest::addColumn<qint64>("mills");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("10 % of 123.45 and 12.50") << qint64(12345 + 12500) << u"24.85"_s;
        QTest::newRow("half a kopeck rounds up") << qint64(5) << u"0.01"_s;
        QTest::newRow("less stays") << qint64(4) << u"0.00"_s;
        QTest::newRow("nothing") << qint64(0) << u"0.00"_s;
        QTest::newRow("negative half") << qint64(-15) << u"-0.01"_s;
        QTest::newRow("large") << qint64(123456789) << u"123456.79"_s;
    }
    void amountsStayExact()
    {
        QFETCH(qint64, mills);
        QFETCH(QString, fixed);
        QCOMPARE(fixedText(mills), fixed);
        // 123.45 * 0.1 in binary is 12.345000000000001; the fee is shown as typed.
        QCOMPARE(paidFeeText(millsOfAmount(123.45) / 10), u"12,345"_s);
        QCOMPARE(fixedText(millsOfAmount(12.5)), u"12.50"_s);
    }

    void windowShowsThePointAndThePeriod()
    {
        Tstatf w;
        QCOMPARE(w.objectName(), u"statf"_s);
        QCOMPARE(w.windowTitle(), u"Статистика по виконаній роботі"_s);
        const QDate today = Clock::now().date();
        QCOMPARE(w.dp_data2->date(), today);
        QCOMPARE(w.dp_data1->date(), today.addDays(-30));
        QCOMPARE(w.Label4->text(), u"Демченко Ольга Іванівна"_s);
        QCOMPARE(w.Label11->text(), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(w.Label12->text(), u"K1=12,5"_s);
        QCOMPARE(w.Label13->text(), u"K2=15"_s);
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 0 "_s);
        QCOMPARE(w.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QCOMPARE(w.sb_print->toolTip(), u"Друк гарантійного талону "_s);
        QStringList columns;
        for (int i = 0; i < w.View->Columns().Count(); ++i)
            columns << w.View->Columns().Items(i)->Name() + u':' + w.View->Columns().Items(i)->Caption();
        QCOMPARE(columns, (QStringList{u"typerem:Тип ремонту"_s, u"vyrobnyk:Виробник"_s, u"model:Модель"_s,
                                       u"n_nakl:Замовлення"_s, u"sumav:Оплачено"_s, u"narah:Нараховано"_s,
                                       u"is_gar:is_gar"_s}));
        QVERIFY(!w.View->Columns().ColumnByName(u"is_gar"_s)->Visible());
    }

    // Paid rows earn 10 %, warranty rows K1 or K2 by the manufacturer's KN;
    // the period takes its first and last moments and nothing after.
    void searchListsTheFeesOfThePeriod()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QStringList expected{
                     u"|Ghost X1|96017|||2"_s,
                     u"|Unknown Z9|96007|70|7|0"_s,
                     u"Nokia|Nokia 3310|96008|0|0|0"_s,
                     u"|Unknown Z9|96018|||2"_s,
                     u"LG|LG KP500 Cookie|96014||15.00|2"_s,
                     u"Motorola|Motorola RAZR V3|96012||12.50|3"_s,
                     u"Nokia|NOKIA N95|96016||12.50|2"_s,
                     u"Nokia|Nokia 6300|96001|123,45|12,345|0"_s,
                     u"Nokia|Nokia 6300|96011|50|5|2"_s,
                     u"Nokia|Nokia 6300|96011||12.50|2"_s,
                     u"Samsung|Samsung SGH-E250|96002|200|20|0"_s,
                     u"Siemens|Siemens C65|96015||15.00|2"_s,
                     u"SonyEricsson|SonyEricsson K750i|96013||15.00|2"_s,
        };
        expected.sort();
        QCOMPARE(rowsOf(w.View->Data()), expected);
        // Paid rows first, then the warranty rows.
        QCOMPARE(w.View->Data().ValueByName(u"narah"_s, 4)->AsString(), u"5"_s);
        QCOMPARE(w.View->Data().ValueByName(u"sumav"_s, 5)->AsString(), QString());
        // 12.345 + 20 + 7 + 5 + 3 x 12.50 + 3 x 15.00 = 126.845
        QCOMPARE(w.Total(), qint64(126845));
        QCOMPARE(w.Label9->text(), u"126.85"_s);
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 13"_s);
        QCOMPARE(w.Label8->text(), u"з 01.03.2011 по 31.03.2011"_s);
        w.resize(1000, 400);
        test::keepPicture(&w, u"statistics"_s);

        // How the rows are drawn.
        const QColor plain(1, 2, 3);
        QCOMPARE(drawn(w.View, u"typerem"_s, 0), (QList<QPair<QString, QColor>>{{u"Платний"_s, QColor(255, 0, 0)}}));
        QCOMPARE(drawn(w.View, u"typerem"_s, 5), (QList<QPair<QString, QColor>>{{u"Гарантійний"_s, QColor(0, 128, 0)}}));
        QCOMPARE(drawn(w.View, u"sumav"_s, 0), (QList<QPair<QString, QColor>>{{u"123,45 грн."_s, plain}}));
        QCOMPARE(drawn(w.View, u"sumav"_s, 4), (QList<QPair<QString, QColor>>{{QString(), plain}}));
        QCOMPARE(drawn(w.View, u"narah"_s, 5), (QList<QPair<QString, QColor>>{{u"12.50 грн."_s, plain}}));
    }

    void enterInADatePickerSearches()
    {
        Tstatf w;
        setPeriod(w, kLastMoment.date(), kLastMoment.date());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.dp_data2->setFocus();
        QTest::keyClick(w.dp_data2, Qt::Key_Return);
        QCOMPARE(w.View->Data().RowCount(), 3);
        QCOMPARE(w.Label9->text(), u"37.50"_s);
    }

    void periodBackwardsIsRefused()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        setPeriod(w, kNextDay.date(), kFirst.date());
        w.Search();
        QCOMPARE(messages.texts(), QStringList{u"Початок періоду пізніше за його кінець"_s});
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QCOMPARE(w.View->Data().RowCount(), 13);
    }

    // Rows of a failed search are not left under the last total.
    void failedSearchLeavesNothing()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        QCOMPARE(w.View->Data().RowCount(), 13);
        userContext().ID = u"не число"_s;
        w.Search();
        userContext().ID = QString::number(kDemo);
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        QCOMPARE(w.View->Data().RowCount(), 0);
        QCOMPARE(w.View->RowCount(), 2); // title row and the empty one
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 0"_s);
        QCOMPARE(w.Label9->text(), u"0.00"_s);
        QVERIFY(w.sb_search->isEnabled());
    }

    // Three rows print four band lines, the last one blank; "sumav" is the
    // fee and "all_suma" the window's total.
    void reportOfThreeRows()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kLastMoment.date(), kLastMoment.date());
        w.Search();
        QCOMPARE(w.View->Data().RowCount(), 3);
        // One answer per record (a template may ask a name more than once).
        QHash<QString, QStringList> answers;
        QHash<QString, int> lastRow;
        const auto inner = w.report().OnGetValue;
        w.report().OnGetValue = [&](Report *r, const QString &name, QVariant &value) {
            inner(r, name, value);
            const int row = w.View->ReportRow();
            if (lastRow.contains(name) && lastRow.value(name) == row)
                return;
            lastRow[name] = row;
            answers[name] << value.toString();
        };
        test::PreviewSpy preview;
        w.Print();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(preview.shown, 1);
        QCOMPARE(answers.value(u"ext_type"_s), (QStringList{u"Платний"_s, u"Гарантійний"_s, u"Гарантійний"_s, QString()}));
        QCOMPARE(answers.value(u"ext_n_nakl"_s), (QStringList{u"96002"_s, u"96011"_s, u"96012"_s, QString()}));
        QCOMPARE(answers.value(u"ext_tovar"_s),
                 (QStringList{u"Samsung SGH-E250"_s, u"Nokia 6300"_s, u"Motorola RAZR V3"_s, QString()}));
        QCOMPARE(answers.value(u"sumav"_s), (QStringList{u"20"_s, u"5"_s, u"12.50"_s, QString()}));
        QVERIFY(!answers.value(u"all_suma"_s).isEmpty());
        QCOMPARE(answers.value(u"all_suma"_s).first(), u"37.50"_s);
        QCOMPARE(answers.value(u"all_suma"_s).first(), w.Label9->text());
        QCOMPARE(answers.value(u"data"_s).value(0), u"31.03.2011"_s);
        QCOMPARE(answers.value(u"data2"_s).value(0), u"31.03.2011"_s);
        QCOMPARE(answers.value(u"zklient"_s).value(0), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(answers.value(u"zuser"_s).value(0), u"Демченко Ольга Іванівна"_s);
        QCOMPARE(answers.value(u"zadres"_s).value(0), u"м. Київ, вул. Хрещатик, 22"_s);
        QVERIFY(!preview.last.find(u"96012"_s).isEmpty());
    }

    void emptyTableIsNotPrinted()
    {
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        Tstatf w;
        w.Print();
        QCOMPARE(preview.shown, 0);
        QCOMPARE(messages.texts(), QStringList{u"Повинен бути хоча б один запис"_s});
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Warning);
    }
};

QTEST_MAIN(TstStatistics)
#include "tst_statistics.moc"
