// Text to number and text to date: the forgiving conversions of typed
// values never raise (TextToFloat alone raises its conversion error), never
// give what they cannot hold, and agree with each other.

#include "grid/value.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "tests/fuzz/fuzzinput.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace {

void useLocale(uint8_t pick)
{
    static int current = -1;
    const int which = pick % 3;
    if (which == current)
        return;
    current = which;
    static const QLocale locales[] = {QLocale(QLocale::Ukrainian, QLocale::Ukraine),
                                      QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)};
    rp::Formats::setLocale(locales[which]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    useLocale(data[0]);
    const QString t = fuzz::text(data + 1, size - 1);

    const qint32 asInteger = TextToInteger(t);
    double asFloat = 0;
    try {
        asFloat = TextToFloat(t);
        if (!std::isfinite(asFloat))
            fuzz::fail("TextToFloat gave a value that is not a number", t);
    } catch (const EConvertError &) {
        asFloat = 0; // what a cell takes instead
    }
    if (IsNumberText(t, true)) {
        bool ok = false;
        (void)t.trimmed().toLongLong(&ok);
        if (!ok)
            fuzz::fail("IsNumberText(digits only) holds for a text no 64-bit cell can read", t);
    }
    (void)IsNumberText(t, false);

    // Every getter of a text cell, and every cell type set from the text.
    QString s = t;
    TValue str;
    str.Aim(&s);
    (void)str.AsInteger();
    (void)str.AsFloat();
    (void)str.AsDate();
    (void)str.AsBoolean();
    (void)str.AsInt64();
    (void)str.AsVariant();

    qint32 i = 0;
    TValue integer;
    integer.Aim(&i);
    integer.SetAsString(t);
    if (i != asInteger)
        fuzz::fail("an integer cell and TextToInteger disagree", t);

    double f = 0;
    TValue flt;
    flt.Aim(&f);
    flt.SetAsString(t);
    if (f != asFloat)
        fuzz::fail("a float cell and TextToFloat disagree", t);
    (void)FloatToFixed(2, f);
    (void)FloatToText(f);

    double d = 0;
    TValue date;
    date.Aim(&d, vtDate);
    date.SetAsString(t);
    if (!std::isfinite(d))
        fuzz::fail("a date cell holds a value that is not a number", t);

    qint64 l = 0;
    TValue int64;
    int64.Aim(&l);
    int64.SetAsString(t);

    // A date read from text is written back to the same date.
    const QDateTime dt = rp::Formats::textToDateTime(t);
    if (dt.isValid()) {
        const QDateTime back = rp::Formats::textToDateTime(rp::Formats::dateToText(dt.date()));
        if (!back.isValid() || back.date() != dt.date())
            fuzz::fail("a date does not read back from its own text", t);
        if (!std::isfinite(rp::toDaySerial(dt)))
            fuzz::fail("a date has no day serial", t);
    }
    return 0;
}
