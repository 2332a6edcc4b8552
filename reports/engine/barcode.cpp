#include "reports/engine/barcode.h"

#include "reports/engine/reporttemplate.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace rp::report {

namespace {

struct Symbology
{
    QString name;
    int zint;
};

// libzint 2.11 cannot force a Code 128 code set: Code128A and Code128C use
// Code 128 with automatic sets, which encodes the same data (set C for digit
// runs, set A where control characters need it). "Code93 Extended" is plain
// Code 93 in libzint, which encodes full ASCII by itself.
const QList<Symbology> &symbologies()
{
    static const QList<Symbology> list = {
        {u"2_5_interleaved"_s, BARCODE_C25INTER}, {u"2_5_industrial"_s, BARCODE_C25IND},
        {u"2_5_matrix"_s, BARCODE_C25STANDARD},   {u"Code39"_s, BARCODE_CODE39},
        {u"Code39 Extended"_s, BARCODE_EXCODE39}, {u"Code128A"_s, BARCODE_CODE128},
        {u"Code128B"_s, BARCODE_CODE128B},        {u"Code128C"_s, BARCODE_CODE128},
        {u"Code93"_s, BARCODE_CODE93},            {u"Code93 Extended"_s, BARCODE_CODE93},
        {u"MSI"_s, BARCODE_MSI_PLESSEY},          {u"PostNet"_s, BARCODE_POSTNET},
        {u"Codebar"_s, BARCODE_CODABAR},          {u"EAN8"_s, BARCODE_EANX},
        {u"EAN13"_s, BARCODE_EANX}};
    return list;
}

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    return !s.isEmpty();
}

struct ZintDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using ZintPtr = std::unique_ptr<zint_symbol, ZintDeleter>;

// Encodes with the given bar height (modules); the vector is in modules.
ZintPtr encode(int symbology, const QByteArray &data, bool showText, float height, QString *error)
{
    ZintPtr s(ZBarcode_Create());
    s->symbology = symbology;
    s->input_mode = UNICODE_MODE;
    s->show_hrt = showText ? 1 : 0;
    s->scale = 0.5f; // one vector unit per module
    s->whitespace_width = 0;
    if (height > 0)
        s->height = height;
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR) {
        if (error)
            *error = QString::fromUtf8(s->errtxt);
        return nullptr;
    }
    return s;
}

} // namespace

QStringList barcodeTypeNames()
{
    QStringList names;
    for (const Symbology &s : symbologies())
        names << s.name;
    return names;
}

bool encodeBarcode(const QString &type, const QString &data, bool showText, BarcodeSymbol *out, QString *error)
{
    int zint = -1;
    for (const Symbology &s : symbologies())
        if (s.name == type)
            zint = s.zint;
    if (zint < 0) {
        if (error)
            *error = u"Невідомий тип штрих-коду «%1»"_s.arg(type);
        return false;
    }
    QString input = data;
    if (type == u"EAN8" || type == u"EAN13") {
        // Numbers shorter than the symbol are padded with leading zeros; a
        // full-length number must carry a valid check digit.
        const int body = type == u"EAN8" ? 7 : 12;
        if (!allDigits(input)) {
            if (error)
                *error = u"%1 кодує лише цифри, а не «%2»"_s.arg(type, data);
            return false;
        }
        if (input.size() <= body)
            input = input.rightJustified(body, u'0');
        else if (input.size() == body + 1)
            zint = BARCODE_EANX_CHK;
        else {
            if (error)
                *error = u"%1 вміщує щонайбільше %2 цифр, а не %3"_s.arg(type).arg(body + 1).arg(input.size());
            return false;
        }
    } else if (type == u"Codebar") {
        // Codabar needs start and stop characters; plain data gets A … B.
        static const QString startStop = u"ABCDabcd"_s;
        if (input.isEmpty() || !startStop.contains(input.front()) || !startStop.contains(input.back()) || input.size() < 2)
            input = u'A' + input + u'B';
    }
    const QByteArray bytes = input.toUtf8();
    // First pass to learn how much room the text takes; the caller scales
    // the bars to the object's height at drawing time.
    ZintPtr s = encode(zint, bytes, showText, 0, error);
    if (!s)
        return false;
    BarcodeSymbol sym;
    sym.type = type;
    sym.data = data;
    sym.width = s->vector->width;
    sym.height = s->vector->height;
    double barsBottom = 0;
    for (auto *r = s->vector->rectangles; r; r = r->next) {
        sym.bars.append(QRectF(r->x, r->y, r->width, r->height));
        barsBottom = std::max(barsBottom, double(r->y + r->height));
    }
    sym.textHeight = std::max(0.0, sym.height - barsBottom);
    for (auto *t = s->vector->strings; t; t = t->next)
        sym.texts.append({QPointF(t->x, t->y), t->fsize, t->halign, QString::fromUtf8(reinterpret_cast<const char *>(t->text))});
    if (out)
        *out = sym;
    return true;
}

void drawBarcode(QPainter &painter, const QRectF &rect, const BarcodeSymbol &symbol)
{
    if (symbol.width <= 0 || symbol.height <= 0 || rect.isEmpty())
        return;
    // One module width across; the text keeps its proportions and the bars
    // stretch to whatever height is left.
    const double module = rect.width() / symbol.width;
    const double textRoom = symbol.textHeight * module;
    const double barsHeight = std::max(rect.height() - textRoom, rect.height() * 0.5);
    const double barsTop = symbol.height - symbol.textHeight; // in modules
    const double sy = barsTop > 0 ? barsHeight / barsTop : module;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &r : symbol.bars)
        painter.drawRect(QRectF(rect.left() + r.x() * module, rect.top() + r.y() * sy, r.width() * module, r.height() * sy));
    if (!symbol.texts.isEmpty()) {
        painter.setPen(Qt::black);
        for (const auto &t : symbol.texts) {
            QFont f(u"DejaVu Sans"_s);
            f.setPixelSize(std::max(1, int(t.size * module)));
            painter.setFont(f);
            const double w = QFontMetricsF(f).horizontalAdvance(t.text);
            const double x = rect.left() + t.baseline.x() * module;
            const double y = rect.top() + barsHeight + (t.baseline.y() - barsTop) * module;
            const double left = t.halign == 1 ? x : t.halign == 2 ? x - w : x - w / 2;
            painter.drawText(QPointF(left, y), t.text);
        }
    }
    painter.restore();
}

} // namespace rp::report
