/*
 * Small server queries run through Query: the next document number from the GET_N_NAKL procedure,
 * the server's current timestamp, and the client's address.
 */
#include "db/server.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"

using namespace Qt::StringLiterals;

namespace rp::db {

qint64 nextNumber(Connection &connection, const QString &generator)
{
    Query q(connection, u"select id from get_n_nakl(:name)"_s);
    q.bind(u"name"_s, generator).exec();
    // No row and a NULL ID both mean the procedure gave no number. Either case throws DbError
    // naming the generator instead of returning 0.
    if (!q.next() || q.isNull(u"ID"_s))
        throw DbError(u"Сервер не видав номер документа (%1)"_s.arg(generator));
    return q.integer(u"ID"_s);
}

qint64 nextNumber(const QString &generator)
{
    return nextNumber(Connection::main(), generator);
}

QDateTime serverTimestamp()
{
    Query q(u"select current_timestamp from RDB$DATABASE"_s);
    q.exec();
    q.next();
    return q.dateTime(u"CURRENT_TIMESTAMP"_s);
}

QString clientAddress()
{
    Query q(u"SELECT RDB$GET_CONTEXT('SYSTEM','CLIENT_ADDRESS') FROM RDB$DATABASE"_s);
    q.exec();
    q.next();
    return q.text(u"RDB$GET_CONTEXT"_s);
}

} // namespace rp::db
