#pragma once

// The statements of the intake and intake edit windows, beside them and
// without widgets: numbering, the IMEI lookup, the models of a manufacturer,
// the save of a new intake (check to commit), the device's history, and the
// edit's read and update. Each class prepares its statements once on the
// connection it is given and runs them as often as asked, so a window, a
// benchmark or the load tool (several connections at once) use the same code.

#include "counter/intakefields.h"
#include "counter/storedtext.h"
#include "db/connection.h"
#include "db/query.h"
#include "session/usercontext.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace rp::grid {
class TAddFields;
class TMemoryGrid;
}

namespace rp::counter {

// The widths of OPERATE's text columns that the counter windows write.
namespace width {
inline constexpr int Ime = 30;
inline constexpr int Serial = 50;
inline constexpr int ClientName = 150;
inline constexpr int Comment = 4000;
inline constexpr int Comment2 = 2000;
inline constexpr int Comment3 = 2000;
inline constexpr int Comment4 = 8000;
inline constexpr int Msn = 50;
inline constexpr int BgCod = 30;
inline constexpr int AbCod = 30;
inline constexpr int CommentV = 2000;
inline constexpr int Comment2V = 2000;
inline constexpr int ModelName = 100;       // TOVAR_LIST.NAME
inline constexpr int ManufacturerName = 60; // TOVAR_MODEL.NAME
}

// The next intake number from PRIYOM_GEN, committed. Throws DbError when the
// server gives none.
qint64 takeIntakeNumber(db::Connection &connection = db::Connection::main());

// The model, manufacturer and type an IMEI prefix names.
struct ImeiModel
{
    QString model;
    QString manufacturer;
    QString type;
};

class ImeiLookup
{
public:
    explicit ImeiLookup(db::Connection &connection = db::Connection::main());
    // The model of the prefix made of the IMEI's first `length` characters.
    std::optional<ImeiModel> Find(const QString &imei, int length);
    // The intake's order: 6 characters, then 8.
    std::optional<ImeiModel> FindForIntake(const QString &imei);

private:
    db::Query m_query;
};

// The model names of a manufacturer, ordered by name.
class ManufacturerModels
{
public:
    explicit ManufacturerModels(db::Connection &connection = db::Connection::main());
    QStringList Names(const QString &manufacturer);

private:
    db::Query m_query;
};

// The TOVAR_LIST id of a model name: the first row the server returns.
class ModelIdQuery
{
public:
    explicit ModelIdQuery(db::Connection &connection = db::Connection::main());
    std::optional<qint64> Find(const QString &name);

private:
    db::Query m_query;
};

// What came of one press of "OK".
struct SaveOutcome
{
    enum Kind {
        Saved,       // inserted and committed
        CheckFailed, // required fields missing: checkLines
        Refused,     // a text that cannot be stored: problem
        Duplicate,   // an open intake of the IMEI exists: duplicateNumber, duplicateDate
    };
    Kind kind = CheckFailed;
    QStringList checkLines;
    QString problem;
    qint64 duplicateNumber = 0;
    QString duplicateDate;
    QString notesSent; // Saved: the notes as stored, with the added lines
    qint64 modelId = 0;
};

// The duplicate question of the "Автодрук" save.
QString duplicateQuestion(const QString &imei, qint64 number, const QString &date);

// The save of a new intake (OPERATE row, OPERCODE 1, STATE 0). With
// autoPrint it first refuses a second open intake of the IMEI and adds the
// device's earlier orders to the notes. The added lines go into the value
// sent only, so a try that fails adds nothing to the window's notes and a
// retry adds them once. `addFields` is the window's own list: the keys are
// written into it (in place on a retry) and its text becomes COMMENT4.
class IntakeSaver
{
public:
    explicit IntakeSaver(db::Connection &connection = db::Connection::main());

    SaveOutcome Save(const IntakeFields &fields, grid::TAddFields &addFields, bool autoPrint,
                     const UserContext &context, const QDateTime &now);

    // The steps on their own (the window and the tests use them).
    QStringList Check(const IntakeFields &fields, std::optional<qint64> &modelId);
    // Open intakes of the IMEI: their count, and the first one's number and date.
    qint64 OpenIntakes(const QString &imei, qint64 *number = nullptr, QString *date = nullptr);
    // One line per earlier operation of the IMEI: its number, a blank, the engineer.
    QStringList RepeatHistory(const QString &imei);

private:
    db::Connection &m_connection;
    ModelIdQuery m_modelId;
    db::Query m_count;
    db::Query m_open;
    db::Query m_history;
    db::Query m_insert;
};

// OWNER_LIST of a database code: "1" for 1, otherwise "1 " and the code.
QString ownerList(qint64 dbCod);

// The device's operations at every point, by IMEI and by serial (exact; an
// empty value matches nothing), into a table with the columns n_nakl, point,
// data, stage, matched, open (1 for an open intake matched by IMEI, which
// "Автодрук" refuses): open intakes first, then newest first.
class DeviceHistory
{
public:
    explicit DeviceHistory(db::Connection &connection = db::Connection::main());
    static void AddColumns(grid::TMemoryGrid &table);
    int Load(const QString &imei, const QString &serial, grid::TMemoryGrid &table);

private:
    db::Connection &m_connection;
    db::Query m_query;
};

// A stored intake as the edit window reads it.
struct StoredIntake
{
    qint64 id = 0;
    qint64 number = 0;
    QDateTime data;
    QString imei;
    int isGar = 0;
    QString serial;
    QString msn;
    QString abCod;
    QString bgCod;
    QDateTime saleDate;
    QString comment;
    QString comment2;
    QString comment3;
    QString comment4;
};

// The name of the user's point (CLIENT_COD), as the edit and issue windows show it.
QString pointName(const QString &clientCod, db::Connection &connection = db::Connection::main());

// The text shown when the register's row names no stored operation.
QString operationNotFoundText();

// The intake edit's statements: the row read at open, the point's name, the
// update of exactly the edit's columns.
class IntakeEditStore
{
public:
    explicit IntakeEditStore(db::Connection &connection = db::Connection::main());
    std::optional<StoredIntake> Load(qint64 id);
    // Writes the corrections and commits; the number of rows changed (0 when
    // the row is gone, then nothing is committed).
    int Update(qint64 id, const IntakeFields &fields, qint64 modelId, const QString &comment4);

private:
    db::Connection &m_connection;
    db::Query m_load;
    db::Query m_update;
};

// The TOVAR_LIST id of a model text in the model dictionary (first match,
// letter case aside).
std::optional<qint64> modelIdInDictionary(const QString &name);

// The texts the edit stores, with the caption of each field: checked before
// the statement is sent.
QList<StoredText> editTexts(const IntakeFields &fields, const QString &comment4);

} // namespace rp::counter
