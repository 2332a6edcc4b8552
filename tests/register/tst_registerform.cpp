/*
 * Drives the register window, TReestrForm, against the fixture database as the REESTR user. Each
 * test builds a Window, usually searches the fixture's period, and then reads the grid through the
 * view's own drawing hooks or its painted pixels. initTestCase plays the user, opens the main
 * connection, inserts the handed-out rows and loads the dictionaries, in that order. cleanup
 * restores the user at level 2, clears the window links and the frozen clock, and reopens the
 * connection when a test left it closed. The helpers map data columns and order numbers to view
 * coordinates, collect the coloured pieces and fonts of a cell, and name the colours found at
 * fixed points of the stage icons.
 */
#include "app/mainform.h"
#include "db/connection.h"
#include "db/query.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "register/normsform.h"
#include "register/pogodform.h"
#include "register/reestrform.h"
#include "register/registerdraw.h"
#include "register/remontform.h"
#include "reports/archivewindow.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"
#include "tests/register/registertest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <optional>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using namespace rp::reestr;

namespace {

// Sends each character as its own key click carrying only text, with Qt::Key_unknown, the way a
// scanner types. No Return is sent, so the caller chooses when to confirm.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Maps a data column to the view's column number: its index among the columns plus one, or -1 when
// the column is missing or hidden. For example, a visible column at index 0 is view column 1.
int gridCol(TMGView *v, const QString &name)
{
    const int i = v->Columns().IndexOfName(name);
    return i >= 0 && v->Columns().Items(i)->Visible() ? i + 1 : -1;
}

// The grid row showing an order number (0 when none).
int gridRow(TMGView *v, int number)
{
    // Data rows are counted from 0 and view rows from 1, so data row r is returned as r + 1. The 0
    // returned on a miss is what Window::select checks for.
    for (int r = 0; r < v->Data().RowCount(); ++r)
        if (v->Data().ValueByName(u"n_nakl"_s, r)->AsInteger() == number)
            return r + 1;
    return 0;
}

// Runs the view's highlight-drawing hook for one cell and records each text piece and colour it
// emits through the callback. Black is passed as the colour the hook starts from, so a piece the
// hook leaves uncoloured comes back black.
QList<Piece> piecesOf(TMGView *v, const QString &column, int aRow)
{
    QList<Piece> out;
    v->OnDrawHighlightText(v, gridCol(v, column), aRow, [&](const QString &t, const QColor &c) { out << Piece{t, c}; },
                           Qt::black, {}, false);
    return out;
}

// Lets the view's text hook style a default QFont for the cell. The caller then reads its bold,
// underline, italic and strike-out flags.
QFont styleOf(TMGView *v, const QString &column, int aRow)
{
    QFont f;
    v->OnDrawText(v, gridCol(v, column), aRow, {}, {}, f);
    return f;
}

// What a pixel of the grid shows, by its colour: the images are saturated,
// the backgrounds and the selection are not.
QString colourName(const QColor &c)
{
    // Low saturation or low value counts as "-". White, grey, text and the selection all land
    // here. For example, white has saturation 0, so it gives "-".
    if (c.hsvSaturation() < 80 || c.value() < 60)
        return u"-"_s;
    // Hue is in degrees. Pure blue, at 240, gives "blue", and pure green, at 120, gives "green".
    // Hues in the gaps between the ranges give "?", which none of the expected strings in this
    // file contain.
    const int h = c.hsvHue();
    if (h >= 200 && h <= 260)
        return u"blue"_s;
    if (h >= 80 && h <= 150)
        return u"green"_s;
    if (h >= 160 && h < 200)
        return u"teal"_s;
    if (h >= 35 && h <= 70)
        return u"yellow"_s;
    return u"?"_s;
}

// The three stage slots of a grid row's "o" cell: what lies at a point of
// the ball, on the tick, and in the lower left corner, which the hover
// square covers and the ball does not (a square also covers the corner of
// the slot to its right, which overlaps it).
struct Slots
{
    QString ball, tick, corner;
};
// Grabs the painted viewport once and samples three points for each of the three slots. A result
// reads like "green teal -": one name per slot, in slot order.
Slots slotsOf(TMGView *v, int aRow)
{
    // The grab shows only what has been painted. For that reason display repaints before sampling
    // and hover processes events first.
    const QImage img = v->viewport()->grab().toImage();
    const QRect cell = v->CellRect(gridCol(v, u"o"_s), aRow);
    Slots s;
    for (int slot = 1; slot <= 3; ++slot) {
        // slotOffset(slot) gives the slot's horizontal start within the "o" cell. The sample
        // offsets below are measured from that start and from the cell's top.
        const int x = cell.left() + slotOffset(slot);
        auto at = [&](int dx, int dy) { return colourName(img.pixelColor(x + dx, cell.top() + dy)); };
        s.ball += at(8, 4) + u' ';
        s.tick += at(10, 7) + u' ';
        s.corner += at(3, 13) + u' ';
    }
    // The loop leaves a trailing space after each name. Chopping it lets the results compare with
    // strings such as "- - -".
    s.ball.chop(1);
    s.tick.chop(1);
    s.corner.chop(1);
    return s;
}

} // namespace

// The settings member redirects the user's settings to a temporary folder for the whole run, so
// the saved stage norms stay inside it. Slots run in declaration order, with cleanup after each.
class TstRegisterForm : public QObject
{
    Q_OBJECT

    test::ScratchSettings settings;
    // Held in an optional so the rows are inserted only after initTestCase opens the connection.
    // They are deleted, through reset, before cleanupTestCase closes it.
    std::optional<test::HandedOutRows> handedOut;

    // A register on screen, searched with the filter over the fixture's period.
    struct Window
    {
        // Constructing the form makes it the session's Register link, and destroying it clears the
        // link; opening and registerLink check both.
        TReestrForm w;
        // Every test gets a window of the same size and waits until it is exposed, so grabs and
        // mouse events hit painted cells. A window that is not exposed only produces a warning.
        Window()
        {
            w.resize(1400, 700);
            w.show();
            if (!QTest::qWaitForWindowExposed(&w))
                qWarning("register window not exposed");
        }
        // Index 0 of cb_period is "прийом,ремонт,видача" and index 6 is "Видані". Only the click
        // starts the search, since changing the combo alone does not search (see filterSearch).
        void filter(int period = 0)
        {
            w.dp_data1->setDate(test::kFirstDay);
            w.dp_data2->setDate(test::kLastDay);
            w.cb_period->setCurrentIndex(period);
            QTest::mouseClick(w.sb_search, Qt::LeftButton);
        }
        // QVERIFY2 names the missing number. It ends only this helper, so the calling test goes on
        // with the previous selection.
        void select(int number)
        {
            const int row = gridRow(w.View, number);
            QVERIFY2(row > 0, qPrintable(QString::number(number)));
            w.View->SetRow(row);
        }
    };

private slots:
    // The user is played before the connection opens. The handed-out rows are inserted after it
    // opens, so they exist for every test.
    void initTestCase()
    {
        setPauseScale(0);
        test::playRegisterPoint();
        db::Connection::main().open(test::serverHost());
        handedOut.emplace();
        loadDictionaries();
        // Stops the run early unless DejaVu Sans has the Cyrillic capital Yi. Otherwise the
        // captions and pictures would lack glyphs.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }
    // Undoes what tests change. repairOnIntakeRow lowers the access level, counterWindows sets
    // ShowIntake and ShowIssue, and clock-freezing tests freeze time. serverLostDuringFill closes
    // the main connection, which is why it is reopened here.
    void cleanup()
    {
        test::playRegisterPoint();
        session::windowLinks() = session::WindowLinks();
        Clock::freezeAt({});
        if (!db::Connection::main().isOpen())
            db::Connection::main().open(test::serverHost());
    }
    // Deletes the inserted rows while the connection is still open, then closes it.
    void cleanupTestCase()
    {
        handedOut.reset();
        db::Connection::main().close();
    }

    // The window opens empty, with the initial values and focus in the
    // number field; nothing is searched.
    void opening()
    {
        // With the clock at 20.05.2026, the default period runs one month back, from 20.04.2026 to
        // 20.05.2026.
        Clock::freezeAt(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
        Window x;
        TReestrForm &w = x.w;
        QCOMPARE(w.windowTitle(), u"Реєстр операцій"_s);
        QCOMPARE(w.objectName(), u"ReestrForm"_s);
        QCOMPARE(w.dp_data1->date(), QDate(2026, 4, 20));
        QCOMPARE(w.dp_data2->date(), QDate(2026, 5, 20));
        QCOMPARE(w.cb_period->count(), 7);
        QCOMPARE(w.cb_period->currentText(), u"прийом,ремонт,видача"_s);
        QCOMPARE(w.cb_period->itemText(6), u"Видані"_s);
        QCOMPARE(w.VAEdit1->DisplayText(), u"Всі (гарантійність)"_s);
        QCOMPARE(w.VAEdit1->Strings().size(), 4);
        QVERIFY(w.CheckBox1->isChecked());
        QCOMPARE(w.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QCOMPARE(w.e_n_nakl->toolTip(), u"[Enter] - пошук по номеру накладної; "_s);
        QCOMPARE(w.SpeedButton1->text(), u"Добавити"_s);
        QCOMPARE(w.View->Data().RowCount(), 0);
        QCOMPARE(w.Panel(0)->text(), u"Кількість записів:"_s);
        QCOMPARE(w.Panel(1)->text(), u"Всього (Сума) :"_s);
        QCOMPARE(w.Panel(2)->text(), QString());
        // Focus arrives through queued events, so this waits instead of comparing at once.
        QTRY_COMPARE(QApplication::focusWidget(), w.e_n_nakl);
        QCOMPARE(session::windowLinks().Register, &w);

        // Nine columns shown, in order; the rest hidden.
        QStringList shown;
        // View column 0 holds no data column, so captions are read from column 1 on.
        for (int c = 1; c < w.View->ColCount(); ++c)
            shown << w.View->GridColumn(c)->Caption();
        QCOMPARE(shown, (QStringList{u"o"_s, u"Статус"_s, u"Період"_s, u"Замовлення"_s, u"Модель"_s, u"IMEI"_s,
                                     u"Серійник"_s, u"Сума видачі"_s, u"Виконані роботи"_s}));
        // prychyna is the widest visible column. data stays in the model but is hidden, which lets
        // sorting use it (see sorting).
        QCOMPARE(w.View->Columns().ColumnByName(u"prychyna"_s)->Width(), 362);
        QCOMPARE(w.View->Columns().ColumnByName(u"data"_s)->Caption(), u"Дата прийому"_s);
        QVERIFY(!w.View->Columns().ColumnByName(u"data"_s)->Visible());
        QVERIFY(w.View->ReadOnly());
        QVERIFY(w.View->AutoFilter());
        QVERIFY(!w.View->AcceptDeleteRow());
        QVERIFY(!w.View->CanShowProperty());

        // The menu: the row items, then the grid's commands.
        const QList<QAction *> items = w.PopupMenu1->actions();
        // The action list mixes row items, separators and the grid's own commands. The indices
        // here fix that layout.
        QCOMPARE(items[0]->text(), u"Відкрити прийом"_s);
        QCOMPARE(items[1]->text(), u"Створити документ ремонту"_s);
        QCOMPARE(items[2]->text(), u"Відкрити видачу"_s);
        QVERIFY(items[3]->isSeparator());
        QCOMPARE(items[4]->text(), u"Рух IMEI"_s);
        QCOMPARE(items[5]->text(), u"Погодити ціну"_s);
        QCOMPARE(items[6]->text(), u"Документи замовлення"_s);
        QVERIFY(!items[6]->isEnabled());
        QVERIFY(items[7]->isSeparator());
        QVERIFY(w.View->CommandAction(u"copy"_s)->isVisible());
        QVERIFY(!w.View->CommandAction(u"delete_row"_s)->isVisible());
        QVERIFY(!w.View->CommandAction(u"property"_s)->isVisible());
        // This is the state before any UpdateMenu. The menu test shows that UpdateMenu on an empty
        // register disables all five row items.
        QCOMPARE(QList<bool>({items[0]->isEnabled(), items[1]->isEnabled(), items[2]->isEnabled(),
                              items[4]->isEnabled(), items[5]->isEnabled()}),
                 QList<bool>({true, false, false, true, true}));
    }

    // Searches by keyboard and scanner: the field shows the outcome, keeps
    // the focus and has its text selected, so the next scan replaces it.
    void fieldSearches_data()
    {
        // Each row gives a field's object name, the text typed into it, the order numbers
        // expected, and the total shown in the second panel.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("total");
        QTest::newRow("number") << u"e_n_nakl"_s << u"111"_s << QList<int>{111} << u"350"_s;
        // Leading zeros still find 999. A number prefixed with "№", one with a letter, or an empty
        // one finds nothing, and no server error is raised.
        QTest::newRow("number with leading zeros") << u"e_n_nakl"_s << u"0000999"_s << QList<int>{999} << u"0"_s;
        QTest::newRow("number with a sign") << u"e_n_nakl"_s << u"№12"_s << QList<int>{} << u"0"_s;
        QTest::newRow("number with a letter") << u"e_n_nakl"_s << u"12a"_s << QList<int>{} << u"0"_s;
        QTest::newRow("number empty") << u"e_n_nakl"_s << QString() << QList<int>{} << u"0"_s;
        // The device of 101 was taken in again as 116. The total of 150 is the 150 paid on 116.
        QTest::newRow("imei") << u"e_ime"_s << u"490154203237518"_s << QList<int>{101, 116} << u"150"_s;
        // An IMEI of 31 characters, a quote in a serial and a character the code page lacks each
        // give an empty result. The last line of the test also checks that no message appears.
        QTest::newRow("imei too long") << u"e_ime"_s << QString(31, u'4') << QList<int>{} << u"0"_s;
        QTest::newRow("serial") << u"e_serial"_s << u"SN-112"_s << QList<int>{112} << u"200"_s;
        QTest::newRow("serial with a quote") << u"e_serial"_s << u"SN'112"_s << QList<int>{} << u"0"_s;
        QTest::newRow("serial the code page lacks") << u"e_serial"_s << u"SN-€"_s << QList<int>{} << u"0"_s;
    }
    // First types "стара" and confirms it. That search leaves the whole text selected, so the next
    // typing replaces it, as a scan would. The MessageRecorder collects any message box shown
    // meanwhile.
    void fieldSearches()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, total);
        test::MessageRecorder messages;
        Window x;
        QVERIFY(QTest::qWaitForWindowActive(&x.w));
        auto *e = x.w.findChild<QLineEdit *>(field);
        QVERIFY(e);
        e->setFocus();
        type(e, u"стара"_s);
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(e->hasSelectedText());
        // Typing nothing cannot replace a selection, so Delete clears the field before an empty
        // search.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        type(e, text); // the scan replaces what was selected
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(e->text(), text);
        QCOMPARE(test::orderNumbers(x.w.View->Data()), numbers);
        QCOMPARE(x.w.Panel(0)->text(), u"Кількість записів: %1"_s.arg(numbers.size()));
        QCOMPARE(x.w.Panel(1)->text(), u"Всього (Сума) : %1 грн"_s.arg(total));
        // The field turns red when nothing was found and cyan when something was.
        QCOMPARE(e->palette().color(QPalette::Base), numbers.isEmpty() ? QColor(255, 0, 0) : QColor(0, 255, 255));
        QCOMPARE(QApplication::focusWidget(), e);
        QCOMPARE(e->selectedText(), text);
        QVERIFY(messages.messages().isEmpty()); // no server error for any input
    }

    // The customer search: confirming a changed value searches; Enter on
    // the same value searches again; leaving it unchanged does not.
    void customerSearch()
    {
        // The customer name holds an apostrophe, as the user's FIO does.
        Window x;
        QVERIFY(QTest::qWaitForWindowActive(&x.w));
        TVAEdit *e = x.w.e_client;
        e->setFocus();
        type(e, u"Дем'янчук"_s);
        QVERIFY(e->IsEditing());
        // The key goes to whatever widget has the focus. The editor may hand focus to an inner
        // widget while editing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(test::orderNumbers(x.w.View->Data()), (QList<int>{101, 116}));
        QCOMPARE(e->Color(), QColor(0, 255, 255));

        // Emptying the table makes a repeated search visible through its refilled rows.
        x.w.View->Data().SetRowCount(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(test::orderNumbers(x.w.View->Data()), (QList<int>{101, 116}));

        x.w.View->Data().SetRowCount(0);
        // Moving focus away from an unchanged value must leave the table empty.
        x.w.e_ime->setFocus(); // leaving the unchanged value
        QCOMPARE(x.w.View->Data().RowCount(), 0);

        e->setFocus();
        type(e, u"Жодного"_s);
        // This search finds nothing, so the row count alone proves nothing. The red colour is what
        // shows that the search ran.
        x.w.e_ime->setFocus(); // leaving a changed value confirms it
        QCOMPARE(x.w.View->Data().RowCount(), 0);
        QCOMPARE(e->Color(), QColor(255, 0, 0));
    }

    // The filter search: period, kind and warranty; the warranty field
    // searches what it shows.
    void filterSearch()
    {
        // Kind 6 over 01.03 to 10.03 returns 112 and 114. 116 is dated 20.03, outside the period.
        // The total of 200 is 200 paid on 112 plus nothing on 114.
        Window x;
        x.filter(6);
        QCOMPARE(test::orderNumbers(x.w.View->Data()), (QList<int>{112, 114}));
        QCOMPARE(x.w.Panel(0)->text(), u"Кількість записів: 2"_s);
        QCOMPARE(x.w.Panel(1)->text(), u"Всього (Сума) : 200 грн"_s);

        // Text matching an item exactly selects it, here index 2.
        x.w.VAEdit1->SetFromText(u"Гарантійні"_s);
        QCOMPARE(x.w.VAEdit1->ItemIndex(), 2);
        x.w.cb_period->setCurrentIndex(0);
        QCOMPARE(x.w.View->Data().RowCount(), 2); // nothing until the button
        QTest::mouseClick(x.w.sb_search, Qt::LeftButton);
        // Kind 0 with the warranty filter leaves the warranty rows 104 and 113.
        QCOMPARE(test::orderNumbers(x.w.View->Data()), (QList<int>{104, 113}));

        // Partial text matches no item, so the field falls back to "Всі (гарантійність)". The next
        // search then returns all 14 rows of kind 0.
        x.w.VAEdit1->SetFromText(u"Гарантійн"_s);
        QCOMPARE(x.w.VAEdit1->DisplayText(), u"Всі (гарантійність)"_s);
        QTest::mouseClick(x.w.sb_search, Qt::LeftButton);
        QCOMPARE(x.w.View->Data().RowCount(), 14);
        test::keepPicture(&x.w, u"register"_s);
    }

    // Stage icons, font styles and the pieces of the number, amount and
    // status, by the row's codes.
    void display_data()
    {
        // The codes are written, in the listed order, into the first data row. balls and ticks are
        // the slot colours read by slotsOf.
        QTest::addColumn<QList<int>>("codes"); // state, is_execr, is_execv, is_gar, out_gar, region_user_out, is_proplat
        QTest::addColumn<QString>("balls");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("style"); // of n_nakl: b, u, i, s
        QTest::addColumn<QString>("number"); // colour of the n_nakl piece, "" for none
        QTest::addColumn<QString>("sumav");  // colour of the amount piece
        QTest::addColumn<QString>("status");
        // In these rows, state picks the balls: 0 gives green only, 1 adds teal, 2 adds yellow,
        // and 3 gives none. The first tick turns blue once is_execv is 1.
        QTest::newRow("intake") << QList<int>{0, 0, 0, 0, 0, 0, 0} << u"green - -"_s << u"green - -"_s << u""_s
                                << u""_s << u"black"_s << u"На діагностиці"_s;
        QTest::newRow("repair") << QList<int>{1, 5, 0, 1, 0, 0, 0} << u"green teal -"_s << u"green teal -"_s << u"b"_s
                                << u""_s << u"black"_s << u"Ремонт"_s;
        // is_gar 1 gives bold, 2 gives bold and underline, and 3 gives bold and italic. A row
        // handed out with a region_user_out instead shows only strike-out.
        QTest::newRow("repair done") << QList<int>{1, 1, 0, 2, 0, 0, 0} << u"green teal -"_s << u"green blue -"_s
                                     << u"bu"_s << u""_s << u"black"_s << u"Виконано"_s;
        QTest::newRow("back, not issued") << QList<int>{2, 1, 0, 3, 0, 0, 0} << u"green teal yellow"_s
                                          << u"green blue yellow"_s << u"bi"_s << u"blue"_s << u"black"_s << u"Виконано"_s;
        QTest::newRow("issued, unpaid") << QList<int>{2, 1, 1, 2, 1, 0, 0} << u"green teal yellow"_s
                                        << u"blue blue blue"_s << u"bu"_s << u"maroon"_s << u"red"_s << u"Виконано"_s;
        // The amount is green once is_proplat is 1 and red when issued unpaid. The order number is
        // blue for a row back from repair but not issued, and maroon for an issued, unpaid one.
        QTest::newRow("issued, paid") << QList<int>{2, 4, 1, 0, 1, 0, 1} << u"green teal yellow"_s
                                      << u"blue teal blue"_s << u""_s << u""_s << u"green"_s << u"Очікує деталь"_s;
        QTest::newRow("handed out under warranty") << QList<int>{2, 3, 1, 2, 0, 5, 1} << u"green teal yellow"_s
                                                   << u"blue teal blue"_s << u"s"_s << u""_s << u"green"_s
                                                   << u"Погоджена ціна"_s;
        QTest::newRow("no stage") << QList<int>{3, 6, 1, 4, 0, 0, 0} << u"- - -"_s << u"- - -"_s << u""_s << u""_s
                                  << u"black"_s << u""_s;
    }
    // Writes the codes into data row 0, which shows as view row 1. The selection is moved to the
    // last row first, so the selection colour stays out of the sampled pixels.
    void display()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QString, balls);
        QFETCH(QString, ticks);
        QFETCH(QString, style);
        QFETCH(QString, number);
        QFETCH(QString, sumav);
        QFETCH(QString, status);
        Window x;
        x.filter(0);
        TMGView *v = x.w.View;
        v->SetRow(v->Data().RowCount()); // away from the row looked at
        const QStringList names{u"state"_s, u"is_execr"_s, u"is_execv"_s, u"is_gar"_s, u"out_gar"_s,
                                u"region_user_out"_s, u"is_proplat"_s};
        for (int i = 0; i < names.size(); ++i)
            v->Data().ValueByName(names[i], 0)->SetAsInteger(codes[i]);
        // An amount exists only when is_proplat or out_gar is set. For example, "issued, unpaid"
        // has out_gar 1, so it gets 99.5 and is drawn red as "99,5 грн.".
        v->Data().ValueByName(u"sumav"_s, 0)->SetAsFloat(codes[6] || codes[4] ? 99.5 : 0);
        // Clears the days over the norm on this row, so those days play no part in what is
        // painted.
        v->Data().ValueByName(col::DaysOver, 0)->SetAsInteger(0);
        // Repaints synchronously, so the grab in slotsOf sees the new codes.
        v->viewport()->repaint();

        const Slots s = slotsOf(v, 1);
        QCOMPARE(s.ball, balls);
        QCOMPARE(s.tick, ticks);
        // With the mouse outside the cell, no hover square may show in any corner.
        QCOMPARE(s.corner, u"- - -"_s);

        const QFont f = styleOf(v, u"n_nakl"_s, 1);
        QString got;
        got += f.bold() ? u"b"_s : QString();
        got += f.underline() ? u"u"_s : QString();
        got += f.italic() ? u"i"_s : QString();
        got += f.strikeOut() ? u"s"_s : QString();
        QCOMPARE(got, style);
        // The model is struck out exactly when region_user_out is positive.
        QCOMPARE(styleOf(v, u"model"_s, 1).strikeOut(), codes[5] > 0);

        const QMap<QString, QColor> named{{u"black"_s, colors::Black}, {u"maroon"_s, colors::Maroon},
                                          {u"blue"_s, colors::Blue},   {u"red"_s, colors::Red},
                                          {u"green"_s, colors::Green}};
        const QList<Piece> n = piecesOf(v, u"n_nakl"_s, 1);
        if (number.isEmpty())
            QVERIFY(n.isEmpty());
        else
            QCOMPARE(n, (QList<Piece>{{v->Data().ValueByName(u"n_nakl"_s, 0)->AsString(), named[number]}}));
        const QList<Piece> a = piecesOf(v, u"sumav"_s, 1);
        QCOMPARE(a.size(), 1);
        QCOMPARE(a[0].color, named[sumav]);
        // A black amount piece is a single space, not "0 грн.".
        QCOMPARE(a[0].text, sumav == u"black"_s ? u" "_s : u"99,5 грн."_s);
        const QList<Piece> st = piecesOf(v, u"status"_s, 1);
        // Only the first status piece is compared. A row with no status emits no pieces at all.
        QCOMPARE(st.isEmpty() ? QString() : st[0].text, status);
    }

    // Hover images in column "o" of an issued row, by the mouse's distance
    // from the cell's left edge; they go when the mouse leaves the cell.
    void hover_data()
    {
        // dx is the mouse's distance from the "o" cell's left edge. corners is the colour each
        // slot's lower-left corner shows.
        QTest::addColumn<int>("dx");
        QTest::addColumn<QString>("corners");
        QTest::newRow("0") << 0 << u"- - -"_s;
        // At 5 px the first slot's square appears and also covers the second slot's corner, so two
        // greens show. At 20 px the second slot's square covers the second and third corners. At
        // 0, 10 and 26 px the mouse is on no square.
        QTest::newRow("5") << 5 << u"green green -"_s;
        QTest::newRow("10") << 10 << u"- - -"_s;
        QTest::newRow("20") << 20 << u"- teal teal"_s;
        QTest::newRow("26") << 26 << u"- - -"_s;
        QTest::newRow("30") << 30 << u"- - yellow"_s;
    }
    // Hovers over 111, an issued row, while 102 is selected, so 111 is drawn unselected.
    void hover()
    {
        QFETCH(int, dx);
        QFETCH(QString, corners);
        Window x;
        x.filter(0);
        TMGView *v = x.w.View;
        const int row = gridRow(v, 111);
        v->SetRow(gridRow(v, 102));
        const QRect cell = v->CellRect(gridCol(v, u"o"_s), row);
        QTest::mouseMove(v->viewport(), QPoint(cell.left() + dx, cell.top() + 8));
        // Processes the mouse move and the repaint it causes before the grab.
        QApplication::processEvents();
        const Slots s = slotsOf(v, row);
        QCOMPARE(s.corner, corners);
        QCOMPARE(s.ball, u"green teal yellow"_s); // the stage icons stay under them
        // 20 px below the cell is outside it, so every square must go.
        QTest::mouseMove(v->viewport(), QPoint(cell.left() + dx, cell.bottom() + 20));
        QApplication::processEvents();
        QCOMPARE(slotsOf(v, row).corner, u"- - -"_s);
    }

    // The period's dates and day counts, the reasons and the status amount.
    void pieces()
    {
        // For 104 the period shows the intake date in dark green and two navy day counts. 111 adds
        // two maroon counts.
        Window x;
        x.filter(0);
        TMGView *v = x.w.View;
        QCOMPARE(piecesOf(v, u"period"_s, gridRow(v, 104)),
                 (QList<Piece>{{u"05.03.2026"_s, colors::DarkGreen}, {u" [2]"_s, colors::Navy}, {u"[5]"_s, colors::Navy}}));
        QCOMPARE(piecesOf(v, u"period"_s, gridRow(v, 111)),
                 (QList<Piece>{{u"02.03.2026"_s, colors::DarkGreen},
                               {u" [2]"_s, colors::Navy},
                               {u"[4]"_s, colors::Navy},
                               {u" [6]"_s, colors::Maroon},
                               {u"[8]"_s, colors::Maroon}}));
        // A repair without its start date shows no count to 1899.
        QCOMPARE(piecesOf(v, u"period"_s, gridRow(v, 1000)), (QList<Piece>{{u"06.03.2026"_s, colors::DarkGreen}}));
        // The reasons come back as separate black pieces. 102 has none, so it draws no pieces.
        QCOMPARE(piecesOf(v, u"prychyna"_s, gridRow(v, 104)),
                 (QList<Piece>{{u"Заміна дисплея"_s, colors::Black}, {u"Сліди попадання вологи"_s, colors::Black}}));
        QVERIFY(piecesOf(v, u"prychyna"_s, gridRow(v, 102)).isEmpty());

        // 105 awaits price approval. Its red amount 1740,6 equals the stored 1450,5 plus the
        // NACINKA of 20 percent set by playRegisterPoint. 106 and 107 show no amount.
        const int awaiting = gridRow(v, 105);
        const QList<Piece> withAmount{{u"На погоджені ціни "_s, colors::Black}, {u"(1740,6 грн.) "_s, colors::Red}};
        QCOMPARE(piecesOf(v, u"status"_s, awaiting), withAmount);
        QCOMPARE(piecesOf(v, u"status"_s, gridRow(v, 106)), (QList<Piece>{{u"На погоджені ціни "_s, colors::Black}}));
        QCOMPARE(piecesOf(v, u"status"_s, gridRow(v, 107)), (QList<Piece>{{u"На погоджені ціни "_s, colors::Black}}));
        // Unchecking CheckBox1 hides the amount without a new search.
        x.w.CheckBox1->setChecked(false);
        QCOMPARE(piecesOf(v, u"status"_s, awaiting), (QList<Piece>{{u"На погоджені ціни "_s, colors::Black}}));
        x.w.CheckBox1->setChecked(true);
        // Painting reads nothing from the server: a changed price shows at
        // the next search.
        test::adminExec(u"update operate set comment4 = 'worksize_cina=10' where id = 7005"_s);
        // The amount is still 1740,6 after the server row changed, so painting uses the values
        // fetched by the search.
        v->viewport()->repaint();
        QCOMPARE(piecesOf(v, u"status"_s, awaiting), withAmount);
        // Puts back the fixture's comment4 for 7005: key=value lines joined by line feeds, with
        // the price 1450,5.
        test::adminExec(u"update operate set comment4 = 'client=Мельник Ганна' || ascii_char(10) || "
                        "'telefon=050 123 45 67' || ascii_char(10) || 'worksize=Заміна дисплейного модуля' || "
                        "ascii_char(10) || 'worksize_cina=1450,5' where id = 7005"_s);

        // An empty register shows nothing on its empty line.
        x.w.e_n_nakl->setText(u"1"_s);
        // No row has number 1. The register is empty, yet its view row 1 must still paint no
        // status, no amount and no balls.
        x.w.SearchField(SearchKind::Number);
        QVERIFY(piecesOf(v, u"status"_s, 1).isEmpty());
        QVERIFY(piecesOf(v, u"sumav"_s, 1).isEmpty());
        QCOMPARE(slotsOf(v, 1).ball, u"- - -"_s);
    }

    // Sorting orders numbers and dates by value.
    void sorting()
    {
        Window x;
        x.filter(0);
        TMGView *v = x.w.View;
        // Descending by value gives 1000, 999, 118. A text sort would put 999 and 118 before 1000.
        v->SortByColumn(gridCol(v, u"n_nakl"_s), -1);
        QCOMPARE(test::orderNumbers(v->Data()).mid(0, 3), (QList<int>{1000, 999, 118}));
        // data and datar are hidden, yet SortBy still orders by them, as dates.
        v->SortBy({u"data"_s}, 1);
        QCOMPARE(test::orderNumbers(v->Data()).mid(0, 3), (QList<int>{110, 111, 113}));
        v->SortBy({u"datar"_s}, -1);
        QCOMPARE(test::orderNumbers(v->Data()).mid(0, 2), (QList<int>{118, 117}));
        // A new search lists its rows in number order again, also once the
        // rows are filtered.
        x.filter(1);
        // Kind 1 returns 102 and 999 in number order, whatever order the previous sort left.
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{102, 999}));
        // Switching the overdue filter on and off refilters the rows and must keep that order.
        x.w.chb_stuck->setChecked(true);
        x.w.chb_stuck->setChecked(false);
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{102, 999}));
    }

    // The row items by the selected row; item 1 stays usable once opened
    // on a row in repair or issue; an empty register offers none.
    void menu()
    {
        // state calls UpdateMenu, then reads intake, repair, issue, IMEI movement and price
        // approval, in that order.
        Window x;
        TReestrForm &w = x.w;
        auto state = [&] {
            w.UpdateMenu();
            return QList<bool>{w.mi_priyom->isEnabled(), w.mi_remont->isEnabled(), w.mi_vydacha->isEnabled(),
                               w.IMEI1->isEnabled(), w.N1->isEnabled()};
        };
        QCOMPARE(state(), (QList<bool>{false, false, false, false, false}));
        x.filter(0);
        // An intake-stage row offers intake and IMEI movement. Selecting 105 adds repair, which
        // reads "Переглянути ремонт", and approval.
        x.select(102);
        QCOMPARE(state(), (QList<bool>{true, false, false, true, false}));
        QCOMPARE(w.mi_remont->text(), u"Створити документ ремонту"_s);
        x.select(105);
        QCOMPARE(state(), (QList<bool>{true, true, false, true, true}));
        QCOMPARE(w.mi_remont->text(), u"Переглянути ремонт"_s);
        // Back on 102, repair stays enabled and its text returns to "Створити документ ремонту".
        // Only 111 also enables the issue item.
        x.select(102);
        QCOMPARE(state(), (QList<bool>{true, true, false, true, false}));
        QCOMPARE(w.mi_remont->text(), u"Створити документ ремонту"_s);
        x.select(110);
        QCOMPARE(state(), (QList<bool>{true, true, false, true, false}));
        x.select(111);
        QCOMPARE(state(), (QList<bool>{true, true, true, true, false}));

        // By keyboard: Shift+F10 opens it for the current row.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Shift+F10 opens the popup for the current row. N1 being enabled shows that UpdateMenu
        // ran for 105.
        w.View->setFocus();
        x.select(105);
        QTest::keyClick(w.View, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        QVERIFY(w.N1->isEnabled());
        w.PopupMenu1->hide();
    }

    // "Документи замовлення" only for an order with kept documents; it
    // lists them for the selected row's number.
    void documentsItem()
    {
        // Points the user data folder at a temporary one. The scope guard restores it even when a
        // check fails.
        QTemporaryDir data;
        const QString before = userDataDir();
        setUserDataDir(data.path());
        auto restore = qScopeGuard([&] { setUserDataDir(before); });
        Window x;
        TReestrForm &w = x.w;
        x.filter(0);
        x.select(102);
        w.UpdateMenu();
        QVERIFY(!w.mi_documents->isEnabled());

        // Keeps a one-page prepared report as a document of order 102. After that, the item is
        // enabled for 102 but not for 105.
        report::PreparedReport receipt;
        receipt.pages << report::PreparedPage();
        QString folder, error;
        QVERIFY2(DocumentArchive::keep(receipt, u"gartalon.frf"_s, {ArchiveKind::Order, userContext().DB_COD, u"102"_s},
                                       QDateTime(QDate(2026, 3, 2), QTime(9, 0)), &folder, &error),
                 qPrintable(error));
        w.UpdateMenu();
        QVERIFY(w.mi_documents->isEnabled());
        x.select(105);
        w.UpdateMenu();
        QVERIFY(!w.mi_documents->isEnabled());

        x.select(102);
        w.UpdateMenu();
        QString title;
        int rows = 0;
        // whenModal is set up before the trigger, since the archive window runs modally. The
        // callback reads the window's title and row count, then rejects it.
        test::whenModal<TArchiveForm>([&](TArchiveForm *form) {
            title = form->windowTitle();
            rows = form->View->topLevelItemCount();
            form->reject();
        });
        w.mi_documents->trigger();
        QCOMPARE(title, u"Документи замовлення №102"_s);
        QCOMPARE(rows, 1);
    }

    // Item 1 on an intake-stage row: refused below level 2, an empty
    // window from level 2 on.
    void repairOnIntakeRow()
    {
        // Selecting 105 and running UpdateMenu enables the repair item. Selecting 102 without
        // UpdateMenu keeps it enabled on an intake-stage row.
        test::MessageRecorder messages;
        Window x;
        x.filter(0);
        x.select(105);
        x.w.UpdateMenu();
        x.select(102);
        // Level 1 is below the required level 2, so the trigger shows a single warning and opens
        // no window.
        test::playRegisterPoint(u"1"_s);
        x.w.mi_remont->trigger();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].caption, u"Доступ заборонено!"_s);
        QCOMPARE(messages.messages()[0].icon, MsgIcon::Warning);
        QCOMPARE(messages.messages()[0].text, u"Ваш рівень доступу недозволяє створювати ремонти.\n"
                                              "Якщо Ви вважаєте це помилкою, зверніться до адміністратора."_s);

        // At level 2 the repair window opens. Its number, model and works fields are empty, and no
        // further message appears.
        test::playRegisterPoint(u"2"_s);
        QString number = u"?"_s;
        test::whenModal<TRemontForm>([&](TRemontForm *f) {
            number = f->e_n_nakl->text() + f->e_tovar->text() + f->e_worksize->DisplayText();
            f->close();
        });
        x.w.mi_remont->trigger();
        QCOMPARE(number, QString());
        QCOMPARE(messages.messages().size(), 1);
    }

    // The counter's windows until they are there, and "Добавити" while its
    // window is open.
    void counterWindows()
    {
        // With the window links cleared by cleanup, intake, issue and "Добавити" each announce a
        // section coming in a later version, in the order triggered.
        test::MessageRecorder messages;
        Window x;
        x.filter(0);
        x.select(111);
        x.w.UpdateMenu();
        x.w.mi_priyom->trigger();
        x.w.mi_vydacha->trigger();
        QTest::mouseClick(x.w.SpeedButton1, Qt::LeftButton);
        QCOMPARE(messages.texts(), (QStringList{u"Розділ «Документ прийому» з'явиться в наступній версії програми."_s,
                                                u"Розділ «Видача» з'явиться в наступній версії програми."_s,
                                                u"Розділ «Прийом телефону» з'явиться в наступній версії програми."_s}));
        QVERIFY(x.w.SpeedButton1->isEnabled());

        bool disabledWhileOpen = false;
        QString issued;
        // The intake hook runs while its window would be open, so it sees "Добавити" disabled. The
        // button is enabled again once the hook returns.
        session::windowLinks().ShowIntake = [&](QWidget *) { disabledWhileOpen = !x.w.SpeedButton1->isEnabled(); };
        // The issue hook reads the selection through the session: 111's amount is 350,5. The panel
        // showed 350 for this same row.
        session::windowLinks().ShowIssue = [&](QWidget *) {
            issued = session::selectedOperation(u"n_nakl"_s)->AsString() + u' '
                     + session::selectedOperation(u"sumav"_s)->AsString();
        };
        QTest::mouseClick(x.w.SpeedButton1, Qt::LeftButton);
        QVERIFY(disabledWhileOpen);
        QVERIFY(x.w.SpeedButton1->isEnabled());
        x.w.mi_vydacha->trigger();
        QCOMPARE(issued, u"111 350,5"_s);
    }

    // What other windows reach through the link.
    void registerLink()
    {
        // Inside the block the window exists. After the block it is destroyed, and the link must
        // be cleared.
        QPointer<TReestrForm> gone;
        {
            Window x;
            session::RegisterLink *link = session::windowLinks().Register;
            QCOMPARE(link, &x.w);
            QVERIFY(!link->HasSelection());
            // With no selection, the session's selected operation reads 0.
            QCOMPARE(session::selectedOperation(u"id"_s)->AsInteger(), 0);
            // SearchByNumber puts the text into the number field as given, zeros included,
            // searches it and selects the row found (id 7004).
            link->SearchByNumber(u"0000104"_s);
            QVERIFY(link->HasSelection());
            QCOMPARE(x.w.e_n_nakl->text(), u"0000104"_s);
            QCOMPARE(session::selectedOperation(u"id"_s)->AsInteger(), 7004);
            QCOMPARE(session::selectedOperation(u"data"_s)->AsString(), u"05.03.2026 09:00:00"_s);
            QCOMPARE(session::selectedOperation(u"is_gar"_s)->AsInteger(), 2);
            x.w.SpeedButton1->setEnabled(false);
            link->EnableAdd();
            QVERIFY(x.w.SpeedButton1->isEnabled());
        }
        QCOMPARE(session::windowLinks().Register, nullptr);
        QCOMPARE(session::selectedOperation(u"id"_s)->AsInteger(), 0);
    }

    // "Рух IMEI": every intake of the selected device.
    void imeiMovement()
    {
        // IMEI1 copies the selected row's IMEI into e_ime and searches it. That returns both
        // intakes of the device.
        Window x;
        x.w.e_n_nakl->setText(u"116"_s);
        x.w.SearchField(SearchKind::Number);
        x.w.IMEI1->trigger();
        QCOMPARE(x.w.e_ime->text(), u"490154203237518"_s);
        QCOMPARE(test::orderNumbers(x.w.View->Data()), (QList<int>{101, 116}));
        QCOMPARE(x.w.e_ime->palette().color(QPalette::Base), QColor(0, 255, 255));
    }

    // A server that goes away during the fill: the general error report,
    // an empty table, the panels as they were.
    void serverLostDuringFill()
    {
        // A successful search first sets the panels to 1 row and 350, the values they must keep
        // after the failed fill.
        test::MessageRecorder messages;
        Window x;
        x.w.e_n_nakl->setText(u"111"_s);
        x.w.SearchField(SearchKind::Number);
        // With two rows per chunk, the first chunk's hook ends every other attachment of user
        // REGION by deleting its monitoring row. That cuts the fill off mid-way.
        x.w.FillChunkRows = 2;
        x.w.OnFillChunk = [](int) {
            test::adminExec(u"delete from mon$attachments where mon$user = 'REGION' "
                            "and mon$attachment_id <> current_connection"_s);
        };
        x.filter(0);
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].icon, MsgIcon::Error);
        QCOMPARE(x.w.View->Data().RowCount(), 0);
        QCOMPARE(x.w.Panel(0)->text(), u"Кількість записів: 1"_s);
        QCOMPARE(x.w.Panel(1)->text(), u"Всього (Сума) : 350 грн"_s);
        QVERIFY(!x.w.Filling());
        QVERIFY(x.w.sb_search->isEnabled());
        // The connection is left closed. cleanup reopens it.
        db::Connection::main().close();
    }

    // While filling the searches and row actions wait; closing the window
    // or opening a new one from the menu stops the fill.
    void fillInSlices()
    {
        // With three rows per chunk, the hook receives the rows filled so far: 3, 6, 9, 12. The
        // last chunk brings the count to 14.
        Window x;
        x.w.FillChunkRows = 3;
        QList<int> seen;
        QList<bool> busy;
        x.w.OnFillChunk = [&](int rows) {
            seen << rows;
            // During every chunk the search and add buttons must be disabled and Filling must be
            // true. Any false in busy fails the test.
            busy << !x.w.sb_search->isEnabled() << !x.w.SpeedButton1->isEnabled() << x.w.Filling();
            if (seen.size() == 1) {
                x.w.UpdateMenu();
                busy << !x.w.mi_priyom->isEnabled();
                x.w.e_n_nakl->setText(u"111"_s);
                x.w.SearchField(SearchKind::Number); // ignored while filling
                // The number search is ignored while filling, so the panel still shows the first
                // chunk's count of 3.
                busy << (x.w.Panel(0)->text() == u"Кількість записів: 3"_s);
            }
        };
        x.filter(0);
        QCOMPARE(seen.mid(0, 4), (QList<int>{3, 6, 9, 12}));
        QVERIFY(!busy.contains(false));
        QCOMPARE(x.w.View->Data().RowCount(), 14);
        QVERIFY(x.w.sb_search->isEnabled());
    }
    void closingMidFill()
    {
        // Deleted on close. The first chunk's hook closes the window, and QTRY waits for the
        // deletion.
        auto *w = new TReestrForm;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QPointer<TReestrForm> alive(w);
        w->FillChunkRows = 2;
        w->OnFillChunk = [w](int) { w->close(); };
        w->dp_data1->setDate(test::kFirstDay);
        w->dp_data2->setDate(test::kLastDay);
        w->SearchFilter();
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(session::windowLinks().Register, nullptr);
        // The main connection still answers after a fill was stopped by closing.
        db::Query q(u"select count(*) from operate where id = 7004"_s);
        q.exec();
        QVERIFY(q.next());
    }
    void reopenedMidFill()
    {
        // OpenRegister puts the register in a maximized MDI subwindow. Reopening it during the
        // first chunk must destroy the filling window at once, with no event processing.
        TMainForm main; // not shown: showing it starts the login
        main.OpenRegister();
        auto *first = qobject_cast<TReestrForm *>(main.mdiArea()->subWindowList().first()->widget());
        QVERIFY(first);
        QVERIFY(first->parentWidget()->isMaximized());
        QPointer<TReestrForm> alive(first);
        first->FillChunkRows = 2;
        bool reopened = false;
        first->OnFillChunk = [&](int) {
            if (!reopened) {
                reopened = true;
                main.OpenRegister();
            }
        };
        first->dp_data1->setDate(test::kFirstDay);
        first->dp_data2->setDate(test::kLastDay);
        first->SearchFilter();
        QVERIFY(alive.isNull());
        // Only the new window remains and is the Register link. Its number search works normally.
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        auto *second = qobject_cast<TReestrForm *>(main.mdiArea()->subWindowList().first()->widget());
        QCOMPARE(session::windowLinks().Register, second);
        second->e_n_nakl->setText(u"104"_s);
        second->SearchField(SearchKind::Number);
        QCOMPARE(second->View->Data().RowCount(), 1);
    }

    // Overdue rows: the count in the quick filter, only them when it is on,
    // with their days past the norm; the norms edited in their window.
    void overdue()
    {
        // Freezes the clock at 15.03.2026. Saving a default StageNorms, here and at the end,
        // starts and leaves the scratch settings with the default norms.
        Clock::freezeAt(QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
        StageNorms().save();
        test::MessageRecorder messages;
        Window x;
        TReestrForm &w = x.w;
        // Before a search the overdue count is 0. After the fixture search it is 7.
        QCOMPARE(w.chb_stuck->text(), u"Прострочені (0)"_s);
        x.filter(0);
        QCOMPARE(w.chb_stuck->text(), u"Прострочені (7)"_s);
        TMGView *v = w.View;
        v->SetRow(gridRow(v, 104));
        QColor bg = Qt::white;
        // Column 1 of an overdue, unselected row gets the Overdue background. 111 keeps white, and
        // the selected 102 keeps white too.
        v->OnGetCellColor(v, 1, gridRow(v, 102), bg);
        QCOMPARE(bg, colors::Overdue);
        bg = Qt::white;
        v->OnGetCellColor(v, 1, gridRow(v, 111), bg);
        QCOMPARE(bg, QColor(Qt::white));
        v->SetRow(gridRow(v, 102));
        bg = Qt::white;
        v->OnGetCellColor(v, 1, gridRow(v, 102), bg); // the selection wins
        QCOMPARE(bg, QColor(Qt::white));

        // With the filter on, only the seven overdue rows remain. Panel 0 still counts all 14 rows
        // of the search.
        w.chb_stuck->setChecked(true);
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{102, 105, 106, 107, 117, 118, 999}));
        QVERIFY(v->Columns().ColumnByName(col::DaysOver)->Visible());
        QCOMPARE(v->Columns().ColumnByName(col::DaysOver)->Caption(), u"Понад норму, днів"_s);
        // 105 is 4 days past its stage norm, shown in the DaysOver column, which appears only
        // under the filter.
        QCOMPARE(v->ValueByName(col::DaysOver, gridRow(v, 105))->AsInteger(), 4);
        QCOMPARE(w.Panel(0)->text(), u"Кількість записів: 14"_s);
        test::keepPicture(&w, u"register_overdue"_s);

        // Norms: a wrong one is refused, good ones are kept and counted anew.
        test::whenModal<TNormsForm>([&](TNormsForm *f) {
            // 0 is outside 1 to 365, so accept is refused. The dialog stays open with focus on the
            // bad field, and one message is shown.
            f->Field(Stage::Intake)->setText(u"0"_s);
            f->accept();
            QVERIFY(f->isVisible());
            QCOMPARE(f->focusWidget(), f->Field(Stage::Intake));
            // With the intake norm at 5 and the approval norm at 365, only 999 stays overdue, and
            // the count is redone without a new search.
            f->Field(Stage::Intake)->setText(u"5"_s);
            f->Field(Stage::AwaitingApproval)->setText(u"365"_s);
            f->accept();
        });
        QTest::mouseClick(w.sb_norms, Qt::LeftButton);
        QCOMPARE(messages.texts(), (QStringList{u"Норма — ціле число днів від 1 до 365."_s}));
        QCOMPARE(StageNorms::load().intake, 5);
        QCOMPARE(w.chb_stuck->text(), u"Прострочені (1)"_s); // 999: 9 days at intake
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{999}));

        // A new search with the filter on shows only its own overdue rows.
        x.filter(1);
        // A new search with the filter still on keeps only its own overdue rows. Panel 0 counts
        // both rows found.
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{999}));
        QCOMPARE(w.Panel(0)->text(), u"Кількість записів: 2"_s);

        w.chb_stuck->setChecked(false);
        QCOMPARE(test::orderNumbers(v->Data()), (QList<int>{102, 999}));
        QVERIFY(!v->Columns().ColumnByName(col::DaysOver)->Visible());
        StageNorms().save();
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order, with
// cleanup after each.
QTEST_MAIN(TstRegisterForm)
#include "tst_registerform.moc"
