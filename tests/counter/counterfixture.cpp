/*
 * Gives the counter's tests a logged-in user, a register the windows can find, rows written as the
 * owner, captured previews and keys sent to the focused widget, all against a live server.
 * RowsOfThisRun notes each written table's largest id when it is built and deletes every row above
 * that id when it is destroyed, so it has to exist before the suite inserts anything. TestRegister
 * stands as the session's register link for as long as it lives, and its number search refills the
 * grid that windows read through ValueByName. Previews takes over the preview window's show
 * handler in the same scoped way.
 */
#include "tests/counter/counterfixture.h"

#include "counter/intakefields.h"
#include "db/connection.h"
#include "db/query.h"
#include "reports/engine/previewwindow.h"
#include "session/account.h"
#include "session/dictionaries.h"
#include "session/tableloader.h"
#include "session/usercontext.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace rp::counter::test {

// Lines before their lists, lists and intakes before the prefixes they name.
static const QStringList kWrittenTables{u"rahunok_detal"_s, u"operate"_s, u"imetable"_s, u"tovar_detal"_s};

RowsOfThisRun::RowsOfThisRun()
{
    // max(id) is coalesced to 0, so an empty table still gets an entry. Example: operate at 5120
    // keeps 5120, and rows from 5121 up then count as this run's.
    for (const QString &table : kWrittenTables)
        m_before.append({table, rp::test::adminValue(u"select coalesce(max(id), 0) from "_s + table).toLongLong()});
}

RowsOfThisRun::~RowsOfThisRun()
{
    // Deletion is by id alone, so it depends on new rows getting ids above the snapshot. Any row
    // above it is removed, whoever wrote it.
    for (const auto &[table, id] : m_before)
        rp::test::adminExec(u"delete from "_s + table + u" where id > :id"_s, {{u"id"_s, id}});
}

void loginAs(const QString &login, const QString &password)
{
    db::Connection &c = db::Connection::main();
    // The connection is opened only on the first login; later logins reuse it.
    if (!c.isOpen())
        c.open(rp::test::serverHost());
    c.resetForSearch();
    UserContext &uc = userContext();
    // The context is replaced as a whole, so nothing from an earlier login survives into the new
    // one.
    uc = UserContext();
    uc.PROGRAM_VERSION = kProgramVersion;
    // A wrong login or an inactive account ends the whole test process, not just one test.
    if (!session::loadAccount(login, password, uc))
        qFatal("No such active account");
    session::loadOwnClientRow(uc);
    // Dictionaries load last, after the account and its own client row are in the context.
    loadDictionaries();
}

// --- The register ------------------------------------------------------------------

TestRegister::TestRegister()
    : table(true)
{
    // Every column is added as a string column, in the set the counter windows read from the
    // register.
    for (const QString &c : {u"o"_s, u"status"_s, u"period"_s, u"n_nakl"_s, u"model"_s, u"imei"_s, u"serial"_s, u"sumav"_s,
                             u"prychyna"_s, u"suma"_s, u"suma2"_s, u"id"_s, u"region_user_out"_s, u"comment3"_s,
                             u"is_execv"_s, u"datar2"_s, u"data2v"_s, u"datav"_s, u"datar"_s, u"is_execr"_s, u"out_gar"_s,
                             u"is_gar"_s, u"is_proplat"_s, u"priyom_codr"_s, u"state"_s, u"commentr"_s, u"comment2r"_s,
                             u"pr"_s, u"pr2"_s, u"data"_s})
        table.Columns().Add(c, grid::vtString);
    // Only one TestRegister should live at a time. A second one replaces the link, and whichever
    // is destroyed first sets it to null.
    session::windowLinks().Register = this;
}

TestRegister::~TestRegister()
{
    session::windowLinks().Register = nullptr;
}

grid::TValue *TestRegister::ValueByName(const QString &column)
{
    // Always row 0, which this register treats as the selected operation.
    return table.ValueByName(column, 0);
}

bool TestRegister::HasSelection() const
{
    // True whenever the last search loaded at least one row.
    return table.RowCount() > 0;
}

void TestRegister::SearchByNumber(const QString &number)
{
    // The number is recorded before the query, so tests can check a search that found nothing.
    searches << number;
    db::Connection::main().resetForSearch();
    // Only intakes (opercode 1) of the logged-in user's own client are matched; the client is
    // found by name through the client table.
    db::Query q(u"select o.id, o.n_nakl, t.name as model, o.ime as imei, o.state, o.serial, o.data, o.datar, o.datav, "
                "o.is_gar, o.out_gar, o.sumav, o.suma2, o.suma, o.datar2, o.data2v, o.is_execr, o.is_execv, "
                "o.prychyna as pr, o.prychyna2 as pr2, o.comment3, o.is_proplat, o.region_user_out, o.priyom_codr, "
                "o.commentr, o.comment2r from operate o,tovar_list t where \n"
                "t.id=o.tovar_cod and o.opercode = 1  and o.client_name=(select name from client where\n"
                "id=:client) and o.n_nakl = :nakl order by o.n_nakl"_s);
    // Non-numeric text becomes 0 through toLongLong, so it searches for n_nakl = 0.
    q.bind(u"client"_s, userContext().CLIENT_COD.toLongLong()).bind(u"nakl"_s, number.toLongLong()).exec();
    // Rows are cleared first, so an empty result leaves HasSelection false.
    table.SetRowCount(0);
    session::loadTable(q, table);
}

// --- Rows written as the owner --------------------------------------------------------

qint64 freshNumber()
{
    // The generator advances on every call, so each call returns a number not yet taken, even if a
    // test never stores it.
    return rp::test::adminValue(u"select gen_id(priyom_gen, 1) from rdb$database"_s).toLongLong();
}

QString freshImei(const QString &prefix)
{
    // The counter is seeded once per process from the clock, so separate runs start at different
    // points.
    static qint64 serial = QDateTime::currentMSecsSinceEpoch() % 100000000;
    // Example: prefix "356789" leaves 8 digits for the counter, which makes a 14-digit body.
    const int digits = 14 - int(prefix.size());
    // The counter's last `digits` characters, zero-padded on the left. Example: counter 12345
    // becomes "00012346" after the increment.
    const QString body = prefix + QString::number(++serial).right(digits).rightJustified(digits, u'0');
    // The Luhn digit is appended as the fifteenth character.
    return body + QString::number(luhnDigit(body));
}

Stored insertOperation(const Operation &op)
{
    // A number of 0 takes a fresh one from the intake sequence.
    const qint64 number = op.number ? op.number : freshNumber();
    // An empty point becomes the user's NAME, and an invalid data becomes now. The same :data
    // value also fills dataprodag.
    QVariantMap b{
        {u"n_nakl"_s, number},
        {u"ime"_s, op.imei},
        {u"serial"_s, op.serial},
        {u"point"_s, op.point.isEmpty() ? userContext().NAME : op.point},
        {u"model"_s, op.model},
        {u"state"_s, op.state},
        {u"execr"_s, op.isExecr},
        {u"execv"_s, op.isExecv},
        {u"gar"_s, op.isGar},
        {u"proplat"_s, op.isProplat},
        {u"codr"_s, op.priyomCodr},
        {u"out"_s, op.regionUserOut},
        {u"sumav"_s, op.sumav},
        {u"suma2"_s, op.suma2},
        {u"data"_s, op.data.isValid() ? op.data : QDateTime::currentDateTime()},
        {u"comment"_s, op.comment},
        {u"comment2"_s, op.comment2},
        {u"comment3"_s, op.comment3},
        {u"comment4"_s, op.comment4},
        {u"commentr"_s, op.commentR},
        {u"comment2r"_s, op.comment2R},
        {u"msn"_s, op.msn},
    };
    // Columns and values must stay in step. point goes to client_name and model to tovar_cod;
    // opercode 1, region_user_in 1, edit_owner 1 and owner_list '1' are fixed.
    QString columns = u"opercode, n_nakl, ime, serial, client_name, tovar_cod, state, is_execr, is_execv, is_gar, "
                      "is_proplat, priyom_codr, region_user_out, sumav, suma2, data, comment, comment2, comment3, "
                      "comment4, commentr, comment2r, msn, dataprodag, region_user_in, edit_owner, owner_list"_s;
    QString values = u"1, :n_nakl, :ime, :serial, :point, :model, :state, :execr, :execv, :gar, :proplat, :codr, :out, "
                     ":sumav, :suma2, :data, :comment, :comment2, :comment3, :comment4, :commentr, :comment2r, :msn, "
                     ":data, 1, 1, '1'"_s;
    // An invalid issueDate leaves the column out, so the server's default applies. A valid but
    // null value, such as a null QDateTime, writes an explicit null.
    if (op.issueDate.isValid()) {
        columns += u", data2v_region"_s;
        values += op.issueDate.isNull() ? u", null"_s : u", :issued"_s;
        if (!op.issueDate.isNull())
            b.insert(u"issued"_s, op.issueDate);
    }
    // The returning clause gives the new row's id, and the caller gets both the id and the number.
    const qint64 id = rp::test::adminValue(u"insert into operate ("_s + columns + u") values ("_s + values
                                               + u") returning id"_s,
                                           b)
                          .toLongLong();
    return {id, number};
}

qint64 insertInvoice(const QList<qint64> &orders, bool confirmed)
{
    // Invoices take their numbers from their own generator, separate from the intake numbers.
    const qint64 number = rp::test::adminValue(u"select gen_id(rahunok_nakl_gen, 1) from rdb$database"_s).toLongLong();
    // The invoice is an operate row with opercode 6; confirmed sets is_execv to 1.
    const qint64 id = rp::test::adminValue(
                          u"insert into operate (opercode, optype, n_nakl, region_user_in, is_execv, is_execr, "
                          "client_name, tovar_cod, data, state) values (6, 0, :n, 0, :v, 1, :point, 0, "
                          "current_timestamp, 0) returning id"_s,
                          {{u"n"_s, number}, {u"v"_s, confirmed ? 1 : 0}, {u"point"_s, userContext().NAME}})
                          .toLongLong();
    // Each line links to the invoice by its row id (relcod) and to the order by its number. An
    // empty list gives an invoice with no lines.
    for (qint64 order : orders)
        rp::test::adminExec(u"insert into rahunok_detal (tovar_name, n_nakl, relcod, cina) values ('Nokia 6300', :n, :r, 0)"_s,
                            {{u"n"_s, order}, {u"r"_s, id}});
    // Returns the invoice number, not its row id.
    return number;
}

QVariantMap operationRow(qint64 id)
{
    db::Connection &c = db::Connection::main();
    c.resetForSearch();
    // No matching row leaves the map empty.
    db::Query q(u"select * from operate where id = :id"_s);
    q.bind(u"id"_s, id).exec();
    QVariantMap row;
    if (q.next())
        for (int i = 0; i < q.columnCount(); ++i)
            row.insert(q.columnName(i).toUpper(), q.value(i));
    // The query is closed and the connection reset before returning, so later reads on the main
    // connection start clean.
    q.close();
    c.resetForSearch();
    return row;
}

qint64 operationCount(const QString &countStatement, const QVariantMap &binds)
{
    // Takes the first column of the statement's first row as the count.
    return rp::test::adminValue(countStatement, binds).toLongLong();
}

// --- Windows ------------------------------------------------------------------------

Previews::Previews()
{
    // Only the last report is kept; count tells how many previews were shown.
    report::PreviewWindow::setShowHandler([this](report::PreviewWindow &w) {
        shown = w.report();
        ++count;
    });
}

Previews::~Previews()
{
    // Clearing the handler ends the capture, so previews shown later are no longer recorded here.
    report::PreviewWindow::setShowHandler({});
}

void Previews::reset()
{
    shown = {};
    count = 0;
}

void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    // If the window never becomes active, this only warns and the test goes on.
    if (!QTest::qWaitForWindowActive(window))
        qWarning("The window did not become active");
}

// --- Keys ------------------------------------------------------------------------------

static QWidget *keyTarget()
{
    // An open popup gets keys first: its focus widget if it has one, otherwise the popup itself.
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    // May be null when nothing has focus; callers check for that.
    return QApplication::focusWidget();
}

void typeText(const QString &text)
{
    for (QChar ch : text) {
        // The target is looked up again for each character, since a keystroke can open a popup or
        // move the focus.
        QWidget *target = keyTarget();
        if (!target)
            qFatal("No widget has the keyboard focus");
        // Key_unknown with the character as text delivers any character, Cyrillic included, with
        // no key code to map.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = keyTarget();
    // No focused widget ends the test process rather than sending the key nowhere.
    if (!target)
        qFatal("No widget has the keyboard focus");
    QTest::keyClick(target, key, modifiers);
}

void typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus(Qt::OtherFocusReason);
    // Events are processed so the focus change takes effect before the first key.
    QApplication::processEvents();
    typeText(text);
}

} // namespace rp::counter::test
