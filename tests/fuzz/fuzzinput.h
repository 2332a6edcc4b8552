#pragma once

// Turns the fuzzer's bytes into text that reaches the interesting corners
// quickly: bytes below 32 pick from characters that matter to the parsers
// (line breaks, the name=value markers, digits of other scripts, characters
// outside Windows-1251, halves of a surrogate pair), the others are ASCII,
// Latin-1 or Cyrillic characters of their own.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QString text(const uint8_t *data, size_t size)
{
    static const char16_t special[] = {
        u'\r', u'\n', u'\t', 0x00A4, 0x00A9, 0x000B, 0x000C, 0x000E, 0x001F, 0x00A0, 0x2116, 0x2019, 0x20AC, 0x4E2D,
        0x0663, 0xFF11, 0x0456, 0x0457, 0x0491, 0x00AB, 0x00BB, 0x00B0, 0x2013, 0xD83D, 0xDE00, 0x0000, 0x00B5,
        0x00FF, 0x0100, 0x00A3, 0x00A8, 0x0401};
    static_assert(sizeof(special) / sizeof(special[0]) == 32);
    QString t;
    t.reserve(qsizetype(size));
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 32)
            t += QChar(special[b]);
        else if (b < 192)
            t += QChar(char16_t(b)); // ASCII, then Latin-1: ¤ is 0xA4, © is 0xA9
        else
            t += QChar(char16_t(0x0410 + (b - 192))); // Cyrillic А … я
    }
    return t;
}

// A broken property: say which, with the input, and stop like a crash.
[[noreturn]] inline void fail(const char *what, const QString &input)
{
    std::fprintf(stderr, "PROPERTY BROKEN: %s\ninput (UTF-16 code units):", what);
    for (const QChar c : input)
        std::fprintf(stderr, " %04X", unsigned(c.unicode()));
    std::fprintf(stderr, "\n");
    std::abort();
}

} // namespace fuzz
