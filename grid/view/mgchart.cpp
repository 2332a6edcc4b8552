/*
 * Builds a chart window from the grid view's selection. MGChartData copies the selected rows into
 * a TMGChartData: one label column and one numeric series per integer or float column. ShowChart
 * checks the row limit, fills that data and places a TMGChartForm either in an MDI area or in its
 * own window. The form keeps every setting, mirrors it into its controls through syncControls, and
 * calls rebuild to make a fresh QChart whenever a setting that changes series, axes or margins is
 * set. TMGChartView paints the 3D depth and the marks itself, mapping the form's data to scene
 * coordinates through the chart's axes.
 */
#include "grid/view/mgchart.h"

#include "grid/view/mgcelltext.h"
#include "grid/view/mgview.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QSlider>
#include <QStackedBarSeries>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <numeric>

using namespace Qt::StringLiterals;

namespace rp::grid {

// Returns false when the view cannot chart, when no label column or no numeric column is found, or
// when the kept rows number zero or more than kMGChartMaxRows. Data is only touched once all these
// checks have passed.
bool MGChartData(TMGView &view, TMGChartData &data)
{
    if (!view.ChartPossible())
        return false;
    const TGridRect sel = view.Selection();
    const TMGColumn *label = nullptr;
    std::vector<const TMGColumn *> values;
    for (int c = sel.Left; c <= sel.Right; ++c) {
        const TMGColumn *column = view.GridColumn(c);
        if (!column)
            continue;
        // Only vtInteger and vtFloat columns become series. Every other type, vtInt64 included,
        // counts as a label, and with several label columns the rightmost one wins.
        if (column->ValueType() == vtInteger || column->ValueType() == vtFloat)
            values.push_back(column);
        else
            label = column;
    }
    // With no label column in the selection, the tree's main column supplies the labels.
    if (!label)
        label = view.Columns().ColumnByName(view.TreeMainColName());
    if (!label || values.empty())
        return false;
    std::vector<int> rows;
    // Selected grid rows whose DataRowOf is not valid are skipped, so row k of the chart is the
    // k-th kept row.
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        if (view.DataRowOf(r).IsValid())
            rows.push_back(r);
    if (rows.empty() || int(rows.size()) > kMGChartMaxRows)
        return false;

    // Column 0 of data.table holds the labels and column i + 1 the i-th series.
    TMemoryGrid &t = data.table;
    t.Clear();
    TMemoryGridColumn *lc = t.Columns().Add(label->Name(), label->ValueType());
    lc->SetCaption(label->Caption());
    lc->SetDisplayFormat(label->Mask());
    for (const TMGColumn *v : values)
        t.Columns().Add(v->Name(), v->ValueType())->SetCaption(v->Caption());
    t.SetRowCount(int(rows.size()));
    data.labels.clear();
    // One empty series per value column, titled by its caption. The row loop below gives every
    // series exactly one value per label, and bars, paintDepth and MarkText index by that
    // invariant.
    data.series.assign(values.size(), {});
    for (size_t i = 0; i < values.size(); ++i)
        data.series[i].title = values[i]->Caption();
    for (size_t k = 0; k < rows.size(); ++k) {
        const int r = rows[k];
        // The label is the raw AsString of the value, so masks other than "*" are not applied.
        QString text = view.ValueByName(label->Name(), r)->AsString();
        // A hidden text stays hidden in the chart too.
        if (label->Mask() == u"*"_s)
            text = QString(text.size(), u'*');
        t.Value(0, int(k))->SetAsString(text);
        data.labels << text;
        for (size_t i = 0; i < values.size(); ++i) {
            TValue *v = view.ValueByName(values[i]->Name(), r);
            TValue *cell = t.Value(int(i) + 1, int(k));
            double x;
            // Integer columns are stored as integers, float columns as floats. Both go into the
            // series as doubles.
            if (values[i]->ValueType() == vtInteger) {
                cell->SetAsInteger(v->AsInteger());
                x = v->AsInteger();
            } else {
                cell->SetAsFloat(v->AsFloat());
                x = v->AsFloat();
            }
            data.series[i].values.push_back(x);
        }
    }
    return true;
}

// The chart with what Qt Charts leaves out: the depth of a 3D look, painted
// behind the flat series, and the marks in every style, painted over them.
class TMGChartView : public QChartView
{
public:
    // Keeps a pointer to the form it draws for and reads every setting and the data from it while
    // painting.
    TMGChartView(TMGChartForm *form, QWidget *parent)
        : QChartView(parent)
        , m_form(form)
    {
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    // The chart's own background is switched off in rebuild, so the form's colour is filled here.
    // Painting the depth in the background puts the flat series on top of it.
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        painter->fillRect(rect, m_form->Background());
        if (m_form->Depth() > 0 && chart() && !chart()->series().isEmpty())
            paintDepth(*painter);
    }
    // Marks are drawn after the default foreground so that they lie over everything else.
    void drawForeground(QPainter *painter, const QRectF &rect) override
    {
        QChartView::drawForeground(painter, rect);
        if (m_form->MarksShown() && chart() && !chart()->series().isEmpty())
            paintMarks(*painter);
    }
    // The menu has a single entry; choosing it copies the chart picture.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        QAction *copy = menu.addAction(u"Копіювати"_s);
        if (menu.exec(event->globalPos()) == copy)
            m_form->CopyToClipboard();
    }

private:
    // One drawn bar: its rectangle, the colour of its bar set, and the series and point it shows.
    // Both the depth faces and the marks are placed from these.
    struct Bar
    {
        QRectF rect; // in scene coordinates
        QColor color;
        int series;
        int point;
    };

    // Maps a data point through the axes of the first series. At least one series must exist; both
    // paint paths check for that first.
    QPointF toScene(double x, double y) const
    {
        QAbstractSeries *s = chart()->series().first();
        return chart()->mapToScene(chart()->mapToPosition(QPointF(x, y), s));
    }

    // Every bar as drawn, from the data and the joining mode.
    std::vector<Bar> bars() const
    {
        std::vector<Bar> out;
        const TMGChartData &d = m_form->Data();
        const int k = int(d.series.size());
        // The bar width is a fraction of one category: 50 gives 0.5.
        const double width = m_form->BarWidth() / 100.0;
        const bool horizontal = m_form->Type() == TMGChartForm::Horizontal;
        const auto joining = m_form->JoiningMode();
        const QList<QBarSet *> sets = barSets();
        for (int i = 0; i < int(d.labels.size()); ++i) {
            double total = 0;
            for (const auto &s : d.series)
                total += std::abs(s.values[size_t(i)]);
            double base = 0;
            for (int s = 0; s < k; ++s) {
                double v = d.series[size_t(s)].values[size_t(i)];
                double from = 0;
                double lo = i - width / 2;
                double hi = i + width / 2;
                // Side by side splits the category's width into k slots. With width 0.5 and k = 2,
                // series 1 at category 3 runs from 3.0 to 3.25. Any other mode that is not stacked
                // lets every series span the whole width from 0.
                if (joining == TMGChartForm::SideBySide) {
                    lo = i - width / 2 + s * width / k;
                    hi = lo + width / k;
                } else if (joining == TMGChartForm::Stacked || joining == TMGChartForm::Stacked100) {
                    // Stacking starts each bar where the previous one ended. Stacked100 uses
                    // shares of the absolute total: 30 and -10 become 75 and 25, giving bars from
                    // 0 to 75 and from 75 to 100.
                    if (joining == TMGChartForm::Stacked100)
                        v = total > 0 ? std::abs(v) / total * 100.0 : 0;
                    from = base;
                    v = base + v;
                    base = v;
                }
                // Horizontal charts swap the roles: the value runs along x and the category along
                // y.
                const QPointF a = horizontal ? toScene(from, lo) : toScene(lo, from);
                const QPointF b = horizontal ? toScene(v, hi) : toScene(hi, v);
                // The colour comes from the bar set with the same index, or gray when there is
                // none.
                out.push_back({QRectF(a, b).normalized(), s < sets.size() ? sets.at(s)->color() : Qt::gray, s, i});
            }
        }
        return out;
    }

    // Bar sets from all bar series, in order. A shared series holds every set, and separate series
    // hold one each, so index s matches series s either way.
    QList<QBarSet *> barSets() const
    {
        QList<QBarSet *> sets;
        for (QAbstractSeries *s : chart()->series())
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
                sets += bars->barSets();
        return sets;
    }

    // The depth in pixels is Depth percent of the bar's thickness, at least 8 px: a 40 px bar at
    // depth 50 gives 20, and a 4 px bar at depth 50 gives 4.
    int depthPixels(double barPixels) const { return int(std::round(std::max(barPixels, 8.0) * m_form->Depth() / 100.0)); }

    void paintDepth(QPainter &p)
    {
        p.save();
        // A translucent black outline with a cosmetic pen, so edges stay visible across faces of
        // one colour.
        p.setPen(QPen(QColor(0, 0, 0, 60), 0));
        const auto type = m_form->Type();
        if (type == TMGChartForm::Vertical || type == TMGChartForm::Horizontal) {
            const std::vector<Bar> all = bars();
            // Back to front, so nearer faces cover farther ones.
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                const QRectF r = it->rect;
                // Thickness is measured across the bar: its width when vertical, its height when
                // horizontal.
                const double d = depthPixels(type == TMGChartForm::Vertical ? r.width() : r.height());
                // The top face and the right side are parallelograms pushed up and right by d. The
                // top is drawn lighter and the side darker.
                const QPolygonF top{r.topLeft(), r.topLeft() + QPointF(d, -d), r.topRight() + QPointF(d, -d), r.topRight()};
                const QPolygonF side{r.topRight(), r.topRight() + QPointF(d, -d), r.bottomRight() + QPointF(d, -d),
                                     r.bottomRight()};
                p.setBrush(it->color.lighter(115));
                p.drawPolygon(top);
                p.setBrush(it->color.darker(135));
                p.drawPolygon(side);
            }
        } else if (type == TMGChartForm::Line) {
            const TMGChartData &d = m_form->Data();
            const QList<QAbstractSeries *> series = chart()->series();
            // The step is the scene distance between neighbouring categories, or 40 px with a
            // single label. The ribbons go back by 30% of that, scaled by depth.
            const double step = d.labels.size() > 1 ? (toScene(1, 0).x() - toScene(0, 0).x()) : 40.0;
            const double dp = depthPixels(step * 0.3);
            // The last series is drawn first, and each segment between two points gets a ribbon
            // behind it.
            for (int s = int(d.series.size()) - 1; s >= 0; --s) {
                // QList::value yields null past the end, and that case falls back to gray.
                auto *line = qobject_cast<QLineSeries *>(series.value(s));
                const QColor color = line ? line->color() : Qt::gray;
                p.setBrush(color.lighter(130));
                const auto &values = d.series[size_t(s)].values;
                for (size_t i = 0; i + 1 < values.size(); ++i) {
                    const QPointF a = toScene(double(i), values[i]);
                    const QPointF b = toScene(double(i + 1), values[i + 1]);
                    p.drawPolygon(QPolygonF{a, b, b + QPointF(dp, -dp), a + QPointF(dp, -dp)});
                }
            }
        } else if (auto *pie = qobject_cast<QPieSeries *>(chart()->series().first())) {
            // A pie of some thickness: its slices repeated downwards, darker.
            const QRectF area = chart()->mapRectToScene(chart()->plotArea());
            // The disc repeats the pie's own geometry: pieSize of the smaller plot side, centred
            // in the plot area.
            const double diameter = std::min(area.width(), area.height()) * pie->pieSize();
            const QRectF disc(area.center().x() - diameter / 2, area.center().y() - diameter / 2, diameter, diameter);
            // The thickness is a quarter of the diameter times Depth percent: a 200 px disc at
            // depth 40 gives 20 layers.
            const int thickness = int(std::round(diameter * 0.25 * m_form->Depth() / 100.0));
            p.setPen(Qt::NoPen);
            // Layers go from the lowest up, each one pixel higher, and the pie itself is later
            // drawn over the top layer.
            for (int dy = thickness; dy >= 1; --dy)
                for (QPieSlice *slice : pie->slices()) {
                    p.setBrush(slice->color().darker(140));
                    // Turns pie angles, clockwise from twelve o'clock, into QPainter's
                    // counter-clockwise angles from three o'clock, in sixteenths of a degree.
                    const double start = 90.0 - slice->startAngle() - slice->angleSpan();
                    p.drawPie(disc.translated(0, dy), int(start * 16), int(slice->angleSpan() * 16));
                }
        }
        p.restore();
    }

    // Sizes a box to the text plus padding and places it so that its bottom edge sits 4 px above
    // the anchor.
    void paintMark(QPainter &p, const QPointF &anchor, const QString &text)
    {
        const QFontMetricsF fm(p.font());
        QRectF box(0, 0, fm.horizontalAdvance(text) + 8, fm.height() + 4);
        box.moveCenter(anchor - QPointF(0, box.height() / 2 + 4));
        p.setPen(QPen(QColor(120, 120, 120), 0));
        p.setBrush(QColor(255, 255, 225));
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    }

    void paintMarks(QPainter &p)
    {
        p.save();
        const auto type = m_form->Type();
        const TMGChartData &d = m_form->Data();
        if (type == TMGChartForm::Vertical || type == TMGChartForm::Horizontal) {
            for (const Bar &b : bars()) {
                // Vertical bars carry their mark over the middle of their top edge. Horizontal
                // bars carry it 24 px past their end and 8 px lower.
                const QPointF anchor = type == TMGChartForm::Vertical
                    ? QPointF(b.rect.center().x(), b.rect.top())
                    : QPointF(b.rect.right() + 24, b.rect.center().y() + 8);
                paintMark(p, anchor, m_form->MarkText(b.series, b.point));
            }
        } else if (type == TMGChartForm::Line) {
            // A line chart gets one mark on every point of every series.
            for (int s = 0; s < int(d.series.size()); ++s)
                for (int i = 0; i < int(d.labels.size()); ++i)
                    paintMark(p, toScene(i, d.series[size_t(s)].values[size_t(i)]), m_form->MarkText(s, i));
        } else if (auto *pie = qobject_cast<QPieSeries *>(chart()->series().first())) {
            const QRectF area = chart()->mapRectToScene(chart()->plotArea());
            const double radius = std::min(area.width(), area.height()) * pie->pieSize() / 2;
            const QList<QPieSlice *> slices = pie->slices();
            for (int i = 0; i < slices.size(); ++i) {
                // The middle angle of the slice, in radians clockwise from the top. Sine and
                // negative cosine turn it into a screen direction, and the mark sits 14 px outside
                // the rim. The index is 0 because the pie shows the first series.
                const double mid = (slices[i]->startAngle() + slices[i]->angleSpan() / 2) * std::numbers::pi / 180.0;
                const QPointF at = area.center() + QPointF(std::sin(mid), -std::cos(mid)) * (radius + 14);
                paintMark(p, at, m_form->MarkText(0, i));
            }
        }
        p.restore();
    }

    TMGChartForm *m_form;
};

// --- The window ---------------------------------------------------------------------------------------

namespace {

// Builds a horizontal slider with the given range, starting value and object name.
QSlider *slider(int from, int to, int value, const QString &name, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(from, to);
    s->setValue(value);
    return s;
}

// Formats a number the way the workstation writes it.
QString numberText(double x)
{
    return Formats::floatToText(x);
}

QString percentText(double part, double whole)
{
    // A zero whole gives 0 instead of dividing. The result has two decimals in the workstation
    // locale, followed by " %".
    const double p = whole != 0 ? part / whole * 100.0 : 0.0;
    return Formats::locale().toString(p, 'f', 2) + u" %"_s;
}

} // namespace

// The order of the combo-box items must follow the enum values, because the index is cast straight
// to ChartType, Joining and MarkStyle. The chart view is created first, since rebuild at the end
// puts the first chart into it.
TMGChartForm::TMGChartForm(std::unique_ptr<TMGChartData> data, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
{
    setObjectName(u"TMGChartForm"_s);
    setWindowTitle(u"Діаграма"_s);
    m_chartView = new TMGChartView(this, this);
    m_chartView->setObjectName(u"ChartView"_s);

    auto *options = new QGroupBox(u"Параметри діаграми"_s, this);
    options->setObjectName(u"gb_options"_s);
    cb_background = new QComboBox(options);
    cb_background->setObjectName(u"cb_background"_s);
    cb_background->addItems({u"білий"_s, u"сірий"_s});
    cb_type = new QComboBox(options);
    cb_type->setObjectName(u"cb_type"_s);
    cb_type->addItems({u"вертик."_s, u"горизонт."_s, u"лінія"_s, u"кругова"_s});
    l_rotation = new QLabel(u"Поворот:"_s, options);
    sl_rotation = slider(0, 359, 0, u"sl_rotation"_s, options);
    cb_joining = new QComboBox(options);
    cb_joining->setObjectName(u"cb_joining"_s);
    cb_joining->addItems({u"Нема"_s, u"Один біля одного"_s, u"З'єднані"_s, u"З'єднані 100%"_s});
    sl_depth = slider(0, 100, 0, u"sl_depth"_s, options);
    sl_depth->setSingleStep(5);
    sl_depth->setPageStep(15);
    sl_depth->setTickInterval(15);
    sl_depth->setTickPosition(QSlider::TicksBelow);
    chb_marks = new QCheckBox(u"Надписи:"_s, options);
    chb_marks->setObjectName(u"chb_marks"_s);
    cb_marks = new QComboBox(options);
    cb_marks->setObjectName(u"cb_marks"_s);
    cb_marks->addItems({u"Значення"_s, u"Процент"_s, u"Підпис"_s, u"Підпис і процент"_s, u"Підпис і значення"_s,
                        u"Легенда"_s, u"Загальний процент"_s, u"Підпис і загальний процент"_s, u"Значення X"_s});
    chb_legend = new QCheckBox(u"Легенда"_s, options);
    chb_legend->setObjectName(u"chb_legend"_s);
    sl_bar_width = slider(5, 100, 50, u"sl_bar_width"_s, options);

    auto *form = new QFormLayout(options);
    form->addRow(u"Фон:"_s, cb_background);
    form->addRow(u"Тип:"_s, cb_type);
    form->addRow(l_rotation, sl_rotation);
    form->addRow(u"Приєднання:"_s, cb_joining);
    form->addRow(u"2D / 3D:"_s, sl_depth);
    form->addRow(chb_marks, cb_marks);
    form->addRow(chb_legend);
    form->addRow(u"Ширина стовпців:"_s, sl_bar_width);

    // These signals also fire while syncControls sets the controls. The m_syncing check in each
    // setter makes such calls return at once.
    connect(cb_background, &QComboBox::currentIndexChanged, this, [this](int i) { SetGreyBackground(i == 1); });
    connect(cb_type, &QComboBox::currentIndexChanged, this, [this](int i) { SetChartType(ChartType(i)); });
    connect(sl_rotation, &QSlider::valueChanged, this, &TMGChartForm::SetRotation);
    connect(cb_joining, &QComboBox::currentIndexChanged, this, [this](int i) { SetJoining(Joining(i)); });
    connect(sl_depth, &QSlider::valueChanged, this, &TMGChartForm::SetDepth);
    // Toggling the checkbox keeps the current style, and picking a style keeps the current
    // visibility.
    connect(chb_marks, &QCheckBox::toggled, this, [this](bool on) { SetMarks(on, m_markStyle); });
    connect(cb_marks, &QComboBox::currentIndexChanged, this, [this](int i) { SetMarks(m_marks, MarkStyle(i)); });
    connect(chb_legend, &QCheckBox::toggled, this, &TMGChartForm::SetLegend);
    connect(sl_bar_width, &QSlider::valueChanged, this, &TMGChartForm::SetBarWidth);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(u"ToolBar"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *save = toolbar->addAction(u"Зберегти"_s);
    save->setObjectName(u"a_save"_s);
    QAction *print = toolbar->addAction(u"Друк"_s);
    print->setObjectName(u"a_print"_s);
    QAction *copy = toolbar->addAction(u"Копіювати"_s);
    copy->setObjectName(u"a_copy"_s);
    connect(save, &QAction::triggered, this, [this] {
        guarded(
            [this] {
                QString filter;
                // The chosen filter is passed on, and SaveTo uses it to pick PDF or PNG. Nothing
                // is saved when the path is empty.
                const QString path =
                    getSaveFileName(this, u"Зберегти діаграму"_s, {}, u"PNG (*.png);;PDF (*.pdf)"_s, &filter);
                if (!path.isEmpty())
                    SaveTo(path, filter);
            },
            this);
    });
    connect(print, &QAction::triggered, this, [this] { guarded([this] { Print(); }, this); });
    connect(copy, &QAction::triggered, this, &TMGChartForm::CopyToClipboard);

    auto *body = new QHBoxLayout;
    body->addWidget(m_chartView, 1);
    body->addWidget(options, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(toolbar);
    layout->addLayout(body, 1);
    resize(820, 480);
    // The controls take the stored settings before the first chart is built.
    syncControls();
    rebuild();
}

TMGChartForm::~TMGChartForm() = default;

QChart *TMGChartForm::Chart() const
{
    return m_chartView->chart();
}

QChartView *TMGChartForm::ChartView() const
{
    return m_chartView;
}

QColor TMGChartForm::Background() const
{
    // Only the combo box's second entry sets grey.
    return m_grey ? QColor(224, 224, 224) : QColor(Qt::white);
}

// Writes every setting into its control with m_syncing set, so the change signals this fires are
// ignored. It also shows or enables the controls that apply to the current type.
void TMGChartForm::syncControls()
{
    m_syncing = true;
    cb_background->setCurrentIndex(m_grey ? 1 : 0);
    cb_type->setCurrentIndex(int(m_type));
    sl_rotation->setValue(m_rotation);
    cb_joining->setCurrentIndex(int(m_joining));
    sl_depth->setValue(m_depth);
    chb_marks->setChecked(m_marks);
    cb_marks->setCurrentIndex(int(m_markStyle));
    chb_legend->setChecked(m_legend);
    sl_bar_width->setValue(m_barWidth);
    // Rotation is for the pie, joining and width for bars.
    l_rotation->setVisible(m_type == Pie);
    sl_rotation->setVisible(m_type == Pie);
    cb_joining->setEnabled(m_type == Vertical || m_type == Horizontal);
    sl_bar_width->setEnabled(m_type == Vertical || m_type == Horizontal);
    cb_marks->setEnabled(m_marks);
    m_syncing = false;
}

// Background and marks are painted by the view, so a repaint is enough. The setters that change
// series, axes or margins rebuild the chart.
void TMGChartForm::SetGreyBackground(bool grey)
{
    if (m_syncing)
        return;
    m_grey = grey;
    syncControls();
    m_chartView->viewport()->update();
}

void TMGChartForm::SetChartType(ChartType type)
{
    if (m_syncing)
        return;
    m_type = type;
    syncControls();
    rebuild();
}

void TMGChartForm::SetJoining(Joining joining)
{
    if (m_syncing)
        return;
    m_joining = joining;
    syncControls();
    rebuild();
}

void TMGChartForm::SetDepth(int percent)
{
    if (m_syncing)
        return;
    // Out-of-range values are clamped, 0..100 here and 5..100 for the bar width.
    m_depth = std::clamp(percent, 0, 100);
    syncControls();
    rebuild(); // the plot leaves room for the depth
}

void TMGChartForm::SetMarks(bool shown, MarkStyle style)
{
    if (m_syncing)
        return;
    m_marks = shown;
    m_markStyle = style;
    syncControls();
    m_chartView->viewport()->update();
}

void TMGChartForm::SetLegend(bool shown)
{
    if (m_syncing)
        return;
    m_legend = shown;
    syncControls();
    // The legend is switched on the current chart directly. Later rebuilds read m_legend.
    Chart()->legend()->setVisible(shown);
}

void TMGChartForm::SetBarWidth(int percent)
{
    if (m_syncing)
        return;
    m_barWidth = std::clamp(percent, 5, 100);
    syncControls();
    rebuild();
}

void TMGChartForm::SetRotation(int degrees)
{
    if (m_syncing)
        return;
    // Wraps any value into 0..359: -90 gives 270 and 370 gives 10.
    m_rotation = ((degrees % 360) + 360) % 360;
    syncControls();
    rebuild();
}

// Indices out of range give empty text. Percentages use absolute values: in a series of 30, -10
// and 60 the point -10 is 10% of the series. The total percentages use the sum of every series.
QString TMGChartForm::MarkText(int s, int i) const
{
    const TMGChartData &d = *m_data;
    if (s < 0 || s >= int(d.series.size()) || i < 0 || i >= int(d.labels.size()))
        return {};
    const auto &values = d.series[size_t(s)].values;
    const double v = values[size_t(i)];
    const double seriesTotal = std::accumulate(values.begin(), values.end(), 0.0, [](double a, double b) { return a + std::abs(b); });
    double total = 0;
    for (const auto &series : d.series)
        total += std::accumulate(series.values.begin(), series.values.end(), 0.0,
                                 [](double a, double b) { return a + std::abs(b); });
    const QString &label = d.labels.at(i);
    switch (m_markStyle) {
    case MarkValue:
        return numberText(v);
    case MarkPercent:
        return percentText(std::abs(v), seriesTotal);
    case MarkLabel:
        return label;
    case MarkLabelPercent:
        return label + u' ' + percentText(std::abs(v), seriesTotal);
    case MarkLabelValue:
        return label + u' ' + numberText(v);
    case MarkLegend:
        // What the legend shows for this point.
        return m_type == Pie ? label : d.series[size_t(s)].title;
    case MarkPercentTotal:
        return percentText(std::abs(v), total);
    case MarkLabelPercentTotal:
        return label + u' ' + percentText(std::abs(v), total);
    case MarkXValue:
        // The X value is the category index, counted from 0.
        return QString::number(i);
    }
    return {};
}

// Builds a whole new chart from the data and the current settings, and swaps it into the view.
void TMGChartForm::rebuild()
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation); // a picture taken at once is the whole chart
    chart->setBackgroundVisible(false);              // the view paints it, under the depth
    chart->legend()->setVisible(m_legend);
    // Axis numbers as the workstation writes them.
    chart->setLocalizeNumbers(true);
    chart->setLocale(Formats::locale());
    const TMGChartData &d = *m_data;
    const QStringList &labels = d.labels;
    if (m_type == Pie) {
        // A pie shows the first series.
        auto *pie = new QPieSeries;
        pie->setPieSize(0.7);
        // Rotation moves both the start and the end, so the pie still covers a full circle.
        pie->setPieStartAngle(m_rotation);
        pie->setPieEndAngle(m_rotation + 360);
        // Only the first series is shown, as absolute values. With no series the pie stays empty.
        if (!d.series.empty())
            for (int i = 0; i < labels.size(); ++i)
                pie->append(labels.at(i), std::abs(d.series.front().values[size_t(i)]));
        chart->addSeries(pie);
        chart->setTitle(d.series.empty() ? QString() : d.series.front().title);
    } else if (m_type == Line) {
        auto *x = new QBarCategoryAxis;
        x->append(labels);
        auto *y = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        // Starting lo and hi at 0 keeps zero on the value axis.
        double lo = 0, hi = 0;
        for (const auto &s : d.series) {
            auto *line = new QLineSeries;
            line->setName(s.title);
            for (size_t i = 0; i < s.values.size(); ++i) {
                line->append(double(i), s.values[i]);
                lo = std::min(lo, s.values[i]);
                hi = std::max(hi, s.values[i]);
            }
            chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(y);
        }
        // Equal bounds would make an empty range. All-zero values give the range 0..1.
        y->setRange(lo, hi > lo ? hi : lo + 1);
        y->applyNiceNumbers();
        y->setLabelFormat(u"%.6g"_s);
    } else {
        const bool horizontal = m_type == Horizontal;
        auto makeSeries = [&]() -> QAbstractBarSeries * {
            switch (m_joining) {
            case Stacked:
                return horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalStackedBarSeries)
                                  : new QStackedBarSeries;
            case Stacked100:
                return horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalPercentBarSeries)
                                  : new QPercentBarSeries;
            default:
                return horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries) : new QBarSeries;
            }
        };
        auto *categories = new QBarCategoryAxis;
        categories->append(labels);
        auto *values = new QValueAxis;
        chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        // "Нема": every series over the whole bar, one in front of another.
        const bool overlapping = m_joining == None;
        // Overlapping mode gives each data series its own bar series spanning the whole width.
        // Every other mode puts all sets into one shared series.
        QAbstractBarSeries *shared = overlapping ? nullptr : makeSeries();
        double lo = 0, hi = 0;
        for (const auto &s : d.series) {
            auto *set = new QBarSet(s.title);
            double stacked = 0;
            for (double v : s.values) {
                *set << v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                stacked += v;
            }
            QAbstractBarSeries *series = shared ? shared : makeSeries();
            series->append(set);
            if (!shared) {
                series->setBarWidth(m_barWidth / 100.0);
                chart->addSeries(series);
                series->attachAxis(categories);
                series->attachAxis(values);
            }
        }
        if (shared) {
            shared->setBarWidth(m_barWidth / 100.0);
            chart->addSeries(shared);
            shared->attachAxis(categories);
            shared->attachAxis(values);
        }
        // Stacked bars need the per-category sums of positive and of negative values. Values 5, -2
        // and 3 give the range -2..8.
        if (m_joining == Stacked) {
            lo = hi = 0;
            for (int i = 0; i < labels.size(); ++i) {
                double pos = 0, neg = 0;
                for (const auto &s : d.series)
                    (s.values[size_t(i)] >= 0 ? pos : neg) += s.values[size_t(i)];
                hi = std::max(hi, pos);
                lo = std::min(lo, neg);
            }
        }
        if (m_joining == Stacked100) {
            values->setRange(0, 100);
        } else {
            values->setRange(lo, hi > lo ? hi : lo + 1);
            values->applyNiceNumbers();
        }
        values->setLabelFormat(u"%.6g"_s);
    }
    // Room above and to the right for the depth.
    const int room = 8 + m_depth / 2;
    chart->setMargins(QMargins(8, room, room, 8));
    // The view gives up the old chart when a new one is set, so it is deleted here, after the
    // swap.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
    m_chartView->viewport()->update();
}

QImage TMGChartForm::Picture() const
{
    // The image is the view widget as it looks on screen, so depth and marks are included.
    return m_chartView->grab().toImage();
}

bool TMGChartForm::SaveTo(const QString &path, const QString &filter)
{
    // PDF is chosen by a filter starting "PDF". The ".pdf" extension only decides when no filter
    // was given. A missing suffix is added: "chart" with the PNG filter becomes "chart.png".
    const bool pdf = filter.startsWith(u"PDF"_s) || (filter.isEmpty() && path.endsWith(u".pdf"_s, Qt::CaseInsensitive));
    QString file = path;
    const QString suffix = pdf ? u".pdf"_s : u".png"_s;
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    if (!pdf) {
        if (!Picture().save(file, "PNG"))
            throw EGridError(u"Не вдалося записати файл %1"_s.arg(file));
        return true;
    }
    QPdfWriter writer(file);
    // A landscape page at 300 dpi, with the screen picture scaled to fit it while keeping its
    // aspect ratio.
    writer.setResolution(300);
    writer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&writer))
        throw EGridError(u"Не вдалося записати файл %1"_s.arg(file));
    const QImage picture = Picture();
    const QRect page = painter.viewport();
    const QSize fitted = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(page.topLeft(), fitted), picture);
    painter.end();
    return true;
}

void TMGChartForm::CopyToClipboard()
{
    QApplication::clipboard()->setImage(Picture());
}

void TMGChartForm::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QImage picture = Picture();
    const QRect page = painter.viewport();
    // The picture is scaled to the printable area, keeping its aspect ratio.
    painter.drawImage(QRect(page.topLeft(), picture.size().scaled(page.size(), Qt::KeepAspectRatio)), picture);
}

namespace {

// Returns the nearest MDI area among the widget's ancestors. Failing that, it returns the central
// widget of the first top-level main window whose central widget is an MDI area, or null.
QMdiArea *mdiAreaOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *mdi = qobject_cast<QMdiArea *>(p))
            return mdi;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(top))
            if (auto *mdi = qobject_cast<QMdiArea *>(main->centralWidget()))
                return mdi;
    return nullptr;
}

} // namespace

void ShowChart(TMGView *view)
{
    const TGridRect sel = view->Selection();
    // Rows are counted the same way as in MGChartData, so a selection that is too large gets a
    // warning. Other cases where MGChartData fails show nothing.
    int rows = 0;
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        rows += view->DataRowOf(r).IsValid() ? 1 : 0;
    if (rows > kMGChartMaxRows) {
        showMessage(u"Для діаграми виділіть не більше 1000 рядків"_s, u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, view);
        return;
    }
    auto data = std::make_unique<TMGChartData>();
    if (!MGChartData(*view, *data))
        return;
    // Above a modal window an MDI child could not be reached: then the
    // chart is a window of its own over that window.
    QWidget *modal = QApplication::activeModalWidget();
    QMdiArea *mdi = modal ? nullptr : mdiAreaOf(view);
    auto *form = new TMGChartForm(std::move(data));
    // The form deletes itself on close, in either placement.
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (mdi) {
        QMdiSubWindow *sub = mdi->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        const QSize room = mdi->viewport()->size();
        // The sub-window is at most 840 by 520 and never larger than the MDI viewport. If it still
        // falls partly outside, it moves to the corner.
        sub->resize(std::min(840, room.width()), std::min(520, room.height()));
        sub->show();
        if (!QRect(QPoint(), room).contains(sub->geometry()))
            sub->move(0, 0); // the whole chart in sight
    } else {
        // The form becomes a separate window owned by the modal widget, or else by the view's
        // window.
        form->setParent(modal ? modal : view->window(), Qt::Window);
        form->show();
    }
}

} // namespace rp::grid
