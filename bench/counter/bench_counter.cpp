// The intake window against what the same work costs done raw, on a private
// server of its own (own state folder and loopback address, the test
// fixture plus 50,000 generated models, dictionaries loaded as at login),
// offscreen. Ours and the peer take turns in every round (which goes first
// alternates); each figure is the median of the rounds' ratios.
//
//   intake_open_ratio        TPriyomF built, opened (number and commit
//                            included), shown and painted / fetching the rows
//                            its four lists show in a bare QSqlQuery loop
//   intake_open_frame_ratio  (open - raw GET_N_NAKL and commit) / 16.7 ms
//   imei_lookup_ratio        Enter in e_ime on a generated IMEI (6 characters
//                            miss, 8 hit, three items selected) / the two
//                            statements prepared, bound and fetched raw
//   intake_save_ratio        one "Автодрук" save (check to commit, receipt
//                            prepared without preview) / the same insert with
//                            the same values, prepared once, and commit
//
// RP_BENCH_HOST overrides the server's address (default 127.0.0.18),
// RP_BENCH_MODELS the number of generated models (default 50,000),
// RP_BENCH_ROUNDS the number of rounds of each comparison.

#include "bench/benchrounds.h"
#include "bench/benchserver.h"
#include "counter/intakefields.h"
#include "counter/intakestore.h"
#include "counter/priyomf.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/messages.h"
#include "reports/engine/previewwindow.h"
#include "session/account.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::counter;

namespace {

// Measures three counter operations against raw Firebird work on one private server. main starts
// that server fresh, opens the application's main connection and session, then opens a second
// QIBASE connection that raw() hands to the peer measurements. Each benchmark passes its round
// number to rp::bench::inTurn with our step and the raw step as lambdas, checks the window's
// outcome afterwards, and adds the pair to a global Ratio. After the runs both connections are
// closed and only the ratios that collected rounds are printed, with CPU and history medians
// beside them.
const QString kState = QStringLiteral(RP_BENCH_STATE);

// Both the server launcher and the two connections use this address, so RP_BENCH_HOST moves all of
// them together.
QString host()
{
    return rp::bench::PrivateServer::host(u"127.0.0.18"_s);
}

// Nanoseconds to milliseconds as a double: 2,500,000 ns gives 2.5.
double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// A function-local static, so every benchmark shares the connection main assigns here; it stays
// invalid until then, and main empties it again before removeDatabase.
QSqlDatabase &raw()
{
    static QSqlDatabase db;
    return db;
}

// Callers return right after this, so a failing round adds nothing to the ratios.
void failed(benchmark::State &state, const QString &what)
{
    state.SkipWithError(qPrintable(what));
}

// The rounds' ratios, and what is shown beside them.
rp::bench::Ratio g_open, g_openFrame, g_lookup, g_save;
// Samples printed only as medians after the run; they feed no ratio.
std::vector<double> g_historyMs, g_openCpu;

// The time this thread has run: on a shared machine the wall clock also
// counts the time other programs had the processor.
double threadCpuMs()
{
    // The calling thread's CPU clock, so time the scheduler gave other programs is left out.
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // One second and 500,000 ns gives 1000.5 ms.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// --- Opening ---------------------------------------------------------------------

double rawNumbering()
{
    // Times one numbering call in its own transaction, committed. The value is read and converted
    // as a caller would, then dropped; BM_IntakeOpen subtracts this time for the frame ratio.
    QElapsedTimer t;
    t.start();
    raw().transaction();
    QSqlQuery q(raw());
    q.exec(u"select id from get_n_nakl('PRIYOM_GEN')"_s);
    q.next();
    q.value(0).toLongLong();
    q.finish();
    raw().commit();
    return ms(t);
}

double rawListRows(int *rows)
{
    // The four lists the intake window fills; each statement runs in one transaction that is
    // committed at the end.
    static const QStringList statements{u"select name from tovar_type where viddil_cod = 1"_s, u"select name from tovar_model"_s,
                                        u"select name from tovar_list"_s, u"select name from firma_prod"_s};
    QElapsedTimer t;
    t.start();
    raw().transaction();
    int n = 0;
    for (const QString &sql : statements) {
        QSqlQuery q(raw());
        // Forward-only keeps QSqlQuery from caching rows for scrolling back.
        q.setForwardOnly(true);
        q.exec(sql);
        while (q.next()) {
            const QString name = q.value(0).toString();
            // Only non-empty names are counted; the last round's count becomes the list_rows
            // counter.
            n += !name.isEmpty();
        }
    }
    raw().commit();
    *rows = n;
    return ms(t);
}

void BM_IntakeOpen(benchmark::State &state)
{
    int rows = 0;
    int round = 0;
    for (auto _ : state) {
        double ours = 0, numbering = 0, peer = 0;
        bool opened = false;
        // The round number goes to inTurn so the order of the three steps changes between rounds.
        rp::bench::inTurn(round++, {[&] {
                                        QElapsedTimer t;
                                        t.start();
                                        const double cpu0 = threadCpuMs();
                                        auto w = std::make_unique<TPriyomF>();
                                        w->show();
                                        // grab() forces a paint, so painting is inside the timed
                                        // span; a null pixmap counts as not opened.
                                        const QPixmap painted = w->grab();
                                        // CPU time covers construction, show and grab only, not
                                        // the teardown below.
                                        g_openCpu.push_back(threadCpuMs() - cpu0);
                                        ours = ms(t);
                                        opened = !w->e_n_nakl->text().isEmpty() && !painted.isNull();
                                        // Destruction and the event flush fall after ours was
                                        // read, so they are not timed but leave no pending events
                                        // for the next round.
                                        w.reset();
                                        QApplication::processEvents();
                                    },
                                    [&] { numbering = rawNumbering(); }, [&] { peer = rawListRows(&rows); }});
        // Checked after every step has run, so a failed open still leaves the round's order
        // intact.
        if (!opened)
            return failed(state, u"the window did not open"_s);
        g_open.add(ours, peer);
        // With ours at 30 ms and numbering at 5 ms this adds 25 / 16.7, about 1.50 frames.
        g_openFrame.add(ours - numbering, 16.7);
        // Manual time wants seconds: 30 ms gives 0.030.
        state.SetIterationTime(ours / 1000);
    }
    state.counters["list_rows"] = rows;
}

// --- IMEI lookup ---------------------------------------------------------------------

QStringList generatedImeis(int n)
{
    // Takes stored 8-character values beginning with '9', newest first, and turns each into a full
    // IMEI.
    QStringList out;
    QSqlQuery q(raw());
    raw().transaction();
    q.prepare(u"select first (:n) ime from imetable where ime starting with '9' and char_length(ime) = 8 order by id desc"_s);
    q.bindValue(u":n"_s, n);
    q.exec();
    while (q.next()) {
        // 8 stored characters plus 6 fixed digits make 14; the Luhn digit below makes 15.
        const QString body = q.value(0).toString() + u"123456"_s;
        out << body + QString::number(luhnDigit(body));
    }
    raw().commit();
    return out;
}

void BM_ImeiLookup(benchmark::State &state)
{
    // One more than the rounds: the last IMEI goes to the warm-up lookup, and rounds cycle over
    // the rest.
    const QStringList imeis = generatedImeis(int(state.max_iterations) + 1);
    // At least two are needed, otherwise the modulus below would be zero.
    if (imeis.size() < 2)
        return failed(state, u"no generated prefixes"_s);
    auto w = std::make_unique<TPriyomF>();
    w->show();
    QApplication::processEvents();
    // Prepared once, so each raw round only binds, runs and fetches.
    QSqlQuery peer(raw());
    peer.prepare(u"select tl.name as tlname,tm.name as tmname,tt.name as ttname from tovar_list tl,tovar_model tm, "
                 "tovar_type tt where tt.id=tl.type_cod and tm.id=tl.model_cod and tl.id=(select tovar_cod from "
                 "imetable where ime = :ime)"_s);
    // sendEvent delivers Return synchronously, so the whole lookup runs inside the timed call.
    auto enter = [&](const QString &imei) {
        w->e_ime->setText(imei);
        w->e_ime->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w->e_ime, &press);
    };
    enter(imeis.last()); // the first lookup builds the model list's index
    int round = 0;
    for (auto _ : state) {
        // With 61 IMEIs the rounds use indexes 0 to 59, never the warm-up's one.
        const QString imei = imeis[round % (imeis.size() - 1)];
        double ours = 0, rawTime = 0;
        QStringList found;
        rp::bench::inTurn(round++, {[&] {
                                        QElapsedTimer t;
                                        t.start();
                                        enter(imei);
                                        ours = ms(t);
                                        // The device's history follows once the lookup's result shows.
                                        t.restart();
                                        // Timed separately into g_historyMs, not counted in ours.
                                        QApplication::processEvents();
                                        g_historyMs.push_back(ms(t));
                                    },
                                    [&] {
                                        QElapsedTimer t;
                                        t.start();
                                        raw().transaction();
                                        // The 6-character prefix is tried first and the loop stops
                                        // at the first row, as the window's lookup does per the
                                        // header.
                                        for (int length : {6, 8}) {
                                            peer.bindValue(u":ime"_s, imei.left(length));
                                            peer.exec();
                                            if (peer.next()) {
                                                found << peer.value(0).toString() << peer.value(1).toString()
                                                      << peer.value(2).toString();
                                                break;
                                            }
                                        }
                                        // Releases the open result set before the commit.
                                        peer.finish();
                                        raw().commit();
                                        rawTime = ms(t);
                                    }});
        if (w->Mark() != ImeiMark::Found || w->cb_tovar->currentText().isEmpty())
            return failed(state, u"the lookup found nothing"_s);
        // The raw row's tovar_list name must equal the product the window selected.
        if (found.value(0) != w->cb_tovar->currentText())
            return failed(state, u"the raw lookup differs"_s);
        g_lookup.add(ours, rawTime);
        state.SetIterationTime(ours / 1000);
    }
}

// --- Save ----------------------------------------------------------------------------

void fill(TPriyomF &w, const QString &imei)
{
    w.e_ime->setText(imei);
    // The lookup result is set directly, so the save round does not repeat a lookup.
    w.SelectLookupResult(ImeiModel{u"Nokia 6300"_s, u"Nokia"_s, u"Мобільний телефон"_s});
    w.SetMark(ImeiMark::Found);
    w.e_serial->setText(u"SN-"_s + imei.right(6));
    w.e_client->setText(u"Дем'янчук Ігор"_s);
    w.e_telefon->setText(u"067 123 45 67"_s);
    w.m_adres->setPlainText(u"м. Київ\nвул. Хрещатик, 1"_s);
    w.m_nespravnist->setPlainText(u"Не вмикається"_s);
    w.m_comment2->setPlainText(u"подряпини"_s);
    // Checks items 0 and 4; the completeness list must have at least five items.
    w.clb_complect->item(0)->setCheckState(Qt::Checked);
    w.clb_complect->item(4)->setCheckState(Qt::Checked);
}

void BM_IntakeSave(benchmark::State &state)
{
    // The peer's insert: the same 94 columns, every value bound, prepared once.
    QStringList marks;
    // One placeholder per column; values below must keep the same count and order, since they are
    // bound by position.
    for (int c = 0; c < 94; ++c)
        marks << u"?"_s;
    QSqlQuery peer(raw());
    if (!peer.prepare(u"INSERT INTO OPERATE (ID,DATA, DATA2, OPERCODE, N_NAKL, N_NAKL2, TOVAR_COD, IME, SERIAL, CLIENT_NAME, "
                      "PRIYOM_COD, PRIYOM_COD2, CREATE_DATA, CREATOR_NAME, LAST_UPDATE, LAST_USER_NAME, IS_GAR, SUMA, SUMA2, "
                      "CAHE, COMMENT, COMMENT2, COMMENT3, COMMENT4, IS_EXEC, KILKIST, IS_PIDPYS, PIDPYS_NAME, PIDPYS_DATA, "
                      "KURS, MSN, DATACREATE, DATAPRODAG, CUSTCOMPL_COD, PROBLEM_COD, PROBLEM_COD2, REPAIR_COD, REPAIR_COD2, "
                      "WORKTIME, MOTOROLA1, MOTOROLA2, FAILURE_COD, ROBOTA, REPAIRTYPE, SKLAD_COD, BG_COD, AB_COD, "
                      "IS_PROPLAT, IS_CONFIRM, IS_WAIT, IS_IMPORT, OUT_GAR, PRYCHYNA, PRYCHYNA2, DATAR, DATAR2, IMER, "
                      "SERIALR, PRIYOM_CODR, IS_EXECR, MSNR, STATE, COMMENTR, COMMENT2R, DATAV, DATA2V, PRIYOM_CODV, "
                      "COMMENTV, COMMENT2V, IS_EXECV, PRYCHYNAV, LAST_UPDATER, LAST_UPDATEV, LAST_USER_NAMER, "
                      "LAST_USER_NAMEV, SUMAV, VIDDIL_COD, IS_BLOCK, BLOCK_USER, BLOCK_DATA, ICHANGE, CH_COUNT, "
                      "CH_BLOCK_COUNT, CARTKA_COD, N_RAH, IS_TERM, SUM_TERM, DIAGNOZ_TIME, REMONT_TIME, POVTOR_STATUS, "
                      "REGION_USER_OUT, REGION_USER_IN,EDIT_OWNER,OWNER_LIST) VALUES("_s
                      + marks.join(u',') + u")"_s))
        return failed(state, peer.lastError().text());
    // Receipt preview is built but its window handler does nothing.
    report::PreviewWindow::setShowHandler([](report::PreviewWindow &) {});
    // A save that asks or refuses would wait for an answer: it is a failure here.
    QString asked;
    // Any question or refusal is recorded and answered No; the check after the round treats a
    // recorded text as failure.
    setMessageHandler([&](const MessageRequest &r) {
        asked = r.text;
        return MsgResult::No;
    });

    const QStringList imeis = generatedImeis(int(state.max_iterations) + 1);
    int i = 0;
    for (auto _ : state) {
        // No warm-up is reserved here, so rounds cycle over all fetched IMEIs.
        const QString imei = imeis[i % imeis.size()];
        ++i;
        auto w = std::make_unique<TPriyomF>();
        fill(*w, imei);
        // Read before Save; the peer row adds 1,000,000,000 to it, so 123 becomes 1000000123 and
        // never meets ours.
        const QString number = w->e_n_nakl->text();
        const IntakeFields f = w->Fields();

        // The peer's row must not be an open intake of our IMEI: ours would
        // then meet the duplicate question.
        const QString peerBody = imei.left(8) + u"654321"_s;
        const QString peerImei = peerBody + QString::number(luhnDigit(peerBody));
        grid::TAddFields af;
        collectAddFields(af, f);
        const UserContext &uc = userContext();
        const QDateTime now = QDateTime::currentDateTime();
        const QVariant null;
        // Values taken from the window's Fields and the session, in the order of the column list
        // above.
        const QVariantList values{
            0, now, null, 1, number.toLongLong() + 1000000000LL, null, 1, peerImei, f.serial, f.pointName,
            uc.USER_CLIENT_ID.toLongLong(), 0, now, u"REGION"_s, null, null, 0, 0.0, 0.0, 0,
            u"RPortal.v3.8"_s, f.condition, completenessText(f.complect), af.Text(), 0, 0, 0, null, null, 1.0, f.msn,
            QDateTime(QDate(1980, 1, 1), QTime(0, 0)), f.saleDate, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, f.bgCod,
            f.abCod, 0, 0, 0, 0, 0, 0, 0, null, null, null, null, 0, 0, null, 0, null, null, null, null, 0, null,
            null, 0, 0, null, null, null, null, 0.0, 1, 0, null, null, 0, 1, 0, null, null, 0, 0.0, 0, 0, 0, 0,
            uc.ID.toLongLong(), uc.DB_COD, ownerList(uc.DB_COD)};

        double ours = 0, rawSave = 0;
        bool inserted = false;
        // i was already incremented, so the first round passes 1 to inTurn.
        rp::bench::inTurn(i, {[&] {
                                  QElapsedTimer t;
                                  t.start();
                                  w->Save();
                                  ours = ms(t);
                              },
                              [&] {
                                  // Without a transaction of its own the driver commits each insert.
                                  QElapsedTimer t;
                                  t.start();
                                  for (int c = 0; c < values.size(); ++c)
                                      peer.bindValue(c, values[c]);
                                  inserted = peer.exec();
                                  rawSave = ms(t);
                              }});
        // Save must accept the dialog without any message having been raised.
        if (w->result() != QDialog::Accepted || !asked.isEmpty())
            return failed(state, u"the save did not go through: "_s + asked);
        if (!inserted)
            return failed(state, peer.lastError().text());
        g_save.add(ours, rawSave);
        state.SetIterationTime(ours / 1000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // A non-numeric RP_BENCH_MODELS reads as 0.
    const int models = qEnvironmentVariableIsSet("RP_BENCH_MODELS") ? qEnvironmentVariableIntValue("RP_BENCH_MODELS") : 50000;
    // Started fresh for the run, stopped when it ends.
    rp::bench::PrivateServer server(kState, host());
    // fresh=true rebuilds the database from the test fixture every run before gendata adds the
    // models.
    if (!server.start({rp::bench::PrivateServer::sourceFile(u"tests/fixtures/data.sql"_s)}, true)
        || !server.generate({u"--models"_s, QString::number(models)}))
        return 1;
    try {
        db::Connection::main().open(host());
        UserContext &uc = userContext();
        uc.PROGRAM_VERSION = kProgramVersion;
        // A refused login ends the run with no message printed.
        if (!session::loadAccount(u"DEMO"_s, u"demo123"_s, uc))
            return 1;
        session::loadOwnClientRow(uc);
        // Dictionaries load as at login; the open benchmark's lists read from them.
        loadDictionaries();
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    // A second, named connection, separate from the application's main one, so the peer's
    // transactions do not touch the window's.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"raw"_s);
    db.setHostName(host());
    db.setPort(4050);
    db.setDatabaseName(u"D:\\BASARV\\BASA\\BASA.GDB"_s);
    db.setUserName(u"SYSDBA"_s);
    // Read from the state folder the launcher just filled; empty if the file is missing, and then
    // open fails below.
    db.setPassword(server.sysdbaPassword());
    db.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8;ISC_DPB_SQL_DIALECT=3"_s);
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    // Copies the handle into the shared static that every peer step uses.
    raw() = db;

    // Manual time makes the reported figure our step only; roundCount gives the round count, with
    // 15, 60 and 25 as the defaults.
    benchmark::RegisterBenchmark("BM_IntakeOpen", BM_IntakeOpen)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rp::bench::roundCount(15));
    benchmark::RegisterBenchmark("BM_ImeiLookup", BM_ImeiLookup)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(rp::bench::roundCount(60));
    benchmark::RegisterBenchmark("BM_IntakeSave", BM_IntakeSave)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rp::bench::roundCount(25));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Every QSqlDatabase copy is released first, since removeDatabase expects no live handle to
    // the name.
    raw() = QSqlDatabase();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"raw"_s);
    db::Connection::main().close();
    // Exit 1 only when none of the three benchmarks recorded a round.
    if (!g_open.rounds() && !g_lookup.rounds() && !g_save.rounds())
        return 1;
    // The sum of the four dictionaries' row counts after the run.
    std::printf("models %d, list rows %d\n", models,
                ModelDict().RowCount() + ManufacturerDict().RowCount() + DeviceTypeDict().RowCount()
                    + SellerFirmDict().RowCount());
    if (!g_openCpu.empty())
        std::printf("opening on the window's thread: %.2f ms of processor time (median), %.3f of a 60 Hz frame\n",
                    rp::bench::median(g_openCpu), rp::bench::median(g_openCpu) / 16.7);
    if (!g_historyMs.empty())
        std::printf("the history panel after a lookup: %.2f ms (median)\n", rp::bench::median(g_historyMs));
    rp::bench::Summary summary;
    // The frame ratio is printed only together with the open ratio, since both come from the same
    // rounds.
    if (g_open.rounds()) {
        summary.ratio("intake_open_ratio", g_open);
        summary.ratio("intake_open_frame_ratio", g_openFrame);
    }
    if (g_lookup.rounds())
        summary.ratio("imei_lookup_ratio", g_lookup);
    if (g_save.rounds())
        summary.ratio("intake_save_ratio", g_save);
    summary.print();
    return 0;
}
