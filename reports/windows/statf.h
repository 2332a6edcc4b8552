#pragma once

#include "reports/report.h"
#include "reports/windows/statistics.h"
#include "session/tabledataset.h"

#include <QWidget>

#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QSplitter;
class QToolButton;
class TStatChart;

namespace rp::grid {
class TMGView;
}

// "Статистика по виконаній роботі": the user's repairs of a period that earn
// the point's fees, with the total, and its report "\Source\zvit.frf".
// A child window of the main window ("statf"), destroyed when closed.
class Tstatf : public QWidget
{
    Q_OBJECT

public:
    explicit Tstatf(QWidget *parent = nullptr);
    ~Tstatf() override;

    QDateEdit *dp_data1;
    QDateEdit *dp_data2;
    QToolButton *sb_search;
    QToolButton *sb_print;
    rp::grid::TMGView *View;
    QLabel *Label4;  // user
    QLabel *Label8;  // period
    QLabel *Label9;  // total fee
    QLabel *Label11; // point
    QLabel *Label12; // K1
    QLabel *Label13; // K2
    QLabel *lb_count;
    QSplitter *Splitter; // the table, and the chart beside it
    TStatChart *Chart;

    // sb_search and sb_print; each runs inside the general error report.
    void Search();
    void Print();

    rp::Report &report() { return m_report; }
    rp::reports::Mills Total() const { return m_total; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSearch();
    void showCount(int rows);
    void answer(rp::Report *, const QString &name, QVariant &value);

    rp::Report m_report;
    std::unique_ptr<rp::session::TableDataset> m_rows;
    std::optional<rp::reports::ManufacturerLookup> m_makers;
    rp::reports::StatisticsSearch *m_running = nullptr;
    rp::reports::Mills m_total = 0;
    bool m_closeAfterSearch = false;
};
