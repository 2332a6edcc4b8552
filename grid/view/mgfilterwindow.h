#pragma once

// "Редактор фільтрів": the conditions of every column of a view.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace rp::grid {

class TMGColumn;
class TMGView;

// The conditions of an entry of the editor: a text with "=", "<" or ">" is
// split at blanks, line breaks, ';' and at ',' where it does not stand
// between two digits (">=12,5 <20" is two conditions), each part as typed;
// any other text is one condition, `prefix` (the chosen operator) put before it.
QStringList MGFilterEntryConditions(const QString &text, const QString &prefix);

class TMGFilterForm : public QDialog
{
    Q_OBJECT

public:
    TMGFilterForm(TMGView *view, const QString &colName, QWidget *parent = nullptr);

    QComboBox *ColumnBox() const { return cb_column; }
    QListWidget *Conditions() const { return lb_conditions; }
    QLineEdit *Entry() const { return e_value; }
    // The operator prefix chosen: "" for "по входженню", "<", "<=" ...
    QString Operator() const;
    void SetOperator(const QString &prefix);
    // The column whose conditions are shown.
    TMGColumn *Column() const;

    // "OK": the entry's text is added first, then the view is filtered anew.
    void accept() override;
    // Escape: the conditions the window found are put back.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addEntry();
    void showConditions();
    void removeSelected();

    TMGView *m_view;
    QList<TMGColumn *> m_columns;          // in the box's order
    QList<QPair<TMGColumn *, QStringList>> m_found; // every column's conditions at opening
    QComboBox *cb_column;
    QListWidget *lb_conditions;
    QButtonGroup *m_operators;
    QLineEdit *e_value;
    QPushButton *b_clear_column;
    QPushButton *b_clear_all;
};

// The tool of the "filter" command: the editor with that column, modal.
void ShowFilterWindow(TMGView *view, const QString &colName);

} // namespace rp::grid
