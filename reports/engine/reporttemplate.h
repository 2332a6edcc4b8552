#pragma once

#include "reports/engine/errordetails.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace rp::report {

// All lengths of a template are millimetres; font sizes are points.

// One piece of an object's text: literal text, a value "[name]" or
// "[FUNCTION(name)]", or a separator "{, }" that prints only between two
// parts of the text that are not empty.
struct TextPart
{
    QString text;           // literal or separator text; a value's expression as written
    bool variable = false;  // a value
    bool separator = false;
    QString name;           // a value: the variable the functions apply to
    QStringList functions;  // a value: outermost first, e.g. {MONEY, SUM} for MONEY(SUM(sumav))
};
using TextParts = QList<TextPart>;

// The functions a value may call (README.md tells what each does).
QStringList textFunctionNames();

// Splits "№ [n_nakl] від [data]" into literal and value parts. A "[" with no
// closing "]" on the same line is literal text. With separators, "{…}" on one
// line is a separator part. An unknown function is an error (false, with
// the reason in error).
bool parseTextParts(const QString &text, TextParts *parts, bool separators = false, QString *error = nullptr);
TextParts parseTextParts(const QString &text);

enum class ObjectKind { Text, Barcode, Picture, RichText, Line, Rect };

struct TextStyle
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int align = 0x0001 | 0x0020; // Qt::AlignLeft | Qt::AlignTop
    bool wrap = true;
    double paddingX = 0.5; // mm between the text and the object's left and right edges
    double paddingY = 0.2; // mm between the text and its top and bottom edges
};

struct Frame
{
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2;
    bool any() const { return left || top || right || bottom; }
};

// An object of a band (or, prepared, of a page). For a picture, text is the
// object's own text, which the picture hook may look at ("V").
class ReportObject
{
public:
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;          // within its band
    QString text;         // as written; variables not yet answered
    TextParts parts;      // text split once at load
    TextStyle style;
    Frame frame;
    QColor fill;          // invalid: transparent
    QColor color = Qt::black;
    bool stretch = false; // grows downwards to hold its text
    double shrink = 0;    // points: smallest font size to try before growing or clipping; 0 = never
    bool list = false;    // the text has separators: parts whose values are all empty drop out
    QString barcodeType;
    bool showBarcodeText = true;
    QString pictureFile;  // as written in the template
    QImage picture;
    bool keepAspect = true;
    double lineWidth = 0.2;
    int line = 0, column = 0; // place in the template, for messages
};

enum class BandType { ReportTitle, PageHeader, MasterHeader, MasterData, MasterFooter, ReportSummary, PageFooter };

struct Band
{
    BandType type = BandType::ReportTitle;
    double height = 0;
    QString dataset;     // master data only
    int keepGroup = -1;  // bands of one <keepTogether> share a number
    int keepWithRows = 0; // summary: the last rows of the table before it that stay on its page
    QList<ReportObject> objects;
    int line = 0, column = 0;
};

QString bandTypeName(BandType type);

struct TemplatePage
{
    QSizeF size{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    QList<Band> bands;
    QSizeF bodySize() const
    {
        return {size.width() - margins.left() - margins.right(), size.height() - margins.top() - margins.bottom()};
    }
};

// A parsed template. Templates are XML of this program's own format (see
// README.md beside this file); anything else is refused.
class ReportTemplate
{
public:
    QString title;
    QString fileName; // the file it was read from; pictures are found beside it
    QList<TemplatePage> pages;

    bool load(const QString &fileName, ErrorDetails *error);
    bool loadFromData(const QByteArray &data, ErrorDetails *error, const QString &baseDir = {});

    // Every picture object, so a picture hook can look at each one.
    QList<ReportObject *> pictureObjects();
};

// The symbology names a template may use, in the order the windows list them.
QStringList barcodeTypeNames();

} // namespace rp::report
