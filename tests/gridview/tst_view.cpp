// The grid view driven as a user drives it: keys, mouse, popup commands,
// and the pixels it paints where that is the simplest proof.

#include "grid/view/mgview.h"

#include "grid/view/mgtools.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "reports/report.h"
#include "session/tabledataset.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

namespace {

struct Row
{
    QString name;
    int amount;
};

// A list window's view: name (text), amount (integer) and a hidden key.
std::unique_ptr<TMGView> makeView(const QList<Row> &rows)
{
    // Columns are added before Loaded() and the data is written after it, the order every test
    // here keeps. Each record i gets id i+1, so ids run from 1 and are one more than the data-row
    // index. The view ends up 400 by 240 pixels, large enough for all five rows of kCities to show
    // in the pixel tests.
    auto view = std::make_unique<TMGView>();
    view->setObjectName(u"View"_s);
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 120);
    view->Columns().Add(u"amount"_s, u"Сума"_s, vtInteger, 70);
    view->Columns().Add(u"id"_s, u"id"_s, vtInteger)->SetVisible(false);
    view->Loaded();
    TMemoryGrid &d = view->Data();
    for (int i = 0; i < rows.size(); ++i) {
        // The data grid grows by one row on each pass, so row i exists before its three values are
        // written.
        d.SetRowCount(i + 1);
        d.ValueByName(u"name"_s, i)->SetAsString(rows[i].name);
        d.ValueByName(u"amount"_s, i)->SetAsInteger(rows[i].amount);
        d.ValueByName(u"id"_s, i)->SetAsInteger(i + 1);
    }
    // RefreshData maps data rows onto grid rows. Grid row 0 holds the titles, so grid row r shows
    // data row r-1, which is how every test below reads the view.
    view->RefreshData();
    view->resize(400, 240);
    return view;
}

// Grid rows 1 to 5 show these records, with ids 1 to 5 and amounts totalling 120. Sorted ascending
// by name they read Дніпро, Київ, Львів, Одеса, Харків; several tests compare against that order.
const QList<Row> kCities = {{u"Київ"_s, 10}, {u"Львів"_s, 20}, {u"Одеса"_s, 30}, {u"Харків"_s, 25}, {u"Дніпро"_s, 35}};

// Reads the name column in data order, not grid order. Sorting therefore shows up as a new order.
// Rows dropped by a filter are no longer counted by RowCount, so they are simply absent from the
// list.
QStringList names(TMemoryGrid &d)
{
    QStringList out;
    for (int r = 0; r < d.RowCount(); ++r)
        out << d.ValueByName(u"name"_s, r)->AsString();
    return out;
}

// Keyboard and pixel tests need the window shown and active. Focus decides which widget receives
// QTest key events, and the selection is painted in other colours when the window is inactive.
void showActive(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

QImage grabCell(TMGView &view, int col, int row)
{
    // Repaints synchronously first, so the grab shows the state the test has just set. Only the
    // cell's rectangle is grabbed. Converting to RGB32 drops alpha, so pixelColor can be compared
    // exactly with opaque QColors.
    view.viewport()->repaint();
    return view.viewport()->grab(view.CellRect(col, row)).toImage().convertToFormat(QImage::Format_RGB32);
}

// Grey pixels other than white: the ink of the cell's own text.
int greyInk(const QImage &img)
{
    // A pixel counts when its red, green and blue are equal and below 255. White background and
    // coloured pieces are both left out, while antialiased grey or black text is counted. Tests
    // use this to tell whether a cell still shows its own text.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() == c.green() && c.green() == c.blue() && c.red() < 255)
                ++n;
        }
    return n;
}

// Counts exact colour matches only. Antialiased edges of a shape are not counted, which is why
// callers compare against thresholds rather than whole areas.
int pixelsOf(const QImage &img, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == color)
                ++n;
    return n;
}

void clickTitle(TMGView &view, int col, Qt::KeyboardModifiers mods = {})
{
    // Clicks the centre of the title cell of grid column col, with optional modifiers such as Ctrl
    // for multi-column sorting; the titles sit in grid row 0.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, view.CellRect(col, 0).center());
}

// Types text one character at a time (Cyrillic included), each to the
// widget that has the focus by then, as a keyboard would.
void typeText(QWidget *w, const QString &text)
{
    // The target is looked up again for every character. The first character may open an editor
    // that takes the focus, and the remaining characters must reach that editor. Key_unknown
    // carrying the character as its text sends the character itself, whatever the keyboard layout.
    for (QChar ch : text) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name. Grid coordinates are always (column, row): column 0 is the row indicator, row 0 the
// titles, and data starts at (1, 1).
class TstView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the font every glyph is a box and pixel checks would pass blindly.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        // The float summary test expects a comma as decimal separator, as this locale formats
        // numbers.
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        // Called once, before any view exists. The commands test copies the MGViewTools() registry
        // before replacing entries and restores the copy afterwards, so later tests see what was
        // installed here.
        installGridTools();
    }

    // --- Data and cells ---------------------------------------------------------------------------

    void emptyViewShowsTitleAndOneEmptyLine()
    {
        // With no data the grid still has the title row and one dummy line, so RowCount is 2. A
        // Value there is a dummy, its text is empty, and DataRowOf reports no data row. Three data
        // rows give 4 grid rows, and going back to zero rows gives 2 again, not 1.
        auto view = makeView({});
        QCOMPARE(view->RowCount(), 2);
        QCOMPARE(view->ColCount(), 3); // indicator and the two visible columns
        QVERIFY(view->Value(1, 1)->IsDummy());
        QCOMPARE(view->CellText(2, 1), QString());
        QVERIFY(!view->DataRowOf(1).IsValid());
        view->Data().SetRowCount(3);
        view->RefreshData();
        QCOMPARE(view->RowCount(), 4);
        view->Data().SetRowCount(0);
        view->RefreshData();
        QCOMPARE(view->RowCount(), 2);
    }

    void valuesByGridCoordinates()
    {
        // Grid row 2 is data row 1, so ValueByName reads Львів; the name "NAME" matches regardless
        // of case. Value(2, 3) is the amount of data row 2, Одеса's 30. The hidden id column can
        // be read by name only, because grid column 3 lies past the two visible columns. Col() - 1
        // turns the current grid column into a column index; a fresh view starts on the first
        // visible column.
        auto view = makeView(kCities);
        QCOMPARE(view->ValueByName(u"NAME"_s, 2)->AsString(), u"Львів"_s);
        QCOMPARE(view->Value(2, 3)->AsInteger(), 30);
        QCOMPARE(view->ValueByName(u"id"_s, 5)->AsInteger(), 5); // a hidden column is read by name
        QVERIFY(view->Value(0, 1)->IsDummy());
        QVERIFY(view->Value(3, 1)->IsDummy()); // the hidden column has no grid column
        QVERIFY(view->Value(1, 6)->IsDummy()); // past the rows
        QCOMPARE(view->Columns().Items(view->Col() - 1)->Name(), u"name"_s);
    }

    // Each row stores a number through SetAsFloat into a column of the given type. drawsText says
    // whether the cell must show any non-white pixel. Zero stays blank for integers and floats
    // unless ShowZero is set, and a zero date stays blank even with ShowZero.
    void zeroAndZeroDateAreDrawnEmpty_data()
    {
        QTest::addColumn<TVAValueType>("type");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("drawsText");
        QTest::newRow("integer 0") << vtInteger << false << 0.0 << false;
        QTest::newRow("integer 0 with ShowZero") << vtInteger << true << 0.0 << true;
        QTest::newRow("integer 12") << vtInteger << false << 12.0 << true;
        QTest::newRow("float 0") << vtFloat << false << 0.0 << false;
        QTest::newRow("date 0") << vtDate << true << 0.0 << false;
        QTest::newRow("a date") << vtDate << false << 45356.5 << true;
    }

    void zeroAndZeroDateAreDrawnEmpty()
    {
        QFETCH(TVAValueType, type);
        QFETCH(bool, showZero);
        QFETCH(double, stored);
        QFETCH(bool, drawsText);
        // A bare view with a key column and the column under test. The value goes to data row 1,
        // shown on grid row 2, so the current cell on grid row 1 does not tint it.
        TMGView view;
        view.Columns().Add(u"key"_s, u"key"_s, vtString, 40);
        TMGColumn *c = view.Columns().Add(u"v"_s, u"v"_s, type, 140);
        c->SetShowZero(showZero);
        view.Loaded();
        view.Data().SetRowCount(2);
        view.Data().ValueByName(u"v"_s, 1)->SetAsFloat(stored);
        view.RefreshData();
        view.resize(300, 120);
        showActive(view);
        // Row 2 is neither current nor selected: plain white with text, or nothing.
        const QImage cell = grabCell(view, 2, 2);
        // Every pixel that is not pure white counts as ink, text of any colour included.
        const int inked = cell.width() * cell.height() - pixelsOf(cell, Qt::white);
        QCOMPARE(inked > 0, drawsText);
    }

    void masksOnScreenAndInCopies()
    {
        // Both columns take the defaults of Add for type and width. The '*' mask draws one star
        // per character, so qwerty becomes six stars. The '#' mask draws five signs for the five
        // characters of AB-12. In the copied text, however, the star column stays masked while the
        // '#' column gives AB-12 itself.
        TMGView view;
        view.Columns().Add(u"pass"_s, u"Пароль"_s)->SetMask(u"*"_s);
        view.Columns().Add(u"code"_s, u"Код"_s)->SetMask(u"#"_s);
        view.Loaded();
        view.Data().SetRowCount(1);
        view.Data().ValueByName(u"pass"_s, 0)->SetAsString(u"qwerty"_s);
        view.Data().ValueByName(u"code"_s, 0)->SetAsString(u"AB-12"_s);
        view.RefreshData();
        QCOMPARE(view.CellText(1, 1), u"******"_s);
        QCOMPARE(view.CellText(2, 1), u"#####"_s);
        // A selection is {left, top, right, bottom} in grid coordinates; here both columns of grid
        // row 1.
        view.SetSelection({1, 1, 2, 1});
        QCOMPARE(view.SelectionText(), u"******\tAB-12"_s);
    }

    // --- Drawing events ---------------------------------------------------------------------------

    void drawingEventsInTheirOrderWithTheirArguments()
    {
        // Records, for cell (1, 2), the order in which the drawing handlers are called, and for
        // every cell the arguments of OnDrawHighlightText. The cell handler must get the grid's
        // own rectangle for the cell and a state without gdFixed. The text rectangle handed to
        // OnDrawText equals the cell rectangle here.
        auto view = makeView(kCities);
        QStringList order;
        QList<QVariantList> highlight;
        QRect drawTextCell, drawTextText;
        view->OnGetCellColor = [&](TMGView *, int col, int row, QColor &color) {
            if (col == 1 && row == 2) {
                order << u"color"_s;
                QCOMPARE(color, QColor(Qt::white)); // the column colour comes in
            }
        };
        view->OnDrawText = [&](TMGView *, int col, int row, const QRect &cell, const QRect &text, QFont &) {
            if (col == 1 && row == 2) {
                order << u"text"_s;
                drawTextCell = cell;
                drawTextText = text;
            }
        };
        view->OnDrawHighlightText = [&](TMGView *sender, int col, int row, const TDrawHighlightTextProc &, const QColor &current,
                                        TGridDrawState state, bool inSelection) {
            QCOMPARE(sender, view.get());
            if (row == 2 && col == 1)
                order << u"highlight"_s;
            highlight << QVariantList{col, row, current, int(state), inSelection};
        };
        view->OnDrawCell = [&](TMGView *, QPainter &, int col, int row, const QRect &rect, TGridDrawState state) {
            if (col == 1 && row == 2) {
                order << u"cell"_s;
                QCOMPARE(rect, view->CellRect(1, 2));
                QVERIFY(!(state & gdFixed));
            }
        };
        showActive(*view);
        view->viewport()->repaint();
        // The window is painted both by showActive and by the explicit repaint, so the list holds
        // more than one round. Only the first round is compared: colour, then text, then
        // highlight, then cell.
        QCOMPARE(order.mid(0, 4), (QStringList{u"color"_s, u"text"_s, u"highlight"_s, u"cell"_s}));
        QCOMPARE(drawTextCell, view->CellRect(1, 2));
        QCOMPARE(drawTextText, drawTextCell);
        // The current cell is selected and focused; another row is neither.
        auto argsOf = [&](int col, int row) {
            for (const QVariantList &a : highlight)
                if (a[0].toInt() == col && a[1].toInt() == row)
                    return a;
            return QVariantList();
        };
        const QVariantList current = argsOf(1, 1);
        QVERIFY(!current.isEmpty());
        QCOMPARE(current[3].toInt() & gdSelected, int(gdSelected));
        QCOMPARE(current[3].toInt() & gdFocused, int(gdFocused));
        QCOMPARE(current[4].toBool(), true);
        // (2, 3) is Одеса's amount, in a row that is neither current nor selected; a state of 0
        // carries none of the draw flags.
        const QVariantList other = argsOf(2, 3);
        QCOMPARE(other[2].value<QColor>(), QColor(25, 25, 25)); // dark text on white
        QCOMPARE(other[3].toInt(), 0);
        QCOMPARE(other[4].toBool(), false);
        // Zero amounts draw no text, so no text pieces are asked for them.
        view->Data().ValueByName(u"amount"_s, 2)->SetAsInteger(0);
        highlight.clear();
        view->viewport()->repaint();
        QVERIFY(argsOf(2, 3).isEmpty());
        QVERIFY(!argsOf(1, 3).isEmpty());
    }

    void windowColourAndTextPiecesReachThePixels()
    {
        auto view = makeView(kCities);
        // The colour handed back by OnGetCellColor for (2, 3) must cover more than half the cell's
        // pixels, leaving room for the text drawn over it.
        const QColor paint(255, 200, 0);
        view->OnGetCellColor = [&](TMGView *, int col, int row, QColor &color) {
            if (col == 2 && row == 3)
                color = paint;
        };
        // Pieces of full blocks give solid pixels of their colours.
        view->OnDrawHighlightText = [&](TMGView *, int col, int row, const TDrawHighlightTextProc &draw, const QColor &,
                                        TGridDrawState, bool) {
            // Two pieces of full-block characters are drawn for (1, 4), each in its own colour.
            // More than 20 pixels of each colour must reach the cell.
            if (col == 1 && row == 4) {
                draw(u"██"_s, QColor(0, 0, 255));
                draw(u"██"_s, QColor(0, 128, 0));
            }
        };
        showActive(*view);
        const QImage coloured = grabCell(*view, 2, 3);
        QVERIFY(pixelsOf(coloured, paint) > coloured.width() * coloured.height() / 2);
        const QImage pieces = grabCell(*view, 1, 4);
        QVERIFY(pixelsOf(pieces, QColor(0, 0, 255)) > 20);
        QVERIFY(pixelsOf(pieces, QColor(0, 128, 0)) > 20);
        // Instead of the cell's own text, which the next row still shows.
        QCOMPARE(greyInk(pieces), 0);
        // Row 5 has no pieces and must still show grey ink. The zero count in row 4 therefore
        // shows that the pieces replace the cell's text, not that text is never grey.
        QVERIFY(greyInk(grabCell(*view, 1, 5)) > 20);
    }

    void handlerErrorsEndInTheErrorReport()
    {
        // Collects the messages the view reports, so the checks below can count them.
        test::MessageRecorder messages;
        auto view = makeView(kCities);
        view->OnDrawHighlightText = [](TMGView *, int col, int row, const TDrawHighlightTextProc &, const QColor &,
                                       TGridDrawState, bool) {
            if (col == 1 && row == 2)
                throw EGridError(u"Немає зв'язку з сервером"_s);
        };
        showActive(*view);
        view->viewport()->repaint();
        // QTRY_COMPARE waits, because the report may arrive after the paint that threw has
        // returned.
        QTRY_COMPARE(messages.texts(), QStringList{u"Немає зв'язку з сервером"_s});
        // The rest of the grid is drawn; the same failure is not reported at every paint.
        QVERIFY(greyInk(grabCell(*view, 1, 3)) > 20);
        // A second paint plus a short wait must add no message: the failure of that cell is
        // reported only once.
        view->viewport()->repaint();
        QTest::qWait(10);
        QCOMPARE(messages.messages().size(), 1);
        // After RefreshData the same failure can be reported again, so the next paint adds a
        // second message.
        view->RefreshData();
        view->viewport()->repaint();
        QTRY_COMPARE(messages.messages().size(), 2);

        // The throwing highlight handler is removed so painting succeeds again. Then a delete-row
        // handler that throws must be reported, and all five rows must stay.
        view->OnDrawHighlightText = {};
        view->SetAcceptDeleteRow(true);
        view->OnDeleteRow = [](TMGView *, TMemoryGrid *, int, bool &, bool &, bool &) {
            throw EGridError(u"Рядок зайнятий"_s);
        };
        QTest::keyClick(view.get(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(messages.texts().last(), u"Рядок зайнятий"_s);
        QCOMPARE(view->Data().RowCount(), 5);
    }

    void selectionColours()
    {
        auto view = makeView(kCities);
        showActive(*view);
        view->setFocus();
        view->SetSelection({1, 2, 2, 3}); // current cell (1, 2)
        const QColor sel = view->SelectedColor();
        // The current cell of a block: darken(selection, 40); another selected
        // cell: darken(white AND selection, 10); same row outside: lighten.
        const QImage current = grabCell(*view, 1, 2);
        QCOMPARE(current.pixelColor(current.width() / 2, current.height() - 3), MGDarken(sel, 40));
        const QImage other = grabCell(*view, 2, 3);
        QCOMPARE(other.pixelColor(other.width() - 4, 4), MGDarken(MGAnd(Qt::white, sel), 10));
        // With the focus removed and no active window, the current cell is drawn from a fixed grey
        // instead of the selection colour.
        view->clearFocus();
        QApplication::setActiveWindow(nullptr);
        view->viewport()->repaint();
        const QImage unfocused = grabCell(*view, 1, 2);
        QCOMPARE(unfocused.pixelColor(unfocused.width() / 2, unfocused.height() - 3), MGDarken(QColor(201, 201, 201), 40));
    }

    // --- Sorting --------------------------------------------------------------------------------

    void titleClickSortsAscendingEveryTime()
    {
        // Clicking the same title twice keeps the ascending order instead of reversing it.
        // OnTitleClick fires on each click and gets grid column 1.
        auto view = makeView(kCities);
        view->SetAutoSort(true);
        showActive(*view);
        // The current cell starts on Львів so the test can check that the current row follows that
        // record through the sort.
        view->MoveTo(1, 2); // Львів
        int titleClicks = 0;
        view->OnTitleClick = [&](TMGView *, int col) {
            ++titleClicks;
            QCOMPARE(col, 1);
        };
        const QStringList ascending{u"Дніпро"_s, u"Київ"_s, u"Львів"_s, u"Одеса"_s, u"Харків"_s};
        clickTitle(*view, 1);
        QCOMPARE(names(view->Data()), ascending);
        clickTitle(*view, 1);
        QCOMPARE(names(view->Data()), ascending);
        QCOMPARE(titleClicks, 2);
        // The current row follows its record.
        QCOMPARE(view->ValueByName(u"name"_s, view->Row())->AsString(), u"Львів"_s);
    }

    void titleClickWithoutAutoSortDoesNotSort()
    {
        // Without SetAutoSort a title click leaves the data as loaded, so Київ stays first.
        auto view = makeView(kCities);
        showActive(*view);
        clickTitle(*view, 1);
        QCOMPARE(names(view->Data()).first(), u"Київ"_s);
    }

    void ctrlClickedTitlesSortByEachInTurnWhenCtrlIsReleased()
    {
        // The records are (b,2), (a,9), (b,1), (a,3). Ctrl-clicked titles are collected, and the
        // sort runs when Ctrl is released, with type 1 and defaultSort true on entry. The first
        // sequence, amount alone, is sorted on its own release, which accounts for the single
        // entry before the second release.
        auto view = makeView({{u"b"_s, 2}, {u"a"_s, 9}, {u"b"_s, 1}, {u"a"_s, 3}});
        view->SetAutoSort(true);
        QList<QStringList> sorts;
        view->OnSort = [&](TMGView *, QStringList &cols, int type, bool &defaultSort) {
            QCOMPARE(type, 1);
            QVERIFY(defaultSort);
            sorts << cols;
        };
        showActive(*view);
        clickTitle(*view, 2, Qt::ControlModifier); // an earlier sequence, forgotten below
        QTest::keyRelease(view.get(), Qt::Key_Control);
        clickTitle(*view, 1, Qt::ControlModifier);
        clickTitle(*view, 2, Qt::ControlModifier);
        // The second sequence sorts by name, then amount: a 3, a 9, b 1, b 2. That puts amount 3
        // in grid row 1 and amount 1 in grid row 3.
        QCOMPARE(sorts.size(), 1); // nothing until Ctrl goes up
        QTest::keyRelease(view.get(), Qt::Key_Control);
        QCOMPARE(sorts.last(), (QStringList{u"name"_s, u"amount"_s}));
        QCOMPARE(names(view->Data()), (QStringList{u"a"_s, u"a"_s, u"b"_s, u"b"_s}));
        QCOMPARE(view->Value(2, 1)->AsInteger(), 3);
        QCOMPARE(view->Value(2, 3)->AsInteger(), 1);
    }

    // Setting defaultSort to false in OnSort leaves the data untouched, so Київ stays first even
    // though SortByColumn(1, 1) asked for an ascending sort.
    void sortHandlerMayTakeOver()
    {
        auto view = makeView(kCities);
        view->OnSort = [](TMGView *, QStringList &, int, bool &defaultSort) { defaultSort = false; };
        view->SortByColumn(1, 1);
        QCOMPARE(names(view->Data()).first(), u"Київ"_s);
    }

    void descendingFromTheColumnMenu()
    {
        // The menu is built for the amount column. The action with object name SortUp sorts it
        // descending, so grid row 1 then holds 35, the largest amount. With AutoSort off the same
        // action is still there, but hidden.
        auto view = makeView(kCities);
        view->SetAutoSort(true);
        std::unique_ptr<QMenu> menu(view->CreateColumnMenu(view->Columns().Items(1)));
        QAction *down = menu->findChild<QAction *>(u"SortUp"_s);
        QVERIFY(down && down->isVisible());
        down->trigger();
        QCOMPARE(view->Value(2, 1)->AsInteger(), 35);
        view->SetAutoSort(false);
        menu.reset(view->CreateColumnMenu(view->Columns().Items(1)));
        QVERIFY(!menu->findChild<QAction *>(u"SortUp"_s)->isVisible());
    }

    // --- Auto filter ----------------------------------------------------------------------------

    void filterBoxTestsOnlyRowsThatCanChange()
    {
        // Five names: 'a' occurs in all but xyz, and 'ab' only in abc. OnFilterDataRow is asked
        // only about rows that already match the typed text, and it can still reject them.
        auto view = makeView({{u"alpha"_s, 1}, {u"beta"_s, 2}, {u"xyz"_s, 3}, {u"abc"_s, 4}, {u"cab"_s, 5}});
        view->SetAutoFilter(true);
        view->Columns().Items(0)->SetShowAutoFilter(true);
        QStringList offered;
        bool rejectCab = true;
        int afterFilter = 0;
        // value reads any column of the row under test by name. The ids are 1 to 5, so the id
        // check holds for every row.
        view->OnFilterDataRow = [&](TMGView *, const TGetMGValue &value, bool &accept) {
            const QString name = value(u"name"_s)->AsString();
            offered << name;
            QCOMPARE(value(u"id"_s)->AsInteger() > 0, true); // hidden columns are readable too
            if (name == u"cab"_s && rejectCab)
                accept = false;
        };
        view->OnAfterFilter = [&](TMGView *) { ++afterFilter; };
        showActive(*view);
        // The filter zone at the right of the title opens the box.
        const QRect title = view->CellRect(1, 0);
        // The click lands five pixels inside the right edge of the name title, the zone that opens
        // the filter box. One pixel past that edge is the border that resizes the column instead.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(title.right() - 5, title.center().y()));
        QLineEdit *box = view->FilterBox();
        QVERIFY(box);
        QCOMPARE(box->toolTip(), u"Автофільтр по колонці"_s);

        // Typing 'a' offers alpha, beta, abc and cab, while xyz fails the text and is never
        // offered. cab is then rejected, leaving three rows.
        QTest::keyClicks(box, u"a"_s);
        QCOMPARE(offered, (QStringList{u"alpha"_s, u"beta"_s, u"abc"_s, u"cab"_s}));
        QCOMPARE(names(view->Data()), (QStringList{u"alpha"_s, u"beta"_s, u"abc"_s}));

        // Longer text: only the rows still shown are tested (cab is not asked again).
        offered.clear();
        // Typing 'b' makes the text 'ab'. Of the three rows shown, only abc contains it, so only
        // abc is offered and kept.
        rejectCab = false;
        QTest::keyClicks(box, u"b"_s);
        QCOMPARE(offered, (QStringList{u"abc"_s}));
        QCOMPARE(names(view->Data()), (QStringList{u"abc"_s}));

        // Shorter text: only hidden rows are tested, and those that pass come back.
        offered.clear();
        // Backspace goes back to 'a'. The shown abc is not tested again, and the hidden xyz fails
        // the text and is not offered. Alpha, beta and cab are offered, and cab is no longer
        // rejected, so four rows show. Three texts applied means three OnAfterFilter calls.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(!offered.contains(u"abc"_s));
        QVERIFY(!offered.contains(u"xyz"_s));
        QCOMPARE(QSet<QString>(offered.begin(), offered.end()), (QSet<QString>{u"alpha"_s, u"beta"_s, u"cab"_s}));
        QCOMPARE(view->Data().RowCount(), 4);
        QCOMPARE(view->Columns().Items(0)->Filter(), QStringList{u"a"_s});
        QCOMPARE(afterFilter, 3);

        // Escape empties the box: every row is back.
        QTest::keyClick(box, Qt::Key_Escape);
        // Escape closes the box and clears this column's condition.
        QVERIFY(!view->FilterBox());
        QCOMPARE(view->Data().RowCount(), 5);
        QVERIFY(view->Columns().Items(0)->Filter().isEmpty());
    }

    void filterKeepsTheSortOrderWhenRowsComeBack()
    {
        // SortByColumn(1, -1) sorts the names descending. Filtering on 'в' keeps Харків, Львів and
        // Київ in that order. Clearing the filter must bring Одеса and Дніпро back at their sorted
        // places, not at the end.
        auto view = makeView(kCities);
        view->SetAutoFilter(true);
        view->SortByColumn(1, -1);
        TMGColumn *name = view->Columns().Items(0);
        view->ApplyFilterText(name, u"в"_s);
        QCOMPARE(names(view->Data()), (QStringList{u"Харків"_s, u"Львів"_s, u"Київ"_s}));
        view->ApplyFilterText(name, QString());
        QCOMPARE(names(view->Data()), (QStringList{u"Харків"_s, u"Одеса"_s, u"Львів"_s, u"Київ"_s, u"Дніпро"_s}));
    }

    void enterAppliesAndConditionsCombine()
    {
        auto view = makeView({{u"ab cd"_s, 1}, {u"cd"_s, 2}, {u"AB xx CD"_s, 3}});
        view->SetAutoFilter(true);
        showActive(*view);
        view->ShowFilterBox(1);
        QLineEdit *box = view->FilterBox();
        QVERIFY(box);
        // The text is set with signals blocked, so typing starts no filtering and Return alone
        // applies it.
        box->blockSignals(true);
        box->setText(u"cd ab"_s);
        box->blockSignals(false);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!view->FilterBox());
        // Each word becomes its own condition, and all must match with case ignored. 'ab cd' and
        // 'AB xx CD' contain both words; 'cd' lacks 'ab'.
        QCOMPARE(view->Columns().Items(0)->Filter(), (QStringList{u"cd"_s, u"ab"_s}));
        QCOMPARE(names(view->Data()), (QStringList{u"ab cd"_s, u"AB xx CD"_s}));
        // Another column's condition narrows further; clearing all brings all back.
        view->Columns().Items(1)->SetFilter({u">=3"_s});
        view->Refilter();
        QCOMPARE(names(view->Data()), (QStringList{u"AB xx CD"_s}));
        // The nofilter command exists and is enabled while filters are set. Ctrl+Alt+F runs it and
        // all three rows return.
        QVERIFY(view->CommandAction(u"nofilter"_s));
        view->UpdateCommands();
        QVERIFY(view->CommandAction(u"nofilter"_s)->isEnabled());
        QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(view->Data().RowCount(), 3);
        QVERIFY(!view->HasFilters());
    }

    void cyrillicTypedIntoTheFilterBox()
    {
        // Capital letters typed one by one still match 'ьв' inside Львів, and no other city
        // contains that pair. Down closes the box, returns the focus to the grid and keeps the
        // condition as typed.
        auto view = makeView(kCities);
        view->SetAutoFilter(true);
        showActive(*view);
        view->ShowFilterBox(1);
        QVERIFY(view->FilterBox());
        typeText(view->FilterBox(), u"ЬВ"_s);
        QCOMPARE(names(view->Data()), QStringList{u"Львів"_s});
        QTest::keyClick(view->FilterBox(), Qt::Key_Down); // back to the grid, one row on
        QVERIFY(!view->FilterBox());
        QVERIFY(view->hasFocus());
        QCOMPARE(view->Columns().Items(0)->Filter(), QStringList{u"ЬВ"_s});
    }

    void theBoxDropsOtherColumnsConditionsAndTheirEffect()
    {
        // '>20' on amount keeps Одеса 30, Харків 25 and Дніпро 35. Applying text to the name
        // column clears that condition. Київ and Львів come back because they contain 'в', while
        // Одеса and Дніпро drop out. Order is not checked, so the names are compared as a set.
        auto view = makeView(kCities);
        view->SetAutoFilter(true);
        view->Columns().Items(1)->SetFilter({u">20"_s});
        view->Refilter();
        QCOMPARE(names(view->Data()), (QStringList{u"Одеса"_s, u"Харків"_s, u"Дніпро"_s}));
        // Typing into the name box replaces the amount condition, and the rows
        // it hid come back where they match the text.
        view->ApplyFilterText(view->Columns().Items(0), u"в"_s);
        QVERIFY(view->Columns().Items(1)->Filter().isEmpty());
        const QStringList shown = names(view->Data());
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{u"Київ"_s, u"Львів"_s, u"Харків"_s}));
    }

    void shortTextsWaitOnBigTables()
    {
        // There are 40001 rows: odd r gets abc (20000 rows) and even r gets xyz (20001 rows). The
        // title row makes 40002 grid rows. On a table this size, 'a' and 'ab' leave all 40001 rows
        // in place. 'abc' is applied and leaves 20000. Going back to 'ab' is applied at once, and
        // xyz still fails it, so 20000 remain. The empty text brings every row back.
        TMGView view;
        view.Columns().Add(u"name"_s, u"Назва"_s);
        view.Loaded();
        view.SetAutoFilter(true);
        view.Data().SetRowCount(40001);
        for (int r = 0; r < 40001; ++r)
            view.Data().Value(0, r)->SetAsString(r % 2 ? u"abc"_s : u"xyz"_s);
        view.RefreshData();
        QCOMPARE(view.RowCount(), 40002);
        TMGColumn *c = view.Columns().Items(0);
        view.ApplyFilterText(c, u"a"_s);
        view.ApplyFilterText(c, u"ab"_s);
        QCOMPARE(view.Data().RowCount(), 40001);
        view.ApplyFilterText(c, u"abc"_s);
        QCOMPARE(view.Data().RowCount(), 20000);
        view.ApplyFilterText(c, u"ab"_s); // shorter: applied
        QCOMPARE(view.Data().RowCount(), 20000);
        view.ApplyFilterText(c, QString());
        QCOMPARE(view.Data().RowCount(), 40001);
    }

    // --- Row deletion ---------------------------------------------------------------------------

    void deletionStopsWhereTheWindowSays_data()
    {
        // setDeleted is handed back as keep. The row then either stays counted by DeletedCount or
        // leaves no trace.
        QTest::addColumn<bool>("setDeleted");
        QTest::newRow("kept as deleted") << true;
        QTest::newRow("freed") << false;
    }

    void deletionStopsWhereTheWindowSays()
    {
        QFETCH(bool, setDeleted);
        auto view = makeView(kCities);
        view->SetAcceptDeleteRow(true);
        QList<int> asked;
        int deleted = 0;
        // Each call must start with canDelete and keep true and doBreak false. The second call
        // refuses its row and sets doBreak, so only the first row asked about is deleted.
        view->OnDeleteRow = [&](TMGView *, TMemoryGrid *g, int dataRow, bool &canDelete, bool &keep, bool &doBreak) {
            QCOMPARE(g, &view->Data());
            QVERIFY(canDelete && keep && !doBreak);
            asked << dataRow;
            keep = setDeleted;
            if (asked.size() == 2) {
                canDelete = false;
                doBreak = true;
            }
        };
        view->OnRowDeleted = [&](TMGView *) { ++deleted; };
        showActive(*view);
        view->SetSelection({1, 2, 1, 4}); // Львів, Одеса, Харків
        QTest::keyClick(view.get(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(asked, (QList<int>{3, 2})); // bottom up, stopped at the second
        // Only Харків goes: Одеса is refused, and Львів is never asked about because the loop
        // stops.
        QCOMPARE(deleted, 1);
        QCOMPARE(names(view->Data()), (QStringList{u"Київ"_s, u"Львів"_s, u"Одеса"_s, u"Дніпро"_s}));
        QCOMPARE(view->Data().DeletedCount(), setDeleted ? 1 : 0);
        QCOMPARE(view->Row(), 2);
    }

    void deletionNeedsAcceptDeleteRowAndSparesASelectAll()
    {
        // Without SetAcceptDeleteRow, Ctrl+Delete removes nothing. With it, a selection covering
        // every row deletes only the row of the first cell, Київ, instead of emptying the list.
        auto view = makeView(kCities);
        showActive(*view);
        view->SetSelection({1, 1, 2, 5});
        QTest::keyClick(view.get(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(view->Data().RowCount(), 5);
        view->SetAcceptDeleteRow(true);
        // Every row selected: only the first cell's row goes.
        view->SetSelection({1, 1, 2, 5});
        view->RunCommand(u"delete_row"_s);
        QCOMPARE(names(view->Data()), (QStringList{u"Львів"_s, u"Одеса"_s, u"Харків"_s, u"Дніпро"_s}));
    }

    // --- Editing from the keyboard -----------------------------------------------------------------

    void deleteKeyEmptiesCellsOfEditableViewsOnly()
    {
        // The amount column is marked as a data column, and the selection covers both columns of
        // grid rows 2 and 3. A read-only view keeps everything. With only the name column
        // read-only, the two amounts are zeroed. OnValidate gets the amount's data column and data
        // rows 1 and 2, and there are two OnSummary calls for the two cleared cells.
        auto view = makeView(kCities);
        view->Columns().Items(1)->SetIsDataCol(true);
        view->SetShowChanged(true);
        QList<QList<int>> validated;
        int summaries = 0;
        view->OnValidate = [&](TMGView *, TMemoryGrid *data, int dcol, int drow) {
            QCOMPARE(data, &view->Data());
            validated << QList<int>{dcol, drow};
        };
        view->OnSummary = [&](TMGView *) { ++summaries; };
        showActive(*view);
        view->SetSelection({1, 2, 2, 3});
        view->SetReadOnly(true);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QCOMPARE(view->Value(1, 2)->AsString(), u"Львів"_s); // a read-only list keeps its data
        view->SetReadOnly(false);
        view->Columns().Items(0)->SetReadOnly(true);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QCOMPARE(view->Value(1, 2)->AsString(), u"Львів"_s); // read-only column
        QCOMPARE(view->Value(2, 2)->AsInteger(), 0);
        QCOMPARE(view->Value(2, 3)->AsInteger(), 0);
        const int amountCol = view->Data().Columns().IndexOfName(u"amount"_s);
        QCOMPARE(validated, (QList<QList<int>>{{amountCol, 1}, {amountCol, 2}}));
        QCOMPARE(summaries, 2);
        // SetShowChanged provides the 'changed' column read here: the edited data row 1 is marked,
        // and the untouched row 0 is not.
        QVERIFY(view->Data().ValueByName(u"changed"_s, 1)->AsBoolean());
        QVERIFY(!view->Data().ValueByName(u"changed"_s, 0)->AsBoolean());
        // Already empty: no change, no event.
        QTest::keyClick(view.get(), Qt::Key_Delete);
        // Delete on cells that are already zero validates nothing more.
        QCOMPARE(validated.size(), 2);
    }

    void typingOpensTheEditorAndEnterStores()
    {
        // Name is marked as a data column so typing can edit it. The first typed character opens
        // the editor on the current cell (1, 1), and the rest go to the editor. Return stores
        // Ірпінь into data row 0 and validates once.
        auto view = makeView(kCities);
        view->Columns().Items(0)->SetIsDataCol(true);
        int validated = 0;
        view->OnValidate = [&](TMGView *, TMemoryGrid *, int, int drow) {
            ++validated;
            QCOMPARE(drow, 0);
        };
        showActive(*view);
        typeText(view.get(), u"Ірпінь"_s);
        QVERIFY(view->IsEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!view->IsEditing());
        QCOMPARE(view->Value(1, 1)->AsString(), u"Ірпінь"_s);
        QCOMPARE(validated, 1);
        // Escape drops what was typed.
        QTest::keyClick(view.get(), Qt::Key_F2);
        // F2 opens the editor without any typed text.
        QVERIFY(view->IsEditing());
        typeText(QApplication::focusWidget(), u"xx"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(view->Value(1, 1)->AsString(), u"Ірпінь"_s);
        // A click selects; a second click on the current cell edits it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(1, 2).center());
        QVERIFY(!view->IsEditing());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(1, 2).center());
        QVERIFY(view->IsEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!view->IsEditing());
        // Back on (1, 1) before OnGetCellReadOnly forbids grid column 1, so F2 there must not open
        // the editor.
        view->MoveTo(1, 1);
        // The window may forbid a cell.
        view->OnGetCellReadOnly = [](TMGView *, int col, int) { return col == 1; };
        QTest::keyClick(view.get(), Qt::Key_F2);
        QVERIFY(!view->IsEditing());
    }

    void downOnTheLastRowAppendsARow()
    {
        // One record; SetAcceptAddRow lets Down on the last row append a row, and OnAddRow gets
        // its grid row, 2.
        auto view = makeView({{u"a"_s, 1}});
        view->SetAcceptAddRow(true);
        QList<int> added;
        QList<int> accepted;
        bool accept = true;
        view->OnAddRow = [&](TMGView *, int row) { added << row; };
        view->OnAcceptAddRow = [&](TMGView *, int row, bool &ok) {
            accepted << row;
            ok = accept;
        };
        showActive(*view);
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(added, QList<int>{2});
        QCOMPARE(view->Row(), 2);
        QCOMPARE(view->Data().RowCount(), 2);
        // Left empty: removed again without asking.
        QTest::keyClick(view.get(), Qt::Key_Up);
        // Up from an appended row left empty removes it without asking OnAcceptAddRow.
        QCOMPARE(view->Data().RowCount(), 1);
        QVERIFY(accepted.isEmpty());
        // Filled: the window decides.
        QTest::keyClick(view.get(), Qt::Key_Down);
        view->Data().ValueByName(u"name"_s, 1)->SetAsString(u"b"_s);
        accept = false;
        // Leaving a filled appended row offers it to OnAcceptAddRow with grid row 2. Refusing it
        // removes it, so one data row remains.
        QTest::keyClick(view.get(), Qt::Key_Up);
        QCOMPARE(accepted, QList<int>{2});
        QCOMPARE(view->Data().RowCount(), 1);
        QTest::keyClick(view.get(), Qt::Key_Down);
        view->Data().ValueByName(u"name"_s, 1)->SetAsString(u"c"_s);
        accept = true;
        QTest::keyClick(view.get(), Qt::Key_Down); // Down again: accepted, one more row
        // The accepted c stays, and the same Down appends an empty row at grid row 3.
        QCOMPARE(names(view->Data()), (QStringList{u"a"_s, u"c"_s, QString()}));
        QCOMPARE(view->Row(), 3);
        // Down on an appended row left empty takes it away instead of adding another.
        QTest::keyClick(view.get(), Qt::Key_Down);
        // That empty row is taken away, and the current row goes back to 2, the accepted c.
        QCOMPARE(view->Data().RowCount(), 2);
        QCOMPARE(view->Row(), 2);
    }

    void spaceTogglesCheckBoxes()
    {
        // A boolean column drawn as check boxes: data row 0 starts true, rows 1 and 2 false.
        TMGView view;
        view.Columns().Add(u"ok"_s, u"OK"_s, vtBoolean)->SetCheckBox(true);
        view.Loaded();
        view.Data().SetRowCount(3);
        view.Data().Value(0, 1)->SetAsBoolean(true);
        view.RefreshData();
        view.resize(200, 120);
        showActive(view);
        view.SetSelection({1, 1, 1, 3});
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE((QList<bool>{view.Value(1, 1)->AsBoolean(), view.Value(1, 2)->AsBoolean(), view.Value(1, 3)->AsBoolean()}),
                 (QList<bool>{true, false, true}));
        // With Ctrl every selected row gets the negation of the current cell.
        QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
        // All three are false: the current cell was true, so its negation is written to every
        // selected row.
        QCOMPARE((QList<bool>{view.Value(1, 1)->AsBoolean(), view.Value(1, 2)->AsBoolean(), view.Value(1, 3)->AsBoolean()}),
                 (QList<bool>{false, false, false}));
        // A read-only view ignores Space, so the current cell stays false.
        view.SetReadOnly(true);
        QTest::keyClick(&view, Qt::Key_Space);
        QVERIFY(!view.Value(1, 1)->AsBoolean());
    }

    // --- Clipboard ----------------------------------------------------------------------------------

    void copyAndPasteRoundTripAppendsRows()
    {
        // Grid rows 2 to 4 of both columns are copied as tab-separated cells, with CRLF between
        // lines and no line break after the last.
        auto source = makeView(kCities);
        source->SetSelection({1, 2, 2, 4});
        source->CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), u"Львів\t20\r\nОдеса\t30\r\nХарків\t25"_s);

        // The target has two rows. Pasting three lines at (1, 2) overwrites y and appends two
        // rows, which OnAddRow reports as grid rows 3 and 4. Six pasted cells give six
        // OnMultiPaste calls between a single begin and a single end.
        auto target = makeView({{u"x"_s, 1}, {u"y"_s, 2}});
        QList<int> added;
        QStringList pasteEvents;
        target->OnAddRow = [&](TMGView *, int row) { added << row; };
        target->OnBeginMultiPaste = [&](TMGView *) { pasteEvents << u"begin"_s; };
        target->OnMultiPaste = [&](TMGView *) { pasteEvents << u"cell"_s; };
        target->OnEndMultiPaste = [&](TMGView *) { pasteEvents << u"end"_s; };
        showActive(*target);
        target->MoveTo(1, 2);
        QTest::keyClick(target.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(names(target->Data()), (QStringList{u"x"_s, u"Львів"_s, u"Одеса"_s, u"Харків"_s}));
        QCOMPARE(target->Value(2, 4)->AsInteger(), 25);
        QCOMPARE(added, (QList<int>{3, 4}));
        QCOMPARE(pasteEvents.first(), u"begin"_s);
        QCOMPARE(pasteEvents.last(), u"end"_s);
        QCOMPARE(pasteEvents.count(u"cell"_s), 6);
        // The same block copied back out is the same text.
        target->SetSelection({1, 2, 2, 4});
        // Copying the pasted block back out gives the clipboard text again, so copying and pasting
        // agree on separators.
        QCOMPARE(target->SelectionText(), QApplication::clipboard()->text());
    }

    void pasteRespectsReadOnly()
    {
        // A read-only view ignores pasted text. With only the amount column read-only, the name y
        // replaces x and the amount 1 stays.
        auto view = makeView({{u"x"_s, 1}});
        view->SetReadOnly(true);
        view->PasteText(u"y\t2\r\nz\t3"_s);
        QCOMPARE(names(view->Data()), QStringList{u"x"_s});
        view->SetReadOnly(false);
        view->Columns().Items(1)->SetReadOnly(true);
        view->PasteText(u"y\t2\r\n"_s); // a final line break adds no empty row
        QCOMPARE(names(view->Data()), QStringList{u"y"_s});
        QCOMPARE(view->Value(2, 1)->AsInteger(), 1);
    }

    // --- Summary hint -----------------------------------------------------------------------------

    void summaryHintOfSelectedRows()
    {
        // Grid rows 1 to 3 are selected, with amounts 10 + 20 + 30 = 60 out of 120 in all, so the
        // hint shows 3 records and 60 at 50.00%. Lines end in CRLF and values are in bold tags. A
        // cell outside the selection gets its own text instead.
        auto view = makeView({{u"a"_s, 10}, {u"b"_s, 20}, {u"c"_s, 30}, {u"d"_s, 25}, {u"e"_s, 35}});
        view->SetSelection({1, 1, 2, 3});
        const QString hint = view->SummaryHintText(2, 2);
        QCOMPARE(hint, u"Записів = <b>3</b>\r\nСуми:\r\nСума = <b>60  (50.00%)</b>\r\n"_s);
        // Outside the selection: the cell's text.
        QCOMPARE(view->SummaryHintText(1, 5), u"e"_s);

        // The hint shown while Ctrl is held goes through OnGetHint.
        QString seen;
        // OnGetHint receives, by reference, the same text SummaryHintText builds for the hovered
        // cell (2, 2).
        view->OnGetHint = [&](TMGView *, QString &text, int &, int col, int row, bool &) {
            seen = text;
            QCOMPARE(col, 2);
            QCOMPARE(row, 2);
        };
        // The Ctrl check is forced to report Ctrl held, so the tooltip shows the summary hint. It
        // is reset before the comparison so later tests see the real key state.
        setCtrlHeldOverride([] { return true; });
        view->resize(300, 200);
        view->show();
        // A tooltip event at the centre of cell (2, 2) with its global position, as the viewport
        // gets it when hovered.
        QHelpEvent help(QEvent::ToolTip, view->CellRect(2, 2).center(), view->viewport()->mapToGlobal(view->CellRect(2, 2).center()));
        QApplication::sendEvent(view->viewport(), &help);
        setCtrlHeldOverride({});
        QCOMPARE(seen, hint);
    }

    void summaryHintOfFloatsUsesTheMask()
    {
        // Data rows 0 to 2 hold 1000.25, 2000.5 and 3000.75, 6001.5 in all. Grid rows 1 and 2 are
        // selected: 1000.25 + 2000.5 = 3000.75. The '%.1f' mask with the Ukrainian decimal comma
        // shows that as 3000,8, half of the total. The unmasked zero column still gets a line,
        // 0,00 at 0.00%.
        TMGView view;
        view.Columns().Add(u"sum"_s, u"Разом"_s, vtFloat)->SetMask(u"%.1f"_s);
        view.Columns().Add(u"zero"_s, u"Нулі"_s, vtFloat);
        view.Loaded();
        view.Data().SetRowCount(3);
        for (int r = 0; r < 3; ++r)
            view.Data().Value(0, r)->SetAsFloat(1000.25 * (r + 1));
        view.RefreshData();
        view.SetSelection({1, 1, 2, 2});
        QCOMPARE(view.SummaryHintText(1, 1), u"Записів = <b>2</b>\r\nСуми:\r\nРазом = <b>3000,8  (50.00%)</b>\r\n"
                                             u"Нулі = <b>0,00  (0.00%)</b>\r\n"_s);
    }

    // --- Popup menu and commands ------------------------------------------------------------------

    void windowMenuKeepsItsItemsBeforeTheCommands()
    {
        // The window's own two items stay first, followed by a separator and then the view's
        // commands in a fixed order. Captions are read from every action, hidden or not, with '-'
        // standing for each separator.
        QMenu windowMenu;
        windowMenu.addAction(u"Відкрити прийом"_s)->setObjectName(u"mi_priyom"_s);
        windowMenu.addAction(u"Рух IMEI"_s)->setObjectName(u"IMEI1"_s);
        TMGView view;
        view.SetPopupMenu(&windowMenu);
        view.Columns().Add(u"n"_s, u"n"_s);
        view.Loaded();
        const QList<QAction *> actions = windowMenu.actions();
        QCOMPARE(actions.at(0)->objectName(), u"mi_priyom"_s);
        QCOMPARE(actions.at(1)->objectName(), u"IMEI1"_s);
        QVERIFY(actions.at(2)->isSeparator());
        QStringList captions;
        for (int i = 3; i < actions.size(); ++i)
            captions << (actions.at(i)->isSeparator() ? u"-"_s : actions.at(i)->text());
        QCOMPARE(captions, (QStringList{u"Добавити запис"_s, u"Добавити дочірний запис"_s, u"Відкрити все"_s, u"Закрити все"_s,
                                        u"Копіювати"_s, u"Вставити"_s, u"Видалити рядки"_s, u"-"_s, u"Фільтр"_s,
                                        u"Зняти всі фільтри"_s, u"Пошук"_s, u"Друк в Excel"_s, u"Друк в OpenOffice"_s,
                                        u"Зберегти в файл"_s, u"Діаграма"_s, u"-"_s, u"Властивості таблички"_s}));
        QCOMPARE(view.PopupMenu(), &windowMenu);
    }

    void commandsShownByTheViewsSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        // Each row names one setting and the commands it must show or hide. always lists the
        // commands visible in every configuration below that does not hide them explicitly.
        const QStringList always{u"copy"_s, u"find"_s, u"print_to_excel"_s, u"print_to_openoffice"_s, u"save_to_file"_s};
        QTest::newRow("defaults") << QString() << (always + QStringList{u"paste"_s, u"property"_s})
                                  << QStringList{u"tree_new"_s, u"expand"_s, u"delete_row"_s, u"filter"_s, u"nofilter"_s,
                                                 u"diagrama"_s};
        // A read-only view hides paste and keeps the five commands that only read the data.
        QTest::newRow("read-only") << u"ReadOnly"_s << always << QStringList{u"paste"_s};
        QTest::newRow("row deletion") << u"AcceptDeleteRow"_s << QStringList{u"delete_row"_s} << QStringList();
        QTest::newRow("auto filter") << u"AutoFilter"_s << QStringList{u"filter"_s, u"nofilter"_s} << QStringList();
        QTest::newRow("tree") << u"IsTree"_s << QStringList{u"tree_new"_s, u"tree_new_sub"_s, u"expand"_s, u"colaps"_s}
                              << QStringList();
        QTest::newRow("no properties") << u"NoProperty"_s << QStringList()
                                       << QStringList{u"property"_s, u"property_separator"_s};
    }

    void commandsShownByTheViewsSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        auto view = makeView(kCities);
        // Exactly one setting is applied to a fresh view, and UpdateCommands recomputes visibility
        // before the checks.
        if (setting == u"ReadOnly"_s)
            view->SetReadOnly(true);
        else if (setting == u"AcceptDeleteRow"_s)
            view->SetAcceptDeleteRow(true);
        else if (setting == u"AutoFilter"_s)
            view->SetAutoFilter(true);
        else if (setting == u"IsTree"_s)
            view->SetIsTree(true);
        else if (setting == u"NoProperty"_s)
            view->SetCanShowProperty(false);
        view->UpdateCommands();
        for (const QString &name : shown)
            QVERIFY2(view->CommandAction(name)->isVisible(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!view->CommandAction(name)->isVisible(), qPrintable(name));
    }

    void chartNeedsOneLabelAndSomeNumbers()
    {
        // A chart needs a text column for labels plus a number column. Name and amount over three
        // rows, or even over one row, qualify. Amount alone has no labels, and a single name cell
        // has no numbers.
        auto view = makeView(kCities);
        view->SetSelection({1, 1, 2, 3});
        QVERIFY(view->ChartPossible());
        view->SetSelection({2, 1, 2, 3});
        QVERIFY(!view->ChartPossible()); // numbers only
        view->SetSelection({1, 1, 2, 1});
        QVERIFY(view->ChartPossible());
        view->SetSelection({1, 1, 1, 1});
        QVERIFY(!view->ChartPossible());
    }

    // Each command reaches its tool through the registry, with the current
    // column or the caption the window gives.
    void commandsCallTheirToolsAndExcelCaptionIsAsked()
    {
        test::MessageRecorder messages;
        auto view = makeView(kCities);
        int captions = 0;
        view->OnGetExcelCaption = [&](TMGView *, QString &caption) {
            ++captions;
            caption = u"Реєстр"_s;
        };
        // MGViewTools() returns one registry shared by every view, so a copy is taken first. It is
        // put back at the end so that later tests call the installed tools and not these lambdas.
        const TMGViewTools installed = MGViewTools();
        QStringList calls;
        TMGViewTools &tools = MGViewTools();
        tools.ShowFindWindow = [&](TMGView *, const QString &col) { calls << u"find "_s + col; };
        tools.ShowFilterWindow = [&](TMGView *, const QString &col) { calls << u"filter "_s + col; };
        tools.ExportToExcel = [&](TMGView *, const QString &caption) { calls << u"excel "_s + caption; };
        tools.ExportToCalc = [&](TMGView *, const QString &caption) { calls << u"calc "_s + caption; };
        tools.ShowViewProperties = [&](TMGView *) { calls << u"property"_s; };
        tools.ShowChart = [&](TMGView *) { calls << u"chart"_s; };
        // Amount becomes the current column, and find and filter receive its name.
        view->MoveTo(2, 1);
        for (const QString &command : {u"find"_s, u"filter"_s, u"print_to_excel"_s, u"print_to_openoffice"_s, u"property"_s})
            view->RunCommand(command);
        // Name and amount over three rows allow a chart. The selection also moves the current cell
        // to column 1, so Ctrl+F afterwards searches by name.
        view->SetSelection({1, 1, 2, 3});
        view->RunCommand(u"diagrama"_s);
        QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
        MGViewTools() = installed;
        QCOMPARE(calls, (QStringList{u"find amount"_s, u"filter amount"_s, u"excel Реєстр"_s, u"calc Реєстр"_s,
                                     u"property"_s, u"chart"_s, u"find name"_s}));
        // The caption is asked once for each export, Excel and Calc, and no call raised a message.
        QCOMPARE(captions, 2);
        QVERIFY(messages.messages().isEmpty());
    }

    void findNextAndItsEnd()
    {
        test::MessageRecorder messages;
        // Searching 'a' in name: F3 goes to grid row 1, then to row 3, where 'A' matches
        // regardless of case. A third F3 finds nothing, reports one message, and leaves the
        // current row on 4.
        auto view = makeView({{u"a"_s, 1}, {u"b"_s, 2}, {u"A"_s, 3}, {u"c"_s, 4}});
        view->SetSearch(u"a"_s, u"name"_s);
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 1);
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 3);
        QVERIFY(messages.messages().isEmpty());
        QTest::keyClick(view.get(), Qt::Key_F3);
        QCOMPARE(view->Row(), 4);
        QCOMPARE(messages.texts(), QStringList{u"Значення не знайдено"_s});
    }

    void saveToTextFile()
    {
        // A handler answers the file dialog in place of a user. It returns the path without an
        // extension together with the text filter, and the view writes that path plus '.txt'. The
        // filter list offered must include '*.mgd'. The file starts with the UTF-8 byte-order
        // mark, then tab-separated rows with CRLF between them. The zero amount is written as 0
        // even though the grid draws it blank.
        auto view = makeView({{u"Київ"_s, 10}, {u"Львів"_s, 0}});
        QTemporaryDir dir;
        const QString path = dir.filePath(u"list"_s);
        FileDialogRequest asked;
        setFileDialogHandler([&](const FileDialogRequest &r) {
            asked = r;
            return FileDialogAnswer(path, u"Text File (*.txt)"_s);
        });
        view->RunCommand(u"save_to_file"_s);
        setFileDialogHandler({});
        QCOMPARE(asked.kind, FileDialogKind::Save);
        QVERIFY(asked.filter.contains(u"*.mgd"_s));
        QFile file(path + u".txt"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)), u"Київ\t10\r\nЛьвів\t0"_s);
    }

    // --- Columns ------------------------------------------------------------------------------------

    void hidingAColumnKeepsTheOthersInOrder()
    {
        // Four plain columns; order() lists the grid columns from 1 on, skipping the indicator.
        TMGView view;
        for (const QString &n : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
            view.Columns().Add(n, n);
        view.Loaded();
        QList<TMGColumn *> changed;
        view.OnColVisible = [&](TMGView *, TMGColumn *c) { changed << c; };
        auto order = [&] {
            QStringList out;
            for (int c = 1; c < view.ColCount(); ++c)
                out << view.GridColumn(c)->Name();
            return out;
        };
        view.Columns().Items(0)->SetVisible(false);
        QCOMPARE(order(), (QStringList{u"b"_s, u"c"_s, u"d"_s}));
        view.Columns().ColumnByName(u"c"_s)->SetVisible(false);
        QCOMPARE(order(), (QStringList{u"b"_s, u"d"_s}));
        // OnColVisible fired once for each of the two hidden columns.
        QCOMPARE(changed.size(), 2);
        view.Columns().ColumnByName(u"b"_s)->SetVisible(false);
        view.Columns().ColumnByName(u"d"_s)->SetVisible(false); // the last visible one stays
        QCOMPARE(order(), QStringList{u"d"_s});
        // Hiding b fires the event, while the refused hide of d does not, so there are three in
        // all.
        QCOMPARE(changed.size(), 3);
        view.Columns().ColumnByName(u"a"_s)->SetVisible(true);
        // A column shown again goes after the columns still visible, not back to its first place.
        QCOMPARE(order(), (QStringList{u"d"_s, u"a"_s}));
    }

    void titlesResizeAndMoveColumns()
    {
        // AutoSort is on, so a resize or a move that started a sort would show up as a changed
        // data order.
        auto view = makeView(kCities);
        view->SetAutoSort(true);
        showActive(*view);
        // The border at the right of a title resizes its column.
        const QRect title = view->CellRect(1, 0);
        // One pixel past the title's right edge is the border. Dragging it 30 pixels widens name
        // from 120 to 150.
        const QPoint border(title.right() + 1, title.center().y());
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(view->viewport(), border + QPoint(30, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
        QCOMPARE(view->Columns().Items(0)->Width(), 150);
        QCOMPARE(names(view->Data()).first(), u"Київ"_s); // no sort
        // Dragging a title onto another moves the column there.
        const QPoint from = view->CellRect(1, 0).center();
        const QPoint to = view->CellRect(2, 0).center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        // A move of 20 pixels starts the drag before the pointer reaches the other title.
        QTest::mouseMove(view->viewport(), from + QPoint(20, 0));
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        // The two columns swap places in the grid, with no sort, so Київ stays first.
        QCOMPARE(view->GridColumn(1)->Name(), u"amount"_s);
        QCOMPARE(view->GridColumn(2)->Name(), u"name"_s);
        QCOMPARE(names(view->Data()).first(), u"Київ"_s);
    }

    void rightOnTheLastColumnAddsAUserColumn()
    {
        // Right on the last visible column does nothing until SetAcceptAddCol. After that it adds
        // a string column named User1 as grid column 3 and moves there. The data keeps its five
        // rows.
        auto view = makeView(kCities);
        showActive(*view);
        view->MoveTo(2, 1);
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->Col(), 2);
        view->SetAcceptAddCol(true);
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(view->ColCount(), 4);
        QCOMPARE(view->Col(), 3);
        QCOMPARE(view->GridColumn(3)->Name(), u"User1"_s);
        QCOMPARE(view->Data().Columns().ColumnByName(u"User1"_s)->ValueType(), vtString);
        QCOMPARE(view->Data().RowCount(), 5);
    }

    void buttonCellsAnswerClicksAndSpace()
    {
        // Amount cells are buttons, except in grid row 4, which OnCanDrawButton refuses. A click
        // on (2, 2) and Space on (2, 3) each reach OnButtonClick with the amount's data column and
        // data rows 1 and 2. The click on row 4 gives nothing.
        auto view = makeView(kCities);
        view->Columns().Items(1)->SetButton(true);
        QList<int> clicks;
        view->OnButtonClick = [&](TMGView *, TMemoryGrid *data, int dcol, int drow) {
            QCOMPARE(data, &view->Data());
            QCOMPARE(dcol, view->Data().Columns().IndexOfName(u"amount"_s));
            clicks << drow;
        };
        view->OnCanDrawButton = [](TMGView *, int, int row, bool &can) { can = row != 4; };
        showActive(*view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(2, 2).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(2, 4).center()); // not a button here
        view->MoveTo(2, 3);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(clicks, (QList<int>{1, 2}));
    }

    void imagesOfDrawImageColumns()
    {
        // A single red 16 by 16 image sits at index 0. Each OnGetDrawImage call starts with -1,
        // and image 0 is picked for grid row 3 only. At least 14 by 14 red pixels must show there,
        // and row 2 must show none.
        auto view = makeView(kCities);
        QPixmap red(16, 16);
        red.fill(QColor(255, 0, 0));
        view->SetImages({red});
        view->Columns().Items(0)->SetDrawImage(true);
        QList<int> asked;
        view->OnGetDrawImage = [&](TMGView *, int col, int row, int &index) {
            QCOMPARE(index, -1);
            asked << row;
            QCOMPARE(col, 1);
            if (row == 3)
                index = 0;
        };
        showActive(*view);
        QVERIFY(asked.contains(3));
        QVERIFY(pixelsOf(grabCell(*view, 1, 3), QColor(255, 0, 0)) >= 14 * 14);
        QCOMPARE(pixelsOf(grabCell(*view, 1, 2), QColor(255, 0, 0)), 0);
    }

    void ctrlDragInACellSetsTheAlignment_data()
    {
        QTest::addColumn<int>("pressX");
        QTest::addColumn<int>("releaseX");
        QTest::addColumn<int>("alignment");
        // A cell 120 wide: centre 60, a third is 40.
        QTest::newRow("to the centre") << 5 << 60 << int(taCenter);
        QTest::newRow("to the right") << 10 << 100 << int(taRightJustify);
        QTest::newRow("from right to left") << 110 << 20 << int(taLeftJustify);
        QTest::newRow("left, from the left") << 2 << 50 << int(taRightJustify);
        QTest::newRow("too short a drag") << 40 << 70 << int(taLeftJustify);
    }

    void ctrlDragInACellSetsTheAlignment()
    {
        QFETCH(int, pressX);
        QFETCH(int, releaseX);
        QFETCH(int, alignment);
        // Ctrl is held on both press and release inside cell (1, 3), and the chosen alignment is
        // stored on the name column.
        auto view = makeView(kCities);
        showActive(*view);
        const QRect r = view->CellRect(1, 3);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(r.left() + pressX, r.center().y()));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(r.left() + releaseX, r.center().y()));
        QCOMPARE(int(view->Columns().Items(0)->Alignment()), alignment);
    }

    void hoverEvents()
    {
        // A second move inside the same cell adds no enter event. Moving onto the title row only
        // exits, since titles are not data cells. OnMouseCellMove gets the cell rectangle and the
        // pointer position in viewport coordinates.
        auto view = makeView(kCities);
        QStringList events;
        view->OnMouseCellEnter = [&](TMGView *, int c, int r) { events << u"enter %1,%2"_s.arg(c).arg(r); };
        view->OnMouseCellExit = [&](TMGView *, int c, int r) { events << u"exit %1,%2"_s.arg(c).arg(r); };
        QRect moveRect;
        QPoint movePos;
        view->OnMouseCellMove = [&](TMGView *, int, int, const QRect &rect, int x, int y) {
            moveRect = rect;
            movePos = QPoint(x, y);
        };
        showActive(*view);
        const QPoint a = view->CellRect(1, 2).center();
        QTest::mouseMove(view->viewport(), a);
        QTest::mouseMove(view->viewport(), a + QPoint(2, 0));
        QTest::mouseMove(view->viewport(), view->CellRect(2, 2).center());
        QTest::mouseMove(view->viewport(), view->CellRect(2, 0).center()); // the title is no data cell
        QCOMPARE(events, (QStringList{u"enter 1,2"_s, u"exit 1,2"_s, u"enter 2,2"_s, u"exit 2,2"_s}));
        QCOMPARE(moveRect, view->CellRect(2, 2));
        QCOMPARE(movePos, view->CellRect(2, 2).center());
    }

    void indicatorSelectsRows()
    {
        // Clicking the indicator of row 2 selects that whole row, columns 1 to 2. Shift extends
        // the selection to row 4, and the corner cell (0, 0) selects every data row.
        auto view = makeView(kCities);
        showActive(*view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(0, 2).center());
        QCOMPARE(view->Selection(), (TGridRect{1, 2, 2, 2}));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->CellRect(0, 4).center());
        QCOMPARE(view->Selection(), (TGridRect{1, 2, 2, 4}));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(0, 0).center());
        QCOMPARE(view->Selection(), (TGridRect{1, 1, 2, 5}));
    }

    // --- Tree ---------------------------------------------------------------------------------------

    void treeRowsExpandFromTheirIndentation()
    {
        // Two top records, where Nokia has two children in its Childs grid. Collapsed, the grid
        // holds the title and two rows. A click 8 pixels in from the left of the name cell expands
        // Nokia, so its children follow it and Samsung moves to grid row 4. colaps folds the rows
        // again.
        TMGView view;
        view.Columns().Add(u"name"_s, u"Назва"_s, vtString, 160)->SetShowTree(true);
        view.SetIsTree(true);
        view.Loaded();
        TMemoryGrid &d = view.Data();
        d.SetRowCount(2);
        d.Value(0, 0)->SetAsString(u"Nokia"_s);
        d.Value(0, 1)->SetAsString(u"Samsung"_s);
        TMemoryGrid *childs = d.Item(0)->Childs();
        childs->SetRowCount(2);
        childs->Value(0, 0)->SetAsString(u"6300"_s);
        childs->Value(0, 1)->SetAsString(u"3310"_s);
        view.RefreshData();
        view.resize(260, 140);
        showActive(view);
        QCOMPARE(view.RowCount(), 3);
        const QRect r = view.CellRect(1, 1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
        QCOMPARE(view.RowCount(), 5);
        QCOMPARE(view.CellText(1, 2), u"6300"_s);
        QCOMPARE(view.CellText(1, 4), u"Samsung"_s);
        rp::test::keepPicture(&view, u"gridview_tree"_s);
        view.RunCommand(u"colaps"_s);
        QCOMPARE(view.RowCount(), 3);
    }

    void treeRowsAddedFromThePopup()
    {
        // MaxLevel is 2. The first tree_new_sub adds a child in grid row 2 whose grid reports
        // Level 1. A second one from that child is refused. tree_new then adds a sibling in the
        // same child grid and moves to it.
        TMGView view;
        view.Columns().Add(u"name"_s, u"Назва"_s, vtString, 160)->SetShowTree(true);
        view.SetIsTree(true);
        view.SetAcceptAddRow(true);
        view.SetMaxLevel(2);
        view.Loaded();
        view.Data().SetRowCount(1);
        view.RefreshData();
        view.UpdateCommands();
        QVERIFY(view.CommandAction(u"tree_new_sub"_s)->isEnabled());
        view.RunCommand(u"tree_new_sub"_s); // level 2: allowed
        QCOMPARE(view.RowCount(), 3);
        QCOMPARE(view.Row(), 2);
        QCOMPARE(view.DataRowOf(2).Grid->Level(), 1);
        view.RunCommand(u"tree_new_sub"_s); // level 3: beyond MaxLevel
        QCOMPARE(view.RowCount(), 3);
        view.RunCommand(u"tree_new"_s); // a sibling at the current row's level
        QCOMPARE(view.RowCount(), 4);
        QCOMPARE(view.Row(), 3);
        QCOMPARE(view.DataRowOf(3).Grid, view.DataRowOf(2).Grid);
        // Setting read-only disables tree_new without another UpdateCommands call.
        view.SetReadOnly(true);
        QVERIFY(!view.CommandAction(u"tree_new"_s)->isEnabled());
    }

    // Underline and strike-out are drawn under and through the cell's own
    // text, inside the cell: a row's decoration never lands elsewhere.
    void decorationsStayInTheirCell_data()
    {
        QTest::addColumn<bool>("underline");
        QTest::newRow("underline") << true;
        QTest::newRow("strike-out") << false;
    }
    void decorationsStayInTheirCell()
    {
        QFETCH(bool, underline);
        // Two rows of seven letters each; only grid row 2 gets the decoration, through the font
        // OnDrawText receives.
        auto view = makeView({{u"ааааааа"_s, 1}, {u"ббббббб"_s, 2}});
        view->OnDrawText = [&](TMGView *, int col, int row, const QRect &, const QRect &, QFont &font) {
            if (col == 1 && row == 2) {
                font.setUnderline(underline);
                font.setStrikeOut(!underline);
            }
        };
        showActive(*view);
        const QImage image = view->grab().toImage();
        const QRect cell = view->CellRect(1, 2);
        // The longest run of dark pixels in a row of the cell is the line.
        auto longestDarkRun = [&](int y) {
            int best = 0, run = 0;
            for (int x = cell.left() + 1; x < cell.right(); ++x) {
                run = qGray(image.pixel(x, y)) < 100 ? run + 1 : 0;
                best = qMax(best, run);
            }
            return best;
        };
        // lineY keeps the lowest row of the cell whose longest dark run is longer than 30 pixels;
        // -1 means no such row.
        int lineY = -1;
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            if (longestDarkRun(y) > 30)
                lineY = y;
        QVERIFY2(lineY >= 0, "no decoration line in the cell");
        const int middle = cell.center().y();
        // An underline must lie below the cell's middle, and a strike-out within 3 pixels of it.
        QVERIFY2(underline ? lineY > middle : qAbs(lineY - middle) <= 3, qPrintable(QString::number(lineY - middle)));
        // Nothing of it below the data rows.
        const QRect below(cell.left(), view->CellRect(1, 2).bottom() + 2, cell.width(), 40);
        for (int y = below.top(); y < below.bottom() && y < image.height(); ++y)
            for (int x = below.left(); x < below.right(); ++x)
                QVERIFY(qGray(image.pixel(x, y)) > 100);
    }

    // --- Reports ------------------------------------------------------------------------------------

    // A view prints what it shows: its rows (filtered ones left out) and a
    // blank last record, walked with the view's own ReportRow.
    void reportDatasetWalksTheShownRowsAndOneMore()
    {
        // Records a to d, with b hidden by HideWhere; RefreshData drops it from the grid. The
        // dataset over the view yields a, c, d and then a blank record, while ReportRow counts 0
        // to 3 along the way.
        auto view = makeView({{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}, {u"d"_s, 4}});
        TMGView *v = view.get();
        v->Data().HideWhere([v](int row) { return v->Data().ValueByName(u"name"_s, row)->AsString() == u"b"_s; });
        v->RefreshData();
        session::TableDataset dataset(u"InfoDataset"_s, v);
        QStringList records, rows;
        for (dataset.First(); !dataset.Eof(); dataset.Next()) {
            QVariant name;
            QVERIFY(dataset.Answer(u"name"_s, name));
            records << name.toString();
            rows << QString::number(v->ReportRow());
        }
        QCOMPARE(records, (QStringList{u"a"_s, u"c"_s, u"d"_s, QString()}));
        QCOMPARE(rows, (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    }

    // --- A look ------------------------------------------------------------------------------------

    void renderedForALook()
    {
        // There are no assertions here. The view gets an auto filter, changed marks, an amount
        // column with menu, right alignment, SetShowGraf and a '>0' condition, a struck-out row
        // and two-colour pieces. Its picture is then saved at normal size and three times larger.
        auto view = makeView(kCities);
        view->SetAutoFilter(true);
        view->SetShowChanged(true);
        view->Columns().Items(0)->SetShowAutoFilter(true);
        view->Columns().Items(1)->SetShowMenu(true);
        view->Columns().Items(1)->SetAlignment(taRightJustify);
        view->Columns().Items(1)->SetShowGraf(true);
        view->Columns().Items(1)->SetFilter({u">0"_s});
        view->Data().ValueByName(u"changed"_s, 3)->SetAsBoolean(true);
        view->OnDrawText = [](TMGView *, int col, int row, const QRect &, const QRect &, QFont &font) {
            if (col == 1 && row == 4)
                font.setStrikeOut(true);
        };
        view->OnDrawHighlightText = [](TMGView *, int col, int row, const TDrawHighlightTextProc &draw, const QColor &,
                                       TGridDrawState, bool) {
            if (col == 1 && row == 5) {
                draw(u"Дніпро "_s, QColor(0, 79, 39));
                draw(u"[2][5]"_s, QColor(0, 0, 128));
            }
        };
        view->resize(300, 130);
        showActive(*view);
        // The selection is set after showing, so the picture includes a selected block.
        view->SetSelection({1, 2, 2, 3});
        const QImage image = view->grab().toImage();
        rp::test::keepPicture(image, u"gridview"_s);
        // Three times as large, to see the pixels.
        rp::test::keepPicture(image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                              u"gridview_x3"_s);
    }
};

// QTEST_MAIN creates the QApplication the widget tests need and runs every slot of TstView. The
// moc include supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(TstView)
#include "tst_view.moc"
