#include "tests/reportengine/enginetest.h"

#include "reports/engine/pagepainter.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp::report;
using namespace rp::report::test;

namespace {

ReportTemplate parse(const QByteArray &xml)
{
    ReportTemplate t;
    ErrorDetails e;
    if (!t.loadFromData(xml, &e))
        qFatal("fixture does not parse: %s", qPrintable(e.text()));
    return t;
}

// A table template: page header, column header, one data line, summary and
// page footer; heights chosen so page breaks are easy to count.
QByteArray tableTemplate(double bodyHeight)
{
    return QByteArray("<report><page width=\"100\" height=\"") + QByteArray::number(bodyHeight + 20)
           + "\" margins=\"10\">\n"
             "<band type=\"pageHeader\" height=\"10\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">head</text></band>\n"
             "<band type=\"masterHeader\" height=\"5\"><text x=\"0\" y=\"0\" w=\"80\" h=\"5\">cols</text></band>\n"
             "<band type=\"masterData\" height=\"10\" dataset=\"Rows\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">row [LINE#]</text></band>\n"
             "<band type=\"reportSummary\" height=\"10\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">total</text></band>\n"
             "<band type=\"pageFooter\" height=\"5\"><text x=\"0\" y=\"0\" w=\"80\" h=\"5\">[PAGE#]/[TOTALPAGES]</text></band>\n"
             "</page></report>";
}

// The table template over n records, prepared.
PreparedReport preparedTable(int records)
{
    ReportEngine e;
    e.setTemplate(parse(tableTemplate(60)));
    CountingDataset ds(records);
    e.addDataset(u"Rows"_s, &ds);
    PreparedReport r;
    e.prepare(&r, nullptr);
    return r;
}

} // namespace

class TstReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void variablesAreAskedByTheirExactName()
    {
        ReportEngine e;
        e.setTemplate(parse("<report><page><band type=\"reportTitle\" height=\"10\">"
                            "<text x=\"0\" y=\"0\" w=\"100\" h=\"10\">[n_nakl]/[N_NAKL]/[Data]/[data]/[kilkist]/[suma]</text>"
                            "</band></page></report>"));
        e.setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        QStringList asked;
        e.setValueCallback([&](const QString &name, QVariant &v) {
            asked << name;
            // The windows compare names exactly: other spellings stay unanswered.
            if (name == u"n_nakl")
                v = u"104578"_s;
            else if (name == u"data")
                v = u"12.03.2024"_s;
            else if (name == u"kilkist")
                v = 3;
            else if (name == u"suma")
                v = 1234.5;
        });
        PreparedReport r;
        ErrorDetails err;
        QVERIFY2(e.prepare(&r, &err), qPrintable(err.text()));
        QCOMPARE(asked, (QStringList{u"n_nakl"_s, u"N_NAKL"_s, u"Data"_s, u"data"_s, u"kilkist"_s, u"suma"_s}));
        QCOMPARE(pageTexts(r.pages[0]), QStringList{u"104578///12.03.2024/3/1234,5"_s});
    }

    void masterBandsBreakPages_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("body");
        QTest::addColumn<QList<QStringList>>("pages");

        // Body 60: header 10 + footer 5 leave 45; the column header takes 5.
        QTest::newRow("fits one page") << 2 << 60.0
                                       << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"total"_s, u"1/1"_s}};
        QTest::newRow("rows run over, header repeats") << 5 << 60.0
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"row 4"_s, u"1/2"_s},
                                  {u"head"_s, u"cols"_s, u"row 5"_s, u"total"_s, u"2/2"_s}};
        // The column header repeats only while rows follow it.
        QTest::newRow("summary alone on the last page") << 4 << 60.0
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"row 4"_s, u"1/2"_s},
                                  {u"head"_s, u"total"_s, u"2/2"_s}};
        QTest::newRow("empty dataset") << 0 << 60.0 << QList<QStringList>{{u"head"_s, u"cols"_s, u"total"_s, u"1/1"_s}};
    }

    void masterBandsBreakPages()
    {
        QFETCH(int, records);
        QFETCH(double, body);
        QFETCH(QList<QStringList>, pages);
        ReportEngine e;
        e.setTemplate(parse(tableTemplate(body)));
        CountingDataset ds(records);
        e.addDataset(u"rows"_s, &ds); // found without regard to letter case
        PreparedReport r;
        ErrorDetails err;
        QVERIFY2(e.prepare(&r, &err), qPrintable(err.text()));
        QCOMPARE(r.pages.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            QCOMPARE(pageTexts(r.pages[i]), pages[i]);
        QCOMPARE(ds.firstCalls, 1);
        QCOMPARE(ds.nextCalls, records);
        // Nothing may hang below the page footer's top.
        for (const PreparedPage &p : r.pages)
            for (const PreparedItem &it : p.items)
                QVERIFY(it.rect.bottom() <= p.size.height() - 10 + 1e-9);
    }

    void unknownDatasetIsAnError()
    {
        ReportEngine e;
        e.setTemplate(parse(tableTemplate(60)));
        ErrorDetails err;
        QVERIFY(!e.prepare(nullptr, &err));
        QCOMPARE(err.message(), u"Набір даних «Rows» не надано звіту"_s);
        QCOMPARE(err.line(), 4);
    }

    void barcodeValues()
    {
        ReportEngine e;
        e.setTemplate(parse("<report><page><band type=\"reportTitle\" height=\"20\">\n"
                            "<barcode x=\"0\" y=\"0\" w=\"50\" h=\"20\" type=\"EAN13\">[code]</barcode></band></page></report>"));
        QString code;
        e.setValueCallback([&](const QString &, QVariant &v) { v = code; });
        PreparedReport r;
        ErrorDetails err;
        // The blank last line of a table has no value: no barcode, no error.
        QVERIFY(e.prepare(&r, &err));
        QVERIFY(!r.pages[0].items[0].barcode);
        code = u"48200001234"_s;
        QVERIFY(e.prepare(&r, &err));
        QVERIFY(r.pages[0].items[0].barcode);
        code = u"12AB"_s;
        QVERIFY(!e.prepare(&r, &err));
        QVERIFY2(err.message().startsWith(u"Штрих-код EAN13 не може закодувати «12AB»"_s), qPrintable(err.message()));
        QCOMPARE(err.line(), 2);
    }

    void stretchingRowGrowsTogether()
    {
        ReportEngine e;
        e.setTemplate(parse("<report><page width=\"100\" height=\"200\" margins=\"0\">"
                            "<band type=\"reportTitle\" height=\"6\">"
                            "<text x=\"0\" y=\"0\" w=\"30\" h=\"6\" frame=\"all\" stretch=\"true\">Label</text>"
                            "<text x=\"30\" y=\"0\" w=\"70\" h=\"6\" frame=\"all\" stretch=\"true\">[long]</text></band>"
                            "<band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">next</text></band>"
                            "</page></report>"));
        e.setValueCallback([](const QString &, QVariant &v) {
            v = u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається і гріється під час розмови"_s;
        });
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        const auto &items = r.pages[0].items;
        QVERIFY2(items[1].rect.height() > 9, qPrintable(QString::number(items[1].rect.height())));
        QCOMPARE(items[0].rect.height(), items[1].rect.height());
        QCOMPARE(items[2].rect.top(), items[1].rect.bottom());
    }

    void pictureHookSeesReadingAndEveryCopy()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(u"pic.frf"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<report><page>"
                "<band type=\"masterData\" height=\"10\" dataset=\"d\">"
                "<picture x=\"0\" y=\"0\" w=\"10\" h=\"10\"> V </picture>"
                "<picture x=\"10\" y=\"0\" w=\"10\" h=\"10\">logo</picture></band></page></report>");
        f.close();
        ReportEngine e;
        QStringList seen;
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        e.setPictureHook([&](ReportObject &o) {
            seen << o.text;
            if (o.text.trimmed() == u"V")
                o.picture = red;
        });
        QVERIFY(e.loadTemplate(f.fileName(), nullptr));
        QCOMPARE(seen, (QStringList{u" V "_s, u"logo"_s}));
        seen.clear();
        CountingDataset ds(2);
        e.addDataset(u"d"_s, &ds);
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        QCOMPARE(seen, (QStringList{u" V "_s, u"logo"_s, u" V "_s, u"logo"_s}));
        QCOMPARE(r.pages[0].items[0].picture.pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(r.pages[0].items[1].picture.isNull());
    }

    void preparedReportRoundTrip()
    {
        PreparedReport r = preparedTable(5);
        QCOMPARE(r.pages.size(), 2);
        PreparedItem barcode;
        barcode.kind = ObjectKind::Barcode;
        barcode.rect = QRectF(1, 2, 40, 15);
        barcode.text = u"104578"_s;
        barcode.barcodeType = u"Code128B"_s;
        r.pages[0].items.append(barcode);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"r.rpr"_s);
        QString error;
        QVERIFY2(r.save(file, &error), qPrintable(error));
        PreparedReport back;
        QVERIFY2(back.load(file, &error), qPrintable(error));
        QCOMPARE(back.pages.size(), r.pages.size());
        for (qsizetype i = 0; i < r.pages.size(); ++i) {
            QCOMPARE(pageTexts(back.pages[i]), pageTexts(r.pages[i]));
            QCOMPARE(back.pages[i].size, r.pages[i].size);
        }
        QVERIFY(back.pages[0].items.last().barcode); // re-encoded on opening

        // Someone else's file, and a cut-off one, are refused with a reason.
        QFile other(dir.filePath(u"other.rpr"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("%PDF-1.4 not ours");
        other.close();
        QVERIFY(!back.load(other.fileName(), &error));
        QVERIFY2(error.contains(u"не є збереженим звітом"_s), qPrintable(error));
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(dir.filePath(u"cut.rpr"_s));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
        cut.close();
        QVERIFY(!back.load(cut.fileName(), &error));
        QVERIFY2(error.contains(u"пошкоджено"_s), qPrintable(error));
        QCOMPARE(back.pages.size(), r.pages.size()); // a failed load leaves the report as it was
    }

    void searchFindsHitsInPageOrder()
    {
        PreparedReport r = preparedTable(5);
        QCOMPARE(r.pages.size(), 2);
        const auto hits = r.find(u"ROW"_s);
        QCOMPARE(hits.size(), 5);
        QCOMPARE(hits[0].page, 0);
        QCOMPARE(hits[4].page, 1);
        QCOMPARE(r.pages[1].items[hits[4].item].text, u"row 5"_s);
        QVERIFY(r.find(u"немає"_s).isEmpty());
    }

    // The preview, the printer and the PDF writer draw through one path;
    // a print to a PDF printer must give the very pixels of the export.
    void printAndPdfRenderAlike()
    {
        PreparedReport r = preparedTable(5);
        QCOMPARE(r.pages.size(), 2);
        QTemporaryDir dir;
        QString error;
        QVERIFY(PagePainter::exportPdf(r, dir.filePath(u"a.pdf"_s), &error));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"b.pdf"_s));
        QVERIFY(PagePainter::print(r, printer));
        for (const QString &n : {u"a"_s, u"b"_s})
            run(u"pdftoppm"_s, {u"-r"_s, u"60"_s, u"-png"_s, dir.filePath(n + u".pdf"_s), dir.filePath(n)});
        for (const QString &page : {u"-1.png"_s, u"-2.png"_s}) {
            const QImage a(dir.filePath(u"a"_s + page)), b(dir.filePath(u"b"_s + page));
            QVERIFY(!a.isNull());
            QCOMPARE(a.size(), b.size());
            QCOMPARE(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
        }
        QVERIFY(pdfText(dir.filePath(u"b.pdf"_s)).contains(u"row 5"_s));
    }
};

QTEST_MAIN(TstReportEngine)
#include "tst_reportengine.moc"
