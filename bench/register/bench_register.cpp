// The register's fill against the least a program can do with the same
// search: a Firebird client loop (ISC API) that runs the same statement with
// the same values, in the same kind of transaction over a UTF8 connection,
// and fetches every row to the end without converting anything.
//
// Ours is the window's own search code, offscreen: TReestrForm fills its
// grid in time slices, showing the rows so far, for the demo point's two
// big searches: the filter over the whole span for the handed-out
// operations (cb_period 6) and the customer search with an empty name.
// Each round runs both searches on both sides, alternating which side goes
// first; the ratio is the median over the rounds.
//
// The database is a private server's (its own state folder under the build
// and its own loopback address): the demo data enlarged once by gendata to
// 200,000 more intakes, kept between runs. The server is stopped at the end.
//
// RP_BENCH_ROUNDS overrides the number of rounds (default 9). The machines
// are shared: the ratio of one run moves with their load, so look at the
// ratios by round as well.

#include "bench/benchrounds.h"
#include "bench/benchserver.h"
#include "db/connection.h"
#include "db/hosts.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/formats.h"
#include "register/reestrform.h"
#include "register/registersearch.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOperations = 200000;
const QString kDemoPoint = u"1"_s; // "Мобі-Сервіс Хрещатик", the DEMO account's point

// --- The private server ------------------------------------------------------

// The demo data enlarged once by gendata and kept; a database whose
// enlarging never finished is made again.
bool prepare(rp::bench::PrivateServer &server)
{
    const QString marker = server.state() + u"/generated-%1"_s.arg(kOperations);
    const bool ready = QFile::exists(marker);
    if (!server.start({rp::bench::PrivateServer::sourceFile(u"server/demo/data.sql"_s)}, !ready))
        return false;
    if (ready)
        return true;
    std::printf("Enlarging the demo data by %d intakes (once; kept in %s)\n", kOperations, qPrintable(server.state()));
    std::fflush(stdout);
    if (!server.generate({u"--operations"_s, QString::number(kOperations)}))
        return false;
    QFile f(marker);
    return f.open(QIODevice::WriteOnly);
}

// --- The peer: a minimal client loop -----------------------------------------

class RawClient
{
public:
    bool attach(const QString &host)
    {
        std::string dpb{char(isc_dpb_version1)};
        auto add = [&dpb](char item, const std::string &value) {
            dpb += item;
            dpb += char(value.size());
            dpb += value;
        };
        add(isc_dpb_user_name, "region");
        add(isc_dpb_password, "mbvz4619KaduTTw");
        add(isc_dpb_lc_ctype, "UTF8");
        const QByteArray name = rp::db::databaseName(host).toUtf8();
        ISC_STATUS_ARRAY status;
        if (isc_attach_database(status, 0, name.constData(), &m_db, short(dpb.size()), dpb.data())) {
            isc_print_status(status);
            return false;
        }
        return true;
    }
    ~RawClient() { detach(); }
    void detach()
    {
        ISC_STATUS_ARRAY status;
        if (m_db)
            isc_detach_database(status, &m_db);
        m_db = 0;
    }

    // Runs a statement written with "?" and fetches all its rows; -1 on a
    // failure (printed).
    long run(const std::string &sql, const QVariantList &values)
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        long rows = -1;
        auto fail = [&] {
            isc_print_status(status);
            return -1L;
        };
        if (isc_start_transaction(status, &tr, 1, &m_db, 0, nullptr))
            return fail();
        std::vector<char> outBlock(XSQLDA_LENGTH(64)), inBlock(XSQLDA_LENGTH(8));
        auto *out = reinterpret_cast<XSQLDA *>(outBlock.data());
        auto *in = reinterpret_cast<XSQLDA *>(inBlock.data());
        out->version = in->version = SQLDA_VERSION1;
        out->sqln = 64;
        in->sqln = 8;
        std::vector<std::vector<char>> buffers;
        std::vector<short> nulls(72);
        if (isc_dsql_allocate_statement(status, &m_db, &stmt) || isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), 3, out)
            || isc_dsql_describe_bind(status, &stmt, 1, in)) {
            rows = fail();
        } else {
            for (int i = 0; i < out->sqld; ++i) {
                XSQLVAR &v = out->sqlvar[i];
                buffers.emplace_back(size_t(v.sqllen) + 2);
                v.sqldata = buffers.back().data();
                v.sqlind = &nulls[size_t(i)];
            }
            for (int i = 0; i < in->sqld; ++i)
                bind(in->sqlvar[i], values.value(i), buffers, nulls[size_t(64 + i)]);
            if (isc_dsql_execute(status, &tr, &stmt, 3, in)) {
                rows = fail();
            } else {
                rows = 0;
                ISC_STATUS rc;
                while ((rc = isc_dsql_fetch(status, &stmt, 3, out)) == 0)
                    ++rows;
                if (rc != 100)
                    rows = fail();
            }
        }
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_rollback_transaction(status, &tr);
        return rows;
    }

private:
    static void bind(XSQLVAR &var, const QVariant &value, std::vector<std::vector<char>> &buffers, short &null)
    {
        null = 0;
        var.sqlind = &null;
        const short described = short(var.sqltype & ~1);
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            std::tm tm{};
            tm.tm_year = dt.date().year() - 1900;
            tm.tm_mon = dt.date().month() - 1;
            tm.tm_mday = dt.date().day();
            tm.tm_hour = dt.time().hour();
            tm.tm_min = dt.time().minute();
            tm.tm_sec = dt.time().second();
            buffers.emplace_back(sizeof(ISC_TIMESTAMP));
            isc_encode_timestamp(&tm, reinterpret_cast<ISC_TIMESTAMP *>(buffers.back().data()));
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqllen = sizeof(ISC_TIMESTAMP);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            buffers.emplace_back(size_t(text.size()) + 2);
            const quint16 n = quint16(text.size());
            std::memcpy(buffers.back().data(), &n, 2);
            std::memcpy(buffers.back().data() + 2, text.constData(), size_t(text.size()));
            var.sqltype = SQL_VARYING | 1;
            var.sqllen = short(text.size());
            if (described != SQL_TEXT && described != SQL_VARYING)
                var.sqlsubtype = 4; // UTF8, the connection's
        } else {
            const qint64 n = value.toLongLong();
            buffers.emplace_back(sizeof n);
            std::memcpy(buffers.back().data(), &n, sizeof n);
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = sizeof n;
            var.sqlscale = 0;
        }
        var.sqldata = buffers.back().data();
    }

    isc_db_handle m_db = 0;
};

// The statement of a search as the peer sends it: "?" for each named value.
std::string positional(const rp::reestr::SearchStatement &s, QVariantList &values)
{
    static const QRegularExpression name(u":([a-z_0-9]+)"_s);
    QString sql = s.sql;
    values.clear();
    for (auto it = name.globalMatch(s.sql); it.hasNext();)
        values << s.values.value(it.next().captured(1));
    sql.replace(name, u"?"_s);
    return sql.toStdString();
}

// --- The rounds ----------------------------------------------------------------

struct Search
{
    const char *name = "";
    rp::reestr::SearchRequest request;
    std::vector<double> ours, raw, firstRows;
    long rows = -1; // as the window showed them; the peer must fetch as many
};

struct Bench
{
    std::unique_ptr<TReestrForm> window;
    RawClient peer;
    std::vector<Search> searches;
    std::vector<double> roundRatios;
    bool failed = false;
};
Bench *g_bench = nullptr;

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Our side: the window's own search, as its controls start it.
double runOurs(Search &s, TReestrForm &w)
{
    QElapsedTimer t;
    double first = -1;
    w.OnFillChunk = [&](int) {
        if (first < 0)
            first = seconds(t);
    };
    t.start();
    if (s.request.kind == rp::reestr::SearchKind::Filter) {
        w.SearchFilter();
    } else {
        w.SearchField(s.request.kind);
    }
    const double total = seconds(t);
    w.OnFillChunk = nullptr;
    s.firstRows.push_back(first < 0 ? total : first);
    s.rows = w.View->Data().RowCount();
    return total;
}

double runRaw(Search &s, RawClient &peer, bool &failed)
{
    QVariantList values;
    const std::string sql = positional(*rp::reestr::searchStatement(s.request, kDemoPoint), values);
    QElapsedTimer t;
    t.start();
    const long rows = peer.run(sql, values);
    const double total = seconds(t);
    if (s.rows >= 0 && rows != s.rows) {
        std::fprintf(stderr, "%s: %ld rows fetched by the peer, %ld shown by the window\n", s.name, rows, s.rows);
        failed = true;
    }
    return total;
}

void BM_RegisterRounds(benchmark::State &state)
{
    Bench &b = *g_bench;
    int round = 0;
    for (auto _ : state) {
        double ours = 0;
        double raw = 0;
        for (Search &s : b.searches) {
            // Alternate which side goes first, so neither always finds the
            // server's cache warmed by the other.
            double o = 0, r = 0;
            if (round % 2 == 0) {
                o = runOurs(s, *b.window);
                r = runRaw(s, b.peer, b.failed);
            } else {
                r = runRaw(s, b.peer, b.failed);
                o = runOurs(s, *b.window);
            }
            s.ours.push_back(o);
            s.raw.push_back(r);
            ours += o;
            raw += r;
        }
        b.roundRatios.push_back(ours / raw);
        state.SetIterationTime(ours + raw);
        ++round;
    }
}

using rp::bench::median;

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "uk_UA.UTF-8");
    QApplication app(argc, argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));

    rp::bench::PrivateServer server(QStringLiteral(RP_BENCH_STATE), QStringLiteral(RP_BENCH_HOST));
    if (!prepare(server)) {
        std::fprintf(stderr, "bench_register: the private server could not be prepared\n");
        return 1;
    }
    Bench bench;
    g_bench = &bench;
    try {
        rp::db::Connection::main().open(server.host());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_register: %s\n", e.what());
        return 1;
    }
    if (!bench.peer.attach(server.host()))
        return 1;

    UserContext &uc = userContext();
    uc.CLIENT_COD = kDemoPoint;
    uc.NACINKA = 20;
    uc.ACCESS_LEVEL = u"2"_s;
    bench.window = std::make_unique<TReestrForm>();
    TReestrForm &w = *bench.window;
    w.resize(1280, 800);
    w.show();
    QApplication::processEvents();
    // The whole span of the demo data and its enlargement, handed out.
    w.dp_data1->setDate(QDate(2000, 1, 1));
    w.dp_data2->setDate(QDate::currentDate());
    w.cb_period->setCurrentIndex(6);
    w.e_client->Value()->SetAsString(QString());

    Search filter;
    filter.name = "filter, handed out, whole span";
    filter.request.kind = rp::reestr::SearchKind::Filter;
    filter.request.from = w.dp_data1->date();
    filter.request.to = w.dp_data2->date();
    filter.request.period = 6;
    Search customer;
    customer.name = "customer, empty name";
    customer.request.kind = rp::reestr::SearchKind::Customer;
    bench.searches = {filter, customer};

    const int rounds = qEnvironmentVariableIsSet("RP_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("RP_BENCH_ROUNDS") : 9;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_RegisterRounds", BM_RegisterRounds)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.window.reset();
    rp::db::Connection::main().close();
    bench.peer.detach();
    server.stop();
    if (bench.failed)
        return 1;

    long rows = 0;
    std::vector<double> firstRows;
    std::printf("\n");
    for (const Search &s : bench.searches) {
        rows += s.rows;
        std::printf("%-32s %7ld rows  ours %7.1f ms  peer %7.1f ms  first rows %5.1f ms\n", s.name, s.rows,
                    median(s.ours) * 1000, median(s.raw) * 1000, median(s.firstRows) * 1000);
        if (s.request.kind != rp::reestr::SearchKind::Filter)
            firstRows.insert(firstRows.end(), s.firstRows.begin(), s.firstRows.end());
    }
    std::printf("ours/peer by round:");
    for (double r : bench.roundRatios)
        std::printf(" %.3f", r);
    std::printf("\n");
    std::printf("BENCH register_rows %ld rows\n", rows);
    std::printf("BENCH register_fill_ratio %.3f x\n", median(bench.roundRatios));
    std::printf("BENCH register_first_rows %.1f ms\n", median(firstRows) * 1000);
    return 0;
}
