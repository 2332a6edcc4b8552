#pragma once

#include <QString>

#include <stdexcept>

namespace rp {

// The base of the program's own errors. what() is the message in UTF-8,
// which the general error report shows as it stands.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace rp
