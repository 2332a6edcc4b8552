// The additional-fields encoding: one value must come back exactly as it
// was stored, one level of nesting at a time, and a list keeps its other
// fields. Values the encoding refuses raise its error and change nothing.

#include "grid/addfields.h"
#include "tests/fuzz/fuzzinput.h"

using namespace Qt::StringLiterals;
using rp::grid::DecodeValue;
using rp::grid::EncodeValue;

namespace {

// What a value reads back as: line breaks of any kind become CR LF; in a
// value that holds markers, a "¤" not followed by a blank gets one.
QString canonical(const QString &v)
{
    const bool nested = v.contains(QChar(0x00A4)) || v.contains(QChar(0x00A9));
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n"_s;
            if (c == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n')
                ++i;
            continue;
        }
        out += c;
        if (nested && c == QChar(0x00A4) && i + 1 < v.size() && v[i + 1] != u' ')
            out += u' ';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = fuzz::text(data, size);
    (void)DecodeValue(value); // any stored text reads without harm

    QString encoded;
    try {
        encoded = EncodeValue(value);
    } catch (const rp::grid::EGridError &) {
        // Refused: the list must stay as it was.
        rp::grid::TAddFields f;
        f.SetText(u"client=Іван\r\nk=old\r\n"_s);
        try {
            f.SetValues(u"k"_s, value);
            fuzz::fail("a refused value was stored", value);
        } catch (const rp::grid::EGridError &) {
        }
        if (f.Text() != u"client=Іван\r\nk=old\r\n"_s)
            fuzz::fail("a refused value changed the list", value);
        return 0;
    }
    if (encoded.contains(u'\r') || encoded.contains(u'\n'))
        fuzz::fail("the encoded value holds a line break", value);
    if (DecodeValue(encoded) != canonical(value))
        fuzz::fail("decode(encode(x)) is not x", value);

    // One more level: decoding undoes exactly one.
    try {
        const QString twice = EncodeValue(encoded);
        if (DecodeValue(twice) != encoded)
            fuzz::fail("decode(encode(encoded)) is not the encoded value", value);
    } catch (const rp::grid::EGridError &) {
        // Nesting too deep for the code page: refused, which is allowed.
    }

    // Inside a list, beside other fields, and through its text.
    rp::grid::TAddFields f;
    f.SetText(u"client=Іван\r\nk=old\r\nadres=вул. Хрещатик\u00a4 1\r\n"_s);
    f.SetValues(u"k"_s, value);
    rp::grid::TAddFields g;
    g.SetText(f.Text());
    if (g.Values(u"K"_s) != canonical(value) || g.Values(u"client"_s) != u"Іван"_s
        || g.Values(u"adres"_s) != u"вул. Хрещатик\r\n1"_s || g.Count() != 3)
        fuzz::fail("the list did not keep its fields", value);
    return 0;
}
