#include "db/server.h"

#include "db/connection.h"
#include "db/query.h"

namespace rp::db {

qint64 nextNumber(Connection &connection, const QString &generator)
{
    Query q(connection, QStringLiteral("select id from get_n_nakl(:name)"));
    q.bind(QStringLiteral("name"), generator).exec();
    if (!q.next())
        return 0;
    return q.integer(QStringLiteral("ID"));
}

qint64 nextNumber(const QString &generator)
{
    return nextNumber(Connection::main(), generator);
}

QDateTime serverTimestamp()
{
    Query q(QStringLiteral("select current_timestamp from RDB$DATABASE"));
    q.exec();
    q.next();
    return q.dateTime(QStringLiteral("CURRENT_TIMESTAMP"));
}

QString clientAddress()
{
    Query q(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM','CLIENT_ADDRESS') FROM RDB$DATABASE"));
    q.exec();
    q.next();
    return q.text(QStringLiteral("RDB$GET_CONTEXT"));
}

} // namespace rp::db
