// Drawing of the grid view: only the cells inside the damaged region, one
// value asked of Data per cell, every cell through drawCell in the order
// the windows' drawing events rely on.

#include "grid/view/mgview.h"

#include "platform/messages.h"
#include "platform/wincolor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QVarLengthArray>

#include <optional>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

const QColor kBtnFace(240, 240, 240);
const QColor kGridLine(192, 192, 192);
const QColor kFixedLine(128, 128, 128);
const QColor kShadow(128, 128, 128);
const QColor kUnfocusedSelection = fromWinColor(13224393);
const QColor kFilterFrame(0, 255, 255);
const QColor kFilterFrameEditing(128, 0, 0);

// Lines of one pixel as filled rectangles: far cheaper than pen strokes.
void hLine(QPainter &p, int x1, int x2, int y, const QColor &c)
{
    // Both ends are inclusive, so hLine(p, 2, 5, y, c) fills the four pixels from x = 2 to x = 5.
    p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), c);
}

// Inclusive of both y1 and y2, like hLine; a line from 0 to gridBottom - 1 covers gridBottom
// pixels.
void vLine(QPainter &p, int x, int y1, int y2, const QColor &c)
{
    p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), c);
}

// A raised edge has white on the top and left with the shadow colour on the bottom and right;
// sunken swaps the two. The bottom and right lines sit on r.bottom() and r.right(), inside the
// rectangle.
void drawEdges(QPainter &p, const QRect &r, bool sunken)
{
    const QColor light = sunken ? kShadow : QColor(Qt::white);
    const QColor dark = sunken ? QColor(Qt::white) : kShadow;
    hLine(p, r.left(), r.right(), r.top(), light);
    vLine(p, r.left(), r.top(), r.bottom(), light);
    hLine(p, r.left(), r.right(), r.bottom(), dark);
    vLine(p, r.right(), r.top(), r.bottom(), dark);
}

// Text of the scripts a list shows (Latin, Cyrillic, Greek, digits and
// common signs) needs no shaping: its glyphs are looked up and placed
// directly, which is most of the cost of a cell saved. Anything else (other
// scripts, combining marks, controls, characters the font lacks) goes
// through QPainter::drawText with its full shaping and font fallback.
bool plainScript(const QString &text)
{
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        // Each character must fall in one of these half-open ranges. The first range stops before
        // 0x0300 so that combining marks fail and fall back to drawText.
        const bool ok = (u >= 0x20 && u < 0x0300) || (u >= 0x0370 && u < 0x0590) || (u >= 0x2010 && u < 0x2028)
            || (u >= 0x2030 && u < 0x205F) || (u >= 0x20A0 && u < 0x20D0) || (u >= 0x2100 && u < 0x2150)
            || (u >= 0x2580 && u < 0x25A0);
        if (!ok)
            return false;
    }
    return true;
}

// Glyph indexes and pen positions for one string, reused from cell to cell. width is the rounded
// total advance, set by each successful shape().
struct GlyphText
{
    QVarLengthArray<quint32, 64> glyphs;
    QVarLengthArray<QPointF, 64> positions;
    int width = 0;

    // Returns false, leaving the caller to use drawText, when the raw font is invalid, when the
    // text has a character outside plainScript, or when any glyph index is 0 (no glyph in this
    // font). Example: kerned advances 7, 5 and 7 become positions 0, 7 and 12, with width 19.
    bool shape(const QRawFont &raw, const QString &text)
    {
        if (!raw.isValid() || !plainScript(text))
            return false;
        int count = int(text.size());
        glyphs.resize(count);
        if (!raw.glyphIndexesForChars(text.constData(), count, glyphs.data(), &count))
            return false;
        glyphs.resize(count);
        for (quint32 g : glyphs)
            if (g == 0)
                return false;
        positions.resize(count);
        if (!raw.advancesForGlyphIndexes(glyphs.data(), positions.data(), count, QRawFont::KernedAdvances))
            return false;
        // Advances become positions from the start of the text.
        qreal x = 0;
        for (QPointF &pos : positions) {
            const qreal advance = pos.x();
            pos = QPointF(x, 0);
            x += advance;
        }
        width = qRound(x);
        return true;
    }

    // Positions are relative to x, so the run starts at (x, baseline). The decoration lines span
    // the width computed by the last shape(), so draw must follow a shape() of the same text.
    void draw(QPainter &p, const QRawFont &raw, const QFont &font, int x, int baseline) const
    {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setRawData(glyphs.constData(), positions.constData(), int(glyphs.size()));
        p.drawGlyphRun(QPointF(x, baseline), run);
        // A run made from raw data has no bounding rectangle, and Qt places
        // its decorations by that rectangle: draw them from the font instead.
        if (font.underline() || font.strikeOut() || font.overline()) {
            const QFontMetricsF fm(font);
            p.save();
            // Decorations take the pen's current colour, so segments drawn in their own colours
            // get lines to match. The width is at least one pixel.
            p.setPen(QPen(p.pen().color(), qMax<qreal>(1.0, fm.lineWidth())));
            auto line = [&](qreal y) { p.drawLine(QPointF(x, y), QPointF(x + width, y)); };
            if (font.underline())
                line(baseline + fm.underlinePos());
            if (font.strikeOut())
                line(baseline - fm.strikeOutPos());
            if (font.overline())
                line(baseline - fm.overlinePos());
            p.restore();
        }
    }
};

// A 15-pixel title button: a raised face with a small down triangle, or a funnel (a triangle over
// a short stem) when filter is true. The brush is reset at the end, so later fills and outlines in
// the cell are not filled black.
void drawSmallButton(QPainter &p, const QRect &r, bool filter)
{
    p.fillRect(r, kBtnFace);
    drawEdges(p, r, false);
    const QPoint c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (filter) {
        // A funnel.
        const QPoint tri[3] = {QPoint(c.x() - 4, c.y() - 3), QPoint(c.x() + 4, c.y() - 3), QPoint(c.x(), c.y() + 1)};
        p.drawPolygon(tri, 3);
        p.fillRect(QRect(c.x(), c.y() + 1, 1, 3), Qt::black);
    } else {
        const QPoint tri[3] = {QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)};
        p.drawPolygon(tri, 3);
    }
    p.setBrush(Qt::NoBrush);
}

} // namespace

// Lives for one paintEvent only. Metrics, bar ranges and ancestor lookups are therefore computed
// at most once per paint and never outlive the data they came from. focus and selColor are fixed
// when the paint starts.
struct TMGView::PaintCache
{
    bool focus = false;
    QColor selColor;
    // Font metrics by grid column: cell fonts and title fonts.
    std::vector<std::optional<QFontMetrics>> metrics;
    std::vector<std::optional<QFontMetrics>> titleMetrics;
    std::vector<std::optional<std::pair<double, double>>> graf; // by grid column: largest, smallest
    std::unordered_map<const TMemoryGridItem *, bool> hasNextSibling;
    std::optional<QFont> painterFont;
    std::vector<std::pair<QFont, QRawFont>> rawFonts;
    GlyphText glyphs;

    // Linear search by font equality. A paint sees only a few distinct fonts, so a vector is
    // enough. The returned reference points into rawFonts, and a later emplace_back can reallocate
    // it, so it must be used before the next raw() call.
    const QRawFont &raw(const QFont &font)
    {
        for (const auto &f : rawFonts)
            if (f.first == font)
                return f.second;
        rawFonts.emplace_back(font, QRawFont::fromFont(font));
        return rawFonts.back().second;
    }
    // Gives the same width that text() will draw with: the glyph width when the fast path applies,
    // otherwise the metrics advance. Alignment therefore matches what is painted.
    int width(const QFont &font, const QFontMetrics &fm, const QString &text)
    {
        return glyphs.shape(raw(font), text) ? glyphs.width : fm.horizontalAdvance(text);
    }
    // Draws `text` from x on the baseline, clipped to `clip` only where it
    // would overflow it.
    void text(QPainter &p, const QFont &font, const QFontMetrics &fm, int x, int baseline, const QString &text,
              const QRect &clip)
    {
        // Example: clip spans x 10 to 110 and the text is 60 wide. At x = 20 no clip is set; at x
        // = 70 the text reaches 130 and is clipped to the cell. Clipping is switched off again
        // afterwards, so the next text starts unclipped.
        const QRawFont &rf = raw(font);
        const bool fast = glyphs.shape(rf, text);
        const int w = fast ? glyphs.width : fm.horizontalAdvance(text);
        const bool overflows = x < clip.left() || x + w > clip.left() + clip.width();
        if (overflows)
            p.setClipRect(clip);
        if (fast)
            glyphs.draw(p, rf, font, x, baseline);
        else
            p.drawText(x, baseline, text);
        if (overflows)
            p.setClipping(false);
    }

    // Grows the list up to aCol and builds the metrics for a column only on first use; the font
    // given later for the same column is ignored. The reference stays valid only until the list is
    // resized for a higher column.
    static const QFontMetrics &of(std::vector<std::optional<QFontMetrics>> &list, int aCol, const QFont &font)
    {
        if (size_t(aCol) >= list.size())
            list.resize(size_t(aCol) + 1);
        auto &m = list[size_t(aCol)];
        if (!m)
            m.emplace(font);
        return *m;
    }
    // Setting a font on the painter costs; most cells keep the last one.
    void use(QPainter &p, const QFont &font)
    {
        // Compares against the last font set through use(), not against the painter's own font. A
        // handler that changes the painter font directly therefore leaves this record out of date.
        if (!painterFont || !(*painterFont == font)) {
            p.setFont(font);
            painterFont = font;
        }
    }
};

// Lays out the visible rows and columns, fills the area outside the grid with white, and draws
// each cell touching the damaged rectangle. Grid lines and the move marker are drawn over all
// cells afterwards. Each cell takes m_rowHeight plus one pixel of grid line.
void TMGView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect damaged = event->rect();
    PaintCache cache;
    cache.focus = viewHasFocus();
    cache.selColor = cache.focus ? m_selectedColor : kUnfocusedSelection;

    // Example: m_rowHeight 17 gives pitchY 18. With a viewport 100 high, data rows start at y 18,
    // 36, 54, 72 and 90, so five rows follow the title row.
    const int pitchY = m_rowHeight + 1;
    const int vw = viewport()->width();
    const int vh = viewport()->height();

    // Rows and columns on screen: the fixed ones, then from the top row
    // and left column on, as far as the viewport reaches.
    std::vector<int> rows{0};
    for (int r = m_topRow, y = pitchY; r < m_rowCount && y < vh; ++r, y += pitchY)
        rows.push_back(r);
    std::vector<int> cols{0};
    // x starts past the fixed column 0 and its line. A column is added while its left edge is
    // still inside the viewport, so the last column may be cut off on the right.
    for (int c = m_leftCol, x = ColWidth(0) + 1; c < m_colCount && x < vw; x += ColWidth(c) + 1, ++c)
        cols.push_back(c);

    // Sums every listed column with its line, including any partly hidden last column, so
    // gridRight can exceed vw.
    int gridRight = 0;
    for (int c : cols)
        gridRight += ColWidth(c) + 1;
    const int gridBottom = int(rows.size()) * pitchY;

    // Background beyond the last column and row.
    if (gridRight < vw)
        p.fillRect(QRect(gridRight, 0, vw - gridRight, vh), Qt::white);
    if (gridBottom < vh)
        p.fillRect(QRect(0, gridBottom, std::min(gridRight, vw), vh - gridBottom), Qt::white);

    // A window's drawing handler may fail (a statement it runs, say); the
    // paint goes on and the first error is reported once it is over.
    QString error;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const int y = int(ri) * pitchY;
        // Rows are ordered by y, so once one starts below the damage no later row can touch it.
        if (y > damaged.bottom())
            break;
        if (y + pitchY <= damaged.top())
            continue;
        int x = 0;
        for (int c : cols) {
            const int w = ColWidth(c);
            const QRect rect(x, y, w, m_rowHeight);
            // The rectangle is widened by one pixel to include the cell's own grid line pixel on
            // the right and bottom.
            if (rect.adjusted(0, 0, 1, 1).intersects(damaged)) {
                try {
                    drawCell(p, cache, c, rows[ri], rect);
                } catch (const std::exception &e) {
                    if (error.isEmpty())
                        error = QString::fromUtf8(e.what());
                } catch (...) {
                    if (error.isEmpty())
                        error = u"Невідома помилка"_s;
                }
                // Turns off any clip left by a cell that threw part way through drawing, so the
                // next cell starts unclipped.
                p.setClipping(false);
            }
            x += w + 1;
        }
    }
    // m_paintErrorShown makes the report happen once: later paints that fail again report nothing.
    if (!error.isEmpty() && !m_paintErrorShown) {
        // Not from inside the paint: a message box there would paint again.
        m_paintErrorShown = true;
        QMetaObject::invokeMethod(this, [this, error] { reportError(error, this); }, Qt::QueuedConnection);
    }

    // Grid lines: one pixel right of and below every cell.
    {
        int x = 0;
        for (int c : cols) {
            x += ColWidth(c);
            // Each vertical line sits just right of its column, at the pixel skipped by x += w + 1
            // above. Column 0's line uses the darker fixed colour.
            vLine(p, x, 0, gridBottom - 1, c == 0 ? kFixedLine : kGridLine);
            ++x;
        }
        // The line under the title row uses the fixed colour; the lines under the data rows are
        // drawn at rowHeight past each row's top.
        hLine(p, 0, gridRight - 1, m_rowHeight, kFixedLine);
        for (size_t ri = 1; ri < rows.size(); ++ri)
            hLine(p, 0, gridRight - 1, int(ri) * pitchY + m_rowHeight, kGridLine);
    }

    // The column being moved: where it would land.
    if (m_movingCol >= 1 && m_moveTarget >= 1) {
        // colX is only trusted when non-negative; a negative result draws no marker.
        const int tx = colX(m_moveTarget);
        if (tx >= 0) {
            // Moving right marks the target's right edge; moving left marks the pixel before its
            // left edge. The bar is three pixels wide, centred on lx.
            const int lx = m_moveTarget > m_movingCol ? tx + ColWidth(m_moveTarget) : tx - 1;
            p.fillRect(QRect(lx - 1, 0, 3, gridBottom), Qt::black);
        }
    }
}

// Draws one cell in a fixed order of layers: background, value bar, text or check box, image,
// title decorations, edges, selection border, the window's own drawing, then markers and tree
// lines. Handlers are called at set points and may change the colour, font, text rectangle and
// button state used by later steps.
void TMGView::drawCell(QPainter &p, PaintCache &cache, int aCol, int aRow, const QRect &rect)
{
    const bool fixed = aCol == 0 || aRow == 0;
    TMGColumn *column = GridColumn(aCol);
    const bool dataCell = !fixed && column;
    const bool isCurrent = aCol == m_col && aRow == m_row;
    const bool inSelection = !fixed && m_selection.Contains(aCol, aRow);
    // True whenever the selection spans more than one cell. It changes how the current cell is
    // coloured in step 9.
    const bool multiSelection = m_selection.Left != m_selection.Right || m_selection.Top != m_selection.Bottom;

    TGridDrawState state;
    if (fixed)
        state |= gdFixed;
    if (inSelection)
        state |= gdSelected;
    if (isCurrent && cache.focus)
        state |= gdFocused;

    // 1. Selection colour.
    const QColor &selColor = cache.selColor;

    // 2. Text rectangle; tree indentation.
    QRect textRect = rect;
    TTreeRow treeRow;
    int level = 0;
    if (m_isTree && dataCell && column->ShowTree()) {
        treeRow = DataRowOf(aRow);
        if (treeRow.IsValid()) {
            level = treeRow.Grid->Level() + 1;
            // Example: a grid at Level 1 gives level 2, so the text starts 32 pixels in.
            // drawTreeLines uses the same 16-pixel steps.
            textRect.setLeft(rect.left() + 16 * level);
        }
    }

    // 3. Button cells.
    bool asButton = fixed || (column && column->Button());
    // The handler may turn the button look on or off for a data cell. Fixed cells always stay
    // buttons.
    if (dataCell && asButton && OnCanDrawButton)
        OnCanDrawButton(this, aCol, aRow, asButton);

    // 4. Background.
    QColor bg = fixed ? kBtnFace : (column ? column->Color() : QColor(Qt::white));
    // In column 0, the header of each row touched by the selection is darkened by 20 whatever the
    // current cell.
    if (aCol == 0 && aRow > 0 && m_selection.ContainsRow(aRow))
        bg = MGDarken(bg, 20);
    else if (isCurrent && asButton)
        bg = MGDarken(bg, 20);

    // 5. Font and text.
    QFont font;
    QString text;
    TValue *value = nullptr;
    if (dataCell) {
        font = column->Font();
        value = Value(aCol, aRow);
        text = MGCellText(*column, *value, TCellTextForm::Display, m_isTree);
    } else if (aRow == 0 && column) {
        font = column->Title().Font();
        text = column->Caption();
    } else {
        font = this->font();
    }

    // 6. The window's colour.
    if (dataCell && !asButton && OnGetCellColor)
        OnGetCellColor(this, aCol, aRow, bg);

    // 7. Room for the image.
    const bool drawsImage = dataCell && column->DrawImage() && !m_images.isEmpty();
    // 18 pixels are kept for the image, added after any tree indentation, so the image sits at the
    // cell's left edge while the text moves right.
    if (drawsImage)
        textRect.setLeft(textRect.left() + 18);

    // 8. The window's text style.
    if (dataCell && !column->CheckBox() && OnDrawText)
        OnDrawText(this, aCol, aRow, rect, textRect, font);

    // 9. Selection.
    if (!asButton && !fixed) {
        // The conditions are checked in order: a selected non-current cell blends with the
        // selection colour, the current cell is darkened only inside a multi-cell selection, and a
        // cell that is only in a selected row or under the mouse is lightened.
        if (inSelection && !isCurrent)
            bg = MGDarken(MGAnd(bg, selColor), 10);
        else if (isCurrent && multiSelection)
            bg = MGDarken(selColor, 40);
        else if (isCurrent)
            bg = selColor;
        else if (m_selection.ContainsRow(aRow) || (m_showMouseCell && m_hover == TGridCoord{aCol, aRow}))
            bg = MGLighten(MGAnd(bg, selColor), 10);
    }

    // 10. Text colour from the background.
    const QColor textColor = dataCell ? MGTextColorFor(bg) : QColor(Qt::black);

    // 11. Fill.
    p.fillRect(rect, bg);

    // The cell's value again: the window's handlers may have read other
    // rows of this column, which re-aims the column's one handle.
    if (dataCell)
        value = Value(aCol, aRow);

    // 15. (drawn first so that it lies behind the text) the value bar.
    if (dataCell && column->ShowGraf() && !isCurrent) {
        // The range of a column is scanned once per paint over rows 1 to m_rowCount - 1. hi starts
        // at 0 and lo at 0, so hi is never negative and lo never positive.
        if (size_t(aCol) >= cache.graf.size())
            cache.graf.resize(size_t(aCol) + 1);
        auto &range = cache.graf[size_t(aCol)];
        if (!range) {
            double hi = 0;
            double lo = 0;
            const int n = m_rowCount - 1;
            for (int r = 1; r <= n; ++r) {
                const double v = Value(aCol, r)->AsFloat();
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
            range.emplace(hi, lo);
            // The scan moved the column's handle to other rows, so this cell's value is fetched
            // again.
            value = Value(aCol, aRow);
        }
        const double v = value->AsFloat();
        const QRect bar = rect.adjusted(0, 2, 0, -2);
        if (v > 0 && range->first > 0) {
            // Positive values grow from the left against the largest value, negative ones from the
            // right against the smallest. Example: bar width 100, v = 30 and largest 60 give a
            // 50-pixel bar.
            const int w = int(bar.width() * (v / range->first));
            p.fillRect(QRect(bar.left(), bar.top(), w, bar.height()), column->PositivColor());
        } else if (v < 0 && range->second < 0) {
            const int w = int(bar.width() * (v / range->second));
            p.fillRect(QRect(bar.left() + bar.width() - w, bar.top(), w, bar.height()), column->NegativColor());
        }
    }

    // 12. Numeric zeros.
    bool textToDraw = true;
    // Only numeric display types hide a zero value, and a hidden zero also suppresses highlighted
    // segments. Check boxes are still drawn.
    if (dataCell && IsNumericType(column->DisplayType()) && !column->ShowZero() && value->AsFloat() == 0.0)
        textToDraw = false;

    cache.use(p, font);
    std::optional<QFontMetrics> changedMetrics;
    // Cached metrics are used only when the font is still the column's cell or title font. A font
    // changed by OnDrawText gets metrics of its own, held in changedMetrics so the reference lives
    // until the cell is done.
    const QFontMetrics &fm = dataCell && font == column->Font()          ? PaintCache::of(cache.metrics, aCol, font)
                             : aRow == 0 && column && font == column->Title().Font() ? PaintCache::of(cache.titleMetrics, aCol, font)
                                                                                     : changedMetrics.emplace(font);
    const int baseline = textRect.top() + 2 + fm.ascent();
    // right is the exclusive right edge of the text area, one past textRect.right().
    const int right = textRect.left() + textRect.width();

    // 13. Highlighted segments.
    bool segmentsDrawn = false;
    if (textToDraw && dataCell && OnDrawHighlightText) {
        // Cleared before each call, so segments from the previous cell never show. If the handler
        // leaves none, the plain text below is drawn instead.
        m_segments.clear();
        OnDrawHighlightText(this, aCol, aRow, m_drawProc, textColor, state, inSelection);
        value = Value(aCol, aRow);
        if (!m_segments.empty()) {
            segmentsDrawn = true;
            int total = 0;
            for (const Segment &s : m_segments)
                total += cache.width(font, fm, s.text);
            int x = textRect.left() + 1;
            // Example: right 100 and a total of 40 put upright text at 59; italic text ends 6
            // pixels short, at 54, leaving room for its slant.
            if (column->Alignment() == taRightJustify)
                x = right - total - (font.italic() ? 6 : 1);
            else if (column->Alignment() == taCenter)
                x = textRect.left() + int((right - textRect.left()) / 2.0 - total / 2.0);
            for (const Segment &s : m_segments) {
                // Segments whose start would fall at or past the right edge are skipped. A segment
                // that starts inside but runs past is clipped to the cell by text().
                if (x >= right)
                    break;
                p.setPen(s.color);
                cache.text(p, font, fm, x, baseline, s.text, rect);
                x += cache.width(font, fm, s.text);
            }
        }
    }

    // 14. Check box or text.
    if (!segmentsDrawn) {
        if (dataCell && column->CheckBox()) {
            // A 13-pixel box centred in the whole cell rect, ignoring tree indent and image room.
            // The tick is drawn only for a true value.
            const QRect box(rect.left() + (rect.width() - 13) / 2, rect.top() + (rect.height() - 13) / 2, 13, 13);
            p.fillRect(box, Qt::white);
            p.setPen(QPen(kShadow, 2));
            p.drawRect(box.adjusted(1, 1, -1, -1));
            if (value->AsBoolean()) {
                p.setPen(QPen(Qt::black, 2));
                const QPoint tick[3] = {QPoint(box.left() + 3, box.top() + 6), QPoint(box.left() + 5, box.top() + 9),
                                        QPoint(box.left() + 10, box.top() + 3)};
                p.drawPolyline(tick, 3);
            }
        } else if (textToDraw && !text.isEmpty()) {
            TAlignment align = column && dataCell ? column->Alignment() : taLeftJustify;
            // Titles are centred, except the title whose filter box is open, which is
            // left-aligned.
            if (aRow == 0)
                align = (m_filterBox && column == m_filterColumn) ? taLeftJustify : taCenter;
            int x = textRect.left() + 1;
            if (align != taLeftJustify) {
                const int tw = cache.width(font, fm, text);
                if (align == taRightJustify)
                    x = right - tw - (font.italic() ? 6 : 1);
                else
                    x = int(std::lround(right - (right - textRect.left()) / 2.0 - tw / 2.0));
            }
            p.setPen(textColor);
            cache.text(p, font, fm, x, baseline, text, rect);
        }
    }

    // 16. Image.
    if (drawsImage && OnGetDrawImage) {
        int index = -1;
        OnGetDrawImage(this, aCol, aRow, index);
        // The handler starts from -1. Only an index inside m_images is drawn, clipped to the cell,
        // so a large image cannot spill into its neighbours.
        if (index >= 0 && index < m_images.size()) {
            p.setClipRect(rect);
            p.drawPixmap(rect.left() + 1, rect.top() + 1, m_images.at(index));
            p.setClipping(false);
        }
    }

    // 17. Filter frames and title buttons.
    if (aRow == 0 && column) {
        const bool editing = m_filterBox && m_filterColumn == column;
        // The frame shows while the column has a filter or while its filter box is open, in a
        // second colour while editing.
        if (!column->Filter().isEmpty() || editing) {
            p.setPen(QPen(editing ? kFilterFrameEditing : kFilterFrame, 2));
            p.drawRect(rect.adjusted(1, 1, -1, -1));
        }
        drawTitleButtons(p, column, rect);
    }

    // 18. Edges of buttons; border of the selection.
    if (asButton)
        drawEdges(p, rect, aRow == 0 && aCol == m_pressedTitle && aCol >= 1);
    if (inSelection) {
        p.setPen(Qt::NoPen);
        // A two-pixel border only on the cell sides that lie on the selection's outer edge,
        // darkened from the final background.
        const QColor border = MGDarken(bg, 40);
        if (aRow == m_selection.Top)
            p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), border);
        if (aRow == m_selection.Bottom)
            p.fillRect(QRect(rect.left(), rect.bottom() - 1, rect.width(), 2), border);
        if (aCol == m_selection.Left)
            p.fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), border);
        if (aCol == m_selection.Right)
            p.fillRect(QRect(rect.right() - 1, rect.top(), 2, rect.height()), border);
    }

    // 19. The window draws over the cell.
    if (OnDrawCell) {
        struct Restore
        {
            QPainter &p;
            ~Restore() { p.restore(); }
        };
        // Restore calls restore() in its destructor, so the painter state comes back even if
        // OnDrawCell throws out to paintEvent.
        p.save();
        const Restore restore{p};
        p.setClipRect(rect);
        OnDrawCell(this, p, aCol, aRow, rect, state);
    }

    // 20. Changed rows.
    if (m_showChanged && aCol == 0 && aRow > 0 && m_data->TreeValueByName(u"changed"_s, aRow - 1)->AsBoolean()) {
        const int cx = rect.left() + 10;
        const int cy = rect.top() + rect.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        const QPoint mark[3] = {QPoint(cx - 3, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 3, cy + 4)};
        p.drawPolygon(mark, 3);
        p.setBrush(Qt::NoBrush);
    }

    // 21. Tree lines.
    if (level > 0)
        drawTreeLines(p, cache, aRow, rect);
}

// The menu button takes the rightmost 15 pixels. The auto-filter button sits to its left with a
// one-pixel gap, or at the very right when there is no menu button.
void TMGView::drawTitleButtons(QPainter &p, TMGColumn *column, const QRect &rect)
{
    const int right = rect.left() + rect.width();
    if (column->ShowMenu())
        drawSmallButton(p, QRect(right - 15, rect.top(), 15, rect.height()), false);
    if (column->ShowAutoFilter() && m_autoFilter) {
        const int zoneRight = column->ShowMenu() ? right - 16 : right;
        drawSmallButton(p, QRect(zoneRight - 15, rect.top(), 15, rect.height()), true);
    }
}

// Draws dotted connectors for this row and its ancestors, then a 9-pixel expand box on rows with
// children, showing a minus when expanded and a plus when collapsed. Lines step 16 pixels per
// level, matching the text indent in drawCell.
void TMGView::drawTreeLines(QPainter &p, PaintCache &cache, int aRow, const QRect &rect)
{
    const TTreeRow tr = DataRowOf(aRow);
    if (!tr.IsValid())
        return;
    const int level = tr.Grid->Level() + 1;
    const int midY = rect.top() + rect.height() / 2;
    QPen dotted(kShadow, 1, Qt::DotLine);
    p.setPen(dotted);

    // Whether the row at (grid, row) has a sibling below it.
    auto hasNext = [](const TMemoryGrid *g, int row) { return row < g->RowCount() - 1; };

    // Own level: the connector and the expand sign.
    const int x0 = rect.left() + 16 * (level - 1) + 8;
    const bool next = hasNext(tr.Grid, tr.Row);
    // The vertical line runs the full row height when a sibling follows, and stops at the middle
    // on the last child, giving the corner of an L.
    p.drawLine(x0, rect.top(), x0, next ? rect.bottom() : midY);
    p.drawLine(x0, midY, x0 + 7, midY);

    // Ancestors: a line down where the ancestor has siblings below it.
    const TMemoryGrid *g = tr.Grid;
    for (int k = level - 1; k >= 1 && g->ParentItem(); --k) {
        const TMemoryGridItem *item = g->ParentItem();
        TMemoryGrid *owner = item->Owner();
        auto known = cache.hasNextSibling.find(item);
        if (known == cache.hasNextSibling.end()) {
            // Items do not know their row: the ancestor is the nearest shown
            // row above that holds it.
            bool next = false;
            // The search starts at aRow - 2: this row's data index is aRow - 1, so the first row
            // checked is the one shown directly above. If no shown row holds the ancestor, false
            // is cached.
            for (int f = aRow - 2; f >= 0; --f) {
                const TTreeRow up = m_data->TreeRow(f);
                if (up.Grid == owner && owner->Item(up.Row) == item) {
                    next = hasNext(owner, up.Row);
                    break;
                }
            }
            // The result is cached per item, so rows under the same ancestor search only once per
            // paint.
            known = cache.hasNextSibling.emplace(item, next).first;
        }
        if (known != cache.hasNextSibling.end() && known->second) {
            // Ancestor k gets its line at the same x as its own connector, so the lines of a
            // sibling chain run down without a break.
            const int x = rect.left() + 16 * (k - 1) + 8;
            p.drawLine(x, rect.top(), x, rect.bottom());
        }
        g = owner;
    }

    TMemoryGridItem *item = tr.Grid->Item(tr.Row);
    if (item && item->HasChilds()) {
        const QRect box(x0 - 4, midY - 4, 9, 9);
        p.fillRect(box, Qt::white);
        p.setPen(kShadow);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!item->Expanded())
            p.drawLine(x0, box.top() + 2, x0, box.bottom() - 2);
    }
}

} // namespace rp::grid
