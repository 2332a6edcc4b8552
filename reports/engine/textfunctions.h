#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace rp::report {

// The number a value stands for: a number as it is; a text written in the
// locale's way ("39 240,50", group separators optional) or with a point
// ("39240.50"). Empty text and other texts give nothing.
std::optional<double> numberFromValue(const QVariant &value, const QLocale &locale);

// Group separators and two decimals in the locale's way: "39 240,00".
QString moneyText(double amount, const QLocale &locale);

// The amount in Ukrainian words, hryvnias in words and kopecks in digits:
// "тридцять дев'ять тисяч двісті сорок гривень 00 копійок".
QString amountInWords(double amount);

} // namespace rp::report
