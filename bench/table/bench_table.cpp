// The memory table against the model a Qt developer would pick instead
// (QStandardItemModel behind a QSortFilterProxyModel) and against plain
// std::vector columns (the limit), on the same generated data and the same
// work, in one process. Google Benchmark measures single-cell access; the
// large operations are timed by hand because the peer takes seconds each,
// in rounds in which the three take turns at every operation
// (bench/benchrounds.h).
//
// RP_BENCH_ROWS overrides the number of rows (default 1,000,000),
// RP_BENCH_ROUNDS the number of rounds (default 5).

#include "grid/memorygrid.h"
#include "platform/formats.h"

#include "bench/benchrounds.h"
#include "bench/benchwords.h"

#include <QCollator>
#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// Each contender holds ten columns, and bytesPerCell divides the growth in resident memory by rows
// times this count.
constexpr int kCols = 10;
// Number of key lookups in the index operation, and the length of Data::lookups, which
// BM_IndexFind cycles through.
constexpr int kLookups = 100000;
// Columns: 3 integer, 2 float, 1 date, 4 text.
const TVAValueType kTypes[kCols] = {vtInteger, vtInteger, vtInteger, vtFloat, vtFloat,
                                    vtDate,    vtString,  vtString,  vtString, vtString};
// Column 0 holds the shuffled keys 1..rows, column 1 integers from 0 to 999999, and column 6 the
// first text column, texts[0], which the table, the limit and the peer all sort and filter on.
enum { cKey = 0, cInt = 1, cText = 6 };

// Generated once and read by every contender through a const reference, so all three start from
// identical values.
struct Data
{
    int rows = 0;
    // ints[0] is the key column, ints[1] lies in 0..999999 and ints[2] in -500..499.
    std::vector<qint32> ints[3];
    std::vector<double> floats[3]; // two floats and the date
    std::vector<QString> texts[4];
    // Keys to look up in the index operation, each in 1..rows.
    std::vector<qint32> lookups;
    // The word the filter searches for; generate makes it upper-case, so the search only matches
    // when case is ignored.
    QString word;
};

Data generate(int rows)
{
    // The seed is fixed, so every run produces the same data and the timings of separate runs can
    // be compared.
    std::mt19937 rng(20240305);
    Data d;
    d.rows = rows;
    std::vector<QString> vocabulary;
    // A vocabulary of 400 words is drawn first and all texts are built from it, so any one word,
    // including the filter word, recurs across the rows.
    for (int i = 0; i < 400; ++i)
        vocabulary.push_back(ukrainianWord(rng, 3));
    d.word = vocabulary[7].toUpper(); // looked for ignoring case
    d.ints[0].resize(size_t(rows));
    // Every key from 1 to rows appears exactly once, and the shuffle leaves the sort and index
    // operations real work to do.
    std::iota(d.ints[0].begin(), d.ints[0].end(), 1);
    std::shuffle(d.ints[0].begin(), d.ints[0].end(), rng);
    for (int k = 1; k < 3; ++k) {
        d.ints[k].resize(size_t(rows));
        for (auto &v : d.ints[k])
            v = qint32(rng() % (k == 1 ? 1000000 : 1000)) - (k == 1 ? 0 : 500);
    }
    std::uniform_real_distribution<double> money(-1000.0, 100000.0);
    for (int k = 0; k < 2; ++k) {
        d.floats[k].resize(size_t(rows));
        for (auto &v : d.floats[k])
            v = std::round(money(rng) * 100) / 100;
    }
    d.floats[2].resize(size_t(rows));
    for (auto &v : d.floats[2])
        v = 36526 + double(rng() % 9000) + double(rng() % 86400) / 86400.0;
    for (auto &col : d.texts) {
        col.resize(size_t(rows));
        for (auto &s : col) {
            // Text lengths run from 5 to 40 characters.
            const int len = 5 + int(rng() % 36);
            QString t;
            // Words are joined with spaces until the text reaches len, and the truncation then
            // cuts it to exactly len, so the last word may end partway.
            while (t.size() < len) {
                if (!t.isEmpty())
                    t += u' ';
                t += vocabulary[rng() % vocabulary.size()];
            }
            t.truncate(len);
            s = t;
        }
    }
    d.lookups.resize(kLookups);
    for (auto &k : d.lookups)
        k = qint32(rng() % quint32(rows)) + 1;
    return d;
}

using rp::bench::seconds;

qint64 residentBytes()
{
    // The second field of /proc/self/statm is the resident size in pages, which is multiplied by
    // the page size to get bytes.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

void settle()
{
    // Returns freed heap memory to the system, so a following fill cannot reuse memory it already
    // holds and its growth shows up as resident memory.
    malloc_trim(0);
}

// A private copy of a text, as a text read from the database has.
QString ownCopy(const QString &s)
{
    // Building a QString from a pointer and a length allocates a new buffer instead of sharing the
    // source's, so each cell owns its text.
    return QString(s.constData(), s.size());
}

// Besides the seconds for each operation, readChars, found and filtered are compared in main to
// confirm that every contender did the same work.
struct Times
{
    double fill = 0, read = 0, sortText = 0, sortInt = 0, index = 0, filter = 0;
    qint64 readChars = 0;
    int filtered = 0;
    int found = 0;
};

// One contender: the six operations on its own copy of the data, run one at
// a time so that the three contenders take turns at each operation and each
// ratio compares times taken moments apart.
class Side
{
public:
    // Only a reference is kept, so the Data must outlive the side.
    explicit Side(const Data &d)
        : d(d)
    {
    }
    virtual ~Side() = default;
    // main calls the operations in the order fill, read, sortText, sortInt, index, filter, and
    // every operation after fill works on the data that fill loaded.
    virtual void fill() = 0;
    virtual void read() = 0;
    virtual void sortText() = 0;
    virtual void sortInt() = 0;
    virtual void index() = 0;
    virtual void filter() = 0;

    Times t;

protected:
    const Data &d;
};

// Resident bytes per cell of a fill with private texts into a new Store.
template<typename Store, typename Fill>
double bytesPerCell(const Data &d, Fill &&fill)
{
    // Trims the heap, reads resident memory, fills a fresh Store with private texts and divides
    // the growth by the cell count: a growth of 400,000,000 bytes over 1,000,000 rows × 10 columns
    // gives 40 bytes per cell.
    settle();
    const qint64 before = residentBytes();
    Store store;
    fill(store, d, true);
    return double(residentBytes() - before) / (double(d.rows) * kCols);
}

// --- The memory table --------------------------------------------------------------

void fillTable(TMemoryGrid &g, const Data &d, bool ownTexts)
{
    g.Clear();
    for (int c = 0; c < kCols; ++c)
        g.Columns().Add(u"c"_s + QString::number(c), kTypes[c]);
    g.SetRowCount(d.rows);
    for (int r = 0; r < d.rows; ++r) {
        const size_t i = size_t(r);
        g.Value(0, r)->SetAsInteger(d.ints[0][i]);
        g.Value(1, r)->SetAsInteger(d.ints[1][i]);
        g.Value(2, r)->SetAsInteger(d.ints[2][i]);
        g.Value(3, r)->SetAsFloat(d.floats[0][i]);
        g.Value(4, r)->SetAsFloat(d.floats[1][i]);
        g.Value(5, r)->SetAsDate(d.floats[2][i]);
        for (int k = 0; k < 4; ++k)
            g.Value(6 + k, r)->SetAsString(ownTexts ? ownCopy(d.texts[k][i]) : d.texts[k][i]);
    }
}

class TableSide : public Side
{
public:
    using Side::Side;

    void fill() override
    {
        // Only the fill itself is timed; the orig column is added afterwards, outside the measured
        // time.
        t.fill = seconds([&] { fillTable(g, d, false); });
        // The original order, to start every sort from the same rows.
        TMemoryGridColumn *orig = g.Columns().Add(u"orig"_s, vtInteger);
        for (int r = 0; r < d.rows; ++r)
            orig->Value(r)->SetAsInteger(r);
    }
    void read() override
    {
        t.read = seconds([&] {
            qint64 chars = 0;
            for (int r = 0; r < d.rows; ++r)
                for (int c = 0; c < kCols; ++c)
                    chars += g.Value(c, r)->AsString().size();
            t.readChars = chars;
        });
    }
    void sortText() override
    {
        // Sorting on orig first means each timed sort starts from the generated order rather than
        // from the previous sort's result.
        restore();
        t.sortText = seconds([&] { g.Sort({u"c6"_s}); });
    }
    void sortInt() override
    {
        restore();
        t.sortInt = seconds([&] { g.Sort({u"c1"_s}); });
    }
    void index() override
    {
        restore();
        TMemoryGridColumn *key = g.Columns().Items(cKey);
        // Building the index falls inside the timed span, so the figure covers the build plus all
        // kLookups searches, matching the limit, which sorts its own index inside the timing.
        t.index = seconds([&] {
            key->BuildIndex();
            int found = 0;
            for (qint32 k : d.lookups)
                found += key->IndexFind(k) >= 0;
            t.found = found;
        });
    }
    void filter() override
    {
        const QString word = d.word;
        const TMemoryGridColumn *text = g.Columns().Items(cText);
        t.filter = seconds([&] {
            // Rows minus the value HideWhere returns is compared in main with the other
            // contenders' counts of matching rows. ShowAll is timed as well, just as the limit and
            // the peer time restoring every row.
            t.filtered = d.rows - g.HideWhere([&](int r) { return !text->StringRef(r).contains(word, Qt::CaseInsensitive); });
            g.ShowAll();
        });
    }

private:
    void restore() { g.Sort({u"orig"_s}); }

    TMemoryGrid g;
};

// --- The limit: plain vectors ----------------------------------------------------------

struct Plain
{
    // The same columns as plain vectors. order lists the rows currently shown, and sorting and
    // filtering permute or shorten it.
    std::vector<qint32> ints[3];
    std::vector<double> floats[3];
    std::vector<QString> texts[4];
    std::vector<qint32> order;
};

void fillPlain(Plain &p, const Data &d, bool ownTexts)
{
    // Resetting to an empty Plain drops any earlier data before the vectors are resized.
    p = Plain();
    const size_t n = size_t(d.rows);
    for (auto &v : p.ints)
        v.resize(n);
    for (auto &v : p.floats)
        v.resize(n);
    for (auto &v : p.texts)
        v.resize(n);
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k)
            p.ints[k][i] = d.ints[k][i];
        for (int k = 0; k < 3; ++k)
            p.floats[k][i] = d.floats[k][i];
        for (int k = 0; k < 4; ++k)
            p.texts[k][i] = ownTexts ? ownCopy(d.texts[k][i]) : d.texts[k][i];
    }
    p.order.resize(n);
    // Starts with the identity order 0..n-1, meaning every row is shown in the generated order.
    std::iota(p.order.begin(), p.order.end(), 0);
}

class LimitSide : public Side
{
public:
    using Side::Side;

    void fill() override { t.fill = seconds([&] { fillPlain(p, d, false); }); }
    void read() override
    {
        t.read = seconds([&] {
            qint64 chars = 0;
            for (int r = 0; r < d.rows; ++r) {
                // Rows are read through order, so the read reflects the current sort or filter, as
                // the table's and the peer's reads do.
                const size_t i = size_t(p.order[size_t(r)]);
                for (int k = 0; k < 3; ++k)
                    chars += QString::number(p.ints[k][i]).size();
                for (int k = 0; k < 3; ++k)
                    chars += FloatToText(p.floats[k][i]).size();
                for (int k = 0; k < 4; ++k)
                    chars += QString(p.texts[k][i]).size();
            }
            t.readChars = chars;
        });
    }
    void sortText() override
    {
        restore();
        t.sortText = seconds([&] {
            // A case-insensitive collator for the same locale the peer's locale-aware sort uses.
            // Building it and every sort key falls inside the timing.
            QCollator coll(rp::Formats::locale());
            coll.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<QCollatorSortKey> keys;
            keys.reserve(p.order.size());
            for (qint32 r : p.order)
                keys.push_back(coll.sortKey(p.texts[0][size_t(r)]));
            std::vector<qint32> perm(p.order.size());
            std::iota(perm.begin(), perm.end(), 0);
            // Sorts positions in order by their precomputed keys. With order [2,0,1] and sorted
            // positions [1,2,0], the mapping below gives [order[1], order[2], order[0]] = [0,1,2].
            std::stable_sort(perm.begin(), perm.end(), [&](qint32 a, qint32 b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
            std::vector<qint32> sorted(perm.size());
            for (size_t i = 0; i < perm.size(); ++i)
                sorted[i] = p.order[size_t(perm[i])];
            p.order.swap(sorted);
        });
    }
    void sortInt() override
    {
        restore();
        t.sortInt = seconds([&] {
            const auto &col = p.ints[cInt];
            // Sorts row numbers by their value in column 1. The stable sort keeps equal values in
            // their previous order.
            std::stable_sort(p.order.begin(), p.order.end(), [&](qint32 a, qint32 b) { return col[size_t(a)] < col[size_t(b)]; });
        });
    }
    void index() override
    {
        restore();
        t.index = seconds([&] {
            const auto &col = p.ints[cKey];
            // A copy of order sorted by key serves as the index; lower_bound then finds the first
            // row whose key is not below k, and it is a hit only if that key equals k.
            std::vector<qint32> index(p.order);
            std::stable_sort(index.begin(), index.end(), [&](qint32 a, qint32 b) { return col[size_t(a)] < col[size_t(b)]; });
            int found = 0;
            for (qint32 k : d.lookups) {
                const auto it =
                    std::lower_bound(index.begin(), index.end(), k, [&](qint32 row, qint32 key) { return col[size_t(row)] < key; });
                found += it != index.end() && col[size_t(*it)] == k;
            }
            t.found = found;
        });
    }
    void filter() override
    {
        const QString word = d.word;
        t.filter = seconds([&] {
            // Collects the rows whose first text contains the word, then resets order to 0..n-1
            // inside the timing, the counterpart of the table's ShowAll.
            std::vector<qint32> shown;
            for (qint32 r : p.order)
                if (p.texts[0][size_t(r)].contains(word, Qt::CaseInsensitive))
                    shown.push_back(r);
            t.filtered = int(shown.size());
            shown.resize(p.order.size()); // everything shown again
            std::iota(shown.begin(), shown.end(), 0);
            p.order.swap(shown);
        });
    }

private:
    void restore() { std::iota(p.order.begin(), p.order.end(), 0); }

    Plain p;
};

// --- The peer: QStandardItemModel + QSortFilterProxyModel ----------------------------

void fillPeer(QStandardItemModel &m, const Data &d, bool ownTexts)
{
    m.clear();
    m.setRowCount(d.rows);
    m.setColumnCount(kCols);
    for (int r = 0; r < d.rows; ++r) {
        const size_t i = size_t(r);
        for (int k = 0; k < 3; ++k) {
            auto *it = new QStandardItem;
            // Numbers are stored as QVariant display data, so the proxy compares them as numbers;
            // the date column goes in as a plain double.
            it->setData(d.ints[k][i], Qt::DisplayRole);
            m.setItem(r, k, it);
        }
        for (int k = 0; k < 3; ++k) {
            auto *it = new QStandardItem;
            it->setData(d.floats[k][i], Qt::DisplayRole);
            m.setItem(r, 3 + k, it);
        }
        for (int k = 0; k < 4; ++k)
            m.setItem(r, 6 + k, new QStandardItem(ownTexts ? ownCopy(d.texts[k][i]) : d.texts[k][i]));
    }
}

class PeerSide : public Side
{
public:
    explicit PeerSide(const Data &d)
        : Side(d)
    {
        // Locale-aware, case-insensitive sorting and filtering, to match the limit's collator and
        // the table's case-insensitive search.
        proxy.setSortLocaleAware(true);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    }

    void fill() override
    {
        t.fill = seconds([&] { fillPeer(m, d, false); });
        // The source model is attached only after the timed fill, so the fill time covers the
        // model alone.
        proxy.setSourceModel(&m);
    }
    void read() override
    {
        t.read = seconds([&] {
            qint64 chars = 0;
            for (int r = 0; r < d.rows; ++r)
                for (int c = 0; c < kCols; ++c)
                    chars += proxy.data(proxy.index(r, c)).toString().size();
            t.readChars = chars;
        });
    }
    void sortText() override
    {
        // In Qt, sort(-1) returns the proxy to the source model's order, so each timed sort starts
        // from the generated rows.
        proxy.sort(-1);
        t.sortText = seconds([&] { proxy.sort(cText); });
    }
    void sortInt() override
    {
        proxy.sort(-1);
        t.sortInt = seconds([&] { proxy.sort(cInt); });
    }
    void index() override
    {
        proxy.sort(-1);
        t.index = seconds([&] {
            proxy.sort(cKey);
            int found = 0;
            for (qint32 k : d.lookups) {
                // A binary search over the sorted proxy, in which every probe goes through
                // proxy.index and data. lo ends at the first row whose key is not below k.
                int lo = 0, hi = proxy.rowCount();
                while (lo < hi) {
                    const int mid = lo + (hi - lo) / 2;
                    if (proxy.data(proxy.index(mid, cKey)).toInt() < k)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                found += lo < proxy.rowCount() && proxy.data(proxy.index(lo, cKey)).toInt() == k;
            }
            t.found = found;
        });
        // The proxy returns to source order outside the timed span.
        proxy.sort(-1);
    }
    void filter() override
    {
        t.filter = seconds([&] {
            // The proxy's row count after a fixed-string filter on the text column gives the
            // matching rows. Clearing the filter is timed, like the other contenders' restores.
            proxy.setFilterKeyColumn(cText);
            proxy.setFilterFixedString(d.word);
            t.filtered = proxy.rowCount();
            proxy.setFilterFixedString(QString());
        });
    }

private:
    // Declared before the proxy, which must go first.
    QStandardItemModel m;
    QSortFilterProxyModel proxy;
};

// --- Single-cell access (Google Benchmark) -----------------------------------------------

const Data &smallData()
{
    // Built on first use with 100000 rows and shared by every single-cell benchmark.
    static const Data d = generate(100000);
    return d;
}

TMemoryGrid &smallTable()
{
    // Filled once, with private texts and an index on the key column, on the first call from any
    // benchmark.
    static TMemoryGrid g;
    static bool filled = false;
    if (!filled) {
        fillTable(g, smallData(), true);
        g.Columns().Items(cKey)->BuildIndex();
        filled = true;
    }
    return g;
}

void BM_CellReadInteger(benchmark::State &state)
{
    TMemoryGrid &g = smallTable();
    int r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Value(1, r)->AsInteger());
        // 7919 shares no factor with 100000, so r visits every row once before repeating, in a
        // scattered order: 0, 7919, 15838, and so on.
        r = (r + 7919) % 100000;
    }
}
BENCHMARK(BM_CellReadInteger);

void BM_CellReadFloatAsText(benchmark::State &state)
{
    TMemoryGrid &g = smallTable();
    int r = 0;
    for (auto _ : state) {
        // The float is converted to text on every iteration.
        benchmark::DoNotOptimize(g.Value(3, r)->AsString());
        r = (r + 7919) % 100000;
    }
}
BENCHMARK(BM_CellReadFloatAsText);

void BM_CellReadByName(benchmark::State &state)
{
    TMemoryGrid &g = smallTable();
    const QString name = u"C1"_s;
    int r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.ValueByName(name, r)->AsInteger());
        r = (r + 7919) % 100000;
    }
}
BENCHMARK(BM_CellReadByName);

void BM_CellWriteText(benchmark::State &state)
{
    TMemoryGrid &g = smallTable();
    const QString text = u"Київ, вул. Хрещатик"_s;
    int r = 0;
    for (auto _ : state) {
        // The writes change column 8 of the shared small table; BM_IndexFind reads only the key
        // column.
        g.Value(8, r)->SetAsString(text);
        r = (r + 7919) % 100000;
    }
}
BENCHMARK(BM_CellWriteText);

void BM_IndexFind(benchmark::State &state)
{
    TMemoryGrid &g = smallTable();
    TMemoryGridColumn *key = g.Columns().Items(cKey);
    int i = 0;
    for (auto _ : state) {
        // The modulo and +1 keep each key in 1..100000, the small table's key range: 100000 maps
        // to 1 and 5 maps to 6.
        benchmark::DoNotOptimize(key->IndexFind(smallData().lookups[size_t(i)] % 100000 + 1));
        i = (i + 1) % kLookups;
    }
}
BENCHMARK(BM_IndexFind);

void report(const char *name, const Times &t)
{
    std::printf("%-6s fill %8.3f s  read %8.3f s  sort text %8.3f s  sort int %8.3f s  index %8.3f s  filter %8.3f s"
                "  (chars %lld, found %d, filtered %d)\n",
                name, t.fill, t.read, t.sortText, t.sortInt, t.index, t.filter, static_cast<long long>(t.readChars), t.found,
                t.filtered);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // LC_ALL is set before the application object exists, together with the Formats locale, so
    // every contender collates and formats under the same Ukrainian locale.
    qputenv("LC_ALL", "uk_UA.UTF-8");
    QCoreApplication app(argc, argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));

    // The single-cell benchmarks run first, on their own small data, before the large data is
    // generated.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int rows = qEnvironmentVariableIsSet("RP_BENCH_ROWS") ? qEnvironmentVariableIntValue("RP_BENCH_ROWS") : 1000000;
    const int rounds = rp::bench::roundCount(5);
    std::printf("\n%d rows x %d columns (3 integer, 2 float, 1 date, 4 text); %d rounds, in each the table, the limit and\n"
                "the peer take turns at every operation; bytes per cell from resident memory with private texts.\n",
                rows, kCols, rounds);
    // Generated once; every round and every contender reads this same copy.
    const Data d = generate(rows);
    // Each store is measured once, before the rounds, and is freed as soon as bytesPerCell
    // returns.
    const double tableBytesPerCell = bytesPerCell<TMemoryGrid>(d, fillTable);
    const double limitBytesPerCell = bytesPerCell<Plain>(d, fillPlain);
    const double peerBytesPerCell = bytesPerCell<QStandardItemModel>(d, fillPeer);
    std::printf("bytes per cell: table %.1f, limit %.1f, peer %.1f\n", tableBytesPerCell, limitBytesPerCell, peerBytesPerCell);

    // Ours against the limit for every operation, against the peer for those
    // with a figure of their own.
    struct Operation
    {
        const char *name;
        // Pointers to a Side method and a Times field let one loop run each operation on every
        // side and read back its time.
        void (Side::*run)();
        double Times::*time;
        const char *peerFigure;
        rp::bench::Ratio peerOverTable;
        rp::bench::Ratio tableOverLimit;
    };
    Operation ops[] = {{"fill", &Side::fill, &Times::fill, "table_fill_ratio", {}, {}},
                       {"read", &Side::read, &Times::read, nullptr, {}, {}},
                       {"sort text", &Side::sortText, &Times::sortText, "table_sort_text_ratio", {}, {}},
                       {"sort int", &Side::sortInt, &Times::sortInt, "table_sort_int_ratio", {}, {}},
                       {"index", &Side::index, &Times::index, nullptr, {}, {}},
                       {"filter", &Side::filter, &Times::filter, "table_filter_ratio", {}, {}}};
    bool sameWork = true;
    for (int r = 0; r < rounds; ++r) {
        settle();
        // New sides each round, so every round fills from nothing and no state carries over
        // between rounds.
        TableSide table(d);
        LimitSide limit(d);
        PeerSide peer(d);
        Side *const sides[] = {&table, &limit, &peer};
        for (Operation &op : ops) {
            // inTurn receives the round number, so the order of the three contenders can differ
            // from round to round.
            rp::bench::inTurn(r, {[&] { (sides[0]->*op.run)(); }, [&] { (sides[1]->*op.run)(); }, [&] { (sides[2]->*op.run)(); }});
            // Ratios of times: a peer taking 6 s where the table takes 2 s adds 3 to
            // peerOverTable.
            op.peerOverTable.add(peer.t.*op.time, table.t.*op.time);
            op.tableOverLimit.add(table.t.*op.time, limit.t.*op.time);
        }
        std::printf("round %d\n", r + 1);
        report("table", table.t);
        report("limit", limit.t);
        report("peer", peer.t);
        // The table is checked against the limit on chars, hits and matches, and the peer against
        // the table on hits and matches.
        sameWork = sameWork && table.t.readChars == limit.t.readChars && table.t.found == limit.t.found
                   && table.t.filtered == limit.t.filtered && peer.t.found == table.t.found && peer.t.filtered == table.t.filtered;
    }
    if (!sameWork)
        std::printf("warning: the contenders did not do the same work\n");

    std::printf("\nmedians of the rounds' ratios\n");
    rp::bench::Summary summary;
    // The worst overhead is the largest median table/limit ratio: medians of 1.2, 3.5 and 2.0 give
    // 3.5.
    double worst = 0;
    for (const Operation &op : ops) {
        std::printf("table/limit %-9s %.2f  (low %.2f, high %.2f)\n", op.name, op.tableOverLimit.median(), op.tableOverLimit.low(),
                    op.tableOverLimit.high());
        worst = std::max(worst, op.tableOverLimit.median());
    }
    // Only operations with a peer figure name are summarised against the peer; read and index
    // appear only in the printed rounds.
    for (const Operation &op : ops) {
        if (op.peerFigure)
            summary.ratio(op.peerFigure, op.peerOverTable);
    }
    summary.value("table_limit_overhead", worst, "x");
    summary.value("table_bytes_per_cell", tableBytesPerCell, "B", 1);
    summary.value("peer_bytes_per_cell", peerBytesPerCell, "B", 1);
    summary.print();
    return 0;
}
