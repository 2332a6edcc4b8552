#pragma once

#include <QDateTime>
#include <QString>

namespace rp::db {

class Connection;

// The next number of a document sequence through GET_N_NAKL
// ("PRIYOM_GEN" for intakes, "RAHUNOK_NAKL_GEN" for lists). Runs in the shared
// transaction; the caller commits. Throws DbError when the server gives no
// number.
qint64 nextNumber(const QString &generator);
qint64 nextNumber(Connection &connection, const QString &generator);

// The server's clock ("select current_timestamp from RDB$DATABASE").
QDateTime serverTimestamp();
// The client's address as the server sees it, as text.
QString clientAddress();

} // namespace rp::db
