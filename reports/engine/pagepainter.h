#pragma once

#include "reports/engine/preparedreport.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QTextDocument;

namespace rp::report {

// Paints prepared pages. The preview, the printer and the PDF writer all go
// through paintPage, so what the user sees is what comes out.
//
// Text is laid out in hundredths of a millimetre with fonts sized in the
// same unit, which keeps line breaks the same on every device.
class PagePainter
{
public:
    static constexpr double kUnitsPerMm = 100;

    // The painter's current transform must map millimetres of the page to
    // the device (see mmTransform); paintPage draws everything inside.
    static void paintPage(QPainter &painter, const PreparedPage &page);

    // Scales the painter so one unit is one millimetre for a device of this
    // many dots per inch.
    static void scaleToMillimetres(QPainter &painter, double dpi);

    static QFont font(const TextStyle &style);
    static int textFlags(const TextStyle &style);

    // Room a text needs in an object this wide (mm), padding included: the
    // width of its widest line (more than the object's when a word is
    // longer than a line) and its height.
    static QSizeF textSize(const QString &text, const TextStyle &style, double width);
    static double textHeight(const QString &text, const TextStyle &style, double width);
    static double richTextHeight(const QString &html, const TextStyle &style, double width);

    // Pages to a PDF file (one PDF page per prepared page, in its size).
    static bool exportPdf(const PreparedReport &report, const QString &fileName, QString *error);

    // Pages to a printer whose page setup the user has already chosen; the
    // range is 1-based and inclusive (0, 0 means all).
    static bool print(const PreparedReport &report, QPrinter &printer, int fromPage = 0, int toPage = 0);

private:
    static bool paintAll(const PreparedReport &report, QPagedPaintDevice &device, int fromPage, int toPage);
};

} // namespace rp::report
