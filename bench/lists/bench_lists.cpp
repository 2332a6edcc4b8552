// The lists windows on a realistic database against a raw peer: Qt's
// Firebird driver (QSqlQuery, each statement prepared once) running the same
// statements. The database is the demo data enlarged by
// `gendata --operations 200000` (about 25,000 lists), on a private server of
// this benchmark (127.0.0.19, state under the build folder, made once and
// kept; the server is stopped when the benchmark ends). Measured as the demo
// point's user DEMO:
//   - list_build: 1,000 of the point's orders added one by one through the
//     new list window (type 1), against the same select executed 1,000 times;
//   - list_save: "Зберегти" of that 1,000-row list (the act's preview left
//     out), against the same list row, 1,000 lines and SUMA update in one
//     transaction;
//   - lists_open: the lists window made and its period search over the whole
//     span, against fetching the same statement.
// Each round runs ours and the peer in turns, alternating which goes first
// (the orders in slices of 100, the opening three times each); a ratio is
// the median over the rounds of ours / peer.
//
// RP_BENCH_ROUNDS overrides the number of rounds (default 9).

#include "bench/benchrounds.h"
#include "bench/benchserver.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/server.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/listdata.h"
#include "lists/newspisokform.h"
#include "lists/spisokform.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "session/account.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kHost = u"127.0.0.19"_s;
constexpr int kOrders = 1000;

int rounds()
{
    return qEnvironmentVariableIsSet("RP_BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("RP_BENCH_ROUNDS")) : 9;
}

// The enlarged database is made on the first run and kept.
bool prepare(rp::bench::PrivateServer &server)
{
    const QString marker = server.state() + u"/enlarged"_s;
    const bool fresh = !QFile::exists(marker);
    QStringList data;
    if (fresh)
        data << rp::bench::PrivateServer::sourceFile(u"server/demo/data.sql"_s);
    if (!server.start(data, fresh))
        return false;
    if (fresh) {
        std::printf("Enlarging the benchmark database (once): gendata --operations 200000\n");
        std::fflush(stdout);
        if (!server.generate({u"--operations"_s, u"200000"_s}))
            return false;
        QFile f(marker);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

struct Shared
{
    QList<qint32> orders; // the point's intake numbers
    QSqlDatabase peer;
    std::vector<double> buildRatio, saveRatio, openRatio, openMs;
    int openRows = 0;
};
Shared *g = nullptr;

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

// --- Building a list --------------------------------------------------------------

// The orders come in slices, ours and the peer's taking turns, so a burst
// of load on the shared machine falls on both alike.
constexpr int kSlice = 100;

double buildOurs(TNewSpisokForm &form, int from)
{
    QElapsedTimer t;
    t.start();
    for (int i = from; i < from + kSlice; ++i) {
        form.VAEdit1->Value()->SetAsString(QString::number(g->orders[i]));
        form.AddOrder();
    }
    return seconds(t);
}

double buildPeer(QSqlQuery &q, int from)
{
    QElapsedTimer t;
    t.start();
    const qint64 point = rp::lists::pointId();
    int rows = 0;
    for (int i = from; i < from + kSlice; ++i) {
        q.bindValue(u":client"_s, point);
        q.bindValue(u":n_nakl"_s, g->orders[i]);
        check(q.exec(), q);
        while (q.next()) {
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    const double s = seconds(t);
    if (rows != kSlice)
        throw std::runtime_error("the peer did not find every order");
    return s;
}

// One round: the 1,000 orders through a new list window and through the
// peer's statement, prepared once for the round.
std::pair<double, double> buildRound(int round)
{
    TNewSpisokForm form;
    form.SetType(1);
    QSqlQuery q(g->peer);
    q.setForwardOnly(true);
    check(q.prepare(rp::lists::ListBuilder::orderStatement()), q);
    double ours = 0, peer = 0;
    for (int from = 0, k = round; from < kOrders; from += kSlice, ++k) {
        if (k % 2 == 0) {
            ours += buildOurs(form, from);
            peer += buildPeer(q, from);
        } else {
            peer += buildPeer(q, from);
            ours += buildOurs(form, from);
        }
    }
    if (form.View->Data().RowCount() != kOrders)
        throw std::runtime_error("the window did not add every order");
    return {ours, peer};
}

void BM_ListBuild(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const auto [ours, peer] = buildRound(round++);
        state.SetIterationTime(ours);
        g->buildRatio.push_back(ours / peer);
    }
}

// --- Saving it -------------------------------------------------------------------------

double saveOurs()
{
    TNewSpisokForm form;
    form.SetType(1);
    for (qint32 n : std::as_const(g->orders))
        form.AddOrder(QString::number(n));
    QElapsedTimer t;
    t.start();
    if (!form.SaveList())
        throw std::runtime_error("the list was not saved");
    return seconds(t);
}

double savePeer()
{
    // The same lines the window would write: model, amount and order of each.
    rp::grid::TMemoryGrid lines;
    for (const char16_t *c : {u"data1", u"n_nakl", u"model", u"imei", u"sumav"})
        lines.Columns().Add(QString::fromUtf16(c), rp::grid::vtString);
    rp::lists::ListBuilder builder;
    for (qint32 n : std::as_const(g->orders))
        builder.AddOrder(lines, n);
    const qint64 number = rp::lists::takeListNumber();
    const UserContext &uc = userContext();
    const QDateTime now = rp::Clock::now();

    QElapsedTimer t;
    t.start();
    check(g->peer.transaction(), QSqlQuery(g->peer));
    QSqlQuery name(g->peer);
    check(name.prepare(u"select name from client where id=:id"_s), name);
    name.bindValue(u":id"_s, rp::lists::pointId());
    check(name.exec() && name.next(), name);
    const QString point = name.value(0).toString();
    QSqlQuery list(g->peer);
    check(list.prepare(rp::lists::ListBuilder::insertListStatement()), list);
    list.bindValue(u":data"_s, now);
    list.bindValue(u":n_nakl"_s, number);
    list.bindValue(u":client_name"_s, point);
    list.bindValue(u":priyom_cod"_s, uc.USER_CLIENT_ID.toLongLong());
    list.bindValue(u":creator_name"_s, u"region"_s);
    list.bindValue(u":region_user_in"_s, uc.ID.toLongLong());
    list.bindValue(u":optype"_s, 1);
    list.bindValue(u":ow_list"_s, u"1"_s);
    list.bindValue(u":ed_own"_s, 1);
    check(list.exec() && list.next(), list);
    const qint64 id = list.value(0).toLongLong();
    QSqlQuery line(g->peer);
    check(line.prepare(rp::lists::ListBuilder::insertLineStatement()), line);
    qint64 total = 0;
    for (int r = 0; r < lines.RowCount(); ++r) {
        const qint64 kopecks = rp::lists::parseKopecks(lines.ValueByName(u"sumav"_s, r)->AsString()).value_or(0);
        line.bindValue(u":tovar_name"_s, lines.ValueByName(u"model"_s, r)->AsString());
        line.bindValue(u":cina"_s, rp::lists::kopecksValue(kopecks));
        line.bindValue(u":n_nakl"_s, lines.ValueByName(u"n_nakl"_s, r)->AsInteger());
        line.bindValue(u":relcod"_s, id);
        line.bindValue(u":data"_s, now);
        line.bindValue(u":creator_name"_s, u"region"_s);
        check(line.exec(), line);
        total += kopecks;
    }
    QSqlQuery suma(g->peer);
    check(suma.prepare(u"update operate set suma=:suma where opercode=6 and n_nakl=:n_nakl"_s), suma);
    suma.bindValue(u":suma"_s, rp::lists::kopecksValue(total));
    suma.bindValue(u":n_nakl"_s, number);
    check(suma.exec(), suma);
    check(g->peer.commit(), QSqlQuery(g->peer));
    return seconds(t);
}

void BM_ListSave(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        double ours, peer;
        if (round++ % 2 == 0) {
            ours = saveOurs();
            peer = savePeer();
        } else {
            peer = savePeer();
            ours = saveOurs();
        }
        state.SetIterationTime(ours);
        g->saveRatio.push_back(ours / peer);
    }
}

// --- Opening the lists window ---------------------------------------------------------

const QDate kSpanStart(2000, 1, 1);

double openOurs()
{
    QElapsedTimer t;
    t.start();
    TSpisokForm form;
    form.e_data->Value()->SetAsDate(rp::toDaySerial(kSpanStart));
    form.e_data2->Value()->SetAsDate(rp::toDaySerial(rp::Clock::now()));
    form.PeriodSearch();
    const double s = seconds(t);
    g->openRows = form.View->Data().RowCount();
    return s;
}

double openPeer()
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(g->peer);
    q.setForwardOnly(true);
    check(q.prepare(rp::lists::ListsSearch::periodStatement()), q);
    q.bindValue(u":client"_s, rp::lists::pointId());
    q.bindValue(u":datain"_s, QDateTime(kSpanStart, QTime(0, 0)));
    q.bindValue(u":dataout"_s, QDateTime(rp::Clock::now().date().addDays(1), QTime(0, 0)));
    check(q.exec(), q);
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    const double s = seconds(t);
    if (rows != g->openRows && g->openRows > 0)
        throw std::runtime_error("the peer found other rows");
    return s;
}

void BM_ListsOpen(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        // Three turns each per round.
        double ours = 0, peer = 0;
        for (int k = 0; k < 3; ++k, ++round) {
            if (round % 2 == 0) {
                ours += openOurs();
                peer += openPeer();
            } else {
                peer += openPeer();
                ours += openOurs();
            }
        }
        state.SetIterationTime(ours / 3);
        g->openRatio.push_back(ours / peer);
        g->openMs.push_back(ours / 3 * 1000);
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

    // Stopped when the run ends, however it ends.
    rp::bench::PrivateServer server(QStringLiteral(RP_BENCH_STATE), kHost);
    if (!prepare(server))
        return 1;
    Shared shared;
    g = &shared;
    try {
        rp::db::Connection::main().open(kHost);
        if (!rp::session::loadAccount(u"DEMO"_s, u"demo123"_s, userContext()))
            throw std::runtime_error("no DEMO account");
        rp::session::loadOwnClientRow(userContext());
        userContext().DB_COD = 1;

        rp::db::Query orders(u"select first 1000 n_nakl from operate where opercode = 1 and "
                             "client_name = (select name from client where id = :client) order by n_nakl desc"_s);
        orders.bind(u"client"_s, rp::lists::pointId()).exec();
        while (orders.next())
            shared.orders << qint32(orders.integer(u"N_NAKL"_s));
        rp::db::Connection::main().commit();
        if (shared.orders.size() != kOrders)
            throw std::runtime_error("the point has too few orders");

        shared.peer = QSqlDatabase::addDatabase(u"QIBASE"_s, u"peer"_s);
        shared.peer.setHostName(kHost);
        shared.peer.setPort(4050);
        shared.peer.setDatabaseName(u"D:\\BASARV\\BASA\\BASA.GDB"_s);
        shared.peer.setUserName(u"region"_s);
        shared.peer.setPassword(u"mbvz4619KaduTTw"_s);
        shared.peer.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8;ISC_DPB_SQL_DIALECT=3"_s);
        if (!shared.peer.open())
            throw std::runtime_error(shared.peer.lastError().text().toStdString());

        // One untimed pass of each warms the server's cache.
        buildRound(0);
        openOurs();
        openPeer();

        benchmark::Initialize(&argc, argv);
        const int n = rounds();
        benchmark::RegisterBenchmark("BM_ListBuild", BM_ListBuild)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ListSave", BM_ListSave)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ListsOpen", BM_ListsOpen)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_lists: %s\n", e.what());
        return 1;
    }
    shared.peer.close();
    rp::db::Connection::main().close();

    std::printf("\n%d rounds; build ratios:", int(shared.buildRatio.size()));
    for (double r : shared.buildRatio)
        std::printf(" %.2f", r);
    std::printf("; save ratios:");
    for (double r : shared.saveRatio)
        std::printf(" %.2f", r);
    std::printf("; open ratios:");
    for (double r : shared.openRatio)
        std::printf(" %.2f", r);
    std::printf("\n");
    std::printf("BENCH list_build_ratio %.2f x\n", median(shared.buildRatio));
    std::printf("BENCH list_save_ratio %.2f x\n", median(shared.saveRatio));
    std::printf("BENCH lists_open_ratio %.2f x\n", median(shared.openRatio));
    std::printf("BENCH lists_open_rows %d rows\n", shared.openRows);
    std::printf("BENCH lists_open_ms %.1f ms\n", median(shared.openMs));
    return 0;
}
