#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace rp::report {

// A barcode encoded by libzint, in modules (one unit = one narrow bar),
// ready to be drawn at any size. Kept free of painting so that tests can
// read the bars themselves.
struct BarcodeSymbol
{
    struct Text
    {
        QPointF baseline; // halign decides which end this is
        double size = 0;
        int halign = 0;   // 0 centre, 1 left, 2 right
        QString text;
    };
    QString type;
    QString data;
    double width = 0, height = 0;
    double textHeight = 0; // room the human-readable text takes below the bars
    QList<QRectF> bars;
    QList<Text> texts;
};

// Encodes data in one of the template symbologies (barcodeTypeNames()).
// Returns false with libzint's reason in error when the data does not fit
// the symbology.
bool encodeBarcode(const QString &type, const QString &data, bool showText, BarcodeSymbol *out, QString *error);

// Draws the symbol into rect: the bars fill the height left by the text,
// modules keep one width across the symbol.
void drawBarcode(QPainter &painter, const QRectF &rect, const BarcodeSymbol &symbol);

} // namespace rp::report
