/*
 * Checks the lists module's helpers one table at a time: amount text parsed into kopecks and
 * printed back, order numbers read from typed or scanned text, and the act template chosen for a
 * list type. The Ukrainian locale is set once before any row runs, so every expected text uses a
 * decimal comma. Each _data slot feeds its rows, through QFETCH, to the slot of the same name.
 */
#include "lists/listdata.h"
#include "platform/formats.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace rp::lists;

class TstListData : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts depend on this locale: the comma separator and "1234567890123,45" with no
    // group separators.
    void initTestCase()
    {
        rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    }

    // Amounts come back as whole kopecks. "150,5" is 150.5 × 100 = 15050, and "0,125" is 12.5
    // kopecks, which rounds up to 13. A comma and a point both act as the separator, and outer
    // blanks are dropped. An empty text is a valid zero; letters, a second separator or a lone
    // sign make the whole text invalid.
    void parseAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("kopecks");
        QTest::newRow("whole") << u"1200"_s << true << 120000LL;
        QTest::newRow("one decimal") << u"150,5"_s << true << 15050LL;
        QTest::newRow("two decimals") << u"0,07"_s << true << 7LL;
        QTest::newRow("a point") << u"12.34"_s << true << 1234LL;
        QTest::newRow("third decimal rounds") << u"0,125"_s << true << 13LL;
        QTest::newRow("blanks") << u" 10 "_s << true << 1000LL;
        QTest::newRow("negative") << u"-2,5"_s << true << -250LL;
        QTest::newRow("empty is nothing owed") << QString() << true << 0LL;
        QTest::newRow("letters") << u"12a"_s << false << 0LL;
        QTest::newRow("two separators") << u"1,2,3"_s << false << 0LL;
        QTest::newRow("only a sign") << u"-"_s << false << 0LL;
    }
    // An invalid text yields an empty optional, so the kopecks are compared only for a valid row.
    void parseAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, kopecks);
        const std::optional<qint64> v = parseKopecks(text);
        QCOMPARE(v.has_value(), valid);
        if (valid)
            QCOMPARE(*v, kopecks);
    }

    // Whole when whole, two decimals otherwise; exact at any size.
    void totals_data()
    {
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0LL << u"0"_s;
        QTest::newRow("whole") << 120000LL << u"1200"_s;
        QTest::newRow("tens of kopecks") << 15050LL << u"150,50"_s;
        QTest::newRow("kopecks") << 7LL << u"0,07"_s;
        QTest::newRow("negative") << -250LL << u"-2,50"_s;
        // Fifteen digits must come out in full, down to the last kopecks, 45.
        QTest::newRow("large") << 123456789012345LL << u"1234567890123,45"_s;
    }
    void totals()
    {
        QFETCH(qint64, kopecks);
        QFETCH(QString, text);
        QCOMPARE(kopecksText(kopecks), text);
    }

    // Summed as kopecks, 0,1 + 0,2 is 0,30, and a thousand lines of 0,01
    // are 10 exactly.
    void sumsAreExact()
    {
        // In kopecks this is 10 + 20 = 30, printed as 0,30. A thousand lines of 1 kopeck make
        // 1000, which is whole and so prints as 10.
        qint64 total = *parseKopecks(u"0,1"_s) + *parseKopecks(u"0,2"_s);
        QCOMPARE(kopecksText(total), u"0,30"_s);
        total = 0;
        for (int i = 0; i < 1000; ++i)
            total += *parseKopecks(u"0,01"_s);
        QCOMPARE(kopecksText(total), u"10"_s);
        // The value bound for NUMERIC(15,2) gives back the same kopecks.
        QCOMPARE(std::llround(kopecksValue(123456789012345LL) * 100), 123456789012345LL);
    }

    // An order number must be plain ASCII digits that fit a signed 32-bit INTEGER: 2147483647
    // passes and one more fails. Outer blanks and a scanner's CR LF are trimmed. A blank inside, a
    // quote, a sign or non-Latin digits make the input Invalid, and only blanks make it Empty.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::newRow("digits") << u"1001"_s << int(NumberInput::Valid) << 1001;
        QTest::newRow("scanner's CR LF") << u"1001\r\n"_s << int(NumberInput::Valid) << 1001;
        QTest::newRow("blanks") << u"  77 "_s << int(NumberInput::Valid) << 77;
        QTest::newRow("INTEGER's largest") << u"2147483647"_s << int(NumberInput::Valid) << 2147483647;
        QTest::newRow("beyond INTEGER") << u"2147483648"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("eleven digits") << u"99999999999"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("letters") << u"10a"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("quote") << u"12'3"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("blank inside") << u"1 000"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("sign") << u"-5"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("Arabic-Indic digits") << u"١٢"_s << int(NumberInput::Invalid) << 0;
        QTest::newRow("empty") << u" \r\n"_s << int(NumberInput::Empty) << 0;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, number);
        qint32 n = 0;
        // parseNumber returns the kind and writes the number through n, which is read only for a
        // Valid row.
        QCOMPARE(int(parseNumber(text, n)), kind);
        if (kind == int(NumberInput::Valid))
            QCOMPARE(n, number);
    }

    // Type 3 picks the financial act. Every other type, including 0 and an unknown 7, falls back
    // to the shipment act. The paths are relative and use backslashes.
    void templatesByType_data()
    {
        QTest::addColumn<int>("optype");
        QTest::addColumn<QString>("file");
        QTest::newRow("shipment list") << 1 << u"\\Source\\akt_priyom_pered.frf"_s;
        QTest::newRow("financial report") << 3 << u"\\Source\\akt_fin_pered.frf"_s;
        QTest::newRow("not made by the point") << 0 << u"\\Source\\akt_priyom_pered.frf"_s;
        QTest::newRow("unknown type") << 7 << u"\\Source\\akt_priyom_pered.frf"_s;
    }
    void templatesByType()
    {
        QFETCH(int, optype);
        QFETCH(QString, file);
        QCOMPARE(actTemplate(optype), file);
    }
};

QTEST_GUILESS_MAIN(TstListData)
#include "tst_listdata.moc"
