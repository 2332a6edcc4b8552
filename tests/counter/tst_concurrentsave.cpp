// Two clients saving intakes at the same moment, each on its own connection
// as its own user, through the intake window's save: every intake is stored
// once under a number of its own, nothing is lost.

#include "counter/intakefields.h"
#include "counter/intakestore.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "platform/clock.h"
#include "session/account.h"
#include "session/usercontext.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace rp;
using namespace rp::counter;

namespace {

// What one client did.
struct Client
{
    test::Account account;
    QList<qint64> numbers; // as taken, each saved
    QString failure;
    qint64 firstSaveMs = -1; // since the start
    qint64 lastSaveMs = -1;
};

// Saves `count` intakes as the account, on a connection of its own on this
// thread, as the intake window does: a number, then the "Автодрук" save.
void saveIntakes(Client &client, int count, int clientNo, const QString &model, std::atomic<int> &ready,
                 const QElapsedTimer &clock)
{
    try {
        db::Connection connection(u"client"_s + QString::number(clientNo));
        connection.open(test::serverHost());
        db::Connection::ScopedMain main(connection);
        UserContext context;
        ScopedUserContext scoped(context);
        if (!session::loadAccount(client.account.login, client.account.password, context))
            throw Error(u"no account"_s);
        session::loadOwnClientRow(context);
        context.PROGRAM_VERSION = kProgramVersion;
        IntakeSaver saver(connection);
        // Both start together.
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        for (int i = 0; i < count; ++i) {
            const qint64 number = takeIntakeNumber(connection);
            IntakeFields f;
            f.orderNumber = QString::number(number);
            f.type = u"Мобільний телефон"_s;
            f.manufacturer = u"Nokia"_s;
            f.model = model;
            f.warranty = warrantyItem(0);
            f.payment = paymentItems().first();
            // Each device its own IMEI, so the duplicate test lets all pass.
            f.imei = u"77%1%2"_s.arg(clientNo).arg(number, 12, 10, QLatin1Char('0'));
            f.mark = ImeiMark::Found;
            f.pointName = context.NAME;
            f.complect = {completenessItems().first()};
            f.client = u"Клієнт %1"_s.arg(number);
            f.telefon = u"0501234567"_s;
            f.adres = u"Київ"_s;
            f.nespravnist = u"Не вмикається"_s;
            grid::TAddFields fields;
            const SaveOutcome out = saver.Save(f, fields, true, context, Clock::now());
            if (out.kind != SaveOutcome::Saved)
                throw Error(u"intake %1 not saved: %2 %3"_s.arg(number).arg(int(out.kind)).arg(out.checkLines.join(u'|')));
            client.numbers << number;
            client.lastSaveMs = clock.elapsed();
            if (client.firstSaveMs < 0)
                client.firstSaveMs = client.lastSaveMs;
        }
    } catch (const Error &e) {
        client.failure = e.message();
        ++ready; // never leave the other waiting
    }
}

} // namespace

class TstConcurrentSave : public QObject
{
    Q_OBJECT

private slots:
    void twoClientsSaveAThousandIntakesEach()
    {
        constexpr int kEach = 1000;
        test::NewOperations newRows;
        const QString model = test::adminValue(u"select name from tovar_list where id = 1"_s).toString();
        QVERIFY(!model.isEmpty());
        Client clients[2];
        for (Client &c : clients)
            c.account = test::makeAccount();

        std::atomic<int> ready{0};
        QElapsedTimer clock;
        clock.start();
        std::thread a([&] { saveIntakes(clients[0], kEach, 1, model, ready, clock); });
        std::thread b([&] { saveIntakes(clients[1], kEach, 2, model, ready, clock); });
        a.join();
        b.join();

        QSet<qint64> taken;
        for (const Client &c : clients) {
            QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
            QCOMPARE(c.numbers.size(), kEach);
            for (qsizetype i = 1; i < c.numbers.size(); ++i)
                QVERIFY(c.numbers[i] > c.numbers[i - 1]);
            for (qint64 n : c.numbers)
                taken.insert(n);
        }
        // The saves really ran side by side, not one client after the other.
        QVERIFY(clients[0].firstSaveMs < clients[1].lastSaveMs && clients[1].firstSaveMs < clients[0].lastSaveMs);
        QCOMPARE(taken.size(), 2 * kEach);

        for (const Client &c : clients) {
            const QList<QVariantList> rows = test::adminRows(
                u"select n_nakl, ime, region_user_in from operate where opercode = 1 and region_user_in = :user order by n_nakl"_s,
                {{u"user"_s, c.account.id}});
            QCOMPARE(rows.size(), kEach);
            QList<qint64> stored;
            for (const QVariantList &r : rows)
                stored << r[0].toLongLong();
            QCOMPARE(stored, c.numbers);
        }
        // Each number once in the whole table.
        QCOMPARE(test::adminValue(u"select count(*) from operate where opercode = 1 and n_nakl between :lo and :hi"_s,
                                  {{u"lo"_s, *std::min_element(taken.begin(), taken.end())},
                                   {u"hi"_s, *std::max_element(taken.begin(), taken.end())}})
                     .toLongLong(),
                 qint64(2 * kEach));
        QCOMPARE(test::adminValue(u"select count(distinct n_nakl) from operate where opercode = 1 and region_user_in in (:a, :b)"_s,
                                  {{u"a"_s, clients[0].account.id}, {u"b"_s, clients[1].account.id}})
                     .toLongLong(),
                 qint64(2 * kEach));
        newRows.drop();
    }
};

QTEST_GUILESS_MAIN(TstConcurrentSave)
#include "tst_concurrentsave.moc"
