#pragma once

#include <QString>

namespace rp::report {

// Where a template went wrong: the line and column of the XML (0 when the
// problem has no place in the file) and a message for the user.
class ErrorDetails
{
public:
    ErrorDetails() = default;
    ErrorDetails(const QString &message, int line = 0, int column = 0)
        : m_message(message), m_line(line), m_column(column) {}

    bool hasError() const { return !m_message.isEmpty(); }
    const QString &message() const { return m_message; }
    int line() const { return m_line; }
    int column() const { return m_column; }

    // The message with its place, as the user sees it.
    QString text() const;

private:
    QString m_message;
    int m_line = 0;
    int m_column = 0;
};

} // namespace rp::report
