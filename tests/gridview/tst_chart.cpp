// "Діаграма": when the command is offered, what data and series the window
// builds from the selection, its options and its files.

#include "grid/view/mgchart.h"
#include "grid/view/mgtools.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "tests/gridview/gridtoolstest.h"
#include "tests/support/testsupport.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QSlider>
#include <QStackedBarSeries>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

namespace {

// name, city (texts), sold and price (numbers) over `rows` rows.
std::unique_ptr<TMGView> makeView(int rows = 5)
{
    // The names cycle every five rows, so 1001 rows repeat them. sold runs 10, 20 … 50 per cycle,
    // and price is 1000.5 plus the row number.
    auto view = std::make_unique<TMGView>();
    view->Columns().Add(u"name"_s, u"Модель"_s, vtString, 120);
    view->Columns().Add(u"city"_s, u"Місто"_s, vtString, 90);
    view->Columns().Add(u"sold"_s, u"Продано"_s, vtInteger, 70);
    view->Columns().Add(u"price"_s, u"Ціна"_s, vtFloat, 70);
    // Columns are added, then Loaded, then the rows are filled, then RefreshData runs: the same
    // order as makeFixtureView.
    view->Loaded();
    const QStringList names{u"Nokia 3310"_s, u"Моторола"_s, u"Сяомі"_s, u"Самсунг"_s, u"Айфон"_s};
    view->Data().SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        view->Data().ValueByName(u"name"_s, r)->SetAsString(names[r % 5]);
        view->Data().ValueByName(u"city"_s, r)->SetAsString(u"Київ"_s);
        view->Data().ValueByName(u"sold"_s, r)->SetAsInteger(10 * (r % 5 + 1));
        view->Data().ValueByName(u"price"_s, r)->SetAsFloat(1000.5 + r);
    }
    view->RefreshData();
    view->resize(420, 200);
    return view;
}

// The chart of names, units sold and prices of five models.
std::unique_ptr<TMGChartData> modelsSoldAndPrices()
{
    // Hiding city makes selection columns 1 to 3 cover name, sold and price.
    auto view = makeView();
    view->Columns().ColumnByName(u"city"_s)->SetVisible(false);
    view->SetSelection({1, 1, 3, 5});
    auto data = std::make_unique<TMGChartData>();
    // Every caller needs the data, so a failure aborts the test run. The view dies on return,
    // while the data keeps its own table.
    if (!MGChartData(*view, *data))
        qFatal("no chart of names and numbers");
    return data;
}

// UpdateCommands runs after the selection changes so the action's visibility reflects the new
// selection.
bool chartOffered(TMGView &view, const TGridRect &selection)
{
    view.SetSelection(selection);
    view.UpdateCommands();
    return view.CommandAction(u"diagrama"_s)->isVisible();
}

} // namespace

class TstChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        installGridTools();
    }

    // With city visible, selection column 1 is name, 2 city, 3 sold, 4 price; rows 1 to 5 are the
    // data rows. Only one text column followed by numbers is offered: city with sold and price.
    void offeredForOneLabelAndSomeNumbers_data()
    {
        QTest::addColumn<TGridRect>("selection");
        QTest::addColumn<bool>("offered");
        QTest::newRow("numbers only") << TGridRect{3, 1, 3, 5} << false;
        QTest::newRow("one text column") << TGridRect{1, 1, 1, 5} << false;
        QTest::newRow("two texts and a number") << TGridRect{1, 1, 3, 5} << false;
        QTest::newRow("a name and two numbers") << TGridRect{2, 1, 4, 5} << true;
        QTest::newRow("one cell") << TGridRect{3, 2, 3, 2} << false;
    }
    void offeredForOneLabelAndSomeNumbers()
    {
        QFETCH(TGridRect, selection);
        QFETCH(bool, offered);
        auto view = makeView();
        QCOMPARE(chartOffered(*view, selection), offered);
    }

    void seriesOfTheSelection()
    {
        auto view = makeView();
        view->Columns().ColumnByName(u"city"_s)->SetVisible(false); // name, sold, price side by side
        view->SetSelection({1, 1, 3, 5});
        auto chart = std::make_unique<TMGChartData>();
        TMGChartData &data = *chart;
        // The text column gives the labels, and each number column gives one series titled by its
        // caption. data.table copies the three columns with their types.
        QVERIFY(MGChartData(*view, data));
        QCOMPARE(data.labels, (QStringList{u"Nokia 3310"_s, u"Моторола"_s, u"Сяомі"_s, u"Самсунг"_s, u"Айфон"_s}));
        QCOMPARE(data.series.size(), size_t(2));
        QCOMPARE(data.series[0].title, u"Продано"_s);
        QCOMPARE(data.series[0].values, (std::vector<double>{10, 20, 30, 40, 50}));
        QCOMPARE(data.series[1].title, u"Ціна"_s);
        QCOMPARE(data.series[1].values[4], 1004.5);
        QCOMPARE(data.table.Columns().Count(), 3);
        QCOMPARE(data.table.Columns().Items(1)->ValueType(), vtInteger);
        QCOMPARE(data.table.ValueByName(u"price"_s, 2)->AsFloat(), 1002.5);

        // The form takes ownership of the data.
        TMGChartForm form(std::move(chart));
        QCOMPARE(form.Chart()->animationOptions(), QChart::NoAnimation);
        const QList<QAbstractSeries *> series = form.Chart()->series();
        // Both series are drawn as two bar sets of one QBarSeries, with the prices as set 1: its
        // first value, 1000.5, is row 0's price.
        QCOMPARE(series.size(), 1);
        auto *bars = qobject_cast<QBarSeries *>(series.first());
        QVERIFY(bars);
        QCOMPARE(bars->barWidth(), 0.5);
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->barSets().at(0)->label(), u"Продано"_s);
        QCOMPARE(bars->barSets().at(0)->count(), 5);
        QCOMPARE(bars->barSets().at(1)->at(0), 1000.5);
        auto *axis = qobject_cast<QBarCategoryAxis *>(form.Chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->categories(), form.Data().labels);
    }

    // city has a "*" mask, so "Київ" becomes "****". The labels come from the masked text, and the
    // table's column keeps the mask so the label stays hidden there too.
    void hiddenLabelsStayHidden()
    {
        auto view = makeView();
        view->Columns().ColumnByName(u"city"_s)->SetMask(u"*"_s);
        view->SetSelection({2, 1, 3, 2});
        TMGChartData data;
        QVERIFY(MGChartData(*view, data));
        QCOMPARE(data.labels, (QStringList{u"****"_s, u"****"_s}));
        QCOMPARE(data.table.Columns().Items(0)->DisplayFormat(), u"*"_s);
    }

    void theOptions()
    {
        TMGChartForm form(modelsSoldAndPrices());
        form.resize(900, 520);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *rotation = form.findChild<QSlider *>(u"sl_rotation"_s);
        // The rotation slider is shown only for a pie.
        QVERIFY(rotation->isHidden());

        form.SetJoining(TMGChartForm::Stacked);
        QVERIFY(qobject_cast<QStackedBarSeries *>(form.Chart()->series().value(0)));
        form.SetJoining(TMGChartForm::None); // one series over another: one bar series each
        QCOMPARE(form.Chart()->series().size(), 2);
        form.SetJoining(TMGChartForm::SideBySide);
        // A bar width of 80 percent becomes QBarSeries::barWidth 0.8.
        form.SetBarWidth(80);
        QCOMPARE(qobject_cast<QBarSeries *>(form.Chart()->series().value(0))->barWidth(), 0.8);
        form.SetDepth(40);
        form.SetMarks(true, TMGChartForm::MarkValue);
        QApplication::processEvents();
        test::keepPicture(&form, u"chart_bars_3d"_s);

        form.SetChartType(TMGChartForm::Line);
        QCOMPARE(form.Chart()->series().size(), 2);
        QVERIFY(qobject_cast<QLineSeries *>(form.Chart()->series().value(0)));
        QApplication::processEvents();
        test::keepPicture(&form, u"chart_lines_3d"_s);

        // A pie draws only the first series: five slices of units sold, with slice 1 being
        // Моторола at 20.
        form.SetChartType(TMGChartForm::Pie);
        QVERIFY(!rotation->isHidden());
        auto *pie = qobject_cast<QPieSeries *>(form.Chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 5); // the first series
        QCOMPARE(pie->slices().at(1)->label(), u"Моторола"_s);
        QCOMPARE(pie->slices().at(1)->value(), 20.0);
        rotation->setValue(90);
        QCOMPARE(qobject_cast<QPieSeries *>(form.Chart()->series().value(0))->pieStartAngle(), 90.0);
        form.SetMarks(true, TMGChartForm::MarkLabelPercent);
        form.SetGreyBackground(true);
        QApplication::processEvents();
        test::keepPicture(&form, u"chart_pie_3d"_s);
    }

    void markTexts_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        // Series "Продано" 10..50 (150 in all), "Ціна" 1000,5..1004,5; point 1.
        QTest::newRow("value") << int(TMGChartForm::MarkValue) << u"20"_s;
        // 20 out of the series total 150 gives 13,33 %.
        QTest::newRow("percent") << int(TMGChartForm::MarkPercent) << u"13,33 %"_s;
        QTest::newRow("label") << int(TMGChartForm::MarkLabel) << u"Моторола"_s;
        QTest::newRow("label and percent") << int(TMGChartForm::MarkLabelPercent) << u"Моторола 13,33 %"_s;
        QTest::newRow("label and value") << int(TMGChartForm::MarkLabelValue) << u"Моторола 20"_s;
        QTest::newRow("legend") << int(TMGChartForm::MarkLegend) << u"Продано"_s;
        // 20 out of both series together, 150 + 5012.5 = 5162.5, gives 0,39 %.
        QTest::newRow("percent of all") << int(TMGChartForm::MarkPercentTotal) << u"0,39 %"_s;
        QTest::newRow("label and percent of all") << int(TMGChartForm::MarkLabelPercentTotal) << u"Моторола 0,39 %"_s;
        // The x value is the point's index, here 1.
        QTest::newRow("x value") << int(TMGChartForm::MarkXValue) << u"1"_s;
    }
    void markTexts()
    {
        QFETCH(int, style);
        QFETCH(QString, text);
        TMGChartForm form(modelsSoldAndPrices());
        form.SetMarks(true, TMGChartForm::MarkStyle(style));
        // Series 0, point 1.
        QCOMPARE(form.MarkText(0, 1), text);
    }

    void atMostAThousandRows()
    {
        test::MessageRecorder messages;
        auto view = makeView(1001);
        view->Columns().ColumnByName(u"city"_s)->SetVisible(false);
        // 1001 rows give a message and no new top-level window; 1000 rows are still accepted.
        view->SetSelection({1, 1, 2, 1001});
        const int windows = int(QApplication::topLevelWidgets().size());
        view->RunCommand(u"diagrama"_s);
        QCOMPARE(messages.texts(), QStringList{u"Для діаграми виділіть не більше 1000 рядків"_s});
        QCOMPARE(int(QApplication::topLevelWidgets().size()), windows);
        view->SetSelection({1, 1, 2, 1000});
        TMGChartData data;
        QVERIFY(MGChartData(*view, data));
        QCOMPARE(data.labels.size(), 1000);
    }

    void opensInTheMainWindowsMdiArea()
    {
        QMainWindow main;
        auto *mdi = new QMdiArea(&main);
        main.setCentralWidget(mdi);
        auto view = makeView();
        // Released because the MDI sub-window takes the view as its child, and main deletes its
        // children at the end of the scope.
        TMGView *v = view.release();
        mdi->addSubWindow(v)->show();
        main.resize(1000, 700);
        main.show();
        v->Columns().ColumnByName(u"city"_s)->SetVisible(false);
        v->SetSelection({1, 1, 3, 5});
        v->RunCommand(u"diagrama"_s);
        // The chart opens beside the view as a second sub-window of the same MDI area.
        QCOMPARE(mdi->subWindowList().size(), 2);
        auto *form = qobject_cast<TMGChartForm *>(mdi->subWindowList().last()->widget());
        QVERIFY(form);
        QCOMPARE(form->Data().labels.size(), 5);
        QApplication::processEvents();
        test::keepPicture(&main, u"chart_in_main_window"_s);
        mdi->subWindowList().last()->close();
    }

    void savedAsPictureOrDocument()
    {
        auto view = makeView();
        // city and sold over five rows.
        view->SetSelection({2, 1, 3, 5});
        auto data = std::make_unique<TMGChartData>();
        QVERIFY(MGChartData(*view, *data));
        TMGChartForm form(std::move(data));
        form.resize(700, 420);
        form.show();
        QTemporaryDir dir;
        // The path has no extension; the written files are read back as chart.png and chart.pdf,
        // so SaveTo adds the extension from the chosen filter.
        QVERIFY(form.SaveTo(dir.filePath(u"chart"_s), u"PNG (*.png)"_s));
        QVERIFY(form.SaveTo(dir.filePath(u"chart"_s), u"PDF (*.pdf)"_s));
        QImage png(dir.filePath(u"chart.png"_s));
        QVERIFY(!png.isNull());
        // The picture has the chart view's size in device pixels.
        QCOMPARE(png.size(), form.ChartView()->size() * form.ChartView()->devicePixelRatio());
        QFile pdf(dir.filePath(u"chart.pdf"_s));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5).startsWith("%PDF"));
        form.CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->image().size(), png.size());
    }
};

// Needs a full QApplication for the windows, the clipboard and the screen pictures.
QTEST_MAIN(TstChart)
#include "tst_chart.moc"
