// The road of a device under load: 1, 4 and 16 simulated points at once
// (tools/rportal-load), on a private server of its own (own state folder and
// loopback address). Each round runs the three sizes in turns (which goes
// first rotates), every point on fresh accounts doing the same work; each
// figure is the median over the rounds, the scaling the median of the
// rounds' ratios. Every run must pass the load tool's consistency check.
//
//   road_throughput_16        devices through the whole road per second, 16 points
//   road_scaling              throughput at 16 points / at 1 point, per round
//   road_p99_intake_save_16   99th percentile of the intake save (check to commit)
//   road_server_cpu_16        the server's CPU time per road at 16 points
//   road_client_cpu_16        this process's CPU time per road at 16 points
//   road_*_unflushed          the same rounds again with the commits not
//                             flushed to disk (forced writes off): what the
//                             CPU alone allows, against the disk's waits
//
// RP_BENCH_HOST overrides the server's address (default 127.0.0.22),
// RP_BENCH_ROUNDS the number of rounds (default 5), RP_BENCH_ROADS the roads
// each point runs (default 8; a road is 4 devices). A single point runs four
// times as many, so that its run is as long as the others' and a moment of
// the shared machine's load does not decide the ratio.

#include "bench/benchrounds.h"
#include "bench/benchserver.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "tools/rportal-load/load.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString kState = QStringLiteral(RP_BENCH_STATE);

QString host()
{
    return rp::bench::PrivateServer::host(u"127.0.0.22"_s);
}

// Commits flushed to disk (the server's default) or left to the system.
bool setForcedWrites(const QString &password, bool on)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"FIREBIRD"_s, kState + u"/firebird"_s);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u"gfix"_s, {u"-write"_s, on ? u"sync"_s : u"async"_s, u"-user"_s, u"SYSDBA"_s, u"-password"_s, password,
                        host() + u"/4050:D:\\BASARV\\BASA\\BASA.GDB"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "gfix -write failed: %s\n", p.readAll().constData());
        return false;
    }
    return true;
}

struct Figures
{
    std::vector<double> throughput;
    std::vector<double> p99Save;
    std::vector<double> serverCpuPerRoad;
    std::vector<double> clientCpuPerRoad;
    std::map<QString, std::vector<double>> steps; // every sample of every run
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = rp::bench::roundCount(5);
    const int roadsPerPoint = qEnvironmentVariableIntValue("RP_BENCH_ROADS") > 0 ? qEnvironmentVariableIntValue("RP_BENCH_ROADS") : 8;
    const std::vector<int> sizes{1, 4, 16};

    // Started fresh for the run, stopped when it ends.
    rp::bench::PrivateServer server(kState, host());
    if (!server.start({}, true))
        return 1;
    const QString password = server.sysdbaPassword();
    if (password.isEmpty())
        return 1;
    const qint64 serverPid = rp::load::serverPid(kState);

    // Each pass: the rounds at 1, 4 and 16 points. The first with every
    // commit flushed to disk, as the server is run; the second with the
    // flushes off, which tells the disk's share of the time from the CPU's.
    struct Pass
    {
        std::map<int, Figures> figures;
        rp::bench::Ratio scaling;
    };
    Pass flushed;
    Pass unflushed;
    bool failed = false;
    try {
        rp::db::Connection owner(u"bench-road"_s);
        owner.open(host(), u"SYSDBA"_s, password);
        const rp::load::Reference reference = rp::load::ensureReference(owner);
        rp::load::Options options;
        options.host = host();
        options.batches = roadsPerPoint;
        options.devices = 4;

        // A warm-up: the server's caches and the first prepares are not what
        // is measured.
        rp::load::run(options, rp::load::makePoints(owner, 2, rp::load::runTag(), reference), reference);

        const auto measure = [&](Pass &pass, const char *label) {
            for (int r = 0; r < rounds; ++r) {
                std::map<int, double> perRound;
                std::vector<std::function<void()>> turn;
                for (int n : sizes) {
                    turn.push_back([&, n] {
                        const QList<rp::load::PointAccount> accounts =
                            rp::load::makePoints(owner, n, rp::load::runTag(), reference);
                        const double server0 = rp::load::cpuSeconds(serverPid);
                        const double client0 = rp::load::cpuSeconds();
                        rp::load::Options sized = options;
                        sized.batches = options.batches * std::max(1, 4 / n);
                        const rp::load::RunResult result = rp::load::run(sized, accounts, reference);
                        const double serverCpu = rp::load::cpuSeconds(serverPid) - server0;
                        const double clientCpu = rp::load::cpuSeconds() - client0;
                        const QStringList problems = rp::load::check(owner, result);
                        for (const QString &e : result.errors + problems)
                            std::fprintf(stderr, "%d points: %s\n", n, qPrintable(e));
                        failed = failed || !result.errors.isEmpty() || !problems.isEmpty();
                        Figures &f = pass.figures[n];
                        f.throughput.push_back(result.roadsPerSecond());
                        const auto save = result.steps.find(u"intake_save"_s);
                        f.p99Save.push_back(save == result.steps.end() ? 0 : rp::load::percentile(save->second, 99));
                        if (result.roads > 0) {
                            f.serverCpuPerRoad.push_back(1000 * serverCpu / result.roads);
                            f.clientCpuPerRoad.push_back(1000 * clientCpu / result.roads);
                        }
                        for (const auto &[step, times] : result.steps)
                            f.steps[step].insert(f.steps[step].end(), times.begin(), times.end());
                        perRound[n] = result.roadsPerSecond();
                        std::printf("%s, round %d, %2d points: %6.2f roads/s in %6.2f s, server CPU %5.1f%%, client "
                                    "CPU %5.1f%% of one core\n",
                                    label, r + 1, n, result.roadsPerSecond(), result.seconds,
                                    100 * serverCpu / result.seconds, 100 * clientCpu / result.seconds);
                        std::fflush(stdout);
                    });
                }
                rp::bench::inTurn(r, turn);
                pass.scaling.add(perRound[16], perRound[1]);
            }
        };
        measure(flushed, "flushed");

        owner.close();
        if (!setForcedWrites(password, false))
            return 1;
        owner.open(host(), u"SYSDBA"_s, password);
        measure(unflushed, "unflushed");
    } catch (const rp::Error &e) {
        std::fprintf(stderr, "bench_road: %s\n", qPrintable(e.message()));
        return 1;
    }

    for (const auto &[pass, label] : {std::pair{&flushed, "flushed"}, std::pair{&unflushed, "unflushed"}}) {
        std::printf("\n%-16s %14s %14s %14s   (%s)\n", "step (ms)", "p50/p99 at 1", "p50/p99 at 4", "p50/p99 at 16",
                    label);
        for (const QString &step : rp::load::stepNames()) {
            std::printf("%-16s", qPrintable(step));
            for (int n : sizes) {
                const std::vector<double> &t = pass->figures[n].steps[step];
                std::printf(" %6.1f/%-7.1f", rp::load::percentile(t, 50), rp::load::percentile(t, 99));
            }
            std::printf("\n");
        }
    }
    std::printf("\n");

    rp::bench::Summary summary;
    for (int n : sizes)
        summary.value("road_throughput_" + std::to_string(n), rp::bench::median(flushed.figures[n].throughput), "roads/s");
    summary.ratio("road_scaling", flushed.scaling);
    summary.value("road_p99_intake_save_16", rp::bench::median(flushed.figures[16].p99Save), "ms");
    summary.value("road_server_cpu_16", rp::bench::median(flushed.figures[16].serverCpuPerRoad), "ms/road");
    summary.value("road_client_cpu_16", rp::bench::median(flushed.figures[16].clientCpuPerRoad), "ms/road");
    for (int n : {1, 16})
        summary.value("road_throughput_" + std::to_string(n) + "_unflushed",
                      rp::bench::median(unflushed.figures[n].throughput), "roads/s");
    summary.ratio("road_scaling_unflushed", unflushed.scaling);
    if (failed) {
        std::fprintf(stderr, "bench_road: a road failed or the consistency check found a fault\n");
        return 1;
    }
    summary.print();
    return 0;
}
