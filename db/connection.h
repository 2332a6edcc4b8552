#pragma once

#include <QSqlDatabase>
#include <QString>

namespace rp::db {

// The program's one connection to the database server and its one shared
// transaction. Every query of every window runs in that transaction: it is
// started by the first statement and ended by the windows (commit after
// writes, the search reset before a search).
class Connection
{
public:
    // The program's main connection.
    static Connection &main();

    // A further connection with its own transaction (tests, tools).
    explicit Connection(const QString &connectionName);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the connection to databaseName(host) as the client user; throws
    // DbError with the server's message when that fails.
    void open(const QString &host);
    void open(const QString &host, const QString &user, const QString &password);
    void close();
    bool isOpen() const;

    bool inTransaction() const { return m_inTransaction; }
    void startTransaction();   // starts one unless one is active
    void commit();             // nothing to do without an active transaction
    void rollback();
    // Before a search: roll back an active transaction, or start one and roll
    // it back, so the next statement sees the latest committed data.
    void resetForSearch();

    // Asks the server for information about the database. A failure closes
    // the connection and returns false (the watchdog's test).
    bool test();

    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

private:
    QString m_name;
    bool m_inTransaction = false;
};

} // namespace rp::db
