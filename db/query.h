#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace rp::db {

class Connection;
namespace detail {
class Statement;
}

// One statement on a connection, run inside the connection's shared
// transaction. Values are bound by name (":login") or, in a statement written
// with "?", by position; a value never becomes part of the statement text.
// The statement is prepared on its first exec() and kept: exec() again with
// new values runs it without preparing it anew. Every failure throws DbError
// with the server's message.
//
//   Query q(u"select id, name from client where name = :name"_s);
//   q.bind(u"name"_s, name).exec();
//   while (q.next()) use(q.integer(u"id"_s), q.text(u"name"_s));
//
// Values bind by their type: texts as text (the server converts them to the
// column's type, and refuses what does not fit), integers, doubles (exact to
// the column's scale for NUMERIC columns), QDateTime/QDate/QTime, bool; a null
// or invalid QVariant binds NULL.
class Query
{
public:
    explicit Query(const QString &sql = {});
    Query(Connection &connection, const QString &sql = {});
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }

    // name with or without the leading ':'.
    Query &bind(const QString &name, const QVariant &value);
    Query &bind(int position, const QVariant &value); // "?" statements, from 0

    // Runs the statement; a select is then positioned before its first row.
    Query &exec();
    // The next row, or false at the end (exec() first). first() is next().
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
    int columnIndex(const QString &column) const; // -1 when there is none
    int rowsAffected() const;

    // Reading the current row by column index without building a QVariant:
    // the table loader's way.
    enum class Kind { Integer, Decimal, Float, DateTime, Text, Boolean, Other };
    Kind kind(int index) const;
    bool isNull(int index) const;
    qint64 int64At(int index) const;  // integers; decimals rounded
    double doubleAt(int index) const; // numbers; dates as day serials
    double serialAt(int index) const; // dates and times as day serials
    QString textAt(int index) const;  // texts; other kinds in the workstation's forms
    // The UTF-8 bytes of a text column as the server sent them (a CHAR
    // without its padding), valid until the next row; empty for NULL and
    // for other kinds. textAt() is these bytes as text.
    QByteArrayView textBytesAt(int index) const;

    // Where a column's value of the current row lies and how it is stored,
    // for reading many rows without asking the statement for every value.
    // The place stays the same from row to row until the statement is
    // prepared anew.
    struct Slot
    {
        enum class Type : quint8 { Int16, Int32, Int64, Timestamp, Date, Other };
        Type type = Type::Other;
        qint16 scale = 0; // of a number stored as an integer
        const char *data = nullptr;
        const short *null = nullptr; // NULL when < 0; none for a column that cannot be NULL

        bool isNull() const { return null && *null < 0; }
        qint64 integer() const; // Int16, Int32, Int64 as stored (scale aside)
        double serial() const;  // Timestamp, Date: days since 1899-12-30
    };
    Slot slotAt(int index) const;

private:
    void ensureStatement() const;
    int indexOf(const QString &column) const;

    Connection *m_connection;
    QString m_sql;
    QByteArray m_positional;           // the text as the server takes it, UTF-8 with "?"
    QStringList m_names;               // a named parameter per position
    QSet<QString> m_bound;
    std::vector<QVariant> m_values;    // by position
    mutable std::unique_ptr<detail::Statement> m_statement;
    mutable QStringList m_columns;     // upper-case, filled after exec()
};

} // namespace rp::db
