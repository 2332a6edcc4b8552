/*
 * Wraps a Firebird client attachment and its single transaction handle; the state sits in a
 * ConnectionState held through d. open() attaches on a worker thread and waits up to the open
 * timeout, keeping the main thread's windows repainting meanwhile. close() first cancels a running
 * probe, then rolls back and detaches on another worker, waiting at most five seconds. A
 * transaction is started on demand and ended by commit, rollback or resetForSearch, each of which
 * refuses while a write is in progress. probe() checks the server in the background and acts on
 * the result of the previous check.
 */
#include "db/connection.h"

#include "db/dberror.h"
#include "db/hosts.h"
#include "db/native_p.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <thread>

using namespace Qt::StringLiterals;

namespace rp::db {

namespace detail {

// A status vector is a series of kind and value pairs, except cstring entries, which carry a
// length and a pointer and take three slots. Only isc_arg_gds values are collected as error codes.
QList<long> statusCodes(const ISC_STATUS *status)
{
    QList<long> codes;
    for (int i = 0; status[i] != isc_arg_end && i < ISC_STATUS_LENGTH - 1;) {
        const ISC_STATUS kind = status[i];
        if (kind == isc_arg_gds)
            codes << long(status[i + 1]);
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *p = status;
    char buffer[1024];
    // fb_interpret advances p message by message. Each line loses a leading '-', and the lines are
    // joined with " - "; with no message at all, a generic text is used.
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) {
        QString line = QString::fromUtf8(buffer).trimmed();
        if (line.startsWith(u'-'))
            line.remove(0, 1);
        if (!line.isEmpty())
            parts << line;
    }
    return parts.isEmpty() ? u"Помилка сервера бази даних"_s : parts.join(u" - "_s);
}

void throwStatus(const ISC_STATUS *status)
{
    throw DbError(statusText(status), statusCodes(status));
}

// Starts a transaction only when none is held, and without a parameter block, so the client's
// default transaction settings apply.
void ConnectionState::ensureTransaction()
{
    if (tr)
        return;
    if (!db)
        throw DbError(u"Немає з'єднання з сервером бази даних"_s);
    ISC_STATUS_ARRAY status;
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr))
        throwStatus(status);
}

} // namespace detail

using detail::ConnectionState;
using detail::throwStatus;

namespace {

const char *const kUser = "region";
const char *const kPassword = "mbvz4619KaduTTw";
// Shared by all connections, in milliseconds. It bounds how long open() waits and is also sent to
// the server as the connect timeout.
int g_openTimeout = 20000;

// Per thread: while a ScopedMain lives on a thread, main() returns its connection there.
thread_local Connection *t_main = nullptr;

// The block is a version byte followed by items, each written as tag, length and bytes; strings
// are cut at 255 bytes. The timeout is sent as 4 little-endian bytes of whole seconds, rounded up
// and at least 1: 20000 ms gives 20, 1500 gives 2, 0 gives 1.
QByteArray parameterBlock(const QString &user, const QString &password, int timeoutMs)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    auto text = [&dpb](char item, const QByteArray &value) {
        dpb.append(item);
        dpb.append(char(qMin<qsizetype>(value.size(), 255)));
        dpb.append(value.left(255));
    };
    text(isc_dpb_user_name, user.toUtf8());
    text(isc_dpb_password, password.toUtf8());
    text(isc_dpb_lc_ctype, "UTF8");
    dpb.append(char(isc_dpb_sql_dialect)).append(char(1)).append(char(3));
    const int seconds = qMax(1, (timeoutMs + 999) / 1000);
    dpb.append(char(isc_dpb_connect_timeout)).append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((seconds >> (8 * i)) & 0xff));
    return dpb;
}

// Lets the windows repaint while the caller waits on the main thread; other
// threads simply wait.
void waitStep(std::unique_lock<std::mutex> &lock, std::condition_variable &cv)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        lock.unlock();
        // The lock is released while events run so the worker can set done. The condition variable
        // is not waited on here, so each step polls after about 20–25 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        lock.lock();
    } else {
        cv.wait_for(lock, std::chrono::milliseconds(50));
    }
}

// An attach that may be given up: the worker keeps the job alive and
// detaches by itself when nobody waits for the handle any more.
struct AttachJob
{
    std::mutex mutex;
    std::condition_variable cv;
    // Every field is read and written under mutex. abandoned tells a late worker to detach the
    // handle itself.
    bool done = false;
    bool abandoned = false;
    isc_db_handle db = 0;
    QString error;
    QList<long> codes;
};

} // namespace

Connection &Connection::main()
{
    if (t_main)
        return *t_main;
    // Never destroyed: it must outlive every window and the application
    // object; the program closes it explicitly on its way out.
    static Connection *c = new Connection(u"rportal-main"_s);
    return *c;
}

// Saves the previous override and restores it in the destructor, so nested scopes unwind in order.
Connection::ScopedMain::ScopedMain(Connection &connection)
    : m_previous(t_main)
{
    t_main = &connection;
}

Connection::ScopedMain::~ScopedMain()
{
    t_main = m_previous;
}

Connection::Connection(const QString &name)
    : d(std::make_shared<ConnectionState>())
{
    d->name = name;
}

Connection::~Connection()
{
    close();
}

const QString &Connection::name() const
{
    return d->name;
}

QString Connection::user() const
{
    return d->user;
}

int Connection::openTimeout()
{
    return g_openTimeout;
}

void Connection::setOpenTimeout(int milliseconds)
{
    g_openTimeout = milliseconds;
}

void Connection::open(const QString &host)
{
    // Uses the account built into the program.
    open(host, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
}

void Connection::open(const QString &host, const QString &user, const QString &password)
{
    // Any earlier attachment is closed first, so a failed open leaves the connection closed.
    close();
    auto job = std::make_shared<AttachJob>();
    const QByteArray name = databaseName(host).toUtf8();
    const QByteArray dpb = parameterBlock(user, password, g_openTimeout);
    // The thread owns copies of name and dpb and shares job, so all of them stay valid after
    // open() has thrown and returned.
    std::thread([job, name, dpb] {
        ISC_STATUS_ARRAY status;
        isc_db_handle db = 0;
        const bool failed = isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData());
        std::lock_guard lock(job->mutex);
        if (job->abandoned) {
            if (!failed) {
                ISC_STATUS_ARRAY ignored;
                isc_detach_database(ignored, &db);
            }
            return;
        }
        if (failed) {
            job->error = detail::statusText(status);
            job->codes = detail::statusCodes(status);
        } else {
            job->db = db;
        }
        job->done = true;
        job->cv.notify_all();
    }).detach();

    QElapsedTimer waited;
    waited.start();
    std::unique_lock lock(job->mutex);
    // The wait is bounded here by g_openTimeout, whether or not the server's own connect timeout
    // fires.
    while (!job->done && waited.elapsed() < g_openTimeout)
        waitStep(lock, job->cv);
    if (!job->done) {
        // Set while the lock is still held, so the worker sees it before it could store a handle.
        // The error carries isc_network_error, the same code as a real network failure.
        job->abandoned = true;
        throw DbError(u"Unable to complete network request to host \"%1\" - Сервер не відповідає"_s.arg(host),
                      {long(isc_network_error)});
    }
    if (!job->error.isEmpty())
        throw DbError(job->error, job->codes);
    d->db = job->db;
    d->user = user;
    // Changes with each successful attach.
    ++d->attachment;
}

void Connection::close()
{
    if (!d->db)
        return;
    ISC_STATUS_ARRAY status;
    // After the cancel, waits up to 100 × 20 ms, about 2 s, for the probe thread to finish.
    if (auto probe = d->probe) {
        // A running inquiry is cut off before the handle goes away.
        std::unique_lock lock(probe->mutex);
        if (!probe->done) {
            lock.unlock();
            fb_cancel_operation(status, &d->db, fb_cancel_abort);
            for (int i = 0; i < 100; ++i) {
                lock.lock();
                const bool done = probe->done;
                lock.unlock();
                if (done)
                    break;
                QThread::msleep(20);
            }
        }
    }
    // A server that has stopped answering must not hold the program for
    // ever: the rollback and the detach run on a thread of their own, and
    // after a few seconds their handles are left to it.
    struct CloseJob
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto job = std::make_shared<CloseJob>();
    // The handles are captured by value, so the worker never touches d, which is cleared below
    // whatever the worker's progress.
    std::thread([job, db = d->db, tr = d->tr]() mutable {
        ISC_STATUS_ARRAY ignored;
        if (tr)
            isc_rollback_transaction(ignored, &tr);
        isc_detach_database(ignored, &db);
        std::lock_guard lock(job->mutex);
        job->done = true;
        job->cv.notify_all();
    }).detach();
    {
        std::unique_lock lock(job->mutex);
        // Waits at most 5 s. After that, the fields are cleared and the handles are left to the
        // worker.
        job->cv.wait_for(lock, std::chrono::seconds(5), [&job] { return job->done; });
    }
    d->tr = 0;
    // Bumped as in endTransaction(), even when no transaction was open.
    ++d->transaction;
    d->db = 0;
    d->idle.clear(); // their handles went with the attachment
    d->probe.reset();
    d->lastProbeFailed = false;
    d->writeDepth = 0;
}

void Connection::dropIdleStatements()
{
    d->idle.clear();
}

bool Connection::isOpen() const
{
    return d->db != 0;
}

bool Connection::inTransaction() const
{
    return d->tr != 0;
}

bool Connection::writing() const
{
    return d->writeDepth > 0;
}

void Connection::startTransaction()
{
    d->ensureTransaction();
}

void Connection::endTransaction(bool commit)
{
    if (!d->tr)
        return;
    ISC_STATUS_ARRAY status;
    // Incremented before the attempt, so it changes even when the commit or rollback fails.
    ++d->transaction;
    if (commit) {
        // On a failed commit, the error is kept, a rollback is attempted, the handle is dropped
        // and the error is thrown, so no transaction is left either way.
        if (isc_commit_transaction(status, &d->tr)) {
            const DbError error(detail::statusText(status), detail::statusCodes(status));
            ISC_STATUS_ARRAY ignored;
            if (isc_rollback_transaction(ignored, &d->tr))
                d->tr = 0;
            d->tr = 0;
            throw error;
        }
    } else if (isc_rollback_transaction(status, &d->tr)) {
        d->tr = 0; // the handle is useless either way; the server drops it with the attachment
        throwStatus(status);
    }
    d->tr = 0;
}

namespace {
// writeDepth above zero means a write is in progress.
void refuseWhileWriting(const Connection &c)
{
    if (c.writing())
        throw DbError(u"Триває збереження даних. Повторіть дію, коли воно завершиться."_s);
}
} // namespace

void Connection::commit()
{
    refuseWhileWriting(*this);
    endTransaction(true);
}

void Connection::rollback()
{
    refuseWhileWriting(*this);
    endTransaction(false);
}

void Connection::resetForSearch()
{
    refuseWhileWriting(*this);
    // Behaves like rollback(): any open transaction is dropped.
    endTransaction(false);
}

// A synchronous info request on the caller's thread; any failure closes the connection.
bool Connection::test()
{
    if (!d->db)
        return false;
    ISC_STATUS_ARRAY status;
    const char items[] = {isc_info_ods_version, isc_info_end};
    char buffer[64];
    if (isc_database_info(status, &d->db, sizeof items, items, sizeof buffer, buffer) || buffer[0] == isc_info_error) {
        close();
        return false;
    }
    return true;
}

Connection::Health Connection::probe(int stallMs)
{
    if (!d->db)
        return Health::Lost;
    // Only one check runs at a time. While it runs and is younger than stallMs, the verdict of the
    // previous check is returned; past stallMs the connection is closed. For example, with stallMs
    // 3000, a check running for 1 s returns the old verdict, while one running for 4 s gives Lost.
    if (auto running = d->probe) {
        std::unique_lock lock(running->mutex);
        if (!running->done) {
            if (running->started.elapsed() <= stallMs)
                return d->lastProbeFailed ? Health::Lost : Health::Alive;
            lock.unlock();
            close();
            return Health::Lost;
        }
        d->lastProbeFailed = !running->ok;
        d->probe.reset();
    }
    // A finished check that failed closes the connection. Otherwise a new check starts below, and
    // Alive is returned at once.
    if (d->lastProbeFailed) {
        close();
        return Health::Lost;
    }
    auto probe = std::make_shared<detail::Probe>();
    probe->started.start();
    d->probe = probe;
    // A copy of the handle for the thread. close() cancels this check before detaching, so the
    // handle is not detached under it.
    isc_db_handle db = d->db;
    std::thread([probe, db]() mutable {
        ISC_STATUS_ARRAY status;
        const char items[] = {isc_info_ods_version, isc_info_end};
        char buffer[64];
        const bool ok = !isc_database_info(status, &db, sizeof items, items, sizeof buffer, buffer)
                        && buffer[0] != isc_info_error;
        std::lock_guard lock(probe->mutex);
        probe->ok = ok;
        probe->done = true;
    }).detach();
    return Health::Alive;
}

} // namespace rp::db
