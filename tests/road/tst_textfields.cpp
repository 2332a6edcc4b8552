// Every text a clerk can type or paste, in every field of every window that
// sends or keeps it: names with apostrophes, the server's wildcards, a text
// longer than any column and characters the database's code page cannot
// hold. A field that stores is held to the text read back exactly as typed,
// or to one message naming the field and no row touched; a field that
// searches, to a search that neither fails nor writes. The database is read
// as its owner before and after each attempt.

#include "app/userinfoform.h"
#include "counter/intakestore.h"
#include "counter/pickers.h"
#include "counter/priyomf.h"
#include "counter/storedtext.h"
#include "counter/updateprf.h"
#include "counter/vydachaf.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/newspisokform.h"
#include "lists/spisokform.h"
#include "platform/messages.h"
#include "register/reestrform.h"
#include "register/registersearch.h"
#include "reports/windows/partsportal.h"
#include "reports/windows/zapchform.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/road/dbsnapshot.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace rp;
using rp::counter::test::freshImei;
using rp::counter::test::insertInvoice;
using rp::counter::test::insertOperation;
using rp::counter::test::Operation;
using rp::counter::test::operationRow;
using rp::counter::test::pressKey;
using rp::counter::test::showActive;
using rp::counter::test::Stored;
using rp::counter::test::TestRegister;
using rp::counter::test::typeInto;

namespace {

// The texts every field is tried with.
const QList<std::pair<const char *, QString>> &inputs()
{
    // Built once and shared by every row. everyText_data pairs each of these seven texts with each
    // registered field, and the first element of each pair becomes part of the row name.
    static const QList<std::pair<const char *, QString>> list{
        {"apostrophe", u"Дем'янчук"_s},
        {"latin apostrophe", u"O'Neil"_s},
        {"percent", u"50%"_s},
        {"underscore", u"a_b"_s},
        {"10000 characters", QString(10000, u'ж')},
        {"emoji", u"Усмішка 😀"_s},
        {"chinese", u"中文 текст"_s},
    };
    return list;
}

// A paste into a field: the whole text at the cursor, as Ctrl+V puts it.
void paste(QLineEdit *e, const QString &text)
{
    // Focus comes first so the window treats the field as the active one; clearing first makes the
    // pasted text replace what is there. QLineEdit::insert applies the field's own maximum length,
    // which is what the Field::holds limit models.
    e->setFocus(Qt::OtherFocusReason);
    e->clear();
    e->insert(text);
}
// A plain text edit has no length limit of its own, so the whole text always lands in it.
void paste(QPlainTextEdit *e, const QString &text)
{
    e->setFocus(Qt::OtherFocusReason);
    e->clear();
    e->insertPlainText(text);
}
// The editor's value is set through Value() rather than by keystrokes, and there is no clear step:
// SetAsString is the whole paste.
void paste(grid::TVAEdit *e, const QString &text)
{
    e->setFocus(Qt::OtherFocusReason);
    e->Value()->SetAsString(text);
}

// Unpacks the text stored in COMMENT4 with TAddFields and returns the value under one key. The
// readers compare only that value with what was typed, not the whole packed text.
QString additionalField(const QString &comment4, const QString &key)
{
    grid::TAddFields fields;
    fields.SetText(comment4);
    return fields.Values(key);
}

// A stored text without the lines the program adds after the typed ones.
QString firstLine(const QString &stored)
{
    // Everything before the first CRLF. For example, "abc\r\nRPortal.v3.8" gives "abc". None of
    // the inputs() texts holds a line break, so only lines added after the typed text are dropped.
    return stored.section(u"\r\n"_s, 0, 0);
}

// What one attempt did: the rows it changed and the text read back.
struct Attempt
{
    // Rows that differ between the snapshot before and the snapshot after the action; everyText
    // checks how many there are and which tables they belong to.
    rp::test::Changes changes;
    // Left empty when no reader is given or the reader finds no row. For searches it is set only
    // when the search found the row placed for it.
    std::optional<QString> stored; // only for fields that keep what is typed
};

struct Field
{
    QString caption;            // the name a message gives the field
    int maxLength = 0;          // the longest text that fits; -1: any text (not the database)
    bool stores = true;         // false: the text is searched for, never kept
    QStringList answers{};      // messages the window gives whatever is typed
    // Runs one whole attempt for a typed text: it opens the window, pastes, saves or searches, and
    // reports what changed and what was read back.
    std::function<Attempt(const QString &)> enter;
    int holds = 0;              // the field itself takes no more characters than this (0: any)
    QString table = u"operate"_s; // where a save writes its one row (empty: not in the database)
};

// Runs an action between two snapshots of the database.
Attempt around(const std::function<void()> &action, const std::function<std::optional<QString>()> &readBack = {})
{
    // The read-back runs only after the second snapshot. Whatever it queries is taken from the
    // state the action left behind.
    const rp::test::DbSnapshot before = rp::test::DbSnapshot::take();
    action();
    Attempt a;
    a.changes = rp::test::changesBetween(before, rp::test::DbSnapshot::take());
    if (readBack)
        a.stored = readBack();
    return a;
}

} // namespace

// One run logs in once, registers every field in m_fields and then runs every text in every field
// as its own data row. m_previews is reset before each row, and m_rows lives from initTestCase to
// cleanupTestCase.
class TstTextFields : public QObject
{
    Q_OBJECT

    std::optional<rp::counter::test::RowsOfThisRun> m_rows;
    rp::test::Account m_account;
    rp::counter::test::Previews m_previews;
    QMap<QString, Field> m_fields;

    // --- The intake -------------------------------------------------------------------------
    // Every field the check asks for filled, then the one tried; "OK".
    Attempt intake(QPlainTextEdit *counter::TIntakeFormBase::*memo, QLineEdit *counter::TIntakeFormBase::*line, const QString &text,
                   const std::function<QString(const QVariantMap &)> &read)
    {
        // The register object is created before the window and outlives it for the whole attempt.
        TestRegister reg;
        counter::TPriyomF w;
        showActive(&w);
        // A fresh IMEI followed by Return starts the intake. The fields filled after it get fixed
        // valid values, so the only doubtful text in the save is the one being tried.
        typeInto(w.e_ime, freshImei(u"356789"_s));
        pressKey(Qt::Key_Return);
        paste(w.e_client, u"Коваль Петро"_s);
        paste(w.e_telefon, u"0671234567"_s);
        paste(w.m_adres, u"м. Київ"_s);
        paste(w.m_nespravnist, u"Не вмикається"_s);
        // The first completeness item is ticked as well, as the check asks for it like the other
        // fields.
        w.clb_complect->item(0)->setCheckState(Qt::Checked);
        // Each table entry sets exactly one of memo and line; a memo is used when it is set.
        if (memo)
            paste(w.*memo, text);
        else
            paste(w.*line, text);
        // The window's number is captured before the click; the lookup after the click finds the
        // saved row by operation code 1 and that number. If there is no row, stored stays empty.
        const qint64 number = w.e_n_nakl->text().toLongLong();
        return around([&] { QTest::mouseClick(w.b_ok, Qt::LeftButton); },
                      [&]() -> std::optional<QString> {
                          const QVariant id = rp::test::adminValue(
                              u"select id from operate where opercode = 1 and n_nakl = :n"_s, {{u"n"_s, number}});
                          if (id.isNull())
                              return std::nullopt;
                          return read(operationRow(id.toLongLong()));
                      });
    }

    // --- The intake's edit -------------------------------------------------------------------
    Attempt intakeEdit(QPlainTextEdit *counter::TIntakeFormBase::*memo, QLineEdit *counter::TIntakeFormBase::*line,
                       const QString &text, const std::function<QString(const QVariantMap &)> &read)
    {
        // The existing row already holds the required customer fields, packed the way TAddFields
        // writes them. The edit window then starts from a row that passes its checks, and only the
        // pasted field is new.
        grid::TAddFields fields;
        fields.SetValues(u"client"_s, u"Коваль Петро"_s);
        fields.SetValues(u"telefon"_s, u"0671234567"_s);
        fields.SetValues(u"adres"_s, u"м. Київ"_s);
        fields.SetValues(u"nespravnist"_s, u"Не вмикається"_s);
        const Stored s = insertOperation({.imei = freshImei(u"356789"_s), .serial = u"SER-1"_s, .model = 1,
                                          .state = 0, .comment3 = u"Термінал"_s, .comment4 = fields.Text()});
        TestRegister reg;
        auto w = rp::counter::test::openSelected<counter::Tupdate_pr_f>(reg, s.number);
        // If the row cannot be opened, an empty Attempt comes back: no changes and nothing read.
        // everyText then fails on the missing value or on the missing message.
        if (!w)
            return {};
        if (memo)
            paste((*w).*memo, text);
        else
            paste((*w).*line, text);
        return around([&] { QTest::mouseClick(w->b_ok, Qt::LeftButton); },
                      [&]() -> std::optional<QString> { return read(operationRow(s.id)); });
    }

    // --- The issue ----------------------------------------------------------------------------
    Attempt issue(const std::function<void(counter::Tvydachaf &)> &type,
                  const std::function<QString(const QVariantMap &)> &read)
    {
        // The operation is inserted in the state shown here, and an invoice is added for its
        // number, before the issue window opens it by that number.
        const Stored s = insertOperation({.imei = freshImei(u"356789"_s), .model = 1, .state = 2, .isExecr = 1,
                                          .isExecv = 1, .sumav = 150});
        insertInvoice({s.number}, true);
        TestRegister reg;
        auto w = rp::counter::test::openSelected<counter::Tvydachaf>(reg, s.number);
        if (!w)
            return {};
        // The caller does the typing, so a field that needs an extra step first, such as ticking
        // the change-of-sum box, can do it here.
        type(*w);
        return around([&] { QTest::mouseClick(w->b_ok, Qt::LeftButton); },
                      [&]() -> std::optional<QString> { return read(operationRow(s.id)); });
    }

    // --- The register's searches -------------------------------------------------------------
    // An operation holding the text where the search looks (when it fits
    // there), then the search: the text read back from the row it found.
    Attempt registerSearch(const std::function<QWidget *(TReestrForm &)> &field, reestr::SearchKind kind,
                           const std::function<void(Operation &, const QString &)> &put, int width, const QString &text)
    {
        // A row holding the text is placed only when put is given and the text fits the column.
        // Otherwise there is nothing to find, stored stays empty, and everyText only checks that
        // nothing was written and no other messages appeared.
        std::optional<Stored> s;
        if (put && counter::fitsColumn(text, width)) {
            Operation op{.imei = freshImei(u"356789"_s)};
            put(op, text);
            s = insertOperation(op);
        }
        TReestrForm w;
        w.show();
        QWidget *f = field(w);
        // The field callbacks return either a line edit or a TVAEdit; anything that is not a line
        // edit is treated as the latter.
        if (auto *line = qobject_cast<QLineEdit *>(f))
            paste(line, text);
        else
            paste(static_cast<grid::TVAEdit *>(f), text);
        Attempt a = around([&] {
            w.SearchField(kind);
            // QTRY_VERIFY polls until filling ends or its timeout passes. A timeout fails the row,
            // and everyText then stops at its currentTestFailed check.
            QTRY_VERIFY(!w.Filling());
        });
        grid::TMemoryGrid &rows = w.View->Data();
        // The loop does not run when no row was placed. When the placed row's id is among the
        // results, stored is set to the typed text itself, so everyText's compare amounts to "the
        // row was found".
        for (int r = 0; s && r < rows.RowCount(); ++r)
            if (rows.ValueByName(u"id"_s, r)->AsString().toLongLong() == s->id)
                a.stored = text;
        return a;
    }

    // Fills m_fields, keyed by window and field name. It must run after login, because the
    // change-of-sum reader captures the logged-in user's FIO.
    void addFields()
    {
        using counter::TIntakeFormBase;
        namespace width = counter::width;
        // Builds a reader that takes one key out of the row's packed COMMENT4 text.
        auto comment4Key = [](const QString &key) {
            return [key](const QVariantMap &row) { return additionalField(row[u"COMMENT4"_s].toString(), key); };
        };
        // Builds a reader for one column of the row, named in upper case as the row map holds it.
        auto column = [](const QString &name) {
            return [name](const QVariantMap &row) { return row[name].toString(); };
        };
        // The notes get the version line after the typed text.
        const int notesRoom = width::Comment - int(u"\r\nRPortal.v3.8"_s.size());

        // One intake text field. The same entry serves both the intake and its edit, since both
        // windows share TIntakeFormBase.
        struct IntakeText
        {
            QString field;
            QString caption;
            int maxLength;
            QPlainTextEdit *TIntakeFormBase::*memo;
            QLineEdit *TIntakeFormBase::*line;
            std::function<QString(const QVariantMap &)> read;
        };
        // Seventeen entries. Each pairs a field's caption and room with the reader that finds its
        // saved value.
        const QList<IntakeText> intakeTexts{
            {u"e_client"_s, u"Клієнт"_s, width::Comment4, nullptr, &TIntakeFormBase::e_client, comment4Key(u"client"_s)},
            {u"e_telefon"_s, u"Телефон"_s, width::Comment4, nullptr, &TIntakeFormBase::e_telefon,
             comment4Key(u"telefon"_s)},
            {u"m_adres"_s, u"Адреса"_s, width::Comment4, &TIntakeFormBase::m_adres, nullptr, comment4Key(u"adres"_s)},
            {u"m_nespravnist"_s, u"Заявлена несправність"_s, width::Comment4, &TIntakeFormBase::m_nespravnist, nullptr,
             comment4Key(u"nespravnist"_s)},
            {u"m_pobazanya"_s, u"Побажання замовника"_s, width::Comment4, &TIntakeFormBase::m_pobazanya, nullptr,
             comment4Key(u"pobazanya"_s)},
            {u"e_serial"_s, u"Serial"_s, width::Serial, nullptr, &TIntakeFormBase::e_serial, column(u"SERIAL"_s)},
            {u"e_msn"_s, u"MSN"_s, width::Msn, nullptr, &TIntakeFormBase::e_msn, column(u"MSN"_s)},
            {u"m_comment1"_s, u"Примітки"_s, notesRoom, &TIntakeFormBase::m_comment1, nullptr,
             [](const QVariantMap &row) { return firstLine(row[u"COMMENT"_s].toString()); }},
            {u"m_comment2"_s, u"Стан пристрою"_s, width::Comment2, &TIntakeFormBase::m_comment2, nullptr,
             column(u"COMMENT2"_s)},
            {u"e_ab_cod"_s, u"АБ код"_s, width::AbCod, nullptr, &TIntakeFormBase::e_ab_cod, column(u"AB_COD"_s)},
            {u"e_bg_cod"_s, u"БЖ код"_s, width::BgCod, nullptr, &TIntakeFormBase::e_bg_cod, column(u"BG_COD"_s)},
            {u"e_vartist"_s, u"Вартість виробу"_s, width::Comment4, nullptr, &TIntakeFormBase::e_vartist,
             comment4Key(u"vartist"_s)},
            {u"e_firma_adres"_s, u"Адреса фірми"_s, width::Comment4, nullptr, &TIntakeFormBase::e_firma_adres,
             comment4Key(u"firma_adres"_s)},
            {u"e_firma_town"_s, u"Місто фірми"_s, width::Comment4, nullptr, &TIntakeFormBase::e_firma_town,
             comment4Key(u"firma_town"_s)},
            {u"e_firma_telefon"_s, u"Телефон фірми"_s, width::Comment4, nullptr, &TIntakeFormBase::e_firma_telefon,
             comment4Key(u"firma_telefon"_s)},
            {u"e_mail"_s, u"e-mail"_s, width::Comment4, nullptr, &TIntakeFormBase::e_mail, comment4Key(u"mail"_s)},
            {u"e_fax"_s, u"fax"_s, width::Comment4, nullptr, &TIntakeFormBase::e_fax, comment4Key(u"fax"_s)},
        };
        // Each entry is registered twice, once per window. The entry is captured by value because
        // the loop variable does not outlive the loop.
        for (const IntakeText &t : intakeTexts) {
            m_fields.insert(u"intake/"_s + t.field,
                            {t.caption, t.maxLength, true, {}, [this, t](const QString &text) {
                                 return intake(t.memo, t.line, text, t.read);
                             }});
            m_fields.insert(u"intake edit/"_s + t.field,
                            {t.caption, t.maxLength, true, {}, [this, t](const QString &text) {
                                 return intakeEdit(t.memo, t.line, text, t.read);
                             }});
        }
        // At the intake the codes take ten characters at most, as typed.
        m_fields[u"intake/e_ab_cod"_s].holds = 10;
        m_fields[u"intake/e_bg_cod"_s].holds = 10;
        // The edit keeps the stored notes as they are: no version line.
        m_fields[u"intake edit/m_comment1"_s].maxLength = width::Comment;

        // The text is captured by reference in the inner lambda; this is fine because issue() runs
        // it before returning.
        m_fields.insert(u"issue/m_comment1"_s,
                        {u"Примітки"_s, width::CommentV, true, {}, [this](const QString &text) {
                             return issue([&](counter::Tvydachaf &w) { paste(w.m_comment1, text); },
                                          [](const QVariantMap &row) { return row[u"COMMENTV"_s].toString(); });
                         }});
        m_fields.insert(u"issue/m_comment2"_s,
                        {u"Виконані роботи"_s, width::Comment2V, true, {}, [this](const QString &text) {
                             return issue([&](counter::Tvydachaf &w) { paste(w.m_comment2, text); },
                                          [](const QVariantMap &row) { return row[u"COMMENT2V"_s].toString(); });
                         }});
        // The reason of a changed sum goes into the additional fields after the user's name.
        const QString fio = userContext().FIO;
        m_fields.insert(u"issue/e_prychyna_change_sum"_s,
                        {u"Причина зміни суми"_s, width::Comment4 - 200, true, {}, [this, fio](const QString &text) {
                             return issue(
                                 [&](counter::Tvydachaf &w) {
                                     // The box is ticked before the reason is pasted.
                                     QTest::mouseClick(w.chb_change_sum, Qt::LeftButton);
                                     paste(w.e_prychyna_change_sum, text);
                                 },
                                 [fio](const QVariantMap &row) {
                                     const QString reasons = additionalField(row[u"COMMENT4"_s].toString(),
                                                                             u"prychyna_change_sum"_s);
                                     const QString prefix = fio + u": "_s;
                                     // When the value does not start with the expected prefix, the
                                     // whole value is returned, so the compare in everyText fails
                                     // and shows it.
                                     return reasons.startsWith(prefix) ? reasons.mid(prefix.size()) : reasons;
                                 });
                         }});

        // The register's searches send the text as typed; what cannot be in a column finds nothing.
        auto search = [this](reestr::SearchKind kind, QWidget *(*field)(TReestrForm &),
                             std::function<void(Operation &, const QString &)> put, int width) {
            return [=, this](const QString &text) { return registerSearch(field, kind, put, width, text); };
        };
        // The customer's name is looked for inside the additional fields.
        const int clientRoom = width::Comment4 - 100;
        m_fields.insert(u"register/e_client"_s,
                        {u"Клієнт"_s, clientRoom, false, {},
                         search(reestr::SearchKind::Customer, [](TReestrForm &w) -> QWidget * { return w.e_client; },
                                [](Operation &op, const QString &t) {
                                    // The row holds the name where the customer search looks for
                                    // it: inside the packed additional fields, under the same key
                                    // the intake uses.
                                    grid::TAddFields af;
                                    af.SetValues(u"client"_s, t);
                                    op.comment4 = af.Text();
                                },
                                clientRoom)});
        // The placed row's IMEI is the typed text itself, so the search must match it exactly.
        m_fields.insert(u"register/e_ime"_s,
                        {u"IMEI"_s, width::Ime, false, {},
                         search(reestr::SearchKind::Imei, [](TReestrForm &w) -> QWidget * { return w.e_ime; },
                                [](Operation &op, const QString &t) { op.imei = t; }, width::Ime)});
        m_fields.insert(u"register/e_serial"_s,
                        {u"Serial"_s, width::Serial, false, {},
                         search(reestr::SearchKind::Serial, [](TReestrForm &w) -> QWidget * { return w.e_serial; },
                                [](Operation &op, const QString &t) { op.serial = t; }, width::Serial)});
        // No row filler and width 0: nothing is placed and nothing can be found. With maxLength 0,
        // everyText checks only that no rows are written and that no unexpected messages appear.
        m_fields.insert(u"register/e_n_nakl"_s,
                        {u"№ накл."_s, 0, false, {},
                         search(reestr::SearchKind::Number, [](TReestrForm &w) -> QWidget * { return w.e_n_nakl; }, {},
                                0)});

        // These searches have no reader; everyText checks only that no rows are written and that
        // no unexpected messages appear.
        m_fields.insert(u"lists/VAEdit1"_s, {u"№ Накладної"_s, 0, false, {}, [](const QString &text) {
                                                  TSpisokForm w;
                                                  w.show();
                                                  paste(w.VAEdit1, text);
                                                  return around([&] { w.NumberSearch(); });
                                              }});
        // The type is set before the window is shown, and AddOrder is what sends the typed number.
        m_fields.insert(u"new list/VAEdit1"_s, {u"№ Замовлення"_s, 0, false, {}, [](const QString &text) {
                                                     TNewSpisokForm w;
                                                     w.SetType(1);
                                                     w.show();
                                                     paste(w.VAEdit1, text);
                                                     return around([&] { w.AddOrder(); });
                                                 }});
        // A part named as typed is found by its name.
        m_fields.insert(u"parts portal/VAEdit1"_s, {u"Пошук"_s, 200, false, {}, [](const QString &text) {
                                                         const bool fits = counter::fitsColumn(text, 200);
                                                         if (fits)
                                                             rp::test::adminExec(
                                                                 u"insert into tovar_detal (id, partnumber, name, model_cod) "
                                                                 "values (975001, 'TXT-1', :name, 1)"_s,
                                                                 {{u"name"_s, text}});
                                                         Tzapchform w;
                                                         w.show();
                                                         paste(w.VAEdit1, text);
                                                         Attempt a = around([&] { w.Search(); });
                                                         // The name is read as the results grid shows it, so
                                                         // a text changed on the way to the server or back
                                                         // fails the compare.
                                                         grid::TMemoryGrid &found = w.V1->Data();
                                                         for (int r = 0; r < found.RowCount(); ++r)
                                                             if (found.ValueByName(u"id"_s, r)->AsString() == u"975001"_s)
                                                                 a.stored = found.ValueByName(u"name"_s, r)->AsString();
                                                         if (fits)
                                                             rp::test::adminExec(u"delete from tovar_detal where id = 975001"_s);
                                                         return a;
                                                     }});
        // The parts order waits on this computer until it can be sent: any text is kept.
        m_fields.insert(u"parts portal/Memo1"_s,
                        {u"Примітки"_s, -1, true, {u"Замовлення тимчасово збережено на цьому комп'ютері."_s},
                         [](const QString &text) {
                             // Removing the file first means the text read back can only come from
                             // this save.
                             QFile::remove(reports::partsOrderFile());
                             Tzapchform w;
                             w.show();
                             paste(w.Memo1, text);
                             return around([&] { QTest::mouseClick(w.b_zberegty, Qt::LeftButton); },
                                           [] { return std::optional<QString>(reports::loadPartsOrder().notes); });
                         }});
        // A model typed instead of chosen is never looked up as typed.
        m_fields.insert(u"new product/VAEdit2"_s,
                        {u"Модель"_s, 0, false, {u"Оберіть модель зі списку"_s}, [](const QString &text) {
                             counter::TNewProductF w(u"35678945"_s, {});
                             w.show();
                             paste(w.e_brend, u"Nokia"_s);
                             paste(w.VAEdit2, text);
                             return around([&] { w.Accept(); });
                         }});
        // ApplyEditor is called after the paste and before Accept.
        m_fields.insert(u"new product/e_brend"_s,
                        {u"Виробник"_s, 0, false, {u"Оберіть модель зі списку"_s}, [](const QString &text) {
                             counter::TNewProductF w(u"35678945"_s, {});
                             w.show();
                             paste(w.e_brend, text);
                             w.e_brend->ApplyEditor();
                             return around([&] { w.Accept(); });
                         }});
        // The user's own password: stored, then the program ends.
        m_fields.insert(u"user info/e_new_p"_s,
                        {u"Новий пароль"_s, 30, true,
                         {u"Пароль успішно змінено\nПрограма завершить роботу.\nЗапустіть та авторизуйтесь знову"_s},
                         [this](const QString &text) {
                             // The recorder stays alive through ChangePassword, because the
                             // expected message says the program ends after a successful change.
                             rp::test::TerminationRecorder terminations;
                             TUserInfoForm w;
                             w.FillFromUserContext();
                             w.show();
                             paste(w.e_new_p, text);
                             paste(w.e_new_p2, text);
                             // The stored password is read from the test account's row as the
                             // owner.
                             return around([&] { w.ChangePassword(); }, [this] {
                                 return std::optional<QString>(
                                     rp::test::adminValue(u"select pass from region_user where id = :id"_s,
                                                          {{u"id"_s, m_account.id}})
                                         .toString());
                             });
                         },
                         30});
        // Saves of this field write to the accounts table, not to the default operations table.
        m_fields[u"user info/e_new_p"_s].table = u"region_user"_s;
        m_fields[u"parts portal/Memo1"_s].table.clear();
    }

private slots:
    // Order matters: the account is created and logged in before addFields, which reads the user's
    // name from the session.
    void initTestCase()
    {
        // The standard paths are switched to their test locations, so the parts order file used by
        // the tests does not touch a real one.
        QStandardPaths::setTestModeEnabled(true);
        setPauseScale(0);
        m_rows.emplace();
        m_account = rp::test::makeAccount(u"Пароль-1"_s);
        rp::counter::test::loginAs(m_account.login, m_account.password);
        addFields();
    }

    // The connection is closed only after the rows of this run are released.
    void cleanupTestCase()
    {
        QFile::remove(reports::partsOrderFile());
        m_rows.reset();
        db::Connection::main().close();
    }

    // Every field paired with every text, named like "intake/e_client: apostrophe". QMap iterates
    // in key order, so the rows come sorted by field name.
    void everyText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        for (auto f = m_fields.cbegin(); f != m_fields.cend(); ++f)
            for (const auto &[name, text] : inputs())
                QTest::addRow("%s: %s", qPrintable(f.key()), name) << f.key() << text;
    }
    void everyText()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        // The key always exists, since the data rows are built from m_fields itself.
        const Field &f = m_fields[field];
        // What the field holds of the text pasted into it.
        const QString text = f.holds > 0 ? typed.left(f.holds) : typed;
        rp::test::MessageRecorder messages;
        m_previews.reset();
        const Attempt a = f.enter(typed);
        // A failure inside enter only leaves that helper, and this stops the row there.
        if (QTest::currentTestFailed())
            return;
        // A text that fits is expected to be stored; one that does not is expected to be refused.
        const bool fits = f.maxLength < 0 || counter::fitsColumn(text, f.maxLength);
        // Used only as the failure message, listing the rows that changed.
        const QString changed = a.changes.summary().join(u", "_s);

        if (!f.stores) {
            // A search or a lookup: it answers, it never fails and never writes.
            for (const QString &m : messages.texts())
                QVERIFY2(f.answers.contains(m), qPrintable(m));
            QVERIFY2(a.changes.rows.isEmpty(), qPrintable(changed));
            // Where the search compares texts, it finds the one typed, as typed.
            if (f.maxLength > 0 && fits)
                QCOMPARE(a.stored, std::optional<QString>(text));
            return;
        }
        if (fits) {
            // For most fields the answers list is empty, so a save that fits must show no message
            // at all.
            QCOMPARE(messages.texts(), f.answers);
            QVERIFY(a.stored.has_value());
            // Lengths are compared before the content, and the content with QVERIFY, so a failure
            // on a 10000-character text reports the lengths instead of printing both texts.
            QCOMPARE(a.stored->size(), text.size());
            QVERIFY(*a.stored == text);
            // One row of the window's table and nothing else.
            QCOMPARE(a.changes.rows.size(), f.table.isEmpty() ? 0 : 1);
            for (const rp::test::RowChange &c : a.changes.rows)
                QCOMPARE(c.table, f.table);
            return;
        }
        // Refused before sending: one message naming the field, nothing written.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().startsWith(u"Поле «"_s + f.caption + u"» "_s),
                 qPrintable(messages.texts().first()));
        QVERIFY2(a.changes.rows.isEmpty(), qPrintable(changed));
    }
};

// QTEST_MAIN creates a full application object, which the windows need.
QTEST_MAIN(TstTextFields)
#include "tst_textfields.moc"
