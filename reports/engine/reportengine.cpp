#include "reports/engine/reportengine.h"

#include "reports/engine/pagebreaker.h"
#include "reports/engine/pagepainter.h"

#include <QDateTime>

#include <optional>

using namespace Qt::StringLiterals;

namespace rp::report {

namespace {
// Stand-ins for the page number and the page count, which are known only
// when a band is placed and when the report is complete.
constexpr QChar kPageMark(0xE000);
constexpr QChar kTotalMark(0xE001);
// A dataset whose end test never turns true would otherwise hang the
// program while it prepares.
constexpr qint64 kMaxRecords = 5'000'000;
} // namespace

class Preparation
{
public:
    Preparation(ReportEngine &engine, PreparedReport &out)
        : e(engine), out(out), now(QDateTime::currentDateTime()) {}

    bool run()
    {
        for (const TemplatePage &page : e.m_template.pages) {
            if (!runPage(page))
                return false;
        }
        if (m_usedTotal) {
            const QString total = QString::number(out.pages.size());
            for (PreparedPage &p : out.pages)
                for (PreparedItem &it : p.items)
                    if (it.text.contains(kTotalMark))
                        it.text.replace(kTotalMark, total);
        }
        return true;
    }

    ErrorDetails error;

private:
    struct Instance
    {
        double height = 0;
        QList<PreparedItem> items;
    };

    bool fail(const QString &message, int line, int column)
    {
        error = ErrorDetails(message, line, column);
        return false;
    }

    QString variable(const QString &name)
    {
        QVariant v;
        if (e.m_values)
            e.m_values(name, v);
        if (v.isValid())
            return e.valueText(v);
        if (name == u"PAGE#")
            return QString(kPageMark);
        if (name == u"TOTALPAGES") {
            m_usedTotal = true;
            return QString(kTotalMark);
        }
        if (name == u"DATE")
            return now.date().toString(e.m_dateFormat);
        if (name == u"TIME")
            return now.time().toString(e.m_timeFormat);
        if (name == u"LINE#")
            return QString::number(m_line);
        return {};
    }

    QString expand(const ReportObject &o, bool html)
    {
        QString s;
        for (const TextPart &p : o.parts) {
            if (!p.variable)
                s += p.text;
            else if (html)
                s += variable(p.text).toHtmlEscaped().replace(u'\n', u"<br>"_s);
            else
                s += variable(p.text);
        }
        return s;
    }

    bool instantiate(const Band &band, Instance &inst)
    {
        inst.height = band.height;
        inst.items.clear();
        inst.items.reserve(band.objects.size());
        for (const ReportObject &o : band.objects) {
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
                if (o.stretch)
                    it.rect.setHeight(std::max(o.rect.height(), PagePainter::textHeight(it.text, o.style, o.rect.width())));
                break;
            case ObjectKind::RichText:
                it.text = expand(o, true);
                if (o.stretch)
                    it.rect.setHeight(std::max(o.rect.height(), PagePainter::richTextHeight(it.text, o.style, o.rect.width())));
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
            if (o.kind != ObjectKind::Line)
                inst.height = std::max(inst.height, it.rect.bottom());
            inst.items.append(std::move(it));
        }
        if (inst.height > band.height) {
            // Stretching objects keep their distance to the band's bottom, so
            // the frames of a row of cells grow together.
            for (qsizetype i = 0; i < band.objects.size(); ++i) {
                const ReportObject &o = band.objects[i];
                if (!o.stretch)
                    continue;
                const double bottom = inst.height - (band.height - o.rect.bottom());
                QRectF &r = inst.items[i].rect;
                r.setBottom(std::max(r.bottom(), bottom));
            }
        }
        return true;
    }

    // Puts a band's objects on the current output page at y (mm from the
    // top of the body).
    void put(Instance &inst, double y)
    {
        PreparedPage &page = out.pages.last();
        const QString pageNo = QString::number(out.pages.size());
        const QPointF offset(m_page->margins.left(), m_page->margins.top() + y);
        for (PreparedItem &it : inst.items) {
            it.rect.translate(offset);
            if (it.text.contains(kPageMark))
                it.text.replace(kPageMark, pageNo);
            page.items.append(std::move(it));
        }
        inst.items.clear();
    }

    bool startPage()
    {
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
        double y = m_breaker->footerY();
        for (const Band *b : m_pageFooters) {
            Instance inst;
            if (!instantiate(*b, inst))
                return false;
            put(inst, y);
            y += b->height;
        }
        return true;
    }

    bool printBand(const Band &band)
    {
        Instance inst;
        if (!instantiate(band, inst))
            return false;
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

    bool runMaster(const Band *header, const Band &data, const Band *footer)
    {
        Dataset *ds = e.m_datasets.value(data.dataset.toLower());
        if (!ds)
            return fail(u"Набір даних «%1» не надано звіту"_s.arg(data.dataset), data.line, data.column);
        m_line = 0;
        if (header) {
            if (!printBand(*header))
                return false;
            m_repeatedHeader = header;
            m_breaker->setRepeatedHeader(header->height);
        }
        qint64 count = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (++count > kMaxRecords)
                return fail(u"Набір даних «%1» не закінчується (понад %2 записів)"_s.arg(data.dataset).arg(kMaxRecords),
                            data.line, data.column);
            ++m_line;
            if (!printBand(data))
                return false;
        }
        m_repeatedHeader = nullptr;
        m_breaker->setRepeatedHeader(0);
        return !footer || printBand(*footer);
    }

    bool runPage(const TemplatePage &page)
    {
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
        if (metrics.pageHeader + metrics.pageFooter >= metrics.body)
            return fail(u"Заголовок і підвал сторінки не лишають місця для даних"_s, 0, 0);
        m_breaker.emplace(metrics);
        if (!startPage())
            return false;
        for (const Band *b : titles)
            if (!printBand(*b))
                return false;
        // A master header belongs to the master data right after it, a
        // master footer to the one right before it.
        for (qsizetype i = 0; i < middle.size(); ++i) {
            const Band *b = middle[i];
            if (b->type == BandType::MasterData) {
                const Band *header = i > 0 && middle[i - 1]->type == BandType::MasterHeader ? middle[i - 1] : nullptr;
                const Band *footer = i + 1 < middle.size() && middle[i + 1]->type == BandType::MasterFooter ? middle[i + 1] : nullptr;
                if (!runMaster(header, *b, footer))
                    return false;
                if (footer)
                    ++i;
                continue;
            }
            const bool attachedHeader = b->type == BandType::MasterHeader && i + 1 < middle.size()
                                        && middle[i + 1]->type == BandType::MasterData;
            if (!attachedHeader && !printBand(*b))
                return false;
        }
        for (const Band *b : summaries)
            if (!printBand(*b))
                return false;
        return finishPage();
    }

    ReportEngine &e;
    PreparedReport &out;
    QDateTime now;
    const TemplatePage *m_page = nullptr;
    std::optional<PageBreaker> m_breaker;
    QList<const Band *> m_pageHeaders, m_pageFooters;
    const Band *m_repeatedHeader = nullptr;
    int m_line = 0;
    bool m_usedTotal = false;
};

ReportEngine::ReportEngine()
{
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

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
    m_datasets.insert(name.toLower(), dataset);
}

void ReportEngine::removeDataset(const QString &name)
{
    m_datasets.remove(name.toLower());
}

QString ReportEngine::valueText(const QVariant &v) const
{
    QLocale l = m_locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return l.toString(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return l.toString(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(m_dateFormat);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(m_dateFormat);
    case QMetaType::QTime:
        return v.toTime().toString(m_timeFormat);
    default:
        return v.toString();
    }
}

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
