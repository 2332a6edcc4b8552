/*
 * Looks up device models, stores new intake rows in OPERATE, lists a device's earlier orders, and
 * loads and rewrites one intake for the edit window. Each class holds prepared statements on one
 * db::Connection; each call binds, executes, reads and closes them, so the same object serves
 * repeated calls. IntakeSaver::Save works in a fixed order: reset the connection for search,
 * collect the additional fields, run the required-field check, test the texts against their column
 * widths, run the duplicate test and history when printing automatically, then insert once in a
 * write transaction. Keys that fail fitsColumn return an empty result without running a query.
 */
#include "counter/intakestore.h"

#include "counter/storedtext.h"
#include "db/server.h"
#include "db/writetransaction.h"
#include "grid/addfields.h"
#include "grid/memorygrid.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "session/dictionaries.h"
#include "session/operationstatus.h"
#include "session/tableloader.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

// An invalid QVariant; the insert's value list uses it for every column that gets no value.
QVariant null()
{
    return QVariant();
}

// Numbers the program holds as text (the user's ids, the order number):
// their integer, 0 for an empty or unreadable text.
qint64 integerOf(const QString &text)
{
    // The text is trimmed before parsing: " 42 " gives 42, while "" and "12a" both give 0.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The lookup statement of both windows; the edit names its columns.
const QString kLookup = u"select tl.name as tlname,tm.name as tmname,tt.name as ttname from tovar_list tl,tovar_model tm, "
                        "tovar_type tt where tt.id=tl.type_cod and tm.id=tl.model_cod and tl.id=(select tovar_cod from "
                        "imetable where ime = :ime)"_s;

// The 94 columns of the intake row, in the order the network's programs
// expect them.
const QString kInsert =
    u"INSERT INTO OPERATE (ID,DATA, DATA2, OPERCODE,\n"
    "N_NAKL, N_NAKL2, TOVAR_COD, IME, SERIAL, CLIENT_NAME, PRIYOM_COD,\n"
    "PRIYOM_COD2, CREATE_DATA, CREATOR_NAME, LAST_UPDATE, LAST_USER_NAME,\n"
    "IS_GAR, SUMA, SUMA2, CAHE, COMMENT, COMMENT2, COMMENT3, COMMENT4,\n"
    "IS_EXEC, KILKIST, IS_PIDPYS, PIDPYS_NAME, PIDPYS_DATA, KURS, MSN, \n"
    "DATACREATE, DATAPRODAG, CUSTCOMPL_COD, PROBLEM_COD, PROBLEM_COD2, \n"
    "REPAIR_COD, REPAIR_COD2, WORKTIME, MOTOROLA1, MOTOROLA2, FAILURE_COD, \n"
    "ROBOTA, REPAIRTYPE, SKLAD_COD, BG_COD, AB_COD, IS_PROPLAT, IS_CONFIRM, \n"
    "IS_WAIT, IS_IMPORT, OUT_GAR, PRYCHYNA, PRYCHYNA2, DATAR, DATAR2, IMER, \n"
    "SERIALR, PRIYOM_CODR, IS_EXECR, MSNR, STATE, COMMENTR, COMMENT2R, DATAV,\n"
    "DATA2V, PRIYOM_CODV, COMMENTV, COMMENT2V, IS_EXECV, PRYCHYNAV, \n"
    "LAST_UPDATER, LAST_UPDATEV, LAST_USER_NAMER, LAST_USER_NAMEV, SUMAV, \n"
    "VIDDIL_COD, IS_BLOCK, BLOCK_USER, BLOCK_DATA, ICHANGE, CH_COUNT, \n"
    "CH_BLOCK_COUNT, CARTKA_COD, N_RAH, IS_TERM, SUM_TERM, DIAGNOZ_TIME, \n"
    "REMONT_TIME, POVTOR_STATUS, REGION_USER_OUT, REGION_USER_IN,EDIT_OWNER,OWNER_LIST) VALUES("_s;
// Must match the number of column names in kInsert and the size of the value list in Save, which
// asserts it.
constexpr int kInsertColumns = 94;

// Appends 94 comma-separated "?" marks and the closing parenthesis to kInsert, so Save binds
// values by position in kInsert's column order.
QString insertStatement()
{
    QStringList marks;
    for (int i = 0; i < kInsertColumns; ++i)
        marks << u"?"_s;
    return kInsert + marks.join(u',') + u")"_s;
}

// The manufacture date the intake records: the window never changes it.
const QDateTime kDataCreate(QDate(1980, 1, 1), QTime(0, 0));

// Every field the intake stores as text, with the caption the user knows it by.
QList<StoredText> intakeTexts(const IntakeFields &f)
{
    // Save and editTexts test these entries with storedTextProblem before any write. Each entry
    // pairs the caption shown to the user with the value in its stored form and its column width.
    // Notes and condition go through toStoredLines and the completeness list through
    // completenessText, the same forms Save and Update send.
    return {
        {u"IMEI"_s, f.imei, width::Ime},
        {u"Serial"_s, f.serial, width::Serial},
        {u"MSN"_s, f.msn, width::Msn},
        {u"АБ код"_s, f.abCod, width::AbCod},
        {u"БЖ код"_s, f.bgCod, width::BgCod},
        {u"Клієнт"_s, f.pointName, width::ClientName},
        {u"Примітки"_s, toStoredLines(f.notes), width::Comment},
        {u"Стан пристрою"_s, toStoredLines(f.condition), width::Comment2},
        {u"Комплектність"_s, completenessText(f.complect), width::Comment3},
        // The additional fields go into one column: each is named for its
        // characters and for a length no column could hold, the whole for
        // its length together (below).
        {u"Клієнт"_s, f.client, width::Comment4},
        {u"Телефон"_s, f.telefon, width::Comment4},
        {u"Адреса"_s, f.adres, width::Comment4},
        {u"Заявлена несправність"_s, f.nespravnist, width::Comment4},
        {u"Побажання замовника"_s, f.pobazanya, width::Comment4},
        {u"Вартість виробу"_s, f.vartist, width::Comment4},
        {u"Фірма продавець"_s, f.firma, width::Comment4},
        {u"Адреса фірми"_s, f.firmaAdres, width::Comment4},
        {u"Місто фірми"_s, f.firmaTown, width::Comment4},
        {u"Телефон фірми"_s, f.firmaTelefon, width::Comment4},
        {u"e-mail"_s, f.mail, width::Comment4},
        {u"fax"_s, f.fax, width::Comment4},
        {u"Код умови+симптому"_s, f.whenSimpt, width::Comment4},
    };
}

const QString kAddFieldsCaption = u"Додаткова інформація для друку"_s;

} // namespace

// Takes the next PRIYOM_GEN value in its own write transaction and commits at once, apart from any
// later save.
qint64 takeIntakeNumber(db::Connection &connection)
{
    db::WriteTransaction write(connection);
    const qint64 n = db::nextNumber(connection, u"PRIYOM_GEN"_s);
    write.commit();
    return n;
}

// --- IMEI lookup ---------------------------------------------------------

ImeiLookup::ImeiLookup(db::Connection &connection)
    : m_query(connection, kLookup)
{
}

// Looks up only the first length characters: for "123456789012345" and length 6 the key is
// "123456". Only the first row found is used.
std::optional<ImeiModel> ImeiLookup::Find(const QString &imei, int length)
{
    const QString prefix = imei.left(length);
    // A prefix the code page cannot hold is in no row.
    if (!fitsColumn(prefix, 20))
        return std::nullopt;
    // The prefix is bound to the :ime parameter of the subquery on imetable, which picks the
    // tovar_list row whose names are returned.
    m_query.bind(u"ime"_s, prefix).exec();
    std::optional<ImeiModel> found;
    if (m_query.next())
        found = ImeiModel{m_query.textAt(0), m_query.textAt(1), m_query.textAt(2)};
    // Closing after each read lets the same prepared statement be bound again on the next call.
    m_query.close();
    return found;
}

// Tries the 6-character prefix first and falls back to 8 characters only when 6 finds nothing, so
// a 6-character match always wins.
std::optional<ImeiModel> ImeiLookup::FindForIntake(const QString &imei)
{
    if (auto m = Find(imei, 6))
        return m;
    return Find(imei, 8);
}

// --- Models ----------------------------------------------------------------

ManufacturerModels::ManufacturerModels(db::Connection &connection)
    : m_query(connection, u"select name from tovar_list where model_cod=(select id from tovar_model where name=:name) "
                          "order by name"_s)
{
}

// Returns the manufacturer's model names in name order, as the statement sorts them. A name wider
// than width::ManufacturerName gives an empty list without a query.
QStringList ManufacturerModels::Names(const QString &manufacturer)
{
    QStringList names;
    if (!fitsColumn(manufacturer, width::ManufacturerName))
        return names;
    m_query.bind(u"name"_s, manufacturer).exec();
    while (m_query.next())
        names << m_query.textAt(0);
    m_query.close();
    return names;
}

ModelIdQuery::ModelIdQuery(db::Connection &connection)
    : m_query(connection, u"select id from tovar_list where name=:name"_s)
{
}

// An empty or too-long name gives no id without a query; otherwise the id comes from the first
// tovar_list row with that exact name.
std::optional<qint64> ModelIdQuery::Find(const QString &name)
{
    if (name.isEmpty() || !fitsColumn(name, width::ModelName))
        return std::nullopt;
    m_query.bind(u"name"_s, name).exec();
    std::optional<qint64> id;
    if (m_query.next())
        id = m_query.int64At(0);
    m_query.close();
    return id;
}

// Answers from the in-memory ModelDict instead of the database. A missing "name" column or a name
// that Locate cannot find gives row -1 and no result. An empty name gives no result even when
// Locate finds a row.
std::optional<qint64> modelIdInDictionary(const QString &name)
{
    grid::TMemoryGrid &models = ModelDict();
    grid::TMemoryGridColumn *names = models.Columns().ColumnByName(u"name"_s);
    const int row = names ? names->Locate(name) : -1;
    if (row < 0 || name.isEmpty())
        return std::nullopt;
    return models.ValueByName(u"id"_s, row)->AsInt64();
}

// --- The save ----------------------------------------------------------------

QString duplicateQuestion(const QString &imei, qint64 number, const QString &date)
{
    // The line breaks of this question are LF CR, as the network's other
    // programs show it.
    const QString br = u"\n\r"_s;
    // Builds the question from the IMEI, the number and the date text joined by LF CR breaks,
    // ending with the offer to open the earlier order.
    return u"Увага!!! Замовлення з IMEI : "_s + imei + u" вже існує!"_s + br + u"№:"_s + QString::number(number)
           + u" від "_s + date + br + u"Ви неможете добавити новий ремонт."_s + br
           + u"Відредагуйте попереднє замовлення."_s + br + u"Відкрити для редагування?"_s;
}

QString ownerList(qint64 dbCod)
{
    // Database code 1 gives "1", and any other code is added after it: 5 gives "1 5".
    return dbCod == 1 ? u"1"_s : u"1 "_s + QString::number(dbCod);
}

// All five statements are prepared once here on the one connection, and each call rebinds them.
IntakeSaver::IntakeSaver(db::Connection &connection)
    : m_connection(connection)
    , m_modelId(connection)
    , m_count(connection, u"select count(n_nakl) from operate where opercode=1 and state=0 and ime=:ime"_s)
    , m_open(connection, u"select n_nakl,data from operate where opercode=1 and state=0 and ime=:ime"_s)
    , m_history(connection, u"select n_nakl,priyom_codr from operate where ime=:ime"_s)
    , m_insert(connection, insertStatement())
{
}

// Fills modelId through the reference, so Save can reuse the id the check found. checkRequired is
// told whether the model name resolved.
QStringList IntakeSaver::Check(const IntakeFields &fields, std::optional<qint64> &modelId)
{
    modelId = m_modelId.Find(fields.model);
    return checkRequired(fields, modelId.has_value(), CheckKind::Intake);
}

// Counts open intakes (opercode 1, state 0) with this IMEI. The second statement runs only when
// the count is positive and the caller passed a number or a date pointer. It fills these from the
// first row it returns. Either pointer may be null, and both are left untouched when that row is
// missing.
qint64 IntakeSaver::OpenIntakes(const QString &imei, qint64 *number, QString *date)
{
    m_count.bind(u"ime"_s, imei).exec();
    const qint64 count = m_count.next() ? m_count.int64At(0) : 0;
    m_count.close();
    if (count > 0 && (number || date)) {
        m_open.bind(u"ime"_s, imei).exec();
        if (m_open.next()) {
            if (number)
                *number = m_open.int64At(0);
            if (date)
                *date = Formats::dateTimeToText(m_open.dateTime(u"DATA"_s));
        }
        m_open.close();
    }
    return count;
}

// Every OPERATE row with this IMEI counts here, whatever its opercode or state. Each line is
// "number name", with the name of the engineer whose id is in priyom_codr.
QStringList IntakeSaver::RepeatHistory(const QString &imei)
{
    // Read in place, without the table's shared value handles: the load
    // tool saves from several connections at once.
    grid::TMemoryGrid &engineers = EngineerDict();
    grid::TMemoryGridColumn *ids = engineers.Columns().ColumnByName(u"id"_s);
    grid::TMemoryGridColumn *names = engineers.Columns().ColumnByName(u"name"_s);
    QStringList lines;
    m_history.bind(u"ime"_s, imei).exec();
    while (m_history.next()) {
        const qint64 number = m_history.int64At(0);
        // IndexFind matches the priyom_codr id in EngineerDict. An unknown id or a missing column
        // gives an empty name, so the line reads "123 " with a trailing space.
        const int row = ids && names ? ids->IndexFind(m_history.int64At(1)) : -1;
        const QString name = row >= 0 ? names->StringRef(row) : QString();
        lines << QString::number(number) + u' ' + name;
    }
    m_history.close();
    return lines;
}

SaveOutcome IntakeSaver::Save(const IntakeFields &f, grid::TAddFields &addFields, bool autoPrint,
                              const UserContext &uc, const QDateTime &now)
{
    // The outcome kinds come in order of the steps: CheckFailed, then Refused, Duplicate, Refused
    // again for the notes, and Saved.
    SaveOutcome out;
    // The duplicate test and the history must see what other points have
    // stored since this window opened.
    m_connection.resetForSearch();
    // The additional fields are collected first, as the check's first steps.
    collectAddFields(addFields, f);

    std::optional<qint64> modelId;
    out.checkLines = Check(f, modelId);
    if (!checkPassed(out.checkLines)) {
        out.kind = SaveOutcome::CheckFailed;
        return out;
    }
    // Passing the check is taken to mean the model name resolved to an id.
    out.modelId = *modelId;

    // Texts are tested before any of them is sent.
    QList<StoredText> texts = intakeTexts(f);
    out.problem = storedTextProblem(texts);
    // The additional-fields text is tested only after every other intake text passes. It is tested
    // as one joined string against width::Comment4.
    if (out.problem.isEmpty())
        out.problem = storedTextProblem({{kAddFieldsCaption, addFields.Text(), width::Comment4}});
    if (!out.problem.isEmpty()) {
        out.kind = SaveOutcome::Refused;
        return out;
    }

    QStringList added;
    // The duplicate test and the repeat history run only with automatic printing. Otherwise only
    // the version line is added to the notes.
    if (autoPrint) {
        if (OpenIntakes(f.imei, &out.duplicateNumber, &out.duplicateDate) > 0) {
            out.kind = SaveOutcome::Duplicate;
            return out;
        }
        added = RepeatHistory(f.imei);
    }
    // The program version line always comes after any history lines.
    added << u"RPortal.v"_s + uc.PROGRAM_VERSION;
    out.notesSent = appendLines(toStoredLines(f.notes), added);
    // The notes are tested again because the added lines can push them past width::Comment even
    // when the user's notes fit.
    out.problem = storedTextProblem({{u"Примітки"_s, out.notesSent, width::Comment}});
    if (!out.problem.isEmpty()) {
        out.kind = SaveOutcome::Refused;
        return out;
    }

    // Values follow kInsert's column order, as the trailing column ranges mark. DATA and
    // CREATE_DATA both get now, and ID is sent as 0. PRIYOM_COD comes from the user's client id,
    // and REGION_USER_IN from the user's own id.
    const QVariantList values{
        0, now, null(), session::opercode::Intake,                                        // ID … OPERCODE
        integerOf(f.orderNumber), null(), out.modelId, f.imei, f.serial, f.pointName,       // … CLIENT_NAME
        integerOf(uc.USER_CLIENT_ID), 0, now, m_connection.user(), null(), null(),         // PRIYOM_COD … LAST_USER_NAME
        warrantyCode(f.warranty), 0.0, 0.0, paymentCode(f.payment),                         // IS_GAR … CAHE
        out.notesSent, toStoredLines(f.condition), completenessText(f.complect), addFields.Text(),
        0, 0, 0, null(), null(), 1.0, f.msn,                                                // IS_EXEC … MSN
        kDataCreate, f.saleDate, 0, 0, 0,                                                   // DATACREATE … PROBLEM_COD2
        0, 0, 0, 0, 0, 0,                                                                   // REPAIR_COD … FAILURE_COD
        0, 0, 0, f.bgCod, f.abCod, 0, 0,                                                    // ROBOTA … IS_CONFIRM
        0, 0, 0, 0, 0, null(), null(), null(),                                              // IS_WAIT … IMER
        null(), 0, session::repair::Diagnosis, null(), session::stage::Intake, null(), null(), null(), // SERIALR … DATAV
        null(), 0, null(), null(), 0, 0,                                                    // DATA2V … PRYCHYNAV
        null(), null(), null(), null(), 0.0,                                                // LAST_UPDATER … SUMAV
        1, 0, null(), null(), 0, 1,                                                         // VIDDIL_COD … CH_COUNT
        0, null(), null(), 0, 0.0, 0,                                                       // CH_BLOCK_COUNT … DIAGNOZ_TIME
        0, 0, 0, integerOf(uc.ID), uc.DB_COD, ownerList(uc.DB_COD),                         // REMONT_TIME … OWNER_LIST
    };
    // Only checked in debug builds; a release build with a wrong count would bind past or short of
    // the 94 marks.
    Q_ASSERT(values.size() == kInsertColumns);

    // The insert runs inside one write transaction, committed right after exec.
    db::WriteTransaction write(m_connection);
    for (int i = 0; i < values.size(); ++i)
        m_insert.bind(i, values[i]);
    m_insert.exec();
    write.commit();
    out.kind = SaveOutcome::Saved;
    return out;
}

// --- Device history ------------------------------------------------------------

DeviceHistory::DeviceHistory(db::Connection &connection)
    : m_connection(connection)
    , m_query(connection,
              u"select o.n_nakl, o.client_name as point, o.data, o.state, o.datar, o.datav, o.data2v_region, "
              "o.region_user_out, case when o.ime = :ime then 1 else 0 end as by_imei, "
              "case when o.serial = :serial then 1 else 0 end as by_serial "
              "from operate o where o.opercode = 1 and (o.ime = :ime or o.serial = :serial) "
              "order by case when o.state = 0 and o.ime = :ime then 0 else 1 end, o.data desc"_s)
{
}

// The first six columns are for display, and Load fills them for each row. The other seven take
// the statement's raw columns that Load reads to build them.
void DeviceHistory::AddColumns(grid::TMemoryGrid &t)
{
    using namespace rp::grid;
    t.Columns().Add(u"n_nakl"_s, vtInt64);
    t.Columns().Add(u"point"_s, vtString);
    t.Columns().Add(u"data"_s, vtDate);
    t.Columns().Add(u"stage"_s, vtString);
    t.Columns().Add(u"matched"_s, vtString);
    t.Columns().Add(u"open"_s, vtInteger);
    // Read from the statement, shown through the columns above.
    t.Columns().Add(u"state"_s, vtInteger);
    t.Columns().Add(u"datar"_s, vtDate);
    t.Columns().Add(u"datav"_s, vtDate);
    t.Columns().Add(u"data2v_region"_s, vtDate);
    t.Columns().Add(u"region_user_out"_s, vtInteger);
    t.Columns().Add(u"by_imei"_s, vtInteger);
    t.Columns().Add(u"by_serial"_s, vtInteger);
}

// The grid is emptied first, so a call with no usable key leaves it empty and returns 0.
int DeviceHistory::Load(const QString &imei, const QString &serial, grid::TMemoryGrid &t)
{
    t.SetRowCount(0);
    // An empty value, or one no row can hold, matches nothing.
    auto key = [](const QString &v, int width) { return v.isEmpty() || !fitsColumn(v, width) ? QVariant() : QVariant(v); };
    const QVariant ime = key(imei, width::Ime);
    const QVariant ser = key(serial, width::Serial);
    if (ime.isNull() && ser.isNull())
        return 0;
    // Lists open intakes with this IMEI first, then the other rows newest first, as the
    // statement's ORDER BY sets.
    m_connection.resetForSearch();
    m_query.bind(u"ime"_s, ime).bind(u"serial"_s, ser).exec();
    const int rows = session::loadTable(m_query, t);
    for (int r = 0; r < rows; ++r) {
        const int state = t.ValueByName(u"state"_s, r)->AsInteger();
        // The stage in the status model's words, with the date it was reached.
        QString stage = session::stageText(state);
        // The date shown depends on the stage: the Repair stage shows datar, the Issue stage
        // datav, and any other stage data. A positive region_user_out overrides both with the
        // handed-out text and data2v_region.
        QString when = state == session::stage::Repair  ? u"datar"_s
                       : state == session::stage::Issue ? u"datav"_s
                                                         : u"data"_s;
        if (t.ValueByName(u"region_user_out"_s, r)->AsInteger() > 0) {
            stage = session::handedOutText();
            when = u"data2v_region"_s;
        }
        // AsDate gives a day serial. Values below 1 are taken as no date, so the stage text then
        // goes without a date.
        const double serial = t.ValueByName(when, r)->AsDate();
        if (serial >= 1)
            stage += u' ' + Formats::dateToText(fromDaySerial(serial).date());
        t.ValueByName(u"stage"_s, r)->SetAsString(stage);
        const bool byImei = t.ValueByName(u"by_imei"_s, r)->AsInteger() == 1;
        const bool bySerial = t.ValueByName(u"by_serial"_s, r)->AsInteger() == 1;
        // by_imei and by_serial come from the statement's CASE columns. A row matched by both keys
        // shows "IMEI, Serial".
        t.ValueByName(u"matched"_s, r)->SetAsString(byImei && bySerial ? u"IMEI, Serial"_s : byImei ? u"IMEI"_s : u"Serial"_s);
        // Only an IMEI match still at the intake stage is flagged as open; a serial-only match
        // never is.
        t.ValueByName(u"open"_s, r)->SetAsInteger(byImei && state == session::stage::Intake ? 1 : 0);
    }
    return rows;
}

// --- The edit ---------------------------------------------------------------------

QString pointName(const QString &clientCod, db::Connection &connection)
{
    // Prepares the statement on every call. A client code that is not a number binds id 0, and no
    // matching row gives an empty name.
    db::Query q(connection, u"select name from client where id=:id"_s);
    q.bind(u"id"_s, integerOf(clientCod)).exec();
    const QString name = q.next() ? q.textAt(0) : QString();
    q.close();
    return name;
}

QString operationNotFoundText()
{
    return u"Замовлення не знайдено. Повторіть пошук у реєстрі."_s;
}

IntakeEditStore::IntakeEditStore(db::Connection &connection)
    : m_connection(connection)
    , m_load(connection, u"select serial,ab_cod,bg_cod,DATAPRODAG,comment,comment2,comment3,comment4,msn,"
                         "n_nakl,data,ime,is_gar from operate where id = :id"_s)
    , m_update(connection, u"update operate set\n"
                           "ime=:ime\n"
                           ",tovar_cod=:tovar_cod\n"
                           ",is_gar=:is_gar\n"
                           ",serial=:serial\n"
                           ",msn=:msn\n"
                           ",dataprodag=:dataprodag\n"
                           ",comment3=:comment3\n"
                           ",comment2=:comment2\n"
                           ",comment=:comment\n"
                           ",ab_cod=:ab_cod\n"
                           ",bg_cod=:bg_cod\n"
                           ",comment4=:COM4\n"
                           "where id=:id"_s)
{
}

// Gives no result when no row has this id. Columns are read by their upper-case names, as the
// connection reports them.
std::optional<StoredIntake> IntakeEditStore::Load(qint64 id)
{
    // The row as it is now, whatever the register's search saw.
    m_connection.resetForSearch();
    m_load.bind(u"id"_s, id).exec();
    std::optional<StoredIntake> s;
    if (m_load.next()) {
        StoredIntake r;
        r.id = id;
        r.serial = m_load.text(u"SERIAL"_s);
        r.abCod = m_load.text(u"AB_COD"_s);
        r.bgCod = m_load.text(u"BG_COD"_s);
        r.saleDate = m_load.dateTime(u"DATAPRODAG"_s);
        r.comment = m_load.text(u"COMMENT"_s);
        r.comment2 = m_load.text(u"COMMENT2"_s);
        r.comment3 = m_load.text(u"COMMENT3"_s);
        r.comment4 = m_load.text(u"COMMENT4"_s);
        r.msn = m_load.text(u"MSN"_s);
        r.number = m_load.integer(u"N_NAKL"_s);
        r.data = m_load.dateTime(u"DATA"_s);
        r.imei = m_load.text(u"IME"_s);
        r.isGar = int(m_load.integer(u"IS_GAR"_s));
        s = r;
    }
    m_load.close();
    return s;
}

// Returns the number of rows changed and commits only when it is positive. With 0 the caller can
// tell that the row no longer exists.
int IntakeEditStore::Update(qint64 id, const IntakeFields &f, qint64 modelId, const QString &comment4)
{
    // A transaction begun before someone else changed the row would refuse
    // the update as a conflict; the edit writes over the row as it is now.
    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    m_update.bind(u"ime"_s, f.imei)
        .bind(u"tovar_cod"_s, modelId)
        .bind(u"is_gar"_s, warrantyCode(f.warranty))
        .bind(u"serial"_s, f.serial)
        .bind(u"msn"_s, f.msn)
        .bind(u"dataprodag"_s, f.saleDate.isValid() ? QVariant(QDateTime(f.saleDate.date(), QTime(0, 0))) : QVariant())
        .bind(u"comment3"_s, completenessText(f.complect))
        .bind(u"comment2"_s, toStoredLines(f.condition))
        .bind(u"comment"_s, toStoredLines(f.notes))
        .bind(u"ab_cod"_s, f.abCod)
        .bind(u"bg_cod"_s, f.bgCod)
        .bind(u"COM4"_s, comment4)
        .bind(u"id"_s, id)
        .exec();
    const int changed = m_update.rowsAffected();
    if (changed > 0)
        write.commit();
    return changed;
}

// Adds the stored additional-fields text to the intake texts, so the edit tests it in the same
// pass as the others. Save, by contrast, tests it only after the other texts pass.
QList<StoredText> editTexts(const IntakeFields &f, const QString &comment4)
{
    QList<StoredText> texts = intakeTexts(f);
    texts << StoredText{kAddFieldsCaption, comment4, width::Comment4};
    return texts;
}

} // namespace rp::counter
