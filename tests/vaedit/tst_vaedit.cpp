/*
 * Qt Test suite for the TVAEdit control and its TListFilter. Most tests build a small window with
 * the control between two line edits and a tool button that takes no focus. They drive it with
 * synthetic keys and clicks, then check the stored value, the editor and drop-down state, and how
 * often OnValidate and OnAnyValidate fired. Keys go where a real keyboard would send them, so an
 * open list or calendar receives them. init restores the Ukrainian locale before each test, each
 * _data table lists columns in the order its body fetches them, and renderStates only saves
 * pictures.
 */
#include "grid/view/vaedit.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "tests/support/testsupport.h"
#include "platform/messages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

namespace {

// The Ukrainian locale gives dd.MM.yyyy dates and a decimal comma; the English one gives comma
// grouping and a decimal point.
const QLocale kUkrainian(QLocale::Ukrainian, QLocale::Ukraine);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Where a key goes on a real keyboard: an open popup first, then the
// focused widget.
QWidget *keyTarget()
{
    // A popup's focused child, or the popup itself, wins over the application's focus widget. This
    // is what lets keys reach an open list or calendar.
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = keyTarget();
    // A failing QVERIFY returns only from this helper; the test is still marked failed, but it
    // goes on running.
    QVERIFY(target);
    QTest::keyClick(target, k, mods);
}

// Character by character: keyClicks cannot send Cyrillic.
void type(const QString &text)
{
    // The target is looked up again for each character, because the first one can open the editor
    // and move focus into it.
    for (QChar ch : text) {
        QWidget *target = keyTarget();
        QVERIFY(target);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The number the control stores for a date, produced by toDaySerial.
double serial(int y, int m, int d)
{
    return toDaySerial(QDate(y, m, d));
}

// One window: the control under test between two plain fields, and a tool
// button (which takes no focus when clicked, like the windows' search buttons).
struct Window
{
    QWidget w;
    QLineEdit *before;
    TVAEdit *edit;
    QLineEdit *after;
    QToolButton *button;
    // Counts of OnValidate and OnAnyValidate calls. Both handlers write lastOld, so it holds the
    // old value passed by whichever fired last.
    int validates = 0;
    int anyValidates = 0;
    QVariant lastOld;

    // Every child is owned by w, so it dies with the Window.
    Window()
    {
        auto *l = new QVBoxLayout(&w);
        before = new QLineEdit(&w);
        edit = new TVAEdit(u"Клієнт:"_s, vtString, &w);
        edit->setObjectName(u"e_client"_s);
        after = new QLineEdit(&w);
        button = new QToolButton(&w);
        button->setText(u"Пошук"_s);
        l->addWidget(before);
        l->addWidget(edit);
        l->addWidget(after);
        l->addWidget(button);
        edit->OnValidate = [this](TVAEdit *sender, const QVariant &old) {
            // A failing QCOMPARE here returns only from the handler; the test is still marked
            // failed.
            QCOMPARE(sender, edit);
            ++validates;
            lastOld = old;
        };
        edit->OnAnyValidate = [this](TVAEdit *, const QVariant &old) {
            ++anyValidates;
            lastOld = old;
        };
        w.resize(360, 160);
        w.show();
        w.activateWindow();
    }

    // False if the window never becomes active or the control refuses focus. Callers wrap it in
    // QVERIFY before sending any key.
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(&w))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }
};

} // namespace

class TstVAEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fails the suite early if DejaVu Sans lacks this Cyrillic letter, since the tests type
        // and show Cyrillic text.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void init()
    {
        // Runs before every test, undoing the locale changes made by floatMask and
        // maskedFloatSurvivesTheEditor.
        Formats::setLocale(kUkrainian);
        QCOMPARE(Formats::shortDateFormat(), u"dd.MM.yyyy"_s);
    }

    // The user's commit: typing the same text again counts only for
    // OnAnyValidate, except for dates, whose old text never equals the
    // stored day number.
    void commitFiresTheValidateEvents_data()
    {
        QTest::addColumn<int>("valueType");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("validates");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("stored");

        QTest::newRow("string, same text") << int(vtString) << u"Київ"_s << u"Київ"_s << 0
                                           << u"Київ"_s << u"Київ"_s;
        QTest::newRow("string, new text") << int(vtString) << u"Київ"_s << u"Львів"_s << 1
                                          << u"Київ"_s << u"Львів"_s;
        // A date counts as changed even when retyped, so validates is 1. The stored value is the
        // day number, compared as text.
        QTest::newRow("date, same date") << int(vtDate) << u"01.02.2008"_s << u"01.02.2008"_s << 1
                                         << u"01.02.2008"_s << QString::number(serial(2008, 2, 1));
        // "12.5" typed under the Ukrainian locale reads as the same value as "12,5", so nothing
        // counts as changed.
        QTest::newRow("float, same number") << int(vtFloat) << u"12,5"_s << u"12.5"_s << 0
                                            << u"12,5"_s << u"12,5"_s;
        // The space in "1 234" is taken as grouping, giving 1234.
        QTest::newRow("integer, grouped digits") << int(vtInteger) << u"7"_s << u"1 234"_s << 1
                                                 << u"7"_s << u"1234"_s;
    }

    void commitFiresTheValidateEvents()
    {
        QFETCH(int, valueType);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(int, validates);
        QFETCH(QString, old);
        QFETCH(QString, stored);

        Window win;
        win.edit->SetValueType(TVAValueType(valueType));
        // Writing the value from code sets the value without opening an editor; only the user's
        // commit below fires events.
        win.edit->Value()->SetAsString(initial);
        QCOMPARE(win.validates + win.anyValidates, 0); // a write by code fires nothing
        QVERIFY(win.ready());
        QVERIFY(!win.edit->Modified());

        type(typed); // the first character opens the editor and replaces the old text
        QVERIFY(win.edit->IsEditing());
        QCOMPARE(win.edit->LineEditor()->text(), typed);
        key(Qt::Key_Return);

        QVERIFY(!win.edit->IsEditing());
        QVERIFY(win.edit->hasFocus());
        QCOMPARE(win.validates, validates);
        QCOMPARE(win.anyValidates, 1);
        // The old value reaches the handlers as text, even for dates and numbers.
        QCOMPARE(win.lastOld.typeId(), int(QMetaType::QString));
        QCOMPARE(win.lastOld.toString(), old);
        QCOMPARE(win.edit->Value()->AsString(), stored);
        QVERIFY(win.edit->Modified());
    }

    void modifiedOnlyWhenAllowed()
    {
        Window win;
        // SetFromText still fires OnValidate without focus or an editor, but the flag keeps
        // Modified false.
        win.edit->SetCanSetModifyd(false);
        win.edit->SetFromText(u"Новий"_s);
        QCOMPARE(win.validates, 1);
        QVERIFY(!win.edit->Modified());
    }

    void escapeKeepsTheValue_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::newRow("editor") << false;
        QTest::newRow("editor with the list open") << true;
    }

    void escapeKeepsTheValue()
    {
        QFETCH(bool, withList);
        Window win;
        win.edit->SetStrings({u"Київ"_s, u"Львів"_s});
        win.edit->Value()->SetAsString(u"Київ"_s);
        QVERIFY(win.ready());
        // F4 opens the list with the editor, F2 the plain editor; Escape must undo either path the
        // same way.
        if (withList) {
            key(Qt::Key_F4);
            QVERIFY(win.edit->IsDroppedDown());
        } else {
            key(Qt::Key_F2);
        }
        type(u"Льв"_s);
        key(Qt::Key_Escape);
        QVERIFY(!win.edit->IsEditing());
        QVERIFY(!win.edit->IsDroppedDown());
        QCOMPARE(win.edit->Value()->AsString(), u"Київ"_s);
        QCOMPARE(win.validates + win.anyValidates, 0);
        QVERIFY(!win.edit->Modified());
        QVERIFY(win.w.isVisible()); // Escape went no further than the editor
        // Opened again, the editor shows the value, not what was typed.
        key(Qt::Key_F2);
        QCOMPARE(win.edit->LineEditor()->text(), u"Київ"_s);
    }

    // Delete on the closed control stores the empty value of the type.
    void deleteClears_data()
    {
        QTest::addColumn<int>("valueType");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("validates");
        QTest::addColumn<QString>("stored");

        QTest::newRow("float 12,5") << int(vtFloat) << u"12,5"_s << false << 1 << u"0"_s;
        // Deleting a value that is already 0 changes nothing, so OnValidate stays silent; the body
        // expects OnAnyValidate once anyway.
        QTest::newRow("float already 0") << int(vtFloat) << u"0"_s << false << 0 << u"0"_s;
        QTest::newRow("string") << int(vtString) << u"Київ"_s << false << 1 << QString();
        QTest::newRow("date") << int(vtDate) << u"01.02.2008"_s << false << 1 << u"0"_s;
        // A read-only control ignores Delete: no events, and the value stays as it was.
        QTest::newRow("read-only float") << int(vtFloat) << u"12,5"_s << true << 0 << u"12,5"_s;
    }

    void deleteClears()
    {
        QFETCH(int, valueType);
        QFETCH(QString, initial);
        QFETCH(bool, readOnly);
        QFETCH(int, validates);
        QFETCH(QString, stored);

        Window win;
        win.edit->SetValueType(TVAValueType(valueType));
        win.edit->Value()->SetAsString(initial);
        win.edit->SetReadOnly(readOnly);
        QVERIFY(win.ready());
        key(Qt::Key_Delete);
        QCOMPARE(win.validates, validates);
        QCOMPARE(win.anyValidates, readOnly ? 0 : 1);
        QCOMPARE(win.edit->Value()->AsString(), stored);
        QVERIFY(!win.edit->IsEditing());
    }

    void itemIndex_data()
    {
        QTest::addColumn<int>("valueType");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("write");
        QTest::addColumn<QString>("written");

        const QStringList gar{u"Виробник"_s, u"Допродажний"_s, u"Не гарантійний"_s};
        // The value is matched regardless of letter case, giving index 1; writing index 2 stores
        // the third item.
        QTest::newRow("other letter case") << int(vtString) << gar << u"ДОПРОДАЖНИЙ"_s << 1 << 2 << gar[2];
        QTest::newRow("not in the list") << int(vtString) << gar << u"Невідомий"_s << -1 << 0 << gar[0];
        // Both -1 and the item count (3) are out of range and store an empty string.
        QTest::newRow("write -1 clears") << int(vtString) << gar << gar[0] << 0 << -1 << QString();
        QTest::newRow("write Count clears") << int(vtString) << gar << gar[0] << 0 << 3 << QString();
        // Both items match "А" regardless of case, so the first one, index 0, is reported.
        QTest::newRow("first of equal items") << int(vtString) << QStringList{u"а"_s, u"А"_s}
                                              << u"А"_s << 0 << 1 << u"А"_s;
        // For an integer control an out-of-range write stores 0, not an empty value.
        QTest::newRow("integer: out of range gives 0")
            << int(vtInteger) << QStringList{u"10"_s, u"20"_s} << u"20"_s << 1 << 5
            << u"0"_s;
        QTest::newRow("empty list") << int(vtString) << QStringList() << QString() << -1 << 0 << QString();
    }

    void itemIndex()
    {
        QFETCH(int, valueType);
        QFETCH(QStringList, items);
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(int, write);
        QFETCH(QString, written);

        TVAEdit e(u"Гарантія:"_s, TVAValueType(valueType));
        int events = 0;
        e.OnAnyValidate = [&](TVAEdit *, const QVariant &) { ++events; };
        e.SetStrings(items);
        e.Value()->SetAsString(value);
        QCOMPARE(e.ItemIndex(), index);
        // Writing the index from code fires no event, which the events check at the end confirms.
        e.SetItemIndex(write);
        QCOMPARE(e.Value()->AsString(), written);
        QCOMPARE(e.DisplayText(), written);
        QCOMPARE(events, 0);
    }

    // The filter of the drop-down list, step by step: each row types its
    // texts in turn and checks what the last one shows.
    void listFilter_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("minLength");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("shown");

        const QStringList models{u"Samsung Galaxy S21"_s, u"Samsung Note 10"_s,
                                 u"Apple iPhone 12"_s, u"Nokia 3310"_s,
                                 u"Ім’я клієнта"_s};
        // Every typed word must occur in an item, in any order: both "gal" and "sam" are found
        // only in the first model.
        QTest::newRow("words in any order") << models << -1 << QStringList{u"gal sam"_s}
                                            << QStringList{models[0]};
        QTest::newRow("letter case") << models << -1 << QStringList{u"SAMSUNG"_s} << models.mid(0, 2);
        QTest::newRow("a line break separates words")
            << models << -1 << QStringList{u"note\n10"_s} << QStringList{models[1]};
        QTest::newRow("no item has every word") << models << -1 << QStringList{u"iphone 13"_s} << QStringList();
        // Emptying the text after a filter brings back every item.
        QTest::newRow("empty text shows all") << models << -1 << QStringList{u"sam"_s, QString()} << models;
        QTest::newRow("typed apostrophe finds the typographic one")
            << models << -1 << QStringList{u"ім'я"_s} << QStringList{models[4]};
        QTest::newRow("narrowed, then another text filters all again")
            << models << -1 << QStringList{u"sam"_s, u"sam note"_s, u"a"_s}
            << QStringList{models[0], models[1], models[2], models[3], models[4]}.filter(u"a"_s,
                                                                                          Qt::CaseInsensitive);
        // "sam n" leaves only the Note; going back to "sa" must search all items again rather than
        // the narrowed list, giving both Samsung models.
        QTest::newRow("back to a shorter text") << models << -1
                                                << QStringList{u"sam"_s, u"sam n"_s, u"sa"_s}
                                                << models.mid(0, 2);
        // A text exactly at the minimum length (3) still shows all items; only longer texts
        // filter.
        QTest::newRow("at the minimum shows all") << models << 3 << QStringList{u"app"_s} << models;
        QTest::newRow("above the minimum filters") << models << 3 << QStringList{u"appl"_s}
                                                   << QStringList{models[2]};

        QStringList many;
        // Names are zero-padded to four digits, so "300" matches 0300, 1300, 2300 and 3000.
        for (int i = 0; i < TListFilter::kLongList + 1; ++i)
            many << u"Модель %1"_s.arg(i, 4, 10, QLatin1Char('0'));
        QTest::newRow("long list: two characters show all") << many << -1 << QStringList{u"00"_s} << many;
        QTest::newRow("long list: three characters filter")
            << many << -1 << QStringList{u"300"_s}
            << QStringList{many[300], many[1300], many[2300], many[3000]};
        QTest::newRow("short list filters from one character")
            << many.mid(0, TListFilter::kLongList) << -1 << QStringList{u"9"_s}
            << many.mid(0, TListFilter::kLongList).filter(u"9"_s);
    }

    void listFilter()
    {
        QFETCH(QStringList, items);
        QFETCH(int, minLength);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, shown);

        TListFilter f;
        f.SetItems(items);
        f.SetMinLength(minLength);
        // Texts are applied in sequence, as if typed one after another; Shown() returns indices
        // into items.
        for (const QString &t : texts)
            f.Apply(t);
        QStringList got;
        for (int i : f.Shown())
            got << items[i];
        QCOMPARE(got, shown);
    }

    // The list at the counter: open it, type words, move, choose.
    void listChoiceByKeyboard_data()
    {
        QTest::addColumn<Qt::Key>("opener");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("chosen");

        // "гал" matches only the first item, so Enter with no downward moves takes it.
        QTest::newRow("F4, first match") << Qt::Key_F4 << Qt::KeyboardModifiers() << u"гал"_s
                                         << 0 << u"Samsung Галактика"_s;
        QTest::newRow("Alt+Down, second match") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::AltModifier)
                                                << u"sam"_s << 1 << u"Samsung Note"_s;
        // Five downs past two matches stop on the last match, the Note.
        QTest::newRow("moving past the end stays on the last")
            << Qt::Key_F4 << Qt::KeyboardModifiers() << u"sam"_s << 5 << u"Samsung Note"_s;
        // With no match, Enter stores the typed text itself.
        QTest::newRow("nothing matches: the typed text")
            << Qt::Key_F4 << Qt::KeyboardModifiers() << u"Motorola"_s << 0 << u"Motorola"_s;
    }

    void listChoiceByKeyboard()
    {
        QFETCH(Qt::Key, opener);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, chosen);

        Window win;
        win.edit->SetStrings({u"Samsung Галактика"_s, u"Samsung Note"_s, u"Nokia"_s});
        QVERIFY(win.ready());
        key(opener, mods);
        QVERIFY(win.edit->IsDroppedDown());
        // On opening, the list shows all three items before any typing.
        QCOMPARE(win.edit->ShownItems().size(), 3);
        // The editor starts with the old text selected: typing replaces it.
        type(typed);
        QCOMPARE(win.edit->LineEditor()->text(), typed);
        for (int i = 0; i < downs; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Enter);
        QVERIFY(!win.edit->IsEditing());
        QVERIFY(!win.edit->IsDroppedDown());
        QCOMPARE(win.edit->Value()->AsString(), chosen);
        QCOMPARE(win.validates, 1);
    }

    // The drop-down zone toggles the list. The second click closes it but leaves the editor open,
    // so no event fires yet. The third click reopens it with the current value's row selected, and
    // clicking row 1 commits, closes the editor and fires OnValidate once.
    void listChoiceByClick()
    {
        Window win;
        win.edit->SetStrings({u"Готівка"_s, u"Безготівка"_s});
        win.edit->SetItemIndex(0);
        QVERIFY(win.ready());
        QVERIFY(win.edit->DropDownRect().isValid());
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->DropDownRect().center());
        QVERIFY(win.edit->IsDroppedDown());
        // A second click on the zone closes the list and keeps the edit open.
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->DropDownRect().center());
        QVERIFY(!win.edit->IsDroppedDown());
        QVERIFY(win.edit->IsEditing());
        QCOMPARE(win.anyValidates, 0);
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->DropDownRect().center());
        QVERIFY(win.edit->IsDroppedDown());
        QListView *list = win.edit->ListBox();
        QCOMPARE(list->currentIndex().row(), 0); // the current value is selected
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(!win.edit->IsEditing());
        QCOMPARE(win.edit->ItemIndex(), 1);
        QCOMPARE(win.validates, 1);
    }

    // Typed dates: any separator, read by the workstation's short format.
    void typedDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");

        // Dashes and slashes are accepted as separators in place of dots.
        QTest::newRow("1-2-2008") << u"1-2-2008"_s << serial(2008, 2, 1) << u"01.02.2008"_s;
        QTest::newRow("1/2/2008") << u"1/2/2008"_s << serial(2008, 2, 1) << u"01.02.2008"_s;
        // The two-digit year 08 is read as 2008.
        QTest::newRow("two-digit year") << u"31.12.08"_s << serial(2008, 12, 31) << u"31.12.2008"_s;
        // Empty text, unreadable text and a nonexistent day all store 0, which shows as nothing.
        // Each differs from the starting date, so each row validates once.
        QTest::newRow("empty") << QString() << 0.0 << QString();
        QTest::newRow("not a date") << u"вчора"_s << 0.0 << QString();
        QTest::newRow("no such day") << u"30.02.2008"_s << 0.0 << QString();
    }

    void typedDate()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);

        Window win;
        win.edit->SetValueType(vtDate);
        win.edit->Value()->SetAsDate(serial(2020, 5, 5));
        QVERIFY(win.ready());
        key(Qt::Key_F2);
        QCOMPARE(win.edit->LineEditor()->text(), u"05.05.2020"_s);
        // Typing replaces the selected date text; Backspace deletes it to commit an empty text.
        if (typed.isEmpty())
            key(Qt::Key_Backspace);
        else
            type(typed);
        key(Qt::Key_Return);
        QCOMPARE(win.edit->Value()->AsDate(), stored);
        QCOMPARE(win.edit->DisplayText(), shown);
        QCOMPARE(win.validates, 1);
    }

    void calendarPicksADate()
    {
        Window win;
        win.edit->SetValueType(vtDate);
        win.edit->Value()->SetAsDate(serial(2008, 2, 1));
        QVERIFY(win.ready());
        // Alt+Down opens the calendar on the stored date. Right moves one day, and Return stores 2
        // February and closes both the calendar and the editor.
        key(Qt::Key_Down, Qt::AltModifier);
        QCalendarWidget *cal = win.edit->Calendar();
        QVERIFY(cal && cal->isVisible());
        QCOMPARE(cal->selectedDate(), QDate(2008, 2, 1));
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        QVERIFY(!cal->isVisible());
        QVERIFY(!win.edit->IsEditing());
        QCOMPARE(win.edit->Value()->AsDate(), serial(2008, 2, 2));
        QCOMPARE(win.validates, 1);

        // Escape in the calendar leaves the value as it was.
        key(Qt::Key_F4);
        QVERIFY(cal->isVisible());
        key(Qt::Key_Right);
        key(Qt::Key_Escape);
        QVERIFY(!cal->isVisible());
        QVERIFY(!win.edit->IsEditing());
        QCOMPARE(win.edit->Value()->AsDate(), serial(2008, 2, 2));
        QCOMPARE(win.validates, 1);
    }

    // The edit is stored whichever way the user leaves it, and the action
    // that took the user away sees the new value.
    void leavingStoresTheEdit_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("stored");
        QTest::newRow("Tab") << 0 << true;
        QTest::newRow("Shift+Tab") << 1 << true;
        QTest::newRow("click on a button that takes no focus") << 2 << true;
        QTest::newRow("focus moved by the window") << 3 << true;
        QTest::newRow("control hidden in a window that stays (a tab page)") << 4 << true;
        QTest::newRow("window closed") << 5 << false;
    }

    void leavingStoresTheEdit()
    {
        QFETCH(int, way);
        QFETCH(bool, stored);
        Window win;
        QString seenByButton;
        // Reads the value at click time, to check that it was stored before the button's action
        // runs.
        QObject::connect(win.button, &QToolButton::clicked, [&] { seenByButton = win.edit->Value()->AsString(); });
        QVERIFY(win.ready());
        type(u"Ґудзь"_s);
        QVERIFY(win.edit->IsEditing());
        switch (way) {
        case 0:
            key(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), win.after);
            break;
        case 1:
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), win.before);
            break;
        case 2:
            // The tool button takes no focus, yet the click must still store the edit before
            // clicked is handled.
            QTest::mouseClick(win.button, Qt::LeftButton);
            QCOMPARE(seenByButton, u"Ґудзь"_s);
            break;
        case 3:
            win.after->setFocus();
            break;
        case 4:
            win.edit->hide();
            break;
        case 5:
            // Closing the window discards the edit: no value is stored and OnValidate stays
            // silent.
            win.w.close();
            break;
        }
        QVERIFY(!win.edit->IsEditing());
        QCOMPARE(win.edit->Value()->AsString(), stored ? u"Ґудзь"_s : QString());
        QCOMPARE(win.validates, stored ? 1 : 0);
    }

    // An auto-hidden caption opens over the value under the mouse and closes
    // a while after the mouse left.
    void autoHiddenCaption()
    {
        Window win;
        win.edit->SetCaptionType(ctAutoHide);
        QVERIFY(win.ready());
        // Collapsed, the caption is a 5-pixel strip and the value starts right after it.
        QCOMPARE(win.edit->CaptionRect().width(), 5);
        QCOMPARE(win.edit->ValueRect().left(), 5);
        const int full = QFontMetrics(win.edit->CaptionFont()).horizontalAdvance(win.edit->Caption());

        // Hovering over the strip widens the caption past its full text width, drawn over the
        // value, which does not move.
        QTest::mouseMove(win.edit, QPoint(2, win.edit->height() / 2));
        QTRY_VERIFY(win.edit->CaptionRect().width() > full);
        QTest::qWait(150); // the opening steps are over
        const int open = win.edit->CaptionRect().width();
        QCOMPARE(win.edit->ValueRect().left(), 5); // over the value, which stays in place

        QTest::mouseMove(win.edit, QPoint(win.edit->width() - 20, win.edit->height() / 2));
        // After the mouse leaves, the caption stays open for at least 300 ms, then shrinks back to
        // the strip within QTRY's timeout.
        QTest::qWait(300);
        QCOMPARE(win.edit->CaptionRect().width(), open);
        QTRY_COMPARE(win.edit->CaptionRect().width(), 5);
    }

    void pasteOpensTheEditor()
    {
        Window win;
        QVERIFY(win.ready());
        QApplication::clipboard()->setText(u"Ім'я"_s);
        // Ctrl+V on the closed control opens the editor with the clipboard text in it.
        key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(win.edit->IsEditing());
        key(Qt::Key_Return);
        QCOMPARE(win.edit->Value()->AsString(), u"Ім'я"_s);
    }

    void clearButton()
    {
        Window win;
        win.edit->SetShowClearButtom(true);
        win.edit->Value()->SetAsString(u"Київ"_s);
        int clicks = 0;
        // The value must already be cleared when OnButtonClick runs.
        win.edit->OnButtonClick = [&](TVAEdit *sender) {
            QCOMPARE(sender, win.edit);
            QCOMPARE(sender->Value()->AsString(), QString()); // cleared before
            ++clicks;
        };
        QVERIFY(win.ready());
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->ClearButtonRect().center());
        QCOMPARE(win.edit->Value()->AsString(), QString());
        QCOMPARE(win.validates, 1);
        QCOMPARE(clicks, 1);
        QVERIFY(!win.edit->IsEditing());

        win.edit->SetReadOnly(true); // no clearing
        // A read-only control has no clear button: its rect is invalid.
        QVERIFY(!win.edit->ClearButtonRect().isValid());
    }

    void readOnlyOpensNoEditor()
    {
        Window win;
        win.edit->SetStrings({u"Київ"_s});
        win.edit->SetItemIndex(0);
        win.edit->SetReadOnly(true);
        QVERIFY(win.ready());
        // F2, typing, F4 and a click on the value all leave a read-only control closed and
        // unchanged.
        key(Qt::Key_F2);
        type(u"x"_s);
        key(Qt::Key_F4);
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->ValueRect().center());
        QVERIFY(!win.edit->IsEditing());
        QVERIFY(!win.edit->IsDroppedDown());
        QCOMPARE(win.edit->Value()->AsString(), u"Київ"_s);
    }

    void clickOpensTheEditorAtTheClick()
    {
        Window win;
        win.edit->Value()->SetAsString(u"Київ"_s);
        QVERIFY(win.ready());
        // The click lands to the right of the text, so the cursor goes to its end: 4 is the length
        // of "Київ".
        QTest::mouseClick(win.edit, Qt::LeftButton, {}, win.edit->ValueRect().center() + QPoint(40, 0));
        QVERIFY(win.edit->IsEditing());
        QCOMPARE(win.edit->LineEditor()->cursorPosition(), 4); // after the text, nothing selected
        type(u"-2"_s);
        key(Qt::Key_Return);
        QCOMPARE(win.edit->Value()->AsString(), u"Київ-2"_s);
    }

    void memoKeepsLineBreaks()
    {
        Window win;
        win.edit->SetEditorType(eetMemo);
        QVERIFY(win.ready());
        type(u"вул. Шевченка"_s);
        // In memo mode Return inserts a line break, Ctrl+Return commits, and the stored text keeps
        // the "\n".
        key(Qt::Key_Return); // a new line, not a commit
        QVERIFY(win.edit->IsEditing());
        type(u"буд. 5"_s);
        key(Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!win.edit->IsEditing());
        QCOMPARE(win.edit->Value()->AsString(), u"вул. Шевченка\nбуд. 5"_s);
    }

    // Each type keeps its own cell: switching types converts nothing.
    void valueTypesKeepTheirCells()
    {
        TVAEdit e;
        e.Value()->SetAsString(u"abc"_s);
        e.SetValueType(vtInteger);
        QCOMPARE(e.Value()->AsInteger(), 0);
        e.Value()->SetAsInteger(5);
        e.SetValueType(vtDate);
        // A zero date, like a value of type vtObject, shows as an empty string.
        QCOMPARE(e.DisplayText(), QString()); // a zero date shows nothing
        e.SetValueType(vtString);
        QCOMPARE(e.Value()->AsString(), u"abc"_s);
        e.SetValueType(vtInteger);
        QCOMPARE(e.Value()->AsInteger(), 5);
        e.SetValueType(vtObject);
        QCOMPARE(e.DisplayText(), QString());
    }

    void floatMask_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");

        const QString nbsp(QChar(0x00A0));
        // "%10.2n" groups thousands and keeps two decimals. The Ukrainian locale groups with
        // U+00A0 and uses a decimal comma: 1234.5 gives "1 234,50".
        QTest::newRow("%10.2n, uk") << kUkrainian << u"%10.2n"_s << 1234.5 << u"1"_s + nbsp + u"234,50"_s;
        QTest::newRow("%10.2n, en") << kEnglish << u"%10.2n"_s << 1234.5 << u"1,234.50"_s;
        // The width does not truncate: the result is 13 characters long despite the 10.
        QTest::newRow("%10.2n, negative millions") << kEnglish << u"%10.2n"_s << -1234567.891
                                                  << u"-1,234,567.89"_s;
        QTest::newRow("%.0n, small") << kEnglish << u"%.0n"_s << 999.0 << u"999"_s;
        // The width does not pad either: "12,500" has no leading spaces despite the 8.
        QTest::newRow("%8.3f") << kUkrainian << u"%8.3f"_s << 12.5 << u"12,500"_s;
        // "%%" prints a literal percent sign, and "%d" shows the same value as the integer 2.
        QTest::newRow("text around, percent sign") << kEnglish << u"%.1f %% of %d"_s << 2.5
                                                   << u"2.5 % of 2"_s;
        // With no mask, the locale's plain format is used.
        QTest::newRow("no mask") << kUkrainian << QString() << 12.5 << u"12,5"_s;
    }

    void floatMask()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, shown);

        // Changed for this row only; init restores Ukrainian before the next test.
        Formats::setLocale(locale);
        TVAEdit e(u"Погоджена сума"_s, vtFloat);
        e.SetMask(mask);
        e.Value()->SetAsFloat(value);
        QCOMPARE(e.DisplayText(), shown);
    }

    // Confirming a grouped number unchanged must not change it, also where
    // the thousands separator is a comma.
    void maskedFloatSurvivesTheEditor_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("uk") << kUkrainian;
        QTest::newRow("en") << kEnglish;
    }

    void maskedFloatSurvivesTheEditor()
    {
        QFETCH(QLocale, locale);
        Formats::setLocale(locale);
        Window win;
        win.edit->SetValueType(vtFloat);
        win.edit->SetMask(u"%10.2n"_s);
        win.edit->Value()->SetAsFloat(1234.5);
        QVERIFY(win.ready());
        // Opening and confirming the masked text unchanged must read "1,234.50" under English with
        // the comma as grouping, leaving 1234.5 and firing no OnValidate.
        key(Qt::Key_F2);
        key(Qt::Key_Return);
        QCOMPARE(win.edit->Value()->AsFloat(), 1234.5);
        QCOMPARE(win.validates, 0);
    }

    // The control's states as a user sees them, for a look at the pictures.
    void renderStates()
    {
        QWidget w;
        w.setWindowTitle(u"TVAEdit"_s);
        auto *l = new QVBoxLayout(&w);
        // Every control is owned by w and added to the layout in order, top to bottom.
        auto add = [&](const QString &caption, TVAValueType t, const std::function<void(TVAEdit *)> &setup) {
            auto *e = new TVAEdit(caption, t, &w);
            setup(e);
            l->addWidget(e);
            return e;
        };
        add(u"Клієнт:"_s, vtString, [](TVAEdit *e) { e->Value()->SetAsString(u"Ґудзь Їжак Євгенія"_s); });
        add(u"Гарантія:"_s, vtString, [](TVAEdit *e) {
            e->SetStrings({u"Виробник"_s, u"Допродажний"_s, u"Не гарантійний"_s});
            e->SetItemIndex(2);
        });
        add(u"Дата:"_s, vtDate, [](TVAEdit *e) { e->Value()->SetAsDate(serial(2008, 2, 1)); });
        add(u"Погоджена сума"_s, vtFloat, [](TVAEdit *e) {
            e->SetMask(u"%10.2n"_s);
            e->Value()->SetAsFloat(1234.5);
            e->SetShowClearButtom(true);
        });
        add(u"Заголовок зверху"_s, vtString, [](TVAEdit *e) {
            e->SetCaptionPos(cpTop);
            e->Value()->SetAsString(u"значення під заголовком"_s);
        });
        add(u"Прихований"_s, vtString, [](TVAEdit *e) {
            e->SetCaptionType(ctHide);
            e->Value()->SetAsString(u"без заголовка"_s);
        });
        add(u"Автоховання"_s, vtString, [](TVAEdit *e) {
            e->SetCaptionType(ctAutoHide);
            e->Value()->SetAsString(u"заголовок сховано в смужку"_s);
        });
        add(u"Логін "_s, vtString, [](TVAEdit *e) {
            e->Value()->SetAsString(u"DEMO"_s);
            e->SetReadOnly(true);
        });
        add(u"Адреса "_s, vtString, [](TVAEdit *e) {
            e->Value()->SetAsString(u"м. Київ, вул. Хрещатик, 1"_s);
            e->setEnabled(false);
        });
        TVAEdit *editing = add(u"Редагування:"_s, vtString, [](TVAEdit *e) {
            e->SetStrings({u"Samsung Galaxy S21"_s, u"Samsung Note 10"_s, u"Nokia 3310"_s});
        });
        w.resize(420, 0);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        editing->setFocus();
        // The list is opened and filtered so the pictures show it dropped down over the window.
        key(Qt::Key_F4);
        type(u"sam"_s);
        QVERIFY(editing->IsDroppedDown());
        rp::test::keepPicture(&w, u"vaedit_states"_s);
        rp::test::keepPicture(editing->ListBox(), u"vaedit_list"_s);
        key(Qt::Key_Escape);

        // Index 2 is the third TVAEdit created, the date control; this relies on findChildren
        // returning the controls in creation order.
        TVAEdit *date = w.findChildren<TVAEdit *>().at(2);
        date->setFocus();
        key(Qt::Key_F4);
        QVERIFY(date->Calendar()->isVisible());
        rp::test::keepPicture(date->Calendar(), u"vaedit_calendar"_s);
        key(Qt::Key_Escape);
    }
};

// QTEST_MAIN creates the QApplication, which runs the startup hook from the test support code that
// redirects the user-data folder.
QTEST_MAIN(TstVAEdit)
#include "tst_vaedit.moc"
