/*
 * Draws a statistics search's fee breakdown as a Qt Charts chart. The radio buttons switch between
 * two modes: per-day stacked bars, or one horizontal bar per repair type. ShowFees and ShowNoData
 * store the state, and every change, including a mode switch, goes through redraw. redraw builds a
 * new chart from the stored fees, hands it to the view, deletes the previous chart and fills the
 * totals label. A stacked widget switches between the "Немає даних" label and the chart with its
 * totals.
 */
#include "reports/windows/statchart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLegend>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using rp::reports::exactAmountText;
using rp::reports::FeeBreakdown;
using rp::reports::Mills;

namespace {

// The grid's colours for the repair types, a little softer for areas.
const QColor kPaidColor(214, 69, 65);
// Uses the same colours as the grid's type column, so a bar's colour names its type without a
// legend.
const QColor kWarrantyColor(46, 139, 87);
const QString kPaid = u"Платний"_s;
const QString kWarranty = u"Гарантійний"_s;

// Labels under the day bars, at most about this many.
constexpr int kDayLabels = 6;

double hryvnias(Mills m)
{
    // The axes are in hryvnias: 12345 becomes 12.345.
    return double(m) / 1000.0;
}

QBarSet *typeSet(const QString &type, const QColor &color)
{
    auto *set = new QBarSet(type);
    set->setColor(color);
    // The slightly darker border (factor 115) separates adjacent bars of the same colour.
    set->setBorderColor(color.darker(115));
    return set;
}

QChart *newChart(const QString &totalText)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(u"Нараховано: "_s + totalText + u" грн."_s);
    QFont f = chart->titleFont();
    f.setBold(true);
    chart->setTitleFont(f);
    // The figures below the chart name the colours; a legend line of them
    // would be cut short in a narrow pane.
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

QValueAxis *amountAxis(Mills highest)
{
    auto *axis = new QValueAxis;
    // With every fee at zero the range would be empty, so it falls back to 0..1.
    axis->setRange(0, highest > 0 ? hryvnias(highest) : 1.0);
    axis->applyNiceNumbers();
    // Chosen after applyNiceNumbers may have raised the maximum: whole numbers from a maximum of
    // 10 up, two decimals below that.
    axis->setLabelFormat(axis->max() >= 10 ? u"%.0f"_s : u"%.2f"_s);
    return axis;
}

} // namespace

TStatChart::TStatChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Chart"_s);
    rb_days = new QRadioButton(u"По днях"_s, this);
    rb_days->setObjectName(u"rb_days"_s);
    rb_days->setChecked(true);
    rb_types = new QRadioButton(u"За типом"_s, this);
    rb_types->setObjectName(u"rb_types"_s);
    auto *mode = new QButtonGroup(this);
    mode->addButton(rb_days);
    mode->addButton(rb_types);
    // Connecting only rb_days is enough: in the exclusive group every switch toggles it on or off.
    // Connecting both buttons would redraw twice per switch.
    connect(rb_days, &QRadioButton::toggled, this, [this] { redraw(); });

    ChartView = new QChartView(this);
    ChartView->setObjectName(u"ChartView"_s);
    ChartView->setRenderHint(QPainter::Antialiasing);
    lb_nodata = new QLabel(u"Немає даних"_s, this);
    lb_nodata->setObjectName(u"lb_nodata"_s);
    lb_nodata->setAlignment(Qt::AlignCenter);
    lb_nodata->setEnabled(false);
    QFont big = lb_nodata->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lb_nodata->setFont(big);
    lb_totals = new QLabel(this);
    lb_totals->setObjectName(u"lb_totals"_s);
    lb_totals->setWordWrap(true);
    lb_totals->setTextFormat(Qt::RichText);
    auto *drawn = new QWidget(this);
    auto *drawnLayout = new QVBoxLayout(drawn);
    drawnLayout->setContentsMargins(0, 0, 0, 0);
    drawnLayout->addWidget(ChartView, 1);
    drawnLayout->addWidget(lb_totals);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(lb_nodata);
    m_pages->addWidget(drawn);

    auto *modes = new QHBoxLayout;
    modes->addWidget(rb_days);
    modes->addWidget(rb_types);
    modes->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(modes);
    layout->addWidget(m_pages, 1);
    // Starts on the no-data page; no chart is built until ShowFees.
    ShowNoData();
}

void TStatChart::ShowFees(const FeeBreakdown &fees, const QString &totalText)
{
    m_fees = fees;
    m_totalText = totalText;
    m_hasData = true;
    redraw();
}

void TStatChart::ShowNoData()
{
    m_fees = {};
    m_totalText.clear();
    m_hasData = false;
    redraw();
}

QChart *TStatChart::chart() const
{
    // Returns nullptr while no data is shown, even though the view may still hold the last chart,
    // since ShowNoData does not remove it.
    return m_hasData ? ChartView->chart() : nullptr;
}

void TStatChart::redraw()
{
    if (!m_hasData) {
        m_pages->setCurrentWidget(lb_nodata);
        return;
    }
    // The old chart is taken before the swap and deleted only after it, so the view never points
    // at a freed chart.
    QChart *old = ChartView->chart();
    ChartView->setChart(rb_days->isChecked() ? daysChart() : typesChart());
    delete old; // the view lets go of the chart it showed
    auto line = [](const QColor &color, const QString &type, Mills amount) {
        return u"<span style=\"color:%1\">&#9632;</span>&nbsp;%2:&nbsp;<b>%3&nbsp;грн.</b>"_s.arg(
            color.name(), type, exactAmountText(amount));
    };
    lb_totals->setText(line(kPaidColor, kPaid, m_fees.Paid()) + u"&nbsp;&nbsp; "_s
                       + line(kWarrantyColor, kWarranty, m_fees.Warranty()));
    // The drawn page is found as the chart view's parent widget, the one added to m_pages in the
    // constructor.
    m_pages->setCurrentWidget(ChartView->parentWidget());
}

QChart *TStatChart::daysChart() const
{
    const QList<rp::reports::DayFees> &days = m_fees.Days();
    QBarSet *paid = typeSet(kPaid, kPaidColor);
    QBarSet *warranty = typeSet(kWarranty, kWarrantyColor);
    QList<qreal> paidValues, warrantyValues;
    paidValues.reserve(days.size());
    warrantyValues.reserve(days.size());
    Mills highest = 0;
    // highest is the tallest stack, one day's paid plus warranty, so the value axis fits whole
    // bars and not just the larger part.
    for (const rp::reports::DayFees &d : days) {
        paidValues.append(hryvnias(d.paid));
        warrantyValues.append(hryvnias(d.warranty));
        highest = std::max(highest, d.paid + d.warranty);
    }
    paid->append(paidValues);
    warranty->append(warrantyValues);

    // The day and both figures of a bar under the mouse.
    for (QBarSet *set : {paid, warranty})
        connect(set, &QBarSet::hovered, ChartView, [days](bool on, int i) {
            // Leaving a bar sends on=false, which hides the tip. The bounds check also covers an
            // index outside the captured list.
            if (!on || i < 0 || i >= days.size()) {
                QToolTip::hideText();
                return;
            }
            const rp::reports::DayFees &d = days.at(i);
            QToolTip::showText(QCursor::pos(), d.day.toString(u"dd.MM.yyyy"_s) + u"\n"_s + kPaid + u": "_s
                                                   + exactAmountText(d.paid) + u" грн.\n"_s + kWarranty + u": "_s
                                                   + exactAmountText(d.warranty) + u" грн."_s);
        });

    auto *series = new QStackedBarSeries;
    series->append(paid);
    series->append(warranty);
    // Above 60 days, bars take the whole category width with no gap; otherwise they use 0.8 of it.
    series->setBarWidth(days.size() > 60 ? 1.0 : 0.8);

    // A label per day would not fit a long period: every step-th day, the
    // year shown only when the period crosses one.
    const qsizetype step = std::max<qsizetype>(1, (days.size() + kDayLabels - 1) / kDayLabels);
    const bool years = !days.isEmpty() && days.first().day.year() != days.last().day.year();
    auto *axisX = new QCategoryAxis;
    axisX->setStartValue(-0.5);
    // Bar i is centred on position i, so the range runs half a category past the first and last
    // bars. Each label placed at value i therefore sits under its own bar.
    axisX->setRange(-0.5, double(days.size()) - 0.5);
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setGridLineVisible(false);
    for (qsizetype i = 0; i < days.size(); i += step)
        axisX->append(days.at(i).day.toString(years ? u"dd.MM.yy"_s : u"dd.MM"_s), double(i));

    QChart *chart = newChart(m_totalText);
    chart->addSeries(series);
    chart->addAxis(axisX, Qt::AlignBottom);
    QValueAxis *axisY = amountAxis(highest);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    return chart;
}

QChart *TStatChart::typesChart() const
{
    // A bar per type, lying, so that the types' names have room beside them;
    // two sets, each with a value under its own category only, so that each
    // bar has its type's colour.
    QBarSet *paid = typeSet(kPaid, kPaidColor);
    QBarSet *warranty = typeSet(kWarranty, kWarrantyColor);
    // Category 0 is warranty (the lower row) and category 1 is paid. Each set is zero in the
    // other's category, so each row shows a single bar in its type's colour.
    paid->append({0.0, hryvnias(m_fees.Paid())});
    warranty->append({hryvnias(m_fees.Warranty()), 0.0});
    auto *series = new QHorizontalStackedBarSeries;
    series->append(paid);
    series->append(warranty);
    series->setBarWidth(0.6);

    auto *axisY = new QBarCategoryAxis;
    axisY->append({kWarranty, kPaid}); // upwards: paid on top, as below the chart
    axisY->setGridLineVisible(false);
    QChart *chart = newChart(m_totalText);
    chart->addSeries(series);
    chart->addAxis(axisY, Qt::AlignLeft);
    // Each stack holds only one non-zero value, so the larger of the two totals is enough for the
    // axis.
    QValueAxis *axisX = amountAxis(std::max(m_fees.Paid(), m_fees.Warranty()));
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisY);
    series->attachAxis(axisX);
    return chart;
}
