#include "counter/namelistmodel.h"

#include "grid/memorygrid.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

NameListModel::NameListModel(grid::TMemoryGrid &dictionary, QObject *parent)
    : QAbstractListModel(parent)
    , m_dictionary(&dictionary)
    , m_column(dictionary.Columns().ColumnByName(u"name"_s))
{
}

void NameListModel::SetNames(const QStringList &names)
{
    beginResetModel();
    m_column = nullptr;
    m_names = names;
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_column ? m_dictionary->RowCount() : int(m_names.size());
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (m_column)
        return m_column->StringRef(index.row());
    return m_names.value(index.row());
}

int NameListModel::FindExact(const QString &text) const
{
    if (!m_column)
        return int(m_names.indexOf(text));
    // The dictionaries never change after login; the index is built on the
    // first search and kept with the column.
    if (!m_column->IndexMaintained())
        m_column->BuildIndex();
    const std::vector<qint32> &index = m_column->SortedIndex();
    // The index orders letter case aside: the equal run holds the exact text.
    auto lo = std::lower_bound(index.begin(), index.end(), text, [this](qint32 row, const QString &key) {
        return grid::CompareText(m_column->StringRef(row), key) < 0;
    });
    int best = -1;
    for (auto it = lo; it != index.end() && grid::CompareText(m_column->StringRef(*it), text) == 0; ++it)
        if (m_column->StringRef(*it) == text && (best < 0 || *it < best))
            best = *it;
    return best;
}

} // namespace rp::counter
