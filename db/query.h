#pragma once

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace rp::db {

class Connection;

// One statement on a connection, run inside the connection's shared
// transaction. Values are bound by name (":login"); a value never becomes
// part of the statement text. Every failure throws DbError with the
// server's message.
//
//   Query q(u"select id, name from client where name = :name"_s);
//   q.bind(u"name"_s, name).exec();
//   while (q.next()) use(q.integer(u"id"_s), q.text(u"name"_s));
class Query
{
public:
    explicit Query(const QString &sql = {});
    Query(Connection &connection, const QString &sql = {});

    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }

    // name with or without the leading ':'; a null QVariant binds NULL.
    Query &bind(const QString &name, const QVariant &value);

    // Runs the statement; a select is then positioned before its first row.
    Query &exec();
    // The statement's first row, or false when it has none (exec() first).
    bool first();
    bool next();
    void close(); // ends the cursor; the transaction stays as it is

    // Columns by name, without regard to letter case. An unknown name throws.
    // text() gives dates and floats in the workstation's formats.
    QVariant value(const QString &column) const;
    QVariant value(int index) const;
    bool isNull(const QString &column) const;
    QString text(const QString &column) const;       // NULL gives ""
    qint64 integer(const QString &column) const;     // NULL gives 0
    double number(const QString &column) const;      // NULL gives 0
    QDateTime dateTime(const QString &column) const; // NULL gives an invalid value

    int columnCount() const;
    QString columnName(int index) const;
    int rowsAffected() const;

private:
    int indexOf(const QString &column) const;

    Connection *m_connection;
    QString m_sql;
    QList<QPair<QString, QVariant>> m_binds;
    QSqlQuery m_query;
    QSqlRecord m_record;
};

} // namespace rp::db
