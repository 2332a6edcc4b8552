// The report windows against what a developer would write without them,
// in one run on servers of its own:
//   (a) the statistics window's search of one account with 20,000 rows in
//       the period (the demo database, enlarged by the data generator for
//       that account) against the same two statements fetched by a minimal
//       loop on the Firebird client library;
//   (b) the documents window's download of a 50 MB picture against a plain
//       libcurl download of it to a file.
// Each round runs ours and the peer one after the other, the order swapped
// every round; the ratio is the median of the rounds' ratios.
//
// The servers listen on RP_BENCH_HOST (default 127.0.0.20) with their state
// under the build's bench-state/reportwindows; both are stopped at the end.
// The enlarged database is kept for the next run.

#include "bench/benchserver.h"
#include "db/connection.h"
#include "db/query.h"
#include "grid/view/mgview.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "reports/windows/documents.h"
#include "reports/windows/filesform.h"
#include "reports/windows/statf.h"
#include "reports/windows/statistics.h"
#include "session/account.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "tools/gendata/generator.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <ibase.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sizes the enlargement: enlarge() adds intakes until both statistics statements together return
// at least this many rows for the account over the period.
constexpr int kWantedRows = 20000;
constexpr qint64 kAccount = 1; // DEMO
// 50 MiB exactly; makePicture() compares the file on disk with this size to decide whether to
// write it again.
constexpr qint64 kPictureSize = 50LL * 1024 * 1024;
const QString kPicture = u"9001_big.jpg"_s;
// Each round count becomes that many pairs of one-iteration benchmarks in registerRounds(), and
// medianRatio() reads back the same count.
constexpr int kStatisticsRounds = 7;
constexpr int kDownloadRounds = 11;

// Every connection, the FTP URL and the servers use this address, so the window, the peers and the
// servers meet on the same host.
QString host()
{
    return rp::bench::PrivateServer::host(u"127.0.0.20"_s);
}

QString stateDir()
{
    // The state folder comes from the build's RP_BENCH_STATE macro; the database, the documents
    // folder and the picture live under it.
    return QStringLiteral(RP_BENCH_STATE);
}

// --- The peer of the statistics: the Firebird client library, nothing else ---------------------

void check(const ISC_STATUS *status, const char *what)
{
    // A status vector reports an error when its first element is 1 and its second is nonzero;
    // anything else is taken as success.
    if (status[0] == 1 && status[1]) {
        char text[512];
        const ISC_STATUS *p = status;
        std::string all;
        // fb_interpret advances p through the vector one message at a time; every message is
        // joined with "; " before the program exits with 1.
        while (fb_interpret(text, sizeof text, &p))
            all += std::string(text) + "; ";
        std::fprintf(stderr, "%s: %s\n", what, all.c_str());
        // Any failure ends the whole run, so callers of check() never have to handle a failed
        // step.
        std::exit(1);
    }
}

XSQLDA *allocate(int n)
{
    // calloc leaves every field at zero, sqld included; the caller releases the block with
    // std::free.
    auto *d = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    d->version = SQLDA_VERSION1;
    d->sqln = short(n);
    return d;
}

ISC_TIMESTAMP timestamp(const QDateTime &dt)
{
    // Firebird dates count days from 17 November 1858, which is Qt's Julian day minus 2400001
    // (that day itself gives 0). Times are in tenths of a millisecond, so 12:00 is 43,200,000 ms
    // and becomes 432,000,000.
    return {ISC_DATE(dt.date().toJulianDay() - 2400001), ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10};
}

class RawStatistics
{
public:
    RawStatistics()
    {
        // The connection string joins the host, the port and the database path, as the Firebird
        // client expects for a remote attach.
        const QByteArray name = (host() + u"/4050:D:\\BASARV\\BASA\\BASA.GDB"_s).toUtf8();
        std::string dpb{char(isc_dpb_version1)};
        auto add = [&dpb](char item, const std::string &v) {
            dpb += item;
            dpb += char(v.size());
            dpb += v;
        };
        add(isc_dpb_user_name, "region");
        add(isc_dpb_password, "mbvz4619KaduTTw");
        add(isc_dpb_lc_ctype, "UTF8");
        ISC_STATUS_ARRAY st;
        // check() exits on failure, so an object that was constructed is always attached.
        isc_attach_database(st, 0, name.constData(), &m_db, short(dpb.size()), dpb.data());
        check(st, "attach");
    }
    ~RawStatistics()
    {
        ISC_STATUS_ARRAY st;
        isc_detach_database(st, &m_db);
    }

    // Both statements, prepared, run and fetched to the end in a transaction
    // of their own; returns the rows.
    int run(const QDateTime &from, const QDateTime &to, const QString &user)
    {
        ISC_STATUS_ARRAY st;
        isc_tr_handle tr = 0;
        // The transaction is committed after both statements have been fetched, so each run sees a
        // single snapshot.
        isc_start_transaction(st, &tr, 1, &m_db, 0, nullptr);
        check(st, "start");
        int rows = 0;
        // The pointers go to the window's own statement texts, so the peer sends exactly the SQL
        // the statistics window runs; rows are summed across both.
        for (const QString *sql : {&rp::reports::StatisticsSearch::PaidStatement(),
                                   &rp::reports::StatisticsSearch::WarrantyStatement()})
            rows += statement(tr, *sql, from, to, user);
        isc_commit_transaction(st, &tr);
        check(st, "commit");
        return rows;
    }

    qint64 checksum = 0;

private:
    int statement(isc_tr_handle &tr, const QString &named, const QDateTime &from, const QDateTime &to, const QString &user)
    {
        // ":name" to "?", remembering the order.
        QStringList order;
        QString sql = named;
        // Names are collected in order of appearance, so order[i] belongs to the i-th "?" that
        // describe_bind reports.
        static const QRegularExpression param(u":(\\w+)"_s);
        for (auto it = param.globalMatch(named); it.hasNext();)
            order << it.next().captured(1);
        sql.replace(param, u"?"_s);
        const QByteArray text = sql.toUtf8();

        ISC_STATUS_ARRAY st;
        isc_stmt_handle stmt = 0;
        isc_dsql_allocate_statement(st, &m_db, &stmt);
        check(st, "allocate");
        XSQLDA *out = allocate(8);
        // The prepare call fills in out's column descriptions; their sqllen decides the buffer
        // sizes allocated below.
        isc_dsql_prepare(st, &tr, &stmt, 0, text.constData(), 3, out);
        check(st, "prepare");
        XSQLDA *in = allocate(8);
        isc_dsql_describe_bind(st, &stmt, 1, in);
        check(st, "describe");

        const ISC_TIMESTAMP first = timestamp(from), last = timestamp(to);
        const QByteArray userText = user.toUtf8();
        short nulls[16] = {};
        for (int i = 0; i < in->sqld; ++i) {
            XSQLVAR &v = in->sqlvar[i];
            v.sqlind = &nulls[i];
            // The parameter named ruin gets the user text; every other parameter gets a timestamp,
            // where data means the start and any other name means the end.
            if (order[i] == u"ruin") {
                // Adding 1 sets the nullable bit, so the client reads sqlind; nulls starts at
                // zero, so no value is sent as null.
                v.sqltype = SQL_TEXT + 1;
                v.sqlsubtype = 4; // UTF8
                v.sqllen = short(userText.size());
                v.sqldata = const_cast<char *>(userText.constData());
            } else {
                v.sqltype = SQL_TIMESTAMP + 1;
                v.sqllen = sizeof(ISC_TIMESTAMP);
                v.sqldata = reinterpret_cast<char *>(const_cast<ISC_TIMESTAMP *>(order[i] == u"data" ? &first : &last));
            }
        }
        std::vector<std::vector<char>> buffers(size_t(out->sqld));
        std::vector<short> indicators(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &v = out->sqlvar[i];
            // The two extra bytes make room for a VARYING column's length prefix in front of its
            // characters.
            buffers[size_t(i)].resize(size_t(v.sqllen) + 2);
            v.sqldata = buffers[size_t(i)].data();
            v.sqlind = &indicators[size_t(i)];
        }
        isc_dsql_execute(st, &tr, &stmt, 1, in);
        check(st, "execute");
        int rows = 0;
        // Any nonzero fetch result ends the loop, which covers both the normal end of data (100)
        // and errors; rows counts only the fetched rows.
        while (isc_dsql_fetch(st, &stmt, 1, out) == 0) {
            ++rows;
            // Touch what the window reads: the name's length and the numbers.
            for (int i = 0; i < out->sqld; ++i) {
                const XSQLVAR &v = out->sqlvar[i];
                // A negative indicator means the column is null and its buffer holds nothing to
                // read.
                if (*v.sqlind < 0)
                    continue;
                switch (v.sqltype & ~1) {
                // A VARYING buffer begins with a short holding its length, and only that length is
                // added. Timestamps, doubles and text columns fall through to default and are not
                // read.
                case SQL_VARYING: checksum += *reinterpret_cast<const short *>(v.sqldata); break;
                case SQL_LONG: checksum += *reinterpret_cast<const ISC_LONG *>(v.sqldata); break;
                case SQL_INT64: checksum += *reinterpret_cast<const ISC_INT64 *>(v.sqldata); break;
                default: break;
                }
            }
        }
        // Dropping the statement frees its handle on the server; the two descriptor blocks came
        // from calloc and are released with free.
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
        std::free(in);
        std::free(out);
        return rows;
    }

    isc_db_handle m_db = 0;
};

// --- The peer of the download: plain libcurl into a file ------------------------------------------

size_t toFile(char *data, size_t size, size_t n, void *file)
{
    // fwrite returns the count of whole items it wrote; multiplying by size turns that into bytes,
    // and a short write then reports fewer bytes than curl delivered, which makes curl stop the
    // transfer with an error.
    return std::fwrite(data, size, n, static_cast<FILE *>(file)) * size;
}

bool plainDownload(const QString &path)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    CURL *c = curl_easy_init();
    // Port 4042 and the picture's name together form the URL that startDocuments serves from the
    // state's documents folder.
    const QByteArray url = u"ftp://%1:4042/%2"_s.arg(host(), kPicture).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERPWD, "ftp_rportal_user:vurat4");
    // With EPSV turned off, curl negotiates the data connection with PASV.
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    std::fclose(f);
    return rc == CURLE_OK;
}

// --- Servers and data ----------------------------------------------------------------------------

// The picture the downloads fetch, made once and kept with the state.
bool makePicture()
{
    const QString picture = stateDir() + u"/documents/"_s + kPicture;
    // Only an exact size counts as ready, so a file left short by an interrupted run gets written
    // again.
    if (QFileInfo(picture).size() == kPictureSize)
        return true;
    QDir().mkpath(stateDir() + u"/documents"_s);
    QFile f(picture);
    // Opening with WriteOnly truncates the file, so a file of the wrong size is replaced rather
    // than extended.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1024 * 1024, '\x5a');
    // Fifty blocks of 1 MiB add up to exactly kPictureSize; the byte values do not matter to
    // either download.
    for (qint64 i = 0; i < kPictureSize / block.size(); ++i)
        f.write(block);
    return true;
}

struct Period
{
    QDate first;
    QDate last;
};

// Adds intakes of the account until its statistics of the period hold the
// wanted rows.
int enlarge(RawStatistics &raw, const Period &p, const QString &ownerPassword)
{
    // The end bound is midnight after the last day, so the last day's rows count; the user value
    // is the account number as text.
    const auto rows = [&] {
        return raw.run(QDateTime(p.first, QTime(0, 0)), QDateTime(p.last.addDays(1), QTime(0, 0)),
                       QString::number(kAccount));
    };
    int have = rows();
    // At most four generation passes are made; if the wanted count is still not reached, the count
    // found is returned and the run goes on with it.
    for (int attempt = 0; have < kWantedRows && attempt < 4; ++attempt) {
        // Without an owner password no data can be added, so the count found is returned as it is.
        if (ownerPassword.isEmpty())
            return have;
        rp::db::Connection owner(u"bench-owner"_s);
        owner.open(host(), u"SYSDBA"_s, ownerPassword);
        rp::gendata::Options o;
        o.account = kAccount;
        // The request is 15% above the shortfall plus 200. For example, with 5,000 rows found it
        // asks for int(15,000 × 1.15) + 200 = 17,450 operations.
        o.operations = int((kWantedRows - have) * 1.15) + 200;
        // Spreading the intakes over 20 days fewer than the span keeps them inside it: a 400-day
        // period gives 380 days.
        o.days = int(p.first.daysTo(p.last)) - 20;
        // Every attempt uses a different seed, so a repeated pass adds data that differs from the
        // pass before.
        o.seed = unsigned(17 + attempt);
        std::printf("Adding %d intakes of account %lld ...\n", o.operations, static_cast<long long>(kAccount));
        std::fflush(stdout);
        rp::gendata::generate(owner, o);
        owner.commit();
        owner.close();
        have = rows();
    }
    return have;
}

// --- Rounds --------------------------------------------------------------------------------------

struct Context
{
    Tstatf *statistics = nullptr;
    RawStatistics *raw = nullptr;
    Period period;
    int oursRows = 0;
    int rawRows = 0;
    TFilesForm *files = nullptr;
    QString plainPath;
    qint64 oursBytes = 0;
    qint64 plainBytes = 0;
};
// main fills every field before the benchmarks run; the benchmark functions read the pointers and
// store their results back here.
Context g;

void statisticsOurs(benchmark::State &state)
{
    for (auto _ : state) {
        g.statistics->Search();
        // Only the row count of the last run is kept; main compares it with the peer's count.
        g.oursRows = g.statistics->View->Data().RowCount();
    }
}

void statisticsRaw(benchmark::State &state)
{
    for (auto _ : state)
        g.rawRows = g.raw->run(QDateTime(g.period.first, QTime(0, 0)), QDateTime(g.period.last.addDays(1), QTime(0, 0)),
                               QString::number(kAccount));
}

// The last round's 50 MB go to the disk before the next round starts, so
// neither side pays for the other's write-back (where they are on a disk).
void settleDisk()
{
    ::sync();
}

void downloadOurs(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the picture from the last round happens while timing is paused, so each timed
        // download starts with no file in place.
        QFile::remove(QDir(rp::reports::picturesDir()).filePath(kPicture));
        settleDisk();
        state.ResumeTiming();
        if (!g.files->Download(kPicture))
            state.SkipWithError("the documents window's download failed");
    }
    // Reading the size after the loop reports what the last download left on disk.
    g.oursBytes = QFileInfo(QDir(rp::reports::picturesDir()).filePath(kPicture)).size();
}

void downloadPlain(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(g.plainPath);
        settleDisk();
        state.ResumeTiming();
        if (!plainDownload(g.plainPath))
            state.SkipWithError("the plain download failed");
    }
    g.plainBytes = QFileInfo(g.plainPath).size();
}

class Recorder : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With one iteration per run, the accumulated real time is that round's time. Runs that
        // failed are left out, so medianRatio skips their rounds.
        for (const Run &r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Registers the rounds, ours and the peer alternating.
void registerRounds(const char *name, int rounds, void (*ours)(benchmark::State &), void (*peer)(benchmark::State &))
{
    // Every round is its own one-iteration benchmark; even rounds run ours first and odd rounds
    // run the peer first. For example, round 0 runs ours then the peer, and round 1 runs the peer
    // then ours.
    for (int r = 0; r < rounds; ++r) {
        const std::string o = std::string(name) + "/ours/round:" + std::to_string(r);
        const std::string p = std::string(name) + "/peer/round:" + std::to_string(r);
        if (r % 2 == 0) {
            benchmark::RegisterBenchmark(o.c_str(), ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(p.c_str(), peer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        } else {
            benchmark::RegisterBenchmark(p.c_str(), peer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(o.c_str(), ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
}

double medianRatio(const Recorder &rec, const char *name, int rounds, double *oursMedian = nullptr)
{
    std::vector<double> ratios, ours;
    for (int r = 0; r < rounds; ++r) {
        // The suffix rebuilds the names the library reports for a benchmark registered with
        // Iterations(1) and UseRealTime().
        const std::string suffix = "/round:" + std::to_string(r) + "/iterations:1/real_time";
        const auto o = rec.seconds.find(std::string(name) + "/ours" + suffix);
        const auto p = rec.seconds.find(std::string(name) + "/peer" + suffix);
        // A round with a missing side or a zero peer time is left out, so a benchmark filter given
        // on the command line only narrows the set of ratios.
        if (o == rec.seconds.end() || p == rec.seconds.end() || p->second <= 0)
            continue;
        ratios.push_back(o->second / p->second);
        ours.push_back(o->second);
    }
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end());
    std::sort(ours.begin(), ours.end());
    // The median of ours is taken on its own, so it may come from a round other than the one
    // behind the median ratio.
    if (oursMedian)
        *oursMedian = ours[ours.size() / 2];
    // This is the upper median. With 7 rounds it is index 3; with an even count it is the larger
    // of the two middle values.
    return ratios[ratios.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "uk_UA.UTF-8");
    QApplication app(argc, argv);
    // The offscreen platform's notes on every shown window are noise here.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.contains(u"propagateSizeHints"_s))
                previous(type, context, text);
        });
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    rp::setPauseScale(0);
    // Nobody answers message boxes here: they are printed.
    rp::setMessageHandler([](const rp::MessageRequest &m) {
        std::fprintf(stderr, "message: %s\n", m.text.toUtf8().constData());
        return rp::MsgResult::Ok;
    });
    // curl_global_init has to run before any easy handle is created in plainDownload();
    // curl_global_cleanup at the end undoes it.
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Both stopped at the end; the database and the picture are kept.
    rp::bench::PrivateServer servers(stateDir(), host());
    // The database server starts first, then the picture is written, then the documents server
    // starts over the folder that holds it.
    if (!servers.start({rp::bench::PrivateServer::sourceFile(u"server/demo/data.sql"_s)}) || !makePicture()
        || !servers.startDocuments(stateDir() + u"/documents"_s)) {
        std::fprintf(stderr, "bench_reportwindows: the servers on %s did not start\n", qPrintable(host()));
        return 1;
    }
    const QDate today = QDate::currentDate();
    g.period = {today.addDays(-400), today};
    int rows = 0;
    {
        // This connection detaches at the end of the block; a second RawStatistics is attached
        // later for the timed rounds.
        RawStatistics raw;
        rows = enlarge(raw, g.period, servers.sysdbaPassword());
    }
    std::printf("Account %lld: %d rows in the period %s .. %s\n", static_cast<long long>(kAccount), rows,
                qPrintable(g.period.first.toString(Qt::ISODate)), qPrintable(g.period.last.toString(Qt::ISODate)));

    rp::db::Connection::main().open(host());
    UserContext &uc = userContext();
    rp::session::loadAccount(u"DEMO"_s, u"demo123"_s, uc);
    // The host is set after loadAccount, so the window's downloads and connections use the private
    // server whatever the account record holds.
    uc.SERVER_HOST = host();
    loadDictionaries();

    Tstatf statistics;
    statistics.resize(1280, 800);
    statistics.show();
    // The window's dates are the same period the peer uses, which is what makes the row counts
    // comparable at the end.
    statistics.dp_data1->setDate(g.period.first);
    statistics.dp_data2->setDate(g.period.last);
    RawStatistics raw;
    g.statistics = &statistics;
    g.raw = &raw;

    // Both downloads land in memory where the machine has a tmpfs: the disk's
    // write-back on a shared machine would otherwise decide the rounds.
    const bool shm = QFileInfo(u"/dev/shm"_s).isWritable();
    // The temporary folder and everything in it are removed when program is destroyed at the end
    // of main.
    QTemporaryDir program(shm ? u"/dev/shm/rp-bench-XXXXXX"_s : QDir::tempPath() + u"/rp-bench-XXXXXX"_s);
    rp::setProgramDir(program.path());
    TFilesForm files(u"9001"_s);
    files.show();
    g.files = &files;
    g.plainPath = program.path() + u"/plain.bin"_s;

    // The rounds have to be registered before Initialize, because Initialize applies the
    // command-line filters to the benchmarks already registered.
    registerRounds("statistics", kStatisticsRounds, statisticsOurs, statisticsRaw);
    registerRounds("download", kDownloadRounds, downloadOurs, downloadPlain);
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    double statisticsSeconds = 0, downloadSeconds = 0;
    const double statisticsRatio = medianRatio(recorder, "statistics", kStatisticsRounds, &statisticsSeconds);
    const double downloadRatio = medianRatio(recorder, "download", kDownloadRounds, &downloadSeconds);
    std::printf("\nstatistics: %d rows in the window, %d fetched by the peer; search %.0f ms (median)\n", g.oursRows,
                g.rawRows, statisticsSeconds * 1000);
    // A mismatch in row counts only prints a warning; the run still reports its ratios and exits
    // with 0.
    if (g.oursRows != g.rawRows)
        std::printf("warning: the window and the peer did not read the same rows\n");
    std::printf("download: %.1f MB in %.0f ms (median) into %s, %lld bytes by the window, %lld by the peer\n",
                kPictureSize / 1048576.0, downloadSeconds * 1000, shm ? "/dev/shm" : "the temporary folder",
                static_cast<long long>(g.oursBytes), static_cast<long long>(g.plainBytes));
    // The ratios are ours over the peer, so a value above 1 means the window took longer.
    std::printf("BENCH statistics_fill_ratio %.2f x\n", statisticsRatio);
    std::printf("BENCH documents_download_ratio %.2f x\n", downloadRatio);
    curl_global_cleanup();
    return 0;
}
