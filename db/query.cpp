#include "db/query.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "platform/formats.h"

#include <QSqlError>

using namespace Qt::StringLiterals;

namespace rp::db {

Query::Query(const QString &sql)
    : Query(Connection::main(), sql)
{
}

Query::Query(Connection &connection, const QString &sql)
    : m_connection(&connection)
    , m_sql(sql)
{
}

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_binds.clear();
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto &b : m_binds) {
        if (b.first.compare(key, Qt::CaseInsensitive) == 0) {
            b.second = value;
            return *this;
        }
    }
    m_binds.append({key, value});
    return *this;
}

Query &Query::exec()
{
    close();
    m_connection->startTransaction();
    m_query = QSqlQuery(m_connection->database());
    m_query.setForwardOnly(true);
    if (!m_query.prepare(m_sql))
        throw DbError(DbError::textOf(m_query.lastError()));
    for (const auto &b : m_binds)
        m_query.bindValue(b.first, b.second);
    if (!m_query.exec())
        throw DbError(DbError::textOf(m_query.lastError()));
    m_record = m_query.record();
    return *this;
}

bool Query::first()
{
    return next();
}

bool Query::next()
{
    if (!m_query.isActive())
        return false;
    if (m_query.next())
        return true;
    if (m_query.lastError().isValid())
        throw DbError(DbError::textOf(m_query.lastError()));
    return false;
}

void Query::close()
{
    if (m_query.isActive())
        m_query.finish();
    m_record = {};
}

int Query::indexOf(const QString &column) const
{
    const int i = m_record.indexOf(column);
    if (i < 0)
        throw DbError(u"Поле %1 не знайдено"_s.arg(column));
    return i;
}

QVariant Query::value(const QString &column) const
{
    return m_query.value(indexOf(column));
}

QVariant Query::value(int index) const
{
    return m_query.value(index);
}

bool Query::isNull(const QString &column) const
{
    return m_query.isNull(indexOf(column));
}

QString Query::text(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    // The workstation's forms, as a field's text is shown and typed.
    switch (v.typeId()) {
    case QMetaType::QDateTime: return Formats::dateTimeToText(v.toDateTime());
    case QMetaType::QDate: return Formats::dateToText(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float: return Formats::floatToText(v.toDouble());
    default: return v.toString();
    }
}

qint64 Query::integer(const QString &column) const
{
    return value(column).toLongLong();
}

double Query::number(const QString &column) const
{
    return value(column).toDouble();
}

QDateTime Query::dateTime(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

int Query::columnCount() const
{
    return m_record.count();
}

QString Query::columnName(int index) const
{
    return m_record.fieldName(index);
}

int Query::rowsAffected() const
{
    return m_query.numRowsAffected();
}

} // namespace rp::db
