#pragma once

#include "platform/error.h"

namespace rp::grid {

// Errors of the component library.
class EGridError : public rp::Error
{
public:
    using rp::Error::Error;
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
