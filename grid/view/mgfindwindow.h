#pragma once

// "Пошук": the distinct values of one column of a view, with check boxes;
// finds a row by a value or filters the view by the checked values.

#include <QAbstractListModel>
#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace rp::grid {

class TMGColumn;
class TMGView;

// The distinct values of a column over the rows the view shows, in the
// find window's text form (MGListText), sorted: numbers and dates by value,
// texts alphabetically (the Ukrainian alphabet first, any case alike).
std::vector<QString> MGDistinctValues(TMGView &view, const TMGColumn &column);

// The values as a checkable list that can be narrowed to the items holding
// every typed word. Checks stay with their values while the list narrows.
class TMGFindValuesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit TMGFindValuesModel(std::vector<QString> values, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows the values that contain every word of `text` (any case, any order).
    void SetFilterText(const QString &text);
    const QString &Value(int row) const { return m_values[size_t(m_shown[size_t(row)])]; }
    int ValueCount() const { return int(m_values.size()); }
    // The checked values in list order (shown or not).
    QStringList CheckedValues() const;

private:
    std::vector<QString> m_values;
    std::vector<int> m_shown;
    QString m_filterText;
    std::vector<char> m_checked;
};

class TMGFindForm : public QDialog
{
    Q_OBJECT

public:
    TMGFindForm(TMGView *view, TMGColumn *column, QWidget *parent = nullptr);

    TMGFindValuesModel *Model() const { return m_model; }
    QLineEdit *Edit() const { return e_text; }
    QListView *List() const { return lv_values; }

    // "Знайти": the current item (or the typed text) becomes the view's
    // search; the window closes and the view moves to the first such row.
    void Find();
    // "Фільтр": the checked values, or else the typed words, become the
    // column's conditions; the view is filtered anew and the window closes.
    void Filter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textEdited(const QString &text);
    void takeCurrentItem();

    TMGView *m_view;
    TMGColumn *m_column;
    TMGFindValuesModel *m_model;
    QLabel *l_column;
    QLineEdit *e_text;
    QListView *lv_values;
    QPushButton *b_find;
    QPushButton *b_filter;
};

// The tool of the "find" command: the window for the named column, modal.
void ShowFindWindow(TMGView *view, const QString &colName);

} // namespace rp::grid
