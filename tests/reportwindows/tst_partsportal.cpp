/*
 * Tests the parts-portal window Tzapchform against the main database and checks partsPattern,
 * which turns typed text into a LIKE pattern. initTestCase adds three tovar_detal rows from id
 * 970101 and sets the login, database code, name and address; cleanupTestCase deletes ids from
 * 970000 upwards and resets the context. VAEdit1 holds the search text and V1 shows what it found.
 * Adding a found row puts it into the order V2, whose quantities the user edits. b_zberegty saves
 * the order and the notes to partsOrderFile() for the current login, and init removes that file so
 * each test starts with an empty order.
 */
#include "db/connection.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/messages.h"
#include "reports/windows/partsportal.h"
#include "reports/windows/zapchform.h"
#include "session/usercontext.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using namespace rp::reports;

namespace {

QStringList names(TMGView *view)
{
    QStringList out;
    for (int r = 0; r < view->Data().RowCount(); ++r)
        out << view->Data().ValueByName(u"name"_s, r)->AsString();
    // Sorted so that comparisons ignore the order in which the database returns rows.
    out.sort();
    return out;
}

// Each order row becomes "part xN", for example "KB-1 x1".
QStringList order(Tzapchform &w)
{
    QStringList out;
    for (int r = 0; r < w.V2->Data().RowCount(); ++r)
        out << w.V2->Data().ValueByName(u"part"_s, r)->AsString() + u" x"_s
                   + QString::number(w.V2->Data().ValueByName(u"kilkist"_s, r)->AsInteger());
    return out;
}

// Returns -1 when no row has the name; AddToOrder(-1) is expected to add nothing.
int rowOfName(TMGView *view, const QString &name)
{
    for (int r = 0; r < view->Data().RowCount(); ++r)
        if (view->Data().ValueByName(u"name"_s, r)->AsString() == name)
            return r;
    return -1;
}

// Types a quantity into the order's cell as the user does: the in-place
// editor, then Enter.
void typeQuantity(Tzapchform &w, int dataRow, const QString &text)
{
    // Grid rows are data rows plus one, the same offset the V1 calls use.
    w.V2->MoveTo(3, dataRow + 1);
    QVERIFY(w.V2->ShowEditor());
    QLineEdit *line = qobject_cast<QLineEdit *>(w.V2->InplaceEditor());
    // The in-place editor is either the line edit itself or a widget that contains one.
    if (!line)
        line = w.V2->InplaceEditor()->findChild<QLineEdit *>();
    QVERIFY(line);
    line->setText(text);
    // HideEditor(true) commits the text, as Enter does.
    w.V2->HideEditor(true);
}

const QString kDisplay = u"Дисплейний модуль Samsung GT-I9300"_s;
const QString kBattery = u"Акумулятор Nokia BL-5C"_s;
const QString kSpeaker = u"Динамік LG KP500"_s;
// Only the keyboard row is inserted by initTestCase; the other three names must already be in the
// database.
const QString kKeyboard = u"Клавіатура O'Neil"_s;

} // namespace

class TstPartsPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        QStandardPaths::setTestModeEnabled(true);
        db::Connection::main().open(test::serverHost());
        // A quote in a name; a part known by its number only; a row with neither.
        test::adminExec(u"insert into tovar_detal (id, partnumber, name, model_cod) values (970101, 'KB-1', :n, 1)"_s,
                        {{u"n"_s, kKeyboard}});
        test::adminExec(u"insert into tovar_detal (id, partnumber, name, model_cod) values (970102, 'ONLY-NUMBER', null, 1)"_s);
        // The row with no number and no name must never be found. In the empty-search row exactly
        // one empty name appears, and it comes from ONLY-NUMBER.
        test::adminExec(u"insert into tovar_detal (id, partnumber, name, model_cod) values (970103, null, null, 1)"_s);
        UserContext &uc = userContext();
        uc.LOGIN = u"PARTS"_s;
        uc.DB_COD = 1;
        uc.NAME = u"Мобі-Сервіс Хрещатик"_s;
        uc.ADRES = u"м. Київ, вул. Хрещатик, 22"_s;
    }

    void init()
    {
        QFile::remove(partsOrderFile());
    }

    void cleanupTestCase()
    {
        QFile::remove(partsOrderFile());
        db::Connection::main().close();
        // The id >= 970000 bound covers all three inserted rows.
        test::adminExec(u"delete from tovar_detal where id >= 970000"_s);
        userContext() = UserContext();
    }

    void windowShowsTheDelivery()
    {
        Tzapchform w;
        QCOMPARE(w.objectName(), u"zapchform"_s);
        QCOMPARE(w.windowTitle(), u"Портал запчастин"_s);
        QCOMPARE(w.Label5->text(), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(w.Label6->text(), u"м. Київ, вул. Хрещатик, 22"_s);
        QCOMPARE(w.VAEdit1->Caption(), u" Пошук "_s);
        QCOMPARE(w.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QCOMPARE(w.OrderCount(), 0);
        QCOMPARE(w.V2->Columns().ColumnByName(u"kilkist"_s)->Caption(), u"Кількість"_s);
        // The id columns exist in both views but stay hidden.
        QVERIFY(!w.V1->Columns().ColumnByName(u"id"_s)->Visible());
        QVERIFY(!w.V2->Columns().ColumnByName(u"id"_s)->Visible());
    }

    // Whatever is typed comes back as a list, never as a server error.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("everything with a name or number")
            << QString() << QStringList{QString(), kBattery, kSpeaker, kDisplay, kKeyboard};
        // The quote must match as a character, not end the SQL string.
        QTest::newRow("quote is text") << u"O'Neil"_s << QStringList{kKeyboard};
        QTest::newRow("quote, no match") << u"d'Arc"_s << QStringList{};
        QTest::newRow("part number") << u"GH97"_s << QStringList{kDisplay};
        // Underscore and percent stay LIKE wildcards: "Д_н" matches any single letter between the
        // two letters.
        QTest::newRow("underscore is a wildcard") << u"Д_н"_s << QStringList{kSpeaker};
        QTest::newRow("percent is a wildcard") << u"BL%5C"_s << QStringList{kBattery};
        QTest::newRow("100%") << u"100%"_s << QStringList{};
        // 51 characters still make a valid pattern, which simply matches nothing.
        QTest::newRow("longer than a part number") << QString(51, u'7') << QStringList{};
        // Three hundred characters exceed the 200 accepted by partsPattern, so there is no pattern
        // and no rows.
        QTest::newRow("300 characters from a scanner") << QString(300, u'4') << QStringList{};
        // The 600 signs collapse into a single run before the length check, as "percent runs" in
        // patterns shows, so the search lists everything.
        QTest::newRow("many percent signs") << QString(600, u'%') << QStringList{QString(), kBattery, kSpeaker, kDisplay, kKeyboard};
        // These characters have no pattern (compare "code page" in patterns), so the list comes
        // back empty and no error is raised.
        QTest::newRow("outside the code page") << u"模块"_s << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        test::MessageRecorder messages;
        Tzapchform w;
        w.VAEdit1->Value()->SetAsString(text);
        w.Search();
        // Any server error would show up as a recorded message.
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        found.sort();
        QCOMPARE(names(w.V1), found);
    }

    void validationOfTheFieldSearches()
    {
        Tzapchform w;
        // SetFromText alone runs the search, without a call to Search.
        w.VAEdit1->SetFromText(u"Д_н"_s);
        QCOMPARE(names(w.V1), QStringList{kSpeaker});
    }

    // Double click or Enter adds a row with 1; the same part twice is two
    // rows; a new search keeps the order.
    void gatheringAnOrder()
    {
        test::MessageRecorder messages;
        Tzapchform w;
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Search();
        const int display = rowOfName(w.V1, kDisplay);
        // Both double clicks land on the same display row, which gives two separate order rows.
        w.V1->MoveTo(1, display + 1);
        const QPoint cell = w.V1->CellRect(1, display + 1).center();
        QTest::mouseDClick(w.V1->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(w.V1->viewport(), Qt::LeftButton, {}, cell);
        w.V1->setFocus();
        w.V1->MoveTo(1, rowOfName(w.V1, kBattery) + 1);
        // Enter on the current found row adds it just as a double click does.
        QTest::keyClick(w.V1, Qt::Key_Return);
        QCOMPARE(order(w), (QStringList{u"GH97-13630A x1"_s, u"GH97-13630A x1"_s, u"0670621 x1"_s}));
        QCOMPARE(w.OrderCount(), 3);
        // Order ids are numbered from 0 in the order rows are added, so the third row has "2".
        QCOMPARE(w.V2->Data().ValueByName(u"id"_s, 2)->AsString(), u"2"_s);

        // A new search replaces only V1, so the order keeps its three rows.
        w.VAEdit1->SetFromText(u"Д_н"_s);
        QCOMPARE(names(w.V1), QStringList{kSpeaker});
        QCOMPARE(w.OrderCount(), 3);

        // Ctrl+Delete takes the current row out.
        w.V2->setFocus();
        // Grid row 2 is data row 1, the second display row, so Ctrl+Delete leaves the first
        // display row and the battery.
        w.V2->MoveTo(1, 2);
        QTest::keyClick(w.V2, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(order(w), (QStringList{u"GH97-13630A x1"_s, u"0670621 x1"_s}));
        QVERIFY(messages.messages().isEmpty());
        test::keepPicture(&w, u"partsportal"_s);
    }

    void quantity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("refused");
        QTest::newRow("3") << u"3"_s << 3 << false;
        QTest::newRow("0") << u"0"_s << 2 << true;
        QTest::newRow("negative") << u"-1"_s << 2 << true;
        QTest::newRow("not a number") << u"два"_s << 2 << true;
        QTest::newRow("fraction") << u"2.5"_s << 2 << true;
        QTest::newRow("empty") << QString() << 2 << true;
    }
    void quantity()
    {
        QFETCH(QString, typed);
        QFETCH(int, kept);
        QFETCH(bool, refused);
        Tzapchform w;
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Search();
        w.AddToOrder(0);
        // Quantity 2 is set first, so a refused entry visibly keeps 2 rather than the default 1.
        typeQuantity(w, 0, u"2"_s);
        QCOMPARE(w.V2->Data().ValueByName(u"kilkist"_s, 0)->AsInteger(), 2);
        test::MessageRecorder messages;
        typeQuantity(w, 0, typed);
        QCOMPARE(w.V2->Data().ValueByName(u"kilkist"_s, 0)->AsInteger(), kept);
        // Every refused entry shows the same single message and leaves the stored quantity
        // unchanged.
        QCOMPARE(messages.texts(), refused ? QStringList{u"Кількість повинна бути цілим числом більше 0"_s} : QStringList{});
    }

    // "Тимчасово зберегти" keeps the order and the notes on this
    // workstation; the next portal of the same login brings them back.
    void orderKeptOnThisWorkstation()
    {
        test::MessageRecorder messages;
        {
            Tzapchform w;
            w.Search();
            w.AddToOrder(rowOfName(w.V1, kKeyboard));
            w.AddToOrder(rowOfName(w.V1, kSpeaker));
            // Setting the value directly in the data gives the speaker row a quantity of 4 without
            // the editor.
            w.V2->Data().ValueByName(u"kilkist"_s, 1)->SetAsInteger(4);
            w.Memo1->setPlainText(u"Терміново,\nдо п'ятниці"_s);
            // The window is destroyed at the end of the block, so the second window can only get
            // the order from the saved file.
            w.b_zberegty->click();
        }
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Information);
        {
            Tzapchform w;
            QCOMPARE(order(w), (QStringList{u"KB-1 x1"_s, u"SJMY0698301 x4"_s}));
            QCOMPARE(w.V2->Data().ValueByName(u"name"_s, 0)->AsString(), kKeyboard);
            QCOMPARE(w.Memo1->toPlainText(), u"Терміново,\nдо п'ятниці"_s);

            messages.clear();
            w.AddToOrder(-1); // nothing found yet: nothing added
            // b_zamovyty only reports that the order is kept locally.
            w.b_zamovyty->click();
            QCOMPARE(messages.texts(),
                     QStringList{u"Замовлення збережено на цьому комп'ютері; передача в сервісний центр ще не підключена."_s});
        }
        // Another login has an order of its own.
        userContext().LOGIN = u"DEMO"_s;
        Tzapchform other;
        userContext().LOGIN = u"PARTS"_s;
        QCOMPARE(other.OrderCount(), 0);
        QVERIFY(other.Memo1->toPlainText().isEmpty());
    }

    void refusingClosesAndEmptiesTheNotes()
    {
        Tzapchform w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Memo1->setPlainText(u"Примітка"_s);
        // b_vidmova empties the notes as well as hiding the window.
        w.b_vidmova->click();
        QVERIFY(w.Memo1->toPlainText().isEmpty());
        QVERIFY(!w.isVisible());
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << u"GH97"_s << u"%GH97%"_s;
        QTest::newRow("percent runs") << u"%%a%%%"_s << u"%a%"_s;
        QTest::newRow("quote") << u"O'Neil"_s << u"%O'Neil%"_s;
        // 201 characters give no pattern, while exactly 200 are kept and wrapped in percent signs.
        QTest::newRow("too long") << QString(201, u'x') << u"-"_s;
        QTest::newRow("longest name") << QString(200, u'x') << u"%"_s + QString(200, u'x') + u"%"_s;
        // A character outside the code page gives no pattern.
        QTest::newRow("code page") << u"ß"_s << u"-"_s;
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(partsPattern(text).value_or(u"-"_s), pattern);
    }
};

QTEST_MAIN(TstPartsPortal)
#include "tst_partsportal.moc"
