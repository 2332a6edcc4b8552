/*
 * Loads seven reference tables from the server into in-memory grids, one at a time. Each table is
 * described by a Dictionary entry: the grid's accessor, a caption for the status line, a count
 * query, a load query and the column list. load runs the count query first to size the progress
 * bar, then copies every row cell by cell according to each column's Read kind, and finally
 * indexes the "id" column. Each grid is a function-local static, so every call to an accessor
 * returns the same table. The database list loads first, and DB_COD in the user context is set
 * right after it.
 */
#include "app/dictionaries.h"

#include "app/statusline.h"
#include "app/usercontext.h"
#include "db/query.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <vector>

using namespace Qt::StringLiterals;

using rp::grid::TMemoryGrid;
using rp::grid::TVAValueType;
using namespace rp::grid;

namespace {

// How a column of the server becomes a dictionary column.
enum class Read { Integer, Int64, Text };

// One column is used twice: name and type add it to the grid, and name and read fetch it from the
// query row.
struct Column
{
    const char *name;
    TVAValueType type;
    Read read; // PTYPE is written as an integer into a text column: its digits
};

// Holds everything load needs for one dictionary. table is a function that returns the grid rather
// than the grid itself, so the array in loadDictionaries can name the accessors.
struct Dictionary
{
    TMemoryGrid &(*table)();
    const char *caption;
    const char *count;
    const char *load;
    std::vector<Column> columns;
};

void load(const Dictionary &d, QLabel *status, QProgressBar *gauge)
{
    TMemoryGrid &table = d.table();
    table.Clear();
    gauge->show();
    showStatus(status, u"Завантаження довідників ... "_s + QString::fromUtf8(d.caption));

    rp::db::Query count(QString::fromLatin1(d.count));
    count.exec();
    // When the count query returns no row, the total is taken as 0.
    const qint64 total = count.next() ? count.integer(u"COUNT"_s) : 0;
    count.close();

    rp::db::Query q(QString::fromLatin1(d.load));
    q.exec();
    // An empty table still loads, as an empty dictionary.
    gauge->setRange(0, int(qMax<qint64>(total - 1, 0)));
    gauge->setValue(0);

    // Columns are added in the order of d.columns, so grid column i is entry i there, which the
    // cell loop below relies on.
    for (const Column &c : d.columns)
        table.Columns().Add(QString::fromLatin1(c.name), c.type);
    const int columns = int(d.columns.size());

    int row = 0;
    while (q.next()) {
        // Events are processed for each row so the status text and the progress bar repaint while
        // a long table loads.
        QCoreApplication::processEvents();
        // The grid grows one row at a time, so it holds exactly the rows read so far.
        table.SetRowCount(row + 1);
        for (int i = 0; i < columns; ++i) {
            const Column &c = d.columns[i];
            TValue *cell = table.Value(i, row);
            switch (c.read) {
            // Integer narrows the query's 64-bit value to 32 bits, while Int64 keeps it whole.
            case Read::Integer: cell->SetAsInteger(qint32(q.integer(QString::fromLatin1(c.name)))); break;
            case Read::Int64: cell->SetAsInt64(q.integer(QString::fromLatin1(c.name))); break;
            case Read::Text: cell->SetAsString(q.text(QString::fromLatin1(c.name))); break;
            }
        }
        gauge->setValue(row);
        ++row;
    }
    q.close();
    // The index is built once, after all rows are in. Every dictionary here declares an "id"
    // column, which this lookup requires.
    table.Columns().ColumnByName(u"id"_s)->BuildIndex();
}

// DB_COD: the first database whose name equals the user's, letter case aside.
void findDatabaseCode()
{
    UserContext &uc = userContext();
    TMemoryGrid &dbs = DatabaseDict();
    // The check below treats a negative row as "no database of that name".
    const int row = dbs.Columns().ColumnByName(u"name"_s)->Locate(uc.DB_NAME, 0, false);
    // When no database matches, DB_COD falls back to 1.
    uc.DB_COD = row >= 0 ? dbs.ValueByName(u"cod"_s, row)->AsInt64() : 1;
}

} // namespace

// Each accessor owns one static grid, created on its first call and kept for the program's
// lifetime, so all callers share it.
#define RP_DICTIONARY(name)             \
    TMemoryGrid &name()                 \
    {                                   \
        static TMemoryGrid table(true); \
        return table;                   \
    }
RP_DICTIONARY(DatabaseDict)
RP_DICTIONARY(EngineerDict)
RP_DICTIONARY(ReasonDict)
RP_DICTIONARY(ManufacturerDict)
RP_DICTIONARY(SellerFirmDict)
RP_DICTIONARY(ModelDict)
RP_DICTIONARY(DeviceTypeDict)
#undef RP_DICTIONARY

void loadDictionaries(QLabel *status, QProgressBar *gauge)
{
    // DatabaseDict comes first so that DB_COD is known before the other tables load.
    const Dictionary dictionaries[] = {
        {DatabaseDict, "Бази", "select count(id) from databases", "select id,cod,name from databases",
         {{"id", vtInt64, Read::Int64}, {"cod", vtInteger, Read::Integer}, {"name", vtString, Read::Text}}},
        {EngineerDict, "Інженерів", "select count(id) from client where client_type=2",
         "select id,name from client where client_type=2",
         {{"id", vtInteger, Read::Integer}, {"name", vtString, Read::Text}}},
        {ReasonDict, "Причин", "select count(id) from prychyna", "select id,name,ptype from prychyna",
         {{"id", vtInteger, Read::Integer}, {"name", vtString, Read::Text}, {"ptype", vtString, Read::Integer}}},
        {ManufacturerDict, "Виробників", "select count(id) from TOVAR_MODEL", "select id,name,kn from TOVAR_MODEL",
         {{"id", vtInteger, Read::Integer}, {"name", vtString, Read::Text}, {"kn", vtInteger, Read::Integer}}},
        {SellerFirmDict, "Фірм", "select count(id) from firma_prod", "select id,name,adres,town,telefon from firma_prod",
         {{"id", vtInteger, Read::Integer},
          {"name", vtString, Read::Text},
          {"adres", vtString, Read::Text},
          {"town", vtString, Read::Text},
          {"telefon", vtString, Read::Text}}},
        {ModelDict, "Моделей", "select count(id) from tovar_list", "select id,name,model_cod from tovar_list",
         {{"id", vtInteger, Read::Integer}, {"name", vtString, Read::Text}, {"model_cod", vtInteger, Read::Integer}}},
        {DeviceTypeDict, "Типів", "select count(id) from tovar_type where viddil_cod=1",
         "select id,name from tovar_type where viddil_cod=1",
         {{"id", vtInteger, Read::Integer}, {"name", vtString, Read::Text}}},
    };
    for (const Dictionary &d : dictionaries) {
        load(d, status, gauge);
        // The entry is recognised by the grid's address, which works because each accessor always
        // returns the same static grid.
        if (&d.table() == &DatabaseDict())
            findDatabaseCode();
    }
}
