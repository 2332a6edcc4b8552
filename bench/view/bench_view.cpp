// The grid view against what a Qt developer would reach for instead: a
// QTableView over a QStandardItemModel holding the same million rows, and a
// QSortFilterProxyModel for filtering. Measured in one process, offscreen:
//   - painting one full 1280x800 window of each, scrolled to the middle;
//   - one auto-filter keystroke (the text grows by one letter) on the view
//     against setFilterFixedString with the same text on the proxy;
//   - for information, the first keystroke that filters an unfiltered table.
// The view's keystroke includes its refresh (new row count, repaint
// request); the proxy runs without a view attached, which only spares it work.
// Each pair runs in rounds, ours and the peer alternating (bench/benchrounds.h).
//
// RP_BENCH_ROWS overrides the number of rows (default 1,000,000),
// RP_BENCH_ROUNDS the number of rounds (default 5).

#include "grid/view/mgview.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include "bench/benchrounds.h"
#include "bench/benchwords.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// Fills a TMGView and a QStandardItemModel with one shared random table in build(), then keeps
// both, the peer QTableView, the proxy and a common render target in one Bench. The benchmark
// functions reach that Bench through g_bench. main registers three ours/peer pairs, runs them in
// rounds and prints one ratio per pair. build must have run and g_bench must be set before any
// benchmark starts. Each filter benchmark ends with an empty filter, so whichever pair runs next
// starts on the unfiltered table.
constexpr int kCols = 10;
// Column width in pixels for the view; the peer's sections get one pixel more.
constexpr int kWidth = 120;
// Used only for the peer's row sections below, as 17 pixels once the extra pixel is added.
constexpr int kRowHeight = 16;
// Types by column index. build's switch picks each cell's generator from them, and the filter
// column must stay vtString.
const TVAValueType kTypes[kCols] = {vtInteger, vtDate, vtString, vtString, vtString,
                                    vtString,  vtFloat, vtInteger, vtInteger, vtString};
// Each name is passed as both of Add's text arguments.
const char *const kNames[kCols] = {"n_nakl", "data", "client", "model", "imei", "serial", "suma", "kilkist", "state", "comment"};
constexpr int kFilterCol = 2; // "client"

struct Bench
{
    std::unique_ptr<TMGView> view;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> peer;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};
    QString text3; // the text typed so far
    QString text4; // one more letter
};

// Set by main only after build has filled the tables; every benchmark dereferences it without a
// check.
Bench *g_bench = nullptr;

void build(Bench &b, int rows)
{
    // A fixed seed gives the same vocabulary, filter texts and cell values on every run, so runs
    // can be compared.
    std::mt19937 rng(20240305);
    std::vector<QString> vocabulary;
    for (int i = 0; i < 400; ++i)
        vocabulary.push_back(ukrainianWord(rng, 4));
    // text3 is a prefix of text4, so the timed keystroke only narrows the rows: every row
    // containing text4 also contains text3.
    b.text4 = vocabulary[7].left(4);
    b.text3 = b.text4.left(3);

    QFont font = QApplication::font();
    // Applied to both widgets after filling, so both paint with the same 11-pixel font.
    font.setPixelSize(11);

    b.view = std::make_unique<TMGView>();
    for (int c = 0; c < kCols; ++c) {
        TMGColumn *col = b.view->Columns().Add(QString::fromLatin1(kNames[c]), QString::fromLatin1(kNames[c]), kTypes[c], kWidth);
        if (kTypes[c] == vtFloat)
            col->SetMask(u"%10.2n"_s);
        if (kTypes[c] != vtString)
            col->SetAlignment(taRightJustify);
    }
    b.view->SetAutoFilter(true);
    b.view->Loaded();
    b.model = std::make_unique<QStandardItemModel>(0, kCols);

    TMemoryGrid &d = b.view->Data();
    // The grid is sized once; the loop then writes into its existing cells through Value(c, r).
    d.SetRowCount(rows);
    std::uniform_real_distribution<double> money(0.0, 5000.0);
    // Each draw feeds both tables, so a cell holds the same value in the view and in the model.
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> items;
        items.reserve(kCols);
        for (int c = 0; c < kCols; ++c) {
            QVariant v;
            TValue *cell = d.Value(c, r);
            switch (kTypes[c]) {
            case vtInteger: {
                // Column 0 numbers the rows (row 0 gets 1), column 8 takes 0 to 2, and column 7
                // takes 0 to 99.
                const int n = c == 0 ? r + 1 : int(rng() % (c == 8 ? 3 : 100));
                cell->SetAsInteger(n);
                v = n;
                break;
            }
            case vtFloat: {
                // Rounded to cents: 1234.567 becomes 123456.7, which rounds to 123457 and gives
                // 1234.57.
                const double x = std::round(money(rng) * 100) / 100;
                cell->SetAsFloat(x);
                v = x;
                break;
            }
            case vtDate: {
                // The whole part runs from 45000 to 45899, plus a whole second of the day as a
                // fraction of 86400. The peer stores the same serial converted by
                // rp::fromDaySerial.
                const double serial = 45000 + double(rng() % 900) + double(rng() % 86400) / 86400.0;
                cell->SetAsDate(serial);
                v = rp::fromDaySerial(serial);
                break;
            }
            default: {
                QString t;
                // Column 4 holds 15 random decimal digits.
                if (c == 4) {
                    for (int i = 0; i < 15; ++i)
                        t += QChar(u'0' + int(rng() % 10));
                } else {
                    // Other strings get words and blanks until they reach at least len characters,
                    // then are cut to len, so the last word may be partial. With four-character
                    // words and len 10, three words make 14 characters, cut to 10.
                    const int len = 6 + int(rng() % 30);
                    while (t.size() < len) {
                        if (!t.isEmpty())
                            t += u' ';
                        t += vocabulary[rng() % vocabulary.size()];
                    }
                    t.truncate(len);
                }
                cell->SetAsString(t);
                v = t;
                break;
            }
            }
            // The model takes ownership of the items through appendRow.
            auto *item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        b.model->appendRow(items);
    }
    b.view->RefreshData();
    b.view->setFont(font);
    b.view->resize(1280, 800);
    b.view->show();
    // Both windows start at the middle row, so each paint draws rows far from the top.
    b.view->SetTopRow(rows / 2);

    b.peer = std::make_unique<QTableView>();
    b.peer->setFont(font);
    b.peer->setModel(b.model.get());
    b.peer->verticalHeader()->setDefaultSectionSize(kRowHeight + 1); // the same rows per window
    b.peer->verticalHeader()->setMinimumSectionSize(kRowHeight + 1);
    b.peer->horizontalHeader()->setDefaultSectionSize(kWidth + 1);
    b.peer->resize(1280, 800);
    b.peer->show();
    // With the table's default per-item scrolling, the scroll bar value is the index of the top
    // row.
    b.peer->verticalScrollBar()->setValue(rows / 2);

    b.proxy = std::make_unique<QSortFilterProxyModel>();
    // The proxy is never set on a view, so filtering it triggers no repaint.
    b.proxy->setSourceModel(b.model.get());
    b.proxy->setFilterKeyColumn(kFilterCol);
    b.proxy->setFilterCaseSensitivity(Qt::CaseInsensitive); // as the auto filter
    // Delivers the pending show and resize events before any timing starts.
    QApplication::processEvents();
}

void BM_PaintView(benchmark::State &state)
{
    for (auto _ : state) {
        // render paints the whole widget into the shared image; ClobberMemory keeps the work from
        // being optimized away.
        g_bench->view->render(&g_bench->image);
        benchmark::ClobberMemory();
    }
}

void BM_PaintPeer(benchmark::State &state)
{
    for (auto _ : state) {
        g_bench->peer->render(&g_bench->image);
        benchmark::ClobberMemory();
    }
}

// One more letter, starting each time from the shorter text applied.
void BM_FilterKeyView(benchmark::State &state)
{
    Bench &b = *g_bench;
    TMGColumn *col = b.view->Columns().Items(kFilterCol);
    // This is the untimed start state. Each iteration then times text3 to text4 and restores text3
    // outside the timing.
    b.view->ApplyFilterText(col, b.text3);
    for (auto _ : state) {
        b.view->ApplyFilterText(col, b.text4);
        state.PauseTiming();
        b.view->ApplyFilterText(col, b.text3);
        state.ResumeTiming();
    }
    // Read after the loop's last restore, so it reports the row count under text3.
    state.counters["rows"] = b.view->Data().RowCount();
    // Clears the filter so the next pair starts on the unfiltered table.
    b.view->ApplyFilterText(col, QString());
}

void BM_FilterKeyPeer(benchmark::State &state)
{
    Bench &b = *g_bench;
    // Same pattern as the view: text3 is applied untimed, each iteration times text4, then text3
    // is restored untimed.
    b.proxy->setFilterFixedString(b.text3);
    for (auto _ : state) {
        b.proxy->setFilterFixedString(b.text4);
        state.PauseTiming();
        b.proxy->setFilterFixedString(b.text3);
        state.ResumeTiming();
    }
    state.counters["rows"] = b.proxy->rowCount();
    b.proxy->setFilterFixedString(QString());
}

// The first filtering keystroke tests every row on both sides.
void BM_FilterFirstView(benchmark::State &state)
{
    Bench &b = *g_bench;
    TMGColumn *col = b.view->Columns().Items(kFilterCol);
    for (auto _ : state) {
        // Times the step from no filter to text3; the untimed clear returns to the unfiltered
        // table for the next iteration.
        b.view->ApplyFilterText(col, b.text3);
        state.PauseTiming();
        b.view->ApplyFilterText(col, QString());
        state.ResumeTiming();
    }
}

void BM_FilterFirstPeer(benchmark::State &state)
{
    Bench &b = *g_bench;
    for (auto _ : state) {
        b.proxy->setFilterFixedString(b.text3);
        state.PauseTiming();
        b.proxy->setFilterFixedString(QString());
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose a platform, so the benchmark runs without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before QApplication is constructed, since QApplication reads the locale from the
    // environment.
    qputenv("LC_ALL", "uk_UA.UTF-8");
    QApplication app(argc, argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));

    // A non-numeric RP_BENCH_ROWS reads as 0 rows.
    const int rows = qEnvironmentVariableIsSet("RP_BENCH_ROWS") ? qEnvironmentVariableIntValue("RP_BENCH_ROWS") : 1000000;
    // Declared after app, so the widgets it owns are destroyed before the QApplication.
    Bench bench;
    build(bench, rows);
    g_bench = &bench;

    benchmark::Initialize(&argc, argv);
    // Returns a configurer that fixes the unit to milliseconds and the iteration count to n.
    const auto iterations = [](int n) {
        return [n](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->Iterations(n); };
    };
    rp::bench::BenchmarkRounds rounds;
    // The view side runs 10 iterations per round and the peer 5; the paint pair lets the library
    // choose its count.
    rounds.add("view_filter_first_ratio", BM_FilterFirstView, BM_FilterFirstPeer, iterations(10), iterations(5));
    rounds.add("view_paint_ratio", BM_PaintView, BM_PaintPeer, [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond); });
    rounds.add("view_filter_ratio", BM_FilterKeyView, BM_FilterKeyPeer, iterations(20), iterations(10));
    // Five rounds unless RP_BENCH_ROUNDS says otherwise; each round runs ours and the peer of
    // every pair.
    rounds.run(rp::bench::roundCount(5));
    benchmark::Shutdown();

    std::printf("\n%d rows x %d columns; window 1280x800 (%d visible rows); filter \"%s\" -> \"%s\"\n", rows, kCols,
                bench.view->VisibleRowCount(), bench.text3.toUtf8().constData(), bench.text4.toUtf8().constData());
    rp::bench::Summary summary;
    // Prints one line per pair with the value rounds.peerOverOurs returns for it.
    for (const char *name : {"view_filter_first_ratio", "view_paint_ratio", "view_filter_ratio"})
        summary.ratio(name, rounds.peerOverOurs(name));
    summary.print();
    return 0;
}
