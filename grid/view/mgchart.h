#pragma once

// "Діаграма": the selected block of a view as a chart. One selected column
// gives the labels, the integer and float columns give one series each; the
// window offers the options of "Параметри діаграми" and saves, prints and
// copies the picture.

#include "grid/memorygrid.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QSlider;

namespace rp::grid {

class TMGView;
class TMGChartView;

// The chart's own table: the label column (its stored type, caption and
// mask) and one column per value column, one row per selected row.
struct TMGChartData
{
    TMemoryGrid table;
    QStringList labels;
    struct Series
    {
        QString title;
        std::vector<double> values;
    };
    std::vector<Series> series;
};

// At most this many rows go into a chart.
constexpr int kMGChartMaxRows = 1000;

// The data of the view's selection; false when the selection allows no
// chart (ChartPossible) or holds more rows than a chart takes.
bool MGChartData(TMGView &view, TMGChartData &data);

class TMGChartForm : public QWidget
{
    Q_OBJECT

public:
    enum ChartType { Vertical, Horizontal, Line, Pie };
    enum Joining { None, SideBySide, Stacked, Stacked100 };
    enum MarkStyle {
        MarkValue,
        MarkPercent,
        MarkLabel,
        MarkLabelPercent,
        MarkLabelValue,
        MarkLegend,
        MarkPercentTotal,
        MarkLabelPercentTotal,
        MarkXValue,
    };

    TMGChartForm(std::unique_ptr<TMGChartData> data, QWidget *parent = nullptr);
    ~TMGChartForm() override;

    const TMGChartData &Data() const { return *m_data; }
    QChart *Chart() const;
    QChartView *ChartView() const;

    // The options of "Параметри діаграми"; each redraws the chart.
    void SetGreyBackground(bool grey);
    void SetChartType(ChartType type);
    void SetJoining(Joining joining);
    void SetDepth(int percent); // 0: flat
    void SetMarks(bool shown, MarkStyle style);
    void SetLegend(bool shown);
    void SetBarWidth(int percent);
    void SetRotation(int degrees);

    // The text of a mark of series s at point i in the chosen style.
    QString MarkText(int s, int i) const;
    // The picture as it is shown.
    QImage Picture() const;
    bool SaveTo(const QString &path, const QString &filter);
    void CopyToClipboard();
    void Print();

    // The options as they stand (the chart view paints depth and marks by them).
    ChartType Type() const { return m_type; }
    Joining JoiningMode() const { return m_joining; }
    int Depth() const { return m_depth; }
    bool MarksShown() const { return m_marks; }
    int BarWidth() const { return m_barWidth; }
    int Rotation() const { return m_rotation; }
    QColor Background() const;

private:
    void rebuild();
    void syncControls();

    std::unique_ptr<TMGChartData> m_data;
    ChartType m_type = Vertical;
    Joining m_joining = SideBySide;
    int m_depth = 0;
    bool m_marks = false;
    MarkStyle m_markStyle = MarkValue;
    bool m_legend = true;
    int m_barWidth = 50;
    int m_rotation = 0;
    bool m_grey = false;
    TMGChartView *m_chartView;
    QComboBox *cb_background;
    QComboBox *cb_type;
    QLabel *l_rotation;
    QSlider *sl_rotation;
    QComboBox *cb_joining;
    QSlider *sl_depth;
    QCheckBox *chb_marks;
    QComboBox *cb_marks;
    QCheckBox *chb_legend;
    QSlider *sl_bar_width;
    bool m_syncing = false;
};

// The tool of the "diagrama" command: the window as a child of the main
// window's MDI area (or on its own above a modal window); more than
// kMGChartMaxRows selected rows are refused with a message.
void ShowChart(TMGView *view);

} // namespace rp::grid
