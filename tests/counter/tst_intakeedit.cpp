// "Документ прийому" against the test servers: what it reads at open, the
// update of exactly its columns, stale register rows, the edit's lookup,
// and the receipt printed again.

#include "counter/counterwindows.h"
#include "counter/updateprf.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "platform/formats.h"
#include "reports/engine/previewwindow.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::counter;
using namespace rp::counter::test;

namespace {

// COMMENT4 as the intake wrote it, plus a key of another program.
QString storedFields(const QString &client)
{
    // Every intake key is set empty first, so the text holds all of them even where the intake
    // left a field blank; the real values are then filled in. "worksize" is not in the list, and
    // saveChangesOnlyItsColumns checks that it still reads "2" after a save.
    grid::TAddFields af;
    for (const QString &key : {u"client"_s, u"telefon"_s, u"adres"_s, u"nespravnist"_s, u"pobazanya"_s,
                               u"zakinchenya"_s, u"vartist"_s, u"firma"_s, u"firma_adres"_s, u"firma_town"_s,
                               u"firma_telefon"_s, u"mail"_s, u"fax"_s, u"when_simpt"_s, u"when_simpt_cod"_s,
                               u"cod_www"_s})
        af.SetValues(key, QString());
    af.SetValues(u"client"_s, client);
    af.SetValues(u"telefon"_s, u"050 111 22 33"_s);
    // The address is stored with CRLF breaks; openReadsTheRow expects the memo to show it with
    // plain "\n", so the window converts the line breaks when it reads.
    af.SetValues(u"adres"_s, u"Львів\r\nвул. Городоцька, 3"_s);
    af.SetValues(u"nespravnist"_s, u"Не заряджається"_s);
    // The end date is kept as dd.mm.yyyy text, and openReadsTheRow expects the date editor to hold
    // QDate(2026, 3, 20).
    af.SetValues(u"zakinchenya"_s, u"20.03.2026"_s);
    af.SetValues(u"firma"_s, u"Фокстрот"_s);
    af.SetValues(u"cod_www"_s, u"007"_s);
    af.SetValues(u"worksize"_s, u"2"_s);
    return af.Text();
}

// Returns the key names in the order TAddFields::Lines gives them. Comparing these lists before
// and after a save shows that no key was added, dropped or moved.
QStringList keysOf(const QString &text)
{
    grid::TAddFields af;
    af.SetText(text);
    QStringList names;
    // section takes everything before the first '='. A line without '=' gives the whole line as
    // its name.
    for (const QString &line : af.Lines())
        names << line.section(u'=', 0, 0);
    return names;
}

} // namespace

// init() builds a fresh register and message recorder for every test function, so each test starts
// with zero repaints and no recorded messages.
class TstIntakeEdit : public QObject
{
    Q_OBJECT

    RowsOfThisRun m_rows;

    std::unique_ptr<TestRegister> m_register;
    std::unique_ptr<rp::test::MessageRecorder> m_messages;
    Previews m_previews;

    // Only the IMEI and COMMENT3 vary between calls. openReadsTheRow reads back the date
    // 2026-03-02 09:45:10, the serial, the MSN and the note exactly as they are written here. The
    // default COMMENT3 is the two lines "Термінал" and "Чохол" joined by CRLF.
    Stored stored(const QString &imei, const QString &comment3 = u"Термінал\r\nЧохол"_s)
    {
        return insertOperation({.imei = imei, .serial = u"SER-1"_s, .model = 1, .state = 1, .isGar = 2,
                                .data = QDateTime(QDate(2026, 3, 2), QTime(9, 45, 10)), .comment = u"нотатка"_s,
                                .comment2 = u"подряпини"_s, .comment3 = comment3,
                                .comment4 = storedFields(u"Дем'янчук Олег"_s), .msn = u"MSN-9"_s});
    }

    // Selects the row by its number in the test register and opens the edit window on it. Every
    // caller checks the pointer with QVERIFY before using it.
    std::unique_ptr<Tupdate_pr_f> open(const Stored &s)
    {
        return openSelected<Tupdate_pr_f>(*m_register, s.number);
    }

private slots:
    // Logged in once for the whole run. The NAME and FIO of this user's context are what the
    // client and receiver combo boxes are compared against.
    void initTestCase()
    {
        loginAs(u"DEMO"_s, u"demo123"_s);
    }

    // Fresh objects per test: saveChangesOnlyItsColumns expects exactly 1 repaint, operationGone
    // expects 0, and several tests expect an empty message list.
    void init()
    {
        m_register = std::make_unique<TestRegister>();
        m_messages = std::make_unique<rp::test::MessageRecorder>();
        m_previews.reset();
    }

    // The recorder and the register are released in the reverse order of their creation in init().
    void cleanup()
    {
        m_messages.reset();
        m_register.reset();
    }

    // The main connection stays open across all tests and is closed only here, after the last one.
    void cleanupTestCase()
    {
        db::Connection::main().close();
    }

    // The open sequence: the row's own values (MSN too), the additional
    // fields, a completeness line that is no item kept as an item of its
    // own, and the lists from the prefix table (8 characters first).
    void openReadsTheRow()
    {
        // A fresh IMEI with the prefix "35842105" makes the prefix lookup fill Motorola / Motorola
        // RAZR V3 / Мобільний телефон.
        const Stored s = stored(freshImei(u"35842105"_s));
        auto w = open(s);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"Документ прийому"_s);
        QCOMPARE(w->e_n_nakl->text(), QString::number(s.number));
        QCOMPARE(w->l_id_operate->text(), QString::number(s.id));
        // The operation id is held in a label that stays hidden; the test checks that it still
        // carries the row's id.
        QVERIFY(w->l_id_operate->isHidden());
        QCOMPARE(w->dp_data->dateTime(), QDateTime(QDate(2026, 3, 2), QTime(9, 45, 10)));
        QCOMPARE(w->me_time->text(), u"09:45:10"_s);
        QCOMPARE(w->cb_tovar->currentText(), u"Motorola RAZR V3"_s);
        QCOMPARE(w->cb_model->currentText(), u"Motorola"_s);
        QCOMPARE(w->cb_type->currentText(), u"Мобільний телефон"_s);
        QCOMPARE(w->Mark(), ImeiMark::Found);
        QCOMPARE(w->cb_gar->currentText(), u"Виробник"_s);
        QCOMPARE(w->cb_cahe->currentText(), u"Готівка"_s);
        QCOMPARE(w->cb_client->currentText(), userContext().NAME);
        QCOMPARE(w->cb_priyom_name->currentText(), userContext().FIO);
        QCOMPARE(w->e_serial->text(), u"SER-1"_s);
        QCOMPARE(w->e_msn->text(), u"MSN-9"_s);
        QCOMPARE(w->m_comment1->toPlainText(), u"нотатка"_s);
        QCOMPARE(w->e_client->text(), u"Дем'янчук Олег"_s);
        QCOMPARE(w->m_adres->toPlainText(), u"Львів\nвул. Городоцька, 3"_s);
        QCOMPARE(w->e_zakinchenya->date(), QDate(2026, 3, 20));
        QCOMPARE(w->cb_firma->currentText(), u"Фокстрот"_s);
        QCOMPARE(w->e_firma_adres->text(), QString()); // not a firm change
        QCOMPARE(w->e_cod_www->text(), u"007"_s);
        // Nine items in the list. Item 0 is checked for the stored "Термінал", and the ninth item
        // (index 8) is "Чохол", checked.
        QCOMPARE(w->clb_complect->count(), 9);
        QCOMPARE(w->clb_complect->item(8)->text(), u"Чохол"_s);
        QCOMPARE(w->clb_complect->item(8)->checkState(), Qt::Checked);
        QCOMPARE(w->clb_complect->item(0)->checkState(), Qt::Checked);
        // The edit form creates neither a department field nor CheckBox1, so both pointers are
        // expected to be null.
        QVERIFY(w->e_viddil == nullptr);
        QVERIFY(w->CheckBox1 == nullptr);
        QVERIFY(!w->dp_data->isReadOnly());
        QVERIFY(m_messages->texts().isEmpty());
        rp::test::keepPicture(w.get(), u"intake_edit"_s);
    }

    // "OK" writes exactly the UPDATE's columns; other keys of COMMENT4 and
    // the extra completeness line stay in their places.
    void saveChangesOnlyItsColumns()
    {
        // The whole row is read before opening, so every column outside the UPDATE can be compared
        // value for value afterwards.
        const Stored s = stored(freshImei(u"35842105"_s));
        const QVariantMap before = operationRow(s.id);
        auto w = open(s);
        QVERIFY(w);
        // The typing lands after the existing "SER-1", which gives the "SER-1-X" checked below.
        typeInto(w->e_serial, u"-X"_s);
        // The double quotes check that a value with quotes survives the COMMENT4 round trip
        // unchanged.
        w->e_client->setText(u"Дем'янчук \"Олег\""_s);
        w->clb_complect->item(4)->setCheckState(Qt::Checked); // SIM
        // The time of 15:00 is given on purpose: the saved DATAPRODAG is expected at 00:00, so
        // only the date is written.
        w->dp_dataprodag->setDateTime(QDateTime(QDate(2025, 11, 30), QTime(15, 0)));
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QVERIFY(!w->isVisible());
        // A successful OK closes the window and repaints the register exactly once.
        QCOMPARE(m_register->repaints, 1);

        const QVariantMap after = operationRow(s.id);
        // These are the columns the UPDATE may change. Every other column of the row must come
        // back equal to its value before the save.
        const QStringList updated{u"IME"_s, u"TOVAR_COD"_s, u"IS_GAR"_s, u"SERIAL"_s, u"MSN"_s, u"DATAPRODAG"_s,
                                  u"COMMENT3"_s, u"COMMENT2"_s, u"COMMENT"_s, u"AB_COD"_s, u"BG_COD"_s, u"COMMENT4"_s};
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!updated.contains(it.key()))
                QVERIFY2(after[it.key()] == it.value(), qPrintable(it.key()));
        QCOMPARE(after[u"SERIAL"_s].toString(), u"SER-1-X"_s);
        QCOMPARE(after[u"TOVAR_COD"_s].toInt(), 6);
        QCOMPARE(after[u"MSN"_s].toString(), u"MSN-9"_s);
        QCOMPARE(after[u"IS_GAR"_s].toInt(), 2);
        QCOMPARE(after[u"DATAPRODAG"_s].toDateTime(), QDateTime(QDate(2025, 11, 30), QTime(0, 0)));
        // SIM is placed between Термінал and Чохол, so COMMENT3 is written in the order of the
        // list, joined by CRLF.
        QCOMPARE(after[u"COMMENT3"_s].toString(), u"Термінал\r\nSIM\r\nЧохол"_s);
        QCOMPARE(after[u"COMMENT"_s].toString(), u"нотатка"_s);
        // Identical key lists mean the foreign "worksize" key kept its place, and no intake key
        // was added or lost.
        QCOMPARE(keysOf(after[u"COMMENT4"_s].toString()), keysOf(before[u"COMMENT4"_s].toString()));
        grid::TAddFields af;
        af.SetText(after[u"COMMENT4"_s].toString());
        QCOMPARE(af.Values(u"client"_s), u"Дем'янчук \"Олег\""_s);
        QCOMPARE(af.Values(u"worksize"_s), u"2"_s);
        QCOMPARE(af.Values(u"cod_www"_s), u"007"_s);
    }

    // The register's row is older than the stored one: reopening before a
    // search shows and writes the stored IMEI, not the register's.
    void reopeningWritesNoOldImei()
    {
        // The register keeps the row it showed at open time; nothing refreshes it between the two
        // windows.
        const Stored s = stored(freshImei(u"35842105"_s));
        auto first = open(s);
        QVERIFY(first);
        const QString fresh = freshImei(u"35842105"_s);
        // A new IMEI is saved through the first window. The register's "imei" value stays the old
        // one, as the check below confirms.
        first->e_ime->setText(fresh);
        QTest::mouseClick(first->b_ok, Qt::LeftButton);
        QCOMPARE(operationRow(s.id)[u"IME"_s].toString(), fresh);
        const QString shown = m_register->ValueByName(u"imei"_s)->AsString();
        QVERIFY2(shown != fresh, qPrintable(shown + u" / "_s + fresh)); // no search since

        // The second window is opened with Open() and no explicit row. It must show the IMEI from
        // the database, not the register's stale value, and saving again must not write the old
        // IMEI back.
        auto second = std::make_unique<Tupdate_pr_f>();
        QVERIFY(second->Open());
        QCOMPARE(second->e_ime->text(), fresh);
        QTest::mouseClick(second->b_ok, Qt::LeftButton);
        QCOMPARE(operationRow(s.id)[u"IME"_s].toString(), fresh);
    }

    // The edit's lookup asks nothing and marks nothing red; a prefix found
    // nowhere leaves the lists empty for the check to report.
    void unknownPrefix()
    {
        // This IMEI matches no prefix, so the product list stays empty. Even so, the mark stays
        // Found and no message appears.
        const Stored s = stored(u"111111111111116"_s);
        auto w = open(s);
        QVERIFY(w);
        QCOMPARE(w->cb_tovar->currentText(), QString());
        QCOMPARE(w->Mark(), ImeiMark::Found);
        QVERIFY(m_messages->texts().isEmpty());
        // 14 characters and Enter: no message; written as typed.
        w->e_ime->setText(u"35842105123456"_s);
        w->e_ime->setFocus();
        pressKey(Qt::Key_Return);
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(w->cb_tovar->currentText(), u"Motorola RAZR V3"_s);
        // Going back to the unknown IMEI and pressing Enter empties the lists again. OK then shows
        // one message, whose lines from the third on name the three empty fields, and the window
        // stays open.
        w->e_ime->setText(u"111111111111116"_s);
        pressKey(Qt::Key_Return);
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QCOMPARE(m_messages->texts().size(), 1);
        QCOMPARE(m_messages->texts().first().split(u'\n').mid(2), (QStringList{u"Тип"_s, u"Виробник"_s, u"Модель"_s}));
        QVERIFY(w->isVisible());
    }

    // An id naming no row (empty register, a row gone) and an update that
    // changes none are said in one sentence.
    void operationGone()
    {
        // A window opened on an empty register finds no operation. Open() returns false and the
        // not-found sentence is recorded.
        auto none = std::make_unique<Tupdate_pr_f>();
        QVERIFY(!none->Open());
        QCOMPARE(m_messages->texts(), QStringList{u"Замовлення не знайдено. Повторіть пошук у реєстрі."_s});

        const Stored s = stored(freshImei(u"35842105"_s));
        auto w = open(s);
        QVERIFY(w);
        // The row is deleted behind the open window. OK then updates nothing and shows the same
        // sentence; the window stays open with OK enabled and the register is not repainted.
        rp::test::adminExec(u"delete from operate where id = :id"_s, {{u"id"_s, s.id}});
        QTest::mouseClick(w->b_ok, Qt::LeftButton);
        QCOMPARE(m_messages->texts().size(), 2);
        QCOMPARE(m_messages->texts().last(), u"Замовлення не знайдено. Повторіть пошук у реєстрі."_s);
        QVERIFY(w->isVisible());
        QVERIFY(w->b_ok->isEnabled());
        QCOMPARE(m_register->repaints, 0);
    }

    // The print button prints with the date shown and saves nothing.
    void printAgain()
    {
        // The row is read first so the end of the test can prove that printing wrote nothing.
        const Stored s = stored(freshImei(u"35842105"_s));
        const QVariantMap before = operationRow(s.id);
        auto w = open(s);
        QVERIFY(w);
        // The date and the client are changed only on screen; the printed page must carry these
        // shown values, while the stored row stays as before.
        w->dp_data->setDate(QDate(2026, 4, 1));
        w->e_client->setText(u"інший клієнт"_s);
        QTest::mouseClick(w->sb_print, Qt::LeftButton);
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(m_previews.count, 1);
        QVERIFY(w->isVisible());
        const QString text = report::test::pageTexts(m_previews.shown.pages.first()).join(u'\n');
        // The date is compared in the text form produced by Formats::dateToText, the same helper
        // the test uses for the expected value.
        QVERIFY(text.contains(Formats::dateToText(QDate(2026, 4, 1))));
        QVERIFY(text.contains(u"інший клієнт"_s));
        QVERIFY(text.contains(u"нотатка"_s));
        QCOMPARE(operationRow(s.id), before);
    }
};

QTEST_MAIN(TstIntakeEdit)
#include "tst_intakeedit.moc"
