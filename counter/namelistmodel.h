#pragma once

// The items of the intake's editable lists: the names of a dictionary, read
// in place (nothing copied, however many models there are), or a list of
// names of its own (the models of one manufacturer).

#include <QAbstractListModel>
#include <QStringList>

namespace rp::grid {
class TMemoryGrid;
class TMemoryGridColumn;
}

namespace rp::counter {

class NameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Over the "name" column of a dictionary.
    NameListModel(grid::TMemoryGrid &dictionary, QObject *parent = nullptr);

    // Replaces the items by names of its own.
    void SetNames(const QStringList &names);
    bool OverDictionary() const { return m_column != nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The row of the first item equal to text (exactly), -1 when none.
    // Over a dictionary it is found through the column's sorted index.
    int FindExact(const QString &text) const;

private:
    grid::TMemoryGrid *m_dictionary;
    grid::TMemoryGridColumn *m_column;
    QStringList m_names;
};

} // namespace rp::counter
