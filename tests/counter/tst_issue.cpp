// "Видача" against the test servers: what it shows, the invoice check of
// "OK", the print button, the total and the reasons of a changed sum, the
// date of issue, and the receipt scanned at the counter.

#include "counter/intakeform.h"
#include "counter/vydachaf.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "platform/formats.h"
#include "reports/engine/previewwindow.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"
#include "tests/counter/counterfixture.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::counter;
using namespace rp::counter::test;

namespace {

// The client value has a second line; the report's "client" variable is expected to give only
// "Дем'янчук Олег". "pobazanya" is present but empty, and "cod_www" is checked to survive the
// saves of a changed sum.
QString fields()
{
    grid::TAddFields af;
    af.SetValues(u"client"_s, u"Дем'янчук Олег\r\nдругий рядок"_s);
    af.SetValues(u"nespravnist"_s, u"Не вмикається"_s);
    af.SetValues(u"pobazanya"_s, QString());
    af.SetValues(u"cod_www"_s, u"512"_s);
    return af.Text();
}

} // namespace

// init() builds a fresh register and message recorder for each test. cleanup() also restores the
// shared user group and the documents hook that some tests change.
class TstIssue : public QObject
{
    Q_OBJECT

    RowsOfThisRun m_rows;

    std::unique_ptr<TestRegister> m_register;
    std::unique_ptr<rp::test::MessageRecorder> m_messages;
    Previews m_previews;

    // Inserts a repaired order with sums 150.5 and 20. An invalid QVariant leaves the issue date
    // to Operation's default. The empty middle line of COMMENT3 is shown in the memo but left out
    // of the report's "complect" ("Термінал, SIM").
    Stored repaired(const QVariant &issueDate = QVariant())
    {
        return insertOperation({.imei = freshImei(u"356789"_s), .serial = u"S-77"_s, .model = 2, .state = 2,
                                .isExecr = 1, .isExecv = 1, .isGar = 3, .sumav = 150.5, .suma2 = 20,
                                .data = QDateTime(QDate(2026, 2, 3), QTime(11, 5)), .issueDate = issueDate,
                                .comment = u"нотатка прийому"_s, .comment2 = u"подряпини"_s,
                                .comment3 = u"Термінал\r\n\r\nSIM"_s, .comment4 = fields(),
                                .commentR = u"Окислення плати"_s, .comment2R = u"Чистка плати"_s});
    }

    // Opens the issue window on the row selected by number in the test register.
    std::unique_ptr<Tvydachaf> open(const Stored &s)
    {
        return openSelected<Tvydachaf>(*m_register, s.number);
    }

private slots:
    void initTestCase()
    {
        loginAs(u"DEMO"_s, u"demo123"_s);
    }

    void init()
    {
        m_register = std::make_unique<TestRegister>();
        m_messages = std::make_unique<rp::test::MessageRecorder>();
        m_previews.reset();
    }

    // userContext() and windowLinks() outlive each test. invoices and printButton change
    // GROUP_COD, and documents sets ShowDocuments, so both are reset here.
    void cleanup()
    {
        m_messages.reset();
        m_register.reset();
        userContext().GROUP_COD = 100000001;
        session::windowLinks().ShowDocuments = {};
    }

    void cleanupTestCase()
    {
        db::Connection::main().close();
    }

    void openSequence()
    {
        const Stored s = repaired();
        auto w = open(s);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"Видача"_s);
        QCOMPARE(w->e_n_nakl->text(), QString::number(s.number));
        QCOMPARE(w->e_tovar->text(), u"Nokia N95"_s);
        QCOMPARE(w->e_serial->text(), u"S-77"_s);
        QCOMPARE(w->cb_client->currentText(), userContext().NAME);
        QCOMPARE(w->cb_priyom_name->currentText(), userContext().FIO);
        QVERIFY(w->chb_exec->isChecked());
        QVERIFY(!w->chb_proplat->isChecked());
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(w->l_gar->text(), u"Допродажний"_s);
        QCOMPARE(w->l_priyomdate->text(), Formats::dateTimeToText(QDateTime(QDate(2026, 2, 3), QTime(11, 5))));
        // The stored 150.5 appears in the labels with a decimal comma. The total shows a dot and
        // two decimals ("150.50").
        QCOMPARE(w->l2_suma->text(), u"150,5"_s);
        QCOMPARE(w->l2_subsuma->text(), u"20"_s);
        QCOMPARE(w->e_suma->text(), u"150,5"_s);
        QCOMPARE(w->e_suma_all->text(), u"150.50"_s);
        QCOMPARE(w->m1_comment2->toPlainText(), u"подряпини"_s);
        QCOMPARE(w->m2_comment1->toPlainText(), u"Окислення плати"_s);
        QCOMPARE(w->m2_complect->toPlainText(), u"Термінал\n\nSIM"_s);
        // The sum group stays disabled until the change-sum box is clicked (see changedSum). Focus
        // starts in the scan field so a scanned receipt lands there.
        QVERIFY(!w->gb_sum->isEnabled());
        QVERIFY(w->e_scan->hasFocus());
        QCOMPARE(w->sb_print->toolTip(), u"Друк гарантійного талону     F8"_s);
        rp::test::keepPicture(w.get(), u"issue_open"_s);
    }

    // No date of issue yet (the zero date or NULL) opens as now.
    void issueDate_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("zero date") << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << QDate::currentDate();
        // A QVariant built from the QDateTime meta type is null, which stands for a NULL column.
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::QDateTime)) << QDate::currentDate();
        QTest::newRow("a date") << QVariant(QDateTime(QDate(2026, 1, 10), QTime(14, 30))) << QDate(2026, 1, 10);
    }
    void issueDate()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDate, shown);
        auto w = open(repaired(stored));
        QVERIFY(w);
        QCOMPARE(w->dp_data2->date(), shown);
    }

    // "OK" by the invoices that hold the order.
    void invoices_data()
    {
        QTest::addColumn<int>("invoices"); // 0 none, 1 unconfirmed, 2 confirmed, 3 two
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("message"); // %1 order, %2 invoice
        QTest::newRow("none") << 0 << false << true
                              << u"Замовлення №%1 не знайдено в жодному рахунку.\nВидачу не збережено."_s;
        QTest::newRow("one, not confirmed")
            << 1 << false << false
            << u"Замовлення №%1 знаходиться у рахунку №%2, в якому непідтверджено отримання.\n\rСпершу підтвердіть "
               "отримання, а потім робіть видачу телефону!\n\rДокумент буде закрито!"_s;
        QTest::newRow("one, confirmed") << 2 << true << false << QString();
        QTest::newRow("two") << 3 << false << true << u"Замовлення №%1 є в кількох рахунках (2).\nВидачу не збережено."_s;
    }
    void invoices()
    {
        QFETCH(int, invoices);
        QFETCH(bool, saved);
        QFETCH(bool, open);
        QFETCH(QString, message);
        // Although this group is 100000004, OK prints dovidka.frf. Only the print button picks the
        // layout by group (see printButton).
        userContext().GROUP_COD = 100000004; // "OK" prints the first layout all the same
        const Stored s = repaired();
        qint64 invoice = 0;
        // The invoice id is kept only in the one-invoice cases, where the message names it as %2.
        if (invoices == 1 || invoices == 2)
            invoice = insertInvoice({s.number}, invoices == 2);
        // Two confirmed invoices are still refused: the message reports the count of 2.
        if (invoices == 3) {
            insertInvoice({s.number}, true);
            insertInvoice({s.number}, true);
        }
        const QVariantMap before = operationRow(s.id);
        auto w = this->open(s);
        QVERIFY(w);
        // The edits are made before OK so that a saved row shows them, and a refused save proves
        // nothing was written (after equals before).
        typeInto(w->m_comment1, u"видано з чохлом"_s);
        w->CheckBox1->setChecked(true);
        w->chb_proplat->setChecked(true);
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        // An unconfirmed invoice closes the window ("Документ буде закрито!"). No invoice, or two
        // invoices, leave it open with OK still enabled.
        QCOMPARE(w->isVisible(), open);
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message.arg(s.number).arg(invoice)});
        const QVariantMap after = operationRow(s.id);
        if (!saved) {
            QCOMPARE(after, before);
            QCOMPARE(m_previews.count, 0);
            if (open)
                QVERIFY(w->b_ok->isEnabled());
            return;
        }
        QCOMPARE(after[u"COMMENTV"_s].toString(), u"видано з чохлом"_s);
        QCOMPARE(after[u"IS_PROPLAT"_s].toInt(), 1);
        // CheckBox1 ("Видано") is checked, so the user's ID is written as the user who handed out,
        // and the issue date is today.
        QCOMPARE(after[u"REGION_USER_OUT"_s].toLongLong(), userContext().ID.toLongLong());
        QCOMPARE(after[u"DATA2V_REGION"_s].toDateTime().date(), QDate::currentDate());
        QCOMPARE(after[u"SUMAV"_s].toDouble(), 150.5); // no change of sum: untouched
        QCOMPARE(after[u"COMMENT4"_s], before[u"COMMENT4"_s]);
        QCOMPARE(m_previews.count, 1);
        QVERIFY(w->DocumentReport().FileName().endsWith(u"/Source/dovidka.frf"_s));
        // The fifteen variables as the window answers them; the layout is the template's.
        const QMap<QString, QString> expected{
            {u"n_nakl"_s, QString::number(s.number)}, {u"MFOP"_s, userContext().DYRECTOR}, {u"suma"_s, u"150.50"_s},
            {u"data"_s, Formats::dateToText(QDate::currentDate())}, {u"tovar_name"_s, u"Nokia N95"_s},
            {u"imei"_s, w->e_ime->text()}, {u"stan"_s, u"подряпини"_s}, {u"dyfect"_s, u"Окислення плати"_s},
            {u"robota"_s, u"Чистка плати"_s}, {u"serial"_s, u"S-77"_s}, {u"region_adress"_s, userContext().ADRES},
            {u"nespravnist"_s, u"Не вмикається"_s}, {u"pobazanya"_s, QString()}, {u"client"_s, u"Дем'янчук Олег"_s},
            {u"complect"_s, u"Термінал, SIM"_s}};
        // Each variable is asked through OnGetValue with a null first argument, the way the report
        // engine would ask it, and compared with the window's answer.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVariant value;
            w->DocumentReport().OnGetValue(nullptr, it.key(), value);
            QCOMPARE(value.toString(), it.value());
        }
        // Lookup goes by exact name: "Suma" is unknown and leaves the QVariant invalid, while
        // "suma" answers "150.50".
        QVariant unknown;
        w->DocumentReport().OnGetValue(nullptr, u"Suma"_s, unknown);
        QVERIFY(!unknown.isValid());
        const QString text = report::test::pageTexts(m_previews.shown.pages.first()).join(u'\n');
        for (const QString &v : {u"Термінал, SIM"_s, u"Дем'янчук Олег"_s, u"Окислення плати"_s})
            QVERIFY2(text.contains(v), qPrintable(v));
    }

    // The print button saves without looking at invoices and prints the
    // layout of the user's group.
    void printButton_data()
    {
        // Group 0 stands for any group without a layout of its own and gets dovidka.frf; group
        // 100000004 gets dovidka_mobilochka.frf.
        QTest::addColumn<qint64>("group");
        QTest::addColumn<QString>("templateName");
        QTest::newRow("any group") << qint64(0) << u"dovidka.frf"_s;
        QTest::newRow("group 100000004") << qint64(100000004) << u"dovidka_mobilochka.frf"_s;
    }
    void printButton()
    {
        QFETCH(qint64, group);
        QFETCH(QString, templateName);
        userContext().GROUP_COD = group;
        const Stored s = repaired();
        auto w = open(s);
        QVERIFY(w);
        // F8 is the print key named in the button's tooltip. The print saves and closes the window
        // without checking invoices, even though this order has none.
        pressKey(Qt::Key_F8);
        QVERIFY(m_messages->texts().isEmpty());
        QVERIFY(!w->isVisible());
        QCOMPARE(m_previews.count, 1);
        QVERIFY(w->DocumentReport().FileName().endsWith(u"/Source/"_s + templateName));
        QCOMPARE(operationRow(s.id)[u"REGION_USER_OUT"_s].toLongLong(), 0); // "Видано" unchecked
    }

    // The total, and a changed sum saved: a number is written, a text that
    // is none is refused.
    void changedSum_data()
    {
        // A comma decimal is accepted: "99,5" becomes a total of 99.50. "abc" gives a total of
        // 0.00, and the save is refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("saved");
        QTest::newRow("150") << u"150"_s << u"150.00"_s << true;
        QTest::newRow("with decimals") << u"99,5"_s << u"99.50"_s << true;
        QTest::newRow("abc") << u"abc"_s << u"0.00"_s << false;
    }
    void changedSum()
    {
        QFETCH(QString, typed);
        QFETCH(QString, total);
        QFETCH(bool, saved);
        const Stored s = repaired();
        const QVariantMap before = operationRow(s.id);
        auto w = open(s);
        QVERIFY(w);
        // The click enables the sum group and paints the reason field yellow (255, 255, 0). The
        // colour goes away once a reason is typed.
        w->chb_change_sum->click();
        QVERIFY(w->gb_sum->isEnabled());
        QCOMPARE(w->e_prychyna_change_sum->palette().color(QPalette::Base), QColor(255, 255, 0));
        // The field still holds "150,5" from the open, so it is cleared first, otherwise the
        // typing would be appended.
        w->e_suma->clear();
        typeInto(w->e_suma, typed);
        QCOMPARE(w->e_suma_all->text(), total);
        typeInto(w->e_prychyna_change_sum, u"знижка"_s);
        QVERIFY(w->e_prychyna_change_sum->palette().color(QPalette::Base) != QColor(255, 255, 0));
        QTest::mouseClick(w->sb_print, Qt::LeftButton);
        if (!saved) {
            QCOMPARE(m_messages->texts(), QStringList{u"Сума повинна бути числом"_s});
            QVERIFY(w->isVisible());
            QCOMPARE(operationRow(s.id), before);
            // On a refused save no reason is added to the reasons memo.
            QCOMPARE(w->m_prychyna_change_sum->toPlainText(), QString());
            return;
        }
        const QVariantMap after = operationRow(s.id);
        // A changed sum is written to both SUMAV and SUMA_ALL with the value shown as the total.
        QCOMPARE(after[u"SUMAV"_s].toDouble(), total.toDouble());
        QCOMPARE(after[u"SUMA_ALL"_s].toDouble(), total.toDouble());
    }

    // Two saves with a change of sum leave two reasons, in order.
    void twoReasons()
    {
        const Stored s = repaired();
        // The second save has an empty reason. It still adds an entry: the user's FIO followed by
        // ": ".
        for (const QString &reason : {u"знижка"_s, QString()}) {
            auto w = open(s);
            QVERIFY(w);
            w->chb_change_sum->click();
            w->e_suma->setText(u"120"_s);
            w->e_prychyna_change_sum->setText(reason);
            QTest::mouseClick(w->sb_print, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        }
        grid::TAddFields af;
        af.SetText(operationRow(s.id)[u"COMMENT4"_s].toString());
        const QString fio = userContext().FIO;
        // Each reason is the FIO, ": " and the text, and entries are joined by CRLF in save order.
        // The window shows the same entries with "\n".
        QCOMPARE(af.Values(u"prychyna_change_sum"_s), fio + u": знижка\r\n"_s + fio + u": "_s);
        QCOMPARE(af.Values(u"cod_www"_s), u"512"_s);
        auto w = open(s);
        QCOMPARE(w->m_prychyna_change_sum->toPlainText(), fio + u": знижка\n"_s + fio + u": "_s);
    }

    // Unchecking "Видано" writes 0 again.
    void handedOutUnchecked()
    {
        // An order already marked as handed out (regionUserOut = 1) opens with CheckBox1 checked.
        Operation op;
        op.imei = freshImei(u"356789"_s);
        op.state = 2;
        op.isExecv = 1;
        op.regionUserOut = 1;
        const Stored s = insertOperation(op);
        auto w = open(s);
        QVERIFY(w);
        QVERIFY(w->CheckBox1->isChecked());
        w->CheckBox1->setChecked(false);
        QTest::mouseClick(w->sb_print, Qt::LeftButton);
        QCOMPARE(operationRow(s.id)[u"REGION_USER_OUT"_s].toLongLong(), 0);
    }

    // The receipt scanned at the counter: three scans as keys, the row as it was.
    void receiptScan()
    {
        // A second order supplies a real receipt number that belongs to another order.
        const Stored s = repaired();
        const Stored other = repaired();
        const QVariantMap before = operationRow(s.id);
        auto w = open(s);
        QVERIFY(w);
        struct Scan
        {
            QString typed;
            QString shown;
        };
        // The scans come in this order: the wrong order's receipt, a text that is no barcode, then
        // the matching receipt. The last one leaves the label green.
        const QList<Scan> scans{
            {QString::number(other.number),
             u"Це квитанція замовлення №%1, а не №%2! Не видавайте телефон."_s.arg(other.number).arg(s.number)},
            {u"abc-12"_s, u"Це не штрихкод квитанції"_s},
            {QString::number(s.number), u"Квитанція відповідає замовленню №%1"_s.arg(s.number)},
        };
        for (const Scan &scan : scans) {
            QVERIFY(w->e_scan->hasFocus());
            // Focus returns to the scan field after each Enter, which the check at the top of the
            // loop confirms.
            typeText(scan.typed); // the previous scan is selected and typed over
            pressKey(Qt::Key_Return);
            QCOMPARE(w->l_scan->text(), scan.shown);
            QVERIFY(w->isVisible());
            if (scan.shown.startsWith(u"Це квитанція"_s))
                rp::test::keepPicture(w.get(), u"issue_wrong_receipt"_s);
        }
        // Scanning only changes the label: no message, no preview, and the row stays as it was.
        QVERIFY(w->l_scan->styleSheet().contains(u"#008000"_s));
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(m_previews.count, 0);
        QCOMPARE(operationRow(s.id), before);
    }

    // "Документ" opens the documents window when there is one.
    void documents()
    {
        const Stored s = repaired();
        auto w = open(s);
        QVERIFY(w);
        QTest::mouseClick(w->Label19, Qt::LeftButton);
        // With no ShowDocuments hook set, the click only shows the not-yet-available message.
        QCOMPARE(m_messages->texts(), QStringList{u"Розділ «Документи» з'явиться в наступній версії програми."_s});
        QString asked;
        // Once the hook is set, the same click passes it the order number as text.
        session::windowLinks().ShowDocuments = [&](QWidget *, const QString &number) { asked = number; };
        QTest::mouseClick(w->Label19, Qt::LeftButton);
        QCOMPARE(asked, QString::number(s.number));
    }

    void operationGone()
    {
        // A window opened with no selected row fails Open() and records the not-found sentence.
        auto w = std::make_unique<Tvydachaf>();
        QVERIFY(!w->Open());
        QCOMPARE(m_messages->texts(), QStringList{u"Замовлення не знайдено. Повторіть пошук у реєстрі."_s});
    }
};

QTEST_MAIN(TstIssue)
#include "tst_issue.moc"
