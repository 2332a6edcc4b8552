#pragma once

// Simulated collection points that run the road of a device concurrently,
// each on a thread of its own with its own connection, account and point,
// through the program's own save and search code: intake, shipment list,
// the centre's repair and cost proposal (centre library, on a centre
// connection of the point's own), the register's search and the approval,
// the finished repair and the invoice, the lists window's search and the
// confirmation, the issue, and a financial report that the centre pays.
// After the run a consistency check reads back what the run stored.
//
// rportal-load is the command line over it; bench/road measures with it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace rp::db {
class Connection;
}

namespace rp::load {

// The rows every road needs besides the points: a model with its IMEI
// prefix, device type and manufacturer, a reason of execution, the service
// centre's CLIENT row, a database name. Found when present, made when not.
struct Reference
{
    QString type;
    QString manufacturer;
    QString model;
    QString imeiPrefix; // 6 characters: the lookup's first try finds it
    qint64 reason = 0;  // PRYCHYNA of execution
    QString database;   // DATABASES.NAME
};

// One simulated point: its CLIENT row (CLIENT_TYPE 1), its user's account
// (REGION_USER) and the user's own CLIENT row (CLIENT_TYPE 3, NAME = FIO).
struct PointAccount
{
    qint64 pointId = 0;
    QString pointName;
    QString login;
    QString password;
    QString fio;
};

// Writes as the owner, every value bound, and commits.
Reference ensureReference(db::Connection &owner);
// `count` new points named after `tag` (unique per run).
QList<PointAccount> makePoints(db::Connection &owner, int count, const QString &tag, const Reference &reference);
// A tag for this run's names: the time and the process.
QString runTag();

struct Options
{
    QString host;
    int batches = 2;  // roads of `devices` devices each point runs
    int devices = 4;  // devices per shipment list, invoice and financial report
    QString centreUser;     // the centre's account; empty: the launcher's SERVICE
    QString centrePassword;
};

// The steps timed, in road order.
const QStringList &stepNames();

// What one point did, in the order it did it.
struct PointRecord
{
    PointAccount account;
    qint64 userId = 0;
    QList<qint64> intakeNumbers; // PRIYOM_GEN, as taken
    QList<qint64> listNumbers;   // RAHUNOK_NAKL_GEN, as taken (lists, invoices, reports)
    struct List
    {
        qint64 number = 0;
        int optype = 0;
        int lines = 0;
        qint64 kopecks = 0;
        bool byCentre = false;
    };
    QList<List> lists;
    int roads = 0;        // devices that went the whole road
    QStringList errors;   // what stopped a road
};

struct RunResult
{
    double seconds = 0; // from the start of the first road to the end of the last
    int points = 0;
    int roads = 0;
    QList<PointRecord> records;
    // Milliseconds each call of a step took, over all points.
    std::map<QString, std::vector<double>> steps;
    QStringList errors;

    double roadsPerSecond() const { return seconds > 0 ? roads / seconds : 0; }
};

// Runs the accounts' points at once: each logs in, waits until all have,
// then runs its roads. progress hears of finished roads now and then.
RunResult run(const Options &options, const QList<PointAccount> &accounts, const Reference &reference,
              const std::function<void(int roadsDone)> &progress = {});

// The p-th percentile (0–100) of the samples, nearest rank; 0 for none.
double percentile(std::vector<double> samples, double p);

// CPU seconds a process has used so far, user and system (pid 0: this
// one), from /proc; -1 when it cannot be read. Tells where a run's time went.
double cpuSeconds(qint64 pid = 0);
// The pid of the Firebird server a launcher state folder names, or 0.
qint64 serverPid(const QString &stateDir);

// Reads back what the run stored and tells what is wrong, one line each:
// every intake present exactly once and handed out, numbers unique and
// increasing per generator, every list's SUMA equal to its lines, no
// operation in two financial reports. Empty when all is well.
QStringList check(db::Connection &connection, const RunResult &result);

} // namespace rp::load
