/*
 * Draws the register's stage icons once and decides, for a row read through RegisterRowReader,
 * what its cells show: which icons fill the three slots of column "o", which hover images replace
 * them under the mouse, how the number's font is styled and which coloured text pieces the number,
 * period, amount, status and reason cells get. The images sit in one static list whose order
 * matches RegisterImage. stageImages and hoverImages return indexes into it, paired with slots, in
 * drawing order. applyStyle and cellPieces return early for a row outside the table, and an empty
 * piece list leaves a cell to its own text.
 */
#include "register/registerdraw.h"

#include "grid/memorygrid.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "register/registersearch.h"
#include "session/dictionaries.h"
#include "session/operationstatus.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::reestr {

namespace {

// The rules know their columns by name, compared in upper case.
bool isColumn(const QString &column, const QString &upperName)
{
    // The size check skips the comparison for names of another length. The comparison itself
    // ignores case, so the upper-case argument is a convention the code does not need.
    return column.size() == upperName.size() && column.compare(upperName, Qt::CaseInsensitive) == 0;
}

QPixmap emptyImage()
{
    // A transparent 16 by 16 canvas: it is image 0 and the base every other image is painted on.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return p;
}

QPixmap ball(const QColor &base)
{
    QPixmap p = emptyImage();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the ball's centre (8, 8), lighter there and darker
    // at the rim, so the ball looks lit from the top left.
    QRadialGradient shade(QPointF(6.5, 6), 7.5);
    shade.setColorAt(0, base.lighter(130));
    shade.setColorAt(0.5, base);
    shade.setColorAt(1, base.darker(120));
    g.setBrush(shade);
    g.setPen(QPen(base.darker(150), 1));
    g.drawEllipse(QRectF(2, 2, 12, 12));
    return p;
}

QPixmap roundedSquare(const QColor &base)
{
    QPixmap p = emptyImage();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(base);
    g.setPen(QPen(base.darker(170), 1));
    // The 1.5 inset puts the 1-pixel outline on whole pixels.
    g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    return p;
}

QPixmap tick()
{
    QPixmap p = emptyImage();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // A white rim keeps the tick readable on every ball.
    QPainterPath path;
    path.moveTo(3, 8);
    path.lineTo(6.5, 12);
    path.lineTo(13, 3.5);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(path);
    // The blue stroke is drawn second and 2 pixels narrower, which leaves 1 pixel of white on each
    // side.
    g.setPen(QPen(colors::Blue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(path);
    return p;
}

const QColor kGreen(40, 170, 40);
const QColor kTeal(0, 150, 150);
const QColor kYellow(245, 200, 20);

} // namespace

const QList<QPixmap> &registerImages()
{
    // The positions must match RegisterImage, e.g. imgIntake 5 is the green ball.
    static const QList<QPixmap> images{emptyImage(),          tick(),          roundedSquare(kGreen), roundedSquare(kTeal),
                                       roundedSquare(kYellow), ball(kGreen), ball(kTeal),           ball(kYellow)};
    return images;
}

QList<SlotImage> stageImages(int s, int r, int v)
{
    QList<SlotImage> out;
    // A state outside Intake..Issue gets no icons at all.
    if (s < session::stage::Intake || s > session::stage::Issue)
        return out;
    out << SlotImage{imgIntake, 1};
    if (s == session::stage::Intake)
        return out;
    out << SlotImage{imgRepair, 2};
    if (s == session::stage::Issue)
        out << SlotImage{imgIssue, 3};
    if (r == session::repair::Done)
        out << SlotImage{imgTick, 2};
    // Ticks are appended after the balls so they are painted on top. Traced: an Issue row with
    // repair Done and issue kIssued gives intake@1, repair@2, issue@3, then ticks at 2, 3 and 1.
    // Slot 1 is ticked only once the issue is done.
    if (s == session::stage::Issue && v == session::kIssued)
        out << SlotImage{imgTick, 3} << SlotImage{imgTick, 1};
    return out;
}

int hoverRegion(int dx)
{
    // Region 2 spans dx 11..25, so it reaches into the third slot, which starts at 20.
    if (dx > 0 && dx < 10)
        return 1;
    if (dx > 10 && dx < 26)
        return 2;
    if (dx > 26)
        return 3;
    return 0;
}

QList<SlotImage> hoverImages(int s, int r, int v, int region)
{
    // The unhovered stages keep their ball and tick. The hovered stage's ball is replaced by its
    // rounded square, appended last so it is drawn over the rest.
    const bool tickR = r == session::repair::Done;
    const bool tickV = v == session::kIssued;
    QList<SlotImage> out;
    auto withTick = [&](int image, int slot, bool ticked) {
        out << SlotImage{image, slot};
        if (ticked)
            out << SlotImage{imgTick, slot};
    };
    // A region past the stage reached, such as 2 or 3 on an Intake row, yields an empty list.
    switch (s) {
    case session::stage::Intake:
        if (region == 1)
            out << SlotImage{imgIntakeHover, 1};
        break;
    case session::stage::Repair:
        if (region == 1) {
            withTick(imgRepair, 2, tickR);
            out << SlotImage{imgIntakeHover, 1};
        } else if (region == 2) {
            out << SlotImage{imgIntake, 1} << SlotImage{imgRepairHover, 2};
        }
        break;
    case session::stage::Issue:
        if (region == 1) {
            withTick(imgIssue, 3, tickV);
            withTick(imgRepair, 2, tickR);
            out << SlotImage{imgIntakeHover, 1};
        } else if (region == 2) {
            withTick(imgIssue, 3, tickV);
            // Here slot 1 is ticked on every Issue row whatever V is, while stageImages ticks it
            // only for kIssued.
            out << SlotImage{imgIntake, 1} << SlotImage{imgTick, 1} << SlotImage{imgRepairHover, 2};
        } else if (region == 3) {
            out << SlotImage{imgIntake, 1} << SlotImage{imgTick, 1};
            withTick(imgRepair, 2, tickR);
            out << SlotImage{imgIssueHover, 3};
        }
        break;
    default: break;
    }
    return out;
}

bool RegisterRowReader::valid() const
{
    return m_row >= 0 && m_row < m_table.RowCount();
}

bool RegisterRowReader::tableHasRows() const
{
    return m_table.RowCount() > 0;
}

int RegisterRowReader::integer(int column) const
{
    // integer, date and text do not check the row; the rules call valid first.
    return m_table.Value(column, m_row)->AsInteger();
}

double RegisterRowReader::date(int serialColumn) const
{
    return m_table.Value(serialColumn, m_row)->AsDate();
}

QString RegisterRowReader::text(int column) const
{
    return m_table.Value(column, m_row)->AsString();
}

void applyStyle(const QString &column, const RegisterRowReader &row, QFont &font)
{
    if (!row.valid())
        return;
    const RegisterColumnIndex &c = row.columns();
    if (isColumn(column, u"N_NAKL"_s)) {
        switch (row.integer(c.isGar)) {
        case 1: font.setBold(true); break;
        case session::warranty::Manufacturer:
            font.setBold(true);
            font.setUnderline(true);
            break;
        case session::warranty::PreSale:
            font.setBold(true);
            font.setItalic(true);
            break;
        default: break;
        }
    }
    // A handed-out operation is struck through, and only that.
    if (row.integer(c.regionUserOut) > 0) {
        // This runs for every column, not only the number, and removes the number's emphasis set
        // above.
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(true);
    }
}

int wholeDays(double from, double to)
{
    // E.g. from 100.9 to 103.2 gives 2. A reversed pair, 5.5 to 4.0, gives -1, not -2.
    return int(std::trunc(to - from));
}

namespace {

QList<Piece> periodPieces(const RegisterRowReader &row)
{
    const RegisterColumnIndex &c = row.columns();
    // The date is the day serial of a _key column. 0 or less means no intake date, and the cell
    // falls back to its own text.
    const double d = row.date(c.data);
    if (d <= 0)
        return {};
    // The day alone: a QDateTime would ask for the time zone at every paint.
    QList<Piece> out{{Formats::dateToText(serialEpoch().addDays(qint64(std::trunc(d)))), colors::DarkGreen}};
    // A count whose end date is empty is left out, not counted to 1899.
    auto days = [&](const QString &prefix, int column, const QColor &color) {
        const double end = row.date(column);
        if (end > 0)
            out << Piece{prefix + u"["_s + QString::number(wholeDays(d, end)) + u"]"_s, color};
    };
    const int s = row.integer(c.state);
    if (s > session::stage::Intake) {
        // Each count runs from the intake date, not from the previous stage. With d 100.2, datar
        // 103.5 and datar2 105.9 the repair part reads " [3][5]".
        days(u" "_s, c.datar, colors::Navy);
        if (row.integer(c.isExecr) == session::repair::Done)
            days(QString(), c.datar2, colors::Navy);
    }
    if (s == session::stage::Issue) {
        // An Issue row also passed the check above, so its maroon issue counts follow the repair
        // counts.
        days(u" "_s, c.datav, colors::Maroon);
        if (row.integer(c.isExecv) == session::kIssued)
            days(QString(), c.data2v, colors::Maroon);
    }
    return out;
}

QList<Piece> reasonPieces(const RegisterRowReader &row)
{
    grid::TMemoryGrid &reasons = ReasonDict();
    grid::TMemoryGridColumn *id = reasons.Columns().ColumnByName(u"id"_s);
    if (!id || !row.tableHasRows())
        return {};
    QList<Piece> out;
    for (int column : {row.columns().pr, row.columns().pr2}) {
        // pr and pr2 each add a name when their id is found, so the cell gets zero, one or two
        // pieces.
        const int r = id->IndexFind(row.integer(column));
        if (r >= 0)
            out << Piece{reasons.ValueByName(u"name"_s, r)->AsString(), colors::Black};
    }
    return out;
}

} // namespace

QList<Piece> cellPieces(const QString &column, const RegisterRowReader &row, bool showAmount)
{
    if (!row.valid())
        return {};
    const RegisterColumnIndex &c = row.columns();
    if (isColumn(column, u"N_NAKL"_s)) {
        const int g = row.integer(c.isGar);
        // A warranty row that left warranty shows its number in maroon. Otherwise a PreSale row
        // shows it in blue, and any other keeps its own text and only its font.
        if (g > 0 && row.integer(c.outGar) == session::kOffWarranty)
            return {{row.text(c.nNakl), colors::Maroon}};
        if (g == session::warranty::PreSale)
            return {{row.text(c.nNakl), colors::Blue}};
        return {};
    }
    // period and sumav are compared exactly, in lower case, unlike the columns matched through
    // isColumn.
    if (column == u"period"_s)
        return periodPieces(row);
    if (column == u"sumav"_s) {
        if (row.integer(c.sumav) == 0)
            return {{u" "_s, colors::Black}};
        const bool paid = row.integer(c.isProplat) == session::kPaid;
        return {{row.text(c.sumav) + u" грн."_s, paid ? colors::Green : colors::Red}};
    }
    if (isColumn(column, u"STATUS"_s)) {
        const int r = row.integer(c.isExecr);
        const QString text = session::repairStatusText(r);
        if (text.isEmpty())
            return {};
        QList<Piece> out{{text, colors::Black}};
        // The amount is the approval price RegisterFill stored. An empty text means none was
        // parsed, and the status then stands alone.
        if (r == session::repair::AwaitingApproval && showAmount) {
            const QString amount = row.text(c.amount);
            if (!amount.isEmpty())
                out << Piece{u"("_s + amount + u" грн.) "_s, colors::Red};
        }
        return out;
    }
    if (isColumn(column, u"PRYCHYNA"_s))
        return reasonPieces(row);
    return {};
}

} // namespace rp::reestr
