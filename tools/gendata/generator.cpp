/*
 * Fills a service database with synthetic rows inside one transaction: it reads reference rows
 * (makers, device types, models with their IMEI prefixes, points, active accounts, engineers, a
 * service centre and reasons), then adds models, intake operations, the shipment lists, invoices
 * and reports that carry those intakes, and login history, each only when its option count is
 * positive. Generator keeps the seeded random source and the loaded references, and each add step
 * both reads and extends them, so models added first can be picked by the intakes that follow.
 * Keys come from blocks of generator values reserved in advance, and rows go through BlockBatch,
 * which packs many inserts into one EXECUTE BLOCK and must be flushed after the last row. Counts
 * reports how many rows of each kind were written.
 */
#include "tools/gendata/generator.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace rp::gendata {

namespace {

using db::Connection;
using db::DbError;
using db::Query;

// Written as the last date (data2v_region) of every intake that was not handed out.
const QDateTime kZeroDate(QDate(1899, 12, 30), QTime(0, 0));
// Days after the intake by which the point has confirmed the invoice that
// brought the device back.
constexpr int kConfirmedAfter = 14;
// Separates lines inside multi-line text values and the key=value lines of the additional fields.
const QString kCrLf = u"\r\n"_s;

// A point, a client row of type 1; its name is written as client_name of its intakes and lists.
struct Point
{
    qint64 id;
    QString name;
};

// An active account: its ID, the point ID it belongs to (client_cod), and dbCod from the databases
// row named by its db_name, or 1 when that lookup is null.
struct User
{
    qint64 id;
    qint64 point;
    qint64 ownClient; // the CLIENT row of the account's FIO, 0 when there is none
    qint64 dbCod;
};

// A model and the IME of one imetable row that refers to it, used as the IMEI prefix; an empty
// prefix makes the IMEI start with 35.
struct Model
{
    qint64 id;
    QString name;
    QString prefix;
};

// An intake planned in memory before anything is written: addOperations derives every field from
// its age and random draws, the insert reads them, and addLists groups the same list by point.
struct Operation
{
    qint64 id = 0;
    qint64 number = 0;
    QDateTime taken;
    int point = 0; // index into the points
    int user = 0;  // index into the users
    int model = 0; // index into the models
    // 0 under 3 days old, 1 from 3 to under 10 days, 2 from 10 days on.
    int state = 0;
    int execr = 0;
    int execv = 0;
    // 0, 2 or 3 with chances 10, 7 and 3 in 20; outGar can be 1 only when gar is not 0.
    int gar = 0;
    int outGar = 0;
    bool handed = false;
    bool paid = false;
    bool invoiceConfirmed = false; // back on an invoice whose receipt the point has confirmed
    // Nonzero only when gar is 0 or outGar is set.
    double sumav = 0;
};

// One statement prepared once and run for every row with positional values.
class Batch
{
public:
    Batch(Connection &c, const QString &sql)
        : m_query(c, sql)
    {
    }
    // Binds by position 0..n-1, so values must match the statement's placeholders in number and
    // order.
    void run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bind(i, values[i]);
        m_query.exec();
    }

private:
    Query m_query;
};

// Rows of one insert gathered into EXECUTE BLOCKs of rowsPerBlock rows, so a
// round trip to the server carries many rows; the rest goes row by row.
class BlockBatch
{
public:
    // m_single prepares the plain insert for leftover rows, m_block the EXECUTE BLOCK holding
    // rowsPerBlock copies of it; m_width is the number of values per row.
    BlockBatch(Connection &c, const QString &insert, const QStringList &types, int rowsPerBlock)
        : m_single(c, insert)
        , m_block(c, block(insert, types, rowsPerBlock))
        , m_width(types.size())
        , m_rows(rowsPerBlock)
    {
    }
    // Each call must pass exactly m_width values, one row; with 4 types and 50 rows per block, the
    // block runs when 200 values are pending and the buffer empties.
    void run(const QVariantList &values)
    {
        m_pending += values;
        if (m_pending.size() == m_width * m_rows) {
            m_block.run(m_pending);
            m_pending.clear();
        }
    }
    // Must be called after the last run, or up to rowsPerBlock - 1 rows stay unwritten; does
    // nothing when none are pending.
    void flush()
    {
        for (int i = 0; i < m_pending.size(); i += m_width)
            m_single.run(m_pending.mid(i, m_width));
        m_pending.clear();
    }

private:
    // Gives each ? of each row copy, left to right, a typed block parameter pR_I; for "values (?,
    // ?)" with two integer types and 2 rows the result is "execute block (p0_0 integer = ?, p0_1
    // integer = ?, p1_0 integer = ?, p1_1 integer = ?) as begin" followed by the insert with
    // (:p0_0, :p0_1), the insert with (:p1_0, :p1_1), and "end".
    static QString block(const QString &insert, const QStringList &types, int rows)
    {
        QStringList params;
        QString body;
        for (int r = 0; r < rows; ++r) {
            QString row = insert;
            for (int i = 0; i < types.size(); ++i) {
                const QString name = u"p%1_%2"_s.arg(r).arg(i);
                params << name + QLatin1Char(' ') + types[i] + u" = ?"_s;
                row.replace(row.indexOf(QLatin1Char('?')), 1, QLatin1Char(':') + name);
            }
            body += row + u";\n"_s;
        }
        return u"execute block ("_s + params.join(u", "_s) + u") as begin\n"_s + body
               + u"end"_s;
    }
    Batch m_single;
    Batch m_block;
    int m_width;
    int m_rows;
    // Values of rows not sent yet, always fewer than m_width * m_rows between calls.
    QVariantList m_pending;
};

// Reserves n values of a generator at once; returns the first.
qint64 reserve(Connection &c, const QString &generator, qint64 n)
{
    Query q(c, u"select gen_id(%1, %2) from rdb$database"_s.arg(generator).arg(n));
    q.exec();
    q.next();
    // gen_id advances the generator by n and returns its new value, so the first reserved value is
    // that minus n plus 1: at 100 with n = 5 it returns 105 and the caller uses 101 to 105.
    return q.value(0).toLongLong() - n + 1;
}

// Appends the Luhn check digit: counting from the rightmost digit, the first and every second
// digit are doubled (minus 9 when above 9) and the check digit brings the sum to a multiple of 10;
// "00000000000007" gives 14 - 9 = 5, check 5, "000000000000075".
QString luhn(const QString &digits14)
{
    int total = 0;
    for (int k = 0; k < digits14.size(); ++k) {
        int d = digits14.at(digits14.size() - 1 - k).digitValue();
        if (k % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        total += d;
    }
    return digits14 + QString::number((10 - total % 10) % 10);
}

QString withBreaks(const QString &value)
{
    // The additional fields keep a line break inside a value as byte 164 and a blank.
    QString v = value;
    // "a\r\nb" becomes "a", the U+00A4 sign, a blank and "b", so the value stays on one key=value
    // line.
    return v.replace(kCrLf, u"\u00a4 "_s);
}

// Pools for the customer name, address and complaint of generated intakes.
const QStringList kSurnames = {u"Іваненко"_s, u"Мельничук"_s, u"Кравець"_s,
                               u"Савченко"_s, u"Д'яченко"_s, u"Тимошенко"_s,
                               u"Гуменюк"_s, u"Пономаренко"_s, u"Олійник"_s,
                               u"Захарченко"_s, u"Руденко"_s, u"Коваль"_s};
const QStringList kNames = {u"Петро"_s, u"Ганна"_s, u"Олег"_s,
                            u"Людмила"_s, u"Юрій"_s, u"Ірина"_s,
                            u"Василь"_s, u"Аліна"_s, u"Віктор"_s,
                            u"Марина"_s, u"Тарас"_s, u"Софія"_s};
const QStringList kStreets = {u"вул. Саксаганського"_s, u"просп. Перемоги"_s,
                              u"вул. Антоновича"_s, u"вул. Межигірська"_s,
                              u"бульв. Лесі Українки"_s, u"вул. Велика Житомирська"_s};
const QStringList kComplaints = {u"Не вмикається"_s, u"Не заряджається"_s,
                                 u"Розбитий дисплей"_s, u"Не чути співрозмовника"_s,
                                 u"Не бачить SIM-картку"_s, u"Зависає"_s,
                                 u"Потрапила волога"_s, u"Не працює камера"_s};

// One instance serves one run: the add steps append to m_models and accumulate m_counts.
class Generator
{
public:
    // Seeding m_rnd from o.seed repeats the random choices for the same seed and the same
    // reference rows; dates still follow the current time.
    Generator(Connection &c, const Options &o, const std::function<void(const QString &)> &progress)
        : m_c(c)
        , m_o(o)
        , m_progress(progress)
        , m_rnd(o.seed)
    {
    }

    // The transaction starts before any read and nothing here commits it; models are added before
    // operations so new models can be picked for intakes.
    Counts run()
    {
        m_c.startTransaction();
        loadReferences();
        if (m_o.models > 0)
            addModels();
        if (m_o.operations > 0)
            addOperations();
        if (m_o.history > 0)
            addHistory();
        return m_counts;
    }

private:
    // Uniform over 0..n-1; n must be at least 1, so callers check their lists for emptiness first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rnd); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rnd); }
    // Leading zeros are kept, e.g. digits(3) may give "047".
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + pick(10));
        return s;
    }
    void say(const QString &text)
    {
        if (m_progress)
            m_progress(text);
    }

    // Every reference list is read in ID order, so with the same rows and seed the same picks
    // recur.
    void loadReferences()
    {
        Query makers(m_c, u"select id, name from tovar_model order by id"_s);
        makers.exec();
        while (makers.next())
            m_makers.append({makers.integer(u"ID"_s), makers.text(u"NAME"_s)});
        Query types(m_c, u"select id from tovar_type where viddil_cod = 1 order by id"_s);
        types.exec();
        while (types.next())
            m_types.append(types.integer(u"ID"_s));
        Query models(m_c, u"select tl.id, tl.name, (select first 1 i.ime from imetable i where i.tovar_cod = tl.id) as ime "
                                         "from tovar_list tl order by tl.id"_s);
        models.exec();
        while (models.next())
            m_models.append({models.integer(u"ID"_s), models.text(u"NAME"_s),
                             models.text(u"IME"_s)});
        Query points(m_c, u"select id, name from client where client_type = 1 order by id"_s);
        points.exec();
        while (points.next())
            m_points.append({points.integer(u"ID"_s), points.text(u"NAME"_s)});
        // own is the first client whose name equals the account's fio; cod is the databases code
        // for the account's db_name.
        Query users(m_c, u"select r.id, r.client_cod, (select first 1 c.id from client c where c.name = r.fio) as own, "
            "(select first 1 d.cod from databases d where d.name = r.db_name) as cod "
            "from region_user r where r.is_active = 1 order by r.id"_s);
        users.exec();
        while (users.next()) {
            // With an account set, only that account is loaded, so every intake and login uses it.
            if (m_o.account > 0 && users.integer(u"ID"_s) != m_o.account)
                continue;
            m_users.append({users.integer(u"ID"_s), users.integer(u"CLIENT_COD"_s),
                            users.integer(u"OWN"_s),
                            users.isNull(u"COD"_s) ? 1 : users.integer(u"COD"_s)});
        }
        Query engineers(m_c, u"select id from client where client_type = 2 order by id"_s);
        engineers.exec();
        while (engineers.next())
            m_engineers.append(engineers.integer(u"ID"_s));
        Query centre(m_c, u"select first 1 id from client where client_type = 4 order by id"_s);
        centre.exec();
        // The first client of type 4; without one the first engineer, and 0 when there are none.
        m_serviceCentre = centre.next() ? centre.integer(u"ID"_s) : (m_engineers.isEmpty() ? 0 : m_engineers.first());
        Query reasons(m_c, u"select id, ptype from prychyna order by id"_s);
        reasons.exec();
        while (reasons.next())
            (reasons.integer(u"PTYPE"_s) == 2 ? m_failReasons : m_doneReasons)
                .append(reasons.integer(u"ID"_s));

        // Maps a point's index to the indexes of its accounts; points without an active account
        // get no entry and no intakes.
        for (int u = 0; u < m_users.size(); ++u)
            for (int p = 0; p < m_points.size(); ++p)
                if (m_points[p].id == m_users[u].point)
                    m_usersOfPoint[p].append(u);
        // When no model exists yet and new ones are requested, missing makers or types fail the
        // run before any insert.
        if (m_models.isEmpty() && m_o.models > 0 && (m_makers.isEmpty() || m_types.isEmpty()))
            throw DbError(u"Немає виробників або типів пристроїв для нових моделей"_s);
    }

    void addModels()
    {
        if (m_makers.isEmpty() || m_types.isEmpty())
            throw DbError(u"Немає виробників або типів пристроїв для нових моделей"_s);
        say(u"Моделі: %1"_s.arg(m_o.models));
        // Model i gets ID firstId + i and its imetable row firstPrefix + i.
        const qint64 firstId = reserve(m_c, u"tovar_list_gen"_s, m_o.models);
        const qint64 firstPrefix = reserve(m_c, u"imetable_gen"_s, m_o.models);
        BlockBatch model(m_c, u"insert into tovar_list (id, name, model_cod, type_cod) values (?, ?, ?, ?)"_s,
                         {u"integer"_s, u"varchar(100)"_s, u"integer"_s,
                          u"integer"_s},
                         50);
        BlockBatch prefix(m_c, u"insert into imetable (id, ime, tovar_cod, data, pcode, pcode2, ichange, "
                                              "last_update, last_user_name) values (?, ?, ?, ?, '', '', 0, ?, '')"_s,
                          {u"integer"_s, u"varchar(20)"_s, u"integer"_s,
                           u"timestamp"_s, u"timestamp"_s},
                          50);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < m_o.models; ++i) {
            const qint64 id = firstId + i;
            const auto &maker = m_makers[pick(m_makers.size())];
            const QString name = u"%1 GX-%2"_s.arg(maker.name).arg(id);
            // Prefixes of generated models start with 9, which no real TAC
            // of the demo uses; the model's ID keeps them unique.
            const QString ime = u"9%1"_s.arg(id % 10000000, 7, 10, QLatin1Char('0'));
            model.run({id, name, maker.id, m_types[pick(m_types.size())]});
            prefix.run({firstPrefix + i, ime, id, now, now});
            // Appended so addOperations can pick the new model.
            m_models.append({id, name, ime});
        }
        model.flush();
        prefix.flush();
        m_counts.models = m_o.models;
        m_counts.prefixes = m_o.models;
    }

    // Builds key=value lines joined by CRLF with a trailing CRLF; telefon is like "067 123 45 67"
    // after the leading 0, zakinchenya is 14 days after intake, vartist runs 500 to 7750 in steps
    // of 250.
    QString customerFields(const Operation &op)
    {
        const QString client = kSurnames[pick(kSurnames.size())] + QLatin1Char(' ') + kNames[pick(kNames.size())];
        const QString adres = u"м. Київ, %1, %2"_s.arg(kStreets[pick(kStreets.size())]).arg(1 + pick(120))
                              + kCrLf + u"кв. %1"_s.arg(1 + pick(200));
        QStringList lines{
            u"client="_s + client,
            u"telefon=0%1 %2 %3 %4"_s.arg(50 + pick(49)).arg(digits(3), digits(2), digits(2)),
            u"adres="_s + withBreaks(adres),
            u"nespravnist="_s + kComplaints[pick(kComplaints.size())],
            u"pobazanya="_s,
            u"zakinchenya="_s + op.taken.date().addDays(14).toString(u"dd.MM.yyyy"_s),
            u"vartist=%1"_s.arg(500 + pick(30) * 250),
            u"firma="_s, u"firma_adres="_s, u"firma_town="_s,
            u"firma_telefon="_s, u"mail="_s, u"fax="_s,
            u"when_simpt="_s, u"when_simpt_cod=0"_s,
            u"cod_www="_s + digits(3)};
        // Intakes with execr 2 or 3 also get the work and its price, 300 to 1250 in steps of 50.
        if (op.execr == 2 || op.execr == 3) {
            lines << u"worksize=Заміна дисплейного модуля"_s << u"worksize_cina=%1"_s.arg(300 + pick(20) * 50);
        }
        return lines.join(kCrLf) + kCrLf;
    }

    void addOperations()
    {
        // Only points with at least one loaded account take intakes.
        QList<int> usablePoints;
        for (int p = 0; p < m_points.size(); ++p)
            if (!m_usersOfPoint.value(p).isEmpty())
                usablePoints.append(p);
        if (usablePoints.isEmpty())
            throw DbError(u"Немає точки з активним обліковим записом для нових операцій"_s);
        if (m_models.isEmpty())
            throw DbError(u"Немає моделей для нових операцій"_s);

        const int n = m_o.operations;
        say(u"Операції: %1"_s.arg(n));
        const QDateTime now = QDateTime::currentDateTime();
        // Each intake lies a uniform number of seconds up to days * 86400 back from now; sorting
        // descending makes index 0 the oldest, so numbers and IDs, given in index order, grow with
        // intake time.
        const qint64 spanSecs = qint64(m_o.days) * 86400;
        QList<qint64> offsets(n);
        for (auto &s : offsets)
            s = std::uniform_int_distribution<qint64>(0, spanSecs)(m_rnd);
        std::sort(offsets.begin(), offsets.end(), std::greater<>());

        const qint64 firstNumber = reserve(m_c, u"priyom_gen"_s, n);
        const qint64 firstId = reserve(m_c, u"operate_gen"_s, n);
        QList<Operation> ops(n);
        for (int i = 0; i < n; ++i) {
            Operation &op = ops[i];
            op.id = firstId + i;
            op.number = firstNumber + i;
            op.taken = now.addSecs(-offsets[i]);
            // Drops milliseconds, so stored times are whole seconds.
            op.taken = op.taken.addMSecs(-op.taken.time().msec());
            op.point = usablePoints[pick(usablePoints.size())];
            const auto &users = m_usersOfPoint[op.point];
            op.user = users[pick(users.size())];
            op.model = pick(m_models.size());
            // An offset of 1,000,000 s is about 11.6 days: state 2, execr 1, invoice not yet
            // confirmed (under 14), so not handed out.
            const double age = offsets[i] / 86400.0;
            const int g = pick(20);
            op.gar = g < 10 ? 0 : (g < 17 ? 2 : 3);
            op.outGar = op.gar > 0 && chance(0.03) ? 1 : 0;
            if (age < 3) {
                op.state = 0;
            } else if (age < 10) {
                op.state = 1;
                op.execr = pick(6);
            } else if (age < 30) {
                // Back from repair; handed out only once the point has
                // confirmed the invoice it came back on.
                op.state = 2;
                op.execr = 1;
                op.execv = chance(0.8) ? 1 : 0;
                op.invoiceConfirmed = age >= kConfirmedAfter;
                op.handed = op.invoiceConfirmed && op.execv == 1 && chance(0.5);
            } else {
                op.state = 2;
                op.execr = 1;
                op.execv = 1;
                op.invoiceConfirmed = true;
                // Past 30 days the invoice is always confirmed and 97% are handed out.
                op.handed = chance(0.97);
            }
            // Charged 100 to 1990 in steps of 10.
            if (op.gar == 0 || op.outGar)
                op.sumav = 100 + pick(190) * 10;
            // Paid needs both a hand-out and a nonzero sum.
            op.paid = op.handed && op.sumav > 0;
        }

        // The declared widths hold what this generator writes, not the
        // columns' full widths: a block's parameters must fit in 64 KB.
        const QString i = u"integer"_s, t = u"timestamp"_s, m = u"numeric(15,2)"_s;
        const auto v = [](int n) { return u"varchar(%1)"_s.arg(n); };
        BlockBatch insert(m_c, u"insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, serial, client_name, priyom_cod, "
            "create_data, creator_name, is_gar, suma, suma2, cahe, comment, comment2, comment3, comment4, kurs, msn, "
            "datacreate, dataprodag, is_proplat, out_gar, prychyna, prychyna2, datar, datar2, imer, priyom_codr, "
            "is_execr, state, commentr, comment2r, datav, data2v, is_execv, sumav, viddil_cod, ch_count, "
            "region_user_out, region_user_in, edit_owner, owner_list, data2v_region, suma_all) "
            "values (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, 'region', ?, ?, 0, 0, ?, ?, ?, ?, 1, '', ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?)"_s,
            {i, t, i, i, v(30), v(50), v(150), i, t, i, m, v(100), v(100), v(100), v(1000), t, t, i, i, i, i, t, t, v(30),
             i, i, i, v(100), v(100), t, t, i, m, i, i, i, v(100), t, m},
            8);
        // Written for stage columns the intake has not reached.
        const QVariant null;
        // The same datacreate for every intake.
        const QDateTime made(QDate(1980, 1, 1), QTime(0, 0));
        for (int i = 0; i < n; ++i) {
            const Operation &op = ops[i];
            const Model &model = m_models[op.model];
            const User &user = m_users[op.user];
            // Prefix plus random digits make 14, and luhn adds the fifteenth.
            const QString prefix = model.prefix.isEmpty() ? QString(u"35"_s + digits(6)) : model.prefix;
            const QString imei = luhn(prefix + digits(14 - prefix.size()));
            const bool repaired = op.state >= 1;
            // A done reason only for finished repairs (execr 1), a failure reason only for outGar
            // ones, 0 otherwise or when the list is empty.
            const int reason = op.execr == 1 && !m_doneReasons.isEmpty() ? int(m_doneReasons[pick(m_doneReasons.size())]) : 0;
            const int failure = op.outGar && !m_failReasons.isEmpty() ? int(m_failReasons[pick(m_failReasons.size())]) : 0;
            // Values follow the placeholders in order; stage dates are the intake plus 2 days
            // (repair), 5 (finished), 8 (back), 10 (execv) and 11 (handed out), and the serial "R"
            // plus ten digits is written only under warranty.
            insert.run({
                op.id, op.taken, op.number, model.id, imei,
                op.gar ? u"R%1"_s.arg(digits(10)) : QString(QLatin1String("")),
                m_points[op.point].name, user.ownClient, op.taken, op.gar, op.sumav,
                u"RPortal.v3.8"_s, u"Потертості на корпусі"_s,
                QString(u"Термінал"_s + kCrLf + u"АБ"_s), customerFields(op),
                made, op.taken.addDays(-30 - pick(600)), op.paid ? 1 : 0, op.outGar, reason, failure,
                repaired ? QVariant(op.taken.addDays(2)) : null,
                op.execr == 1 ? QVariant(op.taken.addDays(5)) : null,
                repaired ? QVariant(imei) : null,
                repaired && !m_engineers.isEmpty() ? m_engineers[pick(m_engineers.size())] : 0,
                op.execr, op.state,
                repaired ? QVariant(u"Діагностику проведено."_s) : null,
                op.execr == 1 ? QVariant(u"Ремонт виконано."_s) : null,
                op.state == 2 ? QVariant(op.taken.addDays(8)) : null,
                op.execv == 1 ? QVariant(op.taken.addDays(10)) : null,
                op.execv, op.sumav,
                op.handed ? user.id : 0, user.id, user.dbCod,
                user.dbCod == 1 ? u"1"_s : u"1 %1"_s.arg(user.dbCod),
                op.handed ? op.taken.addDays(11) : kZeroDate, op.sumav});
            if ((i + 1) % 20000 == 0)
                say(u"  %1"_s.arg(i + 1));
        }
        insert.flush();
        m_counts.operations = n;
        // Runs after the flush and reads the in-memory intakes, not the rows written.
        addLists(ops);
    }

    struct List
    {
        qint64 number = 0;
        QDateTime made;
        int point = 0;
        int user = -1; // -1: an invoice of the service centre
        // 1 for shipment lists and most invoices, 3 for reports, 0 for some confirmed invoices.
        int type = 0;
        bool confirmed = false;
        // Set only for confirmed reports, three days after the report.
        QDateTime paidOn;
        QList<int> ops;
    };

    // Every intake that went to repair travels on a shipment list; every one
    // that came back on an invoice of the service centre; paid ones that were
    // handed out are reported in financial reports. Invoices are shipment
    // lists (type 1), which the point confirms: those of devices back for
    // less than kConfirmedAfter days are not confirmed yet, the others are.
    // A few confirmed ones have type 0, as lists the point did not make may.
    void addLists(const QList<Operation> &ops)
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Intake indexes grouped by point index: sent for repair, back with confirmed or waiting
        // invoice, and paid.
        QHash<int, QList<int>> sent, backWaiting, backConfirmed, paid;
        for (int i = 0; i < ops.size(); ++i) {
            const Operation &op = ops[i];
            if (op.state >= 1)
                sent[op.point].append(i);
            if (op.state == 2)
                (op.invoiceConfirmed ? backConfirmed : backWaiting)[op.point].append(i);
            if (op.paid)
                paid[op.point].append(i);
        }
        QList<List> lists;
        enum class Kind { Shipment, Invoice, Report };
        // Splits each point's indexes, in intake order, into lists of m_o.listSize, which must be
        // at least 1: 120 intakes with size 50 give 50, 50 and 20; made is the newest intake's
        // time plus daysAfter, never after now, and point lists count as confirmed once made more
        // than 7 days ago.
        const auto chunk = [&](const QHash<int, QList<int>> &groups, Kind kind, int daysAfter, bool invoicesConfirmed) {
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                for (int from = 0; from < it.value().size(); from += m_o.listSize) {
                    List l;
                    l.point = it.key();
                    l.ops = it.value().mid(from, m_o.listSize);
                    const Operation &last = ops[l.ops.last()];
                    l.made = std::min(last.taken.addDays(daysAfter), now);
                    if (kind == Kind::Invoice) {
                        l.confirmed = invoicesConfirmed;
                        l.type = l.confirmed && chance(0.05) ? 0 : 1;
                    } else {
                        l.user = last.user;
                        l.type = kind == Kind::Report ? 3 : 1;
                        l.confirmed = l.made.daysTo(now) > 7;
                    }
                    if (kind == Kind::Report && l.confirmed)
                        l.paidOn = l.made.addDays(3);
                    lists.append(l);
                }
            }
        };
        chunk(sent, Kind::Shipment, 1, false);
        chunk(backConfirmed, Kind::Invoice, 8, true);
        chunk(backWaiting, Kind::Invoice, 8, false);
        chunk(paid, Kind::Report, 12, false);
        // Sorting by made lets numbers and IDs, reserved in one block, follow list dates whatever
        // order the hash gave.
        std::sort(lists.begin(), lists.end(), [](const List &a, const List &b) { return a.made < b.made; });
        if (lists.isEmpty())
            return;

        say(u"Списки: %1"_s.arg(lists.size()));
        const qint64 firstNumber = reserve(m_c, u"rahunok_nakl_gen"_s, lists.size());
        // List IDs come from the same generator as intake IDs, after them.
        const qint64 firstId = reserve(m_c, u"operate_gen"_s, lists.size());
        int lineCount = 0;
        for (const List &l : lists)
            lineCount += l.ops.size();
        // One line ID per intake on each list, reserved for all lists together.
        const qint64 firstLine = reserve(m_c, u"rahunok_detal_gen"_s, lineCount);

        Batch list(m_c, u"insert into operate (id, relcod, data, opercode, n_nakl, tovar_cod, ime, serial, client_name, priyom_cod, "
            "create_data, creator_name, is_gar, suma, comment, comment2, comment3, comment4, kurs, msn, datacreate, "
            "dataprodag, is_execr, state, is_execv, sumav, viddil_cod, ch_count, region_user_out, region_user_in, "
            "optype, owner_list, edit_owner, data_proplat) "
            "values (?, 0, ?, 6, ?, 0, '', '', ?, ?, ?, ?, 0, ?, '', '', '', '', 0, '', ?, ?, ?, 0, ?, 0, 1, 1, 0, ?, "
            "?, ?, ?, ?)"_s);
        BlockBatch line(m_c, u"insert into rahunok_detal values (?, ?, 'шт.', 1, ?, ?, ?, 0, null, null, ?, ?, "
                                            "null, null, ?)"_s,
                        {u"integer"_s, u"varchar(100)"_s, u"numeric(15,2)"_s,
                         u"integer"_s, u"integer"_s, u"timestamp"_s,
                         u"varchar(63)"_s, u"timestamp"_s},
                        50);
        qint64 lineId = firstLine;
        for (int k = 0; k < lists.size(); ++k) {
            const List &l = lists[k];
            const qint64 id = firstId + k;
            const bool byPoint = l.user >= 0;
            // A point's shipment list goes out before the repair, when no amount is known yet.
            const auto price = [&](const Operation &op) { return byPoint && l.type == 1 ? 0.0 : op.sumav; };
            double total = 0;
            for (int i : l.ops)
                total += price(ops[i]);
            // Invoices carry the service centre as priyom_cod, creator SERVICE, region_user_in 0
            // and edit_owner 1.
            const User *user = byPoint ? &m_users[l.user] : nullptr;
            const qint64 dbCod = user ? user->dbCod : 1;
            // byPoint goes to is_execr, confirmed to is_execv, type to optype and paidOn, or null,
            // to data_proplat; owner_list is "1" for dbCod 1 and e.g. "1 7" for dbCod 7.
            list.run({id, l.made, firstNumber + k, m_points[l.point].name,
                      user ? user->ownClient : m_serviceCentre, l.made,
                      byPoint ? u"region"_s : u"SERVICE"_s, total, l.made, l.made,
                      byPoint ? 1 : 0, l.confirmed ? 1 : 0, user ? user->id : 0, l.type,
                      dbCod == 1 ? u"1"_s : u"1 %1"_s.arg(dbCod), dbCod,
                      l.paidOn.isValid() ? QVariant(l.paidOn) : QVariant()});
            for (int i : l.ops) {
                const Operation &op = ops[i];
                // One rahunok_detal line per intake with its model name, price, intake number and
                // the list's ID.
                line.run({lineId++, m_models[op.model].name, price(op), op.number, id, l.made,
                          byPoint ? u"region"_s : u"SERVICE"_s, l.made});
            }
        }
        // Only the lines need flushing; the lists go through a plain Batch row by row.
        line.flush();
        m_counts.lists = lists.size();
        m_counts.lines = lineCount;
    }

    void addHistory()
    {
        if (m_users.isEmpty())
            throw DbError(u"Немає активних облікових записів для історії входу"_s);
        say(u"Історія входу: %1"_s.arg(m_o.history));
        // All accounts, not only active ones, supply the login and password written to the
        // history.
        Query logins(m_c, u"select id, name, pass from region_user"_s);
        logins.exec();
        QHash<qint64, QPair<QString, QString>> account;
        while (logins.next())
            account.insert(logins.integer(u"ID"_s),
                           {logins.text(u"NAME"_s), logins.text(u"PASS"_s)});
        const qint64 first = reserve(m_c, u"mhistory_gen"_s, m_o.history);
        BlockBatch insert(m_c, u"insert into mhistory values (?, ?, ?, ?, ?, ?, ?)"_s,
                          {u"integer"_s, u"varchar(100)"_s, u"varchar(100)"_s,
                           u"timestamp"_s, u"varchar(255)"_s, u"integer"_s,
                           u"integer"_s},
                          50);
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 spanSecs = qint64(m_o.days) * 86400;
        for (int i = 0; i < m_o.history; ++i) {
            const User &u = m_users[pick(m_users.size())];
            // An ID absent from the map yields an empty login and password.
            const auto &[login, pass] = account.value(u.id);
            // 90% of entries succeed; failures store the password with "1" appended, status 0 and
            // user 0.
            const bool ok = chance(0.9);
            QDateTime at = now.addSecs(-std::uniform_int_distribution<qint64>(0, spanSecs)(m_rnd));
            insert.run({first + i, login, ok ? pass : QString(pass + QLatin1Char('1')), at.addMSecs(-at.time().msec()),
                        u"192.168.%1.%2/%3"_s.arg(pick(5)).arg(2 + pick(250)).arg(40000 + pick(20000)),
                        ok ? 1 : 0, ok ? u.id : 0});
        }
        insert.flush();
        m_counts.history = m_o.history;
    }

    Connection &m_c;
    Options m_o;
    std::function<void(const QString &)> m_progress;
    std::mt19937 m_rnd;
    Counts m_counts;

    struct Maker
    {
        qint64 id;
        QString name;
    };
    QList<Maker> m_makers;
    QList<qint64> m_types;
    QList<Model> m_models;
    QList<Point> m_points;
    QList<User> m_users;
    // Keyed by index into m_points, holding indexes into m_users.
    QHash<int, QList<int>> m_usersOfPoint;
    QList<qint64> m_engineers;
    qint64 m_serviceCentre = 0;
    QList<qint64> m_doneReasons;
    QList<qint64> m_failReasons;
};

} // namespace

// Runs one Generator over the connection with the given options and returns its counts; progress
// may be empty.
Counts generate(Connection &connection, const Options &options, const std::function<void(const QString &)> &progress)
{
    return Generator(connection, options, progress).run();
}

} // namespace rp::gendata
