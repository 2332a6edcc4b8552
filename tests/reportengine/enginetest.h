#pragma once

// Small helpers shared by the engine's tests: preparing a template given as
// text, reading what landed on the pages, and running the real readers of
// our output (pdftotext, pdftoppm, zbarimg).

#include "reports/engine/preparedreport.h"
#include "reports/engine/reportengine.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace rp::report::test {

// A dataset of n records that counts how it is walked.
class CountingDataset : public Dataset
{
public:
    explicit CountingDataset(int n) : records(n) {}
    int records;
    int row = -1;
    int firstCalls = 0, nextCalls = 0;
    void First() override { row = 0; ++firstCalls; }
    void Next() override { ++row; ++nextCalls; }
    bool Eof() override { return row >= records; }
};

inline QStringList pageTexts(const PreparedPage &page)
{
    QStringList out;
    for (const PreparedItem &it : page.items)
        if (it.kind == ObjectKind::Text)
            out << it.text;
    return out;
}

// Finds an external reader; its absence is a broken setup, not a reason
// to pass.
inline QString tool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing: scripts/setup.sh installs zbar-tools and poppler-utils", qPrintable(name));
    return path;
}

inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(tool(program), args);
    if (!p.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// The text in the order it was drawn, so a wrapped value stays in one
// piece beside the cells of its row; blanks and line breaks made one, and
// the font's ligatures ("ﬁ" in "files") spelt out.
inline QString pdfTextInDrawingOrder(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-raw"), pdf, QStringLiteral("-")})
        .replace(QChar(0x00A0), QLatin1Char(' '))
        .replace(QChar(0xFB00), QStringLiteral("ff"))
        .replace(QChar(0xFB01), QStringLiteral("fi"))
        .replace(QChar(0xFB02), QStringLiteral("fl"))
        .simplified();
}

// Rasterises one page of a PDF (or the part of it within crop, in pixels
// at dpi) and returns what zbarimg decodes on it, one "TYPE:data" per line
// (empty when it finds nothing). zbar reports equal symbols of one image
// once, so two copies of a code are read from two crops.
inline QString decodeBarcodes(const QString &pdf, const QString &pngBase, int page = 1, int dpi = 200, const QRect &crop = {})
{
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                     QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png")};
    if (!crop.isNull())
        args << QStringLiteral("-x") << QString::number(crop.x()) << QStringLiteral("-y") << QString::number(crop.y())
             << QStringLiteral("-W") << QString::number(crop.width()) << QStringLiteral("-H") << QString::number(crop.height());
    run(QStringLiteral("pdftoppm"), args << pdf << pngBase);
    return run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), pngBase + QStringLiteral(".png")}).trimmed();
}

} // namespace rp::report::test
