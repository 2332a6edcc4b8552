// The grid tools against the plainest code that does the same job:
//   (a) "Друк в Excel" of a 100,000-row x 10-column view (4 texts, 2
//       integers, 2 floats, a date, a boolean) through the command's writer,
//       against libxlsxwriter writing the same cells, formats and workbook
//       options straight from plain arrays;
//   (b) "Знайти" of the last row's text in a column of 1,000,000 rows,
//       against a loop over a std::vector<QString> of the same texts with a
//       case-insensitive compare.
// Ours and the peer alternate over several rounds; each BENCH line is the
// median of the rounds' ratios (ours / peer).
//
// RP_BENCH_ROUNDS overrides the number of rounds (default 7).

#include "grid/view/mgexport.h"
#include "grid/view/mgfindwindow.h"
#include "grid/view/mgview.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include "bench/benchwords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// Builds two seeded tables once, then times the grid's xlsx export and its column search against
// hand-written equivalents, and prints the median ratio for each pair. main fills an ExportData
// and a FindData and publishes them through g_export and g_find for the benchmark functions. It
// registers each pair once per round, swapping the starting order on odd rounds, and runs them
// through a Recorder that keeps each run's mean seconds. Ratios are matched by run name, so the
// names built at registration and in the ratio lambda must stay in step.
constexpr int kExportRows = 100000;
constexpr int kFindRows = 1000000;

// The order of kColumns fixes the indices that buildExport and exportDirect hard-code: 0–3 texts,
// 4–5 integers, 6–7 floats, 8 the date, 9 the boolean.
struct Column
{
    const char *name;
    TVAValueType type;
    // exportDirect divides this by 7.0 to get a worksheet width, so 140 becomes 20.
    int width;
};
const Column kColumns[] = {
    {"client", vtString, 140}, {"model", vtString, 120}, {"imei", vtString, 110}, {"comment", vtString, 200},
    {"n_nakl", vtInteger, 60}, {"kilkist", vtInteger, 50}, {"suma", vtFloat, 70},     {"cina", vtFloat, 70},
    {"data", vtDate, 120},     {"paid", vtBoolean, 40},
};
constexpr int kCols = int(std::size(kColumns));
// The newline splits the caption into the two lines that exportDirect writes on rows 0 and 1,
// which puts the headers on row 2 and the data from row 3.
const QString kCaption = u"Реєстр операцій\nза березень"_s;

// The same table twice: in a view, and as plain arrays for the peer.
struct ExportData
{
    std::unique_ptr<TMGView> view;
    // texts[c][r] is the UTF-8 form of grid cell (c, r), kept so the peer reads plain strings.
    std::vector<std::string> texts[4];
    // numbers[0..3] feed sheet columns 4..7 and numbers[4] feeds column 8.
    std::vector<double> numbers[5]; // two integers, two floats, the date serial
    // Each flag is read back from the grid, so the peer writes the value the view stores.
    std::vector<char> flags;
    QTemporaryDir dir;
    int file = 0;
    // Yields t0.xlsx, t1.xlsx and so on; the counter is shared by both export benchmarks, so no
    // run overwrites another's file.
    QString nextPath() { return dir.filePath(u"t%1.xlsx"_s.arg(file++)); }
};

struct FindData
{
    std::unique_ptr<TMGView> view;
    std::vector<QString> texts;
    // Upper-cased, so only a case-insensitive search matches it.
    QString last;
};

// Both are set by main to its own locals before any benchmark runs.
ExportData *g_export = nullptr;
FindData *g_find = nullptr;

void buildExport(ExportData &e)
{
    // A fixed seed gives the same table on every run, so rounds and runs compare alike.
    std::mt19937 rng(20240305);
    e.view = std::make_unique<TMGView>();
    for (const Column &c : kColumns)
        e.view->Columns().Add(QString::fromLatin1(c.name), QString::fromLatin1(c.name), c.type, c.width);
    // Column 1 is centred; exportDirect mirrors this with the centred format on that column and
    // its cells.
    e.view->Columns().Items(1)->SetAlignment(taCenter);
    e.view->Loaded();
    TMemoryGrid &d = e.view->Data();
    d.SetRowCount(kExportRows);
    for (auto &t : e.texts)
        t.reserve(kExportRows);
    std::uniform_real_distribution<double> money(0.0, 5000.0);
    for (int r = 0; r < kExportRows; ++r) {
        for (int c = 0; c < 4; ++c) {
            QString t = ukrainianWord(rng, 4);
            // Only column 3 gets three words; the other text columns get one.
            if (c == 3)
                t += u' ' + ukrainianWord(rng, 5) + u' ' + ukrainianWord(rng, 3);
            d.Value(c, r)->SetAsString(t);
            e.texts[c].push_back(t.toStdString());
        }
        // a runs from 1 to kExportRows, and b lies in 0..9.
        const int a = r + 1, b = int(rng() % 10);
        // Rounds to cents: 1234.5678 becomes 123456.78, then 123457, then 1234.57.
        const double f1 = std::round(money(rng) * 100) / 100, f2 = std::round(money(rng) * 100) / 100;
        // Whole days fall in 45000..45899. Half the rows add a seconds-of-day fraction, where
        // 43200 seconds gives .5.
        const double day = 45000 + double(rng() % 900) + (rng() % 2 ? double(rng() % 86400) / 86400.0 : 0.0);
        d.Value(4, r)->SetAsInteger(a);
        d.Value(5, r)->SetAsInteger(b);
        d.Value(6, r)->SetAsFloat(f1);
        d.Value(7, r)->SetAsFloat(f2);
        d.Value(8, r)->SetAsDate(day);
        d.Value(9, r)->SetAsBoolean(rng() % 2);
        e.numbers[0].push_back(a);
        e.numbers[1].push_back(b);
        e.numbers[2].push_back(f1);
        e.numbers[3].push_back(f2);
        e.numbers[4].push_back(day);
        // Reading the flag back avoids another rng draw, which would give a different bit.
        e.flags.push_back(d.Value(9, r)->AsBoolean());
    }
    e.view->RefreshData();
}

// What the command writes, written the plainest way.
void exportDirect(ExportData &e, const QString &path)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter streams each row to disk, so rows must be written in
    // increasing order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Аркуш1");
    lxw_format *caption = workbook_add_format(book);
    format_set_bold(caption);
    format_set_align(caption, LXW_ALIGN_LEFT);
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");
    lxw_format *centred = workbook_add_format(book);
    format_set_align(centred, LXW_ALIGN_CENTER);
    for (int c = 0; c < kCols; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), kColumns[c].width / 7.0, c == 1 ? centred : nullptr);
    worksheet_write_string(sheet, 0, 0, "Реєстр операцій", caption);
    worksheet_write_string(sheet, 1, 0, "за березень", caption);
    for (int c = 0; c < kCols; ++c)
        worksheet_write_string(sheet, 2, lxw_col_t(c), kColumns[c].name, header);
    for (int r = 0; r < kExportRows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 3);
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, row, lxw_col_t(c), e.texts[c][size_t(r)].c_str(), c == 1 ? centred : nullptr);
        for (int c = 0; c < 4; ++c)
            worksheet_write_number(sheet, row, lxw_col_t(4 + c), e.numbers[c][size_t(r)], nullptr);
        const double day = e.numbers[4][size_t(r)];
        // A serial with a fraction gets the date-time format and a whole one the date format:
        // 45123.5 takes dateTime and 45123 takes date.
        worksheet_write_number(sheet, row, 8, day, day != std::floor(day) ? dateTime : date);
        // The boolean is written as the number 1 or 0.
        worksheet_write_number(sheet, row, 9, e.flags[size_t(r)] ? 1 : 0, nullptr);
    }
    workbook_close(book);
}

void buildFind(FindData &f)
{
    // This seed differs from the export table's.
    std::mt19937 rng(20240306);
    f.view = std::make_unique<TMGView>();
    f.view->Columns().Add(u"client"_s, u"Клієнт"_s, vtString, 200);
    f.view->Loaded();
    TMemoryGrid &d = f.view->Data();
    d.SetRowCount(kFindRows);
    f.texts.reserve(kFindRows);
    for (int r = 0; r < kFindRows; ++r) {
        // The row number keeps each text unique: the last row is the only hit.
        QString t = ukrainianWord(rng, 4) + u' ' + ukrainianWord(rng, 6) + u' ' + QString::number(r);
        d.Value(0, r)->SetAsString(t);
        f.texts.push_back(t);
    }
    f.view->RefreshData();
    f.view->resize(400, 300);
    // Holds the final row's text, since the numeric suffix makes that row the only match.
    f.last = f.texts.back().toUpper();
}

void BM_ExportOurs(benchmark::State &state)
{
    for (auto _ : state) {
        MGWriteXlsx(*g_export->view, kCaption, g_export->nextPath());
    }
}

void BM_ExportDirect(benchmark::State &state)
{
    for (auto _ : state)
        exportDirect(*g_export, g_export->nextPath());
}

void BM_FindOurs(benchmark::State &state)
{
    TMGView &view = *g_find->view;
    for (auto _ : state) {
        view.SetSearch(g_find->last, u"client"_s, 0);
        // The check expects Row() to report the last of the million rows as kFindRows, which means
        // it counts from 1.
        if (!view.FindNext() || view.Row() != kFindRows)
            state.SkipWithError("not found");
    }
}

void BM_FindLoop(benchmark::State &state)
{
    const std::vector<QString> &texts = g_find->texts;
    const QString &text = g_find->last;
    for (auto _ : state) {
        // hit starts at size(), meaning not found; DoNotOptimize keeps the compiler from dropping
        // the loop.
        size_t hit = texts.size();
        for (size_t i = 0; i < texts.size(); ++i)
            if (QString::compare(texts[i], text, Qt::CaseInsensitive) == 0) {
                hit = i;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}

// Keeps each run's mean wall seconds per iteration under its full name, then prints the run as
// usual.
class Recorder : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // {3,1,2} gives 2 and {4,1,3,2} gives (2+3)/2 = 2.5. An empty vector returns 0, so a BENCH
    // line shows 0.00 when no ratio was gathered.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Falls back to offscreen only when the caller has not chosen a platform, so the windows need
    // no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "uk_UA.UTF-8");
    QApplication app(argc, argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    // "Значення не знайдено" would wait for a click.
    rp::setMessageHandler([](const rp::MessageRequest &) { return rp::MsgResult::Ok; });

    ExportData exportData;
    buildExport(exportData);
    g_export = &exportData;
    FindData findData;
    buildFind(findData);
    g_find = &findData;

    // The find window's list of a million different values, for information.
    QElapsedTimer listTimer;
    listTimer.start();
    const std::clock_t listCpu = std::clock();
    // Takes both wall time and std::clock process time around building the distinct-value list.
    std::vector<QString> values = MGDistinctValues(*findData.view, *findData.view->Columns().Items(0));
    const size_t distinct = values.size();
    const double listSeconds = listTimer.elapsed() / 1000.0;
    const double listCpuSeconds = double(std::clock() - listCpu) / CLOCKS_PER_SEC;
    // One keystroke in its edit narrows the million values.
    TMGFindValuesModel model(std::move(values));
    listTimer.restart();
    // The filter is the first three characters of row 12345's text.
    model.SetFilterText(findData.texts[12345].left(3));
    const double keySeconds = listTimer.elapsed() / 1000.0;

    // There is no lower bound: 0 or a negative value registers nothing, leaves the ratio lists
    // empty and prints medians of 0.
    const int rounds = qEnvironmentVariableIsSet("RP_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("RP_BENCH_ROUNDS") : 7;
    for (int r = 0; r < rounds; ++r) {
        // The peer goes first every other round, so neither always runs warm.
        const std::string n = std::to_string(r);
        // The export pair runs once per registration and the find pair ten times; the registry
        // appends "/iterations:N" to each name, which the ratio lambda rebuilds.
        auto exportOurs = [&] { benchmark::RegisterBenchmark(("export_ours/" + n).c_str(), BM_ExportOurs)->Iterations(1)->Unit(benchmark::kMillisecond); };
        auto exportPeer = [&] { benchmark::RegisterBenchmark(("export_direct/" + n).c_str(), BM_ExportDirect)->Iterations(1)->Unit(benchmark::kMillisecond); };
        auto findOurs = [&] { benchmark::RegisterBenchmark(("find_ours/" + n).c_str(), BM_FindOurs)->Iterations(10)->Unit(benchmark::kMillisecond); };
        auto findPeer = [&] { benchmark::RegisterBenchmark(("find_loop/" + n).c_str(), BM_FindLoop)->Iterations(10)->Unit(benchmark::kMillisecond); };
        if (r % 2 == 0) {
            exportOurs(); exportPeer(); findOurs(); findPeer();
        } else {
            exportPeer(); exportOurs(); findPeer(); findOurs();
        }
    }
    // Initialize comes after registration, so a command-line filter can skip runs; the ratio
    // lambda then drops any pair that lacks a side.
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::vector<double> exportRatios, findRatios;
    for (int r = 0; r < rounds; ++r) {
        const std::string n = std::to_string(r);
        auto ratio = [&](const std::string &ours, const std::string &peer, std::vector<double> &into) {
            // In round 2 this gives "find_ours/2/iterations:10"; the suffix is "1" only for names
            // starting with "export".
            const std::string o = ours + "/" + n + "/iterations:" + (ours.rfind("export", 0) == 0 ? "1" : "10");
            const std::string p = peer + "/" + n + "/iterations:" + (peer.rfind("export", 0) == 0 ? "1" : "10");
            // A pair counts only when both runs were recorded and the peer time is positive, which
            // keeps the division finite.
            if (recorder.seconds.count(o) && recorder.seconds.count(p) && recorder.seconds[p] > 0)
                into.push_back(recorder.seconds[o] / recorder.seconds[p]);
        };
        ratio("export_ours", "export_direct", exportRatios);
        ratio("find_ours", "find_loop", findRatios);
    }
    std::printf("\n%d rows x %d columns exported; find in %d rows; %d rounds\n", kExportRows, kCols, kFindRows, rounds);
    std::printf("find window list of %zu different values: %.2f s (%.2f s of processor time); a keystroke: %.3f s\n",
                distinct, listSeconds, listCpuSeconds, keySeconds);
    std::printf("BENCH export_xlsx_ratio %.2f x\n", median(exportRatios));
    std::printf("BENCH find_ratio %.2f x\n", median(findRatios));
    return 0;
}
