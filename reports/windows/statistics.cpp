#include "reports/windows/statistics.h"

#include "db/query.h"
#include "grid/memorygrid.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "session/dictionaries.h"
#include "session/tableloader.h"

#include <cmath>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace rp::reports {

namespace {

// The fee of a warranty repair goes by the manufacturer's KN.
bool earnsK1(int kn)
{
    return kn == 1 || kn == 2;
}

// The period's three parameters, as every statement of the search takes them.
void bindPeriod(db::Query &q, const StatisticsPeriod &period, const QString &userId)
{
    q.bind(u"data"_s, QDateTime(period.first, QTime(0, 0)))
        .bind(u"data2"_s, QDateTime(period.last.addDays(1), QTime(0, 0)))
        .bind(u"ruin"_s, userId);
}

// The day of a day serial, its time of day dropped: a moment just before
// midnight stays on its day.
QDate dayOfSerial(double serial)
{
    return serialEpoch().addDays(qint64(std::floor(serial)));
}

} // namespace

Mills millsOfAmount(double hryvnias)
{
    return std::llround(hryvnias * 1000.0);
}

QString paidFeeText(Mills fee)
{
    return Formats::floatToText(double(fee) / 1000.0);
}

QString fixedText(Mills amount)
{
    // Half a kopeck and more rounds up: floor((mills + 5) / 10) kopecks.
    qint64 kop = (amount + 5) / 10;
    if ((amount + 5) % 10 < 0)
        --kop;
    const bool negative = kop < 0;
    const qint64 a = negative ? -kop : kop;
    return (negative ? u"-"_s : QString()) + QString::number(a / 100) + u'.'
           + QString::number(a % 100).rightJustified(2, u'0');
}

ManufacturerLookup::ManufacturerLookup()
    : ManufacturerLookup(ModelDict(), ManufacturerDict())
{
}

ManufacturerLookup::ManufacturerLookup(TMemoryGrid &models, TMemoryGrid &manufacturers)
{
    QHash<qint64, int> byId;
    TMemoryGridColumn *makerId = manufacturers.Columns().ColumnByName(u"id"_s);
    TMemoryGridColumn *makerName = manufacturers.Columns().ColumnByName(u"name"_s);
    TMemoryGridColumn *makerKn = manufacturers.Columns().ColumnByName(u"kn"_s);
    if (makerId && makerName) {
        for (int r = 0; r < manufacturers.RowCount(); ++r) {
            const qint64 id = makerId->Value(r)->AsInt64();
            if (byId.contains(id))
                continue; // the first row with an id answers, as an index would
            byId.insert(id, int(m_makers.size()));
            m_makers.append({makerName->Value(r)->AsString(), makerKn ? makerKn->Value(r)->AsInteger() : 0});
        }
    }
    TMemoryGridColumn *modelName = models.Columns().ColumnByName(u"name"_s);
    TMemoryGridColumn *modelMaker = models.Columns().ColumnByName(u"model_cod"_s);
    if (!modelName || !modelMaker)
        return;
    m_byModel.reserve(models.RowCount());
    for (int r = 0; r < models.RowCount(); ++r) {
        const QString key = modelName->Value(r)->AsString().toCaseFolded();
        if (m_byModel.contains(key))
            continue; // only the first model of a name counts
        m_byModel.insert(key, byId.value(modelMaker->Value(r)->AsInt64(), -1));
    }
}

const ManufacturerLookup::Maker *ManufacturerLookup::find(const QString &modelName) const
{
    const int i = m_byModel.value(modelName.toCaseFolded(), -1);
    return i >= 0 ? &m_makers[i] : nullptr;
}

void addStatisticsColumns(TMemoryGrid &table)
{
    for (const QString &name : {u"typerem"_s, u"vyrobnyk"_s, u"model"_s, u"n_nakl"_s, u"sumav"_s,
                                u"narah"_s, u"is_gar"_s})
        table.Columns().Add(name, vtString);
}

StatisticsSearch::StatisticsSearch(TMemoryGrid &table, const ManufacturerLookup &makers)
    : m_table(table)
    , m_makers(makers)
{
}

// The period ends before midnight after the last day, so a payment or a
// hand-over at 23:59:59.5 of that day counts.
const QString &StatisticsSearch::PaidStatement()
{
    static const QString sql = QStringList{
        u"select tl.name,op.n_nakl,op.is_gar,op.sumav from operate op,tovar_list tl where op.tovar_cod=tl.id and"_s,
        u"op.region_user_in=:ruin and op.region_user_out>0"_s,
        u"and op.n_nakl in"_s,
        u"(select rd.n_nakl from rahunok_detal rd , operate ope where"_s,
        u"rd.relcod=ope.id and ope.opercode=6 and ope.optype=3 and"_s,
        u"ope.is_execr=1 and ope.is_execv=1 and ope.data_proplat>=:data and ope.data_proplat<:data2)"_s,
        u"order by op.is_gar,op.n_nakl"_s,
    }.join(u'\n');
    return sql;
}

// Also reads the hand-over moment, the day a warranty fee counts on.
const QString &StatisticsSearch::WarrantyStatement()
{
    static const QString sql = QStringList{
        u"select tl.name,op.n_nakl,op.is_gar,op.sumav,op.data2v from operate op,tovar_list tl where op.tovar_cod=tl.id and op.data2v>=:data and op.data2v<:data2 and"_s,
        u"op.region_user_in=:ruin "_s,
        u"and op.is_gar>0 and op.is_execv=1"_s,
    }.join(u'\n');
    return sql;
}

// The paid reports of the paid statement, those of the user's point: a point
// reports only its own orders, and every report of it names one of its users.
// Picking the user's orders instead would read all of them once more. An
// order in two reports counts on the first payment.
const QString &StatisticsSearch::PaymentDaysStatement()
{
    static const QString sql = QStringList{
        u"select rd.n_nakl,min(ope.data_proplat) from rahunok_detal rd , operate ope where"_s,
        u"rd.relcod=ope.id and ope.opercode=6 and ope.optype=3 and"_s,
        u"ope.is_execr=1 and ope.is_execv=1 and ope.data_proplat>=:data and ope.data_proplat<:data2"_s,
        u"and ope.region_user_in in (select pu.id from region_user pu, region_user me where pu.client_cod=me.client_cod and me.id=:ruin)"_s,
        u"group by rd.n_nakl"_s,
    }.join(u'\n');
    return sql;
}

void StatisticsSearch::Run(const StatisticsPeriod &period, const QString &userId, double k1, double k2)
{
    m_table.ClearRows();
    m_total = 0;
    m_fees.clear();
    m_paidOn.clear();
    m_cancelled = false;
    m_k1 = millsOfAmount(k1);
    m_k2 = millsOfAmount(k2);
    try {
        // In the search's one snapshot, every paid row finds its day here.
        readPaymentDays(period, userId);
        runOne(PaidStatement(), false, period, userId);
        if (!m_cancelled)
            runOne(WarrantyStatement(), true, period, userId);
    } catch (...) {
        // Rows of a failed search are never shown under its total.
        m_table.ClearRows();
        m_total = 0;
        m_fees.clear();
        throw;
    }
}

void StatisticsSearch::Cancel()
{
    m_cancelled = true;
    if (m_cancelLoad)
        m_cancelLoad();
}

void StatisticsSearch::readPaymentDays(const StatisticsPeriod &period, const QString &userId)
{
    db::Query q(PaymentDaysStatement());
    bindPeriod(q, period, userId);
    q.exec();
    while (q.next())
        m_paidOn.insert(q.int64At(0), dayOfSerial(q.serialAt(1)));
}

void StatisticsSearch::runOne(const QString &sql, bool warranty, const StatisticsPeriod &period, const QString &userId)
{
    db::Query q(sql);
    bindPeriod(q, period, userId);
    q.exec();

    // The rows arrive typed into a scratch table and become the window's
    // text rows chunk by chunk.
    TMemoryGrid fetched;
    fetched.Columns().Add(u"name"_s, vtString);
    fetched.Columns().Add(u"n_nakl"_s, vtString);
    fetched.Columns().Add(u"is_gar"_s, vtInteger);
    fetched.Columns().Add(u"sumav"_s, vtFloat);
    fetched.Columns().Add(u"data2v"_s, vtDate); // warranty rows only
    m_fetched = &fetched;
    m_absorbed = 0;
    session::TableLoader load(q, fetched);
    m_cancelLoad = [&load] { load.Cancel(); };
    load.OnChunk = [&](int) {
        absorb(warranty);
        return !OnChunk || OnChunk(m_table.RowCount());
    };
    try {
        load.Run();
    } catch (...) {
        m_cancelLoad = {};
        m_fetched = nullptr;
        throw;
    }
    absorb(warranty);
    m_cancelLoad = {};
    m_fetched = nullptr;
    if (load.Cancelled())
        m_cancelled = true;
}

void StatisticsSearch::absorb(bool warranty)
{
    TMemoryGrid &f = *m_fetched;
    const int n = f.RowCount();
    if (m_absorbed >= n)
        return;
    TMemoryGridColumns &in = f.Columns();
    TMemoryGridColumn *name = in.Items(0), *number = in.Items(1), *gar = in.Items(2), *sumav = in.Items(3),
                      *handedOut = in.Items(4);
    TMemoryGridColumns &out = m_table.Columns();
    TMemoryGridColumn *vyrobnyk = out.ColumnByName(u"vyrobnyk"_s), *model = out.ColumnByName(u"model"_s),
                      *nNakl = out.ColumnByName(u"n_nakl"_s), *outSumav = out.ColumnByName(u"sumav"_s),
                      *narah = out.ColumnByName(u"narah"_s), *isGar = out.ColumnByName(u"is_gar"_s);
    int row = m_table.RowCount();
    m_table.SetRowCount(row + n - m_absorbed);
    for (int r = m_absorbed; r < n; ++r, ++row) {
        const QString modelName = name->Value(r)->AsString();
        const ManufacturerLookup::Maker *maker = m_makers.find(modelName);
        model->Value(row)->SetAsString(modelName);
        nNakl->Value(row)->SetAsString(number->Value(r)->AsString());
        isGar->Value(row)->SetAsString(QString::number(gar->Value(r)->AsInteger()));
        if (!warranty) {
            // 10 % of an amount in kopecks is that many tenths of a kopeck.
            const Mills fee = std::llround(sumav->Value(r)->AsFloat() * 100.0);
            if (maker)
                vyrobnyk->Value(row)->SetAsString(maker->name);
            outSumav->Value(row)->SetAsString(Formats::floatToText(double(fee) / 100.0));
            narah->Value(row)->SetAsString(paidFeeText(fee));
            m_total += fee;
            m_fees.append({m_paidOn.value(number->Value(r)->AsString().toLongLong()), false, fee});
        } else if (maker) {
            const Mills fee = earnsK1(maker->kn) ? m_k1 : m_k2;
            vyrobnyk->Value(row)->SetAsString(maker->name);
            narah->Value(row)->SetAsString(fixedText(fee));
            m_total += fee;
            m_fees.append({dayOfSerial(handedOut->Value(r)->AsDate()), true, fee});
        }
    }
    m_absorbed = n;
}

} // namespace rp::reports
