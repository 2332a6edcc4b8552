#pragma once

#include <QString>

#include <random>

// A random Ukrainian word of minLength to minLength + 6 letters, capitalised
// one time in three: the text the benchmarks fill their tables with.
inline QString ukrainianWord(std::mt19937 &rng, int minLength)
{
    static const QString letters = QStringLiteral("абвгґдеєжзиіїйклмнопрстуфхцчшщьюя");
    const int len = minLength + int(rng() % 7);
    QString w;
    for (int i = 0; i < len; ++i)
        w += letters[int(rng() % letters.size())];
    if (rng() % 3 == 0)
        w[0] = w[0].toUpper();
    return w;
}
