#pragma once

#include <QString>

#include <memory>

namespace rp::db {

namespace detail {
struct ConnectionState;
}

// A connection to the database server and its one shared transaction. Every
// statement on a connection runs in that transaction: it is started by the
// first statement and ended by the windows (commit after writes, the search
// reset before a search). The program has one main connection; tools and
// tests open further ones. Talks to the server through the Firebird client
// library directly.
class Connection
{
public:
    // The program's main connection. A thread that works with a connection of
    // its own (the load tool's simulated points) makes it its main one with
    // ScopedMain, so the windows' code runs on it unchanged.
    static Connection &main();

    explicit Connection(const QString &name = {});
    ~Connection(); // closes, rolling back what was not committed
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the connection to databaseName(host) as the client's user; throws
    // DbError with the server's message when that fails. A server that does
    // not answer is given up after openTimeout() milliseconds; on the
    // program's main thread the windows keep repainting meanwhile.
    void open(const QString &host);
    void open(const QString &host, const QString &user, const QString &password);
    // Rolls back an active transaction and detaches; never throws.
    void close();
    // Statements stay prepared after their Query has gone, for the next one
    // with the same text. A prepared statement keeps the triggers it was
    // prepared with: after the schema changed, drop them.
    void dropIdleStatements();
    bool isOpen() const;
    const QString &name() const;
    // The user name the connection logged in with.
    QString user() const;

    bool inTransaction() const;
    void startTransaction(); // starts one unless one is active
    void commit();           // nothing to do without an active transaction
    void rollback();
    // Before a search: roll back an active transaction, so the next statement
    // sees the latest committed data.
    void resetForSearch();

    // Asks the server for information about the database and waits for the
    // answer. A failure closes the connection and returns false.
    bool test();

    // The watchdog's test, which never blocks the caller: it starts an
    // inquiry on a worker thread when none runs and tells what is known.
    // Lost when the last inquiry failed or the running one has waited longer
    // than stallMs (then it is cut off and the connection closed).
    enum class Health { Alive, Lost };
    Health probe(int stallMs);

    static int openTimeout();
    static void setOpenTimeout(int milliseconds); // tests

    // While a write guard is active on the connection, commit, rollback and
    // the search reset from outside the guard are refused, so nobody ends a
    // save half way (see WriteTransaction).
    bool writing() const;

    detail::ConnectionState &state() const { return *d; }

    // Makes a connection the calling thread's main one while it lives.
    class ScopedMain
    {
    public:
        explicit ScopedMain(Connection &connection);
        ~ScopedMain();
        ScopedMain(const ScopedMain &) = delete;
        ScopedMain &operator=(const ScopedMain &) = delete;

    private:
        Connection *m_previous;
    };

private:
    friend class WriteTransaction;
    void endTransaction(bool commit);

    std::shared_ptr<detail::ConnectionState> d;
};

} // namespace rp::db
