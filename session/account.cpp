/*
 * Runs the login, update-check and account statements, each through one Query with named
 * parameters. Reads take the first row only and fall back to 0 or an empty text when no row comes
 * back; columns are read back by upper-case names, including aliases and count results. Every
 * write commits the main connection right away. loadOwnClientRow matches on the FIO that
 * loadAccount stores, so it reads something useful only after loadAccount has succeeded.
 */
#include "session/account.h"

#include "db/connection.h"
#include "db/query.h"
#include "session/tableloader.h"

using namespace Qt::StringLiterals;
using rp::db::Connection;
using rp::db::Query;

namespace rp::session {

qint64 newerVersionCount(const QString &version)
{
    Query q(u"select count(id) from m_program where version>:version"_s);
    q.bind(u"version"_s, version).exec();
    // The unaliased count result is read back under the name COUNT.
    return q.next() ? q.integer(u"COUNT"_s) : 0;
}

QString newestRelease()
{
    // Ordering by version descending makes the first row the newest release; an empty table gives
    // an empty text.
    Query q(u"select reliz from m_program order by version desc"_s);
    q.exec();
    return q.next() ? q.text(u"RELIZ"_s) : QString();
}

qint64 accountCount(const QString &login, const QString &password)
{
    Query q(u"select count (id) as cid from region_user where name=:login and pass=:pass"_s);
    q.bind(u"login"_s, login).bind(u"pass"_s, password).exec();
    return q.next() ? q.integer(u"CID"_s) : 0;
}

bool loadAccount(const QString &login, const QString &password, UserContext &uc)
{
    // The account is found by the inner select on login and password, and its point through
    // client_cod.
    Query q(u"select c.nacinka,c.k1,c.k2,r.id,r.access_level,r.is_active,r.comment,r.client_cod,r.adres,r.fio,"
            "c.dyrector,c.np_pdv,c.name,r.db_name from region_user r,client c where  c.id=r.client_cod and "
            "r.id =(select id from region_user where name=:login and pass=:pass)"_s);
    q.bind(u"login"_s, login).bind(u"pass"_s, password).exec();
    // No row (an account whose point is missing) reads as an inactive account.
    if (!q.next() || q.integer(u"IS_ACTIVE"_s) != 1)
        return false;
    // The login is taken from the argument, not from the row.
    uc.LOGIN = login;
    uc.COMMENT = q.text(u"COMMENT"_s);
    uc.ID = q.text(u"ID"_s);
    uc.CLIENT_COD = q.text(u"CLIENT_COD"_s);
    uc.ADRES = q.text(u"ADRES"_s);
    uc.FIO = q.text(u"FIO"_s);
    uc.DYRECTOR = q.text(u"DYRECTOR"_s);
    uc.NP_PDV = q.text(u"NP_PDV"_s);
    uc.NAME = q.text(u"NAME"_s);
    uc.ACCESS_LEVEL = q.text(u"ACCESS_LEVEL"_s);
    uc.K1 = q.number(u"K1"_s);
    uc.K2 = q.number(u"K2"_s);
    uc.NACINKA = q.number(u"NACINKA"_s);
    uc.DB_NAME = q.text(u"DB_NAME"_s);
    return true;
}

void loadOwnClientRow(UserContext &uc)
{
    // The user's own client row is matched by name against the user's FIO; with several matches
    // the first row returned answers.
    Query q(u"select id,group_cod from client where name=:fio"_s);
    q.bind(u"fio"_s, uc.FIO).exec();
    if (q.next()) {
        uc.USER_CLIENT_ID = q.text(u"ID"_s);
        uc.GROUP_COD = q.integer(u"GROUP_COD"_s);
    } else {
        uc.USER_CLIENT_ID.clear();
        uc.GROUP_COD = 0;
    }
}

void recordLogin(const QString &login, const QString &password, const QDateTime &when, const QString &address,
                 bool success, qint64 userId)
{
    // The values go in mhistory's column order, since the insert names no columns.
    Query q(u"insert into mhistory values(NULL,:login,:pass,:data,:ip,:result,:user_cod)"_s);
    q.bind(u"login"_s, login)
        .bind(u"pass"_s, password)
        .bind(u"data"_s, when)
        .bind(u"ip"_s, address)
        .bind(u"result"_s, success ? 1 : 0)
        .bind(u"user_cod"_s, userId)
        .exec();
    // Committing here keeps the attempt recorded even when the login then fails.
    Connection::main().commit();
}

qint64 loginCount(const QString &login)
{
    Query q(u"select count(id) from mhistory where login=:login"_s);
    q.bind(u"login"_s, login).exec();
    return q.next() ? q.integer(u"COUNT"_s) : 0;
}

void blockAccount(const QString &userId)
{
    Query q(u"update region_user set is_active=0 where id=:id"_s);
    q.bind(u"id"_s, userId).exec();
    Connection::main().commit();
}

int changePassword(const QString &userId, const QString &password)
{
    Query q(u"update region_user set pass=:pass where id=:id"_s);
    q.bind(u"pass"_s, password).bind(u"id"_s, userId).exec();
    // The count is read before the commit, from this update alone.
    const int changed = q.rowsAffected();
    Connection::main().commit();
    return changed;
}

void loadLoginHistory(qint64 userId, const QDateTime &since, const QString &userName, grid::TMemoryGrid &table)
{
    Query q(u"select data_in as data, ip from mhistory where user_cod=:id and data_in>:data order by data_in desc"_s);
    q.bind(u"id"_s, userId).bind(u"data"_s, since).exec();
    // Existing rows stay; only the rows appended by this load get the user's name.
    const int first = table.RowCount();
    loadTable(q, table);
    for (int r = first; r < table.RowCount(); ++r)
        table.ValueByName(u"user"_s, r)->SetAsString(userName);
}

} // namespace rp::session
