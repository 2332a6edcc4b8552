#include "tests/reportengine/enginetest.h"

#include "reports/engine/barcode.h"
#include "reports/engine/pagepainter.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace rp::report;
using namespace rp::report::test;

namespace {

// Bar and space widths, in modules, from left to right.
QList<int> elements(const BarcodeSymbol &s)
{
    QList<QRectF> bars = s.bars;
    std::sort(bars.begin(), bars.end(), [](const QRectF &a, const QRectF &b) { return a.x() < b.x(); });
    QList<int> out;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (i > 0)
            out << qRound(bars[i].x() - bars[i - 1].right());
        out << qRound(bars[i].width());
    }
    return out;
}

// The 2 of 5 family shares one table: five elements, two of them wide.
const QStringList kTwoOfFive = {u"00110"_s, u"10001"_s, u"01001"_s, u"11000"_s, u"00101"_s,
                                u"10100"_s, u"01100"_s, u"00011"_s, u"10010"_s, u"01010"_s};

QString digitOf(const QString &pattern)
{
    const qsizetype d = kTwoOfFive.indexOf(pattern);
    return d < 0 ? u"?"_s : QString::number(d);
}

// Industrial 2 of 5: the digits are in the bars (wide 3, narrow 1); the
// spaces are all narrow. Start is three bars (wide wide narrow), stop three
// (wide narrow wide).
QString readIndustrial(const BarcodeSymbol &s)
{
    const QList<int> e = elements(s);
    QList<int> bars;
    for (qsizetype i = 0; i < e.size(); i += 2)
        bars << e[i];
    for (qsizetype i = 1; i < e.size(); i += 2)
        if (e[i] != 1)
            return u"wide space"_s;
    if (bars.mid(0, 3) != QList<int>{3, 3, 1} || bars.mid(bars.size() - 3) != QList<int>{3, 1, 3})
        return u"bad start/stop"_s;
    bars = bars.mid(3, bars.size() - 6);
    QString out;
    for (qsizetype i = 0; i + 5 <= bars.size(); i += 5) {
        QString p;
        for (int k = 0; k < 5; ++k)
            p += bars[i + k] == 3 ? u'1' : u'0';
        out += digitOf(p);
    }
    return out;
}

// Matrix 2 of 5: three bars and three spaces per digit, the first five
// carrying the pattern; start 411111, stop 41111.
QString readMatrix(const BarcodeSymbol &s)
{
    QList<int> e = elements(s);
    if (e.mid(0, 6) != QList<int>{4, 1, 1, 1, 1, 1} || e.mid(e.size() - 5) != QList<int>{4, 1, 1, 1, 1})
        return u"bad start/stop"_s;
    e = e.mid(6, e.size() - 11);
    QString out;
    for (qsizetype i = 0; i + 6 <= e.size(); i += 6) {
        QString p;
        for (int k = 0; k < 5; ++k)
            p += e[i + k] == 3 ? u'1' : u'0';
        out += digitOf(p);
    }
    return out;
}

// MSI Plessey: start "21", four bits a digit (1 = bar 2 space 1, 0 = bar 1
// space 2), most significant first; stop "121".
QString readMsi(const BarcodeSymbol &s)
{
    QList<int> e = elements(s);
    e << 0; // the quiet zone after the stop bar
    if (e.mid(0, 2) != QList<int>{2, 1} || e.mid(e.size() - 4, 3) != QList<int>{1, 2, 1})
        return u"bad start/stop"_s;
    e = e.mid(2, e.size() - 6);
    QString out;
    for (qsizetype i = 0; i + 8 <= e.size(); i += 8) {
        int d = 0;
        for (int k = 0; k < 4; ++k)
            d = d * 2 + (e[i + 2 * k] == 2 ? 1 : 0);
        out += QString::number(d);
    }
    return out;
}

// POSTNET: full and half bars of one width; frame bars at both ends, five
// bars a digit with two full ones, and a check digit that makes the sum a
// multiple of ten.
QString readPostnet(const BarcodeSymbol &s)
{
    QList<QRectF> bars = s.bars;
    std::sort(bars.begin(), bars.end(), [](const QRectF &a, const QRectF &b) { return a.x() < b.x(); });
    double tall = 0;
    for (const QRectF &b : bars)
        tall = std::max(tall, b.height());
    static const QStringList table = {u"11000"_s, u"00011"_s, u"00101"_s, u"00110"_s, u"01001"_s,
                                      u"01010"_s, u"01100"_s, u"10001"_s, u"10010"_s, u"10100"_s};
    QString bits;
    for (const QRectF &b : bars)
        bits += b.height() > tall * 0.75 ? u'1' : u'0';
    if (!bits.startsWith(u'1') || !bits.endsWith(u'1') || (bits.size() - 2) % 5 != 0)
        return u"bad frame"_s;
    bits = bits.mid(1, bits.size() - 2);
    QString out;
    int sum = 0;
    for (qsizetype i = 0; i < bits.size(); i += 5) {
        const qsizetype d = table.indexOf(bits.mid(i, 5));
        if (d < 0)
            return u"bad digit"_s;
        out += QString::number(d);
        sum += int(d);
    }
    if (sum % 10 != 0)
        return u"bad check digit"_s;
    return out.left(out.size() - 1);
}

QString eanCheck(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits[digits.size() - 1 - i].digitValue() * (i % 2 == 0 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

} // namespace

class TstBarcodes : public QObject
{
    Q_OBJECT

private slots:
    void everySymbologyRenders_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("read"); // what zbarimg reads from the printed page, or our reading of the bars

        QTest::newRow("2_5_interleaved") << u"2_5_interleaved"_s << u"104578"_s << u"I2/5:104578"_s;
        QTest::newRow("2_5_industrial") << u"2_5_industrial"_s << u"104578"_s << u"bars:104578"_s;
        QTest::newRow("2_5_matrix") << u"2_5_matrix"_s << u"104578"_s << u"bars:104578"_s;
        QTest::newRow("Code39") << u"Code39"_s << u"104578"_s << u"CODE-39:104578"_s;
        // zbar gives Code 39 Extended raw: a lower-case letter reads as "+" and the capital.
        QTest::newRow("Code39 Extended") << u"Code39 Extended"_s << u"Ab-104578"_s << u"CODE-39:A+B-104578"_s;
        QTest::newRow("Code128A") << u"Code128A"_s << u"AB104578"_s << u"CODE-128:AB104578"_s;
        QTest::newRow("Code128B") << u"Code128B"_s << u"Ab104578"_s << u"CODE-128:Ab104578"_s;
        QTest::newRow("Code128C") << u"Code128C"_s << u"104578"_s << u"CODE-128:104578"_s;
        QTest::newRow("Code93") << u"Code93"_s << u"104578"_s << u"CODE-93:104578"_s;
        QTest::newRow("Code93 Extended") << u"Code93 Extended"_s << u"ab104578"_s << u"CODE-93:ab104578"_s;
        QTest::newRow("MSI") << u"MSI"_s << u"104578"_s << u"bars:104578"_s;
        QTest::newRow("PostNet") << u"PostNet"_s << u"104578"_s << u"bars:104578"_s;
        QTest::newRow("Codebar") << u"Codebar"_s << u"104578"_s << u"Codabar:A104578B"_s;
        QTest::newRow("EAN8 padded") << u"EAN8"_s << u"104578"_s << u"EAN-8:"_s + eanCheck(u"0104578"_s);
        QTest::newRow("EAN13") << u"EAN13"_s << u"482000010457"_s << u"EAN-13:"_s + eanCheck(u"482000010457"_s);
        QTest::newRow("EAN13 with check digit") << u"EAN13"_s << eanCheck(u"482000010457"_s) << u"EAN-13:"_s + eanCheck(u"482000010457"_s);
    }

    void everySymbologyRenders()
    {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, read);

        BarcodeSymbol sym;
        QString error;
        QVERIFY2(encodeBarcode(type, data, true, &sym, &error), qPrintable(error));
        QVERIFY(!sym.bars.isEmpty());
        QCOMPARE(sym.data, data);
        if (read.startsWith(u"bars:")) {
            QString got;
            if (type == u"2_5_industrial")
                got = readIndustrial(sym);
            else if (type == u"2_5_matrix")
                got = readMatrix(sym);
            else if (type == u"MSI")
                got = readMsi(sym);
            else
                got = readPostnet(sym);
            QCOMPARE(u"bars:"_s + got, read);
            return;
        }
        // Through the whole road: a prepared page, the PDF writer, a
        // rasteriser and a barcode reader.
        PreparedReport r;
        PreparedPage page;
        PreparedItem it;
        it.kind = ObjectKind::Barcode;
        it.rect = QRectF(20, 20, 80, 25);
        it.text = data;
        it.barcodeType = type;
        it.barcode = std::make_shared<BarcodeSymbol>(sym);
        page.items << it;
        r.pages << page;
        QTemporaryDir dir;
        QVERIFY(PagePainter::exportPdf(r, dir.filePath(u"b.pdf"_s), &error));
        QCOMPARE(decodeBarcodes(dir.filePath(u"b.pdf"_s), dir.filePath(u"b"_s)), read);
    }

    void refusedData_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in EAN13") << u"EAN13"_s << u"12AB"_s << u"EAN13 кодує лише цифри"_s;
        QTest::newRow("EAN8 too long") << u"EAN8"_s << u"123456789"_s << u"EAN8 вміщує щонайбільше 8 цифр"_s;
        QTest::newRow("EAN13 wrong check digit") << u"EAN13"_s << u"4820000104571"_s << u"Error 275"_s;
        QTest::newRow("letters in interleaved") << u"2_5_interleaved"_s << u"12A"_s << u"Error"_s;
        QTest::newRow("unknown type") << u"QR"_s << u"1"_s << u"Невідомий тип штрих-коду «QR»"_s;
    }

    void refusedData()
    {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!encodeBarcode(type, data, true, nullptr, &error));
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }
};

QTEST_MAIN(TstBarcodes)
#include "tst_barcodes.moc"
