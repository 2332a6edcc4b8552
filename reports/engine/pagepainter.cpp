/*
 * Draws prepared report pages and measures text for their layout, in one unit system. Items carry
 * rectangles in millimetres, and drawing converts them to layout units, U per millimetre (100 at
 * the layout device's 2540 dpi). paintAll sets each page's layout, moves the origin to the paper
 * corner and scales the painter from device pixels to millimetres. paintPage then scales by 1/U so
 * items are drawn in layout units. Measuring uses the same fonts, flags and layout device as
 * drawing, so measured and drawn text agree. Fonts, scaled pictures and the layout device are kept
 * per thread, because PDFs are also written on the archive's writer thread.
 */
#include "reports/engine/pagepainter.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::report {

namespace {

constexpr double U = PagePainter::kUnitsPerMm;

// Rich text is laid out against a device of 2540 dpi, i.e. one pixel per
// layout unit, whatever device it is finally drawn on. Each thread keeps its
// own (documents are also written on the archive's thread), as do the caches
// below.
QPaintDevice *layoutDevice()
{
    thread_local QImage *image = [] {
        auto *img = new QImage(1, 1, QImage::Format_RGB32);
        // Dots per metre is units per millimetre times 1000: 100 × 1000 = 100000 dots/m, which is
        // 2540 dpi.
        img->setDotsPerMeterX(int(U * 1000));
        img->setDotsPerMeterY(int(U * 1000));
        return img;
    }();
    return image;
}

void setupDocument(QTextDocument &doc, const QString &html, const TextStyle &style, double width)
{
    // Design metrics and a zero document margin keep the laid-out size free of device hinting and
    // leave all padding to the item's style.
    doc.documentLayout()->setPaintDevice(layoutDevice());
    doc.setUseDesignMetrics(true);
    doc.setDocumentMargin(0);
    QFont f(style.family);
    f.setPointSizeF(style.size);
    doc.setDefaultFont(f);
    doc.setHtml(html);
    // The width in millimetres minus both paddings, in layout units; example: width 50, paddingX 1
    // gives 48 × U. It is at least 1, so padding wider than the item never gives a zero or
    // negative width.
    doc.setTextWidth(std::max(1.0, (width - 2 * style.paddingX) * U));
}

QRectF toUnits(const QRectF &mm)
{
    return {mm.x() * U, mm.y() * U, mm.width() * U, mm.height() * U};
}

void drawFill(QPainter &p, const PreparedItem &it)
{
    // An invalid colour means no fill.
    if (it.fill.isValid())
        p.fillRect(toUnits(it.rect), it.fill);
}

// Frames go on top of the content, so a picture or a barcode never hides them.
void drawFrame(QPainter &p, const PreparedItem &it)
{
    if (!it.frame.any())
        return;
    QPen pen(Qt::black);
    // At least one layout unit (0.01 mm), so a zero frame width still draws a hairline. Square
    // caps close the corners where two sides meet.
    pen.setWidthF(std::max(1.0, it.frame.width * U));
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const QRectF r = toUnits(it.rect);
    if (it.frame.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (it.frame.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (it.frame.right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (it.frame.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

QRectF textArea(const PreparedItem &it)
{
    // Padding is taken off in millimetres before converting to layout units.
    return toUnits(it.rect.adjusted(it.style.paddingX, it.style.paddingY, -it.style.paddingX, -it.style.paddingY));
}

void drawText(QPainter &p, const PreparedItem &it)
{
    if (it.text.isEmpty())
        return;
    QRectF r = textArea(it);
    const QFont font = PagePainter::font(it.style);
    p.setFont(font);
    p.setPen(it.color);
    int flags = PagePainter::textFlags(it.style);
    // Overflow was decided when the report was prepared; a fitting text keeps its own alignment.
    if (!it.overflow) {
        p.drawText(r, flags, it.text);
        return;
    }
    // A text that does not fit shows its beginning in whole lines rather
    // than the cut middle of a centred block.
    flags = (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    // Example: an area of 1000 units with line spacing 450 gives lines = floor(1001 / 450) = 2, so
    // the clip is 900 units high and two whole lines show. The 0.01 mm slack keeps a line that
    // fits exactly. With room for less than one line, the whole area is kept.
    const double line = QFontMetricsF(font).lineSpacing();
    const double lines = std::floor((r.height() + 0.01 * U) / line);
    p.save();
    p.setClipRect(QRectF(r.left(), r.top(), r.width(), lines >= 1 ? std::min(r.height() + 0.01 * U, lines * line) : r.height()),
                  Qt::IntersectClip);
    // The drawing rectangle is 1e7 units tall, so the text is cut only by the clip, never by the
    // rectangle.
    p.drawText(QRectF(r.left(), r.top(), r.width(), 1e7), flags, it.text);
    p.restore();
}

void drawRichText(QPainter &p, const PreparedItem &it)
{
    // A new document for each draw; it is laid out like richTextHeight's because both go through
    // setupDocument.
    QTextDocument doc;
    setupDocument(doc, it.text, it.style, it.rect.width());
    p.save();
    const QRectF r = toUnits(it.rect);
    // The document draws from its own origin, so the painter is moved to the padded corner first.
    p.translate(r.left() + it.style.paddingX * U, r.top() + it.style.paddingY * U);
    const QRectF clip(0, 0, r.width(), r.height());
    p.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    // Text without a colour of its own is drawn black.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
}

// The preview repaints often; the few pictures of a report are scaled once
// for each zoom.
QImage scaledPicture(const QImage &picture, const QSize &size)
{
    // Eight images per thread. The key joins the image's cacheKey with the target size, so each
    // zoom of each picture is its own entry.
    thread_local QCache<QString, QImage> cache(8);
    const QString key = u"%1:%2x%3"_s.arg(picture.cacheKey()).arg(size.width()).arg(size.height());
    if (const QImage *hit = cache.object(key))
        return *hit;
    // expandedTo keeps a target of zero size at least 1×1.
    QImage scaled = picture.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache.insert(key, new QImage(scaled));
    return scaled;
}

void drawPicture(QPainter &p, const PreparedItem &it)
{
    if (it.picture.isNull())
        return;
    QRectF target = toUnits(it.rect);
    // Centred in the item: e.g. a 200×100 picture in a 100×100 target becomes 100×50 with its top
    // at 25.
    if (it.keepAspect) {
        QSizeF s = it.picture.size();
        s.scale(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.left() + (target.width() - s.width()) / 2, target.top() + (target.height() - s.height()) / 2,
                        s.width(), s.height());
    }
    // Pictures are kept at print resolution. A PDF or a printer takes them
    // whole; on screen they are scaled down first with averaging, as a
    // plain scaling drops their thin lines.
    const QSizeF onDevice = p.transform().mapRect(target).size();
    // Only a raster engine (screen, image) gets the pre-scaled copy, and only when the picture is
    // more than 1.5 times wider than it appears. PDF and printers get the full image.
    if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && onDevice.width() * 1.5 < it.picture.width()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, scaledPicture(it.picture, onDevice.toSize()));
        p.restore();
        return;
    }
    p.drawImage(target, it.picture);
}

} // namespace

QFont PagePainter::font(const TextStyle &style)
{
    // Fonts are made often (every text of every page); the few styles of a
    // report are kept.
    thread_local QHash<QString, QFont> cache;
    // The key holds every field that shapes the font, with each flag written as '0' or '1'.
    const QString key = style.family + u'|' + QString::number(style.size) + u'|' + QChar(u'0' + style.bold)
                        + QChar(u'0' + style.italic) + QChar(u'0' + style.underline);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFont f(style.family);
    // Points to millimetres (25.4 / 72), then to layout units: 10 pt gives 10 × 25.4 / 72 × 100 ≈
    // 352.8, so 353 px. No hinting and no kerning keep advances independent of the device, so
    // measuring and drawing stay in step.
    f.setPixelSize(std::max(1, int(std::lround(style.size * 25.4 / 72 * U))));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    cache.insert(key, f);
    return f;
}

int PagePainter::textFlags(const TextStyle &style)
{
    // align already holds Qt alignment flags; only word wrap is added.
    int flags = style.align;
    if (style.wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

QSizeF PagePainter::textSize(const QString &text, const TextStyle &style, double width)
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF fm(font(style));
    const double room = std::max(1.0, (width - 2 * style.paddingX) * U);
    QSizeF s;
    // Most texts are one short line; measuring its advance is much cheaper
    // than laying it out.
    const double advance = text.contains(u'\n') ? room + 1 : fm.horizontalAdvance(text);
    // A single line that fits: the width is its advance and the height one line.
    if (advance <= room) {
        s = QSizeF(advance, fm.height());
    } else {
        // Vertical alignment is dropped so the box starts at the top; the 1e9 height keeps
        // anything from being cut.
        const QRectF r = fm.boundingRect(QRectF(0, 0, room, 1e9), textFlags(style) & ~(Qt::AlignVertical_Mask), text);
        s = r.size();
    }
    // Back to millimetres, with the padding added on both sides.
    return {s.width() / U + 2 * style.paddingX, s.height() / U + 2 * style.paddingY};
}

double PagePainter::textHeight(const QString &text, const TextStyle &style, double width)
{
    return textSize(text, style, width).height();
}

double PagePainter::richTextHeight(const QString &html, const TextStyle &style, double width)
{
    QTextDocument doc;
    setupDocument(doc, html, style, width);
    // The document height in layout units becomes millimetres, plus top and bottom padding.
    return doc.documentLayout()->documentSize().height() / U + 2 * style.paddingY;
}

void PagePainter::scaleToMillimetres(QPainter &painter, double dpi)
{
    // Device pixels per millimetre: at 1200 dpi about 47.24, so one painter unit becomes one
    // millimetre.
    const double k = dpi / 25.4;
    painter.scale(k, k);
}

void PagePainter::paintPage(QPainter &painter, const PreparedPage &page)
{
    painter.save();
    // From millimetres to layout units, which is why every item coordinate below is multiplied by
    // U.
    painter.scale(1 / U, 1 / U);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem &it : page.items) {
        if (it.kind == ObjectKind::Line) {
            QPen pen(it.color);
            pen.setWidthF(std::max(1.0, it.lineWidth * U));
            painter.setPen(pen);
            // A line runs from its rectangle's top-left corner to its bottom-right corner.
            painter.drawLine(QPointF(it.rect.left() * U, it.rect.top() * U), QPointF(it.rect.right() * U, it.rect.bottom() * U));
            continue;
        }
        // Order of drawing: fill, then content, then frame on top.
        drawFill(painter, it);
        switch (it.kind) {
        case ObjectKind::Text:
            drawText(painter, it);
            break;
        case ObjectKind::RichText:
            drawRichText(painter, it);
            break;
        case ObjectKind::Barcode:
            if (it.barcode)
                drawBarcode(painter, toUnits(it.rect), *it.barcode);
            break;
        case ObjectKind::Picture:
            drawPicture(painter, it);
            break;
        case ObjectKind::Rect:
        case ObjectKind::Line:
            break;
        }
        drawFrame(painter, it);
    }
    painter.restore();
}

bool PagePainter::paintAll(const PreparedReport &report, QPagedPaintDevice &device, int fromPage, int toPage)
{
    if (report.pages.isEmpty())
        return false;
    // Page numbers are 1-based, and 0 or less means from the first or to the last page. e.g. 2 to
    // 10 of a 3-page report paints indexes 1 to 2.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min<int>(toPage, report.pages.size()) - 1 : report.pages.size() - 1;
    auto layoutFor = [](const PreparedPage &p) {
        const QSizeF s = p.size;
        const bool landscape = s.width() > s.height();
        // QPageSize is given portrait dimensions plus an orientation: a 297×210 page becomes
        // 210×297 with Landscape.
        const QPageSize ps(landscape ? s.transposed() : s, QPageSize::Millimeter);
        return QPageLayout(ps, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    };
    // The first page's layout is set before begin, and each later one before newPage, so every
    // page takes its own size.
    device.setPageLayout(layoutFor(report.pages[first]));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            device.setPageLayout(layoutFor(report.pages[i]));
            device.newPage();
        }
        painter.save();
        // Paper origin: the printer may keep unprintable margins of its own.
        const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
        const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        painter.translate(paper.left() - paint.left(), paper.top() - paint.top());
        scaleToMillimetres(painter, device.logicalDpiX());
        paintPage(painter, report.pages[i]);
        painter.restore();
    }
    // end() reports whether the device finished the output.
    return painter.end();
}

bool PagePainter::exportPdf(const PreparedReport &report, const QString &fileName, QString *error)
{
    QPdfWriter writer(fileName);
    writer.setResolution(1200);
    writer.setTitle(report.title);
    writer.setCreator(u"Ривен Портал"_s);
    if (!paintAll(report, writer, 0, 0)) {
        if (error)
            *error = report.pages.isEmpty() ? u"Звіт не має сторінок"_s : u"Не вдалося записати файл %1"_s.arg(fileName);
        return false;
    }
    return true;
}

bool PagePainter::print(const PreparedReport &report, QPrinter &printer, int fromPage, int toPage)
{
    // Full page makes coordinates start at the paper corner; paintAll still corrects for any
    // margins the printer reports.
    printer.setFullPage(true);
    return paintAll(report, printer, fromPage, toPage);
}

} // namespace rp::report
