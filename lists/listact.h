#pragma once

#include "reports/report.h"
#include "session/tabledataset.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace rp::grid {
class TMGView;
class TVAEdit;
}

namespace rp::lists {

// The act of a list, printed by the new list window after saving and by the
// list view for a reprint: one template per list type, the window's rows as
// the report dataset and the variables both windows answer alike, so one
// template serves both.
class ListAct
{
public:
    // dateColumn and amountColumn name the grid's intake date and amount
    // columns (the other row columns are n_nakl, model and imei).
    ListAct(QWidget *window, grid::TMGView *view, const QString &datasetName, const QString &dateColumn,
            const QString &amountColumn);

    QString Number; // znakl
    QString Point;  // zklient

    // The value of a template variable, letter case as written; an invalid
    // value for names the windows do not know. On the record past the last
    // row every row variable is empty text.
    QVariant Value(const QString &name) const;
    // Loads the type's template anew and shows the report's preview.
    bool Print(int optype);

    // The names the windows answer (the templates' built-ins aside).
    static const QStringList &VariableNames();

    session::TableDataset &Rows() { return m_rows; }
    Report &report() { return m_report; }

private:
    grid::TMGView *m_view;
    Report m_report;
    session::TableDataset m_rows;
    QString m_dateColumn;
    QString m_amountColumn;
};

// The columns a list's lines show in both windows: intake date (named
// dateColumn), order number, model and IMEI; the amount follows them.
void addLineColumns(grid::TMGView *view, const QString &dateColumn);

// Tells a commit of an edit control made with Enter from one made by
// leaving it, so a scanner's Enter confirms a number every time, also the
// same number twice, while moving the focus only keeps the text.
class EnterWatch : public QObject
{
public:
    explicit EnterWatch(grid::TVAEdit *edit);
    // True once after Enter was pressed in the control's editor.
    bool Take();
    // Call after opening the control's editor from code.
    void ToFront();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class KeyFilter;
    QObject *m_line = nullptr;
    KeyFilter *m_keys;
    bool m_frontPending = false;
};

} // namespace rp::lists
