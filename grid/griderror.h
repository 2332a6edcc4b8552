#pragma once

#include <QString>

#include <stdexcept>

namespace rp::grid {

// Errors of the component library. what() is the message in UTF-8, which the
// general error report shows as it stands.
class EGridError : public std::runtime_error
{
public:
    explicit EGridError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Text that is not a number (TextToFloat) or not a date (TAddFields::DateValue).
class EConvertError : public EGridError
{
public:
    using EGridError::EGridError;
};

// A variant that cannot become the type of a cell (TValue::SetAsVariant).
class EVariantTypeCastError : public EGridError
{
public:
    using EGridError::EGridError;
};

// Index, count or capacity outside an integer, int64 or byte list.
class EListError : public EGridError
{
public:
    using EGridError::EGridError;
};

} // namespace rp::grid
