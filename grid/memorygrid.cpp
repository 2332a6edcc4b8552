/*
 * Keeps a table of typed columns in memory. Each column stores its cells in one typed vector
 * indexed by slot, and the grid maps row numbers to slots through three lists: visible rows,
 * hidden rows and rows marked deleted, plus a free list for slot reuse. Adding or removing rows
 * allocates or releases a slot in every column at once. Sorting only permutes the visible list,
 * and per-column indexes are renumbered or dropped as rows move. A tree is an "Items" object
 * column whose items own child grids; flat tree rows come from cached prefix sums that are
 * recomputed once marked dirty, with a shared version that invalidates cached lookups.
 */
#include "grid/memorygrid.h"

#include "grid/win1251.h"
#include "platform/formats.h"

#include <QCollator>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// FNV-1a over the case-folded UTF-16 units, so names that differ only in case hash alike; it only
// orders the name table, and IndexOfName settles collisions by an exact case-insensitive compare.
quint32 foldedHash(QStringView s)
{
    quint32 h = 2166136261u;
    for (QChar c : s) {
        h ^= c.toCaseFolded().unicode();
        h *= 16777619u;
    }
    return h;
}

QCollator textCollator()
{
    // The same collation as CompareText, so that sorted orders and binary
    // searches over them agree.
    QCollator c(rp::Formats::locale());
    // Plain text order without numeric mode: "a10" sorts before "a9", because '1' is below '9'.
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

// Total order on doubles: NaN first, then by value (-0 equals 0).
bool floatLess(double a, double b)
{
    // NaN is below every number and two NaNs are equal (neither is less); -0 < 0 is false both
    // ways, so they compare equal.
    if (a < b)
        return true;
    return std::isnan(a) && !std::isnan(b);
}

int floatCompare(double a, double b)
{
    // Three-way result from floatLess alone, so it agrees with the index searches that use
    // floatLess.
    return floatLess(a, b) ? -1 : (floatLess(b, a) ? 1 : 0);
}

bool isIntegerLike(TVAValueType t)
{
    // Cells of these types are kept as 64-bit integers in the index key vector; object cells go in
    // as their pointer values.
    return t == vtInteger || t == vtInt64 || t == vtBoolean || t == vtObject;
}

// Doubles as unsigned keys in the order of floatLess: NaN first, -0 as 0.
quint64 floatKey(double d)
{
    // NaN gets key 0, below every other key, matching floatLess.
    if (std::isnan(d))
        return 0;
    // Catches -0 as well (it equals 0), so both zeros get the same key.
    if (d == 0)
        d = 0.0;
    quint64 u;
    std::memcpy(&u, &d, 8);
    // Negatives have the sign bit set: inverting all bits puts larger magnitudes lower; positives
    // get the sign bit set so they rank above every negative. Example: 1.0 (0x3FF0…) becomes
    // 0xBFF0…, -1.0 (0xBFF0…) becomes 0x400F…, so -1 sorts first.
    return (u & (quint64(1) << 63)) ? ~u : (u | (quint64(1) << 63));
}

// Stable LSD radix sort by the unsigned key, a byte at a time; bytes equal
// in every key are skipped.
template<typename U>
void radixSort(std::vector<std::pair<U, qint32>> &a)
{
    const size_t n = a.size();
    if (n < 2)
        return;
    // Short inputs use a stable comparison sort, which leaves equal keys in input order just as
    // the radix passes do.
    if (n < 256) {
        std::stable_sort(a.begin(), a.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        return;
    }
    constexpr int kBytes = int(sizeof(U));
    // One 256-bucket histogram per key byte, all filled in a single pass over the input.
    std::vector<std::array<size_t, 256>> counts(kBytes);
    for (auto &c : counts)
        c.fill(0);
    for (const auto &e : a)
        for (int b = 0; b < kBytes; ++b)
            ++counts[size_t(b)][(e.first >> (8 * b)) & 0xFF];
    std::vector<std::pair<U, qint32>> tmp(n);
    std::vector<std::pair<U, qint32>> *src = &a, *dst = &tmp;
    for (int b = 0; b < kBytes; ++b) {
        std::array<size_t, 256> &c = counts[size_t(b)];
        // If every key has the first element's byte here, this pass would not change the order, so
        // it is skipped.
        if (c[(a[0].first >> (8 * b)) & 0xFF] == n)
            continue;
        size_t sum = 0;
        // Turns the counts into starting offsets: counts 2,0,3 become offsets 0,2,2.
        for (size_t &x : c) {
            const size_t k = x;
            x = sum;
            sum += k;
        }
        // Scattering in source order keeps equal bytes in their previous order, which makes the
        // sort stable.
        for (const auto &e : *src)
            (*dst)[c[(e.first >> (8 * b)) & 0xFF]++] = e;
        std::swap(src, dst);
    }
    // After an odd number of passes the result sits in tmp; swapping the vectors leaves it in `a`.
    if (src != &a)
        a.swap(tmp);
}

// A collation key and the input position it came from.
struct KeyedRow
{
    QCollatorSortKey key;
    qint32 pos;
};

// From this many rows on, the collation keys are made and sorted in two
// halves on two threads, then merged; below, thread start-up is not worth it.
constexpr size_t kParallelRows = 20000;

// Positions 0..n-1 in stable order of textAt(i) by collation keys. The
// keys are computed once per text; comparing two keys is a byte compare.
template<typename TextAt>
std::vector<qint32> sortTexts(size_t n, TextAt textAt, const QCollator &collator, int direction)
{
    // Descending reverses the test but keeps equal keys unordered, so stable_sort leaves ties in
    // input order in both directions.
    auto less = [direction](const KeyedRow &a, const KeyedRow &b) {
        const int c = a.key.compare(b.key);
        return direction < 0 ? c > 0 : c < 0;
    };
    // Builds the keys for positions [from, to) with the given collator and sorts them.
    auto sortPart = [&](size_t from, size_t to, std::vector<KeyedRow> &part, const QCollator &coll) {
        part.reserve(to - from);
        for (size_t i = from; i < to; ++i)
            part.push_back({coll.sortKey(textAt(i)), qint32(i)});
        std::stable_sort(part.begin(), part.end(), less);
    };
    std::vector<qint32> out;
    out.reserve(n);
    // hardware_concurrency may report 0 when unknown, which also takes this single-threaded path.
    if (n < kParallelRows || std::thread::hardware_concurrency() < 2) {
        std::vector<KeyedRow> all;
        sortPart(0, n, all, collator);
        for (const KeyedRow &k : all)
            out.push_back(k.pos);
        return out;
    }
    // A collator of its own for the second thread: collators are not shared
    // between threads.
    QCollator second(collator.locale());
    // The second collator copies every setting so keys from both halves order alike when merged.
    second.setCaseSensitivity(collator.caseSensitivity());
    second.setNumericMode(collator.numericMode());
    second.setIgnorePunctuation(collator.ignorePunctuation());
    // The worker sorts [half, n); this thread sorts [0, half).
    const size_t half = n / 2;
    std::vector<KeyedRow> left, right;
    std::exception_ptr failure;
    // An exception cannot cross the thread boundary, so it is stored and rethrown here after the
    // join.
    std::thread worker([&] {
        try {
            sortPart(half, n, right, second);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        sortPart(0, half, left, collator);
    } catch (...) {
        // The worker must be joined before leaving: destroying a joinable std::thread calls
        // std::terminate.
        worker.join();
        throw;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    // Merge; on equal keys the left half (earlier rows) goes first.
    size_t a = 0, b = 0;
    // The right element is taken only when strictly less, so on equal keys the left (earlier) row
    // comes first and the merged order stays stable.
    while (a < left.size() && b < right.size())
        out.push_back(less(right[b], left[a]) ? right[b++].pos : left[a++].pos);
    for (; a < left.size(); ++a)
        out.push_back(left[a].pos);
    for (; b < right.size(); ++b)
        out.push_back(right[b].pos);
    return out;
}

// Keys of one column over the rows being sorted, for sorts by several columns.
struct ColumnKeys
{
    // Only the vector matching `kind` is filled, indexed by position in the visible list, not by
    // slot.
    enum Kind { Int, Float, Text } kind = Int;
    std::vector<qint64> ints;
    std::vector<double> floats;
    std::vector<QCollatorSortKey> texts;

    // Ascending three-way compare; the caller applies the sort direction.
    int compare(qint32 a, qint32 b) const
    {
        switch (kind) {
        case Int:
            return ints[size_t(a)] < ints[size_t(b)] ? -1 : (ints[size_t(a)] > ints[size_t(b)] ? 1 : 0);
        case Float:
            return floatCompare(floats[size_t(a)], floats[size_t(b)]);
        case Text:
            return texts[size_t(a)].compare(texts[size_t(b)]);
        }
        return 0;
    }
};

// Collects the save stream in memory, every number in little-endian order whatever the host.
class Writer
{
public:
    void bytes(const void *p, size_t n) { m_buf.append(static_cast<const char *>(p), qsizetype(n)); }
    void u8(quint8 v) { bytes(&v, 1); }
    void i32(qint32 v)
    {
        // Low byte first: 0x01020304 is written as 04 03 02 01.
        const quint32 u = quint32(v);
        const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
        bytes(b, 4);
    }
    void i64(qint64 v)
    {
        const quint64 u = quint64(v);
        char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = char(u >> (8 * i));
        bytes(b, 8);
    }
    void f64(double v)
    {
        // The IEEE bits of the double, written like an int64.
        qint64 bits;
        std::memcpy(&bits, &v, 8);
        i64(bits);
    }
    void text(const QString &s)
    {
        // Text is a byte count followed by the Windows-1251 bytes, with no terminator.
        const QByteArray b = toWin1251(s);
        i32(qint32(b.size()));
        m_buf.append(b);
    }
    const QByteArray &data() const { return m_buf; }

private:
    QByteArray m_buf;
};

} // namespace

// --- Column storage -----------------------------------------------------------------

void TMemoryGridColumn::CellStore::resize(TVAValueType type, size_t count)
{
    // Grows or shrinks only the vector of the given type; new cells start as 0, empty, false or
    // null.
    switch (type) {
    case vtString:
        str.resize(count);
        break;
    case vtInteger:
        ints.resize(count, 0);
        break;
    case vtFloat:
    case vtDate:
        dbl.resize(count, 0.0);
        break;
    case vtBoolean:
        bools.resize(count);
        break;
    case vtObject:
        obj.resize(count, nullptr);
        break;
    case vtInt64:
        i64.resize(count, 0);
        break;
    }
}

void TMemoryGridColumn::CellStore::clear()
{
    str = {};
    ints = {};
    dbl = {};
    bools = {};
    obj = {};
    i64 = {};
}

// Raw pointer to slot 0 of the typed vector; with stride it lets a TValue be aimed at any slot's
// cell.
char *TMemoryGridColumn::CellStore::base(TVAValueType type)
{
    switch (type) {
    case vtString:
        return reinterpret_cast<char *>(str.data());
    case vtInteger:
        return reinterpret_cast<char *>(ints.data());
    case vtFloat:
    case vtDate:
        return reinterpret_cast<char *>(dbl.data());
    case vtBoolean:
        return reinterpret_cast<char *>(bools.data()); // v is the only member
    case vtObject:
        return reinterpret_cast<char *>(obj.data());
    case vtInt64:
        return reinterpret_cast<char *>(i64.data());
    }
    return nullptr;
}

// Float and date share the double vector, so they also share the stride.
size_t TMemoryGridColumn::CellStore::stride(TVAValueType type)
{
    switch (type) {
    case vtString:
        return sizeof(QString);
    case vtInteger:
        return sizeof(qint32);
    case vtFloat:
    case vtDate:
        return sizeof(double);
    case vtBoolean:
        return sizeof(BoolCell);
    case vtObject:
        return sizeof(TObjectRef);
    case vtInt64:
        return sizeof(qint64);
    }
    return 0;
}

// --- TMemoryGridColumn --------------------------------------------------------------------

TMemoryGridColumn::TMemoryGridColumn(TMemoryGrid *grid, const QString &name, TVAValueType type)
    : m_grid(grid)
    , m_type(type)
    , m_displayType(type)
    , m_plain(type)
    , m_convert(type)
    , m_lookupHandle(type)
    , m_name(name)
    , m_caption(name)
{
    // The converter starts with display type equal to storage type, so chooseHandle picks the
    // plain handle.
    m_convert.SetDisplayType(type);
    switch (type) {
    case vtInteger:
    case vtInt64:
        m_alignment = taRightJustify;
        break;
    case vtFloat:
        m_alignment = taRightJustify;
        // Floats start with this format; other types keep the default.
        m_displayFormat = u"%10.3f"_s;
        break;
    case vtDate:
        m_alignment = taCenter;
        break;
    default:
        break;
    }
    chooseHandle();
}

TMemoryGridColumn::~TMemoryGridColumn() = default;

void TMemoryGridColumn::refreshBase()
{
    // Resizing or clearing can move a vector's buffer, so the base pointer is read again after
    // each.
    m_base = m_cells.base(m_type);
    m_stride = CellStore::stride(m_type);
}

void TMemoryGridColumn::chooseHandle()
{
    // The converting handle is used only while display and storage types differ.
    m_handle = m_displayType == m_type ? &m_plain : static_cast<TValue *>(&m_convert);
}

void TMemoryGridColumn::resizeSlots(qint32 count)
{
    // Lookup columns hold no cells, so growing the slot count leaves them untouched.
    if (m_lookup)
        return;
    m_cells.resize(m_type, size_t(count));
    refreshBase();
}

void TMemoryGridColumn::createSlot(qint32 slot)
{
    // Only object columns with a creation hook get a fresh object per slot.
    if (m_type == vtObject && OnCreateObject && !m_lookup)
        OnCreateObject(this, m_cells.obj[size_t(slot)]);
}

void TMemoryGridColumn::releaseSlot(qint32 slot)
{
    // Resets the cell so a reused slot starts empty. For objects the cell is cleared before
    // OnFreeObject runs, so the hook sees it already emptied.
    if (m_lookup)
        return;
    const size_t s = size_t(slot);
    switch (m_type) {
    case vtString:
        m_cells.str[s] = QString();
        break;
    case vtInteger:
        m_cells.ints[s] = 0;
        break;
    case vtFloat:
    case vtDate:
        m_cells.dbl[s] = 0.0;
        break;
    case vtBoolean:
        m_cells.bools[s].v = false;
        break;
    case vtObject: {
        TObjectRef obj = m_cells.obj[s];
        m_cells.obj[s] = nullptr;
        if (obj && OnFreeObject)
            OnFreeObject(this, obj);
        break;
    }
    case vtInt64:
        m_cells.i64[s] = 0;
        break;
    }
}

void TMemoryGridColumn::clearStorage()
{
    m_cells.clear();
    refreshBase();
}

void TMemoryGridColumn::SetName(const QString &name)
{
    // Names feed the hash table of the column collection, so it is rebuilt on every rename.
    m_name = name;
    m_grid->m_columns.rebuildNames();
}

void TMemoryGridColumn::SetValueType(TVAValueType type)
{
    // Same type, or a value past vtInt64, changes nothing.
    if (type == m_type || type > vtInt64)
        return;
    // The index holds keys of the old type, so it is dropped.
    indexDiscard();
    const TVAValueType old = m_type;
    if (!m_lookup) {
        CellStore fresh;
        // Only the current type's vector is ever non-empty, so this sum is the slot count.
        fresh.resize(type, m_cells.str.size() + m_cells.ints.size() + m_cells.dbl.size() + m_cells.bools.size()
                               + m_cells.obj.size() + m_cells.i64.size());
        char *newBase = fresh.base(type);
        const size_t newStride = CellStore::stride(type);
        // Two handles are re-aimed at the old and new cell of each slot; conversion goes through
        // the As/SetAs calls of TValue. Free slots are not visited and keep the zero values from
        // resize.
        TValue from, to;
        // Hidden and deleted rows are converted too: dropping them would drop
        // those rows from every other column as well.
        m_grid->forEachLiveSlot([&](qint32 slot) {
            from.aim(cellAt(slot), old);
            to.aim(newBase + size_t(slot) * newStride, type);
            switch (type) {
            case vtString:
                to.SetAsString(from.AsString());
                break;
            case vtInteger:
                to.SetAsInteger(from.AsInteger());
                break;
            case vtFloat:
                to.SetAsFloat(from.AsFloat());
                break;
            case vtDate:
                to.SetAsDate(from.AsDate());
                break;
            case vtBoolean:
                to.SetAsBoolean(from.AsBoolean());
                break;
            case vtObject:
                to.SetAsObject(from.AsObject());
                break;
            case vtInt64:
                to.SetAsInt64(from.AsInt64());
                break;
            }
            // Leaving vtObject: each old object is handed to OnFreeObject after its value is
            // converted, with its cell cleared first.
            if (old == vtObject) {
                TObjectRef obj = m_cells.obj[size_t(slot)];
                m_cells.obj[size_t(slot)] = nullptr;
                if (obj && OnFreeObject)
                    OnFreeObject(this, obj);
            }
        });
        // The converted vectors replace the old ones.
        m_cells = std::move(fresh);
    }
    m_type = type;
    // All three handles learn the new type before the base and handle choice are refreshed.
    m_plain.SetTypeByte(type);
    m_convert.SetTypeByte(type);
    m_lookupHandle.SetTypeByte(type);
    refreshBase();
    chooseHandle();
}

void TMemoryGridColumn::SetDisplayType(TVAValueType type)
{
    m_displayType = type;
    m_convert.SetDisplayType(type);
    chooseHandle();
}

bool TMemoryGridColumn::HasDisplayCompare() const
{
    // Only integer columns shown as text through a ToDisplay converter are compared by their shown
    // text.
    return m_type == vtInteger && m_displayType == vtString && bool(m_convert.ToDisplay());
}

void TMemoryGridColumn::SetLookup(bool lookup)
{
    if (lookup == m_lookup)
        return;
    // A lookup column cannot be turned back; only the change to lookup is allowed.
    if (!lookup)
        throw EGridError(u"can't set lookup col as normal col"_s);
    // Cells are released while m_lookup is still false, because releaseSlot does nothing for
    // lookup columns.
    m_grid->forEachLiveSlot([&](qint32 slot) { releaseSlot(slot); });
    indexDiscard();
    m_lookup = true;
    clearStorage();
}

TValue *TMemoryGridColumn::Value(int row)
{
    // The grid resolves the row to a slot; this column passes its position.
    return m_grid->Value(m_pos, row);
}

const QString &TMemoryGridColumn::StringRef(int row) const
{
    // A static empty text is returned for a non-text column, a lookup column or a bad row; the
    // unsigned compare also rejects negatives, since -1 becomes 4294967295.
    static const QString empty;
    const std::vector<qint32> &rows = m_grid->m_visible;
    if (m_type != vtString || m_lookup || quint32(row) >= quint32(rows.size()))
        return empty;
    return m_cells.str[size_t(rows[size_t(row)])];
}

void TMemoryGridColumn::copyAttributes(const TMemoryGridColumn &from, bool withFormula)
{
    m_caption = from.m_caption;
    m_width = from.m_width;
    m_displayFormat = from.m_displayFormat;
    m_alignment = from.m_alignment;
    m_visible = from.m_visible;
    m_readOnly = from.m_readOnly;
    m_pickList = from.m_pickList;
    m_checkBox = from.m_checkBox;
    m_isDataCol = from.m_isDataCol;
    m_isMemo = from.m_isMemo;
    if (withFormula)
        m_formula = from.m_formula;
    m_convert.SetToDisplay(from.m_convert.ToDisplay());
    m_convert.SetFromDisplay(from.m_convert.FromDisplay());
    SetDisplayType(from.m_displayType);
    if (from.m_lookup)
        SetLookup(true);
}

QString TMemoryGridColumn::displayTextAt(qint32 slot)
{
    // Aims the converter at the slot's cell and reads the cell as text through it, whichever
    // handle is chosen.
    m_convert.m_data = cellAt(slot);
    return static_cast<const TValue &>(m_convert).AsString();
}

// Linear scan of visible rows from fromRow; returns a visible row number or -1. byDisplay compares
// as the display type, otherwise as the stored type.
int TMemoryGridColumn::Locate(const QVariant &value, int fromRow, bool byDisplay)
{
    if (m_lookup || m_type == vtObject)
        return -1;
    const std::vector<qint32> &rows = m_grid->m_visible;
    const int n = int(rows.size());
    if (fromRow < 0 || fromRow >= n)
        return -1;
    const TVAValueType cmpType = byDisplay ? m_displayType : m_type;
    try {
        switch (cmpType) {
        case vtString: {
            const QString key = variantToText(value);
            const bool direct = m_type == vtString;
            for (int r = fromRow; r < n; ++r) {
                const qint32 slot = rows[size_t(r)];
                if (direct) {
                    const QString &cell = m_cells.str[size_t(slot)];
                    // Direct text cells of a different length are skipped before the
                    // case-insensitive compare.
                    if (cell.size() == key.size() && cell.compare(key, Qt::CaseInsensitive) == 0)
                        return r;
                } else {
                    const QString cell = byDisplay ? displayTextAt(slot) : plainAt(slot)->AsString();
                    if (cell.compare(key, Qt::CaseInsensitive) == 0)
                        return r;
                }
            }
            return -1;
        }
        case vtInteger:
        case vtInt64:
        case vtBoolean: {
            // Booleans compare as 0 or 1.
            qint64 key = cmpType == vtBoolean ? (variantToBoolean(value) ? 1 : 0) : variantToInt64(value);
            // For integer comparison the key is cut to 32 bits like a stored cell: 4294967297
            // becomes 1.
            if (cmpType == vtInteger)
                key = qint32(quint32(quint64(key)));
            // Integer columns compared as integers read the stored values without a handle.
            if (m_type == vtInteger && cmpType != vtBoolean) {
                for (int r = fromRow; r < n; ++r)
                    if (m_cells.ints[size_t(rows[size_t(r)])] == key)
                        return r;
                return -1;
            }
            for (int r = fromRow; r < n; ++r) {
                TValue *v = plainAt(rows[size_t(r)]);
                const qint64 cell = cmpType == vtBoolean ? (v->AsBoolean() ? 1 : 0)
                    : cmpType == vtInteger             ? v->AsInteger()
                                                       : v->AsInt64();
                if (cell == key)
                    return r;
            }
            return -1;
        }
        case vtFloat:
        case vtDate: {
            const double key = variantToFloat(value);
            for (int r = fromRow; r < n; ++r) {
                TValue *v = plainAt(rows[size_t(r)]);
                if ((cmpType == vtDate ? v->AsDate() : v->AsFloat()) == key)
                    return r;
            }
            return -1;
        }
        default:
            return -1;
        }
    } catch (const EVariantTypeCastError &) {
        return -1; // a value of no comparable kind equals no cell
    }
}

// Returns positions into rowSlots (not slots) in sorted order; optionally also fills the sorted
// values for an index. A lookup column gives the positions in their given order.
std::vector<qint32> TMemoryGridColumn::sortedPositions(const std::vector<qint32> &rowSlots, bool byDisplay,
                                                       int direction, QCollator &collator,
                                                       std::vector<qint64> *intKeys,
                                                       std::vector<double> *floatKeys)
{
    const size_t n = rowSlots.size();
    if (m_lookup) {
        std::vector<qint32> identity(n);
        std::iota(identity.begin(), identity.end(), 0);
        return identity;
    }
    if ((byDisplay && HasDisplayCompare()) || m_type == vtString) {
        // Shown texts come from the column's converter, which is called on
        // this thread only.
        std::vector<QString> shown;
        // Non-text columns shown as text are converted up front, on this thread, before any sort
        // thread starts; text columns are read in place.
        if (m_type != vtString) {
            shown.reserve(n);
            for (size_t i = 0; i < n; ++i)
                shown.push_back(displayTextAt(rowSlots[i]));
        }
        auto textAt = [&](size_t i) -> const QString & {
            return shown.empty() ? m_cells.str[size_t(rowSlots[i])] : shown[i];
        };
        return sortTexts(n, textAt, collator, direction);
    }
    // Numbers: a stable radix sort on order-preserving unsigned keys, linear
    // in the rows where a comparison sort is not.
    if (m_type == vtInteger || m_type == vtBoolean) {
        std::vector<std::pair<quint32, qint32>> pairs(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t s = size_t(rowSlots[i]);
            // XOR with the sign bit maps signed order onto unsigned: -1 (0xFFFFFFFF) becomes
            // 0x7FFFFFFF and 0 becomes 0x80000000.
            const quint32 key = m_type == vtInteger ? quint32(m_cells.ints[s]) ^ 0x80000000u : quint32(m_cells.bools[s].v);
            // Descending inverts the key, which reverses the order while the radix sort stays
            // stable.
            pairs[i] = {direction < 0 ? ~key : key, qint32(i)};
        }
        radixSort(pairs);
        std::vector<qint32> out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = pairs[i].second;
        if (intKeys) {
            intKeys->resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Undoing the inversion and the sign flip recovers the stored values in sorted
                // order.
                const quint32 key = direction < 0 ? ~pairs[i].first : pairs[i].first;
                (*intKeys)[i] = m_type == vtInteger ? qint64(qint32(key ^ 0x80000000u)) : qint64(key);
            }
        }
        return out;
    }
    // Float, date, int64 and object cells take 64-bit keys.
    std::vector<std::pair<quint64, qint32>> pairs(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t s = size_t(rowSlots[i]);
        quint64 key;
        if (m_type == vtFloat || m_type == vtDate)
            key = floatKey(m_cells.dbl[s]);
        else if (m_type == vtInt64)
            key = quint64(m_cells.i64[s]) ^ (quint64(1) << 63);
        else
            key = quint64(reinterpret_cast<quintptr>(m_cells.obj[s]));
        pairs[i] = {direction < 0 ? ~key : key, qint32(i)};
    }
    radixSort(pairs);
    std::vector<qint32> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = pairs[i].second;
    // The stored values in sorted order, for the index.
    if (floatKeys) {
        floatKeys->resize(n);
        // Values are read from the cells in sorted order, so -0 and NaN stay as stored rather than
        // as their keys.
        for (size_t i = 0; i < n; ++i)
            (*floatKeys)[i] = m_cells.dbl[size_t(rowSlots[size_t(out[i])])];
    }
    if (intKeys) {
        intKeys->resize(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t s = size_t(rowSlots[size_t(out[i])]);
            (*intKeys)[i] = m_type == vtInt64 ? m_cells.i64[s] : qint64(reinterpret_cast<quintptr>(m_cells.obj[s]));
        }
    }
    return out;
}

// Builds an ascending index over the visible rows: m_index holds row numbers in value order, and
// m_indexInts or m_indexFloats hold the matching values for binary search. Text columns get no
// value vector; IndexFind reads their cells.
void TMemoryGridColumn::BuildIndex()
{
    indexDiscard();
    const std::vector<qint32> &rows = m_grid->m_visible;
    if (m_lookup || rows.empty())
        return;
    QCollator collator = textCollator();
    const bool ints = isIntegerLike(m_type);
    const bool floats = m_type == vtFloat || m_type == vtDate;
    m_index = sortedPositions(rows, false, 1, collator, ints ? &m_indexInts : nullptr,
                              floats ? &m_indexFloats : nullptr);
    // While set, row removals and moves renumber the index instead of dropping it.
    m_indexMaintained = true;
}

// Binary search through the index; returns a visible row holding the value, or -1. Needs
// BuildIndex first; an empty index finds nothing.
int TMemoryGridColumn::IndexFind(const QVariant &value)
{
    if (m_lookup || m_type == vtObject || m_index.empty())
        return -1;
    const std::vector<qint32> &rows = m_grid->m_visible;
    const qint32 n = qint32(rows.size());
    try {
        if (m_type == vtString) {
            const QString key = variantToText(value);
            static const QString empty;
            auto text = [&](qint32 row) -> const QString & {
                // Rows outside the visible range read as empty text, so a stale index entry cannot
                // index past the list.
                return row >= 0 && row < n ? m_cells.str[size_t(rows[size_t(row)])] : empty;
            };
            // Finds the first index entry whose text is not below the key.
            size_t lo = 0, hi = m_index.size();
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (CompareText(text(m_index[mid]), key) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo == m_index.size())
                return -1;
            qint32 row = m_index[lo];
            // The entry must still name a visible row and still hold the key.
            if (row >= n || CompareText(text(row), key) != 0)
                return -1;
            // Walks back over earlier visible rows with the same text, so when equal rows sit
            // together, as after a sort by this column, the first of them is returned.
            while (row > 0 && CompareText(text(row - 1), key) == 0)
                --row;
            return row;
        }
        if (m_type == vtFloat || m_type == vtDate) {
            const double key = variantToFloat(value);
            // Searched with floatLess, the order BuildIndex produced, NaN first.
            const auto it = std::lower_bound(m_indexFloats.begin(), m_indexFloats.end(), key, floatLess);
            if (it == m_indexFloats.end() || floatCompare(*it, key) != 0)
                return -1;
            qint32 row = m_index[size_t(it - m_indexFloats.begin())];
            auto cell = [&](qint32 r) { return m_cells.dbl[size_t(rows[size_t(r)])]; };
            if (row >= n || cell(row) != key)
                return -1;
            while (row > 0 && cell(row - 1) == key)
                --row;
            return row;
        }
        qint64 key = m_type == vtBoolean ? (variantToBoolean(value) ? 1 : 0) : variantToInt64(value);
        // Cut to 32 bits as in Locate, so it matches what an integer cell can hold.
        if (m_type == vtInteger)
            key = qint32(quint32(quint64(key)));
        const auto it = std::lower_bound(m_indexInts.begin(), m_indexInts.end(), key);
        if (it == m_indexInts.end() || *it != key)
            return -1;
        qint32 row = m_index[size_t(it - m_indexInts.begin())];
        auto cell = [&](qint32 r) -> qint64 {
            const size_t s = size_t(rows[size_t(r)]);
            return m_type == vtInteger ? m_cells.ints[s] : m_type == vtInt64 ? m_cells.i64[s] : qint64(m_cells.bools[s].v);
        };
        // The index keeps its keys; a cell written since must still agree.
        if (row >= n || cell(row) != key)
            return -1;
        while (row > 0 && cell(row - 1) == key)
            --row;
        return row;
    } catch (const EVariantTypeCastError &) {
        return -1;
    }
}

// Drops positions and values; the index stays off until BuildIndex runs again.
void TMemoryGridColumn::indexDiscard()
{
    m_index = {};
    m_indexInts = {};
    m_indexFloats = {};
    m_indexMaintained = false;
}

// Removes the entry of a removed visible row and moves higher row numbers down by one, keeping
// value order. Example: [3,1,2] without row 1 becomes [2,1]; the value vectors are compacted in
// step.
void TMemoryGridColumn::indexRemoveRow(qint32 row)
{
    if (!m_indexMaintained)
        return;
    const bool ints = !m_indexInts.empty(), floats = !m_indexFloats.empty();
    size_t k = 0;
    for (size_t j = 0; j < m_index.size(); ++j) {
        const qint32 r = m_index[j];
        if (r == row)
            continue;
        m_index[k] = r > row ? r - 1 : r;
        if (ints)
            m_indexInts[k] = m_indexInts[j];
        if (floats)
            m_indexFloats[k] = m_indexFloats[j];
        ++k;
    }
    m_index.resize(k);
    if (ints)
        m_indexInts.resize(k);
    if (floats)
        m_indexFloats.resize(k);
}

// Renumbers entries through oldToNew; entries whose rows map to -1 or fall outside it are dropped,
// and the value order is kept.
void TMemoryGridColumn::indexRemap(const std::vector<qint32> &oldToNew)
{
    if (!m_indexMaintained)
        return;
    const bool ints = !m_indexInts.empty(), floats = !m_indexFloats.empty();
    size_t k = 0;
    for (size_t j = 0; j < m_index.size(); ++j) {
        const qint32 r = m_index[j];
        if (r < 0 || size_t(r) >= oldToNew.size() || oldToNew[size_t(r)] < 0)
            continue;
        m_index[k] = oldToNew[size_t(r)];
        if (ints)
            m_indexInts[k] = m_indexInts[j];
        if (floats)
            m_indexFloats[k] = m_indexFloats[j];
        ++k;
    }
    m_index.resize(k);
    if (ints)
        m_indexInts.resize(k);
    if (floats)
        m_indexFloats.resize(k);
}

// Over visible rows: text gives the longest length, booleans 1 if any is true, numbers their
// largest value; lookup columns and empty grids give 0.
double TMemoryGridColumn::MaxValue()
{
    if (m_lookup)
        return 0.0;
    const std::vector<qint32> &rows = m_grid->m_visible;
    if (rows.empty())
        return 0.0;
    switch (m_type) {
    case vtString: {
        qsizetype longest = 0;
        for (qint32 s : rows)
            longest = std::max(longest, m_cells.str[size_t(s)].size());
        return double(longest);
    }
    case vtBoolean:
        for (qint32 s : rows)
            if (m_cells.bools[size_t(s)].v)
                return 1.0;
        return 0.0;
    case vtInteger: {
        qint32 m = m_cells.ints[size_t(rows[0])];
        for (qint32 s : rows)
            m = std::max(m, m_cells.ints[size_t(s)]);
        return m;
    }
    case vtInt64: {
        qint64 m = m_cells.i64[size_t(rows[0])];
        for (qint32 s : rows)
            m = std::max(m, m_cells.i64[size_t(s)]);
        return double(m);
    }
    case vtFloat:
    case vtDate: {
        double m = m_cells.dbl[size_t(rows[0])];
        // floatLess lets any number replace a NaN start, so NaN stays only when every value is
        // NaN.
        for (qint32 s : rows)
            if (floatLess(m, m_cells.dbl[size_t(s)]))
                m = m_cells.dbl[size_t(s)];
        return m;
    }
    default:
        return 0.0;
    }
}

// --- TMemoryGridColumns -----------------------------------------------------------------

void TMemoryGridColumns::rebuildNames()
{
    // Sorted (hash, position) pairs; rebuilt after every add, delete or rename, since positions
    // and names shift.
    m_byName.clear();
    m_byName.reserve(m_list.size());
    for (size_t i = 0; i < m_list.size(); ++i)
        m_byName.emplace_back(foldedHash(m_list[i]->m_name), qint32(i));
    std::sort(m_byName.begin(), m_byName.end());
}

int TMemoryGridColumns::IndexOfName(const QString &name) const
{
    const quint32 h = foldedHash(name);
    // Position -1 sorts before every real position, so this lands on the first pair with the hash.
    auto it = std::lower_bound(m_byName.begin(), m_byName.end(), std::pair<quint32, qint32>(h, -1));
    // Pairs sort by position within a hash, so among duplicate names the lowest position wins.
    for (; it != m_byName.end() && it->first == h; ++it)
        if (m_list[size_t(it->second)]->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    return -1;
}

TMemoryGridColumn *TMemoryGridColumns::ColumnByName(const QString &name) const
{
    // IndexOfName gives -1 for an unknown name.
    return Items(IndexOfName(name));
}

TMemoryGridColumn *TMemoryGridColumns::addColumn(const QString &name, TVAValueType type)
{
    // A new column gets cells for every slot, free ones included, so slot numbers stay valid in
    // all columns.
    std::unique_ptr<TMemoryGridColumn> col(new TMemoryGridColumn(m_grid, name, type));
    col->m_pos = int(m_list.size());
    col->resizeSlots(m_grid->m_slots);
    m_list.push_back(std::move(col));
    rebuildNames();
    return m_list.back().get();
}

TMemoryGridColumn *TMemoryGridColumns::Add(const QString &name, TVAValueType type)
{
    TMemoryGridColumn *col = addColumn(name, type);
    // In a tree, child grids get the same column; their own Add passes it on to deeper levels.
    if (m_itemsCol) {
        m_grid->forEachLiveSlot([&](qint32 slot) {
            if (TMemoryGridItem *item = m_grid->itemAt(slot); item && item->m_childs)
                item->m_childs->m_columns.Add(name, type);
        });
    }
    return col;
}

void TMemoryGridColumns::Delete(int index)
{
    TMemoryGridColumn *col = Items(index);
    if (!col)
        return;
    // Deleting an ordinary column deletes the same position in child grids; deleting the items
    // column instead frees every item through its hook.
    if (m_itemsCol && col != m_itemsCol) {
        m_grid->forEachLiveSlot([&](qint32 slot) {
            if (TMemoryGridItem *item = m_grid->itemAt(slot); item && item->m_childs)
                item->m_childs->m_columns.Delete(index);
        });
    }
    m_grid->forEachLiveSlot([&](qint32 slot) { col->releaseSlot(slot); });
    if (col == m_itemsCol)
        m_itemsCol = nullptr;
    m_list.erase(m_list.begin() + index);
    // Positions are renumbered since later columns moved up.
    for (size_t i = 0; i < m_list.size(); ++i)
        m_list[i]->m_pos = int(i);
    rebuildNames();
    // With no columns left the rows and the sort settings are cleared too.
    if (m_list.empty()) {
        m_grid->ClearRows();
        m_grid->m_sortColumns.clear();
    }
    m_grid->markTreeDirty();
}

// --- TMemoryGridItem ----------------------------------------------------------------------

TMemoryGridItem::~TMemoryGridItem() = default;

// Created on first use. The child shares the owner's tree state, so version and updating flag are
// common to the whole tree, and gets the owner's columns in order, with its own items column and
// copied attributes.
TMemoryGrid *TMemoryGridItem::Childs()
{
    if (!m_childs) {
        auto child = std::make_unique<TMemoryGrid>(false);
        child->m_treeState = m_owner->m_treeState;
        child->m_parentItem = this;
        // The item was made one level below its owner, so the child grid takes the item's level.
        child->m_level = m_level;
        for (const auto &col : m_owner->m_columns) {
            if (col.get() == m_owner->m_columns.m_itemsCol) {
                child->addItemsColumn();
            } else {
                TMemoryGridColumn *c = child->m_columns.addColumn(col->Name(), col->ValueType());
                c->copyAttributes(*col, true);
            }
        }
        m_childs = std::move(child);
    }
    return m_childs.get();
}

bool TMemoryGridItem::HasChilds() const
{
    return m_childs && m_childs->RowCount() > 0;
}

int TMemoryGridItem::VisibleCount() const
{
    // Counts are recomputed lazily before the value is read.
    m_owner->ensureTreeCounted();
    return m_visibleCount;
}

void TMemoryGridItem::SetExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Marks the owner and its ancestors, whose flat row counts include this item.
    m_owner->markTreeDirty();
}

// --- TMemoryGrid ------------------------------------------------------------------------------

TMemoryGrid::TMemoryGrid(bool root)
    : m_columns(this)
    , m_parName(u"parname"_s)
    , m_parValue(u"parvalue"_s)
    , m_root(root)
{
    // Each grid starts with its own tree state; Childs replaces a child's with the owner's.
    m_treeState = std::make_shared<TreeState>();
}

TMemoryGrid::~TMemoryGrid()
{
    // Release the rows while the columns and their hooks still exist.
    ClearRows();
}

template<typename F>
void TMemoryGrid::forEachLiveSlot(F &&f) const
{
    // Visible, then hidden, then deleted slots; free slots are never visited.
    for (qint32 s : m_visible)
        f(s);
    for (qint32 s : m_hidden)
        f(s);
    for (qint32 s : m_deleted)
        f(s);
}

// Takes free slots from the back first, then grows every column and the status vector. Example:
// free [4,7], count 3, 10 slots gives 7, 4, 10 and 11 slots. Returns `count` as given.
qint32 TMemoryGrid::allocSlots(qint32 count, std::vector<qint32> &into)
{
    const size_t first = into.size();
    into.reserve(first + size_t(count));
    qint32 left = count;
    while (left > 0 && !m_free.empty()) {
        into.push_back(m_free.back());
        m_free.pop_back();
        --left;
    }
    if (left > 0) {
        const qint32 from = m_slots;
        m_slots += left;
        for (const auto &col : m_columns.m_list)
            col->resizeSlots(m_slots);
        m_status.resize(size_t(m_slots), 0);
        for (qint32 s = from; s < m_slots; ++s)
            into.push_back(s);
    }
    // Every newly taken slot, reused or fresh, gets its object once the storage is sized.
    for (const auto &col : m_columns.m_list)
        if (col->m_type == vtObject && col->OnCreateObject)
            for (size_t i = first; i < into.size(); ++i)
                col->createSlot(into[i]);
    return count;
}

// Empties the slot in every column, clears its status and puts it on the free list.
void TMemoryGrid::releaseSlot(qint32 slot)
{
    for (const auto &col : m_columns.m_list)
        col->releaseSlot(slot);
    m_status[size_t(slot)] = 0;
    m_free.push_back(slot);
}

// Runs only when no list holds a slot; free slots alone are then dropped along with the storage.
void TMemoryGrid::resetStorageIfEmpty()
{
    if (!m_visible.empty() || !m_hidden.empty() || !m_deleted.empty())
        return;
    // Nothing lives: start the storage afresh, so a refill is laid out in order.
    m_free = {};
    m_status = {};
    m_slots = 0;
    for (const auto &col : m_columns.m_list)
        col->clearStorage();
}

// Negative counts act as 0. Growth appends new rows at the end; shrinking frees the last rows.
void TMemoryGrid::SetRowCount(int count)
{
    count = std::max(count, 0);
    const int cur = RowCount();
    if (count > cur) {
        allocSlots(count - cur, m_visible);
    } else if (count < cur) {
        for (int r = count; r < cur; ++r)
            releaseSlot(m_visible[size_t(r)]);
        m_visible.resize(size_t(count));
    }
    // At zero rows the auxiliary row list is emptied too.
    if (count == 0) {
        m_rowList.Clear();
        resetStorageIfEmpty();
    }
    if (count != cur)
        markTreeDirty();
}

// Caches the last flat row's result while the tree version is unchanged; markTreeDirty and
// RecountTree bump the version, so any structural change invalidates it. Invalid rows give the
// dummy cell.
TValue *TMemoryGrid::TreeValue(int col, int flatRow)
{
    if (!m_columns.m_itemsCol)
        return Value(col, flatRow);
    TTreeRow r;
    if (flatRow == m_lastFlat && m_lastVersion == m_treeState->version) {
        r = m_lastRow;
    } else {
        r = TreeRow(flatRow);
        m_lastFlat = flatRow;
        m_lastRow = r;
        m_lastVersion = m_treeState->version;
    }
    return r.IsValid() ? r.Grid->Value(col, r.Row) : Dummy();
}

// Removes rows, columns, additional fields and sort settings.
void TMemoryGrid::Clear()
{
    ClearRows();
    m_columns.m_list.clear();
    m_columns.m_itemsCol = nullptr;
    m_columns.rebuildNames();
    m_addFields.Clear();
    m_sortColumns.clear();
    m_sortByDisplay = false;
    markTreeDirty();
}

void TMemoryGrid::ClearRows()
{
    // Only object columns need per-slot release, for their hook; it must happen while the row
    // lists still exist, because forEachLiveSlot walks them.
    for (const auto &col : m_columns.m_list)
        if (col->m_type == vtObject)
            forEachLiveSlot([&](qint32 slot) { col->releaseSlot(slot); });
    m_visible = {};
    m_hidden = {};
    m_deleted = {};
    m_markHide.clear();
    m_markShow.clear();
    m_rowList.Clear();
    discardIndexes();
    // With every list empty, this drops all remaining storage.
    resetStorageIfEmpty();
    markTreeDirty();
}

// Frees the slot, shifts index row numbers, and drops this row from the auxiliary row list while
// moving later entries down by one.
void TMemoryGrid::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    const qint32 slot = m_visible[size_t(row)];
    m_visible.erase(m_visible.begin() + row);
    releaseSlot(slot);
    removeFromIndexes(row);
    std::vector<qint32> &aux = m_rowList.Data();
    aux.erase(std::remove(aux.begin(), aux.end(), row), aux.end());
    for (qint32 &r : aux)
        if (r > row)
            --r;
    resetStorageIfEmpty();
    markTreeDirty();
}

// row == RowCount appends. Indexes are dropped: later row numbers shift and the new row has no
// key.
void TMemoryGrid::InsertRow(int row)
{
    if (row < 0 || row > RowCount())
        return;
    std::vector<qint32> slot;
    allocSlots(1, slot);
    m_visible.insert(m_visible.begin() + row, slot[0]);
    discardIndexes();
    markTreeDirty();
}

// The slot keeps its cells and moves to the given list; the index drops the row.
void TMemoryGrid::moveVisibleTo(int row, std::vector<qint32> &list)
{
    if (row < 0 || row >= RowCount())
        return;
    list.push_back(m_visible[size_t(row)]);
    m_visible.erase(m_visible.begin() + row);
    removeFromIndexes(row);
    markTreeDirty();
}

void TMemoryGrid::HideRow(int row)
{
    moveVisibleTo(row, m_hidden);
}

void TMemoryGrid::MarkDeleted(int row)
{
    moveVisibleTo(row, m_deleted);
}

void TMemoryGrid::ShowRow(int hiddenRow)
{
    if (hiddenRow < 0 || hiddenRow >= HiddenCount())
        return;
    // A shown row goes to the end of the visible rows, not back to its earlier place.
    m_visible.push_back(m_hidden[size_t(hiddenRow)]);
    m_hidden.erase(m_hidden.begin() + hiddenRow);
    markTreeDirty();
}

void TMemoryGrid::ShowAll()
{
    if (m_hidden.empty())
        return;
    m_visible.insert(m_visible.end(), m_hidden.begin(), m_hidden.end());
    m_hidden.clear();
    markTreeDirty();
}

// Records visible row numbers; HideMarked applies them all at once, so they keep their meaning at
// marking time. Duplicates and out-of-range numbers are ignored there.
void TMemoryGrid::MarkToHide(int row)
{
    m_markHide.push_back(row);
}

void TMemoryGrid::MarkToShow(int hiddenRow)
{
    m_markShow.push_back(hiddenRow);
}

// One pass over the visible rows: unflagged rows keep their order, and flagged ones go to the
// hidden or deleted list or are freed.
void TMemoryGrid::applyHideFlags(const std::vector<char> &hide, RowRemoval how)
{
    const size_t n = m_visible.size();
    std::vector<qint32> kept;
    kept.reserve(n);
    // The auxiliary row list is renumbered only when rows are freed.
    const bool remapAux = how == RowRemoval::Free && m_rowList.Count() > 0;
    // oldToNew is built only when an index or that list needs renumbering.
    const bool remap = remapAux || std::any_of(m_columns.m_list.begin(), m_columns.m_list.end(),
                                               [](const auto &c) { return c->m_indexMaintained; });
    std::vector<qint32> oldToNew;
    if (remap)
        oldToNew.assign(n, -1);
    for (size_t r = 0; r < n; ++r) {
        const qint32 slot = m_visible[r];
        if (!hide[r]) {
            if (remap)
                oldToNew[r] = qint32(kept.size());
            kept.push_back(slot);
        } else if (how == RowRemoval::Hide) {
            m_hidden.push_back(slot);
        } else if (how == RowRemoval::KeepDeleted) {
            m_deleted.push_back(slot);
        } else {
            releaseSlot(slot);
        }
    }
    // Nothing was flagged, so nothing changed.
    if (kept.size() == n)
        return;
    m_visible.swap(kept);
    if (remap)
        remapIndexes(oldToNew);
    if (remapAux) {
        std::vector<qint32> &aux = m_rowList.Data();
        size_t k = 0;
        // Entries for removed rows are dropped and the rest renumbered: with 4 rows and row 1
        // removed, oldToNew is [0,-1,1,2] and [3,1] becomes [2].
        for (qint32 r : aux)
            if (r >= 0 && size_t(r) < n && oldToNew[size_t(r)] >= 0)
                aux[k++] = oldToNew[size_t(r)];
        aux.resize(k);
    }
    if (how == RowRemoval::Free)
        resetStorageIfEmpty();
    markTreeDirty();
}

// The predicate sees the current visible row numbers; every decision is made before any row moves.
int TMemoryGrid::DeleteWhere(const std::function<bool(int)> &remove, bool keepAsDeleted)
{
    std::vector<char> flags(m_visible.size(), 0);
    int count = 0;
    for (size_t r = 0; r < flags.size(); ++r)
        if (remove(int(r))) {
            flags[r] = 1;
            ++count;
        }
    if (count)
        applyHideFlags(flags, keepAsDeleted ? RowRemoval::KeepDeleted : RowRemoval::Free);
    return count;
}

// Rows to show are appended, in hidden-list order, to the end of the visible rows.
void TMemoryGrid::applyShowFlags(const std::vector<char> &show)
{
    std::vector<qint32> kept;
    kept.reserve(m_hidden.size());
    for (size_t h = 0; h < m_hidden.size(); ++h) {
        if (show[h])
            m_visible.push_back(m_hidden[h]);
        else
            kept.push_back(m_hidden[h]);
    }
    if (kept.size() == m_hidden.size())
        return;
    m_hidden.swap(kept);
    markTreeDirty();
}

void TMemoryGrid::HideMarked()
{
    std::vector<char> hide(m_visible.size(), 0);
    for (qint32 r : m_markHide)
        if (r >= 0 && size_t(r) < hide.size())
            hide[size_t(r)] = 1;
    m_markHide.clear();
    applyHideFlags(hide, RowRemoval::Hide);
}

void TMemoryGrid::ShowMarked()
{
    std::vector<char> show(m_hidden.size(), 0);
    for (qint32 h : m_markShow)
        if (h >= 0 && size_t(h) < show.size())
            show[size_t(h)] = 1;
    m_markShow.clear();
    applyShowFlags(show);
}

int TMemoryGrid::HideWhere(const std::function<bool(int)> &hide)
{
    std::vector<char> flags(m_visible.size(), 0);
    int count = 0;
    for (size_t r = 0; r < flags.size(); ++r)
        if (hide(int(r))) {
            flags[r] = 1;
            ++count;
        }
    if (count)
        applyHideFlags(flags, RowRemoval::Hide);
    return count;
}

int TMemoryGrid::ShowWhere(const std::function<bool(int)> &show)
{
    std::vector<char> flags(m_hidden.size(), 0);
    int count = 0;
    for (size_t h = 0; h < flags.size(); ++h)
        if (show(int(h))) {
            flags[h] = 1;
            ++count;
        }
    if (count)
        applyShowFlags(flags);
    return count;
}

// Empties the list first, then frees each slot.
void TMemoryGrid::FreeHidden()
{
    std::vector<qint32> hidden;
    hidden.swap(m_hidden);
    for (qint32 s : hidden)
        releaseSlot(s);
    resetStorageIfEmpty();
    markTreeDirty(); // their items, and any child tables, are gone
}

void TMemoryGrid::FreeDeleted()
{
    std::vector<qint32> deleted;
    deleted.swap(m_deleted);
    for (qint32 s : deleted)
        releaseSlot(s);
    resetStorageIfEmpty();
    markTreeDirty(); // their items, and any child tables, are gone
}

// The unsigned compare rejects negatives too; bad positions give the dummy cell.
TValue *TMemoryGrid::HiddenValue(int col, int hiddenRow)
{
    if (quint32(col) >= quint32(m_columns.m_list.size()) || quint32(hiddenRow) >= quint32(m_hidden.size()))
        return Dummy();
    return m_columns.m_list[size_t(col)]->atSlot(m_hidden[size_t(hiddenRow)]);
}

TValue *TMemoryGrid::DeletedValue(int col, int deletedRow)
{
    if (quint32(col) >= quint32(m_columns.m_list.size()) || quint32(deletedRow) >= quint32(m_deleted.size()))
        return Dummy();
    return m_columns.m_list[size_t(col)]->atSlot(m_deleted[size_t(deletedRow)]);
}

// One status byte per slot, reset to 0 on release; 0 for a bad row.
quint8 TMemoryGrid::RowStatus(int row) const
{
    return quint32(row) < quint32(m_visible.size()) ? m_status[size_t(m_visible[size_t(row)])] : 0;
}

quint8 TMemoryGrid::HiddenStatus(int hiddenRow) const
{
    return quint32(hiddenRow) < quint32(m_hidden.size()) ? m_status[size_t(m_hidden[size_t(hiddenRow)])] : 0;
}

quint8 TMemoryGrid::DeletedStatus(int deletedRow) const
{
    return quint32(deletedRow) < quint32(m_deleted.size()) ? m_status[size_t(m_deleted[size_t(deletedRow)])] : 0;
}

// The slot number serves as row id: it stays with the row through sorts, hiding and showing, but a
// freed slot's number can be reused by a new row.
qint32 TMemoryGrid::RowId(int row) const
{
    return quint32(row) < quint32(m_visible.size()) ? m_visible[size_t(row)] : -1;
}

// Linear search over visible rows only.
int TMemoryGrid::RowOfId(qint32 id) const
{
    const auto it = std::find(m_visible.begin(), m_visible.end(), id);
    return it == m_visible.end() ? -1 : int(it - m_visible.begin());
}

void TMemoryGrid::removeFromIndexes(qint32 row)
{
    for (const auto &col : m_columns.m_list)
        col->indexRemoveRow(row);
}

void TMemoryGrid::remapIndexes(const std::vector<qint32> &oldToNew)
{
    for (const auto &col : m_columns.m_list)
        col->indexRemap(oldToNew);
}

void TMemoryGrid::discardIndexes()
{
    for (const auto &col : m_columns.m_list)
        col->indexDiscard();
}

// --- Sorting ------------------------------------------------------------------------------------

bool TMemoryGrid::sortRows(const QStringList &colNames, bool byDisplay, int direction)
{
    if (colNames.isEmpty())
        return false;
    std::vector<TMemoryGridColumn *> cols;
    for (const QString &name : colNames) {
        TMemoryGridColumn *c = m_columns.ColumnByName(name);
        if (!c || c->m_lookup)
            return false;
        cols.push_back(c);
    }
    const size_t n = m_visible.size();
    if (n > 1) {
        QCollator collator = textCollator();
        std::vector<qint32> perm;
        // One column uses the column's own sort, radix for numbers.
        if (cols.size() == 1) {
            perm = cols[0]->sortedPositions(m_visible, byDisplay, direction, collator, nullptr, nullptr);
        } else {
            std::vector<ColumnKeys> keys(cols.size());
            for (size_t k = 0; k < cols.size(); ++k) {
                TMemoryGridColumn *c = cols[k];
                ColumnKeys &ck = keys[k];
                // For several columns each key is computed once per visible position and compared
                // column by column.
                if ((byDisplay && c->HasDisplayCompare()) || c->m_type == vtString) {
                    ck.kind = ColumnKeys::Text;
                    ck.texts.reserve(n);
                    for (qint32 s : m_visible)
                        ck.texts.push_back(collator.sortKey(c->m_type == vtString ? c->m_cells.str[size_t(s)]
                                                                                  : c->displayTextAt(s)));
                } else if (c->m_type == vtFloat || c->m_type == vtDate) {
                    ck.kind = ColumnKeys::Float;
                    ck.floats.reserve(n);
                    for (qint32 s : m_visible)
                        ck.floats.push_back(c->m_cells.dbl[size_t(s)]);
                } else {
                    ck.kind = ColumnKeys::Int;
                    ck.ints.reserve(n);
                    for (qint32 s : m_visible)
                        ck.ints.push_back(c->plainAt(s)->AsInt64());
                    // Objects compare by pointer value.
                    if (c->m_type == vtObject)
                        for (size_t i = 0; i < n; ++i)
                            ck.ints[i] = qint64(reinterpret_cast<quintptr>(c->m_cells.obj[size_t(m_visible[i])]));
                }
            }
            perm.resize(n);
            std::iota(perm.begin(), perm.end(), 0);
            // Stable, with the direction applied to the whole comparison, so fully equal rows keep
            // their order.
            std::stable_sort(perm.begin(), perm.end(), [&](qint32 a, qint32 b) {
                for (const ColumnKeys &ck : keys) {
                    const int r = ck.compare(a, b);
                    if (r != 0)
                        return direction < 0 ? r > 0 : r < 0;
                }
                return false;
            });
        }
        std::vector<qint32> sorted(n);
        std::vector<qint32> oldToNew(n);
        // perm[i] is the old position of the row placed at i; oldToNew is its inverse. Example:
        // perm [2,0,1] gives oldToNew [1,2,0].
        for (size_t i = 0; i < n; ++i) {
            sorted[i] = m_visible[size_t(perm[i])];
            oldToNew[size_t(perm[i])] = qint32(i);
        }
        m_visible.swap(sorted);
        // An index keeps its order by value; only its row numbers move.
        remapIndexes(oldToNew);
        markTreeDirty();
    }
    // The sort settings are kept even for 0 or 1 rows.
    m_sortColumns = colNames;
    m_sortByDisplay = byDisplay;
    return true;
}

void TMemoryGrid::Sort(const QStringList &colNames, bool byDisplay, int direction)
{
    sortRows(colNames, byDisplay, direction);
}

void TMemoryGrid::Resort()
{
    // Direction is not stored, so a resort is always ascending.
    if (!m_sortColumns.isEmpty())
        sortRows(QStringList(m_sortColumns), m_sortByDisplay, 1);
}

// Children are sorted first, each child grid by the same names; its result does not depend on the
// parent's.
void TMemoryGrid::SortTree(const QStringList &colNames, bool byDisplay, int direction)
{
    if (m_columns.m_itemsCol) {
        forEachLiveSlot([&](qint32 slot) {
            if (TMemoryGridItem *item = itemAt(slot); item && item->m_childs)
                item->m_childs->SortTree(colNames, byDisplay, direction);
        });
    }
    sortRows(colNames, byDisplay, direction);
}

// --- Parameters, copies, files ------------------------------------------------------------------

TValue *TMemoryGrid::ParamValue(const QString &name)
{
    TMemoryGridColumn *nameCol = m_columns.ColumnByName(m_parName);
    TMemoryGridColumn *valueCol = m_columns.ColumnByName(m_parValue);
    if (!nameCol || !valueCol || nameCol == valueCol)
        return Dummy();
    int row = nameCol->Locate(QVariant(name), 0, false);
    if (row < 0) {
        SetRowCount(RowCount() + 1);
        row = RowCount() - 1;
        Value(nameCol->Index(), row)->SetAsString(name);
    }
    return Value(valueCol->Index(), row);
}

void TMemoryGrid::Assign(const TMemoryGrid &source, bool withFormulaText)
{
    if (&source == this)
        return;
    // Everything here is replaced by the source's structure and rows.
    Clear();
    m_addFields.Assign(source.m_addFields);
    for (const auto &src : source.m_columns) {
        if (src.get() == source.m_columns.m_itemsCol) {
            // The tree items are owned by their table: this copy gets items
            // of its own (without children) instead of sharing them.
            addItemsColumn();
            continue;
        }
        TMemoryGridColumn *c = m_columns.addColumn(src->Name(), src->ValueType());
        c->copyAttributes(*src, withFormulaText);
    }
    // Only visible rows are copied; hidden and deleted rows are not.
    SetRowCount(source.RowCount());
    // Columns match by position, since they were created in the source's order.
    for (size_t k = 0; k < m_columns.m_list.size(); ++k) {
        TMemoryGridColumn *dst = m_columns.m_list[k].get();
        const TMemoryGridColumn *src = source.m_columns.m_list[k].get();
        if (src == source.m_columns.m_itemsCol || dst->m_lookup)
            continue;
        for (size_t r = 0; r < m_visible.size(); ++r) {
            const size_t d = size_t(m_visible[r]), s = size_t(source.m_visible[r]);
            switch (dst->m_type) {
            case vtString:
                dst->m_cells.str[d] = src->m_cells.str[s];
                break;
            case vtInteger:
                dst->m_cells.ints[d] = src->m_cells.ints[s];
                break;
            case vtFloat:
            case vtDate:
                dst->m_cells.dbl[d] = src->m_cells.dbl[s];
                break;
            case vtBoolean:
                dst->m_cells.bools[d] = src->m_cells.bools[s];
                break;
            case vtObject:
                // Object columns other than the items column copy the pointers, so both grids
                // refer to the same objects.
                dst->m_cells.obj[d] = src->m_cells.obj[s];
                break;
            case vtInt64:
                dst->m_cells.i64[d] = src->m_cells.i64[s];
                break;
            }
        }
    }
}

// Refuses lookup columns. Writes the additional fields, the row count, then per column its type,
// name, caption, format, width, alignment, visible, read-only, pick list, check box, row count and
// cells of the visible rows.
void TMemoryGrid::SaveToStream(QIODevice &stream) const
{
    for (const auto &col : m_columns.m_list)
        if (col->m_lookup)
            throw EGridError(u"не підтримується запис в Stream Lookup-колонок"_s);
    Writer w;
    w.text(m_addFields.Text());
    w.i32(RowCount());
    for (const auto &col : m_columns.m_list) {
        w.u8(col->m_type);
        w.text(col->m_name);
        w.text(col->m_caption);
        w.text(col->m_displayFormat);
        w.i32(col->m_width);
        w.u8(col->m_alignment);
        w.u8(col->m_visible ? 1 : 0);
        w.u8(col->m_readOnly ? 1 : 0);
        w.text(col->m_pickList);
        w.u8(col->m_checkBox ? 1 : 0);
        w.i32(RowCount());
        const bool items = col.get() == m_columns.m_itemsCol;
        for (qint32 slot : m_visible) {
            const size_t s = size_t(slot);
            switch (col->m_type) {
            case vtString:
                w.text(col->m_cells.str[s]);
                break;
            case vtInteger:
                w.i32(col->m_cells.ints[s]);
                break;
            case vtFloat:
            case vtDate:
                w.f64(col->m_cells.dbl[s]);
                break;
            case vtBoolean:
                w.u8(col->m_cells.bools[s].v ? 1 : 0);
                break;
            case vtObject: {
                TObjectRef obj = col->m_cells.obj[s];
                // An item without children is written as 0; any other item as the low 32 bits of
                // its pointer, which only marks that it had children.
                if (items && obj && !static_cast<TMemoryGridItem *>(obj)->HasChilds())
                    obj = nullptr;
                w.i32(qint32(quint32(reinterpret_cast<quintptr>(obj))));
                break;
            }
            case vtInt64:
                w.i64(col->m_cells.i64[s]);
                break;
            }
        }
    }
    // The whole stream is built in memory and written once; a short write raises the error.
    if (stream.write(w.data()) != w.data().size())
        throw EGridError(u"Помилка запису: %1"_s.arg(stream.errorString()));
}

// An empty name falls back to m_fileName; QSaveFile replaces the target only on commit.
void TMemoryGrid::SaveToFile(const QString &fileName) const
{
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        throw EGridError(u"Неможливо записати файл \"%1\": %2"_s.arg(name, f.errorString()));
    SaveToStream(f); // on an error the file is left as it was
    if (!f.commit())
        throw EGridError(u"Неможливо записати файл \"%1\": %2"_s.arg(name, f.errorString()));
}

// --- Tree -----------------------------------------------------------------------------------------

void TMemoryGrid::createItem(TMemoryGridColumn *, TObjectRef &object)
{
    // Items sit one level below the grid that holds them.
    object = new TMemoryGridItem(this, m_level + 1);
}

// A hidden object column whose hooks create an item for each new slot and delete it on release.
void TMemoryGrid::addItemsColumn()
{
    TMemoryGridColumn *col = m_columns.addColumn(u"Items"_s, vtObject);
    col->SetVisible(false);
    col->OnCreateObject = [this](TMemoryGridColumn *sender, TObjectRef &object) { createItem(sender, object); };
    col->OnFreeObject = [](TMemoryGridColumn *, TObjectRef object) { delete static_cast<TMemoryGridItem *>(object); };
    m_columns.m_itemsCol = col;
    // Existing rows, hidden and deleted included, get their items now.
    forEachLiveSlot([&](qint32 slot) { col->createSlot(slot); });
    markTreeDirty();
}

// Turning the tree off deletes the items column, which frees every item and the child grids they
// own.
void TMemoryGrid::SetIsTree(bool tree)
{
    if (tree == IsTree())
        return;
    if (tree)
        addItemsColumn();
    else
        m_columns.Delete(m_columns.m_itemsCol->Index());
}

TMemoryGridItem *TMemoryGrid::itemAt(qint32 slot) const
{
    const TMemoryGridColumn *col = m_columns.m_itemsCol;
    // Null when the grid is not a tree.
    return col ? static_cast<TMemoryGridItem *>(col->m_cells.obj[size_t(slot)]) : nullptr;
}

// Raises when the grid is not a tree; a bad row gives nullptr, while HiddenItem and DeletedItem
// raise for a bad position.
TMemoryGridItem *TMemoryGrid::Item(int row)
{
    if (!m_columns.m_itemsCol)
        throw EGridError(u"ItemsCol=nill"_s);
    if (row < 0 || row >= RowCount())
        return nullptr;
    return itemAt(m_visible[size_t(row)]);
}

TMemoryGridItem *TMemoryGrid::HiddenItem(int hiddenRow)
{
    if (!m_columns.m_itemsCol)
        throw EGridError(u"ItemsCol=nill"_s);
    if (hiddenRow < 0 || hiddenRow >= HiddenCount())
        throw EGridError(u"Out of Bonds: HidenCount; Index="_s + QString::number(hiddenRow));
    return itemAt(m_hidden[size_t(hiddenRow)]);
}

TMemoryGridItem *TMemoryGrid::DeletedItem(int deletedRow)
{
    if (!m_columns.m_itemsCol)
        throw EGridError(u"ItemsCol=nill"_s);
    if (deletedRow < 0 || deletedRow >= DeletedCount())
        throw EGridError(u"Out of Bonds: DeletedCount; Index="_s + QString::number(deletedRow));
    return itemAt(m_deleted[size_t(deletedRow)]);
}

// This grid and every ancestor are marked, since their prefix sums include this grid's rows; the
// version is shared by the whole tree.
void TMemoryGrid::markTreeDirty()
{
    for (TMemoryGrid *g = this; g; g = g->m_parentItem ? g->m_parentItem->m_owner : nullptr)
        g->m_treeDirty = true;
    ++m_treeState->version;
}

// Marks this grid and every descendant, through hidden and deleted rows too.
void TMemoryGrid::markAllTreeDirty()
{
    m_treeDirty = true;
    forEachLiveSlot([&](qint32 slot) {
        if (TMemoryGridItem *item = itemAt(slot); item && item->m_childs)
            item->m_childs->markAllTreeDirty();
    });
}

// m_treePrefix[i] is the flat row of visible row i, and the last entry is the total; each row
// takes 1 plus the rows of its expanded children. Example: 3 rows, row 1 expanded over 2 child
// rows gives [0,1,4,5]. Skipped while the tree is updating.
void TMemoryGrid::ensureTreeCounted() const
{
    if (!m_treeDirty || m_treeState->updating)
        return;
    const size_t n = m_visible.size();
    m_treePrefix.resize(n + 1);
    qint64 s = 0;
    for (size_t i = 0; i < n; ++i) {
        m_treePrefix[i] = qint32(s);
        int vc = 0;
        if (TMemoryGridItem *item = itemAt(m_visible[i])) {
            if (item->m_expanded && item->m_childs)
                vc = item->m_childs->TreeRowCount();
            item->m_visibleCount = vc;
        }
        s += 1 + vc;
    }
    // Sums run in 64 bits and the total is clamped to the int32 range.
    m_treePrefix[n] = qint32(std::min<qint64>(s, std::numeric_limits<qint32>::max()));
    m_treeDirty = false;
}

int TMemoryGrid::TreeRowCount() const
{
    if (!m_columns.m_itemsCol)
        return RowCount();
    ensureTreeCounted();
    // Before the first count the flat count equals the row count.
    return m_treePrefix.empty() ? RowCount() : m_treePrefix.back();
}

bool TMemoryGrid::TreeUpdating() const
{
    return m_treeState->updating;
}

// The flag is shared by the whole tree; switching it off recounts everything from the root.
void TMemoryGrid::SetTreeUpdating(bool updating)
{
    if (updating == m_treeState->updating)
        return;
    m_treeState->updating = updating;
    if (!updating)
        RecountTree();
}

// Climbs to the root, marks every grid, bumps the version and counts again.
void TMemoryGrid::RecountTree()
{
    TMemoryGrid *root = this;
    while (root->m_parentItem)
        root = root->m_parentItem->m_owner;
    root->markAllTreeDirty();
    ++m_treeState->version;
    root->ensureTreeCounted();
}

// Expands or collapses every item at every level, including items of hidden and deleted rows.
void TMemoryGrid::ExpandAll(bool expanded)
{
    forEachLiveSlot([&](qint32 slot) {
        if (TMemoryGridItem *item = itemAt(slot)) {
            item->m_expanded = expanded;
            if (item->m_childs)
                item->m_childs->ExpandAll(expanded);
        }
    });
    markTreeDirty();
}

// Maps a flat tree row to a grid and row. upper_bound finds the last row starting at or before
// flatRow; offset 0 is that row, otherwise the search moves into its children at offset-1. With
// [0,1,4,5], flat row 3 is row 1 at offset 2, so child row 1.
TTreeRow TMemoryGrid::TreeRow(int flatRow) const
{
    auto *self = const_cast<TMemoryGrid *>(this);
    if (!m_columns.m_itemsCol)
        return flatRow >= 0 && flatRow < RowCount() ? TTreeRow{self, flatRow} : TTreeRow{};
    ensureTreeCounted();
    const size_t n = m_visible.size();
    // While the tree is updating the counts may be stale; never step outside them.
    if (flatRow < 0 || m_treePrefix.size() != n + 1 || flatRow >= m_treePrefix[n])
        return {};
    const auto it = std::upper_bound(m_treePrefix.begin(), m_treePrefix.begin() + qsizetype(n), flatRow);
    const int row = int(it - m_treePrefix.begin()) - 1;
    const int offset = flatRow - m_treePrefix[size_t(row)];
    if (offset == 0)
        return {self, row};
    TMemoryGridItem *item = itemAt(m_visible[size_t(row)]);
    if (!item || !item->m_childs)
        return {};
    return item->m_childs->TreeRow(offset - 1);
}

// Inverse of TreeRow: climbs from `grid` to this grid, adding each level's prefix plus 1 for the
// parent row. With the example in TreeRow, child row 1 gives 1, plus 1, plus 1, so flat row 3. -1
// when an ancestor is collapsed or `grid` is not below this grid.
int TMemoryGrid::FlatRowOf(const TMemoryGrid *grid, int row) const
{
    if (!grid || row < 0 || row >= grid->RowCount())
        return -1;
    if (!m_columns.m_itemsCol)
        return grid == this ? row : -1;
    const TMemoryGrid *g = grid;
    int r = row;
    qint64 flat = 0;
    for (;;) {
        g->ensureTreeCounted();
        if (g->m_treePrefix.size() != g->m_visible.size() + 1)
            return -1;
        flat += g->m_treePrefix[size_t(r)];
        if (g == this)
            return int(flat);
        const TMemoryGridItem *item = g->m_parentItem;
        if (!item || !item->m_expanded)
            return -1;
        const TMemoryGrid *owner = item->m_owner;
        int parentRow = -1;
        // The parent row is found by a linear search of the owner's visible rows.
        for (size_t i = 0; i < owner->m_visible.size(); ++i)
            if (owner->itemAt(owner->m_visible[i]) == item) {
                parentRow = int(i);
                break;
            }
        if (parentRow < 0)
            return -1;
        flat += 1;
        g = owner;
        r = parentRow;
    }
}

// Splits the path at backslashes, dropping empty parts, and matches each part in the named column
// at its level, case-insensitively, going down through the items' child grids. An empty path or
// any missing step gives an invalid row.
TTreeRow TMemoryGrid::LocatePath(const QString &colName, const QString &path)
{
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    TMemoryGrid *g = this;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        TMemoryGridColumn *col = g->m_columns.ColumnByName(colName);
        if (!col)
            return {};
        const int row = col->Locate(QVariant(parts[i]), 0, false);
        if (row < 0)
            return {};
        if (i + 1 == parts.size())
            return {g, row};
        TMemoryGridItem *item = g->IsTree() ? g->itemAt(g->m_visible[size_t(row)]) : nullptr;
        if (!item || !item->m_childs)
            return {};
        g = item->m_childs.get();
    }
    return {};
}

} // namespace rp::grid
