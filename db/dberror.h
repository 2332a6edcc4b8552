#pragma once

#include <QSqlError>
#include <QString>

#include <stdexcept>

namespace rp::db {

// A failed database request. what() is the server's message (UTF-8), which
// the general error report shows as it stands.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

    // The driver's text of an error: the server's status vector, joined by " - ".
    static QString textOf(const QSqlError &e)
    {
        QString t = e.databaseText();
        if (t.isEmpty())
            t = e.driverText();
        return t.isEmpty() ? e.text() : t;
    }

private:
    QString m_message;
};

} // namespace rp::db
