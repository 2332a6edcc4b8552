#include "db/connection.h"

#include "db/dberror.h"
#include "db/hosts.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <ibase.h>

using namespace Qt::StringLiterals;

namespace rp::db {

namespace {
const char *const kUser = "region";
const char *const kPassword = "mbvz4619KaduTTw";
} // namespace

Connection &Connection::main()
{
    static Connection c(u"rportal-main"_s);
    return c;
}

Connection::Connection(const QString &connectionName)
    : m_name(connectionName)
{
}

Connection::~Connection()
{
    // The main connection is a static; at exit the driver may be gone already.
    if (QCoreApplication::instance())
        close();
}

void Connection::open(const QString &host)
{
    open(host, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
}

void Connection::open(const QString &host, const QString &user, const QString &password)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, m_name);
    if (!db.isValid())
        throw DbError(u"Драйвер бази даних QIBASE недоступний"_s);
    db.setDatabaseName(databaseName(host));
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(u"ISC_DPB_LC_CTYPE=UTF8;ISC_DPB_SQL_DIALECT=3"_s);
    if (!db.open()) {
        const QString message = DbError::textOf(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(message);
    }
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        // The driver keeps its transaction handle across close() and would
        // refuse to start the next one; a fresh driver per connection avoids it.
        if (m_inTransaction && db.isOpen())
            db.rollback();
        db.close();
    }
    m_inTransaction = false;
    QSqlDatabase::removeDatabase(m_name);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::startTransaction()
{
    if (m_inTransaction)
        return;
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DbError(u"Немає з'єднання з сервером бази даних"_s);
    if (!db.transaction())
        throw DbError(DbError::textOf(db.lastError()));
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        return;
    QSqlDatabase db = database();
    m_inTransaction = false;
    if (!db.commit()) {
        const QString msg = DbError::textOf(db.lastError());
        db.rollback();
        throw DbError(msg);
    }
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    QSqlDatabase db = database();
    if (!db.rollback())
        throw DbError(DbError::textOf(db.lastError()));
}

void Connection::resetForSearch()
{
    if (!m_inTransaction)
        startTransaction();
    rollback();
}

bool Connection::test()
{
    if (!isOpen())
        return false;
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    // The driver hands out its isc_db_handle, which is a plain unsigned int.
    if (db.driverName() != QLatin1String("QIBASE") || handle.typeId() != QMetaType::UInt) {
        close();
        return false;
    }
    isc_db_handle dbh = *static_cast<const isc_db_handle *>(handle.constData());
    ISC_STATUS_ARRAY status;
    const char items[] = {isc_info_ods_version, isc_info_end};
    char buffer[64];
    if (isc_database_info(status, &dbh, sizeof(items), items, sizeof(buffer), buffer) || buffer[0] == isc_info_error) {
        close();
        return false;
    }
    return true;
}

} // namespace rp::db
