// "Прийом телефону" as a clerk uses it, against the test servers: the open
// sequence, the IMEI lookup and its mark, the pickers, the save with its
// receipt, the duplicate question, the keyboard, and the IMEI's own check
// and the device's history beside the fields.

#include "counter/counterwindows.h"
#include "counter/namelistmodel.h"
#include "counter/pickers.h"
#include "counter/priyomf.h"
#include "counter/updateprf.h"
#include "db/connection.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/formats.h"
#include "platform/paths.h"
#include "reports/engine/pagepainter.h"
#include "reports/engine/previewwindow.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::counter;
using namespace rp::counter::test;

namespace {

// Text colours e_ime takes when its mark is Found (blue) or NotFound (red); lookup and markKept
// compare against them, and imeiCheckLine checks the check line uses neither.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Reads the Text role of e_ime's palette, where the mark shows; with no mark, lookup expects it to
// match the Text role of the whole window's palette.
QColor imeiColour(TPriyomF &w)
{
    return w.e_ime->palette().color(QPalette::Text);
}

// Ticks the item whose text matches exactly; first() on an empty match list is not allowed, so the
// item must be in the list.
void check(QListWidget *list, const QString &item)
{
    list->findItems(item, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
}

} // namespace

// Each test slot gets a fresh register, message recorder and preview count from init, opens the
// window through open(), drives it by keys and mouse, and checks both the widgets and rows read
// back with admin queries; cleanup tears down in reverse order.
class TstIntake : public QObject
{
    Q_OBJECT

    RowsOfThisRun m_rows;

    // Replaced in every init, so enables and searches count only what the current test's windows
    // did; several tests expect exactly one enable per closed window.
    std::unique_ptr<TestRegister> m_register;
    // Records every message box's text and caption and answers questions with the result set by
    // answer(); replaced per test so texts() starts empty.
    std::unique_ptr<rp::test::MessageRecorder> m_messages;
    // Reset per test; count says how many receipt previews a save produced and shown holds the
    // pages that saveToReceipt exports.
    Previews m_previews;
    // One folder for the whole run; each saveToReceipt row writes receipt.pdf and the barcode
    // files there again.
    QTemporaryDir m_dir;

    // The window takes its order number while it is being constructed (see openSequence); showing
    // it active lets key presses reach the focused field, which starts as e_ime.
    std::unique_ptr<TPriyomF> open()
    {
        auto w = std::make_unique<TPriyomF>();
        showActive(w.get());
        return w;
    }

    // Types an IMEI into e_ime and presses Enter, as a scanner does.
    void scan(TPriyomF &w, const QString &imei)
    {
        // Clearing first makes a second scan into the same window replace the IMEI instead of
        // appending to it, as markKept relies on.
        w.e_ime->clear();
        typeInto(w.e_ime, imei);
        // Return in e_ime runs the lookup; any message box it raises is answered by m_messages and
        // any dialog goes to the modal handler.
        pressKey(Qt::Key_Return);
    }

    // Everything the check asks for, typed by keys where a clerk types.
    void fill(TPriyomF &w, const QString &imei)
    {
        // The scan comes first so the lookup has set the manufacturer and model before the clerk's
        // own text is typed.
        scan(w, imei);
        typeInto(w.e_client, u"Дем'янчук Ігор"_s);
        typeInto(w.e_telefon, u"0671234567"_s);
        typeInto(w.m_adres, u"м. Київ"_s);
        // The address keeps focus across Return, so it holds two lines; saveToReceipt expects both
        // parts on the receipt, joined by a space.
        pressKey(Qt::Key_Return);
        typeText(u"вул. Хрещатик, 1"_s);
        typeInto(w.m_nespravnist, u"Не вмикається"_s);
        // Two complect items ticked; the receipt shows them as "Термінал, SIM".
        check(w.clb_complect, u"Термінал"_s);
        check(w.clb_complect, u"SIM"_s);
    }

    // Finds the stored row by the number e_n_nakl showed, limited to rows with opercode 1.
    qint64 savedId(const QString &number)
    {
        return rp::test::adminValue(u"select id from operate where opercode = 1 and n_nakl = :n"_s,
                                    {{u"n"_s, number.toLongLong()}})
            .toLongLong();
    }

private slots:
    void initTestCase()
    {
        // Stops the run at once if DejaVu Sans cannot draw code point 0x0407, so the Cyrillic in
        // the kept pictures and in the receipt PDF can be drawn at all.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        // One login for the whole run; numberingFailure closes the connection and logs in again
        // itself.
        loginAs(u"DEMO"_s, u"demo123"_s);
    }

    void init()
    {
        m_register = std::make_unique<TestRegister>();
        m_messages = std::make_unique<rp::test::MessageRecorder>();
        m_previews.reset();
        // Drops any dialog handler a previous test left, so a test that opens a dialog must
        // install its own first.
        setModalHandler({});
    }

    void cleanup()
    {
        // Cleared before the recorder and register go, because handlers capture the finished
        // test's locals by reference (rounds, edited, intake).
        setModalHandler({});
        m_messages.reset();
        m_register.reset();
        // Restores the group saveToReceipt switches, so later tests print with the first data
        // row's layout.
        userContext().GROUP_COD = 100000001;
    }

    void cleanupTestCase()
    {
        db::Connection::main().close();
    }

    // Opening takes and commits a number at once; closing uses it up; the
    // lists are the dictionaries, nothing selected; "Добавити" comes back.
    void openSequence()
    {
        auto w = open();
        const qint64 number = w->e_n_nakl->text().toLongLong();
        QVERIFY(number > 0);
        // The number is committed when the window opens: a separate connection is already handed a
        // higher one.
        QVERIFY(freshNumber() > number); // committed: another connection sees it taken
        // e_cod_www is filled with three digits on open.
        QCOMPARE(w->e_cod_www->text().size(), 3);
        QVERIFY(w->e_cod_www->text().toInt() >= 0);
        QCOMPARE(w->cb_gar->currentText(), u"Не гарантійний"_s);
        QCOMPARE(w->cb_cahe->currentText(), u"Готівка"_s);
        // The payment type shows cash and cannot be changed at intake.
        QVERIFY(!w->cb_cahe->isEnabled());
        QCOMPARE(w->cb_client->currentText(), userContext().NAME);
        QCOMPARE(w->cb_priyom_name->currentText(), userContext().FIO);
        QCOMPARE(w->e_viddil->DisplayText(), u"Мобільні телефони"_s);
        QCOMPARE(w->e_zakinchenya->date(), QDate::currentDate().addDays(14));
        // The device's creation date shows this fixed value before any device is found.
        QCOMPARE(w->l_datacreate->text(), u"01.01.1980"_s);
        // cb_tovar is the model list and cb_model the manufacturer list: each holds its full
        // dictionary on open, with nothing selected.
        QCOMPARE(w->cb_tovar->count(), ModelDict().RowCount());
        QCOMPARE(w->cb_model->count(), ManufacturerDict().RowCount());
        for (QComboBox *c : {w->cb_type, w->cb_model, w->cb_tovar, w->cb_firma})
            QCOMPARE(c->currentText(), QString());
        QVERIFY(w->CheckBox1->isChecked());
        QVERIFY(w->e_ime->hasFocus());
        QCOMPARE(w->Mark(), ImeiMark::None);
        rp::test::keepPicture(w.get(), u"intake_open"_s);

        // Cancel closes without a message and gives exactly one enable back to the register.
        QTest::mouseClick(w->b_cancel, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(m_register->enables, 1);
        QVERIFY(m_messages->texts().isEmpty());
        // The cancelled number is used up: the next window gets a higher one.
        auto next = open();
        QVERIFY(next->e_n_nakl->text().toLongLong() > number);
    }

    // A number the server does not give: the window says so and stays
    // open, and its check refuses the save.
    void numberingFailure()
    {
        // With the connection closed, numbering fails inside the constructor, so the message is
        // raised during construction itself.
        db::Connection::main().close();
        TPriyomF w;
        QCOMPARE(m_messages->texts(),
                 QStringList{u"Невдалось створити замовлення. Зактийте документ і Спробуйте знову!"_s});
        QCOMPARE(m_messages->messages().first().caption, u"Помилка"_s);
        QCOMPARE(w.e_n_nakl->text(), QString());
        // Logging back in lets Save run its check; the empty order number is what it refuses.
        loginAs(u"DEMO"_s, u"demo123"_s);
        m_messages->clear();
        w.Save();
        // value(0) yields an empty string when no message came, so the test fails on contains()
        // instead of indexing past the end.
        QVERIFY(m_messages->texts().value(0).contains(u"Номер замовлення"_s));
    }

    // Enter in e_ime: (IMEI) → lists and mark. 6 characters win over 8 at
    // intake; an unknown prefix turns red and asks; a wrong length only says so.
    void lookup_data()
    {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QStringList>("lists"); // model, manufacturer, type
        QTest::addColumn<int>("mark");
        QTest::addColumn<QStringList>("messages");
        // The row names say which prefix length decides the match; the columns hold the expected
        // model, manufacturer and type.
        QTest::newRow("6 characters first") << u"358421051234567"_s
                                            << QStringList{u"Nokia 3310"_s, u"Nokia"_s, u"Мобільний телефон"_s}
                                            << int(ImeiMark::Found) << QStringList();
        QTest::newRow("8 characters") << u"354123019876543"_s
                                      << QStringList{u"Samsung SGH-E250"_s, u"Samsung"_s, u"Мобільний телефон"_s}
                                      << int(ImeiMark::Found) << QStringList();
        // An unknown prefix raises the add-product question; lookup answers No, so no request
        // dialog opens and the mark stays NotFound.
        QTest::newRow("unknown") << u"111111111111116"_s << QStringList{QString(), QString(), QString()}
                                 << int(ImeiMark::NotFound) << QStringList{u"Бажаєте добавити новий виріб в базу?"_s};
        // Fourteen digits give only the length warning: no lookup, lists left empty, no mark.
        QTest::newRow("14 characters") << u"35842105123456"_s << QStringList{QString(), QString(), QString()}
                                       << int(ImeiMark::None) << QStringList{u"IMEI повинен складатись з 15 чисел !"_s};
    }
    void lookup()
    {
        QFETCH(QString, imei);
        QFETCH(QStringList, lists);
        QFETCH(int, mark);
        QFETCH(QStringList, messages);
        // No declines the unknown row's add-product question; rows that ask nothing ignore it.
        m_messages->answer(MsgResult::No);
        auto w = open();
        scan(*w, imei);
        QCOMPARE(w->cb_tovar->currentText(), lists[0]);
        QCOMPARE(w->cb_model->currentText(), lists[1]);
        QCOMPARE(w->cb_type->currentText(), lists[2]);
        QCOMPARE(int(w->Mark()), mark);
        QCOMPARE(m_messages->texts(), messages);
        // Found expects blue, NotFound red, and no mark the window's ordinary text colour.
        const QColor expected = mark == int(ImeiMark::Found) ? kBlue : mark == int(ImeiMark::NotFound) ? kRed
                                                                                                      : w->palette().color(QPalette::Text);
        QCOMPARE(imeiColour(*w), expected);
        // A selection the program makes is no manufacturer change.
        QCOMPARE(w->ModelItems()->rowCount(), ModelDict().RowCount());
        QVERIFY(w->e_ime->hasFocus());
        // The length warning uses its own caption, unlike the add-product question.
        if (!messages.isEmpty() && messages[0].startsWith(u"IMEI"_s))
            QCOMPARE(m_messages->messages().first().caption, u"Увага, помилка"_s);
    }

    // The mark stays through a length error and through editing.
    void markKept()
    {
        auto w = open();
        scan(*w, u"358421051234567"_s);
        QCOMPARE(w->Mark(), ImeiMark::Found);
        // Backspace leaves 14 digits, so Return only warns about the length; the Found mark and
        // blue colour survive the failed lookup.
        pressKey(Qt::Key_Backspace);
        pressKey(Qt::Key_Return);
        QCOMPARE(m_messages->texts(), QStringList{u"IMEI повинен складатись з 15 чисел !"_s});
        QCOMPARE(w->Mark(), ImeiMark::Found);
        QCOMPARE(imeiColour(*w), kBlue);
        m_messages->answer(MsgResult::No);
        scan(*w, u"111111111111116"_s);
        QCOMPARE(w->Mark(), ImeiMark::NotFound);
        // Editing the IMEI after a NotFound lookup keeps it red.
        pressKey(Qt::Key_Backspace);
        QCOMPARE(imeiColour(*w), kRed);
    }

    // A manufacturer typed narrows the model list; a lookup whose model
    // belongs to another manufacturer then clears the model, and the check
    // says "Модель".
    void narrowedModelList()
    {
        auto w = open();
        // Typing a manufacturer filters the model list down to that manufacturer's one model.
        typeInto(w->cb_model, u"LG"_s);
        QCOMPARE(w->ModelItems()->rowCount(), 1);
        QCOMPARE(w->cb_tovar->itemText(0), u"LG KP500 Cookie"_s);
        // The lookup then selects Nokia as manufacturer but leaves the LG-only model list in
        // place, so the Nokia model cannot be selected and cb_tovar stays empty.
        fill(*w, u"358421051234567"_s);
        QCOMPARE(w->cb_model->currentText(), u"Nokia"_s);
        QCOMPARE(w->cb_tovar->currentText(), QString());
        QCOMPARE(w->ModelItems()->rowCount(), 1); // not reloaded by the lookup
        // OK runs the check: one message whose lines from the third on name the missing fields,
        // here only the model; the window stays open and OK stays usable.
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QCOMPARE(m_messages->texts().size(), 1);
        const QStringList lines = m_messages->texts().first().split(u'\n');
        QCOMPARE(lines.mid(2), QStringList{u"Модель"_s});
        QVERIFY(w->isVisible());
        QVERIFY(w->b_ok->isEnabled());
    }

    // The new-product request: a model typed rather than chosen is refused
    // in its own words; a chosen one stores 8 characters and the IMEI turns blue.
    void newProductRequest()
    {
        const QString imei = freshImei(u"86011"_s);
        // Yes accepts the add-product question, so the window opens TNewProductF, handed to the
        // handler below.
        m_messages->answer(MsgResult::Yes);
        int rounds = 0;
        // Runs when the window opens the dialog; show() is needed so the isVisible checks inside
        // mean something.
        setModalHandler([&](QDialog &d) {
            auto *request = qobject_cast<TNewProductF *>(&d);
            QVERIFY(request);
            ++rounds;
            request->show();
            QCOMPARE(request->VAEdit1->DisplayText(), imei);
            QVERIFY(!request->VAEdit1->isEnabled());
            // Choosing the brand fills VAEdit2's list with that brand's two models.
            request->e_brend->SetFromText(u"Samsung"_s);
            QCOMPARE(request->VAEdit2->Strings(),
                     (QStringList{u"Samsung GT-I9300 Galaxy S III"_s, u"Samsung SGH-E250"_s}));
            // A model typed that is not in the list is refused with its own message; the dialog
            // stays open and its button enabled.
            request->VAEdit2->SetFromText(u"Samsung Galaxy X"_s);
            request->Accept();
            QCOMPARE(m_messages->texts().last(), u"Оберіть модель зі списку"_s);
            QVERIFY(request->isVisible());
            QVERIFY(request->Button1->isEnabled());
            // A model chosen from the list is accepted and the dialog hides.
            request->VAEdit2->SetFromText(u"Samsung SGH-E250"_s);
            request->Accept();
            QVERIFY(!request->isVisible());
        });
        auto w = open();
        scan(*w, imei);
        // The request dialog opened exactly once for the one scan.
        QCOMPARE(rounds, 1);
        // The new row is keyed by the IMEI's first 8 characters, with tovar_cod 3, and nothing is
        // stored under the first 6.
        QCOMPARE(rp::test::adminValue(u"select tovar_cod from imetable where ime = :i"_s, {{u"i"_s, imei.left(8)}}).toInt(), 3);
        QCOMPARE(rp::test::adminValue(u"select count(*) from imetable where ime = :i"_s, {{u"i"_s, imei.left(6)}}).toInt(), 0);
        QCOMPARE(w->Mark(), ImeiMark::Found);
        QCOMPARE(w->cb_tovar->currentText(), u"Samsung SGH-E250"_s);
        QCOMPARE(w->cb_model->currentText(), u"Samsung"_s);
    }

    // Another point stored the prefix while the request was open.
    void prefixStoredMeanwhile()
    {
        const QString imei = freshImei(u"86012"_s);
        m_messages->answer(MsgResult::Yes);
        setModalHandler([&](QDialog &d) {
            auto *request = qobject_cast<TNewProductF *>(&d);
            QVERIFY(request);
            request->show();
            request->e_brend->SetFromText(u"LG"_s);
            request->VAEdit2->SetFromText(u"LG KP500 Cookie"_s);
            // Inserting the same 8-character prefix before Accept stands for another point storing
            // it meanwhile; Accept must then report it instead of storing a second row.
            rp::test::adminExec(u"insert into imetable (ime, tovar_cod) values (:i, 5)"_s, {{u"i"_s, imei.left(8)}});
            request->Accept();
        });
        auto w = open();
        scan(*w, imei);
        QVERIFY(m_messages->texts().contains(u"Цей префікс IMEI вже є в базі"_s));
        QCOMPARE(w->Mark(), ImeiMark::Found);
        // The window still ends Found, showing the model that was chosen in the request.
        QCOMPARE(w->cb_tovar->currentText(), u"LG KP500 Cookie"_s);
    }

    // The complaint picker: only with a manufacturer; its choice replaces
    // the complaint and shows its code.
    void complaintPicker()
    {
        auto w = open();
        // Clicking the code label without a manufacturer only warns, with caption "Увага".
        QTest::mouseClick(w->l_custcompl_cod, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{u"Спершу оберіть Виробника"_s});
        QCOMPARE(m_messages->messages().first().caption, u"Увага"_s);
        // The clerk's own complaint text is replaced completely by the picker's choice.
        typeInto(w->m_nespravnist, u"щось своє"_s);
        typeInto(w->cb_model, u"LG"_s);
        setModalHandler([&](QDialog &d) {
            auto *picker = qobject_cast<TComplaintF *>(&d);
            QVERIFY(picker);
            picker->show();
            // With LG as manufacturer the picker lists a single complaint; choosing row 0 picks
            // it.
            QCOMPARE(picker->FilterListBox1->count(), 1);
            picker->Choose(0);
        });
        // Double-clicking the complaint memo opens the picker; its choice fills the memo and
        // l_custcompl_cod shows the code 301.
        QTest::mouseDClick(w->m_nespravnist->viewport(), Qt::LeftButton);
        QCOMPARE(w->m_nespravnist->toPlainText(), u"Зависає"_s);
        QCOMPARE(w->l_custcompl_cod->text(), u"301"_s);
    }

    // The condition and symptom picker: Samsung only (exactly), "315", a
    // choice without both items refused, "Cancel and Clear".
    void symptomPicker()
    {
        auto w = open();
        // Lower-case "samsung" does not count: the Samsung address field stays hidden and the
        // label click only warns.
        typeInto(w->cb_model, u"samsung"_s);
        QVERIFY(w->m_samsung_adres->isHidden());
        QTest::mouseClick(w->l_when_simpt, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{u"Дане меню лише для телефонів SAMSUNG"_s});
        m_messages->clear();
        // Clearing the edit text first stops typeInto appending "Samsung" to "samsung".
        w->cb_model->setEditText(QString());
        typeInto(w->cb_model, u"Samsung"_s);
        QVERIFY(!w->m_samsung_adres->isHidden());

        setModalHandler([&](QDialog &d) {
            auto *picker = qobject_cast<TSymptomF *>(&d);
            QVERIFY(picker);
            picker->show();
            // Only the condition is chosen, so Ok is refused with a message and the picker stays
            // open.
            picker->lb_when->setCurrentRow(int(picker->lb_when->row(picker->lb_when->findItems(u"Під час дзвінка"_s, Qt::MatchExactly).first())));
            picker->Ok();
            QCOMPARE(m_messages->texts(), QStringList{u"Оберіть умову та симптом"_s});
            QVERIFY(picker->isVisible());
            picker->lb_simpt->setCurrentRow(int(picker->lb_simpt->row(picker->lb_simpt->findItems(u"Не чути співрозмовника"_s, Qt::MatchExactly).first())));
            // With both a condition and a symptom chosen, Button1 accepts.
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        });
        QTest::mouseDClick(w->m_when_simpt->viewport(), Qt::LeftButton);
        // The code label shows 315 and the memo gets the condition and the symptom on two lines.
        QCOMPARE(w->l_when_simpt->text(), u"315"_s);
        QCOMPARE(w->m_when_simpt->toPlainText(), u"Під час дзвінка\nНе чути співрозмовника"_s);

        // Button2 is "Cancel and Clear": the label goes back to 0 and the memo is emptied. This
        // time the picker is opened by clicking the label.
        setModalHandler([&](QDialog &d) {
            auto *picker = qobject_cast<TSymptomF *>(&d);
            picker->show();
            QTest::mouseClick(picker->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(w->l_when_simpt, Qt::LeftButton);
        QCOMPARE(w->l_when_simpt->text(), u"0"_s);
        QCOMPARE(w->m_when_simpt->toPlainText(), QString());
    }

    // A real save by keys to the receipt: the row, the receipt rendered to
    // PDF read by zbarimg and pdftotext, the layout of the user's group.
    void saveToReceipt_data()
    {
        // The user's group decides which receipt template is loaded; group 100000004 gets its own
        // file.
        QTest::addColumn<qint64>("group");
        QTest::addColumn<QString>("templateName");
        QTest::newRow("any group") << qint64(100000001) << u"gartalon.frf"_s;
        QTest::newRow("group 100000004") << qint64(100000004) << u"gartalon_mobilochka.frf"_s;
    }
    void saveToReceipt()
    {
        QFETCH(qint64, group);
        QFETCH(QString, templateName);
        // Set before the window opens; cleanup restores it after each row.
        userContext().GROUP_COD = group;
        auto w = open();
        const QString imei = freshImei(u"356789"_s);
        fill(*w, imei);
        // Quotes, a percent sign and an underscore must come through unchanged into the row, the
        // report variable and the PDF text.
        typeInto(w->m_comment1, u"Без \"гарантії\" 50% _"_s);
        const QString number = w->e_n_nakl->text();
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        // On failure the message text is printed, since no message is expected from a clean save.
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // One enable back to the register and one receipt preview for a single save.
        QCOMPARE(m_register->enables, 1);
        QCOMPARE(m_previews.count, 1);
        // The template is taken from the Source folder, under the name chosen for the group.
        QVERIFY(w->ReceiptReport().FileName().endsWith(u"/Source/"_s + templateName));

        const QVariantMap row = operationRow(savedId(number));
        QCOMPARE(row[u"IME"_s].toString(), imei);
        QCOMPARE(row[u"TOVAR_COD"_s].toInt(), 1);
        // The stored comment gets "\r\nRPortal.v3.8" appended, while the receipt's povtor variable
        // below carries the same text joined with "\n".
        QCOMPARE(row[u"COMMENT"_s].toString(), u"Без \"гарантії\" 50% _\r\nRPortal.v3.8"_s);

        // The twenty-five variables as the window answers them.
        const UserContext &uc = userContext();
        // Each report variable name mapped to the text the window must return for it, from the
        // fields, the user context and today's date.
        const QMap<QString, QString> expected{
            {u"www"_s, w->e_cod_www->text()}, {u"povtor"_s, u"Без \"гарантії\" 50% _\nRPortal.v3.8"_s},
            {u"MFOP"_s, uc.DYRECTOR}, {u"n_dov"_s, uc.NP_PDV}, {u"r_client"_s, uc.NAME}, {u"n_nakl"_s, number},
            {u"client"_s, u"Дем'янчук Ігор"_s}, {u"priyom_name"_s, uc.FIO}, {u"telefon"_s, u"0671234567"_s},
            {u"data"_s, Formats::dateToText(QDate::currentDate())}, {u"gar"_s, u"Не гарантійний"_s},
            {u"tovar_name"_s, u"Nokia 6300"_s}, {u"ab_cod"_s, QString()}, {u"bg_cod"_s, QString()}, {u"imei"_s, imei},
            {u"nesp"_s, u"Не вмикається"_s}, {u"bazanya_1"_s, QString()}, {u"stan_1"_s, QString()},
            {u"zakinchenya"_s, Formats::dateToText(QDate::currentDate().addDays(14))}, {u"vartist"_s, QString()},
            {u"serial"_s, QString()}, {u"region_adress"_s, uc.ADRES}, {u"basa_client"_s, uc.DB_NAME},
            {u"adres"_s, u"м. Київ вул. Хрещатик, 1"_s}, {u"complect"_s, u"Термінал, SIM"_s}};
        // Each variable is asked through OnGetValue with a null first argument, as by name, and
        // compared as a string.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVariant value;
            w->ReceiptReport().OnGetValue(nullptr, it.key(), value);
            QCOMPARE(value.toString(), it.value());
        }

        const QString pdf = m_dir.filePath(u"receipt.pdf"_s);
        QString error;
        // Exports the previewed pages to PDF so the barcode and the printed text can be read back
        // from the file.
        QVERIFY2(report::PagePainter::exportPdf(m_previews.shown, pdf, &error), qPrintable(error));
        // Exactly one barcode is expected, CODE-128, and it holds the order number.
        const QStringList codes = report::test::decodeBarcodes(pdf, m_dir.filePath(u"receipt"_s)).split(u'\n');
        QCOMPARE(codes, QStringList{u"CODE-128:"_s + number});
        // simplified() collapses line breaks and runs of spaces, so values that the layout wraps
        // still match.
        const QString text = report::test::pdfText(pdf).simplified();
        for (const QString &v : {u"Дем'янчук Ігор"_s, u"м. Київ вул. Хрещатик, 1"_s, u"Термінал, SIM"_s, imei,
                                 u"Без \"гарантії\" 50% _"_s, u"Nokia 6300"_s})
            QVERIFY2(text.contains(v), qPrintable(v));
    }

    // Once stored, the window closes even when the receipt cannot be
    // printed: a second "OK" would store the intake twice.
    void receiptFailureStillCloses()
    {
        // An empty folder as the program folder means the receipt template cannot be opened.
        QTemporaryDir empty;
        const QString folder = programDir();
        setProgramDir(empty.path());
        // The guard puts the program folder back even when a check returns from the test early.
        auto restore = qScopeGuard([&] { setProgramDir(folder); });
        auto w = open();
        fill(*w, freshImei(u"356789"_s));
        const QString number = w->e_n_nakl->text();
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        // The only message is the open error; the window still closes and exactly one row with
        // this number was stored.
        QCOMPARE(m_messages->texts().size(), 1);
        QVERIFY(m_messages->texts().first().startsWith(u"Cannot open file "_s));
        QVERIFY(!w->isVisible());
        QCOMPARE(operationCount(u"select count(*) from operate where n_nakl = :n"_s, {{u"n"_s, number.toLongLong()}}), 1);
        QCOMPARE(m_register->enables, 1);
    }

    // A firm of the dictionary (letter case aside) fills its address, town
    // and phone; a firm typed that is not there leaves them as they were.
    void sellerFirm()
    {
        auto w = open();
        // The address is set directly, then kept when the typed firm is not in the dictionary.
        w->e_firma_adres->setText(u"своя адреса"_s);
        typeInto(w->cb_firma, u"Невідома"_s);
        QCOMPARE(w->e_firma_adres->text(), u"своя адреса"_s);
        // Cleared so the next typing starts from an empty firm name.
        w->cb_firma->setEditText(QString());
        // Lower case still matches the dictionary firm, whose address, town and phone fill in.
        typeInto(w->cb_firma, u"алло"_s);
        QCOMPARE(w->e_firma_adres->text(), u"просп. Свободи, 28"_s);
        QCOMPARE(w->e_firma_town->text(), u"Львів"_s);
        QCOMPARE(w->e_firma_telefon->text(), u"0 800 300 100"_s);
    }

    // A statement that fails at the insert: the notes stay as typed, "OK"
    // comes back, and the saved row gets the added lines once.
    void failedSaveRetried()
    {
        const QString imei = freshImei(u"356789"_s);
        // An earlier order with the same IMEI; the saved comment later carries its number and its
        // receiver's name.
        const Stored earlier = insertOperation({.imei = imei, .state = 2, .priyomCodr = 4});
        // The trigger refuses the IMEI until a control row allows it: a
        // statement prepared before a trigger is dropped keeps running it.
        rp::test::adminExec(u"create trigger t_refuse_intake for operate active before insert position 10 as begin "
                            "if (new.ime = '"_s + imei + u"' and not exists(select 1 from tovar_detal where partnumber = "
                            "'allow "_s + imei + u"')) then exception e_unknown_model; end"_s);
        rp::test::adminExec(u"grant usage on exception e_unknown_model to trigger t_refuse_intake"_s);
        rp::test::adminExec(u"grant select on tovar_detal to trigger t_refuse_intake"_s);
        // Dropping idle statements makes the window's insert be prepared after the trigger exists;
        // the guard does the same before dropping the trigger, even when a check fails.
        rp::db::Connection::main().dropIdleStatements();
        auto dropTrigger = qScopeGuard([] {
            rp::db::Connection::main().dropIdleStatements();
            rp::test::adminExec(u"drop trigger t_refuse_intake"_s);
        });
        auto w = open();
        fill(*w, imei);
        typeInto(w->m_comment1, u"примітка"_s);
        const QString number = w->e_n_nakl->text();
        // Two refused saves: each adds one message, the note field still shows only what was
        // typed, and both OK and sb_print stay enabled.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(w->b_ok, Qt::LeftButton);
            QCOMPARE(m_messages->texts().size(), i + 1);
            QVERIFY2(m_messages->texts().last().contains(u"Модель не знайдена"_s), qPrintable(m_messages->texts().last()));
            QCOMPARE(w->m_comment1->toPlainText(), u"примітка"_s);
            QVERIFY(w->b_ok->isEnabled());
            QVERIFY(w->sb_print->isEnabled());
            QVERIFY(w->isVisible());
        }
        // The control row lifts the trigger's refusal for this IMEI.
        rp::test::adminExec(u"insert into tovar_detal (partnumber, name) values (:p, 'allow')"_s,
                            {{u"p"_s, QVariant(u"allow "_s + imei)}});
        // The retry goes through sb_print and adds no message, so the count stays at the two
        // refusals.
        QTest::mouseClick(w->sb_print, Qt::LeftButton);
        QVERIFY2(m_messages->texts().size() == 2, qPrintable(m_messages->texts().join(u'|')));
        // After three attempts the earlier order's line appears in the comment once, followed by
        // the program tag.
        QCOMPARE(operationRow(savedId(number))[u"COMMENT"_s].toString(),
                 u"примітка\r\n"_s + QString::number(earlier.number) + u" Бондар Сергій Іванович\r\nRPortal.v3.8"_s);
    }

    // The duplicate question: Yes opens the found order for editing (the
    // intake closes first), No only closes, another point's order is said
    // so; without "Автодрук" a second row is stored and nothing printed.
    void duplicate_data()
    {
        // The answer to the duplicate question, whether the existing order is this point's, and
        // the Автодрук box.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<bool>("autoPrint");
        QTest::newRow("Yes") << int(MsgResult::Yes) << true << true;
        QTest::newRow("No") << int(MsgResult::No) << true << true;
        QTest::newRow("Yes, another point's order") << int(MsgResult::Yes) << false << true;
        QTest::newRow("without Автодрук") << int(MsgResult::Yes) << true << false;
    }
    void duplicate()
    {
        QFETCH(int, answer);
        QFETCH(bool, ours);
        QFETCH(bool, autoPrint);
        const QString imei = freshImei(u"356789"_s);
        // An open order with the same IMEI; for another point's order the point is given a name,
        // otherwise left empty.
        const Stored open1 = insertOperation({.imei = imei, .point = ours ? QString() : u"Зв'язок Плюс Львів"_s, .state = 0});
        m_messages->answer(MsgResult(answer));
        qint64 edited = -1;
        TPriyomF *intake = nullptr;
        // Runs when the edit window opens: it records which order was opened and checks that the
        // intake had already closed and given its enable back.
        setModalHandler([&](QDialog &d) {
            auto *edit = qobject_cast<Tupdate_pr_f *>(&d);
            QVERIFY(edit);
            edited = edit->e_n_nakl->text().toLongLong();
            // The intake has closed before the edit shows.
            QVERIFY(!intake->isVisible());
            QCOMPARE(m_register->enables, 1);
        });
        auto w = open();
        intake = w.get();
        fill(*w, imei);
        // With Автодрук unchecked, no duplicate question is asked and the intake is stored beside
        // the open order.
        w->CheckBox1->setChecked(autoPrint);
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QVERIFY2(!w->isVisible(), qPrintable(m_messages->texts().join(u'|')));
        QCOMPARE(m_register->enables, 1);
        // No duplicate path prints a receipt.
        QCOMPARE(m_previews.count, 0);
        if (!autoPrint) {
            QVERIFY(m_messages->texts().isEmpty());
            // Two open rows for the IMEI: the earlier one and the new intake.
            QCOMPARE(operationCount(u"select count(*) from operate where ime = :i and state = 0"_s, {{u"i"_s, imei}}), 2);
            return;
        }
        // With the question asked, nothing new is stored: only the earlier row exists.
        QCOMPARE(operationCount(u"select count(*) from operate where ime = :i"_s, {{u"i"_s, imei}}), 1);
        QCOMPARE(m_messages->messages().first().caption, u"Помилка"_s);
        QVERIFY(m_messages->texts().first().startsWith(u"Увага!!! Замовлення з IMEI : "_s + imei));
        // No just closes: one message, no edit window, no search.
        if (answer == int(MsgResult::No)) {
            QCOMPARE(m_messages->texts().size(), 1);
            QCOMPARE(edited, -1);
            QVERIFY(m_register->searches.isEmpty());
            return;
        }
        // Yes searches the register for the found order's number.
        QCOMPARE(m_register->searches, QStringList{QString::number(open1.number)});
        // This point's order opens for editing; another point's order is only reported by a second
        // message.
        if (ours) {
            QCOMPARE(edited, open1.number);
            QCOMPARE(m_messages->texts().size(), 1);
        } else {
            QCOMPARE(edited, -1);
            QCOMPARE(m_messages->texts().last(), u"Замовлення №%1 прийняте іншою точкою."_s.arg(open1.number));
        }
    }

    // Enter moves on and never saves; Escape closes, asking once something was typed.
    void keyboard()
    {
        auto w = open();
        // Return in the client field moves focus to the phone field.
        w->e_client->setFocus();
        pressKey(Qt::Key_Return);
        QVERIFY(w->e_telefon->hasFocus());
        // Return on the focused OK button neither runs the check nor saves.
        w->b_ok->setFocus();
        pressKey(Qt::Key_Return);
        QVERIFY(m_messages->texts().isEmpty()); // no check, no save
        QVERIFY(w->isVisible());
        w->m_adres->setFocus();
        // Tab from the address memo moves focus to the complaint memo instead of typing a tab.
        pressKey(Qt::Key_Tab);
        QVERIFY(w->m_nespravnist->hasFocus());

        // Nothing typed yet: Escape closes at once.
        pressKey(Qt::Key_Escape);
        // Nothing typed yet, so Escape closes without asking.
        QVERIFY(!w->isVisible());
        QVERIFY(m_messages->texts().isEmpty());

        auto typed = open();
        typeInto(typed->e_client, u"Коваль"_s);
        // No to the close question keeps the window open; the second Escape then closes it without
        // asking again.
        m_messages->answer(MsgResult::No);
        pressKey(Qt::Key_Escape);
        QCOMPARE(m_messages->texts(), QStringList{u"Закрити прийом без збереження? Введені дані буде втрачено."_s});
        QVERIFY(typed->isVisible());
        pressKey(Qt::Key_Escape);
        QVERIFY(!typed->isVisible());
        // Two enables, one for each window closed in this test.
        QCOMPARE(m_register->enables, 2);
    }

    // Bad input is named before anything is sent; the fields stay.
    void textThatCannotBeStored()
    {
        auto w = open();
        const QString imei = freshImei(u"356789"_s);
        fill(*w, imei);
        // A character that cannot be stored: the field is named, nothing reaches the table and the
        // text stays as typed.
        w->e_client->setText(u"Лі 李"_s);
        const QString number = w->e_n_nakl->text();
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{u"Поле «Клієнт» містить символи, яких не можна зберегти"_s});
        QCOMPARE(operationCount(u"select count(*) from operate where n_nakl = :n"_s, {{u"n"_s, number.toLongLong()}}), 0);
        QCOMPARE(w->e_client->text(), u"Лі 李"_s);
        QVERIFY(w->isVisible());
        QVERIFY(w->b_ok->isEnabled());
    }

    // The IMEI's own check beside it: shown for 15 characters that are not
    // a right IMEI, never in the way of the save.
    void imeiCheckLine()
    {
        auto w = open();
        // Fourteen digits are not checked, so the line stays hidden.
        typeInto(w->e_ime, u"49015420323751"_s);
        QVERIFY(w->l_imei_check->isHidden());
        // By the Luhn rule the first 14 digits sum to 52, so the closing digit is 8; with 9 the
        // line shows and names 8.
        typeText(u"9"_s);
        QVERIFY(!w->l_imei_check->isHidden());
        QCOMPARE(w->l_imei_check->text(), u"Контрольна цифра IMEI не сходиться (має бути 8): перевірте номер"_s);
        // The line's colour must differ from both mark colours, so it is never read as the
        // lookup's mark.
        QVERIFY(w->l_imei_check->palette().color(QPalette::WindowText) != kRed);
        QVERIFY(w->l_imei_check->palette().color(QPalette::WindowText) != kBlue);
        rp::test::keepPicture(w.get(), u"intake_imei_check"_s);
        // Replacing the last digit with 8 makes the IMEI right and hides the line.
        pressKey(Qt::Key_Backspace);
        typeText(u"8"_s);
        QVERIFY(w->l_imei_check->isHidden());
    }

    // The device's history after the lookup and after leaving the serial field.
    void historyPanel()
    {
        const QString imei = freshImei(u"356789"_s);
        // The serial is built from the IMEI's tail, so it changes with every fresh IMEI.
        const QString serial = u"SR"_s + imei.right(7);
        // An open order for this IMEI at another point, and a different IMEI's order carrying this
        // serial.
        const Stored open1 = insertOperation({.imei = imei, .point = u"Зв'язок Плюс Львів"_s, .state = 0});
        const Stored other = insertOperation({.imei = freshImei(u"356789"_s), .serial = serial, .state = 2});
        auto w = open();
        scan(*w, imei);
        grid::TMemoryGrid &rows = w->v_history->Data();
        // History is loaded after the lookup, so it is empty at first; QTRY_COMPARE waits until
        // the row arrives.
        QCOMPARE(rows.RowCount(), 0); // once the lookup's result shows
        QTRY_COMPARE(rows.RowCount(), 1);
        QCOMPARE(rows.ValueByName(u"n_nakl"_s, 0)->AsInt64(), open1.number);
        // The order stored with state 0 is flagged open.
        QCOMPARE(rows.ValueByName(u"open"_s, 0)->AsInteger(), 1);
        typeInto(w->e_serial, serial);
        // Typing the serial does not reload history; leaving the field with Tab adds the serial's
        // order as a second row.
        QCOMPARE(rows.RowCount(), 1); // never per keystroke
        pressKey(Qt::Key_Tab);
        QCOMPARE(rows.RowCount(), 2);
        QCOMPARE(rows.ValueByName(u"n_nakl"_s, 1)->AsInt64(), other.number);
        rp::test::keepPicture(w.get(), u"intake_history"_s);
    }
};

// Creates the application object and runs the private slots in declaration order, each data-driven
// slot once per data row.
QTEST_MAIN(TstIntake)
#include "tst_intake.moc"
