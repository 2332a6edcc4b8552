#pragma once

#include "grid/griderror.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace rp::grid {

// A growable list of numbers (row numbers, keys, status bytes). Bad
// positions raise EListError with the texts the rest of the library uses:
// reading or writing an item outside the list "Index out of range: ",
// inserting, deleting or exchanging outside it "SListIndexError: ", a
// capacity below the count "SListCapacityError: ", a negative count
// "SListCountError: ", each followed by the offending number.
template<typename T>
class TNumberList
{
public:
    int Count() const { return int(m_items.size()); }
    void SetCount(int count)
    {
        if (count < 0)
            fail("SListCountError: ", count);
        m_items.resize(size_t(count), T());
    }
    int Capacity() const { return int(m_items.capacity()); }
    void SetCapacity(int capacity)
    {
        if (capacity < Count())
            fail("SListCapacityError: ", capacity);
        if (size_t(capacity) > m_items.capacity())
            m_items.reserve(size_t(capacity));
        else
            m_items.shrink_to_fit();
    }

    T Items(int index) const
    {
        if (index < 0 || index >= Count())
            fail("Index out of range: ", index);
        return m_items[size_t(index)];
    }
    void SetItems(int index, T value)
    {
        if (index < 0 || index >= Count())
            fail("Index out of range: ", index);
        m_items[size_t(index)] = value;
    }

    int Add(T value)
    {
        m_items.push_back(value);
        return Count() - 1;
    }
    void Insert(int index, T value)
    {
        if (index < 0 || index > Count())
            fail("SListIndexError: ", index);
        m_items.insert(m_items.begin() + index, value);
    }
    void Delete(int index)
    {
        if (index < 0 || index >= Count())
            fail("SListIndexError: ", index);
        m_items.erase(m_items.begin() + index);
    }
    void Exchange(int a, int b)
    {
        if (a < 0 || a >= Count())
            fail("SListIndexError: ", a);
        if (b < 0 || b >= Count())
            fail("SListIndexError: ", b);
        std::swap(m_items[size_t(a)], m_items[size_t(b)]);
    }
    int IndexOf(T value) const
    {
        const auto it = std::find(m_items.begin(), m_items.end(), value);
        return it == m_items.end() ? -1 : int(it - m_items.begin());
    }
    void Clear() { m_items.clear(); }

    // Direct access for code that walks the list itself.
    std::vector<T> &Data() { return m_items; }
    const std::vector<T> &Data() const { return m_items; }

private:
    [[noreturn]] static void fail(const char *what, qint64 n)
    {
        throw EListError(QString::fromLatin1(what) + QString::number(n));
    }

    std::vector<T> m_items;
};

using TIntegerList = TNumberList<qint32>;
using TInt64List = TNumberList<qint64>;
using TByteList = TNumberList<quint8>;

} // namespace rp::grid
