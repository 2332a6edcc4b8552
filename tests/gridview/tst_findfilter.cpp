// The find window "Пошук", F3 and the filter editor "Редактор фільтрів",
// driven as a user drives them.

#include "grid/view/mgfilterwindow.h"
#include "grid/view/mgfindwindow.h"
#include "grid/view/mgtools.h"
#include "platform/formats.h"
#include "tests/gridview/gridtoolstest.h"
#include "tests/support/testsupport.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using rp::test::makeFixtureView;
using rp::test::onModal;
using rp::test::typeText;

namespace {

// Builds a flat view with a string column "name" and an integer column "amount", with auto filter
// on so that Enter in the find window filters. Columns are added and Loaded is called before rows
// are filled, and RefreshData then shows them. Amounts that are not given default to the row
// index, so makeTextView({"a", "b"}) stores 0 and 1.
std::unique_ptr<TMGView> makeTextView(const QStringList &names, const QList<int> &amounts = {})
{
    auto view = std::make_unique<TMGView>();
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 140);
    view->Columns().Add(u"amount"_s, u"Сума"_s, vtInteger, 70);
    view->SetAutoFilter(true);
    view->Loaded();
    view->Data().SetRowCount(int(names.size()));
    for (int r = 0; r < names.size(); ++r) {
        view->Data().Value(0, r)->SetAsString(names[r]);
        // QList::value returns its second argument past the end of the list, which is how a
        // missing amount becomes the row index.
        view->Data().Value(1, r)->SetAsInteger(amounts.value(r, r));
    }
    view->RefreshData();
    view->resize(400, 300);
    return view;
}

// Collects the names of the rows the view shows, in view order. It starts at view row 1 because in
// these tests the first data row appears at view row 1. Rows with no data row behind them are
// skipped, so after a filter only the rows that passed are listed.
QStringList shownNames(TMGView &view)
{
    QStringList out;
    for (int r = 1; r < view.RowCount(); ++r)
        if (view.DataRowOf(r).IsValid())
            out << view.ValueByName(u"name"_s, r)->AsString();
    return out;
}

// Reads the find window's list in its own order, so a comparison with it also checks the sorting.
QStringList listed(const TMGFindValuesModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.Value(r);
    return out;
}

// A; its children x1, target (A collapsed); B; its child C (collapsed) with
// its child target.
std::unique_ptr<TMGView> makeTreeView()
{
    auto view = std::make_unique<TMGView>();
    // The tree is drawn in the name column.
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 140)->SetShowTree(true);
    view->SetIsTree(true);
    view->SetAutoFilter(true);
    view->Loaded();
    // Sets the row count of one level first, then writes a name into each row; it is used for the
    // top level and for each child grid.
    auto fill = [](TMemoryGrid &g, const QStringList &names) {
        g.SetRowCount(int(names.size()));
        for (int r = 0; r < names.size(); ++r)
            g.ValueByName(u"name"_s, r)->SetAsString(names[r]);
    };
    TMemoryGrid &d = view->Data();
    fill(d, {u"A"_s, u"B"_s});
    fill(*d.Item(0)->Childs(), {u"x1"_s, u"target"_s});
    TMemoryGrid *b = d.Item(1)->Childs();
    fill(*b, {u"C"_s});
    // The deepest match is spelt "Target", so the two hits of a case-insensitive search can be
    // told apart.
    fill(*b->Item(0)->Childs(), {u"Target"_s});
    view->RefreshData();
    return view;
}

} // namespace

class TstFindFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts below depend on the Ukrainian locale: the decimal comma in "2,5",
        // dates written as "31.12.2023" and Ukrainian alphabetical order.
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        installGridTools();
    }

    // --- The find window ---------------------------------------------------------------------------

    void listHoldsTheDistinctShownValuesSorted_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("values");
        // Markup signs, an apostrophe, Ukrainian letters and a line break must all appear in the
        // list unchanged.
        QTest::newRow("text") << u"name"_s
                              << QStringList{u"<&>"_s, u"Дем'янчук Ґїє"_s, u"Рядок 1\nРядок 2"_s, u"O'Neil"_s};
        // Integers come in numeric order, so "10" follows "3" instead of preceding it as text
        // would.
        QTest::newRow("integer") << u"qty"_s << QStringList{u"-5"_s, u"0"_s, u"3"_s, u"10"_s};
        QTest::newRow("masked float") << u"price"_s << QStringList{u"0"_s, u"0,1234567"_s, u"2,5"_s, u"1234,5"_s};
        // The empty date is listed first.
        QTest::newRow("date") << u"when"_s << QStringList{QString(), u"31.12.2023"_s, u"05.03.2024"_s, u"06.03.2024"_s};
        QTest::newRow("Int64") << u"imei"_s << QStringList{u"-9"_s, u"0"_s, u"42"_s, u"1234567890123456789"_s};
    }
    void listHoldsTheDistinctShownValuesSorted()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        auto view = makeFixtureView();
        // Duplicates count once.
        view->Data().SetRowCount(view->Data().RowCount() + 1);
        const int last = view->Data().RowCount() - 1;
        // Every column of the new last row gets the text of row 0, so each column holds one value
        // twice while the expected lists show it once.
        for (int c = 0; c < view->Data().Columns().Count(); ++c) {
            const QString first = view->Data().Value(c, 0)->AsString();
            view->Data().Value(c, last)->SetAsString(first);
        }
        view->RefreshData();
        // The list is filled as the form is built, before it is shown.
        TMGFindForm form(view.get(), view->Columns().ColumnByName(column));
        QCOMPARE(listed(*form.Model()), values);
    }

    void textsInAlphabeticalOrder()
    {
        // Expected order: digits first, then Cyrillic in Ukrainian order (г before ґ, and є before
        // і before ї), then Latin without regard to case. "гора" is stored twice but listed once.
        // "Гора" and "гора" differ by case, so both stay, with the capital first.
        auto view = makeTextView({u"їжак"_s, u"Ґанок"_s, u"гора"_s, u"Іра"_s, u"єнот"_s, u"ялина"_s, u"Zebra"_s,
                                  u"apple"_s, u"10"_s, u"ієрогліф"_s, u"Гора"_s, u"гора"_s});
        TMGFindForm form(view.get(), view->Columns().Items(0));
        QCOMPARE(listed(*form.Model()), (QStringList{u"10"_s, u"Гора"_s, u"гора"_s, u"Ґанок"_s, u"єнот"_s, u"ієрогліф"_s,
                                                     u"Іра"_s, u"їжак"_s, u"ялина"_s, u"apple"_s, u"Zebra"_s}));
    }

    void typingNarrowsByEveryWordAndKeysPickWithoutNarrowing()
    {
        // Typing "ab cd" keeps the values that contain both words in any order and case. "ab cd",
        // "abcd" and "CD xAB" pass, while "ab" and "cd" on their own each lack one of the words.
        auto view = makeTextView({u"ab cd"_s, u"CD xAB"_s, u"ab"_s, u"cd"_s, u"abcd"_s, u"Ґанок"_s});
        TMGFindForm form(view.get(), view->Columns().Items(0));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The edit has focus as soon as the window shows, so typing reaches it without a click.
        QCOMPARE(QApplication::focusWidget(), form.Edit());
        typeText(form.Edit(), u"ab cd"_s);
        QCOMPARE(listed(*form.Model()), (QStringList{u"ab cd"_s, u"abcd"_s, u"CD xAB"_s}));
        // The list keys bring the value into the edit, the list stays as it is.
        QTest::keyClick(form.Edit(), Qt::Key_End);
        QCOMPARE(form.Edit()->text(), u"CD xAB"_s);
        QTest::keyClick(form.Edit(), Qt::Key_Up);
        QCOMPARE(form.Edit()->text(), u"abcd"_s);
        QTest::keyClick(form.Edit(), Qt::Key_Home);
        QCOMPARE(form.Edit()->text(), u"ab cd"_s);
        // With three rows, PageDown lands on the last one, the same as End.
        QTest::keyClick(form.Edit(), Qt::Key_PageDown);
        QCOMPARE(form.Edit()->text(), u"CD xAB"_s);
        // Picking a value writes it into the edit but does not narrow the list by it; otherwise
        // "CD xAB" would leave a single row.
        QCOMPARE(form.Model()->rowCount(), 3);
        // So does a click.
        const QRect second = form.List()->visualRect(form.Model()->index(1));
        QTest::mouseClick(form.List()->viewport(), Qt::LeftButton, {}, second.center() + QPoint(20, 0));
        QCOMPARE(form.Edit()->text(), u"abcd"_s);
        QCOMPARE(form.Model()->rowCount(), 3);
        form.Edit()->setFocus();
        // Clearing the edit brings back the full list before the next word is typed.
        form.Edit()->clear();
        // The lower-case "ґ" finds the capital in "Ґанок".
        typeText(form.Edit(), u"ґ"_s);
        QCOMPARE(listed(*form.Model()), QStringList{u"Ґанок"_s});
        test::keepPicture(&form, u"find_window"_s);
    }

    void findMovesToTheRowAndF3Continues()
    {
        test::MessageRecorder messages;
        // Three spellings of one word sit at data rows 0, 2 and 4, which are view rows 1, 3 and 5.
        auto view = makeTextView({u"Київ"_s, u"Львів"_s, u"КИЇВ"_s, u"Одеса"_s, u"київ"_s, u"Суми"_s});
        view->SetAutoFilter(false); // then Enter finds
        TMGFindForm form(view.get(), view->Columns().Items(0));
        form.show();
        // "киї" matches regardless of case; Enter finds the first match and closes the window.
        typeText(form.Edit(), u"киї"_s);
        QTest::keyClick(form.Edit(), Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(view->Row(), 1);
        // F3 repeats the last search, starting from the row after the cursor.
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 3);
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 5);
        // No message appears while a match remains.
        QVERIFY(messages.messages().isEmpty());
        // After the last match, F3 finds nothing: the cursor goes to view row 6, the last row, and
        // a single "not found" message is shown.
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 6);
        QCOMPARE(messages.texts(), QStringList{u"Значення не знайдено"_s});
    }

    // Every value the list offers is found, whatever the column shows.
    void listedValuesAreFound_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("row");
        // Each row names a fixture column, a text as the list shows it and the view row the find
        // must reach. The date-with-time value finds its row by the date alone.
        QTest::newRow("masked float") << u"price"_s << u"1234,5"_s << 1;
        QTest::newRow("date with time") << u"when"_s << u"31.12.2023"_s << 4;
        QTest::newRow("masked text") << u"pin"_s << u"77"_s << 2;
        QTest::newRow("Int64") << u"imei"_s << u"1234567890123456789"_s << 1;
    }
    void listedValuesAreFound()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(int, row);
        test::MessageRecorder messages;
        auto view = makeFixtureView();
        TMGFindForm form(view.get(), view->Columns().ColumnByName(column));
        // The value must be in the list; its index there selects the list row.
        const int at = int(listed(*form.Model()).indexOf(value));
        QVERIFY(at >= 0);
        form.List()->setCurrentIndex(form.Model()->index(at));
        // Find is called directly on the form and takes the list's current row as the value, with
        // nothing typed.
        form.Find();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(view->Row(), row);
        // Besides moving to the row, the cursor moves to the searched column.
        QCOMPARE(view->GridColumn(view->Col())->Name(), column);
    }

    void checkedValuesFilterTheView()
    {
        auto view = makeTextView({u"Київ"_s, u"Львів"_s, u"Одеса"_s, u"Київ"_s, u"Суми"_s});
        int afterFilter = 0;
        view->OnAfterFilter = [&](TMGView *) { ++afterFilter; };
        TMGFindForm form(view.get(), view->Columns().Items(0));
        form.show();
        // With auto filter on, the filter button is the default one, so Enter filters.
        QVERIFY(form.findChild<QPushButton *>(u"b_filter"_s)->isDefault());
        const QStringList values = listed(*form.Model());
        for (const QString &v : {u"Київ"_s, u"Суми"_s})
            form.Model()->setData(form.Model()->index(int(values.indexOf(v))), Qt::Checked, Qt::CheckStateRole);
        typeText(form.Edit(), u"Льв"_s); // checks outlive the narrowing
        QTest::keyClick(form.Edit(), Qt::Key_Return);
        QVERIFY(!form.isVisible());
        // The filter keeps the rows of the checked values, both "Київ" rows and "Суми", and
        // ignores the typed "Льв". OnAfterFilter runs exactly once.
        QCOMPARE(shownNames(*view), (QStringList{u"Київ"_s, u"Київ"_s, u"Суми"_s}));
        QCOMPARE(afterFilter, 1);
        // Without checks the typed words filter.
        view->ClearAllFilters();
        TMGFindForm second(view.get(), view->Columns().Items(0));
        second.show();
        // Each typed word must occur in the name, ignoring case. "Львів" contains "ль" and "вів",
        // while "Київ" contains neither.
        typeText(second.Edit(), u"ВІВ ль"_s);
        second.findChild<QPushButton *>(u"b_filter"_s)->click();
        QCOMPARE(shownNames(*view), QStringList{u"Львів"_s});
        // The column stores the words as typed, capitals included, as its filter.
        QCOMPARE(view->Columns().Items(0)->Filter(), (QStringList{u"ВІВ"_s, u"ль"_s}));
    }

    void filterButtonNeedsTheAutoFilter()
    {
        auto view = makeTextView({u"a"_s, u"b"_s});
        // Without auto filter, the filter button is disabled and find becomes the default.
        view->SetAutoFilter(false);
        TMGFindForm form(view.get(), view->Columns().Items(0));
        QVERIFY(!form.findChild<QPushButton *>(u"b_filter"_s)->isEnabled());
        QVERIFY(form.findChild<QPushButton *>(u"b_find"_s)->isDefault());
    }

    // The command opens the window modally for the current column.
    void ctrlFOpensTheWindow()
    {
        auto view = makeTextView({u"Київ"_s, u"Львів"_s});
        // Puts the cursor on the name column's first data row, so the window opens for that
        // column.
        view->MoveTo(1, 1);
        QString label;
        // onModal runs the handler on the window once it opens modally. The handler reads the
        // label, types the text and presses find, which closes the window.
        onModal<TMGFindForm>([&](TMGFindForm *f) {
            label = f->findChild<QLabel *>(u"l_column"_s)->text();
            typeText(f->Edit(), u"льв"_s);
            f->findChild<QPushButton *>(u"b_find"_s)->click();
        });
        // Ctrl+F returns only after the modal window closes, so the label and the row are set by
        // then.
        QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(label, u"Пошук по колонці: Назва"_s);
        // "льв" finds "Львів", the second data row.
        QCOMPARE(view->Row(), 2);
    }

    // --- F3 in a tree ------------------------------------------------------------------------------

    void f3SearchesCollapsedChildrenInTableOrder()
    {
        test::MessageRecorder messages;
        auto view = makeTreeView();
        QCOMPARE(view->RowCount(), 3); // A and B, both collapsed
        // The search text is upper case and "name" is given as the column; matching ignores case,
        // so both "target" and "Target" count.
        view->SetSearch(u"TARGET"_s, u"name"_s);
        // The match under the collapsed A is found and A opens, which puts the match at view row
        // 3.
        QVERIFY(view->FindNext());
        QCOMPARE(view->ValueByName(u"name"_s, view->Row())->AsString(), u"target"_s);
        QCOMPARE(view->Row(), 3); // A, x1, target
        // The next match lies under C, which is itself under the collapsed B, so both open.
        QVERIFY(view->FindNext());
        QCOMPARE(view->ValueByName(u"name"_s, view->Row())->AsString(), u"Target"_s);
        QCOMPARE(view->Row(), 6); // A, x1, target, B, C, Target
        // A third search fails: false is returned, one message is shown and the cursor stays on
        // the last row.
        QVERIFY(!view->FindNext());
        QCOMPARE(messages.texts(), QStringList{u"Значення не знайдено"_s});
        QCOMPARE(view->Row(), view->RowCount() - 1);
    }

    void failingParentStaysExpanded()
    {
        auto view = makeTreeView();
        // "arg" matches only "target" and "Target".
        view->Columns().Items(0)->SetFilter({u"arg"_s});
        view->Refilter();
        QStringList shown;
        // Every view row is read here without the data-row check, so parent rows are counted too.
        for (int r = 1; r < view->RowCount(); ++r)
            shown << view->ValueByName(u"name"_s, r)->AsString();
        // x1 drops out. A, B and C fail the filter themselves but stay shown and expanded because
        // a child below them passes.
        QCOMPARE(shown, (QStringList{u"A"_s, u"target"_s, u"B"_s, u"C"_s, u"Target"_s}));
    }

    // --- The filter editor -----------------------------------------------------------------------------

    void entryConditions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("conditions");
        // Spaces split conditions that begin with operators.
        QTest::newRow("range") << u">=100 <200"_s << QString() << QStringList{u">=100"_s, u"<200"_s};
        // The comma inside "12,5" stays part of the number, while the space still splits.
        QTest::newRow("decimal comma") << u">=12,5 <20"_s << QString() << QStringList{u">=12,5"_s, u"<20"_s};
        // A comma before an operator, a semicolon and a line break each split.
        QTest::newRow("separators") << u">1,<5;<>3\n=4"_s << QString() << QStringList{u">1"_s, u"<5"_s, u"<>3"_s, u"=4"_s};
        // The chosen operator is put in front of the typed text.
        QTest::newRow("operator chosen") << u"12,5"_s << u">="_s << QStringList{u">=12,5"_s};
        // Text without an operator is a single condition, spaces included.
        QTest::newRow("contains a phrase") << u"ab cd"_s << QString() << QStringList{u"ab cd"_s};
    }
    void entryConditions()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QStringList, conditions);
        // MGFilterEntryConditions turns the entry text plus the chosen operator into the
        // conditions stored on a column.
        QCOMPARE(MGFilterEntryConditions(text, prefix), conditions);
    }

    void rangeTypedIntoTheEditor()
    {
        // The amounts 99, 100, 150, 199 and 200 sit on both sides of each bound.
        auto view = makeTextView({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}, {99, 100, 150, 199, 200});
        int afterFilter = 0;
        view->OnAfterFilter = [&](TMGView *) { ++afterFilter; };
        // Opened for "amount", the form selects that column's caption in the column box.
        TMGFilterForm form(view.get(), u"amount"_s);
        form.show();
        QCOMPARE(form.ColumnBox()->currentText(), u"Сума"_s);
        QTest::keyClicks(form.Entry(), u">=100 <200"_s);
        // Enter applies the conditions and closes the form.
        QTest::keyClick(form.Entry(), Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(view->Columns().Items(1)->Filter(), (QStringList{u">=100"_s, u"<200"_s}));
        // Both conditions must hold: 99 fails ">=100" and 200 fails "<200", which leaves b (100),
        // c (150) and d (199).
        QCOMPARE(shownNames(*view), (QStringList{u"b"_s, u"c"_s, u"d"_s}));
        QCOMPARE(afterFilter, 1);
    }

    void operatorsDeleteAndClearing()
    {
        auto view = makeTextView({u"Київ"_s, u"Львів"_s, u"Одеса"_s}, {5, 10, 20});
        // Only "Київ" and "Львів" contain "в", so the view starts with those two rows.
        view->Columns().Items(0)->SetFilter({u"в"_s});
        view->Refilter();
        TMGFilterForm form(view.get(), u"name"_s);
        form.show();
        // The form opened for "name" lists that column's single condition.
        QCOMPARE(form.Conditions()->count(), 1);
        form.ColumnBox()->setCurrentIndex(1);
        // Switching to amount, choosing ">" and typing "7" makes the condition ">7".
        form.SetOperator(u">"_s);
        QTest::keyClicks(form.Entry(), u"7"_s);
        form.accept();
        // Now two columns filter, "в" on name and ">7" on amount. Київ (5) fails the amount
        // condition and Одеса fails the name condition, so only Львів (10) passes.
        QCOMPARE(view->Columns().Items(1)->Filter(), QStringList{u">7"_s});
        QCOMPARE(shownNames(*view), QStringList{u"Львів"_s});

        TMGFilterForm again(view.get(), u"name"_s);
        again.show();
        again.Conditions()->setCurrentRow(0);
        // Delete removes the selected condition from the column at once, before the form is
        // accepted.
        QTest::keyClick(again.Conditions(), Qt::Key_Delete);
        QCOMPARE(view->Columns().Items(0)->Filter(), QStringList());
        // Clear all removes the conditions of every column, amount included.
        again.findChild<QPushButton *>(u"b_clear_all"_s)->click();
        QCOMPARE(view->Columns().Items(1)->Filter(), QStringList());
        again.accept();
        QStringList all = shownNames(*view);
        // Sorting makes the check independent of the order in which the rows are shown.
        all.sort();
        QCOMPARE(all, (QStringList{u"Київ"_s, u"Львів"_s, u"Одеса"_s}));
        test::keepPicture(&again, u"filter_editor"_s);
    }

    // Escape leaves the view with the conditions it shows rows by.
    void escapeRestoresTheConditionsFound()
    {
        auto view = makeTextView({u"Київ"_s, u"Львів"_s, u"Одеса"_s}, {5, 10, 20});
        view->Columns().Items(0)->SetFilter({u"в"_s});
        view->Columns().Items(1)->SetFilter({u"<15"_s});
        // Both filters start applied: Київ (5) and Львів (10) pass, while Одеса fails both.
        view->Refilter();
        TMGFilterForm form(view.get(), u"name"_s);
        form.show();
        // Clearing the column, deleting the amount condition and typing text all change the form's
        // state. Escape must undo each of these, including changes already written to the view.
        form.findChild<QPushButton *>(u"b_clear_column"_s)->click();
        form.ColumnBox()->setCurrentIndex(1);
        form.Conditions()->setCurrentRow(0);
        QTest::keyClick(form.Conditions(), Qt::Key_Delete);
        QTest::keyClicks(form.Entry(), u"abc"_s);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(view->Columns().Items(0)->Filter(), QStringList{u"в"_s});
        QCOMPARE(view->Columns().Items(1)->Filter(), QStringList{u"<15"_s});
        // The rows shown follow the restored filters, as before the form opened.
        QCOMPARE(shownNames(*view), (QStringList{u"Київ"_s, u"Львів"_s}));
    }
};

QTEST_MAIN(TstFindFilter)
#include "tst_findfilter.moc"
