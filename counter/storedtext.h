#pragma once

// Texts on their way to and from the database: line breaks as the network's
// other programs write them, and the test that a value fits its column
// before it is sent, so the user hears which field to correct.

#include <QList>
#include <QString>

namespace rp::counter {

// Multi-line texts are stored with CR LF between lines; the fields show LF.
QString toStoredLines(const QString &text);
QString fromStoredLines(const QString &text);

// Appends lines to a text, one per line (a text without lines gets none before).
QString appendLines(const QString &text, const QStringList &lines);

// A value bound for a text column of `maxLength` characters (WIN1251: one
// byte each), named by the caption of its field.
struct StoredText
{
    QString caption;
    QString value;
    int maxLength = 0; // 0: the code page only
};

// Whether a text can be sent as it is: every character in WIN1251, no longer
// than the column. Statements that only look a text up use it to answer
// "nothing found" without asking the server about a text it cannot hold.
bool fitsColumn(const QString &text, int maxLength);

// The first problem of the values, in their order, as the user reads it:
// "Поле «…» містить символи, яких не можна зберегти" or
// "Поле «…» довше за N символів"; empty when everything fits.
QString storedTextProblem(const QList<StoredText> &values);

} // namespace rp::counter
