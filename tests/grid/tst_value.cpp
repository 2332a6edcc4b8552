#include "grid/value.h"
#include "grid/valuelists.h"
#include "grid/win1251.h"
#include "platform/formats.h"

#include <QDateTime>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// The two workstation kinds the conversions must serve: decimal comma with
// dd.MM.yyyy dates, and decimal point with dd/MM/yyyy dates.
const QLocale kComma(QLocale::Ukrainian, QLocale::Ukraine);
const QLocale kPoint(QLocale::English, QLocale::UnitedKingdom);

// "{s}" stands for the decimal separator, "{d}" for the date separator.
QString localized(QString text)
{
    // The separators come from rp::Formats, not from the QLocale in the data row, so the result is
    // right only after the test has called rp::Formats::setLocale with that row's locale.
    text.replace(u"{s}"_s, QString(rp::Formats::decimalSeparator()));
    text.replace(u"{d}"_s, QString(rp::Formats::dateSeparator()));
    return text;
}

// Only its address is used in this file, as a non-null TObjectRef, so an object cell can count as
// holding an object without a real object behind it.
int g_someObject;

// One cell of each type, and a handle aimed at the one of the asked type.
struct Cells
{
    QString s;
    qint32 i = 0;
    double f = 0;
    bool b = false;
    double d = 0;
    TObjectRef o = nullptr;
    qint64 l = 0;

    // The date cell is a double like the float cell, so it passes vtDate to Aim; that is how the
    // handle knows to treat it as a date, as the date rows expect.
    void aim(TValue &v, TVAValueType t)
    {
        switch (t) {
        case vtString: v.Aim(&s); break;
        case vtInteger: v.Aim(&i); break;
        case vtFloat: v.Aim(&f); break;
        case vtBoolean: v.Aim(&b); break;
        case vtDate: v.Aim(&d, vtDate); break;
        case vtObject: v.Aim(&o); break;
        case vtInt64: v.Aim(&l); break;
        }
    }
    // Objects are given as a bool: held (some object) or not.
    void store(TVAValueType t, const QVariant &raw)
    {
        switch (t) {
        case vtString: s = raw.toString(); break;
        case vtInteger: i = raw.toInt(); break;
        case vtFloat: f = raw.toDouble(); break;
        case vtBoolean: b = raw.toBool(); break;
        case vtDate: d = raw.toDouble(); break;
        // A true raw value stores the address of g_someObject and a false one stores null, which
        // matches raw(): it reports only whether a pointer is held.
        case vtObject: o = raw.toBool() ? &g_someObject : nullptr; break;
        case vtInt64: l = raw.toLongLong(); break;
        }
    }
    // Returns the cell in the same shape that store takes, so setters can compare the cell after a
    // SetAs* call against a plain QVariant; the empty QVariant at the end is reached only for a
    // type outside the switch.
    QVariant raw(TVAValueType t) const
    {
        switch (t) {
        case vtString: return s;
        case vtInteger: return i;
        case vtFloat: return f;
        case vtBoolean: return b;
        case vtDate: return d;
        case vtObject: return o != nullptr;
        case vtInt64: return l;
        }
        return {};
    }
};

// Maps an accessor name from a data row to the matching TValue getter. An unknown name gives an
// invalid QVariant, whose meta type then fails the type check in compareTyped.
QVariant get(TValue &v, const QString &accessor)
{
    if (accessor == u"AsString"_s)
        return v.AsString();
    if (accessor == u"AsInteger"_s)
        return v.AsInteger();
    if (accessor == u"AsFloat"_s)
        return v.AsFloat();
    if (accessor == u"AsDate"_s)
        return v.AsDate();
    if (accessor == u"AsBoolean"_s)
        return v.AsBoolean();
    if (accessor == u"AsInt64"_s)
        return v.AsInt64();
    return {};
}

// Text input goes through localized first, so a row written with {s} or {d} reaches SetAsString
// with the current locale's separators. An unknown accessor sets nothing, and setters would catch
// that because OnChange would then fire zero times.
void set(TValue &v, const QString &accessor, const QVariant &x)
{
    if (accessor == u"AsString"_s)
        v.SetAsString(localized(x.toString()));
    else if (accessor == u"AsInteger"_s)
        v.SetAsInteger(x.toInt());
    else if (accessor == u"AsFloat"_s)
        v.SetAsFloat(x.toDouble());
    else if (accessor == u"AsDate"_s)
        v.SetAsDate(x.toDouble());
    else if (accessor == u"AsBoolean"_s)
        v.SetAsBoolean(x.toBool());
    else if (accessor == u"AsInt64"_s)
        v.SetAsInt64(x.toLongLong());
}

// Same type and same value; texts after placing the locale's separators.
void compareTyped(const QVariant &actual, QVariant expected)
{
    if (expected.typeId() == QMetaType::QString)
        expected = localized(expected.toString());
    // The meta types are checked first because QVariant equality compares numbers across types;
    // without this check a getter returning a double where qint32(2) is expected would still pass.
    // This is why the rows wrap their expectations in qint32 or qint64.
    QCOMPARE(actual.metaType(), expected.metaType());
    QCOMPARE(actual, expected);
}

// Each call adds two rows whose names end in " [comma]" and " [point]". The locale goes into the
// first column, so each _data function declares locale first and its row lambda appends the
// remaining columns in the declared order.
void addForBothLocales(const char *name, const std::function<void(QTestData &)> &row)
{
    for (const QLocale *loc : {&kComma, &kPoint}) {
        QTestData &d = QTest::newRow(qPrintable(QString::fromLatin1(name) + (loc == &kComma ? u" [comma]"_s : u" [point]"_s)));
        d << *loc;
        row(d);
    }
}

} // namespace

class TstValue : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a test that switched to the point locale cannot affect
    // the locale seen by later tests that never set one.
    void cleanup() { rp::Formats::setLocale(kComma); }

    void getters_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QVariant>("expected");
        // The cell type travels as int because the column is declared int; getters casts it back
        // to TVAValueType.
        auto row = [](const char *name, TVAValueType t, QVariant stored, const char *acc, QVariant expected) {
            addForBothLocales(name, [=](QTestData &d) { d << int(t) << stored << QString::fromLatin1(acc) << expected; });
        };
        // Text cells: forgiving numbers, strict int64, words for booleans.
        row("text to integer keeps first minus", vtString, u" -12x3 "_s, "AsInteger", qint32(-123));
        row("text to integer drops point", vtString, u"12.5"_s, "AsInteger", qint32(125));
        row("text to float, comma", vtString, u"12,5"_s, "AsFloat", 12.5);
        // A slash is taken as a decimal separator just like the comma.
        row("text to float, slash", vtString, u"12/5"_s, "AsFloat", 12.5);
        // A second separator means the text is not a number; the getter then returns 0.0 instead
        // of raising an error, unlike TextToFloat further down.
        row("text to float, two separators", vtString, u"1.2.3"_s, "AsFloat", 0.0);
        row("text to date, number text", vtString, u"39448"_s, "AsDate", 39448.0);
        // {d} becomes the locale's date separator, so the same date text parses to serial 39448 in
        // both locales, the same value as the number text in the row above.
        row("text to date, date text", vtString, u"01{d}01{d}2008"_s, "AsDate", 39448.0);
        row("text to date, garbage", vtString, u"вчора"_s, "AsDate", 0.0);
        row("text to date, empty", vtString, QString(), "AsDate", 0.0);
        row("text to boolean, так upper", vtString, u"ТАК"_s, "AsBoolean", true);
        row("text to boolean, True", vtString, u"True"_s, "AsBoolean", true);
        row("text to boolean, other word", vtString, u"yes"_s, "AsBoolean", false);
        // AsInt64 does not skip blanks, so "1 000" gives 0, whereas the setters rows show an
        // integer cell reading the same text as 1000.
        row("text to int64, blanks are not digits", vtString, u"1 000"_s, "AsInt64", qint64(0));
        row("text to int64, signed", vtString, u"-9000000000"_s, "AsInt64", qint64(-9000000000));
        // Integer cells.
        row("integer to text", vtInteger, -5, "AsString", u"-5"_s);
        // From an integer cell only exactly 1 reads as true; 2 reads as false.
        row("integer 2 is not true", vtInteger, 2, "AsBoolean", false);
        row("integer 1 is true", vtInteger, 1, "AsBoolean", true);
        row("integer to int64 sign-extends", vtInteger, -7, "AsInt64", qint64(-7));
        // Float cells: round half to even, 64-bit wrap to 32.
        row("float 2.5 rounds to 2", vtFloat, 2.5, "AsInteger", qint32(2));
        row("float 3.5 rounds to 4", vtFloat, 3.5, "AsInteger", qint32(4));
        row("float -2.5 rounds to -2", vtFloat, -2.5, "AsInteger", qint32(-2));
        // 4294967297 is 2^32 + 1; keeping the low 32 bits leaves 1.
        row("float keeps low 32 bits", vtFloat, 4294967297.0, "AsInteger", qint32(1));
        // A float outside the qint64 range gives 0 rather than wrapping around.
        row("float beyond int64 is 0", vtFloat, 1e30, "AsInt64", qint64(0));
        row("float to text", vtFloat, 12.5, "AsString", u"12{s}5"_s);
        row("float to text, exponent", vtFloat, 1e20, "AsString", u"1E20"_s);
        // These rows, and the boolean setter rows, fit rounding half to even and then comparing
        // with 1: 0.5 rounds to 0 (false), 1.4 to 1 (true), 0.6 to 1 (true) and 1.5 to 2 (false).
        row("float 0.5 is not true", vtFloat, 0.5, "AsBoolean", false);
        row("float 1.4 is true", vtFloat, 1.4, "AsBoolean", true);
        // Boolean, date, object, int64 cells.
        row("boolean to text", vtBoolean, true, "AsString", u"1"_s);
        row("boolean to float", vtBoolean, true, "AsFloat", 1.0);
        // A date reads as text in the form of its serial number, not a formatted date; a
        // time-of-day fraction is written with the locale's decimal separator.
        row("date to text is the serial", vtDate, 39448.0, "AsString", u"39448"_s);
        row("date with time to text", vtDate, 39448.5, "AsString", u"39448{s}5"_s);
        row("date to integer", vtDate, 39448.5, "AsInteger", qint32(39448));
        // A held object reads as the text "object" and as the number 1; an empty cell reads as an
        // empty string.
        row("object held to text", vtObject, true, "AsString", u"object"_s);
        row("no object to text", vtObject, false, "AsString", QString());
        row("object to float", vtObject, true, "AsFloat", 1.0);
        row("object to date", vtObject, true, "AsDate", 0.0);
        row("object to int64", vtObject, true, "AsInt64", qint64(1));
        // 5000000000 - 4294967296 = 705032704, the value left in the low 32 bits.
        row("int64 low 32 bits", vtInt64, qint64(5000000000), "AsInteger", qint32(705032704));
        row("int64 to text", vtInt64, qint64(5000000000), "AsString", u"5000000000"_s);
        row("int64 1 is true", vtInt64, qint64(1), "AsBoolean", true);
    }
    // Sets the row's locale, localizes any stored text so that placeholders in date or number
    // texts match it, stores the raw value, aims a fresh handle at the cell and compares the
    // accessor's result by type and value.
    void getters()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, type);
        QFETCH(QVariant, stored);
        QFETCH(QString, accessor);
        QFETCH(QVariant, expected);
        rp::Formats::setLocale(locale);
        if (stored.typeId() == QMetaType::QString)
            stored = QVariant(localized(stored.toString()));
        Cells cells;
        cells.store(TVAValueType(type), stored);
        TValue v;
        cells.aim(v, TVAValueType(type));
        compareTyped(get(v, accessor), expected);
    }

    void setters_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected"); // raw cell afterwards
        auto row = [](const char *name, TVAValueType t, const char *acc, QVariant input, QVariant expected) {
            addForBothLocales(name, [=](QTestData &d) { d << int(t) << QString::fromLatin1(acc) << input << expected; });
        };
        // These rows write through one accessor into a cell of another type and check the raw cell
        // afterwards; for example, true written into a text cell becomes "1".
        row("text from boolean", vtString, "AsBoolean", true, u"1"_s);
        // 0.1 written into a text cell comes out as "0{s}1", using the locale's separator.
        row("text from float", vtString, "AsFloat", 0.1, u"0{s}1"_s);
        row("text from date", vtString, "AsDate", 39448.0, u"39448"_s);
        row("text from int64", vtString, "AsInt64", qint64(-5000000000), u"-5000000000"_s);
        row("integer from messy text", vtInteger, "AsString", u" -12x3 "_s, -123);
        row("integer from decimal text", vtInteger, "AsString", u"12.5"_s, 125);
        // An integer cell parses text in the same forgiving way as AsInteger, so blanks used for
        // grouping are skipped: "1 000" becomes 1000.
        row("integer from grouped text", vtInteger, "AsString", u"1 000"_s, 1000);
        row("integer from float 2.5", vtInteger, "AsFloat", 2.5, 2);
        row("integer from float 3.5", vtInteger, "AsFloat", 3.5, 4);
        row("integer from int64 low bits", vtInteger, "AsInt64", qint64(5000000000), 705032704);
        row("float from comma text", vtFloat, "AsString", u"12,5"_s, 12.5);
        row("float from point text", vtFloat, "AsString", u"12.5"_s, 12.5);
        row("float from slash text", vtFloat, "AsString", u"12/5"_s, 12.5);
        row("float from two separators", vtFloat, "AsString", u"1.2.3"_s, 0.0);
        row("boolean from так", vtBoolean, "AsString", u"Так"_s, true);
        row("boolean from other word", vtBoolean, "AsString", u"ні"_s, false);
        row("boolean from integer 2", vtBoolean, "AsInteger", 2, false);
        row("boolean from float 0.6", vtBoolean, "AsFloat", 0.6, true);
        row("boolean from float 1.5", vtBoolean, "AsFloat", 1.5, false);
        row("date from date text", vtDate, "AsString", u"01{d}01{d}2008"_s, 39448.0);
        // 12:00:00 is half a day, so the serial gains .5.
        row("date from date and time", vtDate, "AsString", u"01{d}01{d}2008 12:00:00"_s, 39448.5);
        row("date from empty text", vtDate, "AsString", QString(), 0.0);
        // A date cell set from the text "39448" gets 0, even though AsDate on a text cell holding
        // "39448" returns 39448: writing a date needs date text.
        row("date from serial text is no date", vtDate, "AsString", u"39448"_s, 0.0);
        // Object cells start out holding an object (see setters). Empty text, 0 or false clears
        // them, while other text or a nonzero number leaves them as they are.
        row("object cleared by empty text", vtObject, "AsString", QString(), false);
        row("object kept by other text", vtObject, "AsString", u"x"_s, true);
        row("object cleared by float 0", vtObject, "AsFloat", 0.0, false);
        row("object kept by float 1", vtObject, "AsFloat", 1.0, true);
        row("object cleared by false", vtObject, "AsBoolean", false, false);
        // Writing to an int64 cell is strict like AsInt64: a blank inside the digits gives 0.
        row("int64 strict text", vtInt64, "AsString", u"1 000"_s, qint64(0));
        row("int64 clean text", vtInt64, "AsString", u"-123"_s, qint64(-123));
        row("int64 from float", vtInt64, "AsFloat", 2.5, qint64(2));
        row("int64 from integer", vtInt64, "AsInteger", -1, qint64(-1));
    }
    // Writes through one accessor and checks the raw cell. Every set must fire OnChange exactly
    // once with the handle itself as sender, even when the cell keeps its value, as in the row
    // "object kept by other text".
    void setters()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, type);
        QFETCH(QString, accessor);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        rp::Formats::setLocale(locale);
        Cells cells;
        // Object cells start out held so that the clearing rows can show a change; every other
        // cell starts empty or at zero, because an invalid QVariant converts to those.
        cells.store(TVAValueType(type), type == vtObject ? QVariant(true) : QVariant());
        TValue v;
        cells.aim(v, TVAValueType(type));
        int changes = 0;
        v.OnChange = [&](TValue *sender) {
            QCOMPARE(sender, &v);
            ++changes;
        };
        set(v, accessor, input);
        compareTyped(cells.raw(TVAValueType(type)), expected);
        QCOMPARE(changes, 1);
    }

    // A TValue built with only a type and never aimed is a dummy. Every getter returns an empty or
    // zero value and every setter is ignored without firing OnChange. Even unconvertible text
    // given to SetAsVariant raises no error here, whereas in variants an integer cell throws
    // EVariantTypeCastError.
    void dummyValue()
    {
        TValue v(vtInteger);
        bool called = false;
        v.OnChange = [&](TValue *) { called = true; };
        QVERIFY(v.IsDummy());
        QCOMPARE(v.AsString(), QString());
        QCOMPARE(v.AsInteger(), 0);
        QCOMPARE(v.AsFloat(), 0.0);
        QCOMPARE(v.AsBoolean(), false);
        QCOMPARE(v.AsInt64(), 0);
        QCOMPARE(v.AsObject(), nullptr);
        // The dummy's variant is still typed by its constructor type: an int 0, not an invalid
        // QVariant.
        QCOMPARE(v.AsVariant(), QVariant(0));
        v.SetAsString(u"12"_s);
        v.SetAsInteger(5);
        v.SetAsVariant(QVariant(u"not a number"_s)); // no cell: nothing to convert into, no error
        QCOMPARE(v.AsInteger(), 0);
        QVERIFY(!called);
    }

    // Only the low bits select the type: with 0x80 added to the type byte, the handle still
    // reports vtInteger and converts text into the integer cell.
    void topBitOfTypeIgnored()
    {
        qint32 cell = 0;
        TValue v;
        v.Aim(&cell);
        v.SetTypeByte(0x80 | vtInteger);
        v.SetAsString(u"42"_s);
        QCOMPARE(cell, 42);
        QCOMPARE(v.ValueType(), vtInteger);
        QCOMPARE(v.AsString(), u"42"_s);
    }

    // Round trips through QVariant for several cell types.
    void variants()
    {
        QString s;
        qint32 i = 0;
        double d = 39448.25;
        TObjectRef o = &g_someObject;
        TValue v;
        v.Aim(&d, vtDate);
        // 39448.25 is a quarter of a day past the serial 39448, so the QDateTime has the time
        // 06:00.
        QCOMPARE(v.AsVariant(), QVariant(QDateTime(QDate(2008, 1, 1), QTime(6, 0))));
        // The next day at midnight is written back as the whole serial 39449.0.
        v.SetAsVariant(QDateTime(QDate(2008, 1, 2), QTime(0, 0)));
        QCOMPARE(d, 39449.0);
        v.Aim(&o);
        // An object cell's variant is 1 when it holds an object, and setting 0 clears it.
        QCOMPARE(v.AsVariant(), QVariant(1));
        v.SetAsVariant(QVariant(0));
        QCOMPARE(o, nullptr);
        v.Aim(&i);
        // 3.5 rounds half to even, to 4.
        v.SetAsVariant(QVariant(3.5));
        QCOMPARE(i, 4);
        // Text that is no number makes SetAsVariant on an integer cell throw
        // EVariantTypeCastError, and the cell keeps its previous 4.
        QVERIFY_THROWS_EXCEPTION(EVariantTypeCastError, v.SetAsVariant(QVariant(u"abc"_s)));
        QCOMPARE(i, 4);
        v.Aim(&s);
        v.SetAsVariant(QVariant(12));
        QCOMPARE(s, u"12"_s);
    }

    // An integer cell stores an object reference as its integer value: 0x1234 goes in and comes
    // back out as the same pointer. A float cell ignores SetAsObject.
    void objectThroughIntegerCell()
    {
        qint32 i = 0;
        TValue v;
        v.Aim(&i);
        v.SetAsObject(reinterpret_cast<TObjectRef>(quintptr(0x1234)));
        QCOMPARE(i, 0x1234);
        QCOMPARE(v.AsObject(), reinterpret_cast<TObjectRef>(quintptr(0x1234)));
        double f = 1.5;
        v.Aim(&f);
        v.SetAsObject(&g_someObject); // no meaning for a float cell: left alone
        QCOMPARE(f, 1.5);
    }

    // TConvertValue stores an integer but can show it as another type through a pair of
    // converters.
    void convertValue()
    {
        qint32 id = 5;
        TConvertValue v(vtInteger);
        v.Aim(&id);
        v.SetDisplayType(vtString);
        QCOMPARE(v.AsString(), QString()); // shown as text but no converter
        v.SetAsString(u"7"_s);
        QCOMPARE(id, 5);
        v.SetToDisplay([](const QVariant &x) { return QVariant(u"модель "_s + x.toString()); });
        // mid(7) skips the seven characters of the prefix "модель " (six letters and a blank) that
        // ToDisplay adds, so "модель 9" is written as 9.
        v.SetFromDisplay([](const QVariant &x) { return QVariant(x.toString().mid(7).toInt()); });
        QCOMPARE(v.AsString(), u"модель 5"_s);
        v.SetAsString(u"модель 9"_s);
        QCOMPARE(id, 9);
        // AsInteger reads the stored integer, not the display form.
        QCOMPARE(v.AsInteger(), 9);
        v.SetDisplayType(vtInteger); // shown as stored: plain conversions again
        QCOMPARE(v.AsString(), u"9"_s);
        // Once the display type matches the stored type, the usual forgiving text-to-integer parse
        // is used, so "12x" becomes 12.
        v.SetAsString(u"12x"_s);
        QCOMPARE(id, 12);
    }

    // Rows whose ok is false expect TextToFloat to throw EConvertError; the AsFloat getter instead
    // turns the same texts into 0.0.
    void textToFloat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        auto row = [](const char *name, QString text, bool ok, double expected) {
            addForBothLocales(name, [=](QTestData &d) { d << text << ok << expected; });
        };
        row("comma", u"12,5"_s, true, 12.5);
        row("point", u"12.5"_s, true, 12.5);
        // A slash, a colon or an apostrophe can each stand for the decimal separator, as the row
        // below shows with "-1'5".
        row("slash, colon, quote", u"12/5"_s, true, 12.5);
        row("apostrophe and minus", u"-1'5"_s, true, -1.5);
        row("grouped with blank", u"1 234,5"_s, true, 1234.5);
        // Blanks and trailing letters are skipped, so "1 234,5" reads as 1234.5 and "12 грн" reads
        // as 12.
        row("currency word", u"12 грн"_s, true, 12.0);
        row("leading separator", u"-,5"_s, true, -0.5);
        row("trailing separator", u"5."_s, true, 5.0);
        // TextToFloat does not trim first, so a minus after a leading blank is dropped: " -5"
        // gives 5. TextToInteger trims first and keeps the minus in "  -12x3 ".
        row("minus after a blank is dropped", u" -5"_s, true, 5.0);
        row("lone minus", u"-"_s, true, 0.0);
        // Empty text and a lone minus give 0, while "abc" and a lone "," throw.
        row("empty", QString(), true, 0.0);
        row("two separators", u"1.2.3"_s, false, 0.0);
        row("no digits", u"abc"_s, false, 0.0);
        row("separator only", u","_s, false, 0.0);
    }
    // The check depends only on the text, so the same outcome is expected under both locales.
    void textToFloat()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        rp::Formats::setLocale(locale);
        if (ok)
            QCOMPARE(TextToFloat(text), expected);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, TextToFloat(text));
    }

    void textToInteger_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        auto row = [](const char *name, QString text, int expected) {
            addForBothLocales(name, [=](QTestData &d) { d << text << expected; });
        };
        row("trimmed, first minus kept", u"  -12x3 "_s, -123);
        row("decimal point dropped", u"12.5"_s, 125);
        row("decimal comma dropped", u"12,5"_s, 125);
        row("grouped", u"1 234"_s, 1234);
        // A minus counts only as the first character: in "x-5" it is dropped, and in "--5" the
        // first minus is kept and the second dropped.
        row("minus not first", u"x-5"_s, 5);
        row("second minus dropped", u"--5"_s, -5);
        row("lone minus", u"-"_s, 0);
        row("blanks only", u"   "_s, 0);
        row("largest", u"2147483647"_s, 2147483647);
        row("smallest", u"-2147483648"_s, std::numeric_limits<int>::min());
        // One past the qint32 maximum gives 0 rather than wrapping, while both exact limits parse.
        row("overflow", u"2147483648"_s, 0);
    }
    void textToInteger()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(int, expected);
        rp::Formats::setLocale(locale);
        QCOMPARE(TextToInteger(text), expected);
    }

    // These rows have no locale column; isNumberText runs each row under both locales and expects
    // the same answer.
    void isNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("expected");
        QTest::newRow("decimal") << u"12.5"_s << false << true;
        QTest::newRow("blanks around") << u" -12,5 "_s << false << true;
        // A comma before a single point passes, but two commas, a comma after a point, or two
        // points fail.
        QTest::newRow("comma then point") << u"1,2.3"_s << false << true;
        QTest::newRow("two commas") << u"1,2,3"_s << false << false;
        QTest::newRow("comma after point") << u"1.2,3"_s << false << false;
        QTest::newRow("two points") << u"1.2.3"_s << false << false;
        // A minus is allowed only at the start, after surrounding blanks are ignored.
        QTest::newRow("minus inside") << u"5-1"_s << false << false;
        QTest::newRow("letter") << u"12a"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // With digitsOnly set, only digits are allowed, with no blanks or sign, and empty text
        // fails.
        QTest::newRow("digits") << u"0123"_s << true << true;
        QTest::newRow("digits with blank") << u"12 3"_s << true << false;
        QTest::newRow("digits empty") << QString() << true << false;
        QTest::newRow("19 digits") << u"1234567890123456789"_s << true << true;
        // The 19-digit text starting with 9 is rejected even though 9000000000000000000 fits in
        // qint64; the 20-digit row fails as well.
        QTest::newRow("19 digits from 9") << u"9000000000000000000"_s << true << false;
        QTest::newRow("20 digits") << u"12345678901234567890"_s << true << false;
    }
    void isNumberText()
    {
        QFETCH(QString, text);
        QFETCH(bool, digitsOnly);
        QFETCH(bool, expected);
        rp::Formats::setLocale(kPoint);
        QCOMPARE(IsNumberText(text, digitsOnly), expected);
        rp::Formats::setLocale(kComma);
        QCOMPARE(IsNumberText(text, digitsOnly), expected);
    }

    void floatToFixed_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, int decimals, double x, QString expected) {
            addForBothLocales(name, [=](QTestData &d) { d << decimals << x << expected; });
        };
        // Every expectation uses a literal point, not {s}, so in both locales FloatToFixed writes
        // a point.
        row("two decimals", 2, 12.5, u"12.50"_s);
        row("zero", 2, 0.0, u"0.00"_s);
        row("negative rounds", 2, -3.456, u"-3.46"_s);
        // -0.001 rounds to zero at two decimals and is written with no minus sign.
        row("negative to zero has no sign", 2, -0.001, u"0.00"_s);
        // The integer part is never cut short to fit a width.
        row("wider than the field", 3, 123456789.5, u"123456789.500"_s);
        row("no decimals", 0, 7.0, u"7"_s);
    }
    void floatToFixed()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, decimals);
        QFETCH(double, x);
        QFETCH(QString, expected);
        rp::Formats::setLocale(locale);
        QCOMPARE(FloatToFixed(decimals, x), expected);
    }

    // The cells' own float-to-text must write what the workstation formats
    // write everywhere else in the program.
    void floatToTextAgreesWithFormats()
    {
        // The fixed seed gives the same 3000 values on every run, so a failure can be repeated.
        std::mt19937_64 rng(7);
        // The fixed values cover separators, exponent thresholds near 1e15 and 1e-5, double(1.1f)
        // with its long binary expansion, the smallest subnormal and the largest double.
        std::vector<double> values = {12.5, 0.1, 1e20, 1e15, 999999999999999.0, 1e-5, 1.5e-5,
                                      9.99999e-6, 1.1e-4, -3.25, 1234567.0, double(1.1f), 5e-324, 1.7976931348623157e308};
        // Values of up to 15 significant digits; beyond that the digits are
        // a matter of rounding ties, not of the format.
        std::uniform_int_distribution<int> digits(1, 15);
        std::uniform_int_distribution<int> exp(-12, 22);
        for (int i = 0; i < 3000; ++i) {
            const int d = digits(rng);
            // rng() % 10^d lies between 0 and 10^d - 1, so after the +1 the mantissa m runs from 1
            // to 10^d and is never zero; 10^d is exact in a double for d up to 15.
            const qint64 m = qint64(rng() % quint64(std::pow(10.0, d))) + 1;
            // m * 10^(e - d) is at most 10^e, with e between -12 and 22, and the sign alternates
            // from one value to the next.
            values.push_back((i % 2 ? -1 : 1) * double(m) * std::pow(10.0, exp(rng) - d));
        }
        for (const QLocale *loc : {&kComma, &kPoint}) {
            rp::Formats::setLocale(*loc);
            for (double x : values)
                QCOMPARE(FloatToText(x), rp::Formats::floatToText(x));
        }
        // Rounded to 15 digits this is 1E15: never more than 15 digits.
        QCOMPARE(FloatToText(999999999999999.9), u"1E15"_s);
    }

    void valueTypeFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        // Names match regardless of case and accept several aliases per type; an unknown name such
        // as "money" falls back to vtString.
        QTest::newRow("DateTime") << u"DateTime"_s << int(vtDate);
        QTest::newRow("time") << u"time"_s << int(vtDate);
        QTest::newRow("vtInteger") << u"vtInteger"_s << int(vtInteger);
        QTest::newRow("FLOAT") << u"FLOAT"_s << int(vtFloat);
        QTest::newRow("bool") << u"bool"_s << int(vtBoolean);
        QTest::newRow("obj") << u"obj"_s << int(vtObject);
        QTest::newRow("Int64") << u"Int64"_s << int(vtInt64);
        QTest::newRow("unknown") << u"money"_s << int(vtString);
    }
    void valueTypeFromName()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(int(ValueTypeFromName(name)), type);
    }

    // Ukrainian order (ґ after г, і and ї after и) and case ignored.
    void textOrdering()
    {
        QCOMPARE(CompareText(u"їжак"_s, u"ЇЖАК"_s), 0);
        QVERIFY(CompareText(u"Ґанок"_s, u"дах"_s) < 0);
        QVERIFY(CompareText(u"гора"_s, u"ґанок"_s) < 0);
        QVERIFY(CompareText(u"іній"_s, u"Їжак"_s) < 0);
        QVERIFY(CompareText(u"ЯБЛУКО"_s, u"ґава"_s) > 0);
        QString a = u"Ірпінь"_s, b = u"ірпінь"_s;
        TValue va, vb;
        va.Aim(&a);
        vb.Aim(&b);
        // Compare on two string cells uses the same case-insensitive order, so names differing
        // only in case come out equal.
        QCOMPARE(va.Compare(vb), 0);
        double x = 2, y = 10;
        va.Aim(&x);
        vb.Aim(&y);
        // Two float cells compare as numbers: 2 comes before 10.
        QVERIFY(va.Compare(vb) < 0);
    }

    void numberListErrors_data()
    {
        // Each row carries the failing action itself as a std::function, so one test body can run
        // each of them against the same three-item list.
        QTest::addColumn<std::function<void(TIntegerList &)>>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("read past the end") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.Items(3); })
                                           << u"Index out of range: 3"_s;
        QTest::newRow("write negative") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.SetItems(-1, 0); })
                                        << u"Index out of range: -1"_s;
        QTest::newRow("insert past the end") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.Insert(4, 0); })
                                             << u"SListIndexError: 4"_s;
        QTest::newRow("delete past the end") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.Delete(3); })
                                             << u"SListIndexError: 3"_s;
        // A capacity below the current count of 3 is refused.
        QTest::newRow("capacity below count") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.SetCapacity(2); })
                                              << u"SListCapacityError: 2"_s;
        QTest::newRow("negative count") << std::function<void(TIntegerList &)>([](TIntegerList &l) { l.SetCount(-2); })
                                        << u"SListCountError: -2"_s;
    }
    // Each action must throw EListError with exactly the expected message, and must leave the list
    // with its three items unchanged.
    void numberListErrors()
    {
        QFETCH(std::function<void(TIntegerList &)>, action);
        QFETCH(QString, message);
        TIntegerList list;
        list.Add(10);
        list.Add(20);
        list.Add(30);
        try {
            action(list);
            QFAIL("no error");
        } catch (const EListError &e) {
            // Reads and writes report "Index out of range", while insert, delete, capacity and
            // count report their own SList error names, each followed by the offending number.
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(list.Count(), 3);
        list.Insert(3, 40); // at the end is inside
        QCOMPARE(list.Items(3), 40);
    }

    // Decodes every byte from 0 to 255 to a character and encodes them back. Getting each byte
    // back in place, and the same string back from fromWin1251, shows the mapping is one to one
    // over all 256 bytes.
    void win1251RoundTrip()
    {
        QString all;
        for (int b = 0; b < 256; ++b)
            all += win1251Char(static_cast<unsigned char>(b));
        const QByteArray bytes = toWin1251(all);
        QCOMPARE(bytes.size(), 256);
        for (int b = 0; b < 256; ++b)
            QCOMPARE(static_cast<unsigned char>(bytes[b]), static_cast<unsigned char>(b));
        QCOMPARE(fromWin1251(bytes), all);
        // The last character has no place in the code page and is written as '?', one byte per
        // input character.
        QCOMPARE(toWin1251(u"Ґ¤©€漢"_s), QByteArray("\xA5\xA4\xA9\x88?"));
    }
};

// Runs without a QApplication; none of these tests uses an event loop.
QTEST_APPLESS_MAIN(TstValue)
#include "tst_value.moc"
