#pragma once

// Finds statement texts built from values in C++ sources. A statement text
// is a string literal that begins with "select", "update", "insert" or
// "delete" (any letter case, also inside u"…"_s or QStringLiteral), or a
// name declared from one. It may be joined (+, % or -, .arg(), +=, <<,
// append, or as an element of a string list that is joined) only with string
// literals and named constants: names declared const from literals and other
// constants, functions that return nothing but such, and members of the
// constant tables they return (the register's filter lines). Anything else
// joined to a statement text is a value pasted into it, and is reported.
//
// It reads sources as tokens, not as C++: names are matched without regard
// to their scope, which is enough for the way this program writes them.

#include <QList>
#include <QString>
#include <QStringList>

namespace sqltext {

struct Hit
{
    QString file;
    int line = 0;
    QString value; // the tokens of what was joined
    QString text() const { return file + QLatin1Char(':') + QString::number(line) + QLatin1String(": ") + value; }
};

class Scanner
{
public:
    // Adds a file's text; names of constants are gathered from every file
    // added before scan() looks at any of them.
    void add(const QString &file, const QString &text);
    QList<Hit> scan() const;

    // The source files of a tree, outside the folders where statements are
    // built on purpose (the server's scripts, the data generator) and the
    // builds.
    static QStringList treeFiles(const QString &root);

private:
    struct Source
    {
        QString file;
        QString text;
    };
    QList<Source> m_sources;
};

} // namespace sqltext
