/*
 * Checks how report templates are read. Bracketed text is split into literal and variable parts,
 * and text objects gain value functions and braced separators. Layout and page attributes must
 * land in the page, band and object fields, and bad input must fail with a message and a reader
 * position. Each data-driven case renders the parsed parts as one string per part, so a whole list
 * can be compared at once. Each load uses a fresh ReportTemplate and ErrorDetails, and success is
 * asserted with the error text so that a failing case shows why.
 */
#include "reports/engine/reporttemplate.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp::report;

class TstTemplate : public QObject
{
    Q_OBJECT

private slots:
    // Rows fix the splitting rules. A variable is a non-empty bracket pair on one line, and an
    // unclosed or empty pair stays literal. A second opening bracket restarts the variable, so the
    // first one becomes text: [[x] gives [ and then x.
    void textParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts"); // variables written as {name}

        QTest::newRow("literal and variables") << u"№ [n_nakl] від [data]"_s << QStringList{u"№ "_s, u"{n_nakl}"_s, u" від "_s, u"{data}"_s};
        QTest::newRow("adjacent") << u"[a][B]"_s << QStringList{u"{a}"_s, u"{B}"_s};
        QTest::newRow("built-in") << u"Сторінка [PAGE#]"_s << QStringList{u"Сторінка "_s, u"{PAGE#}"_s};
        QTest::newRow("unclosed stays text") << u"ціна [грн"_s << QStringList{u"ціна [грн"_s};
        QTest::newRow("empty brackets stay text") << u"[]"_s << QStringList{u"[]"_s};
        QTest::newRow("no variable across lines") << u"a[b\nc]"_s << QStringList{u"a[b\nc]"_s};
        QTest::newRow("inner bracket restarts") << u"[[x]"_s << QStringList{u"["_s, u"{x}"_s};
        // Braces alone mean nothing at this level; only a text object turns them into separators,
        // as the object-level cases below show.
        QTest::newRow("braces are text without separators") << u"{, }[a]"_s << QStringList{u"{, }"_s, u"{a}"_s};
    }

    void textParts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        QStringList got;
        for (const TextPart &p : parseTextParts(text))
            got << (p.variable ? u'{' + p.text + u'}' : p.text);
        QCOMPARE(got, parts);
    }

    // Parts of a text object: values with their functions, separators.
    void textObjectParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts"); // value: name<FUNCTION,…>; separator: |text|

        // Functions are listed outermost first, so WORDS(SUM(sumav)) gives WORDS,SUM. Blanks
        // around a call's argument are dropped while a bare name keeps them, and a lower-case call
        // is no function, so all of money(x) is the name.
        QTest::newRow("function") << u"[MONEY(sumav)] грн."_s << QStringList{u"sumav<MONEY>"_s, u" грн."_s};
        QTest::newRow("nested") << u"[WORDS(SUM(sumav))]"_s << QStringList{u"sumav<WORDS,SUM>"_s};
        QTest::newRow("numbered line") << u"[LINE#(ext_n_nakl)]"_s << QStringList{u"ext_n_nakl<LINE#>"_s};
        QTest::newRow("blanks inside a call") << u"[MONEY( sumav )]"_s << QStringList{u"sumav<MONEY>"_s};
        QTest::newRow("plain name keeps its blanks") << u"[ a b ]"_s << QStringList{u" a b <>"_s};
        QTest::newRow("lower case is a name") << u"[money(x)]"_s << QStringList{u"money(x)<>"_s};
        // A braced run after a value is a separator even when empty, rendered as ||; an unclosed
        // brace, or one spanning a line break, stays literal text.
        QTest::newRow("separators") << u"[a]{ / }[b]{}"_s << QStringList{u"a<>"_s, u"| / |"_s, u"b<>"_s, u"||"_s};
        QTest::newRow("unclosed brace is text") << u"[a]{ / [b]"_s << QStringList{u"a<>"_s, u"{ / "_s, u"b<>"_s};
        QTest::newRow("no separator across lines") << u"{a\nb}"_s << QStringList{u"{a\nb}"_s};
    }

    void textObjectParts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        ReportTemplate t;
        ErrorDetails e;
        // The text is HTML-escaped before being spliced into the XML, so that brackets, braces and
        // markup characters reach the parser exactly as written in the row.
        QVERIFY2(t.loadFromData("<report><page><band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"9\" h=\"5\">"
                                    + text.toHtmlEscaped().toUtf8() + "</text></band></page></report>",
                                &e),
                 qPrintable(e.text()));
        // The wrapper has one page with one band holding one object, so the first entry of each
        // list is the text under test.
        const ReportObject &o = t.pages[0].bands[0].objects[0];
        QStringList got;
        for (const TextPart &p : o.parts) {
            if (p.variable)
                got << p.name + u'<' + p.functions.join(u',') + u'>';
            else if (p.separator)
                got << u'|' + p.text + u'|';
            else
                got << p.text;
        }
        QCOMPARE(got, parts);
        // list must be set exactly when the source has a closing brace and parsing produced a
        // separator; the unclosed-brace row has neither, so it stays false.
        QCOMPARE(o.list, text.contains(u'}') && got.join(QString()).contains(u'|'));
    }

    void layoutAttributes()
    {
        ReportTemplate t;
        ErrorDetails e;
        // The two keepTogether blocks are numbered from 0 in document order, and a band outside
        // any block gets -1; keepWithRows sits on a reportSummary band, the only type allowed it.
        QVERIFY2(t.loadFromData("<report><page>\n"
                                "<keepTogether><band type=\"reportSummary\" height=\"5\" keepWithRows=\"3\"/>"
                                "<band type=\"reportSummary\" height=\"5\"/></keepTogether>\n"
                                "<band type=\"reportSummary\" height=\"5\"><text x=\"0\" y=\"0\" w=\"9\" h=\"5\" size=\"9\" "
                                "shrink=\"6.5\" padding=\"1 0.4\">x</text></band>\n"
                                "<keepTogether><band type=\"reportTitle\" height=\"5\"/></keepTogether>\n"
                                "</page></report>",
                                &e),
                 qPrintable(e.text()));
        const auto &bands = t.pages[0].bands;
        QCOMPARE(bands[0].keepWithRows, 3);
        QCOMPARE(bands[0].keepGroup, 0);
        QCOMPARE(bands[1].keepGroup, 0);
        QCOMPARE(bands[2].keepGroup, -1);
        QCOMPARE(bands[3].keepGroup, 1);
        // The third band's text object checks a fractional shrink and a two-value padding, the
        // first value going to paddingX and the second to paddingY.
        const ReportObject &o = bands[2].objects[0];
        QCOMPARE(o.shrink, 6.5);
        QCOMPARE(o.style.paddingX, 1.0);
        QCOMPARE(o.style.paddingY, 0.4);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column"); // where the reader stands: the offending character, or the end of the start tag
        QTest::addColumn<QString>("message");

        // Here the column is the stray quote itself: six blanks, <text and the four attributes
        // fill 36 columns, so the extra quote sits at 37.
        QTest::newRow("stray quote") << QByteArray("<report>\n"
                                                   "  <page size=\"A4\">\n"
                                                   "    <band type=\"reportTitle\" height=\"10\">\n"
                                                   "      <text x=\"0\" y=\"0\" w=\"50\" h=\"5\"\">[n_nakl]</text>\n"
                                                   "    </band>\n"
                                                   "  </page>\n</report>\n")
                                     << 4 << 37 << u"Помилка XML: "_s;
        QTest::newRow("unknown object") << QByteArray("<report>\n <page>\n  <band type=\"reportTitle\" height=\"10\">\n   <memo/>\n")
                                        << 4 << 10 << u"Невідомий об'єкт <memo>"_s;
        QTest::newRow("misspelt attribute") << QByteArray("<report>\n <page>\n  <band type=\"reportTitle\" heigth=\"10\"/>\n </page>\n</report>")
                                            << 3 << 40 << u"Невідомий атрибут «heigth» елемента <band>"_s;
        QTest::newRow("unknown symbology") << QByteArray("<report><page><band type=\"reportTitle\" height=\"10\">\n"
                                                         "<barcode x=\"0\" y=\"0\" w=\"40\" h=\"10\" type=\"QR\">[n]</barcode>")
                                           << 2 << 45 << u"Невідомий тип штрих-коду «QR»"_s;
        QTest::newRow("master data without dataset") << QByteArray("<report><page>\n<band type=\"masterData\" height=\"5\"/>")
                                                     << 2 << 36 << u"Смуга masterData потребує атрибута «dataset»"_s;
        // Here the column is the end of the start tag: <report><page> is 14 characters and the
        // self-closing band tag is 38, so the reader stands at 52.
        QTest::newRow("not a number") << QByteArray("<report><page><band type=\"pageHeader\" height=\"ten\"/></page></report>")
                                      << 1 << 52 << u"Атрибут «height» має бути числом, а не «ten»"_s;
        QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<html/>") << 2 << 7
                                      << u"Кореневий елемент шаблону має бути <report>, а не <html>"_s;
        QTest::newRow("no pages") << QByteArray("<report/>") << 1 << 9 << u"Шаблон не має жодної сторінки"_s;
        // A FastReport 2 template is binary; it must be refused, not half-read.
        QTest::newRow("binary template") << QByteArray("\x15\x00\x00\x00\x01\x00TfrPage\x00<report>", 20) << 0 << 0
                                         << u"Файл не є шаблоном звіту цієї програми"_s;
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << u"Файл не є шаблоном звіту цієї програми"_s;
        // Function names are checked against a fixed list, which the message repeats, and a call
        // with nothing inside is refused rather than read as an empty variable.
        QTest::newRow("unknown function") << QByteArray("<report><page><band type=\"reportTitle\" height=\"10\">\n"
                                                        "<text x=\"0\" y=\"0\" w=\"40\" h=\"10\">[MONY(sumav)]</text>")
                                          << 2 << 32 << u"Невідома функція «MONY» у [MONY(sumav)]; можливі: MONEY, WORDS, SUM, LINE#"_s;
        QTest::newRow("function without a name") << QByteArray("<report><page><band type=\"reportTitle\" height=\"10\">\n"
                                                               "<text x=\"0\" y=\"0\" w=\"40\" h=\"10\">[SUM()]</text>")
                                                 << 2 << 32 << u"Функції у [SUM()] бракує назви змінної"_s;
        // These rows check rules across attributes: shrink may not exceed size, and padding takes
        // one or two values. keepWithRows belongs to reportSummary alone, and a keepTogether block
        // holds only title bands or only summary bands, with the error placed on the band that
        // breaks the rule.
        QTest::newRow("shrink above size") << QByteArray("<report><page><band type=\"reportTitle\" height=\"10\">\n"
                                                         "<text x=\"0\" y=\"0\" w=\"40\" h=\"10\" size=\"8\" shrink=\"9\">")
                                           << 2 << 52 << u"Атрибут «shrink» (найменший розмір шрифту) не може перевищувати «size»"_s;
        QTest::newRow("three paddings") << QByteArray("<report><page><band type=\"reportTitle\" height=\"10\">\n"
                                                      "<text x=\"0\" y=\"0\" w=\"40\" h=\"10\" padding=\"1 2 3\">")
                                        << 2 << 48 << u"Атрибут «padding»: одне або два невід'ємні числа"_s;
        QTest::newRow("rows kept by a title") << QByteArray("<report><page>\n<band type=\"reportTitle\" height=\"5\" keepWithRows=\"2\"/>")
                                              << 2 << 54 << u"Атрибут «keepWithRows» має лише смуга reportSummary"_s;
        QTest::newRow("master data kept together") << QByteArray("<report><page><keepTogether>\n"
                                                                 "<band type=\"masterData\" height=\"5\" dataset=\"d\"/>")
                                                   << 2 << 48 << u"У <keepTogether> можуть бути лише смуги reportTitle або лише reportSummary"_s;
        QTest::newRow("title and summary kept together") << QByteArray("<report><page><keepTogether>\n"
                                                                       "<band type=\"reportTitle\" height=\"5\"/>\n"
                                                                       "<band type=\"reportSummary\" height=\"5\"/>")
                                                         << 3 << 39 << u"У <keepTogether> можуть бути лише смуги reportTitle або лише reportSummary"_s;
    }

    void errors()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        ReportTemplate t;
        ErrorDetails e;
        // The message is matched by prefix, so the XML reader's own wording after Помилка XML:
        // need not be fixed here; a failed load must also leave no pages behind.
        QVERIFY(!t.loadFromData(data, &e));
        QVERIFY(e.hasError());
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        QCOMPARE(e.line(), line);
        QCOMPARE(e.column(), column);
        QVERIFY(t.pages.isEmpty());
    }

    void pageGeometry_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("body");

        // Body size is the page less its margins: A4 with the defaults loses 20 each way, and
        // margins=5 loses 10. The size name is read regardless of case, and landscape swaps width
        // and height.
        QTest::newRow("A4 default margins") << QByteArray("<page size=\"A4\"/>") << QSizeF(210, 297) << QSizeF(190, 277);
        QTest::newRow("A4 landscape") << QByteArray("<page size=\"a4\" orientation=\"landscape\" margins=\"5\"/>")
                                      << QSizeF(297, 210) << QSizeF(287, 200);
        // With four margins, the first and third reduce the width (2+4=6, so 80 gives 74) and the
        // second and fourth reduce the height (3+5=8, so 120 gives 112).
        QTest::newRow("custom, four margins") << QByteArray("<page width=\"80\" height=\"120\" margins=\"2 3 4 5\"/>")
                                              << QSizeF(80, 120) << QSizeF(74, 112);
    }

    void pageGeometry()
    {
        QFETCH(QByteArray, page);
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, body);
        ReportTemplate t;
        ErrorDetails e;
        QVERIFY2(t.loadFromData("<report>" + page + "</report>", &e), qPrintable(e.text()));
        QCOMPARE(t.pages.first().size, size);
        QCOMPARE(t.pages.first().bodySize(), body);
    }

    void missingFile()
    {
        ReportTemplate t;
        ErrorDetails e;
        // An unopenable file fails with a plain English message that names the path exactly as it
        // was passed.
        QVERIFY(!t.load(u"/nonexistent/zvit.frf"_s, &e));
        QCOMPARE(e.message(), u"Cannot open file /nonexistent/zvit.frf"_s);
    }
};

// These tests run without any application object.
QTEST_APPLESS_MAIN(TstTemplate)
#include "tst_template.moc"
