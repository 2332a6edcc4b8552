#include "session/tableloader.h"

#include "db/query.h"

#include <QElapsedTimer>

#include <string>
#include <vector>

using namespace rp::grid;
using Kind = rp::db::Query::Kind;

namespace rp::session {

namespace {

enum class Setter { Integer, Int64, Float, Date, Boolean, Text };

struct Binding
{
    int source;
    int column;
    Setter setter;
    // A text column of the server: the text of the row before and its
    // bytes. A text the same as the one above it (a model, the usual note)
    // is shared rather than made again, and freed once.
    bool text = false;
    mutable std::string lastBytes;
    mutable QString lastText;
    // Where the value of each row lies, for the numbers and dates read
    // straight from there.
    db::Query::Slot slot;
};

Setter setterFor(TVAValueType type, Kind kind)
{
    if (kind == Kind::Text || kind == Kind::Other || type == vtString)
        return Setter::Text;
    const bool integral = kind == Kind::Integer || kind == Kind::Boolean;
    switch (type) {
    case vtInteger: return integral ? Setter::Integer : kind == Kind::DateTime ? Setter::Date : Setter::Float;
    case vtInt64: return integral ? Setter::Int64 : kind == Kind::DateTime ? Setter::Date : Setter::Float;
    case vtBoolean: return kind == Kind::Boolean ? Setter::Boolean : integral ? Setter::Integer : Setter::Float;
    case vtDate:
    case vtFloat: return kind == Kind::DateTime ? Setter::Date : Setter::Float;
    default: return Setter::Text;
    }
}

std::vector<Binding> bindings(const db::Query &query, TMemoryGrid &table)
{
    std::vector<Binding> out;
    const TMemoryGridColumns &columns = table.Columns();
    for (int c = 0; c < columns.Count(); ++c) {
        TMemoryGridColumn *column = columns.Items(c);
        if (column == columns.ItemsColumn() || column->Lookup() || column->ValueType() == vtObject)
            continue;
        const int source = query.columnIndex(column->Name());
        if (source < 0)
            continue;
        const Kind kind = query.kind(source);
        const Setter setter = setterFor(column->ValueType(), kind);
        out.push_back({source, c, setter, setter == Setter::Text && kind == Kind::Text, {}, {}, query.slotAt(source)});
    }
    return out;
}

void store(const db::Query &q, const Binding &b, TValue *cell)
{
    using Type = db::Query::Slot::Type;
    const db::Query::Slot &s = b.slot;
    const bool integer = s.type == Type::Int16 || s.type == Type::Int32 || s.type == Type::Int64;
    // The usual pairs straight from the row, the rest through the readers.
    if (integer && s.scale == 0 && b.setter == Setter::Integer) {
        cell->SetAsInteger(qint32(s.integer()));
        return;
    }
    if (integer && b.setter == Setter::Float) {
        double d = double(s.integer());
        for (int i = s.scale; i < 0; ++i)
            d /= 10.0;
        cell->SetAsFloat(d);
        return;
    }
    if ((s.type == Type::Timestamp || s.type == Type::Date) && b.setter == Setter::Date) {
        cell->SetAsDate(s.serial());
        return;
    }
    switch (b.setter) {
    case Setter::Integer: cell->SetAsInteger(qint32(q.int64At(b.source))); break;
    case Setter::Int64: cell->SetAsInt64(q.int64At(b.source)); break;
    case Setter::Float: cell->SetAsFloat(q.doubleAt(b.source)); break;
    case Setter::Date: cell->SetAsDate(q.serialAt(b.source)); break;
    case Setter::Boolean: cell->SetAsBoolean(q.int64At(b.source) != 0); break;
    case Setter::Text:
        if (b.text) {
            const QByteArrayView bytes = q.textBytesAt(b.source);
            if (bytes != QByteArrayView(b.lastBytes.data(), qsizetype(b.lastBytes.size()))) {
                b.lastBytes.assign(bytes.data(), size_t(bytes.size()));
                b.lastText = QString::fromUtf8(bytes);
            }
            cell->SetAsString(b.lastText);
        } else {
            cell->SetAsString(q.textAt(b.source));
        }
        break;
    }
}

} // namespace

TableLoader::TableLoader(db::Query &query, TMemoryGrid &table)
    : m_query(query)
    , m_table(table)
{
}

int TableLoader::Run()
{
    const std::vector<Binding> map = bindings(m_query, m_table);
    // Rows are made a block at a time; the rows of a block not filled are
    // dropped again before anybody sees the table. Blocks grow from one row,
    // so the many one-row loads (an order added to a list) make one row
    // instead of a block to throw away.
    constexpr int kBlock = 256;
    int block = 1;
    const int first = m_table.RowCount();
    int filled = first;
    int made = first;
    QElapsedTimer chunk;
    chunk.start();
    int chunkFirst = filled;
    try {
        while (!m_cancelled && m_query.next()) {
            if (filled == made) {
                made += block;
                block = qMin(block * 2, kBlock);
                m_table.SetRowCount(made);
            }
            for (const Binding &b : map) {
                if (!b.slot.isNull())
                    store(m_query, b, m_table.Value(b.column, filled));
            }
            ++filled;
            if (OnChunk && (filled - chunkFirst >= ChunkRows || ((filled & 63) == 0 && chunk.elapsed() >= ChunkMs))) {
                m_table.SetRowCount(filled);
                made = filled;
                if (!OnChunk(filled - first))
                    m_cancelled = true;
                chunk.restart();
                chunkFirst = filled;
            }
        }
    } catch (...) {
        m_table.SetRowCount(filled);
        m_query.close();
        throw;
    }
    m_table.SetRowCount(filled);
    m_query.close();
    return filled - first;
}

int loadTable(db::Query &query, TMemoryGrid &table)
{
    return TableLoader(query, table).Run();
}

} // namespace rp::session
