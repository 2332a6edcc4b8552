#include "reports/engine/reporttemplate.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp::report;

class TstTemplate : public QObject
{
    Q_OBJECT

private slots:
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

    void errors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column"); // where the reader stands: the offending character, or the end of the start tag
        QTest::addColumn<QString>("message");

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
        QTest::newRow("not a number") << QByteArray("<report><page><band type=\"pageHeader\" height=\"ten\"/></page></report>")
                                      << 1 << 52 << u"Атрибут «height» має бути числом, а не «ten»"_s;
        QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?>\n<html/>") << 2 << 7
                                      << u"Кореневий елемент шаблону має бути <report>, а не <html>"_s;
        QTest::newRow("no pages") << QByteArray("<report/>") << 1 << 9 << u"Шаблон не має жодної сторінки"_s;
        // A FastReport 2 template is binary; it must be refused, not half-read.
        QTest::newRow("binary template") << QByteArray("\x15\x00\x00\x00\x01\x00TfrPage\x00<report>", 20) << 0 << 0
                                         << u"Файл не є шаблоном звіту цієї програми"_s;
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << u"Файл не є шаблоном звіту цієї програми"_s;
    }

    void errors()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        ReportTemplate t;
        ErrorDetails e;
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

        QTest::newRow("A4 default margins") << QByteArray("<page size=\"A4\"/>") << QSizeF(210, 297) << QSizeF(190, 277);
        QTest::newRow("A4 landscape") << QByteArray("<page size=\"a4\" orientation=\"landscape\" margins=\"5\"/>")
                                      << QSizeF(297, 210) << QSizeF(287, 200);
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
        QVERIFY(!t.load(u"/nonexistent/zvit.frf"_s, &e));
        QCOMPARE(e.message(), u"Cannot open file /nonexistent/zvit.frf"_s);
    }
};

QTEST_APPLESS_MAIN(TstTemplate)
#include "tst_template.moc"
