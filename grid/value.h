#pragma once

// Typed values: the handle through which every cell of a memory table, every
// cell a grid view paints and the value of an edit control are read and
// written, with the forgiving conversions between the seven value types.
//
// Naming, as everywhere in the library: a property X is read by X() and
// written by SetX(v) (AsString() / SetAsString(v), AsInteger() /
// SetAsInteger(v) ...); events are public std::function members called only
// when set, sender first.

#include "grid/griderror.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace rp::grid {

// The numbers are stored in forms and files; never reorder.
enum TVAValueType : quint8 {
    vtString = 0,
    vtInteger = 1,
    vtFloat = 2,
    vtBoolean = 3,
    vtDate = 4, // day serial: days since 1899-12-30, fraction = time of day
    vtObject = 5,
    vtInt64 = 6,
};

// An object reference held by a vtObject cell; the cell never owns it.
using TObjectRef = void *;

// A display converter of a column (number -> shown text, text -> number).
using TValueConvertFunc = std::function<QVariant(const QVariant &)>;

// --- Free conversions (pure functions of their arguments and the locale) ---

// Tolerant text to number: keeps digits and a leading '-', reads each of
// " ' , . / : ; as the decimal separator, drops the rest. Raises
// EConvertError when what is left is not a number; "" gives 0.
double TextToFloat(const QString &text);
// Tolerant text to integer: trims, keeps digits and a leading '-'; 0 on any
// failure, overflow included.
qint32 TextToInteger(const QString &text);
// X with `decimals` digits after a '.', no padding: FloatToFixed(2, 12.5) = "12.50".
QString FloatToFixed(int decimals, double x);
// Number-shaped text (see the definition for the exact rules).
bool IsNumberText(const QString &text, bool digitsOnly);
// "integer", "vtInteger", "datetime", ... (case-insensitive); others vtString.
TVAValueType ValueTypeFromName(const QString &name);

// General number format: up to 15 significant digits, the locale's decimal
// separator, exponent only below 1E-5 and from 1E15 on (12.5, 0.1, 1E20).
QString FloatToText(double x);
// Round half to even into 64 bits; NaN and values beyond the range give 0.
qint64 RoundHalfEven(double x);

// Ordering of texts: case-insensitive, locale-aware (<0, 0, >0).
int CompareText(const QString &a, const QString &b);

// --- TValue ---------------------------------------------------------------

// A typed handle on one cell. It never owns the cell; a handle without a
// cell is the dummy value: getters give the empty value of their type,
// setters do nothing. Handles of a memory table are re-aimed on every access
// and stay valid only until the next access to the same column.
class TValue
{
public:
    TValue() = default;
    explicit TValue(TVAValueType type) : m_type(type) {}
    virtual ~TValue() = default;
    TValue(const TValue &) = delete;
    TValue &operator=(const TValue &) = delete;

    // The stored type; only the low seven bits of the type byte count.
    TVAValueType ValueType() const { return TVAValueType(m_type & 0x7F); }
    quint8 TypeByte() const { return m_type; }
    void SetTypeByte(quint8 type) { m_type = type; }

    // Aim the handle at a cell of the matching type, or at nothing.
    void Aim(QString *cell) { aim(cell, vtString); }
    void Aim(qint32 *cell) { aim(cell, vtInteger); }
    void Aim(double *cell, TVAValueType type = vtFloat) { aim(cell, type == vtDate ? vtDate : vtFloat); }
    void Aim(bool *cell) { aim(cell, vtBoolean); }
    void Aim(qint64 *cell) { aim(cell, vtInt64); }
    void Aim(TObjectRef *cell) { aim(cell, vtObject); }
    void AimNowhere() { m_data = nullptr; }
    bool IsDummy() const { return m_data == nullptr; }
    const void *Cell() const { return m_data; }

    // Called after every setter that stored into a cell.
    std::function<void(TValue *sender)> OnChange;

    QString AsString() const
    {
        if (m_data && (m_type & 0x7F) == vtString)
            return *static_cast<const QString *>(m_data);
        return stringSlow();
    }
    void SetAsString(const QString &value)
    {
        if (m_data && (m_type & 0x7F) == vtString) {
            *static_cast<QString *>(m_data) = value;
            changed();
        } else {
            setStringSlow(value);
        }
    }

    qint32 AsInteger() const
    {
        if (m_data && (m_type & 0x7F) == vtInteger)
            return *static_cast<const qint32 *>(m_data);
        return integerSlow();
    }
    void SetAsInteger(qint32 value)
    {
        if (m_data && (m_type & 0x7F) == vtInteger) {
            *static_cast<qint32 *>(m_data) = value;
            changed();
        } else {
            setIntegerSlow(value);
        }
    }

    double AsFloat() const
    {
        if (m_data && ((m_type & 0x7F) == vtFloat || (m_type & 0x7F) == vtDate))
            return *static_cast<const double *>(m_data);
        return floatSlow();
    }
    void SetAsFloat(double value)
    {
        if (m_data && ((m_type & 0x7F) == vtFloat || (m_type & 0x7F) == vtDate)) {
            *static_cast<double *>(m_data) = value;
            changed();
        } else {
            setFloatSlow(value);
        }
    }

    double AsDate() const
    {
        if (m_data && ((m_type & 0x7F) == vtFloat || (m_type & 0x7F) == vtDate))
            return *static_cast<const double *>(m_data);
        return dateSlow();
    }
    void SetAsDate(double value)
    {
        if (m_data && ((m_type & 0x7F) == vtFloat || (m_type & 0x7F) == vtDate)) {
            *static_cast<double *>(m_data) = value;
            changed();
        } else {
            setDateSlow(value);
        }
    }

    bool AsBoolean() const
    {
        if (m_data && (m_type & 0x7F) == vtBoolean)
            return *static_cast<const bool *>(m_data);
        return booleanSlow();
    }
    void SetAsBoolean(bool value)
    {
        if (m_data && (m_type & 0x7F) == vtBoolean) {
            *static_cast<bool *>(m_data) = value;
            changed();
        } else {
            setBooleanSlow(value);
        }
    }

    qint64 AsInt64() const
    {
        if (m_data && (m_type & 0x7F) == vtInt64)
            return *static_cast<const qint64 *>(m_data);
        return int64Slow();
    }
    void SetAsInt64(qint64 value)
    {
        if (m_data && (m_type & 0x7F) == vtInt64) {
            *static_cast<qint64 *>(m_data) = value;
            changed();
        } else {
            setInt64Slow(value);
        }
    }

    // Variant of the stored type (a date as QDateTime, an object as 1 or 0,
    // no cell as the integer 0). The setter is the only accessor that
    // raises: EVariantTypeCastError when the variant cannot become the type.
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant &value);

    TObjectRef AsObject() const;
    void SetAsObject(TObjectRef value);

    // Ordering by the stored type of this value (texts by CompareText,
    // numbers by value, false before true).
    int Compare(const TValue &other) const;

protected:
    // Text of a cell that holds no text; TConvertValue shows it its own way.
    virtual QString stringSlow() const;
    virtual void setStringSlow(const QString &value);

    void aim(void *cell, TVAValueType type)
    {
        m_data = cell;
        m_type = type;
    }
    void changed()
    {
        if (OnChange)
            OnChange(this);
    }

    void *m_data = nullptr;
    quint8 m_type = vtString;

private:
    friend class TMemoryGridColumn;

    qint32 integerSlow() const;
    double floatSlow() const;
    double dateSlow() const;
    bool booleanSlow() const;
    qint64 int64Slow() const;
    void setIntegerSlow(qint32 value);
    void setFloatSlow(double value);
    void setDateSlow(double value);
    void setBooleanSlow(bool value);
    void setInt64Slow(qint64 value);
};

// A value shown and edited as another type than it is stored, typically an
// integer key shown as a name through the ToDisplay and FromDisplay
// converters. Only the text accessors differ from TValue.
class TConvertValue : public TValue
{
public:
    using TValue::TValue;

    TVAValueType DisplayType() const { return m_displayType; }
    void SetDisplayType(TVAValueType type) { m_displayType = type; }
    const TValueConvertFunc &ToDisplay() const { return m_toDisplay; }
    void SetToDisplay(TValueConvertFunc f) { m_toDisplay = std::move(f); }
    const TValueConvertFunc &FromDisplay() const { return m_fromDisplay; }
    void SetFromDisplay(TValueConvertFunc f) { m_fromDisplay = std::move(f); }

protected:
    QString stringSlow() const override;
    void setStringSlow(const QString &value) override;

private:
    TVAValueType m_displayType = vtString;
    TValueConvertFunc m_toDisplay;
    TValueConvertFunc m_fromDisplay;
};

// Standard variant conversions used by SetAsVariant, Locate and IndexFind.
// They raise EVariantTypeCastError; an invalid or null variant gives the
// empty value.
QString variantToText(const QVariant &v);
qint64 variantToInt64(const QVariant &v);
double variantToFloat(const QVariant &v);
bool variantToBoolean(const QVariant &v);

} // namespace rp::grid
