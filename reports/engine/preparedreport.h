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

// The result of preparing a report: what the preview shows and what the
// printer and the PDF writer render, page for page.
class PreparedReport
{
public:
    QString title;
    QList<PreparedPage> pages;

    // Our own file format for prepared reports ("*.rpr"): a data stream
    // with a signature, so any other file is refused on opening.
    bool save(const QString &fileName, QString *error) const;
    bool load(const QString &fileName, QString *error);

    // Texts that contain what, without regard to letter case, in page order.
    QList<SearchHit> find(const QString &what) const;
};

} // namespace rp::report
