#pragma once

#include "reports/windows/feebreakdown.h"

#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QRadioButton;
class QStackedWidget;

// The chart beside the statistics' table: the fees per day of the period,
// paid and warranty repairs stacked ("По днях"), or the total of each type
// ("За типом"). Shows "Немає даних" while the table is empty.
class TStatChart : public QWidget
{
    Q_OBJECT

public:
    explicit TStatChart(QWidget *parent = nullptr);

    QRadioButton *rb_days;
    QRadioButton *rb_types;
    QChartView *ChartView;
    QLabel *lb_nodata;
    QLabel *lb_totals; // each type's total under the chart

    // Draws the fees of a search that found rows; totalText is the window's
    // total as it shows it.
    void ShowFees(const rp::reports::FeeBreakdown &fees, const QString &totalText);
    void ShowNoData();

    QChart *chart() const;

private:
    void redraw();
    QChart *daysChart() const;
    QChart *typesChart() const;

    QStackedWidget *m_pages;
    rp::reports::FeeBreakdown m_fees;
    QString m_totalText;
    bool m_hasData = false;
};
