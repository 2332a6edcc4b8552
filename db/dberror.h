#pragma once

#include "platform/error.h"

#include <QList>

namespace rp::db {

// A failed database request. message() is the server's text, its lines
// joined by " - " ("Dynamic SQL Error - SQL error code = -204 - …"), which
// the general error report shows as it stands. codes() are the server's
// error codes of the status vector, so a caller can tell a kind of failure
// (a too long text, a character the code page lacks) from the rest.
class DbError : public Error
{
public:
    explicit DbError(const QString &message, QList<long> codes = {})
        : Error(message)
        , m_codes(std::move(codes))
    {
    }
    const QList<long> &codes() const { return m_codes; }
    bool has(long code) const { return m_codes.contains(code); }

    // A text longer than its column, or a number out of its column's range.
    bool isTruncation() const;
    // A character that the database's code page cannot hold.
    bool isTransliteration() const;
    // The connection to the server is gone (network error, server shut down).
    bool isConnectionLost() const;

private:
    QList<long> m_codes;
};

} // namespace rp::db
