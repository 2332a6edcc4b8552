// The login's dictionary load against the limit. Ours: the seven
// dictionaries through loadDictionaries, with a progress callback that does
// per chunk what the login window does (progress bar, status line repainted,
// events processed; offscreen). The limit: the same fourteen count and load
// statements run by a minimal loop on the Firebird client library, in the
// same connection character set and the same default transaction, fetching
// every row and converting nothing. Both commit at the end of their turn.
//
// The server is a private one on 127.0.0.15 with its state in the build
// folder: the demo data plus 50,000 models from tools/gendata, made on the
// first run and kept for the next ones. It is stopped at the end.
//
// RP_BENCH_ROUNDS overrides the number of rounds (default 21).

#include "bench/benchrounds.h"
#include "bench/benchserver.h"
#include "db/connection.h"
#include "db/hosts.h"
#include "db/query.h"
#include "platform/formats.h"
#include "session/dictionaries.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <ibase.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kHost = u"127.0.0.15"_s;
const QString kState = QStringLiteral(RP_BENCH_STATE);
constexpr int kDemoModels = 2000;
constexpr int kAddedModels = 50000;
const char *const kUser = "REGION";
const char *const kPassword = "mbvz4619KaduTTw"; // the client user of server/fbserver.sh

// The statements of session/dictionaries.cpp, in its order.
const char *const kStatements[][2] = {
    {"select count(id) from databases", "select id,cod,name from databases"},
    {"select count(id) from client where client_type=2", "select id,name from client where client_type=2"},
    {"select count(id) from prychyna", "select id,name,ptype from prychyna"},
    {"select count(id) from TOVAR_MODEL", "select id,name,kn from TOVAR_MODEL"},
    {"select count(id) from firma_prod", "select id,name,adres,town,telefon from firma_prod"},
    {"select count(id) from tovar_list", "select id,name,model_cod from tovar_list"},
    {"select count(id) from tovar_type where viddil_cod=1", "select id,name from tovar_type where viddil_cod=1"},
};
constexpr int kDictionaries = int(std::size(kStatements));

rp::grid::TMemoryGrid &dictionary(int i)
{
    using Table = rp::grid::TMemoryGrid &(*)();
    static const Table tables[kDictionaries] = {DatabaseDict,   EngineerDict, ReasonDict,    ManufacturerDict,
                                                SellerFirmDict, ModelDict,    DeviceTypeDict};
    return tables[i]();
}

qint64 modelCount()
{
    rp::db::Query q(u"select count(*) from tovar_list"_s);
    q.exec();
    q.next();
    const qint64 n = q.int64At(0);
    q.close();
    rp::db::Connection::main().rollback();
    return n;
}

// --- The limit: the client library's own loop ---------------------------------------------

void check(const ISC_STATUS *status, ISC_STATUS rc)
{
    if (rc) {
        char text[512];
        const ISC_STATUS *p = status;
        fb_interpret(text, sizeof text, &p);
        throw std::runtime_error(text);
    }
}

class RawLoad
{
public:
    void attach()
    {
        const QByteArray name = rp::db::databaseName(kHost).toUtf8();
        QByteArray dpb(1, char(isc_dpb_version1));
        const auto text = [&dpb](char item, const QByteArray &value) {
            dpb.append(item).append(char(value.size())).append(value);
        };
        text(isc_dpb_user_name, kUser);
        text(isc_dpb_password, kPassword);
        text(isc_dpb_lc_ctype, "UTF8");
        dpb.append(char(isc_dpb_sql_dialect)).append(char(1)).append(char(3));
        ISC_STATUS_ARRAY status;
        check(status, isc_attach_database(status, 0, name.constData(), &m_db, short(dpb.size()), dpb.constData()));
    }
    ~RawLoad()
    {
        if (m_db) {
            ISC_STATUS_ARRAY status;
            isc_detach_database(status, &m_db);
        }
    }

    // One load: every statement prepared, run and fetched to its end in one
    // transaction; the rows of each load statement.
    std::vector<qint64> run()
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        check(status, isc_start_transaction(status, &tr, 1, &m_db, 0, nullptr));
        std::vector<qint64> rows;
        for (const auto &pair : kStatements) {
            fetchAll(tr, pair[0]);
            rows.push_back(fetchAll(tr, pair[1]));
        }
        check(status, isc_commit_transaction(status, &tr));
        return rows;
    }

private:
    qint64 fetchAll(isc_tr_handle &tr, const char *sql)
    {
        ISC_STATUS_ARRAY status;
        isc_stmt_handle stmt = 0;
        check(status, isc_dsql_allocate_statement(status, &m_db, &stmt));
        constexpr int kMaxColumns = 8;
        std::vector<char> area(XSQLDA_LENGTH(kMaxColumns));
        auto *out = reinterpret_cast<XSQLDA *>(area.data());
        out->version = SQLDA_VERSION1;
        out->sqln = kMaxColumns;
        check(status, isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, out));
        if (out->sqld > out->sqln)
            throw std::runtime_error("too many columns");
        size_t size = 0;
        for (int i = 0; i < out->sqld; ++i)
            size += (size_t(out->sqlvar[i].sqllen) + 2 + 7) & ~size_t(7);
        std::vector<char> data(size + 8);
        std::vector<short> nulls(size_t(out->sqld));
        size = 0;
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &v = out->sqlvar[i];
            v.sqldata = data.data() + size;
            v.sqlind = &nulls[size_t(i)];
            size += (size_t(v.sqllen) + 2 + 7) & ~size_t(7);
        }
        check(status, isc_dsql_execute(status, &tr, &stmt, 3, nullptr));
        qint64 rows = 0;
        ISC_STATUS rc;
        while ((rc = isc_dsql_fetch(status, &stmt, 3, out)) == 0)
            ++rows;
        if (rc != 100)
            check(status, rc);
        check(status, isc_dsql_free_statement(status, &stmt, DSQL_drop));
        return rows;
    }

    isc_db_handle m_db = 0;
};

// Seconds of processor time this process (the client side) spends in f.
template<typename F>
double cpuSeconds(F &&f)
{
    const auto now = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

// --- Ours: the login window's progress ------------------------------------------------------

struct Progress
{
    QWidget window;
    QLabel *label = new QLabel(&window);
    QProgressBar *bar = new QProgressBar(&window);
    int calls = 0;

    Progress()
    {
        // Placed like the login window's status line and gauge, without a
        // layout that would resize the window with every new text.
        label->setGeometry(8, 8, 384, 20);
        bar->setGeometry(8, 36, 384, 20);
        window.resize(400, 64);
        window.show();
        QApplication::processEvents();
    }

    // As the login window's callback: range, position, status text repainted, events let through.
    DictionaryProgress callback()
    {
        return [this](const QString &text, int position, int total) {
            ++calls;
            bar->setRange(0, qMax(total - 1, 0));
            bar->setValue(position);
            label->setText(text);
            label->repaint();
            QCoreApplication::processEvents();
        };
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    const int rounds = rp::bench::roundCount(21);

    // Stopped when this goes out of scope, however the run ends.
    rp::bench::PrivateServer server(kState, kHost);
    const QStringList demo{rp::bench::PrivateServer::sourceFile(u"server/demo/data.sql"_s)};
    if (!server.start(demo))
        return 1;
    try {
        rp::db::Connection &main = rp::db::Connection::main();
        main.open(kHost, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        qint64 models = modelCount();
        if (models < kDemoModels + kAddedModels) {
            if (models != kDemoModels) {
                // Not the demo's models nor the enlarged set: start from the demo again.
                main.close();
                if (!server.start(demo, true))
                    return 1;
                main.open(kHost, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
            }
            std::printf("adding %d models (once; the database is kept in %s)\n", kAddedModels, qPrintable(kState));
            std::fflush(stdout);
            if (!server.generate({u"--models"_s, QString::number(kAddedModels)}))
                return 1;
            models = modelCount();
        }

        RawLoad raw;
        raw.attach();
        Progress progress;
        const DictionaryProgress callback = progress.callback();

        double ours = 0, oursQuiet = 0, limit = 0, oursCpu = 0, quietCpu = 0, limitCpu = 0;
        std::vector<qint64> rawRows;
        const auto loadOurs = [&](const DictionaryProgress &p, double *cpu = nullptr) {
            // The login loads into empty tables; emptying them is not its work.
            for (int i = 0; i < kDictionaries; ++i)
                dictionary(i).Clear();
            return rp::bench::seconds([&] {
                const double c = cpuSeconds([&] {
                    loadDictionaries(p);
                    main.commit();
                });
                if (cpu)
                    *cpu = c;
            });
        };
        const auto loadLimit = [&] {
            return rp::bench::seconds([&] { limitCpu = cpuSeconds([&] { rawRows = raw.run(); }); });
        };
        // One round of each first: the server's cache and the client's first-time work.
        loadOurs(callback);
        loadLimit();

        rp::bench::Ratio ratio, progressCost;
        std::vector<double> oursTimes, limitTimes, oursCpuTimes, quietCpuTimes, limitCpuTimes;
        bool sameRows = true;
        rp::bench::inTurns(
            rounds,
            {[&](int) { ours = loadOurs(callback, &oursCpu); }, [&](int) { limit = loadLimit(); },
             [&](int) { oursQuiet = loadOurs({}, &quietCpu); }},
            [&](int r) {
                for (int i = 0; i < kDictionaries; ++i)
                    sameRows = sameRows && dictionary(i).RowCount() == rawRows[size_t(i)];
                std::printf("round %2d: ours %6.1f ms (client cpu %5.1f), without progress %6.1f ms (%5.1f), limit %6.1f ms (%5.1f)\n",
                            r + 1, ours * 1e3, oursCpu * 1e3, oursQuiet * 1e3, quietCpu * 1e3, limit * 1e3, limitCpu * 1e3);
                std::fflush(stdout);
                ratio.add(ours, limit);
                progressCost.add(ours, oursQuiet);
                oursTimes.push_back(ours);
                limitTimes.push_back(limit);
                oursCpuTimes.push_back(oursCpu);
                quietCpuTimes.push_back(quietCpu);
                limitCpuTimes.push_back(limitCpu);
            });
        if (!sameRows)
            std::printf("warning: the dictionaries and the limit did not load the same rows\n");

        std::printf("\n%lld models; rows per dictionary:", static_cast<long long>(models));
        for (qint64 n : rawRows)
            std::printf(" %lld", static_cast<long long>(n));
        std::printf("; %d progress calls per load\n", progress.calls / (rounds + 1));
        std::printf("medians: ours %.1f ms, limit %.1f ms; the client's processor time: ours %.1f ms, without progress %.1f ms,"
                    " limit %.1f ms\n",
                    rp::bench::median(oursTimes) * 1e3, rp::bench::median(limitTimes) * 1e3, rp::bench::median(oursCpuTimes) * 1e3,
                    rp::bench::median(quietCpuTimes) * 1e3, rp::bench::median(limitCpuTimes) * 1e3);
        std::printf("with progress / without: median %.3f (low %.3f, high %.3f)\n", progressCost.median(), progressCost.low(),
                    progressCost.high());
        rp::bench::Summary summary;
        summary.ratio("dict_load_ratio", ratio);
        rp::db::Connection::main().close();
        summary.print();
    } catch (const std::exception &e) { // DbError among them
        std::fprintf(stderr, "bench_dictionaries: %s\n", e.what());
        return 1;
    }
    return 0;
}
