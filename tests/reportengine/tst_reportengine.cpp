/*
 * Checks how ReportEngine turns XML templates and data into PreparedReport pages, and what those
 * pages can then do. Helpers build templates in memory (parse, tableTemplate, oneText) and feed
 * data through datasets: CountingDataset, or ListDataset here, whose records a value callback
 * reads. Each test sets a template, datasets and callbacks on a fresh engine and calls prepare. It
 * then compares pageTexts of the pages, or fields of the prepared items, overflow notes and
 * errors. Later tests save, load and search prepared reports, and draw them through PagePainter
 * both to a PDF file and to a printer.
 */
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

// qFatal ends the whole run, not just one test, printing the parser's error text.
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
QByteArray tableTemplate(double bodyHeight, int keepWithRows = 0)
{
    // The page height is bodyHeight plus two margins of 10, so bodyHeight is exactly the room
    // between the margins. At 60, the 10 header and the 5 footer leave 45, and the 5 column header
    // leaves 40, which is four data rows of 10. That is why five rows spill onto a second page.
    return QByteArray("<report><page width=\"100\" height=\"") + QByteArray::number(bodyHeight + 20)
           + "\" margins=\"10\">\n"
             "<band type=\"pageHeader\" height=\"10\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">head</text></band>\n"
             "<band type=\"masterHeader\" height=\"5\"><text x=\"0\" y=\"0\" w=\"80\" h=\"5\">cols</text></band>\n"
             "<band type=\"masterData\" height=\"10\" dataset=\"Rows\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">row [LINE#]</text></band>\n"
             "<band type=\"reportSummary\" height=\"10\" keepWithRows=\"" + QByteArray::number(keepWithRows)
           + "\"><text x=\"0\" y=\"0\" w=\"80\" h=\"10\">total</text></band>\n"
             "<band type=\"pageFooter\" height=\"5\"><text x=\"0\" y=\"0\" w=\"80\" h=\"5\">[PAGE#]/[TOTALPAGES]</text></band>\n"
             "</page></report>";
}

// Records of a table given as values; the value callback answers the
// current record's values, and nothing past the last one.
class ListDataset : public Dataset
{
public:
    // row stays -1 until First, so value answers nothing before the walk starts; Eof turns true
    // once Next passes the last record.
    QList<QVariantMap> records;
    int row = -1;
    void First() override { row = 0; }
    void Next() override { ++row; }
    bool Eof() override { return row >= records.size(); }
    // Out of range, or for a name the record lacks, the answer is an invalid QVariant; the empty
    // last record in tableNumbersAndSums answers this way for every name.
    QVariant value(const QString &name) const { return row >= 0 && row < records.size() ? records[row].value(name) : QVariant(); }
};

// One band of one text object, the object's attributes and content given.
QByteArray oneText(const QByteArray &attributes, const QString &content, double bandHeight = 10)
{
    return "<report><page width=\"120\" height=\"100\" margins=\"0\">\n<band type=\"reportTitle\" height=\""
           + QByteArray::number(bandHeight) + "\">\n<text " + attributes + ">" + content.toHtmlEscaped().toUtf8()
           + "</text></band></page></report>";
}

// The table template over n records, prepared.
PreparedReport preparedTable(int records)
{
    // With body 60, four rows fit a page, so five records give the two pages that the round-trip,
    // search and print tests expect.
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
        // Stops the run before any test if DejaVu Sans lacks the checked character.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void variablesAreAskedByTheirExactName()
    {
        ReportEngine e;
        // Six bracketed names, two pairs of which differ only in letter case.
        e.setTemplate(parse("<report><page><band type=\"reportTitle\" height=\"10\">"
                            "<text x=\"0\" y=\"0\" w=\"100\" h=\"10\">[n_nakl]/[N_NAKL]/[Data]/[data]/[kilkist]/[suma]</text>"
                            "</band></page></report>"));
        e.setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        QStringList asked;
        // The callback records every name it is asked, so the list shows one call per bracket, in
        // text order, with the spelling kept.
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
        // Unanswered names print nothing, leaving empty slots between the slashes; the Ukrainian
        // locale prints 1234.5 as 1234,5, with no digit grouping for a plain value.
        QCOMPARE(pageTexts(r.pages[0]), QStringList{u"104578///12.03.2024/3/1234,5"_s});
    }

    // Each row gives a record count, a body height, the summary's keepWithRows and the texts
    // expected on each page, with the footer last as page/total.
    void masterBandsBreakPages_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("body");
        QTest::addColumn<int>("keep"); // keepWithRows of the summary
        QTest::addColumn<QList<QStringList>>("pages");

        // Body 60: header 10 + footer 5 leave 45; the column header takes 5.
        QTest::newRow("fits one page") << 2 << 60.0 << 0
                                       << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"total"_s, u"1/1"_s}};
        // Page one holds the column header and four rows, exactly 45. Row five starts page two
        // under the repeated header, and the summary also fits there.
        QTest::newRow("rows run over, header repeats") << 5 << 60.0 << 0
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"row 4"_s, u"1/2"_s},
                                  {u"head"_s, u"cols"_s, u"row 5"_s, u"total"_s, u"2/2"_s}};
        // The column header repeats only while rows follow it.
        QTest::newRow("summary alone on the last page") << 4 << 60.0 << 0
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"row 4"_s, u"1/2"_s},
                                  {u"head"_s, u"total"_s, u"2/2"_s}};
        // With no records, the headers and the summary still print on one page.
        QTest::newRow("empty dataset") << 0 << 60.0 << 0 << QList<QStringList>{{u"head"_s, u"cols"_s, u"total"_s, u"1/1"_s}};
        // A summary that keeps its last rows never stands alone on a page:
        // the rows go with it, under the repeated column header.
        QTest::newRow("kept rows fit") << 2 << 60.0 << 2
                                  << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"total"_s, u"1/1"_s}};
        // Four rows fill page one and would leave the summary alone; keepWithRows 1 pulls row 4
        // over with it, so page one ends at row 3.
        QTest::newRow("one row goes with it") << 4 << 60.0 << 1
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"1/2"_s},
                                  {u"head"_s, u"cols"_s, u"row 4"_s, u"total"_s, u"2/2"_s}};
        // Keeping two rows moves rows 3 and 4 with the summary.
        QTest::newRow("two rows go with it") << 4 << 60.0 << 2
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"1/2"_s},
                                  {u"head"_s, u"cols"_s, u"row 3"_s, u"row 4"_s, u"total"_s, u"2/2"_s}};
        QTest::newRow("the last of more rows") << 5 << 60.0 << 2
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"1/2"_s},
                                  {u"head"_s, u"cols"_s, u"row 4"_s, u"row 5"_s, u"total"_s, u"2/2"_s}};
        // The column header, four rows and the summary need 5 + 40 + 10 = 55, more than the 45 of
        // a page, so the layout falls back to that of keep 0.
        QTest::newRow("more kept than a page holds: flows on") << 4 << 60.0 << 4
            << QList<QStringList>{{u"head"_s, u"cols"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s, u"row 4"_s, u"1/2"_s},
                                  {u"head"_s, u"total"_s, u"2/2"_s}};
        // Keeping rows when there are none changes nothing.
        QTest::newRow("kept rows, none there") << 0 << 60.0 << 2 << QList<QStringList>{{u"head"_s, u"cols"_s, u"total"_s, u"1/1"_s}};
    }

    void masterBandsBreakPages()
    {
        QFETCH(int, records);
        QFETCH(double, body);
        QFETCH(int, keep);
        QFETCH(QList<QStringList>, pages);
        ReportEngine e;
        e.setTemplate(parse(tableTemplate(body, keep)));
        CountingDataset ds(records);
        e.addDataset(u"rows"_s, &ds); // found without regard to letter case
        PreparedReport r;
        ErrorDetails err;
        // On failure prepare returns false and fills ErrorDetails, whose text QVERIFY2 prints.
        QVERIFY2(e.prepare(&r, &err), qPrintable(err.text()));
        QCOMPARE(r.pages.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            QCOMPARE(pageTexts(r.pages[i]), pages[i]);
        // The dataset is walked once: First once, and Next once per record, even when kept rows
        // move to the next page.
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
        // A dataset the template names but no addDataset supplied makes prepare fail; no report is
        // passed here, only the error is checked.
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
        // Every variable answers the current code, so one engine is prepared three times with
        // three values.
        e.setValueCallback([&](const QString &, QVariant &v) { v = code; });
        PreparedReport r;
        ErrorDetails err;
        // The blank last line of a table has no value: no barcode, no error.
        QVERIFY(e.prepare(&r, &err));
        // An empty value leaves the item without an encoded barcode, yet prepare succeeds.
        QVERIFY(!r.pages[0].items[0].barcode);
        code = u"48200001234"_s;
        QVERIFY(e.prepare(&r, &err));
        QVERIFY(r.pages[0].items[0].barcode);
        code = u"12AB"_s;
        QVERIFY(!e.prepare(&r, &err));
        QVERIFY2(err.message().startsWith(u"Штрих-код EAN13 не може закодувати «12AB»"_s), qPrintable(err.message()));
        QCOMPARE(err.line(), 2);
    }

    // "{…}" prints only between two parts that have something to show.
    void separatorsLeaveNoStrayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("printed");

        // One separator between a and b; it prints only when both sides print.
        const QString codes = u"[a]{ / }[b]"_s;
        QTest::newRow("both") << codes << QVariantMap{{u"a"_s, u"BL-5C"_s}, {u"b"_s, u"AC-3E"_s}} << u"BL-5C / AC-3E"_s;
        QTest::newRow("first empty") << codes << QVariantMap{{u"a"_s, u""_s}, {u"b"_s, u"AC-3E"_s}} << u"AC-3E"_s;
        QTest::newRow("second empty") << codes << QVariantMap{{u"a"_s, u"BL-5C"_s}} << u"BL-5C"_s;
        QTest::newRow("both empty") << codes << QVariantMap{} << QString();
        QTest::newRow("blanks count as empty") << codes << QVariantMap{{u"a"_s, u"  "_s}, {u"b"_s, u"AC-3E"_s}} << u"AC-3E"_s;
        // Zero is a value, so a printed 0 keeps its part; only empty or blank text drops a part.
        QTest::newRow("number zero is a value") << codes << QVariantMap{{u"a"_s, 0}} << u"0"_s;
        const QString three = u"[a]{; }[b]{ / }[c]"_s;
        // With b empty, only one of the two separators survives: the one before c, the part that
        // follows.
        QTest::newRow("middle empty: the separator before the last stays")
            << three << QVariantMap{{u"a"_s, u"A"_s}, {u"c"_s, u"C"_s}} << u"A / C"_s;
        const QString sentence = u"замовлення [n]{, }код [w]{}. Ремонт"_s;
        // The text after the last {} stays even though w is empty; "код [w]" goes with w, and the
        // separator before it goes too.
        QTest::newRow("text after a dropped part") << sentence << QVariantMap{{u"n"_s, u"104578"_s}} << u"замовлення 104578. Ремонт"_s;
        QTest::newRow("text after a kept part") << sentence << QVariantMap{{u"n"_s, u"104578"_s}, {u"w"_s, u"847"_s}}
                                                << u"замовлення 104578, код 847. Ремонт"_s;
        QTest::newRow("first empty") << three << QVariantMap{{u"b"_s, u"B"_s}, {u"c"_s, u"C"_s}} << u"B / C"_s;
        // An empty {} only closes a part, binding " грн." to v so that both print or neither does.
        const QString suffix = u"[v] грн.{}"_s;
        QTest::newRow("suffix with its value") << suffix << QVariantMap{{u"v"_s, u"150"_s}} << u"150 грн."_s;
        QTest::newRow("suffix without") << suffix << QVariantMap{} << QString();
        const QString phone = u"Клієнт: [client]{, }тел. [telefon]"_s;
        // A label belongs to the part of the value after it: with client empty, "Клієнт: " goes,
        // and the separator goes with it.
        QTest::newRow("label goes with its value") << phone << QVariantMap{{u"telefon"_s, u"067"_s}} << u"тел. 067"_s;
        QTest::newRow("label of the first") << phone << QVariantMap{{u"client"_s, u"Іван"_s}} << u"Клієнт: Іван"_s;
        // A part with no variable always prints; ": " drops here because t, after it, is empty.
        QTest::newRow("text without values stays") << u"Тел.{: }[t]"_s << QVariantMap{} << u"Тел."_s;
    }

    void separatorsLeaveNoStrayText()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, values);
        QFETCH(QString, printed);
        ReportEngine e;
        e.setTemplate(parse(oneText("x=\"0\" y=\"0\" w=\"120\" h=\"10\"", text)));
        // Names missing from values answer an empty string.
        e.setValueCallback([&](const QString &name, QVariant &v) { v = values.value(name, QString()); });
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        QCOMPARE(pageTexts(r.pages[0]), QStringList{printed});
    }

    void functionsFormatValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("printed");

        const QString nbsp(QChar(0x00A0));
        // Ukrainian money format uses a no-break space between digit groups, a comma and two
        // decimals: 39240 prints as 39 240,00.
        QTest::newRow("money of a number") << u"[MONEY(v)]"_s << QVariant(39240) << u"39"_s + nbsp + u"240,00"_s;
        // MONEY reads text with a decimal point as well as text in the locale's own form, with
        // grouped digits and a comma; both give 1 500,50.
        QTest::newRow("money of a text with a point") << u"[MONEY(v)]"_s << QVariant(u"1500.5"_s) << u"1"_s + nbsp + u"500,50"_s;
        QTest::newRow("money of the workstation's text") << u"[MONEY(v)]"_s << QVariant(u"1 500,5"_s) << u"1"_s + nbsp + u"500,50"_s;
        // MONEY of an empty value is empty, so its part with " грн." drops to nothing.
        QTest::newRow("money of nothing") << u"[MONEY(v)] грн.{}"_s << QVariant(QString()) << QString();
        // Text that is no number passes through MONEY unchanged, while SUM fails on such text.
        QTest::newRow("money of words prints them") << u"[MONEY(v)]"_s << QVariant(u"за домовленістю"_s) << u"за домовленістю"_s;
        // WORDS spells the hryvnias in words and keeps the kopecks as two digits with the matching
        // noun form: 1.21 gives "одна гривня 21 копійка".
        QTest::newRow("words") << u"[WORDS(v)]"_s << QVariant(u"39240.00"_s) << u"тридцять дев'ять тисяч двісті сорок гривень 00 копійок"_s;
        QTest::newRow("words of a double") << u"[WORDS(v)]"_s << QVariant(1.21) << u"одна гривня 21 копійка"_s;
        QTest::newRow("plain number: no groups") << u"[v]"_s << QVariant(39240.5) << u"39240,5"_s;
        // Outside a table, LINE# prints nothing and SUM prints 0.
        QTest::newRow("line number outside a table") << u"[LINE#(v)]"_s << QVariant(u"x"_s) << QString();
        QTest::newRow("sum outside a table") << u"[SUM(v)]"_s << QVariant(5) << u"0"_s;
    }

    void functionsFormatValues()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(QString, printed);
        ReportEngine e;
        e.setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        e.setTemplate(parse(oneText("x=\"0\" y=\"0\" w=\"120\" h=\"10\"", text)));
        QStringList asked;
        e.setValueCallback([&](const QString &name, QVariant &v) {
            asked << name;
            if (name == u"v")
                v = value;
        });
        PreparedReport r;
        ErrorDetails err;
        QVERIFY2(e.prepare(&r, &err), qPrintable(err.text()));
        QCOMPARE(pageTexts(r.pages[0]), QStringList{printed});
        // The window is asked for its variable, never for the call.
        QVERIFY2(!asked.join(u' ').contains(u'('), qPrintable(asked.join(u' ')));
    }

    // Row numbers count only records whose key is not empty, so the blank
    // last record of a window's table has none; sums add what is printed.
    void tableNumbersAndSums()
    {
        ReportEngine e;
        e.setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        // Each data row prints the row number by key n, the plain row number, n, s as money and
        // the running SUM. The summary prints the total as money and in words, and then LINE#(n)
        // again.
        e.setTemplate(parse("<report><page width=\"150\" height=\"200\" margins=\"0\">"
                            "<band type=\"masterData\" height=\"5\" dataset=\"d\">"
                            "<text x=\"0\" y=\"0\" w=\"150\" h=\"5\">[LINE#(n)]|[LINE#]|[n]|[MONEY(s)]|[SUM(s)]</text></band>"
                            "<band type=\"reportSummary\" height=\"5\">"
                            "<text x=\"0\" y=\"0\" w=\"150\" h=\"5\">[MONEY(SUM(s))]|[WORDS(SUM(s))]|[LINE#(n)]</text></band>"
                            "</page></report>"));
        ListDataset ds;
        // Record 2 has an empty s, record 3 an empty key n, record 4 a number, and the last record
        // is empty.
        ds.records = {{{u"n"_s, u"1001"_s}, {u"s"_s, u"150"_s}},
                      {{u"n"_s, u"1002"_s}, {u"s"_s, u""_s}},
                      {{u"n"_s, u""_s}, {u"s"_s, u"0.5"_s}},
                      {{u"n"_s, u"1003"_s}, {u"s"_s, 39089}},
                      {}};
        e.addDataset(u"d"_s, &ds);
        e.setValueCallback([&](const QString &name, QVariant &v) {
            if (name == u"n" || name == u"s")
                v = ds.value(name).isValid() ? ds.value(name) : QVariant(QString());
        });
        PreparedReport r;
        ErrorDetails err;
        QVERIFY2(e.prepare(&r, &err), qPrintable(err.text()));
        const QString nbsp(QChar(0x00A0));
        // Traced: LINE#(n) skips record 3 and the last record, giving 1, 2, -, 3, -, while LINE#
        // counts all five. SUM runs 150, 150 (the empty s adds nothing), 150.5, then 39239.5, and
        // stays there for the last record. Plain numbers print without grouping and money with it,
        // and LINE#(n) prints nothing in the summary.
        QCOMPARE(pageTexts(r.pages[0]),
                 (QStringList{u"1|1|1001|150,00|150"_s, u"2|2|1002||150"_s, u"|3||0,50|150,5"_s, u"3|4|1003|39"_s + nbsp + u"089,00|39239,5"_s,
                              u"|5|||39239,5"_s, u"39"_s + nbsp + u"239,50|тридцять дев'ять тисяч двісті тридцять дев'ять гривень 50 копійок|"_s}));

        // A second run starts counting afresh.
        QVERIFY(e.prepare(&r, &err));
        // The first line again shows 1 and 150, so counters and sums start afresh with each run.
        QCOMPARE(pageTexts(r.pages[0]).first(), u"1|1|1001|150,00|150"_s);

        // A sum of something that is no number would be a wrong total.
        ds.records[1][u"s"_s] = u"150 грн."_s;
        // The error names the call, the value and the record, counting records from 1.
        QVERIFY(!e.prepare(&r, &err));
        QCOMPARE(err.message(), u"SUM(s): значення «150 грн.» у записі 2 не є числом"_s);
    }

    // A text either fits its object (growing down, or at a smaller font
    // down to its shrink size) or is noted as an overflow and clipped.
    void textFitsOrIsNoted_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overflow");
        QTest::addColumn<double>("size");   // font size it is printed at
        QTest::addColumn<double>("height"); // of the object as printed

        const QString one = u"Петренко-Сидоренко Ольга Василівна"_s;
        const QString two = one + u", тел. +380 (67) 123-45-67, +380 (50) 765-43-21, м. Біла Церква"_s;
        // Every row uses this 60 by 5 box at size 9 and adds attributes to it.
        const QByteArray box = "x=\"0\" y=\"0\" w=\"60\" h=\"5\" size=\"9\"";
        // Twenty characters fit on one line.
        QTest::newRow("fits") << box << one.left(20) << false << 9.0 << 5.0;
        QTest::newRow("too long, clipped") << box << two << true << 9.0 << 5.0;
        // shrink sets the smallest size allowed; unwrapped, the name fits at 8, above that floor,
        // without growing.
        QTest::newRow("too long for one line, shrinks") << box + " wrap=\"false\" shrink=\"6\"" << one << false << 8.0 << 5.0;
        // Even at the floor of 7 the doubled text does not fit, so it prints at 7, clipped, and is
        // noted.
        QTest::newRow("too long even at the smallest") << box + " shrink=\"7\"" << two + two << true << 7.0 << 5.0;
        // stretch lets the box grow; wrapped at 9, the text needs about 15.2 of height.
        QTest::newRow("grows down") << box + " stretch=\"true\"" << two << false << 9.0 << 15.2;
        // Given both attributes, the text keeps its height of 5 by shrinking to 5.5, above the
        // floor of 5, and the box does not grow.
        QTest::newRow("shrinks to keep its height") << box + " stretch=\"true\" shrink=\"5\"" << two << false << 5.5 << 5.0;
        // When the floor of 7 is not enough, the box grows at that size, to 9.
        QTest::newRow("grows at the smallest size") << box + " stretch=\"true\" shrink=\"7\"" << two << false << 7.0 << 9.0;
        // An unbroken digit string cannot wrap, so even a stretching box overflows, at its
        // original size.
        QTest::newRow("a word wider than the object") << box + " stretch=\"true\"" << u"354879012345678354879012345678"_s << true << 9.0 << 5.0;
        // With padding, the first 22 characters of the name no longer fit on one line and are
        // noted.
        QTest::newRow("padding takes room") << box + " wrap=\"false\" padding=\"15 0.2\"" << one.left(22) << true << 9.0 << 5.0;
    }

    void textFitsOrIsNoted()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QString, text);
        QFETCH(bool, overflow);
        QFETCH(double, size);
        QFETCH(double, height);
        ReportEngine e;
        e.setTemplate(parse(oneText(attributes, u"[v]"_s)));
        e.setValueCallback([&](const QString &, QVariant &v) { v = text; });
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        const PreparedItem &it = r.pages[0].items[0];
        QCOMPARE(it.overflow, overflow);
        QVERIFY2(qAbs(it.style.size - size) < 1e-9, qPrintable(QString::number(it.style.size)));
        // Heights come from font line metrics, so they are compared within 0.15 rather than
        // exactly.
        QVERIFY2(qAbs(it.rect.height() - height) < 0.15, qPrintable(QString::number(it.rect.height())));
        QCOMPARE(r.overflows.size(), overflow ? 1 : 0);
        if (overflow) {
            const Overflow &o = r.overflows[0];
            // The page is counted from 1, and the band and object lines are 2 and 3 from oneText's
            // layout; source is the template text, and text is the value that did not fit.
            QCOMPARE(o.page, 1);
            QCOMPARE(o.band, BandType::ReportTitle);
            QCOMPARE(o.bandLine, 2);
            QCOMPARE(o.objectLine, 3);
            QCOMPARE(o.source, u"[v]"_s);
            QCOMPARE(o.text, text);
            QVERIFY2(o.describe().startsWith(u"сторінка 1, смуга reportTitle (рядок 2), об'єкт у рядку 3"_s), qPrintable(o.describe()));
        }
    }

    // Whatever a band too tall for any page carries past the page's end is
    // cut there, and noted.
    void cutAtThePageEndIsNoted()
    {
        ReportEngine e;
        e.setTemplate(parse("<report><page width=\"100\" height=\"60\" margins=\"0\">"
                            "<band type=\"reportTitle\" height=\"80\">"
                            "<text x=\"0\" y=\"0\" w=\"100\" h=\"10\">top</text>"
                            "<text x=\"0\" y=\"50\" w=\"100\" h=\"20\">bottom</text>"
                            "<barcode x=\"0\" y=\"55\" w=\"40\" h=\"20\" type=\"Code128B\">104578</barcode></band>"
                            "<band type=\"pageFooter\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[PAGE#]</text></band>"
                            "</page></report>"));
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        // The 80-high title cannot fit the 60-high page. "top" (0 to 10) fits, while "bottom" (50
        // to 70) and the barcode (55 to 75) run past the page end, so two notes come back, in
        // template order.
        QCOMPARE(r.overflows.size(), 2);
        QCOMPARE(r.overflows[0].text, u"bottom"_s);
        QCOMPARE(r.overflows[1].text, u"104578"_s);
    }

    // A stretching row grows together, framed cells that do not stretch
    // included; objects below move down with it, a frame around them grows,
    // what stands beside stays, and the next band follows.
    void stretchingRowGrowsTogether()
    {
        // Items come back in template order, so items[i] is the object numbered i in the comments,
        // and items[7] is the next band's text.
        ReportEngine e;
        e.setTemplate(parse("<report><page width=\"200\" height=\"200\" margins=\"0\">"
                            "<band type=\"reportTitle\" height=\"20\">"
                            "<rect x=\"0\" y=\"0\" w=\"120\" h=\"18\" frame=\"all\"/>"                       // 0
                            "<text x=\"0\" y=\"0\" w=\"20\" h=\"5\" frame=\"all\">Клієнт</text>"            // 1
                            "<text x=\"20\" y=\"0\" w=\"60\" h=\"5\" frame=\"all\" stretch=\"true\">[v]</text>" // 2
                            "<text x=\"80\" y=\"0\" w=\"40\" h=\"5\" frame=\"all\">x</text>"                // 3
                            "<text x=\"0\" y=\"6\" w=\"50\" h=\"5\">below</text>"                          // 4
                            "<line x1=\"0\" y1=\"12\" x2=\"120\" y2=\"12\"/>"                              // 5
                            "<barcode x=\"130\" y=\"0\" w=\"60\" h=\"15\" type=\"Code128B\">1</barcode>"    // 6
                            "</band>"
                            "<band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">next</text></band>"
                            "</page></report>"));
        e.setValueCallback([](const QString &, QVariant &v) {
            v = u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається і гріється під час розмови"_s;
        });
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        const auto &items = r.pages[0].items;
        // grown is the extra height of the stretching cell over its template height of 5; every
        // other check is expressed in it.
        const double grown = items[2].rect.height() - 5;
        QVERIFY2(grown > 5, qPrintable(QString::number(grown)));
        // Cells 1 and 3 beside it take the same height, though they do not stretch.
        QCOMPARE(items[1].rect.height(), items[2].rect.height());
        QCOMPARE(items[3].rect.height(), items[2].rect.height());
        // Objects below the row, at y 6 and 12, move down by exactly grown.
        QCOMPARE(items[4].rect.top(), 6 + grown);
        QCOMPARE(items[5].rect.top(), 12 + grown);
        // The frame around the row grows by the same amount.
        QCOMPARE(items[0].rect.height(), 18 + grown);
        // The barcode at x 130 stands beside the row and keeps its place.
        QCOMPARE(items[6].rect.top(), 0.0);
        // The next band starts at the grown height of the band before it, 20 + grown.
        QCOMPARE(items[7].rect.top(), 20 + grown);
        QVERIFY(r.overflows.isEmpty());
    }

    // Bands of one <keepTogether> go onto the next page together when they
    // do not fit; a group taller than a page flows band by band.
    void keepTogetherMovesTheGroup_data()
    {
        QTest::addColumn<int>("first"); // height of the band before the group
        QTest::addColumn<QList<QStringList>>("pages");

        // Body 60, footer 5: 55 for bands; the group is 3 × 10.
        QTest::newRow("fits after the first band") << 25
                                                   << QList<QStringList>{{u"a"_s, u"g1"_s, u"g2"_s, u"g3"_s, u"1"_s}};
        // The bands have 55 of room: 25 + 30 fills it exactly, while 30 + 30 = 60 does not, so the
        // whole group moves to page two, and each page gets its footer number.
        QTest::newRow("moves whole") << 30 << QList<QStringList>{{u"a"_s, u"1"_s}, {u"g1"_s, u"g2"_s, u"g3"_s, u"2"_s}};
    }

    void keepTogetherMovesTheGroup()
    {
        QFETCH(int, first);
        QFETCH(QList<QStringList>, pages);
        ReportEngine e;
        // One band template; %1 is replaced by 1, 2 and 3 to name the group's bands.
        const QByteArray band = "<band type=\"reportTitle\" height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"10\">g%1</text></band>";
        e.setTemplate(parse("<report><page width=\"100\" height=\"80\" margins=\"10\">"
                            "<band type=\"reportTitle\" height=\"" + QByteArray::number(first) + "\">"
                            "<text x=\"0\" y=\"0\" w=\"50\" h=\"5\">a</text></band><keepTogether>"
                            + QByteArray(band).replace("%1", "1") + QByteArray(band).replace("%1", "2") + QByteArray(band).replace("%1", "3")
                            + "</keepTogether><band type=\"pageFooter\" height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">[PAGE#]</text></band>"
                              "</page></report>"));
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        QCOMPARE(r.pages.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            QCOMPARE(pageTexts(r.pages[i]), pages[i]);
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
            // The hook sees the object's text untrimmed and may set the object's picture.
            seen << o.text;
            if (o.text.trimmed() == u"V")
                o.picture = red;
        });
        // Loading from a file calls the hook once for each picture object of the template.
        QVERIFY(e.loadTemplate(f.fileName(), nullptr));
        QCOMPARE(seen, (QStringList{u" V "_s, u"logo"_s}));
        seen.clear();
        CountingDataset ds(2);
        e.addDataset(u"d"_s, &ds);
        PreparedReport r;
        QVERIFY(e.prepare(&r, nullptr));
        // prepare calls the hook again for every copy: two pictures in a band printed for two
        // records give four calls.
        QCOMPARE(seen, (QStringList{u" V "_s, u"logo"_s, u" V "_s, u"logo"_s}));
        // The picture the hook set reaches the prepared item; the other object, left alone by the
        // hook, has none.
        QCOMPARE(r.pages[0].items[0].picture.pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(r.pages[0].items[1].picture.isNull());
    }

    void preparedReportRoundTrip()
    {
        // Five records give two pages.
        PreparedReport r = preparedTable(5);
        QCOMPARE(r.pages.size(), 2);
        // A barcode item built by hand with only its kind, rect, text and type, to check what
        // loading restores.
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
        QVERIFY(back.overflows.isEmpty());

        // The notes of texts that did not fit come back with the pages.
        r.pages[0].items[0].overflow = true;
        // describe() turns every field of the note into one text, so a single comparison checks
        // them all after the reload.
        r.overflows.append(Overflow{1, BandType::MasterData, 4, 5, 6, u"[v]"_s, u"довгий текст"_s});
        QVERIFY2(r.save(file, &error), qPrintable(error));
        QVERIFY2(back.load(file, &error), qPrintable(error));
        QVERIFY(back.pages[0].items[0].overflow);
        QCOMPARE(back.overflows.size(), 1);
        QCOMPARE(back.overflows[0].describe(), r.overflows[0].describe());

        // Someone else's file, and a cut-off one, are refused with a reason.
        QFile other(dir.filePath(u"other.rpr"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // A file starting as a PDF is refused as no saved report.
        other.write("%PDF-1.4 not ours");
        other.close();
        QVERIFY(!back.load(other.fileName(), &error));
        QVERIFY2(error.contains(u"не є збереженим звітом"_s), qPrintable(error));
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(dir.filePath(u"cut.rpr"_s));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The first half of a valid save is refused as damaged.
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
        // Search ignores case: ROW matches the five "row N" items and nothing else on the pages,
        // and the hits follow page order.
        const auto hits = r.find(u"ROW"_s);
        QCOMPARE(hits.size(), 5);
        QCOMPARE(hits[0].page, 0);
        QCOMPARE(hits[4].page, 1);
        // Each hit holds a page index and an item index into that page's items.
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
        // The same report goes once through exportPdf and once through print into a PDF printer.
        QVERIFY(PagePainter::exportPdf(r, dir.filePath(u"a.pdf"_s), &error));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"b.pdf"_s));
        QVERIFY(PagePainter::print(r, printer));
        // pdftoppm renders each PDF at 60 dpi into one PNG per page, named after the prefix with
        // -1 and -2 added.
        for (const QString &n : {u"a"_s, u"b"_s})
            run(u"pdftoppm"_s, {u"-r"_s, u"60"_s, u"-png"_s, dir.filePath(n + u".pdf"_s), dir.filePath(n)});
        for (const QString &page : {u"-1.png"_s, u"-2.png"_s}) {
            const QImage a(dir.filePath(u"a"_s + page)), b(dir.filePath(u"b"_s + page));
            QVERIFY(!a.isNull());
            QCOMPARE(a.size(), b.size());
            // Both images are first converted to one format, so only their pixels are compared.
            QCOMPARE(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
        }
        // The printed PDF also carries the text itself, as pdfText finds row 5 in it.
        QVERIFY(pdfText(dir.filePath(u"b.pdf"_s)).contains(u"row 5"_s));
    }
};

QTEST_MAIN(TstReportEngine)
#include "tst_reportengine.moc"
