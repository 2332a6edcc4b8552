/*
 * Turns a loaded report template and its datasets into a prepared report of positioned page items.
 * ReportEngine::prepare makes a fresh Preparation over a local PreparedReport, runs it once and
 * moves the result out only on success. Preparation first registers every SUM and LINE# expression
 * used anywhere, then goes through each template page. On each page it sorts the bands by role,
 * expands their texts for the current record, grows and shrinks objects to fit, and hands each
 * band's height to a PageBreaker that chooses its place and page. Page headers and footers are
 * evaluated again whenever a page turns, and the total page count is filled in only after every
 * page is done.
 */
#include "reports/engine/reportengine.h"

#include "reports/engine/pagebreaker.h"
#include "reports/engine/pagepainter.h"
#include "reports/engine/textfunctions.h"

#include <QDateTime>
#include <QTextDocumentFragment>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace rp::report {

namespace {
// Stand-ins for the page number and the page count, which are known only
// when a band is placed and when the report is complete.
constexpr QChar kPageMark(0xE000);
// Both marks are replaced by real numbers later: the page mark in put() once the band's page is
// known, and the total mark at the end of run(), only if TOTALPAGES was asked for.
constexpr QChar kTotalMark(0xE001);
// A dataset whose end test never turns true would otherwise hang the
// program while it prepares.
constexpr qint64 kMaxRecords = 5'000'000;

constexpr double kEps = 0.01; // mm: geometry written in a template is exact to this

// Text made only of whitespace counts as empty for lists, sums and LINE#.
bool isEmptyText(const QString &s)
{
    return s.trimmed().isEmpty();
}

// The expression written back from its functions (those from `from` on)
// and its variable: {MONEY, SUM}, 1, "sumav" give "SUM(sumav)".
QString expressionText(const QStringList &functions, qsizetype from, const QString &name)
{
    QString s;
    // Each function opens a bracket before the name and closes one after it, so the nesting order
    // of the functions is kept.
    for (qsizetype i = from; i < functions.size(); ++i)
        s += functions[i] + u'(';
    s += name;
    for (qsizetype i = from; i < functions.size(); ++i)
        s += u')';
    return s;
}

// Objects whose frames make the cells of a table row.
bool isCell(ObjectKind k)
{
    // Lines, barcodes and pictures are not cells, so they neither take a row's growth nor pass
    // their own growth on to the row.
    return k == ObjectKind::Text || k == ObjectKind::RichText || k == ObjectKind::Rect;
}

QRectF extent(const ReportObject &o)
{
    // A line's rect may run backwards with negative width or height; normalizing gives the area it
    // covers, e.g. origin (10,20) with size (-5,0) covers x from 5 to 10.
    return o.kind == ObjectKind::Line ? o.rect.normalized() : o.rect;
}

// Whether two objects share some width; cells that only touch do not, a
// vertical line shares the width of what it crosses.
bool overlapsAcross(const QRectF &a, const QRectF &b)
{
    // shared is negative when the two are apart and zero when they only touch: a from 0 to 10 and
    // b from 10 to 20 give 0, which is not above kEps.
    const double shared = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const bool thin = a.width() < kEps || b.width() < kEps;
    // A zero-width vertical line at x=10 against a cell from 0 to 10 gives shared 0, which is
    // above -kEps, so the line counts as overlapping.
    return shared > kEps || (thin && shared > -kEps);
}

} // namespace

// Holds the state of one preparation. ReportEngine::prepare makes it afresh and calls run() once;
// when run() returns false, error says why.
class Preparation
{
public:
    // now is read once, so DATE and TIME print the same on every page of one report.
    Preparation(ReportEngine &engine, PreparedReport &out)
        : e(engine), out(out), now(QDateTime::currentDateTime()) {}

    bool run()
    {
        // Aggregates must be registered before any band is made, because evaluate and countRecord
        // look them up by expression text.
        collectAggregates();
        for (const TemplatePage &page : e.m_template.pages) {
            if (!runPage(page))
                return false;
        }
        // The total is known only now; a 3-page report turns every total mark into "3", in the
        // overflow notes too, so they read as printed.
        if (m_usedTotal) {
            const QString total = QString::number(out.pages.size());
            for (PreparedPage &p : out.pages)
                for (PreparedItem &it : p.items)
                    if (it.text.contains(kTotalMark))
                        it.text.replace(kTotalMark, total);
            for (Overflow &o : out.overflows)
                o.text.replace(kTotalMark, total);
        }
        return true;
    }

    ErrorDetails error;

private:
    // One band made for the current values. Item rects are in mm from the band's top until put()
    // moves them onto the page; height can exceed band.height when objects grow.
    struct Instance
    {
        const Band *band = nullptr;
        double height = 0;
        QList<PreparedItem> items;
        QList<const ReportObject *> sources; // the template object of each item
    };

    // What SUM(x) and LINE#(x) keep while a master band runs.
    struct Aggregate
    {
        QStringList functions; // of x
        QString name;
        double sum = 0;
        int count = 0;          // records so far whose x is not empty
        // current lets LINE# print empty on a record whose x is empty, while count still holds the
        // number of the last non-empty record.
        bool current = false;  // x of the current record is not empty
    };

    // Stores the error and returns false, so a caller can write return fail(...) and the false
    // travels up through every bool-returning step.
    bool fail(const QString &message, int line, int column)
    {
        error = ErrorDetails(message, line, column);
        return false;
    }

    // --- values ---------------------------------------------------------

    QVariant variable(const QString &name)
    {
        // The engine's value callback is asked first, so it can override even PAGE# and the other
        // built-in names; only an invalid result falls through to them.
        QVariant v;
        if (e.m_values)
            e.m_values(name, v);
        if (v.isValid())
            return v;
        if (name == u"PAGE#")
            return QString(kPageMark);
        if (name == u"TOTALPAGES") {
            // Remembering that the total was used spares run() the final replacement pass when no
            // text needs it.
            m_usedTotal = true;
            return QString(kTotalMark);
        }
        if (name == u"DATE")
            return now.date().toString(e.m_dateFormat);
        if (name == u"TIME")
            return now.time().toString(e.m_timeFormat);
        // m_line counts the records of the running master band and keeps its last value after that
        // band ends, until the next master resets it.
        if (name == u"LINE#")
            return m_line;
        return {};
    }

    QString text(const QVariant &v) const
    {
        // An invalid value, such as an unknown name, prints as empty text.
        return v.isValid() ? e.valueText(v) : QString();
    }

    // The value of functions[from…] applied to the variable name.
    QVariant evaluate(const QStringList &functions, qsizetype from, const QString &name)
    {
        // Functions apply outermost first: for MONEY(SUM(x)), from 0 is MONEY, which evaluates
        // SUM(x) at from 1, which reads the aggregate keyed "x".
        if (from >= functions.size())
            return variable(name);
        const QString &f = functions[from];
        if (f == u"SUM") {
            // SUM is not computed here; the running total kept by countRecord is read back, and a
            // key that was never registered reads 0.
            const auto it = m_sums.constFind(expressionText(functions, from + 1, name));
            return it == m_sums.constEnd() ? QVariant(0.0) : QVariant(it->sum);
        }
        if (f == u"LINE#") {
            const auto it = m_lines.constFind(expressionText(functions, from + 1, name));
            // Outside a master band, or when x of the current record is empty, LINE# gives empty
            // text rather than a number.
            if (!m_inMaster || it == m_lines.constEnd() || !it->current)
                return QString();
            return it->count;
        }
        const QVariant v = evaluate(functions, from + 1, name);
        // Any other function works on a number: MONEY formats it as money, and every other
        // function name gives amountInWords.
        const std::optional<double> n = numberFromValue(v, e.m_locale);
        if (!n)
            return text(v); // empty stays empty; a text that is no number prints as it is
        return f == u"MONEY" ? moneyText(*n, e.m_locale) : amountInWords(*n);
    }

    QString partText(const TextPart &p)
    {
        return text(evaluate(p.functions, 0, p.name));
    }

    // A text with separators is a list: each stretch between separators
    // that has values, all of them empty, drops out with its literal text;
    // a kept stretch follows the one kept before it after the separator
    // that stands right before it.
    QString expandList(const ReportObject &o)
    {
        // Example: parts "Tel: ", phone, separator ", ", email. An empty phone drops "Tel: " as
        // well, and email then prints with no separator before it. A stretch of literal text alone
        // has no values and is always kept.
        QString result, separator;
        bool havePrinted = false;
        QString segment;
        bool hasParts = false, hasValue = false, anyValue = false;
        auto close = [&] {
            if (hasParts && (!hasValue || anyValue)) {
                if (havePrinted)
                    result += separator;
                result += segment;
                havePrinted = true;
            }
            segment.clear();
            hasParts = hasValue = anyValue = false;
        };
        for (const TextPart &p : o.parts) {
            if (p.separator) {
                close();
                separator = p.text;
                continue;
            }
            hasParts = true;
            if (p.variable) {
                const QString v = partText(p);
                hasValue = true;
                anyValue = anyValue || !isEmptyText(v);
                segment += v;
            } else {
                segment += p.text;
            }
        }
        close();
        return result;
    }

    QString expand(const ReportObject &o, bool html)
    {
        // Rich text ignores the list flag and always joins all of its parts.
        if (o.list && !html)
            return expandList(o);
        QString s;
        // In HTML only the values are escaped and get their line breaks turned into <br>; literal
        // parts go in as written, so the template's markup stays active.
        for (const TextPart &p : o.parts) {
            if (!p.variable)
                s += p.text;
            else if (html)
                s += partText(p).toHtmlEscaped().replace(u'\n', u"<br>"_s);
            else
                s += partText(p);
        }
        return s;
    }

    // --- SUM and LINE# ----------------------------------------------------

    void collectAggregates()
    {
        // Each SUM or LINE# is registered under the expression it applies to, so nested ones get
        // separate entries: MONEY(SUM(LINE#(x))) gives a SUM entry keyed "LINE#(x)" and a LINE#
        // entry keyed "x". The same expression used twice shares one entry.
        for (const TemplatePage &page : e.m_template.pages)
            for (const Band &b : page.bands)
                for (const ReportObject &o : b.objects)
                    for (const TextPart &p : o.parts)
                        for (qsizetype i = 0; i < p.functions.size(); ++i) {
                            const bool sum = p.functions[i] == u"SUM";
                            if (!sum && p.functions[i] != u"LINE#")
                                continue;
                            Aggregate a;
                            a.functions = p.functions.mid(i + 1);
                            a.name = p.name;
                            (sum ? m_sums : m_lines).insert(expressionText(p.functions, i + 1, p.name), a);
                        }
    }

    void resetAggregates()
    {
        // Called at the start of each master band, so sums and line numbers restart for each
        // master, not for each page.
        for (Aggregate &a : m_sums)
            a.sum = 0;
        for (Aggregate &a : m_lines) {
            a.count = 0;
            a.current = false;
        }
    }

    // Takes in the record the dataset stands on, before its band is made,
    // so a sum in the band itself is the running total.
    bool countRecord(const Band &data)
    {
        // Each sum evaluates its expression for the current record. Empty values are skipped, and
        // a value that is not a number stops preparation with the key and record number in the
        // error.
        for (auto it = m_sums.begin(); it != m_sums.end(); ++it) {
            const QVariant v = evaluate(it->functions, 0, it->name);
            const QString t = text(v);
            if (isEmptyText(t))
                continue;
            const std::optional<double> n = numberFromValue(v, e.m_locale);
            if (!n)
                return fail(u"SUM(%1): значення «%2» у записі %3 не є числом"_s.arg(it.key(), t).arg(m_line), data.line, data.column);
            it->sum += *n;
        }
        for (Aggregate &a : m_lines) {
            // current is set anew for every record, so a record with an empty x does not keep the
            // previous record's number.
            a.current = !isEmptyText(text(evaluate(a.functions, 0, a.name)));
            if (a.current)
                ++a.count;
        }
        return true;
    }

    // --- one band ---------------------------------------------------------

    // Tries the object's font size and then smaller ones down to its shrink
    // size. A stretching object needs only to fit across (it grows down),
    // but it shrinks first if it can thus keep its height.
    struct Fit
    {
        double size = 0;
        QSizeF need;
        // fits means the text fits the box both ways, or, for a growing object, only across.
        bool fits = false;
    };

    static Fit fitText(const QString &s, const ReportObject &o, const QSizeF &box, bool grows)
    {
        TextStyle style = o.style;
        auto measure = [&](double size) {
            style.size = size;
            const QSizeF need = PagePainter::textSize(s, style, box.width());
            const bool across = need.width() <= box.width() + kEps;
            return Fit{size, need, across && need.height() <= box.height() + kEps};
        };
        Fit f = measure(o.style.size);
        // There is no shrinking when the full size fits, when shrink is 0 or less, or when the
        // text is empty. A growing object then fits if it fits across, since its height comes from
        // the band growing.
        if (f.fits || o.shrink <= 0 || s.isEmpty())
            return grows ? Fit{f.size, f.need, f.need.width() <= box.width() + kEps} : f;
        // Half-point steps, and the smallest size itself.
        for (double size = o.style.size - 0.5;; size -= 0.5) {
            // The clamp makes the last try exactly the shrink size: from 10 with shrink 8.3 the
            // tries are 9.5, 9, 8.5 and 8.3. If none fits, f keeps the shrink size.
            size = std::max(size, o.shrink);
            f = measure(size);
            if (f.fits || size <= o.shrink)
                break;
        }
        // A growing object keeps the first size that fits both ways, or the shrink size, and then
        // counts as fitting when its width alone fits.
        if (grows)
            f.fits = f.need.width() <= box.width() + kEps;
        return f;
    }

    bool instantiate(const Band &band, Instance &inst)
    {
        // Copies each object's look, expands its text for the current values, then grows and fits.
        // items and sources stay index-aligned with band.objects, which layOut, the fitting loop
        // below and noteOverflow all rely on.
        inst.band = &band;
        inst.height = band.height;
        inst.items.clear();
        inst.sources.clear();
        inst.items.reserve(band.objects.size());
        inst.sources.reserve(band.objects.size());
        // growth[i] is how many mm object i needs beyond its template height; only stretching text
        // and rich text set it.
        QVarLengthArray<double, 16> growth(band.objects.size());
        bool grew = false;
        for (qsizetype i = 0; i < band.objects.size(); ++i) {
            const ReportObject &o = band.objects[i];
            growth[i] = 0;
            PreparedItem it;
            it.kind = o.kind;
            it.rect = o.rect;
            it.style = o.style;
            it.frame = o.frame;
            it.fill = o.fill;
            it.color = o.color;
            it.lineWidth = o.lineWidth;
            switch (o.kind) {
            case ObjectKind::Text:
                it.text = expand(o, false);
                if (o.stretch) {
                    const Fit f = fitText(it.text, o, o.rect.size(), true);
                    it.style.size = f.size;
                    it.overflow = !f.fits;
                    // need.height is the text's height at the chosen size: 18 mm needed in a 12 mm
                    // box gives a growth of 6.
                    growth[i] = std::max(0.0, f.need.height() - o.rect.height());
                }
                break;
            case ObjectKind::RichText:
                it.text = expand(o, true);
                if (o.stretch)
                    growth[i] = std::max(0.0, PagePainter::richTextHeight(it.text, o.style, o.rect.width()) - o.rect.height());
                break;
            case ObjectKind::Barcode: {
                it.text = expand(o, false).trimmed();
                it.barcodeType = o.barcodeType;
                it.showBarcodeText = o.showBarcodeText;
                // An empty value (the blank last record of a table) prints no barcode.
                if (!it.text.isEmpty()) {
                    auto sym = std::make_shared<BarcodeSymbol>();
                    QString why;
                    if (!encodeBarcode(o.barcodeType, it.text, o.showBarcodeText, sym.get(), &why))
                        return fail(u"Штрих-код %1 не може закодувати «%2»: %3"_s.arg(o.barcodeType, it.text, why), o.line, o.column);
                    it.barcode = sym;
                }
                break;
            }
            case ObjectKind::Picture: {
                // The hook works on a copy so the template object stays as it is; it sets the
                // picture, the aspect flag and the text for this instance only.
                ReportObject copy = o;
                if (e.m_pictureHook)
                    e.m_pictureHook(copy);
                it.picture = copy.picture;
                it.keepAspect = copy.keepAspect;
                it.text = copy.text;
                break;
            }
            case ObjectKind::Line:
            case ObjectKind::Rect:
                break;
            }
            grew = grew || growth[i] > 0;
            inst.items.append(std::move(it));
            inst.sources.append(&o);
        }
        // layOut runs only when something grew; otherwise the rects stay as written in the
        // template.
        if (grew)
            layOut(band, inst, growth);
        // Objects that do not grow are fitted into the room they finally have.
        for (qsizetype i = 0; i < band.objects.size(); ++i) {
            const ReportObject &o = band.objects[i];
            PreparedItem &it = inst.items[i];
            // Stretching objects were already fitted before layout, and empty texts need no
            // fitting.
            if (o.stretch || it.text.isEmpty())
                continue;
            if (o.kind == ObjectKind::Text) {
                // Fitting after layOut lets a cell that took its row's growth use that extra
                // height.
                const Fit f = fitText(it.text, o, it.rect.size(), false);
                it.style.size = f.size;
                it.overflow = !f.fits;
            } else if (o.kind == ObjectKind::RichText) {
                it.overflow = PagePainter::richTextHeight(it.text, o.style, it.rect.width()) > it.rect.height() + kEps;
            }
        }
        // The band is at least its template height and reaches the lowest item bottom; lines do
        // not count here.
        for (const PreparedItem &it : std::as_const(inst.items))
            if (it.kind != ObjectKind::Line)
                inst.height = std::max(inst.height, it.rect.bottom());
        return true;
    }

    // Growing objects push down what stands below them, and the cells of
    // their row (objects with the same top and bottom) grow with them, so a
    // row of framed cells stays even; a frame drawn around objects grows
    // with what it holds.
    static void layOut(const Band &band, Instance &inst, QVarLengthArray<double, 16> &growth)
    {
        const qsizetype n = band.objects.size();
        QVarLengthArray<QRectF, 16> orig(n);
        for (qsizetype i = 0; i < n; ++i)
            orig[i] = extent(band.objects[i]);
        QVarLengthArray<double, 16> rowGrowth(n);
        // rowGrowth[i] is the largest growth among cells with the same top and bottom as cell i:
        // in a row of three cells where one grows 6 mm, all three get 6 mm, so their frames stay
        // even.
        for (qsizetype i = 0; i < n; ++i) {
            rowGrowth[i] = growth[i];
            if (!isCell(band.objects[i].kind))
                continue;
            for (qsizetype j = 0; j < n; ++j)
                if (growth[j] > rowGrowth[i] && isCell(band.objects[j].kind) && std::abs(orig[j].top() - orig[i].top()) < kEps
                    && std::abs(orig[j].bottom() - orig[i].bottom()) < kEps)
                    rowGrowth[i] = growth[j];
        }
        QVarLengthArray<qsizetype, 16> order(n);
        std::iota(order.begin(), order.end(), qsizetype(0));
        // The stable sort by top keeps template order among equal tops, so every object that
        // stands above i has its shift before i is reached.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return orig[a].top() < orig[b].top(); });
        QVarLengthArray<double, 16> shift(n);
        // An object moves down by the most that any object above it, sharing width, moved plus
        // grew. If A grows 6 mm, B under it moves 6; C under B moves max(0+6, 6+0) = 6, so growth
        // carries down a column. Zero-height objects push nothing.
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype i = order[k];
            shift[i] = 0;
            for (qsizetype m = 0; m < k; ++m) {
                const qsizetype j = order[m];
                if (orig[j].bottom() <= orig[i].top() + kEps && orig[j].height() > kEps && overlapsAcross(orig[i], orig[j]))
                    shift[i] = std::max(shift[i], shift[j] + rowGrowth[j]);
            }
        }
        for (qsizetype i = 0; i < n; ++i) {
            QRectF &r = inst.items[i].rect;
            r.translate(0, shift[i]);
            // Lines move but keep their length; other items take their row's growth in height.
            if (band.objects[i].kind != ObjectKind::Line)
                r.setHeight(r.height() + rowGrowth[i]);
        }
        // A rect that encloses other objects in the template is stretched so its bottom keeps the
        // same gap below each of them after they moved and grew: a frame ending 2 mm below a cell
        // that grew 6 mm now ends 6 mm lower.
        for (qsizetype i = 0; i < n; ++i) {
            if (band.objects[i].kind != ObjectKind::Rect)
                continue;
            for (qsizetype j = 0; j < n; ++j) {
                if (j == i || orig[j].top() < orig[i].top() - kEps || orig[j].bottom() > orig[i].bottom() + kEps
                    || orig[j].left() < orig[i].left() - kEps || orig[j].right() > orig[i].right() + kEps)
                    continue;
                const double bottom = extent(band.objects[j]).translated(0, shift[j]).bottom() + rowGrowth[j]
                                      + (orig[i].bottom() - orig[j].bottom());
                QRectF &r = inst.items[i].rect;
                r.setBottom(std::max(r.bottom(), bottom));
            }
        }
        // delta is how far the lowest point moved past its template bottom, using normalized rects
        // so that reversed lines count; the band grows by the largest delta.
        double delta = 0;
        for (qsizetype i = 0; i < n; ++i)
            delta = std::max(delta, inst.items[i].rect.normalized().bottom() - orig[i].bottom());
        inst.height = band.height + delta;
    }

    // --- pages --------------------------------------------------------------

    // Puts a band's objects on the current output page at y (mm from the
    // top of the body). Whatever runs past the page footer's top is noted.
    void put(Instance &inst, double y, bool pageFooter = false)
    {
        // Items are moved out of the instance onto the page, so the instance is empty afterwards
        // and cannot be put twice.
        PreparedPage &page = out.pages.last();
        // pageNo is 1-based and equals the number of pages so far, since the current page is
        // always the last one.
        const int pageNo = int(out.pages.size());
        const QString pageText = QString::number(pageNo);
        const QPointF offset(m_page->margins.left(), m_page->margins.top() + y);
        // limit is the footer's top in band coordinates: with the footer at 250 mm and the band at
        // 240, an item whose bottom passes 10.01 mm is cut.
        const double limit = m_breaker->footerY() - y + kEps;
        for (qsizetype i = 0; i < inst.items.size(); ++i) {
            PreparedItem &it = inst.items[i];
            // Page footer items are never cut, since they stand below the limit by design.
            const bool cut = !pageFooter && it.kind != ObjectKind::Line && it.rect.bottom() > limit;
            if (cut && (it.kind == ObjectKind::Text || it.kind == ObjectKind::RichText))
                it.overflow = true;
            if (it.text.contains(kPageMark))
                it.text.replace(kPageMark, pageText);
            // Texts that did not fit their box and any item running into the footer are both
            // noted, with rich text reduced to plain text for the note.
            if (it.overflow || cut)
                noteOverflow(inst, i, pageNo,
                             it.kind == ObjectKind::RichText ? QTextDocumentFragment::fromHtml(it.text).toPlainText() : it.text);
            it.rect.translate(offset);
            page.items.append(std::move(it));
        }
        inst.items.clear();
        inst.sources.clear();
    }

    void noteOverflow(const Instance &inst, qsizetype item, int page, const QString &text)
    {
        const ReportObject &o = *inst.sources[item];
        out.overflows.append(Overflow{page, inst.band->type, inst.band->line, o.line, o.column, o.text, text});
    }

    bool startPage()
    {
        // Page headers stack from the top in file order. The repeated master header follows them
        // without moving y; the breaker counts its height through setRepeatedHeader.
        out.pages.append(PreparedPage{m_page->size, {}});
        double y = 0;
        for (const Band *b : m_pageHeaders) {
            Instance inst;
            if (!instantiate(*b, inst))
                return false;
            put(inst, y);
            y += b->height;
        }
        if (m_repeatedHeader) {
            Instance inst;
            if (!instantiate(*m_repeatedHeader, inst))
                return false;
            put(inst, y);
        }
        return true;
    }

    bool finishPage()
    {
        // Footers go down from footerY and are evaluated now, so PAGE# in them gets this page's
        // number.
        double y = m_breaker->footerY();
        for (const Band *b : m_pageFooters) {
            Instance inst;
            if (!instantiate(*b, inst))
                return false;
            put(inst, y, true);
            y += b->height;
        }
        return true;
    }

    // The order matters: the footers belong to the old page, the breaker learns of the break
    // between them and the new page's headers, and startPage then appends the new page.
    bool turnPage()
    {
        if (!finishPage())
            return false;
        m_breaker->breakPage();
        return startPage();
    }

    bool place(Instance &inst)
    {
        const PageBreaker::Slot slot = m_breaker->place(inst.height);
        if (slot.newPage) {
            // The values of this band were taken before the page turned;
            // the footer of the old page and the headers of the new one are
            // evaluated now.
            if (!finishPage() || !startPage())
                return false;
        }
        put(inst, slot.y);
        return true;
    }

    bool printBand(const Band &band)
    {
        Instance inst;
        return instantiate(band, inst) && place(inst);
    }

    static double heightOf(const QList<Instance> &instances)
    {
        double total = 0;
        for (const Instance &i : instances)
            total += i.height;
        return total;
    }

    // Bands that are to stay on one page start a new one when they do not
    // fit in the room left.
    bool makeRoomFor(double height)
    {
        // Only one page is turned here; placing then still goes band by band through place().
        return !m_breaker->needsNewPageFor(height) || turnPage();
    }

    bool placeAll(QList<Instance> &instances)
    {
        for (Instance &i : instances)
            if (!place(i))
                return false;
        return true;
    }

    bool instantiateAll(const QList<const Band *> &bands, QList<Instance> &instances)
    {
        for (const Band *b : bands) {
            instances.append(Instance());
            if (!instantiate(*b, instances.last()))
                return false;
        }
        return true;
    }

    // Bands in file order; those of one <keepTogether> go onto one page.
    bool printSequence(const QList<const Band *> &bands)
    {
        // A keepGroup below 0 means no group. Neighbouring bands with the same group number form
        // one run: groups 1, 1, -1, 2 give [0,1], [2] and [3], and a one-band run prints like a
        // lone band.
        for (qsizetype i = 0; i < bands.size();) {
            qsizetype j = i + 1;
            if (bands[i]->keepGroup >= 0)
                while (j < bands.size() && bands[j]->keepGroup == bands[i]->keepGroup)
                    ++j;
            if (j == i + 1) {
                if (!printBand(*bands[i]))
                    return false;
            } else {
                QList<Instance> group;
                // The whole group is made first so that its total height is known before the page
                // is chosen.
                if (!instantiateAll(bands.mid(i, j - i), group) || !makeRoomFor(heightOf(group)) || !placeAll(group))
                    return false;
            }
            i = j;
        }
        return true;
    }

    // tail: the summary bands that stay on the page of the last keepRows
    // records, with the master footer.
    bool runMaster(const Band *header, const Band &data, const Band *footer, const QList<const Band *> &tail, int keepRows)
    {
        // Names are matched without case, since addDataset stores them lowered.
        Dataset *ds = e.m_datasets.value(data.dataset.toLower());
        if (!ds)
            return fail(u"Набір даних «%1» не надано звіту"_s.arg(data.dataset), data.line, data.column);
        m_line = 0;
        resetAggregates();
        if (header) {
            if (!printBand(*header))
                return false;
            // From now on each new page repeats this header, and the breaker keeps its height
            // free.
            m_repeatedHeader = header;
            m_breaker->setRepeatedHeader(header->height);
        }
        QList<Instance> held;
        qint64 count = 0;
        m_inMaster = true;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // count only guards against a dataset that never ends; m_line counts the same records
            // for LINE#.
            if (++count > kMaxRecords)
                return fail(u"Набір даних «%1» не закінчується (понад %2 записів)"_s.arg(data.dataset).arg(kMaxRecords),
                            data.line, data.column);
            ++m_line;
            if (!countRecord(data))
                return false;
            Instance inst;
            if (!instantiate(data, inst))
                return false;
            // With keepRows N the last N rows are held back: each row beyond N releases the oldest
            // one. With N = 2 and 5 records, rows 1 to 3 are placed as rows 3 to 5 arrive, and
            // rows 4 and 5 stay held.
            if (keepRows <= 0) {
                if (!place(inst))
                    return false;
                continue;
            }
            held.append(std::move(inst));
            if (held.size() > keepRows) {
                Instance first = held.takeFirst();
                if (!place(first))
                    return false;
            }
        }
        // The footer and tail are made after the loop with m_inMaster false, so LINE# in them
        // prints empty while SUM keeps the master's totals.
        m_inMaster = false;
        QList<const Band *> after;
        if (footer)
            after << footer;
        after << tail;
        QList<Instance> closing;
        if (!instantiateAll(after, closing))
            return false;
        // The rows held back open the new page under the repeated header.
        if (!held.isEmpty() && (!makeRoomFor(heightOf(held) + heightOf(closing)) || !placeAll(held)))
            return false;
        // The repeated header is dropped only after the held rows are placed, so a page turned for
        // them still gets it, while the closing bands are placed without it.
        m_repeatedHeader = nullptr;
        m_breaker->setRepeatedHeader(0);
        return placeAll(closing);
    }

    bool runPage(const TemplatePage &page)
    {
        // Bands are sorted by role: page headers and footers repeat on every page, titles open the
        // page's output, summaries close it, and all other bands keep their file order in middle.
        m_page = &page;
        m_pageHeaders.clear();
        m_pageFooters.clear();
        PageBreaker::Metrics metrics;
        metrics.body = page.bodySize().height();
        QList<const Band *> titles, middle, summaries;
        for (const Band &b : page.bands) {
            switch (b.type) {
            case BandType::PageHeader:
                m_pageHeaders.append(&b);
                metrics.pageHeader += b.height;
                break;
            case BandType::PageFooter:
                m_pageFooters.append(&b);
                metrics.pageFooter += b.height;
                break;
            case BandType::ReportTitle:
                titles.append(&b);
                break;
            case BandType::ReportSummary:
                summaries.append(&b);
                break;
            default:
                middle.append(&b);
                break;
            }
        }
        // For example, a body of 277 mm with a 150 mm header and a 130 mm footer fails here, since
        // 280 is at least 277, before any page is made.
        if (metrics.pageHeader + metrics.pageFooter >= metrics.body)
            return fail(u"Заголовок і підвал сторінки не лишають місця для даних"_s, 0, 0);
        // A summary that keeps rows with it goes out with the last master
        // band, when nothing stands between them; with the rest of its
        // <keepTogether>, if it is in one.
        QList<const Band *> tail;
        int keepRows = 0;
        qsizetype lastMaster = -1;
        for (qsizetype i = 0; i < middle.size(); ++i)
            if (middle[i]->type == BandType::MasterData)
                lastMaster = i;
        // The last master band counts as last when only its own master footer may follow it among
        // the middle bands.
        const bool masterIsLast = lastMaster >= 0
                                  && (lastMaster == middle.size() - 1
                                      || (lastMaster == middle.size() - 2 && middle.last()->type == BandType::MasterFooter));
        // Only the first summary's keepWithRows counts; it, and the summaries right after it in
        // the same keepTogether group, leave summaries and go out with the master's closing bands.
        if (masterIsLast && !summaries.isEmpty() && summaries.first()->keepWithRows > 0) {
            keepRows = summaries.first()->keepWithRows;
            tail << summaries.takeFirst();
            while (tail.first()->keepGroup >= 0 && !summaries.isEmpty() && summaries.first()->keepGroup == tail.first()->keepGroup)
                tail << summaries.takeFirst();
        }
        // Each template page gets a fresh breaker with its own header and footer heights; emplace
        // replaces the previous page's one.
        m_breaker.emplace(metrics);
        if (!startPage())
            return false;
        if (!printSequence(titles))
            return false;
        // A master header belongs to the master data right after it, a
        // master footer to the one right before it.
        for (qsizetype i = 0; i < middle.size(); ++i) {
            const Band *b = middle[i];
            if (b->type == BandType::MasterData) {
                const Band *header = i > 0 && middle[i - 1]->type == BandType::MasterHeader ? middle[i - 1] : nullptr;
                const Band *footer = i + 1 < middle.size() && middle[i + 1]->type == BandType::MasterFooter ? middle[i + 1] : nullptr;
                const bool last = i == lastMaster;
                if (!runMaster(header, *b, footer, last ? tail : QList<const Band *>(), last ? keepRows : 0))
                    return false;
                // Skips the footer, since runMaster has already printed it.
                if (footer)
                    ++i;
                continue;
            }
            // A master header directly before master data is skipped here because runMaster prints
            // it; a master header anywhere else prints as an ordinary band.
            const bool attachedHeader = b->type == BandType::MasterHeader && i + 1 < middle.size()
                                        && middle[i + 1]->type == BandType::MasterData;
            if (!attachedHeader && !printBand(*b))
                return false;
        }
        // The remaining summaries go in file order, and the last page's footers are added only
        // here.
        return printSequence(summaries) && finishPage();
    }

    ReportEngine &e;
    PreparedReport &out;
    QDateTime now;
    const TemplatePage *m_page = nullptr;
    // optional so that it can be rebuilt for each page with that page's metrics.
    std::optional<PageBreaker> m_breaker;
    QList<const Band *> m_pageHeaders, m_pageFooters;
    const Band *m_repeatedHeader = nullptr;
    int m_line = 0;
    bool m_inMaster = false;
    bool m_usedTotal = false;
    QHash<QString, Aggregate> m_sums, m_lines; // by the expression summed or numbered
};

ReportEngine::ReportEngine()
{
    // Group separators are left out, so 1234.5 prints without thousands marks.
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

// The template is loaded into a local and kept only on success, so a failed load leaves the
// previous template in place. The picture hook runs on each picture object here, and again on a
// copy for each instance in instantiate.
bool ReportEngine::loadTemplate(const QString &fileName, ErrorDetails *error)
{
    ReportTemplate t;
    if (!t.load(fileName, error))
        return false;
    if (m_pictureHook)
        for (ReportObject *o : t.pictureObjects())
            m_pictureHook(*o);
    m_template = t;
    return true;
}

void ReportEngine::addDataset(const QString &name, Dataset *dataset)
{
    // Names are stored lowered, so lookups in runMaster and removeDataset ignore case; removal
    // only drops the stored pointer.
    m_datasets.insert(name.toLower(), dataset);
}

void ReportEngine::removeDataset(const QString &name)
{
    m_datasets.remove(name.toLower());
}

QString ReportEngine::valueText(const QVariant &v) const
{
    QLocale l = m_locale;
    // Set again on the copy, so the text never has group separators, whatever options m_locale
    // carries.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers print as whole numbers; floating values use up to 15 significant digits, so 0.1
        // prints as 0.1.
        return l.toString(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return l.toString(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(m_dateFormat);
    // A date-time uses the date format, so only what that format holds appears.
    case QMetaType::QDateTime:
        return v.toDateTime().toString(m_dateFormat);
    case QMetaType::QTime:
        return v.toTime().toString(m_timeFormat);
    default:
        return v.toString();
    }
}

// Preparation works on a local report, so out is left untouched when preparing fails. error is
// written in either case and gets the Preparation's untouched error on success.
bool ReportEngine::prepare(PreparedReport *out, ErrorDetails *error)
{
    if (!hasTemplate()) {
        if (error)
            *error = ErrorDetails(u"Шаблон звіту не завантажено"_s);
        return false;
    }
    PreparedReport result;
    result.title = m_template.title;
    Preparation p(*this, result);
    const bool ok = p.run();
    if (error)
        *error = p.error;
    if (ok && out)
        *out = std::move(result);
    return ok;
}

} // namespace rp::report
