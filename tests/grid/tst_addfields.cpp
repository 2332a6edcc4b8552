/*
 * Exercises TAddFields, a list of name=value lines held as CR LF text, and TAddFieldsList, a list
 * of such lists. EncodeValue puts a value with line breaks on one line, DecodeValue reads it back,
 * and text that is already encoded nests one level deeper. Past the deepest level, or on a bad
 * sequence, EGridError is thrown and the line is left as it was. Other tests cover names matched
 * without case, typed getters and setters under two locales, day serials, font descriptions and
 * saving a list to a file. typedValues changes the shared rp::Formats locale, so cleanup restores
 * the comma locale after every test.
 */
#include "grid/addfields.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// Ukrainian formats use a decimal comma and UK English a decimal point; typedValues runs each row
// under both.
const QLocale kComma(QLocale::Ukrainian, QLocale::Ukraine);
const QLocale kPoint(QLocale::English, QLocale::UnitedKingdom);

// Every line break as CR LF: what decoding gives back for any break.
QString crlf(const QString &text)
{
    QString out;
    // For example "a\rb\nc" becomes "a\r\nb\r\nc", while "a\r\nb" stays as it is.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            out += u"\r\n"_s;
            // A CR directly followed by LF is one break, so the LF is skipped; otherwise "\r\n"
            // would turn into two breaks.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

class TstAddFields : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so the locale set by typedValues does not leak into the
    // tests that follow.
    void cleanup() { rp::Formats::setLocale(kComma); }

    void encoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("decoded");
        // Columns: the raw value, its one-line encoding, and what decoding gives back. A lone CR,
        // a lone LF and a pair all encode the same way, so each comes back as CR LF.
        QTest::newRow("two lines") << u"a\r\nb"_s << u"a¤ b"_s << u"a\r\nb"_s;
        QTest::newRow("lone CR") << u"\rx"_s << u"¤ x"_s << u"\r\nx"_s;
        QTest::newRow("lone LF") << u"a\nb"_s << u"a¤ b"_s << u"a\r\nb"_s;
        QTest::newRow("break at the end") << u"a\r\n"_s << u"a¤ "_s << u"a\r\n"_s;
        QTest::newRow("plain") << u"Київ, вул. Хрещатик 1"_s << u"Київ, вул. Хрещатик 1"_s << u"Київ, вул. Хрещатик 1"_s;
        // A value that is itself encoded text goes one level deeper and
        // comes back as that encoded text.
        QTest::newRow("encoded once") << u"a¤ b"_s << u"a©!b"_s << u"a¤ b"_s;
        QTest::newRow("encoded twice") << u"a©!b"_s << u"a©\"b"_s << u"a©!b"_s;
        QTest::newRow("encoded and raw break") << u"a¤ b\r\nc"_s << u"a©!b¤ c"_s << u"a¤ b\r\nc"_s;
        // The marker without its blank encodes one level up, like "a¤ b" above, so decoding gives
        // the marker with a blank after it: "x¤y" reads back as "x¤ y".
        QTest::newRow("marker without blank") << u"x¤y"_s << u"x©!y"_s << u"x¤ y"_s;
    }
    void encoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QFETCH(QString, decoded);
        // The free functions and TAddFields must agree: SetValues stores the encoded value after
        // "name=" on a line ended by CR LF, and Values decodes it.
        QCOMPARE(EncodeValue(value), encoded);
        QCOMPARE(DecodeValue(encoded), decoded);
        TAddFields f;
        f.SetValues(u"notes"_s, value);
        QCOMPARE(f.Text(), u"notes="_s + encoded + u"\r\n"_s);
        QCOMPARE(f.Values(u"notes"_s), decoded);
    }

    void encodingErrors_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // A marker as the last character has nothing after it to form a break sequence.
        QTest::newRow("marker at the end") << u"сума¤"_s << u"Погана #13#10 послідовність"_s;
        // The character after the nest marker is already at byte 160, the top level, so no further
        // level can be written.
        QTest::newRow("nested past byte 160") << (u"a©"_s + QChar(0x00A0) + u"b"_s) << u"Забагато вложень"_s;
        QTest::newRow("letter after nest marker") << u"©Фірма"_s << u"Забагато вложень"_s;
        // Nested, these would read back as other text: "© " as an encoded
        // break, the others with their line breaks taken apart.
        QTest::newRow("blank after nest marker") << u"Nokia © 2012"_s << u"Погана #13#10 послідовність"_s;
        QTest::newRow("line break after nest marker") << u"©\r\nx"_s << u"Погана #13#10 послідовність"_s;
        QTest::newRow("tab after nest marker") << u"©\tx"_s << u"Погана #13#10 послідовність"_s;
        QTest::newRow("form feed after nest marker, nested once more") << u"©\x0c¤ ¤ ¤ "_s
                                                                        << u"Погана #13#10 послідовність"_s;
    }
    void encodingErrors()
    {
        QFETCH(QString, value);
        QFETCH(QString, message);
        TAddFields f;
        f.SetValues(u"client"_s, u"Петренко"_s);
        // The valid text is kept so the test can show that a failed SetValues leaves the old line
        // exactly as it was.
        const QString before = f.Text();
        try {
            f.SetValues(u"client"_s, value);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(f.Text(), before);
    }

    // Each level moves the character after "©" one Windows-1251 byte up, from
    // '!' to byte 160 at most: 129 levels fit, the 130th does not.
    void deepestNesting()
    {
        const QString value = u"рядок 1\r\nрядок 2"_s;
        QStringList levels{value};
        // levels[0] is the raw value and levels[i] is that value encoded i times, so levels[129]
        // is the deepest level that still fits.
        for (int i = 0; i < 129; ++i)
            levels << EncodeValue(levels.last());
        QVERIFY_THROWS_EXCEPTION(EGridError, EncodeValue(levels.last()));
        // Decoding walks back down one level at a time. At i equal to 1 it reaches the raw value
        // exactly, because that value already uses CR LF.
        for (int i = 129; i > 0; --i)
            QCOMPARE(DecodeValue(levels[i]), levels[i - 1]);
    }

    // Random texts with line breaks, blanks, '!' and Cyrillic, nested up to
    // six levels: every level decodes back exactly, every value stays on
    // its line.
    void randomNesting()
    {
        // A fixed seed makes every run check the same 2000 texts.
        std::mt19937 rng(20080101);
        // Besides Cyrillic, the alphabet holds the characters the format cares about: blank, '!'
        // and '"' from encoded forms, '=' from the line syntax, and CR and LF.
        const QString alphabet = u"ab !\"#Яя01=\r\n"_s;
        for (int round = 0; round < 2000; ++round) {
            QString raw;
            const int len = int(rng() % 12);
            for (int i = 0; i < len; ++i)
                raw += alphabet[int(rng() % alphabet.size())];
            QStringList levels{raw};
            const int depth = 1 + int(rng() % 6);
            for (int d = 0; d < depth; ++d) {
                const QString enc = EncodeValue(levels.last());
                // An encoded value must never hold CR or LF, or it would split its name=value line
                // in two.
                QVERIFY(!enc.contains(u'\r') && !enc.contains(u'\n'));
                levels << enc;
            }
            for (int d = depth; d > 1; --d)
                QCOMPARE(DecodeValue(levels[d]), levels[d - 1]);
            QCOMPARE(DecodeValue(levels[1]), crlf(raw));

            // Round trip through Text and SetText with a nested value between two plain ones. A
            // count of 3 shows that no value spilled onto an extra line.
            TAddFields f;
            f.SetValues(u"a"_s, raw);
            f.SetValues(u"b"_s, levels.last());
            f.SetValues(u"c"_s, u"end"_s);
            TAddFields copy;
            copy.SetText(f.Text());
            QCOMPARE(copy.Count(), 3);
            QCOMPARE(copy.Values(u"a"_s), crlf(raw));
            // SetValues encoded the nested value once more and Values decodes it once, so it comes
            // back at the level it was given.
            QCOMPARE(copy.Values(u"b"_s), levels.last());
            QCOMPARE(copy.Values(u"c"_s), u"end"_s);
        }
    }

    void names()
    {
        TAddFields f;
        // SetText splits on CR LF, lone LF and lone CR alike. The line without '=' still counts as
        // one of the 4 lines.
        f.SetText(u"note without name\r\nclient=Іваненко\nCLIENT=second\rtelefon=+380 44 000"_s);
        QCOMPARE(f.Count(), 4);
        // Names match without case, and where two lines share a name, the first one answers.
        QCOMPARE(f.Values(u"CLIENT"_s), u"Іваненко"_s);
        QCOMPARE(f.Values(u"Telefon"_s), u"+380 44 000"_s);
        QCOMPARE(f.Values(u"adres"_s), QString());
        f.SetValues(u"Client"_s, u"Сидоренко"_s); // replaces the first line of the name
        // Text writes every break as CR LF, and the replaced line takes the spelling of the name
        // given to SetValues.
        QCOMPARE(f.Text(), u"note without name\r\nClient=Сидоренко\r\nCLIENT=second\r\ntelefon=+380 44 000\r\n"_s);
        // An empty value for a new name still appends a line, with nothing after '='.
        f.SetValues(u"adres"_s, QString());
        QCOMPARE(f.Lines().last(), u"adres="_s);
        TAddFields g;
        g.Assign(f);
        QCOMPARE(g.Text(), f.Text());
    }

    void typedValues_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<double>("floatValue");
        QTest::addColumn<bool>("boolValue");
        for (const QLocale &loc : {kComma, kPoint}) {
            const QString tag = loc == kComma ? u" [comma]"_s : u" [point]"_s;
            // Expected results are the same under both locales: "12,50 грн" and "12.50" both read
            // as 12.5. IntValue reads only the leading integer, so "12,50" gives 12, "-5x" gives
            // -5, and text that does not start with a number gives 0.
            QTest::newRow(qPrintable(u"amount with currency"_s + tag)) << loc << u"12,50 грн"_s << 12 << 12.5 << false;
            QTest::newRow(qPrintable(u"point decimal"_s + tag)) << loc << u"12.50"_s << 12 << 12.5 << false;
            QTest::newRow(qPrintable(u"negative"_s + tag)) << loc << u"-5x"_s << -5 << -5.0 << false;
            QTest::newRow(qPrintable(u"word first"_s + tag)) << loc << u"abc12"_s << 0 << 0.0 << false;
            // BoolValue is true for "1", "Так" and "true", while the two words read as 0 when
            // taken as numbers.
            QTest::newRow(qPrintable(u"one"_s + tag)) << loc << u"1"_s << 1 << 1.0 << true;
            QTest::newRow(qPrintable(u"так"_s + tag)) << loc << u"Так"_s << 0 << 0.0 << true;
            QTest::newRow(qPrintable(u"TRUE"_s + tag)) << loc << u"true"_s << 0 << 0.0 << true;
            QTest::newRow(qPrintable(u"stray minus"_s + tag)) << loc << u"-.-"_s << 0 << 0.0 << false;
        }
    }
    void typedValues()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, value);
        QFETCH(int, intValue);
        QFETCH(double, floatValue);
        QFETCH(bool, boolValue);
        rp::Formats::setLocale(locale);
        TAddFields f;
        f.SetValues(u"vartist"_s, value);
        QCOMPARE(f.IntValue(u"vartist"_s), intValue);
        QCOMPARE(f.FloatValue(u"vartist"_s), floatValue);
        QCOMPARE(f.BoolValue(u"vartist"_s), boolValue);
        // A name with no line gives 0, 0.0 and false rather than an error.
        QCOMPARE(f.IntValue(u"missing"_s), 0);
        QCOMPARE(f.FloatValue(u"missing"_s), 0.0);
        QCOMPARE(f.BoolValue(u"missing"_s), false);
    }

    void setters()
    {
        TAddFields f;
        // Each setter appends a name=value line in call order, and booleans are written as 1 and
        // 0.
        f.SetInt(u"n"_s, -42);
        f.SetBool(u"ok"_s, true);
        f.SetBool(u"no"_s, false);
        QCOMPARE(f.Text(), u"n=-42\r\nok=1\r\nno=0\r\n"_s);
    }

    void dateValue()
    {
        TAddFields f;
        f.SetValues(u"d1"_s, u"01.02.2008"_s);
        // Dashes parse like dots, and a time of day adds the fraction to the day serial.
        f.SetValues(u"d2"_s, u"01-02-2008 13:14:15"_s);
        f.SetValues(u"short"_s, u"1.2.08"_s);
        f.SetValues(u"bad"_s, u"не дата!"_s);
        QCOMPARE(f.DateValue(u"d1"_s), rp::toDaySerial(QDate(2008, 2, 1)));
        QCOMPARE(f.DateValue(u"d2"_s), rp::toDaySerial(QDateTime(QDate(2008, 2, 1), QTime(13, 14, 15))));
        // A two-digit year gives 0, as a missing name does, while text that is no date at all
        // throws EConvertError.
        QCOMPARE(f.DateValue(u"short"_s), 0.0);
        QCOMPARE(f.DateValue(u"missing"_s), 0.0);
        QVERIFY_THROWS_EXCEPTION(EConvertError, f.DateValue(u"bad"_s));
    }

    void fonts()
    {
        TAddFields f;
        TFontDesc font;
        font.Name = u"Arial"_s;
        font.Size = 10;
        font.Color = -2147483640; // a system colour
        font.Bold = font.Underline = font.StrikeOut = true;
        f.SetFont(u"title"_s, font);
        // A font is stored as one value: name, size and colour separated by '|', then the style
        // flags.
        QCOMPARE(f.Values(u"title"_s), u"Arial|10|-2147483640|fsBold fsUnderlinefsStrikeout"_s);
        TFontDesc back;
        f.GetFont(u"title"_s, back);
        QCOMPARE(back, font);
        TFontDesc untouched;
        untouched.Name = u"Tahoma"_s;
        // GetFont on a missing name leaves every field of the given description as it was.
        f.GetFont(u"missing"_s, untouched);
        QCOMPARE(untouched.Name, u"Tahoma"_s);
    }

    void list()
    {
        TAddFieldsList list;
        TAddFields first;
        // This name holds a break, so it must be encoded for its property list to stay on one line
        // of the list text.
        first.SetValues(u"name"_s, u"Звіт\r\nпо точках"_s);
        first.SetValues(u"format"_s, u"xlsx"_s);
        list.Add(first);
        TAddFields second;
        second.SetValues(u"name"_s, u"Інше"_s);
        list.Add(second);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Text().count(u"\r\n"_s), 2); // one line per property list

        list.Items(1)->SetValues(u"format"_s, u"dbf"_s); // written back at once
        // IndexOfValue matches the value without case and returns the position of the property
        // list.
        QCOMPARE(list.IndexOfValue(u"format"_s, u"DBF"_s), 1);

        QTemporaryDir dir;
        const QString file = dir.filePath(u"export.txt"_s);
        list.SaveToFile(file);
        TAddFieldsList loaded;
        loaded.LoadFromFile(file);
        QCOMPARE(loaded.Count(), 2);
        QCOMPARE(loaded.Items(0)->Values(u"name"_s), u"Звіт\r\nпо точках"_s);
        QCOMPARE(loaded.Items(1)->Values(u"format"_s), u"dbf"_s);
        // After Delete(0) the former second list is item 0, and writes through it still reach its
        // line in the list text.
        loaded.Delete(0);
        loaded.Items(0)->SetValues(u"name"_s, u"Перше"_s); // still linked to its moved line
        QCOMPARE(loaded.Count(), 1);
        QVERIFY(loaded.Text().startsWith(u"name=Перше"_s));
        // An index past the end gives nullptr, and loading a missing file throws EGridError.
        QCOMPARE(loaded.Items(5), nullptr);
        QVERIFY_THROWS_EXCEPTION(EGridError, loaded.LoadFromFile(dir.filePath(u"missing.txt"_s)));
    }
};

QTEST_APPLESS_MAIN(TstAddFields)
#include "tst_addfields.moc"
