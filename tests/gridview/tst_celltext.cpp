// The pure rules under the grid view: cell texts, number masks, colour
// arithmetic and filter conditions.

#include "grid/view/mgcelltext.h"
#include "grid/view/mgfilter.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

// Registers the value-type enum with Qt's meta-type system so QTest::addColumn and QFETCH can
// carry it as a data column.
Q_DECLARE_METATYPE(rp::grid::TVAValueType)

namespace {
// Used to build the expected "1 234,50" text of the %10.2n mask under the Ukrainian locale set in
// initTestCase.
const QChar kNbsp(0x00A0); // the Ukrainian thousands separator

// One cell of a given type holding `stored` (set through AsVariant).
struct Cell
{
    // A one-column, one-row memory table that owns the cell's value.
    TMemoryGrid grid;
    // Points into grid, so it is valid only as long as this Cell's grid is.
    TValue *value = nullptr;
    Cell(TVAValueType type, const QVariant &stored, TVAValueType displayType)
    {
        grid.Columns().Add(u"c"_s, type);
        // The display type is set apart from the stored type, so a row can store an integer yet
        // ask for it as text.
        grid.Columns().Items(0)->SetDisplayType(displayType);
        grid.SetRowCount(1);
        grid.Value(0, 0)->SetAsVariant(stored);
        // The pointer is taken only after SetRowCount and the store, once row 0 exists.
        value = grid.Value(0, 0);
    }
};
} // namespace

class TstCellText : public QObject
{
    Q_OBJECT

private slots:
    // Set once before every test: all expected texts use a comma decimal, a non-breaking-space
    // thousands separator and dd.MM.yyyy dates.
    void initTestCase()
    {
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    }

    // Each row gives two expected texts for one cell: "shown" for the Display form and "exported"
    // for the Export form. Only the "*" mask survives into Export. A shorter mask repeats to the
    // text's length: "xy" over "abc" gives "xyx".
    void cellText_data()
    {
        QTest::addColumn<TVAValueType>("type");
        QTest::addColumn<TVAValueType>("display");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("exported");

        const QDateTime noon(QDate(2024, 3, 5), QTime(12, 30, 0));
        QTest::newRow("text") << vtString << vtString << QVariant(u"Nokia"_s) << QString() << u"Nokia"_s << u"Nokia"_s;
        QTest::newRow("star mask hides, also in a copy")
            << vtString << vtString << QVariant(u"secret"_s) << u"*"_s << u"******"_s << u"******"_s;
        QTest::newRow("other mask only on screen")
            << vtString << vtString << QVariant(u"secret"_s) << u"#"_s << u"######"_s << u"secret"_s;
        QTest::newRow("longer mask cut to the text")
            << vtString << vtString << QVariant(u"abc"_s) << u"xy"_s << u"xyx"_s << u"abc"_s;
        QTest::newRow("integer") << vtInteger << vtInteger << QVariant(12) << QString() << u"12"_s << u"12"_s;
        QTest::newRow("integer zero is text 0") << vtInteger << vtInteger << QVariant(0) << QString() << u"0"_s << u"0"_s;
        // Export keeps the full value in locale form (1234,5); only Display applies the mask's
        // grouping and two decimals.
        QTest::newRow("float with n mask")
            << vtFloat << vtFloat << QVariant(1234.5) << u"%10.2n"_s << (u"1"_s + kNbsp + u"234,50"_s) << u"1234,5"_s;
        QTest::newRow("float with f mask") << vtFloat << vtFloat << QVariant(-0.125) << u"%8.1f"_s << u"-0,1"_s << u"-0,125"_s;
        QTest::newRow("number with a plain mask shows the mask")
            << vtInteger << vtInteger << QVariant(5) << u"шт."_s << u"шт."_s << u"5"_s;
        QTest::newRow("boolean") << vtBoolean << vtBoolean << QVariant(true) << QString() << u"true"_s << u"true"_s;
        QTest::newRow("date and time") << vtDate << vtDate << QVariant(noon) << QString() << u"05.03.2024 12:30:00"_s
                                       << u"05.03.2024 12:30:00"_s;
        QTest::newRow("date mask") << vtDate << vtDate << QVariant(noon) << u"date"_s << u"05.03.2024"_s
                                   << u"05.03.2024 12:30:00"_s;
        QTest::newRow("time mask") << vtDate << vtDate << QVariant(noon) << u"time"_s << u"12:30:00"_s
                                   << u"05.03.2024 12:30:00"_s;
        // Midnight of 30 December 1899 is the zero date, and it gives an empty text in both forms.
        QTest::newRow("date zero is empty") << vtDate << vtDate << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
                                            << QString() << QString() << QString();
        // Shown as text without a converter, a stored number has no text (the memory table's rule).
        QTest::newRow("integer shown as text, no converter")
            << vtInteger << vtString << QVariant(7) << QString() << QString() << QString();
    }

    void cellText()
    {
        QFETCH(TVAValueType, type);
        QFETCH(TVAValueType, display);
        QFETCH(QVariant, stored);
        QFETCH(QString, mask);
        QFETCH(QString, shown);
        QFETCH(QString, exported);
        Cell cell(type, stored, display);
        QCOMPARE(MGFormatValue(*cell.value, display, mask, TCellTextForm::Display), shown);
        QCOMPARE(MGFormatValue(*cell.value, display, mask, TCellTextForm::Export), exported);
    }

    // Reuses the stored-integer-shown-as-text case, but with a converter. 0 then becomes "0",
    // unless the fifth argument is true, which leaves the same 0 empty.
    void treeGroupedZero()
    {
        Cell cell(vtInteger, 0, vtString);
        cell.grid.Columns().Items(0)->SetToDisplay([](const QVariant &v) { return QVariant(v.toString()); });
        // The value pointer is re-read after the column's converter changes.
        cell.value = cell.grid.Value(0, 0);
        QCOMPARE(MGFormatValue(*cell.value, vtString, QString(), TCellTextForm::Display, false), u"0"_s);
        QCOMPARE(MGFormatValue(*cell.value, vtString, QString(), TCellTextForm::Display, true), QString());
    }

    // Lighten by 10 adds 26 per channel, clamped: 240 + 26 gives 255. Darken subtracts it: 10 - 26
    // gives 0, 240 gives 214.
    void colours()
    {
        // p * 2.55 rounded half to even: 10 -> 26 (25.5), 90 -> 230 (229.5).
        QCOMPARE(MGLighten(QColor(10, 240, 100), 10), QColor(36, 255, 126));
        QCOMPARE(MGDarken(QColor(10, 240, 100), 10), QColor(0, 214, 74));
        QCOMPARE(MGDarken(Qt::white, 90), QColor(25, 25, 25));
        QCOMPARE(MGLighten(Qt::black, 90), QColor(230, 230, 230));
        QCOMPARE(MGBrightness(QColor(255, 0, 0)), 20);
        QCOMPARE(MGBrightness(QColor(0, 255, 0)), 173);
        // A per-channel bitwise AND: F0&3C=30, 0F&3C=0C, FF&81=81.
        QCOMPARE(MGAnd(QColor(0xF0, 0x0F, 0xFF), QColor(0x3C, 0x3C, 0x81)), QColor(0x30, 0x0C, 0x81));
        // Light backgrounds get dark text and dark ones light text; 149 is still dark.
        QCOMPARE(MGTextColorFor(Qt::white), QColor(25, 25, 25));
        // Blue counts as dark, so it is lightened by 90 (adding 230): 0 becomes 230, and 255 stays
        // clamped at 255.
        QCOMPARE(MGTextColorFor(QColor(0, 0, 255)), QColor(230, 230, 255));
    }

    // A text with no operator is a case-insensitive "contains". "abc" fails a number condition and
    // counts as 0, so 1 passes ">abc". "<>2,5" reads the number with the locale comma. A list
    // after "[]" is split on "¤", trims the item " LG" and matches case-sensitively. A date in a
    // list is compared by its short date, so 08:00 on 5 March matches "05.03.2024".
    void filterCondition_data()
    {
        QTest::addColumn<TVAValueType>("type");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("passes");

        QTest::newRow("contains ignoring case") << vtString << QVariant(u"Мобі-Сервіс"_s) << u"СЕРВ"_s << true;
        QTest::newRow("contains, not there") << vtString << QVariant(u"Мобі-Сервіс"_s) << u"львів"_s << false;
        QTest::newRow("leading blanks ignored") << vtString << QVariant(u"Nokia"_s) << u"  =NOKIA"_s << true;
        QTest::newRow("text less, ordinal") << vtString << QVariant(u"abc"_s) << u"<ABD"_s << true;
        QTest::newRow("number >=") << vtInteger << QVariant(100) << u">=100"_s << true;
        QTest::newRow("number <") << vtInteger << QVariant(200) << u"<200"_s << false;
        QTest::newRow("number <>") << vtFloat << QVariant(2.5) << u"<>2,5"_s << false;
        QTest::newRow("number not a number is 0") << vtInteger << QVariant(1) << u">abc"_s << true;
        // 08:00 compares above the date alone, so ">05.03.2024" passes on the same day.
        QTest::newRow("date by value") << vtDate << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 0)))
                                       << u">05.03.2024"_s << true;
        QTest::newRow("boolean equality") << vtBoolean << QVariant(true) << u"=true"_s << true;
        QTest::newRow("boolean ignores <") << vtBoolean << QVariant(false) << u"<true"_s << true;
        QTest::newRow("in list") << vtString << QVariant(u"LG"_s) << u"[]Nokia¤ LG"_s << true;
        QTest::newRow("in list, exact") << vtString << QVariant(u"lg"_s) << u"[]Nokia¤ LG"_s << false;
        QTest::newRow("date in list by short date")
            << vtDate << QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 0))) << u"[]05.03.2024"_s << true;
    }

    void filterCondition()
    {
        QFETCH(TVAValueType, type);
        QFETCH(QVariant, stored);
        QFETCH(QString, condition);
        QFETCH(bool, passes);
        Cell cell(type, stored, type);
        // The condition is parsed once with the column's type; the Cell stores and displays in
        // that same type.
        const TMGFilterCondition c = MGParseCondition(condition, type);
        QCOMPARE(TMGRowFilter::Matches(c, *cell.value, type, QString()), passes);
    }

    // MGSplitFilterText splits on spaces and newlines and drops empty words. Every word must be
    // found: row 0 has both words, in another order and case, so it passes; rows 1 and 2 each have
    // one and fail.
    void filterWordsAllMustMatch()
    {
        QCOMPARE(MGSplitFilterText(u" ab\ncd  ef "_s), (QStringList{u"ab"_s, u"cd"_s, u"ef"_s}));
        TMemoryGrid g;
        g.Columns().Add(u"t"_s, vtString);
        g.SetRowCount(3);
        g.Value(0, 0)->SetAsString(u"xxCDyyAB"_s);
        g.Value(0, 1)->SetAsString(u"ab only"_s);
        g.Value(0, 2)->SetAsString(u"cd only"_s);
        TMGRowFilter f;
        f.Add(0, vtString, QString(), MGSplitFilterText(u"ab cd"_s));
        QVERIFY(f.PassesVisible(g, 0));
        QVERIFY(!f.PassesVisible(g, 1));
        QVERIFY(!f.PassesVisible(g, 2));
        // Hiding row 0 does not stop PassesHidden from accepting it: hidden rows have their own
        // check.
        g.HideRow(0);
        QVERIFY(f.PassesHidden(g, 0));
    }
};

// Runs without widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstCellText)
#include "tst_celltext.moc"
