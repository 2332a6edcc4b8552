/*
 * Exercises TMemoryGrid, an in-memory table of typed columns whose cells are reached as TValue
 * handles by column index or by name without case, with a dummy handle for any miss. Rows are
 * grown, inserted, deleted, hidden, marked deleted and sorted, and column indexes and RowList
 * follow those moves. Columns convert values on a type change, locate stored or shown values, and
 * report maxima. In tree tables each row's item owns a child grid, and rows are flattened by
 * expanded state. init sets a Ukrainian locale before each test, which the comma in float text
 * relies on.
 */
#include "grid/memorygrid.h"
#include "platform/formats.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

using namespace rp::grid;

namespace {

// A small dictionary: id, name, amount.
void fillDictionary(TMemoryGrid &g, const QList<std::tuple<int, QString, double>> &rows)
{
    // Clear removes the columns too, so the same grid can be filled again from scratch, as
    // clearAndDeleteColumns does.
    g.Clear();
    g.Columns().Add(u"id"_s, vtInteger);
    g.Columns().Add(u"name"_s, vtString);
    g.Columns().Add(u"amount"_s, vtFloat);
    for (const auto &[id, name, amount] : rows) {
        // Growing by one adds an empty row at the end, which r then addresses.
        g.SetRowCount(g.RowCount() + 1);
        const int r = g.RowCount() - 1;
        g.ValueByName(u"id"_s, r)->SetAsInteger(id);
        g.ValueByName(u"name"_s, r)->SetAsString(name);
        g.ValueByName(u"amount"_s, r)->SetAsFloat(amount);
    }
}

QList<int> column(TMemoryGrid &g, const QString &name)
{
    QList<int> out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.ValueByName(name, r)->AsInteger();
    return out;
}

QStringList texts(TMemoryGrid &g, const QString &name)
{
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.ValueByName(name, r)->AsString();
    return out;
}

QStringList hiddenIds(TMemoryGrid &g)
{
    QStringList out;
    // Column 0 of each hidden row, read as text: the ids in the order they sit in the hidden list.
    for (int h = 0; h < g.HiddenCount(); ++h)
        out << g.HiddenValue(0, h)->AsString();
    return out;
}

} // namespace

class TstMemoryGrid : public QObject
{
    Q_OBJECT

private slots:
    void init() { rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine)); }

    void cellsAndDummy()
    {
        TMemoryGrid g;
        fillDictionary(g, {{1, u"Samsung"_s, 1.5}, {2, u"Nokia"_s, 2.5}});
        // Names match without case, and both spellings reach the same cell.
        TValue *upper = g.ValueByName(u"ID"_s, 1);
        QCOMPARE(upper->AsInteger(), 2);
        QCOMPARE(upper->Cell(), g.ValueByName(u"id"_s, 1)->Cell());
        QCOMPARE(g.Columns().IndexOfName(u"NAME"_s), 1);
        QCOMPARE(g.Columns().ColumnByName(u"Amount"_s)->Index(), 2);

        // Rows before 0 or past the end, an unknown name and a column index past the last all give
        // the dummy value. It reads as 0 and as an empty string and drops every write, so the real
        // cells stay as they were.
        for (TValue *miss : {g.ValueByName(u"id"_s, -1), g.ValueByName(u"id"_s, 2), g.ValueByName(u"imei"_s, 0),
                             g.Value(3, 0), g.Value(-1, 0)}) {
            QVERIFY(miss->IsDummy());
            QCOMPARE(miss->AsInteger(), 0);
            miss->SetAsString(u"99"_s);
            QCOMPARE(miss->AsString(), QString());
        }
        QCOMPARE(column(g, u"id"_s), QList<int>({1, 2}));
        QCOMPARE(texts(g, u"name"_s), QStringList({u"Samsung"_s, u"Nokia"_s}));

        const TMemoryGridColumn *amount = g.Columns().ColumnByName(u"amount"_s);
        // Add picks defaults from the type. A float column is right-justified, uses a
        // three-decimal format, takes its name as caption and is read-only; a date column is
        // centred and a string column left-justified.
        QCOMPARE(amount->Alignment(), taRightJustify);
        QCOMPARE(amount->DisplayFormat(), u"%10.3f"_s);
        QCOMPARE(amount->Caption(), u"amount"_s);
        QVERIFY(amount->ReadOnly());
        QCOMPARE(g.Columns().Add(u"when"_s, vtDate)->Alignment(), taCenter);
        QCOMPARE(g.Columns().Add(u"note"_s, vtString)->Alignment(), taLeftJustify);
        // A column added to a table that already has rows gives those rows empty cells.
        QCOMPARE(g.ValueByName(u"when"_s, 1)->AsDate(), 0.0); // new column, empty cells
    }

    void rowCountAndObjects()
    {
        TMemoryGrid g;
        g.Columns().Add(u"name"_s, vtString);
        TMemoryGridColumn *obj = g.Columns().Add(u"obj"_s, vtObject);
        int created = 0, freed = 0;
        // Static storage gives each created row a distinct, lasting address to hand out as its
        // object.
        static int things[100];
        // Called once for every new row, with the column as sender; the two counters check that
        // each object is both created and freed.
        obj->OnCreateObject = [&](TMemoryGridColumn *sender, TObjectRef &o) {
            QCOMPARE(sender, obj);
            o = &things[created++];
        };
        obj->OnFreeObject = [&](TMemoryGridColumn *, TObjectRef) { ++freed; };
        g.SetRowCount(5);
        QCOMPARE(created, 5);
        for (int r = 0; r < 5; ++r)
            g.Value(0, r)->SetAsString(QString::number(r));
        g.HideRow(4);
        // Shrinking from 4 shown rows to 2 frees the objects of rows 2 and 3, while the hidden row
        // keeps its object.
        g.SetRowCount(2);
        QCOMPARE(freed, 2);
        QCOMPARE(texts(g, u"name"_s), QStringList({u"0"_s, u"1"_s}));
        QCOMPARE(g.HiddenCount(), 1); // hidden rows are not the row count's
        g.SetRowCount(4); // rows reused from released ones come back empty
        QCOMPARE(texts(g, u"name"_s), QStringList({u"0"_s, u"1"_s, QString(), QString()}));
        QVERIFY(g.Value(1, 3)->AsObject() != nullptr);
        // A negative count is taken as 0.
        g.SetRowCount(-3);
        QCOMPARE(g.RowCount(), 0);
        // FreeHidden releases the hidden row, so by now every object created has been freed.
        g.FreeHidden();
        QCOMPARE(freed, created);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("col");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<bool>("byDisplay");
        QTest::addColumn<int>("expected");
        // Rows: 10 Київ, 20 львів, 30 Харків, 40 КИЇВ. Text matches ignore case, Cyrillic
        // included, and the search starts at fromRow itself, so from row 1 "Київ" finds КИЇВ in
        // row 3. A fromRow that is out of range gives -1.
        QTest::newRow("match in row 0") << u"name"_s << QVariant(u"київ"_s) << 0 << false << 0;
        QTest::newRow("upper-case Cyrillic finds lower-case") << u"name"_s << QVariant(u"ЛЬВІВ"_s) << 0 << false << 1;
        QTest::newRow("from row skips earlier match") << u"name"_s << QVariant(u"Київ"_s) << 1 << false << 3;
        QTest::newRow("no match") << u"name"_s << QVariant(u"Одеса"_s) << 0 << false << -1;
        QTest::newRow("from row past the end") << u"name"_s << QVariant(u"Київ"_s) << 4 << false << -1;
        QTest::newRow("negative from row") << u"name"_s << QVariant(u"Київ"_s) << -1 << false << -1;
        // An integer column takes its probe either as a number or as text that converts.
        QTest::newRow("integer by text") << u"id"_s << QVariant(u"30"_s) << 0 << false << 2;
        QTest::newRow("integer by number") << u"id"_s << QVariant(40) << 0 << false << 3;
        QTest::newRow("integer by unconvertible text") << u"id"_s << QVariant(u"x"_s) << 0 << false << -1;
        QTest::newRow("float") << u"amount"_s << QVariant(2.5) << 0 << false << 1;
        // city stores 10, 20, 30 and 40 and shows "місто " before the number. With byDisplay the
        // shown text is compared without case; otherwise the stored key is compared.
        QTest::newRow("shown text of a key") << u"city"_s << QVariant(u"МІСТО 30"_s) << 0 << true << 2;
        QTest::newRow("stored key of a shown column") << u"city"_s << QVariant(30) << 0 << false << 2;
        QTest::newRow("object column") << u"obj"_s << QVariant(0) << 0 << false << -1;
    }
    void locate()
    {
        QFETCH(QString, col);
        QFETCH(QVariant, value);
        QFETCH(int, fromRow);
        QFETCH(bool, byDisplay);
        QFETCH(int, expected);
        TMemoryGrid g;
        fillDictionary(g, {{10, u"Київ"_s, 1.5}, {20, u"львів"_s, 2.5}, {30, u"Харків"_s, 3.5}, {40, u"КИЇВ"_s, 4.5}});
        TMemoryGridColumn *city = g.Columns().Add(u"city"_s, vtInteger);
        city->SetDisplayType(vtString);
        city->SetToDisplay([](const QVariant &v) { return QVariant(u"місто "_s + v.toString()); });
        g.Columns().Add(u"obj"_s, vtObject);
        for (int r = 0; r < g.RowCount(); ++r)
            g.ValueByName(u"city"_s, r)->SetAsInteger((r + 1) * 10);
        QCOMPARE(g.Columns().ColumnByName(col)->Locate(value, fromRow, byDisplay), expected);
    }

    void index()
    {
        TMemoryGrid g;
        fillDictionary(g, {{7, u"Sony"_s, 1}, {3, u"LG"_s, 2}, {9, u"Apple"_s, 3}, {1, u"HTC"_s, 4}, {5, u"ZTE"_s, 5}});
        TMemoryGridColumn *id = g.Columns().ColumnByName(u"id"_s);
        // IndexFind answers -1 until BuildIndex has run.
        QCOMPARE(id->IndexFind(3), -1); // before any BuildIndex
        id->BuildIndex();
        QVERIFY(id->IndexMaintained());
        QCOMPARE(id->IndexFind(3), 1);
        // A text probe is converted to the column type before the lookup.
        QCOMPARE(id->IndexFind(u"9"_s), 2);
        QCOMPARE(id->IndexFind(4), -1);

        g.SetRowCount(6);
        g.ValueByName(u"id"_s, 5)->SetAsInteger(11);
        QCOMPARE(id->IndexFind(11), -1); // not indexed until built again

        g.DeleteRow(0); // gone from the index at once, later rows renumbered
        QCOMPARE(id->IndexFind(7), -1);
        // With id 7 gone, id 3 moves from row 1 to row 0 and id 5 from row 4 to row 3.
        QCOMPARE(id->IndexFind(5), 3);
        QCOMPARE(id->IndexFind(3), 0);

        g.Sort({u"name"_s}); // the index follows its rows
        QCOMPARE(texts(g, u"name"_s), QStringList({QString(), u"Apple"_s, u"HTC"_s, u"LG"_s, u"ZTE"_s}));
        // The empty name of the added row sorts first, so the rows hold ids 11, 9, 1, 3 and 5.
        QCOMPARE(id->IndexFind(5), 4);
        QCOMPARE(id->IndexFind(9), 1);

        g.HideRow(1); // hidden rows leave it too
        QCOMPARE(id->IndexFind(9), -1);
        // Hiding row 1 removes id 9 and moves id 5 up to row 3.
        QCOMPARE(id->IndexFind(5), 3);

        g.InsertRow(0); // discarded: must be built again
        QVERIFY(!id->IndexMaintained());
        QCOMPARE(id->IndexFind(5), -1);
        id->BuildIndex();
        // The inserted row pushes id 5 back down to row 4.
        QCOMPARE(id->IndexFind(5), 4);

        TMemoryGridColumn *name = g.Columns().ColumnByName(u"name"_s);
        name->BuildIndex();
        // A text index matches without case.
        QCOMPARE(name->IndexFind(u"htc"_s), 2);
        QCOMPARE(name->IndexFind(u"Nokia"_s), -1);
    }

    void indexOfEveryType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("probe");
        QTest::addColumn<int>("expected");
        QTest::newRow("float") << int(vtFloat) << QVariant(-2.5) << 1;
        QTest::newRow("float missing") << int(vtFloat) << QVariant(2.4) << -1;
        // 12:00 on 30 December 1899 is day serial 0.5, the key of row 0.
        QTest::newRow("date") << int(vtDate) << QVariant(QDateTime(QDate(1899, 12, 30), QTime(12, 0))) << 0;
        // The 64-bit column finds -5e9, which is beyond the 32-bit range, from its text form in
        // row 3.
        QTest::newRow("int64") << int(vtInt64) << QVariant(u"-5000000000"_s) << 3;
        QTest::newRow("boolean") << int(vtBoolean) << QVariant(true) << 5;
        QTest::newRow("object") << int(vtObject) << QVariant(0) << -1;
    }
    void indexOfEveryType()
    {
        QFETCH(int, type);
        QFETCH(QVariant, probe);
        QFETCH(int, expected);
        TMemoryGrid g;
        g.Columns().Add(u"k"_s, TVAValueType(type));
        g.SetRowCount(400); // past the small-table sort
        // Every key is written through SetAsFloat and converted to the column's type; rows 0 to 5
        // hold the keys that the probes aim at.
        const double values[] = {0.5, -2.5, 7.0, -5e9, 1e9, 1.0};
        for (int r = 0; r < 400; ++r)
            g.Value(0, r)->SetAsFloat(r < 6 ? values[r] : 1e12 + r);
        g.Columns().Items(0)->BuildIndex();
        QCOMPARE(g.Columns().Items(0)->IndexFind(probe), expected);
    }

    void indexFindGivesFirstOfEqualKeys()
    {
        TMemoryGrid g;
        fillDictionary(g, {{2, u"a"_s, 0}, {1, u"b"_s, 0}, {2, u"c"_s, 0}, {2, u"d"_s, 0}});
        TMemoryGridColumn *id = g.Columns().ColumnByName(u"id"_s);
        id->BuildIndex();
        // With ids 2, 1, 2, 2, the lowest row of equal keys is returned. After row 0 is deleted,
        // the first 2 sits in row 1.
        QCOMPARE(id->IndexFind(2), 0);
        g.DeleteRow(0);
        QCOMPARE(id->IndexFind(2), 1);
    }

    void valueTypeChange()
    {
        TMemoryGrid g;
        g.Columns().Add(u"v"_s, vtString);
        g.SetRowCount(4);
        const QStringList input = {u"12"_s, u"x"_s, u"3.5"_s, u"7"_s};
        for (int r = 0; r < 4; ++r)
            g.Value(0, r)->SetAsString(input[r]);
        g.HideRow(3);
        g.Value(0, 0); // leave the column's handle aimed somewhere
        TMemoryGridColumn *v = g.Columns().Items(0);
        v->BuildIndex();
        // SetValueType converts every stored value, hidden rows included, and drops the index.
        v->SetValueType(vtInteger);
        QVERIFY(!v->IndexMaintained());
        // Text that does not convert, such as "x", becomes 0.
        QCOMPARE(column(g, u"v"_s), QList<int>({12, 0, 35}));
        QCOMPARE(g.HiddenValue(0, 0)->AsInteger(), 7); // hidden rows are kept and converted
        // A handle fetched after the change reports the new type.
        QCOMPARE(g.Value(0, 0)->ValueType(), vtInteger);

        // A date column through text and back keeps its serials.
        g.Columns().Add(u"d"_s, vtDate);
        g.ValueByName(u"d"_s, 0)->SetAsDate(39448.5);
        TMemoryGridColumn *d = g.Columns().ColumnByName(u"d"_s);
        // Under the comma locale the serial becomes "39448,5", and converting it back gives the
        // same serial.
        d->SetValueType(vtString);
        QCOMPARE(g.ValueByName(u"d"_s, 0)->AsString(), u"39448,5"_s);
        d->SetValueType(vtDate);
        QCOMPARE(g.ValueByName(u"d"_s, 0)->AsDate(), 39448.5);
    }

    void sort_data()
    {
        QTest::addColumn<QStringList>("cols");
        QTest::addColumn<bool>("byDisplay");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<int>>("ids");
        // Data rows (id, name, city, amount): 1 ґанок Львів 30, 2 ЯР Київ 20, 3 Гора львів 50, 4
        // яблуко Київ 10, 5 дах Одеса 40, 6 іній Харків 60.
        QTest::newRow("integer ascending") << QStringList{u"amount"_s} << false << 1 << QList<int>({4, 2, 1, 5, 3, 6});
        QTest::newRow("integer descending") << QStringList{u"amount"_s} << false << -1 << QList<int>({6, 3, 5, 1, 2, 4});
        // Ukrainian letter order puts г before ґ and і after д. Ignoring case, яблуко comes before
        // ЯР because б precedes р.
        QTest::newRow("Ukrainian text, case ignored") << QStringList{u"name"_s} << false << 1 << QList<int>({3, 1, 5, 6, 4, 2});
        // The two Київ rows are ordered by amount (4, then 2), and Львів and львів tie without
        // case, so they also fall back to amount. Descending reverses both keys.
        QTest::newRow("text then amount") << QStringList{u"city"_s, u"amount"_s} << false << 1 << QList<int>({4, 2, 1, 3, 5, 6});
        QTest::newRow("text then amount, descending") << QStringList{u"city"_s, u"amount"_s} << false << -1 << QList<int>({6, 5, 3, 1, 2, 4});
        // By display, the shown model texts are ordered without case, which puts model 2 first; by
        // stored key the order follows the ids.
        QTest::newRow("shown texts of keys") << QStringList{u"model"_s} << true << 1 << QList<int>({2, 3, 1, 4, 5, 6});
        QTest::newRow("stored keys") << QStringList{u"model"_s} << false << 1 << QList<int>({1, 2, 3, 4, 5, 6});
        QTest::newRow("unknown name changes nothing") << QStringList{u"city"_s, u"nope"_s} << false << 1 << QList<int>({1, 2, 3, 4, 5, 6});
    }
    void sort()
    {
        QFETCH(QStringList, cols);
        QFETCH(bool, byDisplay);
        QFETCH(int, direction);
        QFETCH(QList<int>, ids);
        TMemoryGrid g;
        g.Columns().Add(u"id"_s, vtInteger);
        g.Columns().Add(u"name"_s, vtString);
        g.Columns().Add(u"city"_s, vtString);
        g.Columns().Add(u"amount"_s, vtInteger);
        TMemoryGridColumn *model = g.Columns().Add(u"model"_s, vtInteger);
        model->SetDisplayType(vtString);
        const QStringList models = {QString(), u"Nokia"_s, u"apple"_s, u"HTC"_s, u"Sony"_s, u"Vivo"_s, u"ZTE"_s};
        model->SetToDisplay([models](const QVariant &v) { return QVariant(models.value(v.toInt())); });
        const QList<std::tuple<QString, QString, int>> rows = {
            {u"ґанок"_s, u"Львів"_s, 30}, {u"ЯР"_s, u"Київ"_s, 20}, {u"Гора"_s, u"львів"_s, 50},
            {u"яблуко"_s, u"Київ"_s, 10}, {u"дах"_s, u"Одеса"_s, 40}, {u"іній"_s, u"Харків"_s, 60}};
        for (int r = 0; r < rows.size(); ++r) {
            g.SetRowCount(r + 1);
            g.Value(0, r)->SetAsInteger(r + 1);
            g.Value(1, r)->SetAsString(std::get<0>(rows[r]));
            g.Value(2, r)->SetAsString(std::get<1>(rows[r]));
            g.Value(3, r)->SetAsInteger(std::get<2>(rows[r]));
            g.Value(4, r)->SetAsInteger(r + 1);
        }
        g.Sort(cols, byDisplay, direction);
        QCOMPARE(column(g, u"id"_s), ids);
        // SortColumns keeps the names as given, and stays empty when an unknown column made Sort
        // do nothing.
        QCOMPARE(g.SortColumns(), cols.contains(u"nope"_s) ? QStringList() : cols);
    }

    // Random tables: rows stay whole and keys come in order, for every sort
    // path (comparison sort of small tables, radix sort of numbers, text keys
    // sorted in two halves and merged for large ones, several columns).
    void sortRandom_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("cols");
        QTest::addColumn<int>("direction");
        for (int rows : {0, 1, 200, 3000, 30000})
            for (const QStringList &cols : {QStringList{u"w"_s}, QStringList{u"n"_s}, QStringList{u"f"_s}, QStringList{u"i"_s},
                                            QStringList{u"w"_s, u"n"_s, u"f"_s}})
                for (int direction : {1, -1})
                    QTest::addRow("%d rows by %s %s", rows, qPrintable(cols.join(u'+')), direction > 0 ? "up" : "down")
                        << rows << cols << direction;
    }
    void sortRandom()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, cols);
        QFETCH(int, direction);
        // The seed comes from the row and column counts, so each data row is repeatable.
        std::mt19937 rng(uint(rows) * 31 + uint(cols.size()));
        // The words differ in case and include an empty string. Appending a digit from 0 to 2
        // gives many keys that are equal, or equal without case.
        const QStringList words = {u"Київ"_s, u"київ"_s, u"Львів"_s, u"ґава"_s, u"Гора"_s, u"іній"_s, u"Їжак"_s, u"ябл"_s, QString()};
        TMemoryGrid g;
        g.Columns().Add(u"id"_s, vtInteger);
        g.Columns().Add(u"w"_s, vtString);
        g.Columns().Add(u"n"_s, vtInt64);
        g.Columns().Add(u"f"_s, vtFloat);
        g.Columns().Add(u"i"_s, vtInteger);
        g.SetRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            g.Value(0, r)->SetAsInteger(r);
            g.Value(1, r)->SetAsString(words[int(rng() % words.size())] + QString::number(rng() % 3));
            // Multiples of 3e9 from -6e9 to 6e9: beyond 32 bits, with many duplicates.
            g.Value(2, r)->SetAsInt64((qint64(rng() % 5) - 2) * 3000000000LL);
            // Every 50th row from row 7 holds NaN; the rest hold half steps from -1.5 to 1.5.
            g.Value(3, r)->SetAsFloat(r % 50 == 7 ? std::nan("") : (double(rng() % 7) - 3) / 2);
            g.Value(4, r)->SetAsInteger(int(rng() % 2000) - 1000);
        }
        using Row = std::tuple<QString, qint64, double, int>;
        auto rowAt = [&](int r) { return Row(g.Value(1, r)->AsString(), g.Value(2, r)->AsInt64(), g.Value(3, r)->AsFloat(), g.Value(4, r)->AsInteger()); };
        // Rows before sorting, indexed by id, so the test can check afterwards that no cell has
        // left its row.
        QList<Row> before;
        for (int r = 0; r < rows; ++r)
            before << rowAt(r);
        // Order of two rows by one column, as the table defines it (NaN first).
        auto compare = [&](const QString &col, const Row &a, const Row &b) {
            // NaN comes before every number, and two NaNs are equal. With x NaN and y not,
            // isnan(y) - isnan(x) is -1.
            auto num = [](double x, double y) {
                if (std::isnan(x) || std::isnan(y))
                    return std::isnan(y) - std::isnan(x);
                return x < y ? -1 : (x > y ? 1 : 0);
            };
            if (col == u"w"_s)
                return CompareText(std::get<0>(a), std::get<0>(b));
            if (col == u"n"_s)
                return num(double(std::get<1>(a)), double(std::get<1>(b)));
            if (col == u"f"_s)
                return num(std::get<2>(a), std::get<2>(b));
            return num(std::get<3>(a), std::get<3>(b));
        };
        g.Sort(cols, false, direction);
        QCOMPARE(g.RowCount(), rows);
        QSet<int> seen;
        Row previous;
        for (int r = 0; r < rows; ++r) {
            const int id = g.Value(0, r)->AsInteger();
            seen.insert(id);
            const Row row = rowAt(r);
            // The float is left out of this check, since NaN never equals itself.
            QVERIFY(std::get<0>(row) == std::get<0>(before[id]) && std::get<1>(row) == std::get<1>(before[id])
                    && std::get<3>(row) == std::get<3>(before[id]));
            if (r > 0) {
                // The first column that differs decides. Equal keys may come in any order, so the
                // sort need not be stable.
                int c = 0;
                for (const QString &col : cols)
                    if ((c = compare(col, previous, row)) != 0)
                        break;
                // Ascending needs c <= 0 and descending needs c >= 0; multiplying by direction
                // covers both.
                QVERIFY2(direction * c <= 0, qPrintable(u"rows %1 and %2 out of order"_s.arg(r - 1).arg(r)));
            }
            previous = row;
        }
        // Each id is seen exactly once, so the sort only reorders the rows.
        QCOMPARE(seen.size(), rows);
    }

    void hideAndShow()
    {
        TMemoryGrid g;
        fillDictionary(g, {{0, u"a"_s, 0}, {1, u"b"_s, 0}, {2, u"c"_s, 0}, {3, u"d"_s, 0}, {4, u"e"_s, 0}, {5, u"f"_s, 0}});
        // The repeated mark and the row past the end are ignored. HideMarked hides in row order,
        // giving ids 1 and 4.
        g.MarkToHide(4);
        g.MarkToHide(1);
        g.MarkToHide(1);
        g.MarkToHide(99);
        g.HideMarked();
        QCOMPARE(column(g, u"id"_s), QList<int>({0, 2, 3, 5}));
        QCOMPARE(hiddenIds(g), QStringList({u"1"_s, u"4"_s}));
        // HideRow appends to the end of the hidden list.
        g.HideRow(0);
        QCOMPARE(hiddenIds(g), QStringList({u"1"_s, u"4"_s, u"0"_s}));
        // Show marks are hidden indexes: 2 is id 0 and 0 is id 1. ShowMarked appends them to the
        // rows in hidden-list order.
        g.MarkToShow(2);
        g.MarkToShow(0);
        g.ShowMarked();
        QCOMPARE(column(g, u"id"_s), QList<int>({2, 3, 5, 1, 0}));
        QCOMPARE(hiddenIds(g), QStringList({u"4"_s}));
        g.ShowRow(0);
        QCOMPARE(column(g, u"id"_s), QList<int>({2, 3, 5, 1, 0, 4}));

        // The predicate gets shown row indexes. Ids 2, 0 and 4 are even and go to the hidden list
        // in that order, which is why ShowAll later brings back 2 and then 0.
        QCOMPARE(g.HideWhere([&](int r) { return g.Value(0, r)->AsInteger() % 2 == 0; }), 3);
        QCOMPARE(column(g, u"id"_s), QList<int>({3, 5, 1}));
        // ShowWhere gets hidden indexes, and only id 4 is greater than 2.
        QCOMPARE(g.ShowWhere([&](int h) { return g.HiddenValue(0, h)->AsInteger() > 2; }), 1);
        QCOMPARE(column(g, u"id"_s), QList<int>({3, 5, 1, 4}));
        g.ShowAll();
        QCOMPARE(column(g, u"id"_s), QList<int>({3, 5, 1, 4, 2, 0}));
        QCOMPARE(g.HiddenCount(), 0);

        // MarkDeleted(1) moves id 5, named f, to the deleted list, where index 1 is past its end.
        g.MarkDeleted(1);
        QCOMPARE(g.DeletedCount(), 1);
        QCOMPARE(g.DeletedValue(1, 0)->AsString(), u"f"_s);
        QCOMPARE(g.DeletedStatus(0), quint8(0));
        QVERIFY(g.DeletedValue(1, 1)->IsDummy());
        g.HideRow(0);
        // FreeHidden and FreeDeleted discard both lists, so neither row returns.
        g.FreeHidden();
        g.FreeDeleted();
        QCOMPARE(column(g, u"id"_s), QList<int>({1, 4, 2, 0}));
        QCOMPARE(g.HiddenCount() + g.DeletedCount(), 0);
        QCOMPARE(g.RowStatus(0), quint8(0));

        const qint32 id = g.RowId(0); // the row of id 1 keeps its number through a sort
        g.Sort({u"id"_s});
        // The sorted ids are 0, 1, 2 and 4, so the kept number now leads to row 1.
        QCOMPARE(g.RowOfId(id), 1);
    }

    void deleteInsertAndRowList()
    {
        TMemoryGrid g;
        fillDictionary(g, {{0, u"a"_s, 0}, {1, u"b"_s, 0}, {2, u"c"_s, 0}, {3, u"d"_s, 0}});
        for (int r : {3, 1, 2})
            g.RowList().Add(r);
        // Deleting row 1 drops its RowList entry and moves each later number down by one: 3
        // becomes 2 and 2 becomes 1.
        g.DeleteRow(1);
        QCOMPARE(column(g, u"id"_s), QList<int>({0, 2, 3}));
        QCOMPARE(g.RowList().Data(), std::vector<qint32>({2, 1}));
        g.InsertRow(1);
        // Inserting at the row count appends a row, while a position past the count is ignored.
        g.InsertRow(4);
        g.InsertRow(9);
        QCOMPARE(texts(g, u"name"_s), QStringList({u"a"_s, QString(), u"c"_s, u"d"_s, QString()}));
        // Deletes out of range change nothing.
        g.DeleteRow(-1);
        g.DeleteRow(5);
        QCOMPARE(g.RowCount(), 5);
        g.SetRowCount(0);
        // Clearing the rows empties RowList too.
        QCOMPARE(g.RowList().Count(), 0);
    }

    // Many rows at once: the same as one DeleteRow or MarkDeleted per row.
    void deleteWhere()
    {
        TMemoryGrid g;
        fillDictionary(g, {{0, u"a"_s, 0}, {1, u"b"_s, 0}, {2, u"c"_s, 0}, {3, u"d"_s, 0}, {4, u"e"_s, 0}});
        TMemoryGridColumn *id = g.Columns().ColumnByName(u"id"_s);
        id->BuildIndex();
        for (int r : {4, 1, 3})
            g.RowList().Add(r);
        // Rows 1 and 2 are deleted outright. RowList entry 1 goes while 4 and 3 become 2 and 1,
        // and the index drops id 2 and moves id 4 to row 2.
        QCOMPARE(g.DeleteWhere([&](int r) { return r == 1 || r == 2; }), 2);
        QCOMPARE(column(g, u"id"_s), QList<int>({0, 3, 4}));
        QCOMPARE(g.RowList().Data(), std::vector<qint32>({2, 1}));
        QCOMPARE(g.DeletedCount(), 0);
        QCOMPARE(id->IndexFind(4), 2);
        QCOMPARE(id->IndexFind(2), -1);
        // With true the row is marked deleted instead and kept with its values in the deleted
        // list, and the index still follows, so id 3 is now in row 0.
        QCOMPARE(g.DeleteWhere([](int r) { return r == 0; }, true), 1);
        QCOMPARE(g.DeletedValue(1, 0)->AsString(), u"a"_s);
        QCOMPARE(id->IndexFind(3), 0);
    }

    void paramValue()
    {
        TMemoryGrid g;
        // Without columns, ParamValue gives the dummy.
        QVERIFY(g.ParamValue(u"host"_s)->IsDummy());
        g.Columns().Add(u"parname"_s, vtString);
        g.Columns().Add(u"parvalue"_s, vtString);
        // ParamValue finds the row for a name without case and adds a row when none exists; these
        // two calls add two rows.
        g.ParamValue(u"host"_s)->SetAsString(u"127.0.0.1"_s);
        g.ParamValue(u"port"_s)->SetAsString(u"4050"_s);
        QCOMPARE(g.ParamValue(u"HOST"_s)->AsString(), u"127.0.0.1"_s);
        QCOMPARE(g.ParamValue(u"port"_s)->AsInteger(), 4050);
        QCOMPARE(g.RowCount(), 2);
        // Once SetParamValueColumn names the name column, ParamValue gives the dummy and adds no
        // row.
        g.SetParamValueColumn(u"PARNAME"_s);
        QVERIFY(g.ParamValue(u"host"_s)->IsDummy());
        QCOMPARE(g.RowCount(), 2);
    }

    void assign()
    {
        TMemoryGrid src;
        fillDictionary(src, {{1, u"Samsung"_s, 1.5}, {2, u"Nokia"_s, 2.5}, {3, u"LG"_s, 3.5}});
        src.AddFields().SetValues(u"title"_s, u"Моделі"_s);
        TMemoryGridColumn *name = src.Columns().ColumnByName(u"name"_s);
        name->SetCaption(u"Назва"_s);
        name->SetWidth(120);
        name->SetFormula(u"{id}"_s);
        name->SetReadOnly(false);
        src.HideRow(1);
        TMemoryGrid copy;
        copy.Columns().Add(u"old"_s, vtString);
        // Assign replaces the copy's own columns and takes the additional fields, captions, widths
        // and read-only flags, but copies only the shown rows. With false the formula stays empty;
        // with true it is copied as well.
        copy.Assign(src, false);
        QCOMPARE(copy.AddFields().Values(u"title"_s), u"Моделі"_s);
        QCOMPARE(copy.Columns().Count(), 3);
        const TMemoryGridColumn *c = copy.Columns().ColumnByName(u"name"_s);
        QCOMPARE(c->Caption(), u"Назва"_s);
        QCOMPARE(c->Width(), 120);
        QVERIFY(!c->ReadOnly());
        QCOMPARE(c->Formula(), QString());
        QCOMPARE(column(copy, u"id"_s), QList<int>({1, 3}));
        QCOMPARE(copy.ValueByName(u"amount"_s, 1)->AsFloat(), 3.5);
        copy.Assign(src, true);
        QCOMPARE(copy.Columns().ColumnByName(u"name"_s)->Formula(), u"{id}"_s);
    }

    void clearAndDeleteColumns()
    {
        TMemoryGrid g;
        fillDictionary(g, {{1, u"a"_s, 1}, {2, u"b"_s, 2}});
        g.Sort({u"id"_s});
        // ClearRows drops the rows but keeps the columns.
        g.ClearRows();
        QCOMPARE(g.RowCount(), 0);
        QCOMPARE(g.Columns().Count(), 3);
        fillDictionary(g, {{1, u"a"_s, 1}});
        // Deleting a column shifts the later ones down by one, and their cells stay with them.
        g.Columns().Delete(0);
        QCOMPARE(g.Columns().IndexOfName(u"amount"_s), 1);
        QCOMPARE(g.ValueByName(u"name"_s, 0)->AsString(), u"a"_s);
        g.Columns().Delete(0);
        g.Columns().Delete(0); // the last column takes the rows with it
        QCOMPARE(g.RowCount(), 0);
        fillDictionary(g, {{1, u"a"_s, 1}});
        g.AddFields().SetValues(u"x"_s, u"y"_s);
        g.Sort({u"name"_s});
        // Clear resets columns, rows, additional fields and sort columns together.
        g.Clear();
        QCOMPARE(g.Columns().Count(), 0);
        QCOMPARE(g.RowCount(), 0);
        QCOMPARE(g.AddFields().Count(), 0);
        QVERIFY(g.SortColumns().isEmpty());
    }

    void maxValue()
    {
        TMemoryGrid g;
        fillDictionary(g, {{-5, u"Київ"_s, -1.5}, {-2, u"Дніпро"_s, -0.5}, {-9, u"Рівне"_s, -3.0}});
        g.Columns().Add(u"flag"_s, vtBoolean);
        // Numeric columns give their largest value even when all values are negative. The string
        // column gives its longest text length, 6 for Дніпро, and a boolean column gives 0 or 1.
        QCOMPARE(g.Columns().ColumnByName(u"id"_s)->MaxValue(), -2.0);
        QCOMPARE(g.Columns().ColumnByName(u"name"_s)->MaxValue(), 6.0);
        QCOMPARE(g.Columns().ColumnByName(u"amount"_s)->MaxValue(), -0.5);
        QCOMPARE(g.Columns().ColumnByName(u"flag"_s)->MaxValue(), 0.0);
        g.ValueByName(u"flag"_s, 2)->SetAsBoolean(true);
        QCOMPARE(g.Columns().ColumnByName(u"flag"_s)->MaxValue(), 1.0);
    }

    void lookupColumn()
    {
        TMemoryGrid g;
        fillDictionary(g, {{1, u"a"_s, 1}});
        TMemoryGridColumn *c = g.Columns().ColumnByName(u"name"_s);
        c->SetLookup(true);
        // Once a column is a lookup column, its cells read as the dummy and Locate finds nothing.
        QVERIFY(g.ValueByName(u"name"_s, 0)->IsDummy());
        QCOMPARE(c->Locate(u"a"_s), -1);
        try {
            // The change is one-way: turning it back throws EGridError.
            c->SetLookup(false);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), u"can't set lookup col as normal col"_s);
        }
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        try {
            g.SaveToStream(buf);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), u"не підтримується запис в Stream Lookup-колонок"_s);
        }
        // The refusal comes before any byte is written.
        QCOMPARE(buf.data().size(), 0);
    }

    void binaryFile()
    {
        TMemoryGrid g;
        g.Columns().Add(u"id"_s, vtInteger);
        g.Columns().Add(u"name"_s, vtString)->SetCaption(u"Назва"_s);
        g.SetRowCount(2);
        g.ValueByName(u"id"_s, 0)->SetAsInteger(1);
        g.ValueByName(u"id"_s, 1)->SetAsInteger(-2);
        g.ValueByName(u"name"_s, 0)->SetAsString(u"Їжак"_s);
        g.ValueByName(u"name"_s, 1)->SetAsString(u"ab"_s);
        g.AddFields().SetValues(u"k"_s, u"v"_s);

        const QByteArray expected = QByteArray::fromHex(
            "05000000" "6b3d760d0a"       // additional fields: "k=v\r\n"
            "02000000"                    // RowCount
            "01"                          // id: vtInteger
            "02000000" "6964"             // Name
            "02000000" "6964"             // Caption
            "00000000"                    // display format
            "40000000"                    // Width 64
            "01" "01" "01"                // right-aligned, visible, read-only
            "00000000"                    // pick list
            "00"                          // check box
            "02000000" "01000000" "feffffff"
            "00"                          // name: vtString
            "04000000" "6e616d65"
            "05000000" "cd e0 e7 e2 e0"   // "Назва" in Windows-1251
            "00000000" "40000000" "00" "01" "01" "00000000" "00"
            "02000000" "04000000" "af e6 e0 ea" "02000000" "6162");
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        g.SaveToStream(buf);
        // Comparing hex with spaces shows the byte that differs when the test fails.
        QCOMPARE(buf.data().toHex(' '), expected.toHex(' '));

        QTemporaryDir dir;
        g.SetFileName(dir.filePath(u"models.mgd"_s));
        // Without an argument, SaveToFile writes to FileName and produces the same bytes as
        // SaveToStream.
        g.SaveToFile();
        QFile f(g.FileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
        // A folder that does not exist makes SaveToFile throw EGridError.
        QVERIFY_THROWS_EXCEPTION(EGridError, g.SaveToFile(dir.filePath(u"no/such/folder/x.mgd"_s)));
    }

    // Root rows A, B, C; B has children B1, B2; B1 has child B1a.
    void treeRows_data()
    {
        QTest::addColumn<bool>("expandB");
        QTest::addColumn<bool>("expandB1");
        QTest::addColumn<QStringList>("flat");
        QTest::newRow("all collapsed") << false << false << QStringList{u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("B expanded") << true << false << QStringList{u"A"_s, u"B"_s, u"B1"_s, u"B2"_s, u"C"_s};
        QTest::newRow("B and B1 expanded") << true << true << QStringList{u"A"_s, u"B"_s, u"B1"_s, u"B1a"_s, u"B2"_s, u"C"_s};
        QTest::newRow("only B1 expanded") << false << true << QStringList{u"A"_s, u"B"_s, u"C"_s};
    }
    void treeRows()
    {
        QFETCH(bool, expandB);
        QFETCH(bool, expandB1);
        QFETCH(QStringList, flat);
        TMemoryGrid root;
        root.Columns().Add(u"name"_s, vtString);
        root.SetIsTree(true);
        root.SetRowCount(3);
        root.Value(0, 0)->SetAsString(u"A"_s);
        root.Value(0, 1)->SetAsString(u"B"_s);
        root.Value(0, 2)->SetAsString(u"C"_s);
        // Childs gives the row's child grid, one level below the root.
        TMemoryGrid *b = root.Item(1)->Childs();
        QCOMPARE(b->Level(), 1);
        b->SetRowCount(2);
        b->Value(0, 0)->SetAsString(u"B1"_s);
        b->Value(0, 1)->SetAsString(u"B2"_s);
        TMemoryGrid *b1 = b->Item(0)->Childs();
        b1->SetRowCount(1);
        b1->Value(0, 0)->SetAsString(u"B1a"_s);
        QCOMPARE(b1->Item(0)->Level(), 3);

        root.Item(1)->SetExpanded(expandB);
        b->Item(0)->SetExpanded(expandB1);
        // TreeRowCount counts the rows of the flattened view, which shows children only under
        // expanded parents. An expanded B1 therefore stays out while B is collapsed.
        QCOMPARE(root.TreeRowCount(), flat.size());
        QStringList seen;
        for (int r = 0; r < flat.size(); ++r) {
            seen << root.TreeValueByName(u"name"_s, r)->AsString();
            const TTreeRow tr = root.TreeRow(r);
            // FlatRowOf inverts TreeRow for every shown row.
            QCOMPARE(root.FlatRowOf(tr.Grid, tr.Row), r);
        }
        QCOMPARE(seen, flat);
        // Flat indexes past the end or below 0 give the dummy.
        QVERIFY(root.TreeValueByName(u"name"_s, flat.size())->IsDummy());
        QVERIFY(root.TreeValue(0, -1)->IsDummy());
        QCOMPARE(root.ValueByName(u"name"_s, 2)->AsString(), u"C"_s); // rows of the table itself
        // VisibleCount counts the shown descendants of an item: B1 and B2, plus B1a when B1 is
        // open.
        QCOMPARE(root.Item(1)->VisibleCount(), expandB ? (expandB1 ? 3 : 2) : 0);
        // A row that the flat view does not show maps to -1.
        QCOMPARE(root.FlatRowOf(b1, 0), expandB && expandB1 ? 3 : -1);
    }

    void treeOperations()
    {
        TMemoryGrid root;
        root.Columns().Add(u"name"_s, vtString);
        // Item needs a tree table; on a flat one it throws EGridError.
        try {
            root.Item(0);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), u"ItemsCol=nill"_s);
        }
        QCOMPARE(root.TreeValue(0, 0), root.Dummy()); // flat table: rows as they are
        // SetIsTree adds a hidden column named Items that holds each row's item.
        root.SetIsTree(true);
        QCOMPARE(root.Columns().ItemsColumn()->Name(), u"Items"_s);
        QVERIFY(!root.Columns().ItemsColumn()->Visible());
        root.SetRowCount(2);
        root.Value(0, 0)->SetAsString(u"Зміна"_s);
        root.Value(0, 1)->SetAsString(u"Апарат"_s);
        TMemoryGrid *kids = root.Item(0)->Childs();
        kids->SetRowCount(3);
        for (int r = 0; r < 3; ++r)
            kids->Value(0, r)->SetAsString(QStringList{u"в"_s, u"а"_s, u"б"_s}[r]);

        root.Columns().Add(u"qty"_s, vtInteger); // reaches existing child tables
        kids->ValueByName(u"qty"_s, 2)->SetAsInteger(5);
        QCOMPARE(kids->ValueByName(u"qty"_s, 2)->AsInteger(), 5);

        // SortTree sorts every level, and each row's item, with its child grid, moves with the
        // row.
        root.SortTree({u"name"_s});
        QCOMPARE(texts(root, u"name"_s), QStringList({u"Апарат"_s, u"Зміна"_s}));
        QCOMPARE(texts(*kids, u"name"_s), QStringList({u"а"_s, u"б"_s, u"в"_s}));
        QCOMPARE(root.Item(1)->ChildsIfAny(), kids); // the item moved with its row

        // LocatePath walks a backslash-separated path one level at a time, matching without case,
        // and returns the grid and row it reaches.
        const TTreeRow found = root.LocatePath(u"name"_s, u"ЗМІНА\\Б"_s);
        QCOMPARE(found.Grid, kids);
        QCOMPARE(found.Row, 1);
        // If any step of the path is missing, the result is invalid.
        QVERIFY(!root.LocatePath(u"name"_s, u"Зміна\\г"_s).IsValid());

        QCOMPARE(root.TreeRowCount(), 2);
        // While updating, expanding does not recount the rows. Ending the update recounts them: 2
        // roots plus 3 children makes 5.
        root.SetTreeUpdating(true);
        root.Item(1)->SetExpanded(true);
        QCOMPARE(root.TreeRowCount(), 2); // no recount while updating
        root.SetTreeUpdating(false);
        QCOMPARE(root.TreeRowCount(), 5);
        // ExpandAll(false) collapses every item.
        root.ExpandAll(false);
        QCOMPARE(root.TreeRowCount(), 2);

        root.HideRow(0);
        try {
            // HiddenItem and DeletedItem check the index against the count of their own list.
            root.HiddenItem(1);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), u"Out of Bonds: HidenCount; Index=1"_s);
        }
        QVERIFY(root.HiddenItem(0) != nullptr);
        try {
            root.DeletedItem(0);
            QFAIL("no error");
        } catch (const EGridError &e) {
            QCOMPARE(e.message(), u"Out of Bonds: DeletedCount; Index=0"_s);
        }

        TMemoryGrid lone; // an item without children is written as 0
        lone.Columns().Add(u"n"_s, vtString);
        lone.SetIsTree(true);
        lone.SetRowCount(1);
        lone.Item(0)->Childs();
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        lone.SaveToStream(buf);
        const QByteArray itemsColumn = QByteArray::fromHex(
            "05 05000000 4974656d73 05000000 4974656d73 00000000 40000000 00 00 01 00000000 00 01000000 00000000");
        // The stream ends with the description of the Items column followed by its one row.
        QVERIFY(buf.data().endsWith(itemsColumn));

        // Turning the tree off removes the Items column, leaving name and qty.
        root.SetIsTree(false);
        QVERIFY(!root.IsTree());
        QCOMPARE(root.Columns().Count(), 2);
    }
};

QTEST_APPLESS_MAIN(TstMemoryGrid)
#include "tst_memorygrid.moc"
