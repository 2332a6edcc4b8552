/*
 * Checks the text helpers a report uses for money: amounts spelt out in Ukrainian words, numbers
 * read from variant values under a locale, and amounts formatted with grouping and two decimals.
 * Locale-dependent rows use one of two fixed locales, so the results do not depend on the machine
 * that runs the tests.
 */
#include "reports/engine/textfunctions.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp::report;

namespace {
const QLocale kUk(QLocale::Ukrainian, QLocale::Ukraine);
const QLocale kEn(QLocale::English, QLocale::UnitedStates);
// U+00A0 is the no-break space that the Ukrainian locale uses to group thousands, as the expected
// money texts show.
const QString kNbsp(QChar(0x00A0));
} // namespace

class TstTextFunctions : public QObject
{
    Q_OBJECT

private slots:
    void amountInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");

        // The rows cover Ukrainian agreement: гривня and тисяча take feminine одна/дві, while
        // мільйон takes один/два. The noun takes one form after 1 or 21, another after 2 to 4, and
        // the plural after 0, 5 to 20 and 11 to 14; kopecks always show two digits.
        QTest::newRow("0") << 0.0 << u"нуль гривень 00 копійок"_s;
        QTest::newRow("1") << 1.0 << u"одна гривня 00 копійок"_s;
        QTest::newRow("2") << 2.0 << u"дві гривні 00 копійок"_s;
        QTest::newRow("5") << 5.0 << u"п'ять гривень 00 копійок"_s;
        QTest::newRow("11") << 11.0 << u"одинадцять гривень 00 копійок"_s;
        QTest::newRow("14") << 14.0 << u"чотирнадцять гривень 00 копійок"_s;
        QTest::newRow("21") << 21.0 << u"двадцять одна гривня 00 копійок"_s;
        QTest::newRow("112") << 112.0 << u"сто дванадцять гривень 00 копійок"_s;
        QTest::newRow("1 000") << 1000.0 << u"одна тисяча гривень 00 копійок"_s;
        QTest::newRow("2 000") << 2000.0 << u"дві тисячі гривень 00 копійок"_s;
        QTest::newRow("11 000") << 11000.0 << u"одинадцять тисяч гривень 00 копійок"_s;
        QTest::newRow("22 001") << 22001.0 << u"двадцять дві тисячі одна гривня 00 копійок"_s;
        QTest::newRow("39 240") << 39240.0 << u"тридцять дев'ять тисяч двісті сорок гривень 00 копійок"_s;
        QTest::newRow("1 000 000") << 1000000.0 << u"один мільйон гривень 00 копійок"_s;
        QTest::newRow("2 000 000") << 2000000.0 << u"два мільйони гривень 00 копійок"_s;
        QTest::newRow("5 312 000 000") << 5312000000.0 << u"п'ять мільярдів триста дванадцять мільйонів гривень 00 копійок"_s;
        QTest::newRow("1 kopeck") << 0.01 << u"нуль гривень 01 копійка"_s;
        QTest::newRow("2 kopecks") << 12.02 << u"дванадцять гривень 02 копійки"_s;
        QTest::newRow("11 kopecks") << 1.11 << u"одна гривня 11 копійок"_s;
        QTest::newRow("21 kopecks") << 1.21 << u"одна гривня 21 копійка"_s;
        QTest::newRow("55 kopecks") << 150.55 << u"сто п'ятдесят гривень 55 копійок"_s;
        // Binary fractions of kopecks round to the nearest kopeck.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << u"нуль гривень 30 копійок"_s;
        QTest::newRow("99.999") << 99.999 << u"сто гривень 00 копійок"_s;
        // A negative amount is spelt from its absolute value, with мінус in front.
        QTest::newRow("negative") << -5.5 << u"мінус п'ять гривень 50 копійок"_s;
    }

    void amountInWords()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        QCOMPARE(rp::report::amountInWords(amount), words);
    }

    void numberFromValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("number");

        // Text may use either the locale's comma or a point as the decimal mark, with thousands
        // grouped by blanks or no-break spaces, and surrounding blanks are ignored. Under the
        // English locale the comma groups and the point is the decimal mark.
        QTest::newRow("integer") << QVariant(39240) << kUk << true << 39240.0;
        QTest::newRow("double") << QVariant(1234.5) << kUk << true << 1234.5;
        QTest::newRow("text, workstation's comma") << QVariant(u"1234,5"_s) << kUk << true << 1234.5;
        QTest::newRow("text, point") << QVariant(u"39240.50"_s) << kUk << true << 39240.5;
        QTest::newRow("text, grouped with a no-break space") << QVariant(u"39"_s + kNbsp + u"240,50"_s) << kUk << true << 39240.5;
        QTest::newRow("text, grouped with a blank") << QVariant(u" 1 000 000 "_s) << kUk << true << 1000000.0;
        QTest::newRow("text, english grouping") << QVariant(u"39,240.50"_s) << kEn << true << 39240.5;
        QTest::newRow("negative") << QVariant(u"-12,5"_s) << kUk << true << -12.5;
        // Everything else yields no number: an empty or blank string, an invalid variant, text
        // carrying units, and inf.
        QTest::newRow("empty text") << QVariant(QString()) << kUk << false << 0.0;
        QTest::newRow("blank text") << QVariant(u"  "_s) << kUk << false << 0.0;
        QTest::newRow("no value") << QVariant() << kUk << false << 0.0;
        QTest::newRow("words") << QVariant(u"150 грн."_s) << kUk << false << 0.0;
        QTest::newRow("infinity") << QVariant(u"inf"_s) << kUk << false << 0.0;
    }

    void numberFromValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QLocale, locale);
        QFETCH(bool, isNumber);
        QFETCH(double, number);
        const std::optional<double> n = rp::report::numberFromValue(value, locale);
        QCOMPARE(n.has_value(), isNumber);
        // The number is compared only when one is expected, since dereferencing an empty optional
        // is undefined.
        if (isNumber)
            QCOMPARE(*n, number);
    }

    void moneyText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");

        // Ukrainian output groups with a no-break space and uses a comma decimal. The amount is
        // rounded to two places, so 1234567.891 shows 567,89 and -0.004 shows 0,00 without a minus
        // sign.
        QTest::newRow("grouped, two decimals") << 39240.0 << kUk << u"39"_s + kNbsp + u"240,00"_s;
        QTest::newRow("millions") << 1234567.891 << kUk << u"1"_s + kNbsp + u"234"_s + kNbsp + u"567,89"_s;
        QTest::newRow("small") << 5.5 << kUk << u"5,50"_s;
        QTest::newRow("english") << 39240.5 << kEn << u"39,240.50"_s;
        QTest::newRow("no negative zero") << -0.004 << kUk << u"0,00"_s;
        QTest::newRow("negative") << -12.5 << kUk << u"-12,50"_s;
    }

    void moneyText()
    {
        QFETCH(double, amount);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(rp::report::moneyText(amount, locale), text);
    }
};

QTEST_APPLESS_MAIN(TstTextFunctions)
#include "tst_textfunctions.moc"
