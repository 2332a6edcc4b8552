#pragma once

#include "reports/engine/barcode.h"
#include "reports/engine/reporttemplate.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

namespace rp::report {

// One object as it stands on a prepared page: variables answered, place in
// millimetres from the page's top left corner.
struct PreparedItem
{
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;
    QString text; // plain text, rich-text HTML, or the barcode's data
    TextStyle style;
    Frame frame;
    QColor fill;
    QColor color = Qt::black;
    double lineWidth = 0.2;
    QString barcodeType;
    bool showBarcodeText = true;
    std::shared_ptr<const BarcodeSymbol> barcode;
    QImage picture;
    bool keepAspect = true;
    bool overflow = false; // the text does not fit: drawn from the top, clipped at the frame
};

struct PreparedPage
{
    QSizeF size{210, 297};
    QList<PreparedItem> items;
};

struct SearchHit
{
    int page = 0;
    int item = 0;
    QRectF rect;
};

// A text that does not fit its object even at the smallest font the
// template allows, or that runs past the end of a page. It is printed
// clipped; the preparation keeps a note of each one.
struct Overflow
{
    int page = 0;              // 1-based
    BandType band = BandType::ReportTitle;
    int bandLine = 0;          // place of the band and the object in the template
    int objectLine = 0, objectColumn = 0;
    QString source;            // the object's text as the template writes it
    QString text;              // the text that did not fit

    // "сторінка 1, смуга reportTitle (рядок 12), об'єкт у рядку 14, позиція 7 «[client]»: …"
    QString describe() const;
};

// The result of preparing a report: what the preview shows and what the
// printer and the PDF writer render, page for page.
class PreparedReport
{
public:
    QString title;
    QList<PreparedPage> pages;
    QList<Overflow> overflows; // in page order

    // Our own file format for prepared reports ("*.rpr"): a data stream
    // with a signature, so any other file is refused on opening.
    bool save(const QString &fileName, QString *error) const;
    bool load(const QString &fileName, QString *error);

    // Texts that contain what, without regard to letter case, in page order.
    QList<SearchHit> find(const QString &what) const;
};

} // namespace rp::report
