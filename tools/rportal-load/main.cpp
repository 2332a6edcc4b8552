// rportal-load: simulated collection points running the road of a device at
// once against a server of the service network, with the latency of each
// step and a consistency check of what they stored.
//
//   server/fbserver.sh start --state .state/load --host 127.0.0.22
//   rportal-load --host 127.0.0.22 --state .state/load --points 16

#include "db/connection.h"
#include "db/dberror.h"
#include "platform/formats.h"
#include "tools/rportal-load/load.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Exit statuses: Failed covers both road errors and check findings, Usage covers bad numbers and a
// missing owner password, and ServerError covers any rp::Error thrown while setting up, running or
// checking.
enum Exit { Passed = 0, Failed = 1, Usage = 2, ServerError = 3 };

} // namespace

// The order is: parse and validate the options, find the owner's password, make the reference rows
// and this run's points as the owner, run all points while sampling CPU time, check what was
// stored, then print the table and the verdict.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"rportal-load"_s);

    QCommandLineParser cli;
    cli.setApplicationDescription(
        u"Runs N simulated collection points at once, each with its own connection, account and point, through the "
        "road of a device: intake, shipment list, the centre's repair and cost proposal, the approval, the finished "
        "repair and the invoice, its confirmation, the issue, and a financial report the centre pays. Prints the "
        "roads per second, the 50th and 99th percentile of each step's latency and the server's and this process's "
        "CPU time, then checks what was stored. Exit status: 0 all well, 1 a road failed or the check found a fault, "
        "2 wrong usage, 3 the server or the setup failed.\n\n"
        "The points and their accounts are made for the run as the database owner (SYSDBA, its password from the "
        "launcher's state folder unless given); the points then work as the client's and the centre's accounts."_s);
    cli.addHelpOption();
    const QString defaultHost = qEnvironmentVariable("RPORTAL_SERVER_HOST", u"127.0.0.1"_s);
    const QCommandLineOption host(u"host"_s, u"Database server address."_s, u"HOST"_s, defaultHost);
    const QCommandLineOption state(u"state"_s, u"State folder of the server launcher: the owner's password and the "
                                               "server's pid (for its CPU time) are read from it."_s,
                                   u"DIR"_s, u".state/demo"_s);
    const QCommandLineOption owner(u"owner"_s, u"The database owner that makes the points."_s, u"USER"_s, u"SYSDBA"_s);
    const QCommandLineOption password(u"password"_s, u"The owner's password."_s, u"PASSWORD"_s);
    const QCommandLineOption points(u"points"_s, u"Simulated points working at once."_s, u"N"_s, u"4"_s);
    // The option is called --roads but fills Options::batches, and its default of 3 replaces the
    // struct's own default of 2.
    const QCommandLineOption batches(u"roads"_s, u"Roads each point runs."_s, u"N"_s, u"3"_s);
    const QCommandLineOption devices(u"devices"_s, u"Devices per road: per shipment list, invoice and financial report."_s,
                                     u"N"_s, u"4"_s);
    const QCommandLineOption centreUser(u"centre-user"_s, u"The centre's database account."_s, u"USER"_s);
    const QCommandLineOption centrePassword(u"centre-password"_s, u"Its password."_s, u"PASSWORD"_s);
    cli.addOptions({host, state, owner, password, points, batches, devices, centreUser, centrePassword});
    cli.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Ends the whole process with Usage instead of returning, so callers get only in-range values.
    // For example, --points 0 prints "--points takes a whole number from 1 to 200" and exits with
    // 2.
    const auto number = [&](const QCommandLineOption &o, int min, int max) {
        bool ok = false;
        const int v = cli.value(o).toInt(&ok);
        if (!ok || v < min || v > max) {
            err << "rportal-load: --" << o.names().first() << " takes a whole number from " << min << " to " << max
                << Qt::endl;
            ::exit(Usage);
        }
        return v;
    };
    rp::load::Options options;
    options.host = cli.value(host);
    options.batches = number(batches, 1, 100000);
    options.devices = number(devices, 1, 1000);
    options.centreUser = cli.value(centreUser);
    options.centrePassword = cli.value(centrePassword);
    const int pointCount = number(points, 1, 200);

    QString ownerPassword = cli.value(password);
    // An empty --password counts as not given. The launcher's sysdba.password file is read
    // instead, with surrounding whitespace and the trailing newline trimmed.
    if (ownerPassword.isEmpty()) {
        QFile f(cli.value(state) + u"/firebird/sysdba.password"_s);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "rportal-load: no --password and no " << f.fileName() << Qt::endl;
            return Usage;
        }
        ownerPassword = QString::fromLatin1(f.readAll().trimmed());
    }

    rp::load::RunResult result;
    QStringList problems;
    double serverCpu = -1;
    double clientCpu = -1;
    // Every database step is inside this try, so a failure in setup, the run or the check prints
    // the message and returns 3 without printing any results.
    try {
        rp::db::Connection c(u"rportal-load"_s);
        c.open(options.host, cli.value(owner), ownerPassword);
        const rp::load::Reference reference = rp::load::ensureReference(c);
        const QString tag = rp::load::runTag();
        // The run tag goes into the new points' names, so repeated runs against one database make
        // fresh accounts instead of reusing earlier ones.
        const QList<rp::load::PointAccount> accounts = rp::load::makePoints(c, pointCount, tag, reference);
        out << "rportal-load: " << pointCount << " points (" << tag << "), " << options.batches << " roads of "
            << options.devices << " devices each, on " << options.host << Qt::endl;

        // serverPid gives 0 when the state folder names no server. Because cpuSeconds(0) means
        // this process, the server > 0 test below keeps this process's time from being reported as
        // the server's.
        const qint64 server = rp::load::serverPid(cli.value(state));
        // Readings are taken just before the run and subtracted just after, so setup and the check
        // are not counted; a -1 baseline means the server could not be read and its line is
        // skipped.
        const double server0 = rp::load::cpuSeconds(server);
        const double client0 = rp::load::cpuSeconds();
        // A counter that rewrites its line only on a terminal; a log gets
        // the final count once.
        const bool terminal = ::isatty(STDERR_FILENO);
        // Starts at -1 so the first report, even 0, is drawn. Repeated counts are then not
        // redrawn.
        int last = -1;
        result = rp::load::run(options, accounts, reference, [&](int done) {
            if (terminal && done != last) {
                std::fprintf(stderr, "\r%d devices through the road", done);
                std::fflush(stderr);
            }
            last = done;
        });
        // Ends the line that the carriage returns kept overwriting.
        if (terminal)
            std::fprintf(stderr, "\n");
        if (server > 0 && server0 >= 0)
            serverCpu = rp::load::cpuSeconds(server) - server0;
        clientCpu = rp::load::cpuSeconds() - client0;
        // The check reads back through the owner's connection, after every point has finished.
        problems = rp::load::check(c, result);
    } catch (const rp::Error &e) {
        err << "rportal-load: " << e.message() << Qt::endl;
        return ServerError;
    }

    // roadsPerSecond is roads over seconds: for example, 64 roads in 8.00 s prints 8.00 roads/s.
    out << Qt::endl
        << u"%1 devices through the road in %2 s: %3 roads/s"_s.arg(result.roads)
               .arg(result.seconds, 0, 'f', 2)
               .arg(result.roadsPerSecond(), 0, 'f', 2)
        << Qt::endl
        << Qt::endl
        << u"%1 %2 %3 %4"_s.arg(u"step"_s, -16).arg(u"calls"_s, 7).arg(u"p50 ms"_s, 9).arg(u"p99 ms"_s, 9) << Qt::endl;
    // Rows follow road order from stepNames; a step with no timed calls, for instance when every
    // road failed before reaching it, gets no row.
    for (const QString &step : rp::load::stepNames()) {
        const auto it = result.steps.find(step);
        if (it == result.steps.end())
            continue;
        // The negative width left-aligns the step name in 16 columns; the numbers are
        // right-aligned to line up under the headers.
        out << u"%1 %2 %3 %4"_s.arg(step, -16)
                   .arg(qulonglong(it->second.size()), 7)
                   .arg(rp::load::percentile(it->second, 50), 9, 'f', 2)
                   .arg(rp::load::percentile(it->second, 99), 9, 'f', 2)
            << Qt::endl;
    }
    out << Qt::endl;
    // Needs a nonzero run time to divide by. For example, 4 s of server CPU over an 8 s run shows
    // as 50% of one core.
    if (result.seconds > 0) {
        if (serverCpu >= 0)
            out << u"server CPU %1 s (%2% of one core over the run)"_s.arg(serverCpu, 0, 'f', 2)
                       .arg(100 * serverCpu / result.seconds, 0, 'f', 0)
                << Qt::endl;
        out << u"this process's CPU %1 s (%2% of one core over the run)"_s.arg(clientCpu, 0, 'f', 2)
                   .arg(100 * clientCpu / result.seconds, 0, 'f', 0)
            << Qt::endl;
    }
    // Road failures are listed, but the check's findings are still printed after them.
    for (const QString &e : std::as_const(result.errors))
        out << "road failed: " << e << Qt::endl;
    if (problems.isEmpty()) {
        out << "consistency check: passed" << Qt::endl;
    } else {
        out << "consistency check: FAILED" << Qt::endl;
        for (const QString &p : std::as_const(problems))
            out << "  " << p << Qt::endl;
    }
    // Passes only when no road failed and the check found nothing.
    return problems.isEmpty() && result.errors.isEmpty() ? Passed : Failed;
}
