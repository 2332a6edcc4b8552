/*
 * Tests the repair window and the price-approval window against a live database. Each test selects
 * an order by number into SearchedRows, opens a form through its static Open, and drives it with
 * keys or clicks from a handler registered with whenModal, which runs while the modal form is up.
 * It then checks the widgets, or reads the operate row back through operation(). initTestCase
 * connects, loads dictionaries and freezes the clock at kNow, so the stamp in approval comments is
 * predictable. cleanup runs after every test function and data row, putting approval rows back and
 * deleting the inserted operation 7090, so no test sees another's changes.
 */
#include "db/connection.h"
#include "grid/view/vaedit.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "register/pogodform.h"
#include "register/remontform.h"
#include "register/repairwindows.h"
#include "tests/register/registertest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::reestr;

namespace {

// Reads is_execr and commentr of one operate row, in that order, as an admin. An id with no row
// gives an empty list, so value(0).toInt() then yields 0 rather than failing.
QVariantList operation(int id)
{
    const QList<QVariantList> rows =
        test::adminRows(u"select is_execr, commentr from operate where id = :id"_s, {{u"id"_s, id}});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// Every approval stamp is compared literally against kSigned, whose trailing time matches kNow.
// Its %1 is filled with the amount as the form shows it, e.g. "1740,6" or "600".
const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0, 5));
const QString kSigned = u"Дем'янчук Ольга Петрівна: ПОГОДЖЕНО %1 грн. /15.03.2026 12:00:05/"_s;

} // namespace

class TstRepair : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        test::playRegisterPoint();
        db::Connection::main().open(test::serverHost());
        loadDictionaries();
        // The clock must be frozen before any approval runs, or the stamp written into commentr
        // would not match kSigned.
        Clock::freezeAt(kNow);
    }
    void cleanup()
    {
        // approve, approveEmptyComment and refused change operations 7005, 7018 and 7019, and
        // refused inserts 7090; both kinds of change are undone here after each test.
        test::restoreApprovalRows();
        test::adminExec(u"delete from operate where id = 7090"_s);
    }
    void cleanupTestCase()
    {
        db::Connection::main().close();
    }

    // The repair data of an operation in repair: reasons (that of
    // non-execution wins), engineer, amounts and the agreed work.
    void repairData()
    {
        // SearchedRows is built for order 104 and then positioned on it; a false select means the
        // order is absent from the test data.
        test::SearchedRows rows(test::SearchedRows::number(104));
        QVERIFY(rows.select(104));
        QPointer<TRemontForm> shown;
        // The handler is registered before Open because Open blocks in the modal loop. It keeps
        // the form in a QPointer and closes it with Escape, which is what lets Open return.
        test::whenModal<TRemontForm>([&](TRemontForm *f) {
            shown = f;
            test::keepPicture(f, u"repair"_s);
            QTest::keyClick(f, Qt::Key_Escape);
        });
        QVERIFY(TRemontForm::Open(nullptr, rows));
        // The form outlives its modal run, hidden, so its fields can still be read after Open
        // returns.
        QVERIFY(shown);
        TRemontForm *f = shown;
        QVERIFY(!f->isVisible());
        QCOMPARE(f->windowTitle(), u"Ремонт"_s);
        QCOMPARE(f->e_n_nakl->text(), u"104"_s);
        QVERIFY(!f->e_n_nakl->isEnabled());
        QCOMPARE(f->e_tovar->text(), u"Samsung GT-I9300 Galaxy S III"_s);
        QCOMPARE(f->e_ime->text(), u"490154203237542"_s);
        QCOMPARE(f->e_serial->text(), u"R4412345678"_s);
        QCOMPARE(f->cb_gar->currentText(), u"Виробник"_s);
        QCOMPARE(f->cb_priyom_name->currentText(), u"Коваленко Андрій Михайлович"_s); // the dictionary's first row
        QCOMPARE(f->cb_exec->currentText(), u"Виконано"_s);
        QCOMPARE(f->dp_data->DisplayText(), u"07.03.2026"_s);
        QCOMPARE(f->m_comment1->toPlainText(), u"Окислення плати"_s);
        QCOMPARE(f->m_comment2->toPlainText(), u"Плату почищено"_s);
        QCOMPARE(f->e_prychyna->DisplayText(), QString());
        QCOMPARE(f->e_prychyna2->DisplayText(), u"Сліди попадання вологи"_s);
        // e_suma is right-aligned in ten characters with a dot and two decimals, while display
        // fields such as e_allsuma use a comma and drop trailing zeros.
        QCOMPARE(f->e_suma->text(), u"   1234.50"_s);
        QCOMPARE(f->e_allsuma->DisplayText(), u"1334,5"_s);
        QVERIFY(!f->chb_out_gar->isChecked());
        QVERIFY(!f->chb_confirm->isChecked());
        QCOMPARE(f->cb_cahe->currentText(), u"Готівка"_s);
        QCOMPARE(f->l_subsuma->text(), u"0,00"_s);
        QCOMPARE(f->e_worksize->DisplayText(), u"Чистка плати"_s);
        QCOMPARE(f->e_worksize_cina->DisplayText(), u"800,00"_s);
    }

    // What is not recorded stays empty: no repair date, engineer, reason
    // or warranty kind; a repair state beyond the list selects nothing.
    void repairDataMissing()
    {
        test::SearchedRows rows(test::SearchedRows::number(1000));
        QVERIFY(rows.select(1000));
        // Setting is_execr to 6 in the fetched row before Fill gives a state with no cb_exec item.
        // Fill is called directly, without Open, so no modal loop is involved.
        rows.ValueByName(u"is_execr"_s)->SetAsInteger(6);
        TRemontForm f;
        f.Fill(rows);
        QCOMPARE(f.dp_data->DisplayText(), QString());
        QCOMPARE(f.cb_priyom_name->currentIndex(), -1);
        QCOMPARE(f.cb_exec->currentIndex(), -1);
        QCOMPARE(f.cb_gar->currentIndex(), -1); // warranty kind 1 has no item
        QCOMPARE(f.e_prychyna->DisplayText(), QString());
        QCOMPARE(f.e_prychyna2->DisplayText(), QString());
        // A missing amount is shown as zero in the same ten-character layout.
        QCOMPARE(f.e_suma->text(), u"      0.00"_s);
        QCOMPARE(f.e_allsuma->DisplayText(), u"0"_s);
        // Order 113 covers the opposite case: out-of-warranty checked and the second reason
        // filled.
        test::SearchedRows ready(test::SearchedRows::number(113));
        QVERIFY(ready.select(113));
        TRemontForm g;
        g.Fill(ready);
        QVERIFY(g.chb_out_gar->isChecked());
        QCOMPARE(g.e_prychyna2->DisplayText(), u"Сліди попадання вологи"_s);
    }

    // A price that cannot be read: the window does not open.
    void priceNotReadable_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("no price")
            << 106 << u"Сервісний центр не вказав ціну робіт для замовлення 106. Погодити ціну неможливо."_s;
        QTest::newRow("other format")
            << 107 << u"Ціну робіт для замовлення 107 вказано в незрозумілому вигляді: «1.450,5». Погодити ціну неможливо."_s;
    }
    void priceNotReadable()
    {
        QFETCH(int, number);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        test::SearchedRows rows(test::SearchedRows::number(number));
        QVERIFY(rows.select(number));
        // Open refuses before showing anything. MessageRecorder captures the one error, with its
        // caption, instead of a real message box.
        QVERIFY(!TPogodForm::Open(nullptr, rows));
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.messages()[0].caption, u"Помилка"_s);
    }

    // The approval signs the comment (quotes are data) and moves the state
    // on; a second approval from the same stale row is refused.
    void approve()
    {
        test::MessageRecorder messages;
        test::SearchedRows rows(test::SearchedRows::number(105));
        QVERIFY(rows.select(105));
        // Checked inside the handler, after the key presses and before the click, by seeing that
        // the stored state is still 2.
        bool enterIgnored = false;
        test::whenModal<TPogodForm>([&](TPogodForm *f) {
            QCOMPARE(f->windowTitle(), u"Підтвердити вартість робіт"_s);
            QCOMPARE(f->Label6->text(), u"105"_s);
            QCOMPARE(f->Label7->text(), u"Nokia N95"_s);
            QCOMPARE(f->Label8->text(), u"Мельник Ганна"_s);
            QCOMPARE(f->Memo1->toPlainText(), u"Заміна дисплейного модуля"_s);
            QCOMPARE(f->Label9->text(), u"1740,6 грн."_s);
            QVERIFY(!f->Label10->isVisible());
            test::keepPicture(f, u"approval"_s);
            // A scanner's Enter never approves, wherever the focus is.
            f->b_pogodyty->setFocus();
            // Return goes to the focused approve button and Enter to the form itself; neither may
            // store the approval.
            QTest::keyClick(f->b_pogodyty, Qt::Key_Return);
            QTest::keyClick(f, Qt::Key_Enter);
            enterIgnored = operation(7005).value(0).toInt() == 2;
            QTest::mouseClick(f->b_pogodyty, Qt::LeftButton);
        });
        QVERIFY(TPogodForm::Open(nullptr, rows));
        QVERIFY(enterIgnored);
        QVERIFY(messages.messages().isEmpty());
        const QVariantList stored = operation(7005);
        // The click moves the state from 2 to 3 and appends a CRLF and the signed line to the old
        // comment. The apostrophes survive unchanged, so the comment is bound as data.
        QCOMPARE(stored.value(0).toInt(), 3);
        QCOMPARE(stored.value(1).toString(), u"Розбитий дисплей, корпус 'як новий'\r\n"_s + kSigned.arg(u"1740,6"_s));

        // The second run reuses the same rows object, which still holds the pre-approval state.
        // The click must be refused with a message while the window stays open with its button
        // enabled; the handler then closes it with reject.
        bool stayed = false;
        test::whenModal<TPogodForm>([&](TPogodForm *f) {
            QTest::mouseClick(f->b_pogodyty, Qt::LeftButton);
            stayed = f->isVisible() && f->b_pogodyty->isEnabled();
            f->reject();
        });
        QVERIFY(TPogodForm::Open(nullptr, rows));
        QVERIFY(stayed);
        QCOMPARE(messages.texts(), QStringList{u"Замовлення 105 вже не чекає погодження ціни. Оновіть реєстр."_s});
        // The row must equal what the first approval stored.
        QCOMPARE(operation(7005), stored);
    }

    // An empty repair comment gets the line as its only line.
    void approveEmptyComment()
    {
        test::SearchedRows rows(test::SearchedRows::number(117));
        QVERIFY(rows.select(117));
        test::whenModal<TPogodForm>([](TPogodForm *f) { QTest::mouseClick(f->b_pogodyty, Qt::LeftButton); });
        QVERIFY(TPogodForm::Open(nullptr, rows));
        // With an empty comment, no CRLF comes before the signed line.
        QCOMPARE(operation(7018), (QVariantList{3, kSigned.arg(u"600"_s)}));
    }

    // Escape closes without a change.
    void closeWithoutApproving()
    {
        test::SearchedRows rows(test::SearchedRows::number(118));
        QVERIFY(rows.select(118));
        test::whenModal<TPogodForm>([](TPogodForm *f) { QTest::keyClick(f, Qt::Key_Escape); });
        QVERIFY(TPogodForm::Open(nullptr, rows));
        // State 2 and the comment stay exactly as they were.
        QCOMPARE(operation(7019), (QVariantList{2, u"Перша лінія"_s}));
    }

    // Refusals that store nothing: the operation gone, the comment full.
    void refused()
    {
        test::MessageRecorder messages;
        // Operation 7090 for order 190 is inserted in state 2 with a work price in comment4, so
        // the window can open; cleanup deletes it again.
        test::adminExec(u"insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, client_name, state, is_execr, "
                        "comment4) values (7090, '2026-03-09 10:00:00', 1, 190, 1, '490154203237690', "
                        "'Сервіс-Тест Поділ', 1, 2, 'worksize_cina=100')"_s);
        test::SearchedRows gone(test::SearchedRows::number(190));
        QVERIFY(gone.select(190));
        test::whenModal<TPogodForm>([](TPogodForm *f) {
            // Deleting the row while the window is up makes the click find no operation. Open
            // still returns true because the window did open.
            test::adminExec(u"delete from operate where id = 7090"_s);
            QTest::mouseClick(f->b_pogodyty, Qt::LeftButton);
            f->reject();
        });
        QVERIFY(TPogodForm::Open(nullptr, gone));
        QCOMPARE(messages.texts(), QStringList{u"Замовлення 190 не знайдено. Оновіть реєстр."_s});
        // Gone before the window opens: it does not open.
        QVERIFY(!TPogodForm::Open(nullptr, gone));
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(messages.texts()[1], u"Замовлення 190 не знайдено. Оновіть реєстр."_s);

        // 3960 characters already in commentr leave too little room for the signed line. The save
        // is refused and the comment stays as it was.
        const QString full = QString(3960, u'ж');
        test::adminExec(u"update operate set commentr = :c where id = 7019"_s, {{u"c"_s, full}});
        test::SearchedRows rows(test::SearchedRows::number(118));
        QVERIFY(rows.select(118));
        test::whenModal<TPogodForm>([](TPogodForm *f) {
            QTest::mouseClick(f->b_pogodyty, Qt::LeftButton);
            f->reject();
        });
        QVERIFY(TPogodForm::Open(nullptr, rows));
        QCOMPARE(messages.texts().size(), 3);
        QCOMPARE(messages.texts()[2], u"Коментар ремонту задовгий: погодження не збережено."_s);
        QCOMPARE(operation(7019), (QVariantList{2, full}));
    }

    // The two windows exist from the start; each opening puts a new one in
    // place of the last.
    void windowsFromTheStart()
    {
        QWidget main;
        // createRepairWindows makes one hidden window of each kind as children of main.
        // newRepairWindow destroys the old repair window, so the QPointer turns null, and the
        // returned one becomes the only TRemontForm child.
        createRepairWindows(&main);
        QPointer<TRemontForm> repair = main.findChild<TRemontForm *>();
        QPointer<TPogodForm> approval = main.findChild<TPogodForm *>();
        QVERIFY(repair && approval);
        QVERIFY(!repair->isVisible() && !approval->isVisible());
        TRemontForm *next = newRepairWindow(&main);
        QVERIFY(repair.isNull());
        QCOMPARE(main.findChildren<TRemontForm *>(), QList<TRemontForm *>{next});
    }
};

// QTEST_MAIN creates the QApplication that the widget forms need.
QTEST_MAIN(TstRepair)
#include "tst_repair.moc"
