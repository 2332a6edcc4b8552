/*
 * Fills seven reference tables from the server into memory grids that live for the whole process,
 * one dictionary after another in a fixed order. For each dictionary, load() clears its grid and
 * counts the server rows to get a progress total. It then adds the declared columns, streams the
 * rows in through TableLoader while reporting progress, and builds the index on "id". The
 * DatabaseDict accessor is compared by address so that findDatabaseCode runs right after the
 * database table is filled, because it reads that table to set DB_COD in the user context.
 */
#include "session/dictionaries.h"

#include "db/query.h"
#include "session/tableloader.h"
#include "session/usercontext.h"

#include <limits>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace {

// One grid column to add before loading; TableLoader later matches it to a statement column by
// name.
struct Column
{
    QString name;
    TVAValueType type;
};

struct Dictionary
{
    // A function returning the grid rather than the grid itself, so the constant array can name
    // the generated accessors and loadDictionaries can compare their results by address.
    TMemoryGrid &(*table)();
    QString caption;
    // A statement whose COUNT column gives the progress total; it serves only the progress report.
    QString count;
    QString load;
    QList<Column> columns;
};

// The status is reported with 0 of 0 before the count runs, so a window shows which dictionary is
// loading even while the count statement is still working.
void load(const Dictionary &d, const DictionaryProgress &progress)
{
    TMemoryGrid &table = d.table();
    table.Clear();
    const QString status = u"Завантаження довідників ... "_s + d.caption;
    if (progress)
        progress(status, 0, 0);

    rp::db::Query count(d.count);
    count.exec();
    // When the count statement returns no row, the total is 0.
    const int total = count.next() ? int(count.integer(u"COUNT"_s)) : 0;
    count.close();

    for (const Column &c : d.columns)
        table.Columns().Add(c.name, c.type);
    rp::db::Query q(d.load);
    q.exec();
    rp::session::TableLoader loader(q, table);
    // Progress by time, not by rows: a large dictionary reports a few
    // steps a second and a small one none in between.
    loader.ChunkRows = std::numeric_limits<int>::max();
    // The positions run from 0 to total − 1, so the callback gets rows − 1. For example, after 500
    // rows of 1200 it reports 499 of 1200.
    if (progress) {
        progress(status, 0, total);
        loader.OnChunk = [&](int rows) {
            progress(status, rows - 1, total);
            return true;
        };
    }
    // Loading runs with no row-count limit, so chunks are cut only by elapsed time.
    const int rows = loader.Run();
    // qMax keeps the last report at 0 when nothing was loaded; rows − 1 would otherwise give −1.
    if (progress)
        progress(status, qMax(rows - 1, 0), total);
    // Each dictionary in loadDictionaries declares an "id" column. The index is built after all
    // rows are in, so lookups by key see the full table.
    table.Columns().ColumnByName(u"id"_s)->BuildIndex();
}

// DB_COD: the first database whose name equals the user's, letter case aside.
void findDatabaseCode()
{
    // When no name matches, DB_COD falls back to 1.
    UserContext &uc = userContext();
    TMemoryGrid &dbs = DatabaseDict();
    const int row = dbs.Columns().ColumnByName(u"name"_s)->Locate(uc.DB_NAME, 0, false);
    uc.DB_COD = row >= 0 ? dbs.ValueByName(u"cod"_s, row)->AsInt64() : 1;
}

} // namespace

// Never destroyed: windows may read them until the very end, and the
// application object may be gone by the time statics are.
#define RP_DICTIONARY(name)                                \
    TMemoryGrid &name()                                    \
    {                                                      \
        static TMemoryGrid *table = new TMemoryGrid(true); \
        return *table;                                     \
    }
// Each accessor creates its grid on first call and returns that same grid on every later call.
RP_DICTIONARY(DatabaseDict)
RP_DICTIONARY(EngineerDict)
RP_DICTIONARY(ReasonDict)
RP_DICTIONARY(ManufacturerDict)
RP_DICTIONARY(SellerFirmDict)
RP_DICTIONARY(ModelDict)
RP_DICTIONARY(DeviceTypeDict)
#undef RP_DICTIONARY

void loadDictionaries(const DictionaryProgress &progress)
{
    // PTYPE lands in a text column as its decimal digits.
    const Dictionary dictionaries[] = {
        {DatabaseDict, u"Бази"_s, u"select count(id) from databases"_s, u"select id,cod,name from databases"_s,
         {{u"id"_s, vtInt64}, {u"cod"_s, vtInteger}, {u"name"_s, vtString}}},
        {EngineerDict, u"Інженерів"_s, u"select count(id) from client where client_type=2"_s,
         u"select id,name from client where client_type=2"_s, {{u"id"_s, vtInteger}, {u"name"_s, vtString}}},
        {ReasonDict, u"Причин"_s, u"select count(id) from prychyna"_s, u"select id,name,ptype from prychyna"_s,
         {{u"id"_s, vtInteger}, {u"name"_s, vtString}, {u"ptype"_s, vtString}}},
        {ManufacturerDict, u"Виробників"_s, u"select count(id) from TOVAR_MODEL"_s, u"select id,name,kn from TOVAR_MODEL"_s,
         {{u"id"_s, vtInteger}, {u"name"_s, vtString}, {u"kn"_s, vtInteger}}},
        {SellerFirmDict, u"Фірм"_s, u"select count(id) from firma_prod"_s,
         u"select id,name,adres,town,telefon from firma_prod"_s,
         {{u"id"_s, vtInteger}, {u"name"_s, vtString}, {u"adres"_s, vtString}, {u"town"_s, vtString}, {u"telefon"_s, vtString}}},
        {ModelDict, u"Моделей"_s, u"select count(id) from tovar_list"_s, u"select id,name,model_cod from tovar_list"_s,
         {{u"id"_s, vtInteger}, {u"name"_s, vtString}, {u"model_cod"_s, vtInteger}}},
        {DeviceTypeDict, u"Типів"_s, u"select count(id) from tovar_type where viddil_cod=1"_s,
         u"select id,name from tovar_type where viddil_cod=1"_s, {{u"id"_s, vtInteger}, {u"name"_s, vtString}}},
    };
    // The dictionaries load in array order. A throwing statement stops the loop, and the
    // dictionaries after it are left as they were.
    for (const Dictionary &d : dictionaries) {
        load(d, progress);
        // This runs directly after DatabaseDict is filled, because findDatabaseCode reads that
        // table.
        if (&d.table() == &DatabaseDict())
            findDatabaseCode();
    }
}
