/*
 * Finds places in C++ sources where a statement text (a string starting with select, update,
 * insert into or delete from) is joined with, given through .arg(), appended or listed with values
 * that are not constant, and returns each such value with its file and line. Lexer turns a source
 * into tokens, and groups() nests them into a bracket tree of Node. Scanner::scan runs gather()
 * over all files in rounds to learn which names are constants or hold statement texts; names at
 * header scope are shared through one global Names. Analysis classifies expressions with those
 * names, and a Finder per file reports the offending operands.
 */
#include "tests/sqltext/sqltextscan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace sqltext {

namespace {

// --- Tokens ----------------------------------------------------------------------------

struct Token
{
    // Literal tokens keep their prefix and user-defined suffix in text; the lexer never produces
    // End, which is only the default kind.
    enum Kind { Ident, Number, String, Char, Punct, End };
    Kind kind = End;
    QString text;  // as written (for literals, the whole literal)
    QString value; // a string literal's characters between its quotes
    int line = 0;
};

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The lexer takes the first entry that matches at its position, so a longer operator must come
// before its prefixes: with "<<=" listed before "<<", a <<= 2 yields one "<<=" token.
const QStringList &punctuators()
{
    // Longest first.
    static const QStringList p{u"<<="_s, u">>="_s, u"->*"_s, u"..."_s, u"::"_s, u"->"_s, u"++"_s, u"--"_s, u"+="_s,
                               u"-="_s, u"*="_s, u"/="_s, u"%="_s, u"&="_s, u"|="_s, u"^="_s, u"<<"_s, u">>"_s,
                               u"=="_s, u"!="_s, u"<="_s, u">="_s, u"&&"_s, u"||"_s, u".*"_s};
    return p;
}

// Tokenizes one text in a single forward pass. It keeps a reference to the text, so the string
// must outlive it, and tokens() is meant to be called once because the position and line counter
// are never reset.
class Lexer
{
public:
    explicit Lexer(const QString &text) : m_s(text) {}

    // Handles one construct per iteration and counts every newline it passes, including those
    // inside block comments, raw literals and continued directives, so each token carries the line
    // it starts on.
    QList<Token> tokens()
    {
        QList<Token> out;
        // Stays true until a non-space character is seen on the line. A '#' starts a directive
        // only while it is true; a '#' anywhere else becomes a punctuator.
        bool lineStart = true;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'\n') {
                ++m_line;
                ++m_i;
                lineStart = true;
                continue;
            }
            if (c.isSpace()) {
                ++m_i;
                continue;
            }
            if (c == u'#' && lineStart) {
                skipDirective();
                continue;
            }
            lineStart = false;
            // The comment's newline is left for the loop, so the line count still advances.
            if (at(u"//"_s)) {
                while (m_i < m_s.size() && m_s[m_i] != u'\n')
                    ++m_i;
                continue;
            }
            if (at(u"/*"_s)) {
                m_i += 2;
                while (m_i < m_s.size() && !at(u"*/"_s)) {
                    if (m_s[m_i] == u'\n')
                        ++m_line;
                    ++m_i;
                }
                m_i += 2;
                continue;
            }
            if (isIdentStart(c)) {
                const qsizetype start = m_i;
                while (m_i < m_s.size() && isIdentChar(m_s[m_i]))
                    ++m_i;
                const QString word = m_s.mid(start, m_i - start);
                // An identifier that is an encoding or raw prefix and is directly followed by a
                // quote starts a literal instead. u8"x" is a string and LR"(x)" a raw one, because
                // its prefix ends in R; the token's text then begins at the prefix.
                if (m_i < m_s.size() && m_s[m_i] == u'"'
                    && QStringList{u"u8"_s, u"u"_s, u"U"_s, u"L"_s, u"R"_s, u"u8R"_s, u"uR"_s, u"UR"_s, u"LR"_s}.contains(word)) {
                    out << stringLiteral(start, word.endsWith(u'R'));
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == u'\'' && QStringList{u"u8"_s, u"u"_s, u"U"_s, u"L"_s}.contains(word)) {
                    out << charLiteral(start);
                    continue;
                }
                out << Token{Token::Ident, word, {}, m_line};
                continue;
            }
            // A number starts with a digit, or with '.' followed by a digit (.5). It takes in
            // letters, digits, '.', digit separators, and a sign right after e, E, p or P, so 1e+5
            // and 0x1p-3 each give one Number token.
            if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
                const qsizetype start = m_i;
                while (m_i < m_s.size()) {
                    const QChar d = m_s[m_i];
                    if ((d == u'+' || d == u'-') && m_i > start && QStringView(u"eEpP").contains(m_s[m_i - 1])) {
                        ++m_i;
                        continue;
                    }
                    if (!(isIdentChar(d) || d == u'.' || d == u'\''))
                        break;
                    ++m_i;
                }
                out << Token{Token::Number, m_s.mid(start, m_i - start), {}, m_line};
                continue;
            }
            if (c == u'"') {
                out << stringLiteral(m_i, false);
                continue;
            }
            if (c == u'\'') {
                out << charLiteral(m_i);
                continue;
            }
            // Falls back to the single character, which covers brackets; m_i moves on by the
            // length of the chosen token.
            QString p = c;
            for (const QString &candidate : punctuators())
                if (at(candidate)) {
                    p = candidate;
                    break;
                }
            out << Token{Token::Punct, p, {}, m_line};
            m_i += p.size();
        }
        return merged(out);
    }

private:
    bool at(const QString &s) const { return QStringView(m_s).mid(m_i).startsWith(s); }

    // Consumes a directive up to, but not including, its newline. A backslash right before a
    // newline continues the directive, and that newline is counted here because the main loop
    // never sees it.
    void skipDirective()
    {
        while (m_i < m_s.size() && m_s[m_i] != u'\n') {
            if (m_s[m_i] == u'\\' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'\n') {
                ++m_line;
                ++m_i;
            }
            ++m_i;
        }
    }

    // Takes in a user-defined literal suffix, so u"x"_s stays one token whose text includes _s.
    void suffix()
    {
        while (m_i < m_s.size() && isIdentChar(m_s[m_i]))
            ++m_i;
    }

    // From the prefix (or the quote) at `start`; m_i stands on the quote.
    Token stringLiteral(qsizetype start, bool raw)
    {
        // The opening quote's line is kept, so a multi-line raw literal is reported where it
        // starts.
        const int line = m_line;
        ++m_i; // the quote
        QString value;
        if (raw) {
            // The delimiter is the text between the quote and '('. For R"x(a)b)x" it is )x" and
            // the value is a)b. With no closing delimiter, the value runs to the end of the text.
            const qsizetype open = m_s.indexOf(u'(', m_i);
            const QString delimiter = u')' + m_s.mid(m_i, open - m_i) + u'"';
            const qsizetype close = open < 0 ? -1 : m_s.indexOf(delimiter, open + 1);
            const qsizetype end = close < 0 ? m_s.size() : close;
            value = m_s.mid(open + 1, end - open - 1);
            m_line += int(value.count(u'\n'));
            m_i = close < 0 ? m_s.size() : close + delimiter.size();
        } else {
            // Escapes are kept as written, a backslash and the following character, so \" does not
            // end the literal and \n stays two characters, which isStatementText allows for. The
            // scan stops at the closing quote or, when the literal is unterminated, at a newline.
            while (m_i < m_s.size() && m_s[m_i] != u'"' && m_s[m_i] != u'\n') {
                if (m_s[m_i] == u'\\' && m_i + 1 < m_s.size())
                    value += m_s[m_i++];
                value += m_s[m_i++];
            }
            ++m_i;
        }
        suffix();
        return {Token::String, m_s.mid(start, m_i - start), value, line};
    }

    // Skips the character after each backslash, so '\'' is one token; the value stays empty.
    Token charLiteral(qsizetype start)
    {
        ++m_i;
        while (m_i < m_s.size() && m_s[m_i] != u'\'' && m_s[m_i] != u'\n') {
            if (m_s[m_i] == u'\\')
                ++m_i;
            ++m_i;
        }
        ++m_i;
        suffix();
        return {Token::Char, m_s.mid(start, m_i - start), {}, m_line};
    }

    // Adjacent string literals are one literal.
    static QList<Token> merged(const QList<Token> &in)
    {
        // "select * " "from t" gives one String token whose value is select * from t and whose
        // text is both literals joined by a blank. Any token between two literals, even a macro
        // name, prevents the merge.
        QList<Token> out;
        for (const Token &t : in) {
            if (t.kind == Token::String && !out.isEmpty() && out.last().kind == Token::String) {
                out.last().value += t.value;
                out.last().text += u' ' + t.text;
            } else {
                out << t;
            }
        }
        return out;
    }

    const QString &m_s;
    qsizetype m_i = 0;
    // Lines count from 1.
    int m_line = 1;
};

// --- Bracket groups ------------------------------------------------------------------------

// A token, or a bracketed group: its opening token and what stands inside.
struct Node
{
    // For a group, token is the opening bracket and items are the nodes up to the closer, which is
    // not kept.
    Token token;
    bool group = false;
    QList<Node> items;

    bool is(const QString &punct) const { return !group && token.kind == Token::Punct && token.text == punct; }
    bool isGroup(QChar open) const { return group && token.text == open; }
    bool isIdent() const { return !group && token.kind == Token::Ident; }
    bool isWord(const QString &w) const { return isIdent() && token.text == w; }
};

using Nodes = QList<Node>;

// Any opener other than '(' and '[' maps to '}'; groups() only makes groups of the three bracket
// kinds.
QChar closer(QChar open)
{
    return open == u'(' ? u')' : open == u'[' ? u']' : u'}';
}

// Keeps one node list per open bracket on a stack, with the top level at the bottom. A closer pops
// the innermost list into a group node on its parent, so f(a[1]) becomes f followed by a '(' group
// that holds a and a '[' group holding 1.
Nodes groups(const QList<Token> &tokens)
{
    QList<Nodes> stack{Nodes{}};
    QList<Token> opens;
    for (const Token &t : tokens) {
        if (t.kind == Token::Punct && (t.text == u"("_s || t.text == u"["_s || t.text == u"{"_s)) {
            stack << Nodes{};
            opens << t;
        } else if (t.kind == Token::Punct && (t.text == u")"_s || t.text == u"]"_s || t.text == u"}"_s)) {
            // A stray closer (a macro's half) is dropped; a mismatched one closes the open group.
            if (opens.isEmpty())
                continue;
            // The closer's own kind is ignored: in ( ], the ']' closes the '(' group.
            Node g{opens.takeLast(), true, stack.takeLast()};
            stack.last() << g;
        } else {
            stack.last() << Node{t, false, {}};
        }
    }
    // Groups still open at the end are closed innermost first, so every token ends up in the tree.
    while (!opens.isEmpty()) {
        Node g{opens.takeLast(), true, stack.takeLast()};
        stack.last() << g;
    }
    return stack.first();
}

// Splits a run at the top-level tokens for which `at` holds.
QList<Nodes> split(const Nodes &run, const std::function<bool(const Node &)> &at)
{
    // Separators are dropped, and the result always has at least one part. Separators at either
    // end or side by side give empty parts, which callers skip or treat as constant: a , b split
    // on ',' gives [a] and [b], while , b gives [] and [b].
    QList<Nodes> parts{Nodes{}};
    for (const Node &n : run) {
        if (at(n))
            parts << Nodes{};
        else
            parts.last() << n;
    }
    return parts;
}

// The nodes as C++ would be written, compactly: r.name, QString::number(n * 2).
QString textOf(const Nodes &run)
{
    // Trace for QString :: number ( n * 2 ): "::" joins with no blank, number follows "::" with
    // none, and the '(' group attaches directly with items n * 2, giving QString::number(n * 2).
    QString s;
    bool glue = true; // no blank before the next node
    for (const Node &n : run) {
        const bool tight = n.is(u"."_s) || n.is(u"->"_s) || n.is(u"::"_s);
        if (!glue && !tight && !n.isGroup(u'(') && !n.isGroup(u'[') && !n.is(u","_s))
            s += u' ';
        if (n.group)
            s += n.token.text + textOf(n.items) + closer(n.token.text[0]);
        else
            s += n.token.text;
        glue = tight;
    }
    return s;
}

int lineOf(const Nodes &run, int fallback)
{
    return run.isEmpty() ? fallback : run.first().token.line;
}

// Matches a value, with escapes as written, that after leading blanks or \n, \r, \t escapes starts
// case-insensitively with one of these: select followed by a blank, an escape, '*' or the end;
// update, blanks and a word character; insert into; or delete from. "SELECT * FROM t" matches;
// "selected" and a bare "update" do not.
bool isStatementText(const QString &value)
{
    static const QRegularExpression re(
        u"^(?:\\s|\\\\[nrt])*(?:select(?:\\s|\\\\[nrt]|\\*|$)|update(?:\\s|\\\\[nrt])+\\w|insert(?:\\s|\\\\[nrt])+into\\b|"
        "delete(?:\\s|\\\\[nrt])+from\\b)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return re.match(value).hasMatch();
}

// Finder cuts statements into expressions at these top-level tokens, so a = x + y is checked as a
// and as x + y. "<<" is among them, so each streamed piece is its own expression.
const QStringList &separators()
{
    static const QStringList s{u","_s, u"="_s, u"+="_s, u"-="_s, u"*="_s, u"/="_s, u"%="_s, u"|="_s, u"&="_s,
                               u"<<"_s, u">>"_s, u"?"_s, u":"_s, u"&&"_s, u"||"_s, u"=="_s, u"!="_s, u"<"_s,
                               u">"_s, u"<="_s, u">="_s, u";"_s, u"!"_s};
    return s;
}

// return, case and co_return also separate, so in return "select " + x the join after return is
// checked.
bool isSeparator(const Node &n)
{
    if (n.group)
        return false;
    if (n.token.kind == Token::Ident)
        return n.token.text == u"return"_s || n.token.text == u"case"_s || n.token.text == u"co_return"_s;
    return n.token.kind == Token::Punct && separators().contains(n.token.text);
}

// + and the % that QStringBuilder overloads both concatenate strings; - is treated like them.
bool isJoiner(const Node &n)
{
    return n.is(u"+"_s) || n.is(u"%"_s) || n.is(u"-"_s);
}

// Calls that only wrap a literal.
const QSet<QString> &wrappers()
{
    // A call to one of these takes its kind from its arguments: QString::fromUtf8("select x") is a
    // statement text, and QStringLiteral(name) is constant only if name is.
    static const QSet<QString> w{u"QStringLiteral"_s, u"QLatin1String"_s, u"QLatin1StringView"_s, u"QString"_s,
                                 u"QStringView"_s, u"QLatin1Char"_s, u"QChar"_s, u"QByteArrayLiteral"_s,
                                 u"QByteArray"_s, u"fromLatin1"_s, u"fromUtf8"_s, u"fromLocal8Bit"_s, u"QStringList"_s};
    return w;
}

const QSet<QString> &constantWords()
{
    static const QSet<QString> w{u"true"_s, u"false"_s, u"nullptr"_s, u"nullopt"_s};
    return w;
}

// These look like a name before '(' but are never a declared name or a function being defined;
// declaration() and forEachFunction() reject them.
const QSet<QString> &keywords()
{
    static const QSet<QString> k{u"if"_s, u"for"_s, u"while"_s, u"switch"_s, u"catch"_s, u"return"_s, u"sizeof"_s,
                                 u"decltype"_s, u"alignof"_s, u"static_assert"_s, u"noexcept"_s};
    return k;
}

// --- What names stand for ------------------------------------------------------------------

struct Names
{
    QSet<QString> constants;  // named constants and the constant tables' functions
    QSet<QString> statements; // names that hold a statement text
};

// The defaults, constant and no statement text, are what an empty operand, a number, a character
// literal or true, false, nullptr and nullopt receive.
struct Kind
{
    bool constant = true;
    bool statement = false;
};

// Holds references to a global and a local name set, so both must outlive it; names added to
// either later are seen at once.
class Analysis
{
public:
    Analysis(const Names &global, const Names &local) : m_global(global), m_local(local) {}

    bool isConstant(const QString &name) const
    {
        return m_global.constants.contains(name) || m_local.constants.contains(name);
    }
    bool isStatement(const QString &name) const
    {
        return m_global.statements.contains(name) || m_local.statements.contains(name);
    }

    // A run of operands joined by + % -.
    Kind chain(const Nodes &run, QList<Nodes> *runtime = nullptr) const
    {
        // A top-level '?' makes the whole run a conditional, judged by its branches alone. When it
        // is not constant, the whole run is recorded as one runtime piece.
        for (const Node &n : run)
            if (n.is(u"?"_s)) { // cond ? a : b
                const Kind k = parenthesized(run);
                if (runtime && !k.constant)
                    *runtime << run;
                return k;
            }
        Kind k;
        // A chain is constant only if every operand is, and a statement text if any operand is.
        // For u"select * from "_s + table with table unknown, the result is a non-constant
        // statement text and runtime receives [table].
        for (const Nodes &operand : split(run, isJoiner)) {
            if (operand.isEmpty())
                continue;
            const Kind o = this->operand(operand);
            k.statement = k.statement || o.statement;
            if (!o.constant) {
                k.constant = false;
                if (runtime)
                    *runtime << operand;
            }
        }
        return k;
    }

    // A single token is judged directly, a leading unary sign by what follows it, and a lone
    // parenthesized or braced group by its contents; anything longer goes to path().
    Kind operand(const Nodes &run) const
    {
        if (run.isEmpty())
            return {};
        const Node &first = run.first();
        if (run.size() == 1 && !first.group) {
            switch (first.token.kind) {
            // A lone punctuator falls to the default below and is neither constant nor a statement
            // text.
            case Token::String: return {true, isStatementText(first.token.value)};
            case Token::Char:
            case Token::Number: return {};
            case Token::Ident:
                if (constantWords().contains(first.token.text))
                    return {};
                // Unknown names are neither constant nor statement texts.
                return {isConstant(first.token.text), isStatement(first.token.text)};
            default: return {false, false};
            }
        }
        if (first.is(u"-"_s) || first.is(u"+"_s))
            return operand(run.mid(1));
        if (run.size() == 1 && first.isGroup(u'('))
            return parenthesized(first.items);
        if (run.size() == 1 && first.isGroup(u'{'))
            return list(first.items);
        return path(run);
    }

    // The condition before '?' does not count; only the branches between ':' after it do. So (asc
    // ? " asc" : " desc") is constant whatever asc is, and it is a statement text if either branch
    // is.
    Kind parenthesized(const Nodes &items) const
    {
        // cond ? a : b gives one of a and b.
        qsizetype q = -1;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].is(u"?"_s)) {
                q = i;
                break;
            }
        if (q < 0)
            return chain(items);
        const QList<Nodes> branches = split(items.mid(q + 1), [](const Node &n) { return n.is(u":"_s); });
        Kind k{true, false};
        for (const Nodes &b : branches) {
            const Kind o = chain(b);
            k.constant = k.constant && o.constant;
            k.statement = k.statement || o.statement;
        }
        return k;
    }

    // An empty list splits into one empty element, which is constant.
    Kind list(const Nodes &items) const
    {
        Kind k;
        for (const Nodes &element : split(items, [](const Node &n) { return n.is(u","_s); })) {
            const Kind o = chain(element);
            k.constant = k.constant && o.constant;
            k.statement = k.statement || o.statement;
        }
        return k;
    }

    // A literal, a parenthesized expression or name(::name)*, followed by
    // calls, indexes and members.
    Kind path(const Nodes &run) const
    {
        // The head sets the starting kind. The member loop below can only lower constancy or clear
        // the statement flag.
        qsizetype i = 0;
        Kind k{false, false};
        if (run[0].token.kind == Token::String && !run[0].group) {
            k = {true, isStatementText(run[0].token.value)};
            i = 1;
        } else if (run[0].isGroup(u'(')) {
            k = parenthesized(run[0].items);
            i = 1;
        } else {
            QString last;
            // In Sql::Table::name only the last part, name, is looked up; a leading :: is skipped.
            if (i < run.size() && run[i].is(u"::"_s))
                ++i;
            while (i < run.size() && run[i].isIdent()) {
                last = run[i].token.text;
                ++i;
                if (i < run.size() && run[i].is(u"::"_s))
                    ++i;
                else
                    break;
            }
            if (last.isEmpty())
                return {false, false};
            k = {isConstant(last) || constantWords().contains(last), isStatement(last)};
            if (i < run.size() && run[i].isGroup(u'(') && wrappers().contains(last)) {
                // QStringLiteral("…"), QString(u"…"), QString::fromUtf8("…")
                k = chain(run[i].items);
                ++i;
            } else if (i < run.size() && run[i].isGroup(u'{') && wrappers().contains(last)) {
                k = list(run[i].items); // QStringList{…}
                ++i;
            } else if (i < run.size() && run[i].isGroup(u'(')) {
                // Any other call keeps the kind of its function name, so a call to a function
                // gathered as a constant table is constant whatever its arguments.
                ++i; // a call of a constant function stays constant
            }
        }
        // .arg(...) keeps the statement flag and is constant only if all its arguments are, so
        // u"select %1"_s.arg(id) is a non-constant statement text unless id is constant. .join
        // keeps both flags, while other members clear the statement flag: sql.size() is no
        // statement text.
        for (; i < run.size(); ++i) {
            const Node &n = run[i];
            if (n.is(u"."_s) || n.is(u"->"_s)) {
                if (i + 2 < run.size() && run[i + 1].isWord(u"arg"_s) && run[i + 2].isGroup(u'(')) {
                    if (!list(run[i + 2].items).constant)
                        k.constant = false;
                    i += 2;
                } else if (i + 1 < run.size() && !run[i + 1].isWord(u"join"_s)) {
                    k.statement = false; // a member of a statement text is no statement text
                }
                continue;
            }
            if (n.isIdent() || n.isGroup(u'(') || n.isGroup(u'['))
                continue;
            return {false, k.statement}; // anything else (an operator) makes it an expression
        }
        return k;
    }

private:
    const Names &m_global;
    const Names &m_local;
};

// Calls f for every run of nodes between ';' at every level, with the
// brace group that holds it (or none).
void forEachStatement(const Nodes &nodes, const std::function<void(const Nodes &)> &f)
{
    // Each run is passed to f before the runs inside its groups, at every depth and in every
    // bracket kind, so function bodies, for headers and lambdas all yield their own runs.
    for (const Nodes &s : split(nodes, [](const Node &n) { return n.is(u";"_s); })) {
        f(s);
        for (const Node &n : s)
            if (n.group)
                forEachStatement(n.items, f);
    }
}

// The name a statement run declares or assigns: the identifier right before
// its first top-level '=' (or before a trailing brace or paren initializer),
// with whether it is declared const.
struct Declaration
{
    QString name;
    bool isConst = false;
    Nodes init;
    bool braced = false;
    bool valid = false;
    bool text = true; // may hold a text: not an object built from one (Query q(u"select …"))
};

// const QString q = u"select x"_s gives q, isConst and the literal as init. Query q(u"select x"_s)
// gives q with text false. A call such as f(x) is no declaration, because only one identifier
// stands before its parentheses. Plain assignments such as x = y also give a name, with isConst
// false.
Declaration declaration(const Nodes &run)
{
    Declaration d;
    // Only the first top-level '=' counts. "==" and "+=" are separate tokens, and an '=' inside
    // brackets lies within a group.
    qsizetype eq = -1;
    for (qsizetype i = 0; i < run.size(); ++i)
        if (run[i].is(u"="_s)) {
            eq = i;
            break;
        }
    Nodes left;
    if (eq > 0) {
        left = run.mid(0, eq);
        d.init = run.mid(eq + 1);
    } else if (run.size() >= 3 && (run.last().isGroup(u'{') || run.last().isGroup(u'(')) && run[run.size() - 2].isIdent()
               && (run[run.size() - 3].isIdent() || run[run.size() - 3].is(u">"_s) || run[run.size() - 3].is(u"&"_s)
                   || run[run.size() - 3].is(u"*"_s))) {
        // Type name{…} or Type name(…): a declaration, not a call.
        left = run.mid(0, run.size() - 1);
        d.init = run.last().items;
        d.braced = run.last().isGroup(u'{');
        d.text = false;
        for (const Node &n : left)
            d.text = d.text || n.isWord(u"QString"_s) || n.isWord(u"QStringList"_s) || n.isWord(u"auto"_s);
    } else {
        return d;
    }
    if (left.isEmpty() || !left.last().isIdent())
        return d;
    // A run such as if (c) x = y or else x = y has a keyword before the name and is rejected.
    for (const Node &n : left)
        if (n.isIdent() && (keywords().contains(n.token.text) || n.token.text == u"case"_s || n.token.text == u"else"_s))
            return d;
    d.name = left.last().token.text;
    for (const Node &n : left)
        if (n.isWord(u"const"_s) || n.isWord(u"constexpr"_s))
            d.isConst = true;
    d.valid = true;
    return d;
}

// Takes everything after each return up to that statement's ';', in nested blocks and lambdas too;
// a bare return; gives an empty run.
QList<Nodes> returnsOf(const Nodes &body)
{
    QList<Nodes> returns;
    forEachStatement(body, [&returns](const Nodes &s) {
        for (qsizetype i = 0; i < s.size(); ++i)
            if (s[i].isWord(u"return"_s))
                returns << s.mid(i + 1);
    });
    return returns;
}

// Functions defined in the nodes: name and body.
void forEachFunction(const Nodes &nodes, const std::function<void(const QString &, const Nodes &)> &f)
{
    // Steps back from a brace group over const, noexcept, override and final. If a parameter group
    // preceded by a non-keyword identifier then stands there, the group is a body: QString table()
    // const { … } gives table. Other brace groups, such as namespaces, classes and if blocks, are
    // searched further, but a function body is not.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        if (!n.isGroup(u'{'))
            continue;
        // Back over const, noexcept, override, "-> type" to the parameters.
        qsizetype j = i - 1;
        while (j >= 0 && (nodes[j].isWord(u"const"_s) || nodes[j].isWord(u"noexcept"_s) || nodes[j].isWord(u"override"_s)
                          || nodes[j].isWord(u"final"_s)))
            --j;
        if (j >= 1 && nodes[j].isGroup(u'(') && nodes[j - 1].isIdent() && !keywords().contains(nodes[j - 1].token.text))
            f(nodes[j - 1].token.text, n.items);
        else
            forEachFunction(n.items, f); // a namespace, class or other block
    }
}

// header is set for .h and .hpp paths; local collects what this file learns over all gather
// rounds.
struct File
{
    QString path;
    bool header = false;
    Nodes nodes;
    Names local;
};

// Calls f for every run between ';' at namespace and class scope: not in
// function bodies, initializers or lambdas.
void forEachScopeStatement(const Nodes &nodes, const std::function<void(const Nodes &)> &f)
{
    // Descends into a brace group only when namespace, class, struct or union comes before any
    // group, '=', ';' or '}' when scanning back through the same run. So class X : public Y { … }
    // is entered, while void f() { … } stops at its parameter group and x = { … } stops at '='.
    for (const Nodes &s : split(nodes, [](const Node &n) { return n.is(u";"_s); })) {
        f(s);
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (!s[i].isGroup(u'{'))
                continue;
            for (qsizetype j = i - 1; j >= 0; --j) {
                const Node &n = s[j];
                if (n.isWord(u"namespace"_s) || n.isWord(u"class"_s) || n.isWord(u"struct"_s) || n.isWord(u"union"_s)) {
                    forEachScopeStatement(s[i].items, f);
                    break;
                }
                if (n.group || n.is(u"="_s) || n.is(u";"_s) || n.is(u"}"_s))
                    break;
            }
        }
    }
}

// Gathers the names of constants and statement texts a file declares: those
// at namespace or class scope of a header into `global`, the others into the
// file's own `local`. True when it learned something new.
bool gather(const File &file, Names &global, Names &local)
{
    // a reads both sets by reference, so names inserted earlier in this call are used by its later
    // steps.
    const Analysis a(global, local);
    // The sets only grow, so a change in their total size means something new was learned.
    const qsizetype before = global.constants.size() + global.statements.size() + local.constants.size()
                             + local.statements.size();
    // Only const or constexpr declarations are recorded: as a constant when the initializer is
    // constant, and as a statement name when it is a statement text. Both can apply.
    const auto declare = [&a](Names &into) {
        return [&a, &into](const Nodes &s) {
            const Declaration d = declaration(s);
            if (!d.valid || !d.isConst)
                return;
            const Kind k = d.braced ? a.list(d.init) : a.chain(d.init);
            if (k.constant)
                into.constants.insert(d.name);
            if (k.statement)
                into.statements.insert(d.name);
        };
    };
    // Every const declaration, at any depth, is recorded locally first. The next pass also puts
    // those at namespace and class scope of a header into global, where every file sees them.
    forEachStatement(file.nodes, declare(local));
    forEachScopeStatement(file.nodes, declare(file.header ? global : local));
    forEachFunction(file.nodes, [&](const QString &name, const Nodes &body) {
        // A function that returns nothing but constants, or its own constant
        // table, is a constant table.
        Names inBody = local;
        // The body's const locals with constant initializers go into a copy of local that is used
        // only to judge this function's returns.
        forEachStatement(body, [&](const Nodes &s) {
            const Declaration d = declaration(s);
            if (d.valid && d.isConst && (d.braced ? a.list(d.init) : a.chain(d.init)).constant)
                inBody.constants.insert(d.name);
        });
        const Analysis b(global, inBody);
        const QList<Nodes> returns = returnsOf(body);
        // A function with no return is not a table.
        if (returns.isEmpty())
            return;
        // Bare return; is skipped, and a single non-constant return rules the function out.
        for (const Nodes &r : returns)
            if (!r.isEmpty() && !b.chain(r).constant)
                return;
        (file.header ? global : local).constants.insert(name);
    });
    // A text or list of texts that only ever receives constants (a list of
    // "?" marks made in a loop) holds no value either.
    QSet<QString> candidates;
    // Names are matched per file, not per scope: a name spoiled anywhere in the file is never made
    // constant.
    QSet<QString> spoiled;
    forEachStatement(file.nodes, [&](const Nodes &s) {
        const auto isTextType = [](const Node &n) {
            return n.isWord(u"QString"_s) || n.isWord(u"QStringList"_s) || n.isWord(u"auto"_s);
        };
        // A bare QString s; or QStringList marks; makes a candidate that starts with no value.
        if (s.size() == 2 && isTextType(s[0]) && s[1].isIdent())
            candidates.insert(s[1].token.text);
        const Declaration d = declaration(s);
        // A non-const declaration or assignment becomes a candidate when QString, QStringList or
        // auto is among its first two tokens and its initializer is constant. Any non-constant
        // initializer spoils the name, typed or not.
        if (d.valid && !d.isConst) {
            bool typed = false;
            for (const Node &n : s.mid(0, 2))
                typed = typed || isTextType(n);
            const bool constant = (d.braced ? a.list(d.init) : a.chain(d.init)).constant;
            if (typed && constant)
                candidates.insert(d.name);
            else if (!constant)
                spoiled.insert(d.name);
        }
        // Each piece after += or between << must be constant, and so must the arguments of append,
        // prepend, push_back, insert and replace. marks << u"?"_s in a loop keeps marks a
        // candidate; marks << id spoils it.
        for (qsizetype i = 0; i + 1 < s.size(); ++i) {
            if (!s[i].isIdent())
                continue;
            const QString name = s[i].token.text;
            if (s[i + 1].is(u"+="_s) || s[i + 1].is(u"<<"_s)) {
                for (const Nodes &p : split(s.mid(i + 2), [](const Node &n) { return n.is(u"<<"_s); }))
                    if (!a.chain(p).constant)
                        spoiled.insert(name);
            } else if (i + 3 < s.size() && s[i + 1].is(u"."_s) && s[i + 3].isGroup(u'(')
                       && QStringList{u"append"_s, u"prepend"_s, u"push_back"_s, u"insert"_s, u"replace"_s}.contains(
                           s[i + 2].token.text)) {
                if (!a.list(s[i + 3].items).constant)
                    spoiled.insert(name);
            }
        }
    });
    for (const QString &name : std::as_const(candidates))
        if (!spoiled.contains(name))
            local.constants.insert(name);

    // for (const auto &f : constantTable()): each element is constant.
    forEachStatement(file.nodes, [&](const Nodes &s) {
        // For for (const auto &f : constantTable()), only the top-level ':' splits, because '::'
        // is its own token. The loop variable is the last node before the ':'.
        for (qsizetype i = 0; i + 1 < s.size(); ++i) {
            if (!s[i].isWord(u"for"_s) || !s[i + 1].isGroup(u'('))
                continue;
            const QList<Nodes> parts = split(s[i + 1].items, [](const Node &n) { return n.is(u":"_s); });
            if (parts.size() == 2 && !parts[0].isEmpty() && parts[0].last().isIdent() && a.chain(parts[1]).constant)
                local.constants.insert(parts[0].last().token.text);
        }
    });
    // scan() runs another round only while this is true.
    return global.constants.size() + global.statements.size() + local.constants.size() + local.statements.size()
           != before;
}

// Owns a copy of its file's local names, so statement names learned while walking, which depend on
// source order, stay inside this Finder. m_a keeps a reference to m_local and must be built after
// it, which the order of the fields below ensures.
class Finder
{
public:
    Finder(const File &file, const Names &global, Names local)
        : m_file(file), m_local(std::move(local)), m_a(global, m_local)
    {
    }

    QList<Hit> run()
    {
        visit(m_file.nodes);
        return m_hits;
    }

private:
    // Several checks can reach the same operand, so a hit with the same line and text as an
    // earlier one is dropped.
    void report(const Nodes &value, int line)
    {
        const Hit h{m_file.path, lineOf(value, line), textOf(value)};
        for (const Hit &e : std::as_const(m_hits))
            if (e.line == h.line && e.value == h.value)
                return;
        m_hits << h;
    }

    // A join of two or more operands, one of them a statement text.
    void checkChain(const Nodes &run)
    {
        // Only joins with at least two non-empty operands, one of them a statement text, are
        // checked. u"select * from "_s + table reports table; a + b without a statement text
        // reports nothing.
        const QList<Nodes> operands = split(run, isJoiner);
        int count = 0;
        bool statement = false;
        for (const Nodes &o : operands) {
            if (o.isEmpty())
                continue;
            ++count;
            statement = statement || m_a.operand(o).statement;
        }
        if (count < 2 || !statement)
            return;
        for (const Nodes &o : operands) {
            const Kind k = m_a.operand(o);
            if (!o.isEmpty() && !k.constant && !k.statement) // a statement operand answers for itself (.arg)
                report(o, lineOf(run, 0));
        }
    }

    // Every element of a list that holds a statement text must be constant.
    void checkList(const Nodes &items)
    {
        // A list is checked when any element is a statement text, as in QStringList{u"select *
        // from"_s, table}. Every non-constant piece of every element is then reported.
        const QList<Nodes> elements = split(items, [](const Node &n) { return n.is(u","_s); });
        bool statement = false;
        for (const Nodes &e : elements)
            statement = statement || m_a.chain(e).statement;
        if (!statement)
            return;
        for (const Nodes &e : elements) {
            QList<Nodes> runtime;
            m_a.chain(e, &runtime);
            for (const Nodes &r : std::as_const(runtime))
                report(r, lineOf(e, 0));
        }
    }

    // Reports every non-constant piece of every argument; callers use it only for arguments that
    // go into a statement text.
    void checkArgs(const Nodes &items)
    {
        for (const Nodes &e : split(items, [](const Node &n) { return n.is(u","_s); })) {
            QList<Nodes> runtime;
            m_a.chain(e, &runtime);
            for (const Nodes &r : std::as_const(runtime))
                report(r, lineOf(e, 0));
        }
    }

    // visit() calls this in source order, so a name marked here as holding a statement text
    // affects only later runs and this run's nested groups.
    void statement(const Nodes &s)
    {
        // A name that receives a statement text holds one from then on.
        const Declaration d = declaration(s);
        // text is false for an object built from a literal, such as Query q(u"select x"_s), so q
        // is not marked.
        if (d.valid && d.text && (d.braced ? m_a.list(d.init) : m_a.chain(d.init)).statement)
            m_local.statements.insert(d.name);
        // checkList itself returns early unless an element is a statement text.
        if (d.valid && d.braced)
            checkList(d.init);

        // Appending to a name that holds a statement text.
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (!s[i].isIdent())
                continue;
            const QString name = s[i].token.text;
            if (i + 1 < s.size() && (s[i + 1].is(u"+="_s) || s[i + 1].is(u"<<"_s))) {
                const bool stream = s[i + 1].is(u"<<"_s);
                const Nodes rest = s.mid(i + 2);
                const QList<Nodes> parts = stream ? split(rest, [](const Node &n) { return n.is(u"<<"_s); })
                                                  : QList<Nodes>{rest};
                // sql += … or sql << … counts when sql already holds a statement text or an added
                // piece is one. sql is then marked, and each non-constant piece is reported: with
                // sql known, sql += " where id = " + id reports id.
                bool holds = m_a.isStatement(name);
                for (const Nodes &p : parts)
                    holds = holds || m_a.chain(p).statement;
                if (!holds)
                    continue;
                m_local.statements.insert(name);
                for (const Nodes &p : parts) {
                    QList<Nodes> runtime;
                    m_a.chain(p, &runtime);
                    for (const Nodes &r : std::as_const(runtime))
                        report(r, lineOf(p, s[i].token.line));
                }
            }
            // For insert only the last argument, the value in insert(position, value), is checked;
            // an insert with one argument checks nothing.
            if (i + 3 < s.size() && s[i + 1].is(u"."_s) && s[i + 3].isGroup(u'(') && m_a.isStatement(name)
                && QStringList{u"append"_s, u"prepend"_s, u"push_back"_s, u"insert"_s}.contains(s[i + 2].token.text)) {
                Nodes args = s[i + 3].items;
                if (s[i + 2].token.text == u"insert"_s) {
                    const QList<Nodes> a = split(args, [](const Node &n) { return n.is(u","_s); });
                    args = a.size() > 1 ? a.last() : Nodes{};
                }
                checkArgs(args);
            }
        }

        // Expressions: chains between separators, .arg() on a statement
        // text, string lists that are joined.
        for (const Nodes &segment : split(s, isSeparator)) {
            // Each expression between separators is checked as a join, and then each of its
            // operands for .arg() calls and string lists.
            checkChain(segment);
            for (const Nodes &operand : split(segment, isJoiner))
                checkOperand(operand);
        }
    }

    // .arg(...) is checked when everything before its '.' is a statement text, as in u"select
    // %1"_s.arg(name). A brace group is checked when QStringList stands before it or .join follows
    // it.
    void checkOperand(const Nodes &run)
    {
        for (qsizetype i = 0; i < run.size(); ++i) {
            const Node &n = run[i];
            if ((n.is(u"."_s) || n.is(u"->"_s)) && i + 2 < run.size() && run[i + 1].isWord(u"arg"_s)
                && run[i + 2].isGroup(u'(') && m_a.operand(run.mid(0, i)).statement)
                checkArgs(run[i + 2].items);
            if (n.isGroup(u'{')) {
                const bool stringList = i > 0 && run[i - 1].isWord(u"QStringList"_s);
                const bool joined = i + 2 < run.size() && run[i + 1].is(u"."_s) && run[i + 2].isWord(u"join"_s);
                if (stringList || joined)
                    checkList(n.items);
            }
        }
    }

    // Each run is handled before the runs inside its groups, at every depth.
    void visit(const Nodes &nodes)
    {
        for (const Nodes &s : split(nodes, [](const Node &n) { return n.is(u";"_s); })) {
            statement(s);
            for (const Node &n : s)
                if (n.group)
                    visit(n.items);
        }
    }

    const File &m_file;
    Names m_local;
    Analysis m_a;
    QList<Hit> m_hits;
};

} // namespace

// Nothing is parsed until scan().
void Scanner::add(const QString &file, const QString &text)
{
    m_sources.append({file, text});
}

// Each source is parsed once and names are gathered over all files; hits are then collected file
// by file, in the order the files were added.
QList<Hit> Scanner::scan() const
{
    QList<File> files;
    for (const Source &s : m_sources)
        files.append({s.file, s.file.endsWith(u".h"_s) || s.file.endsWith(u".hpp"_s), groups(Lexer(s.text).tokens()), {}});

    // Constants defined in headers are seen by every file; those of a
    // source file only there. A constant may be built from others, so gather
    // until nothing new is learned.
    Names global;
    // The rounds stop after 8 even if names are still being learned, so a constant built through a
    // longer chain of files may stay unknown.
    for (int round = 0; round < 8; ++round) {
        bool learned = false;
        for (File &f : files)
            learned = gather(f, global, f.local) || learned;
        if (!learned)
            break;
    }

    QList<Hit> hits;
    // global is final by now; each Finder gets a copy of its file's local names.
    for (const File &f : std::as_const(files))
        hits += Finder(f, global, f.local).run();
    return hits;
}

// Returns paths relative to root. It skips top-level folders that start with '.', build and
// build-* folders, and anything under server/ or tools/gendata/.
QStringList Scanner::treeFiles(const QString &root)
{
    const QDir top(root);
    static const QStringList skipped{u"server"_s, u"tools/gendata"_s};
    QStringList files;
    QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s, u"*.hpp"_s, u"*.cc"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = top.relativeFilePath(it.next());
        // Only the first path component is compared, so a build folder deeper in the tree is kept.
        const QString folder = path.section(u'/', 0, 0);
        if (folder.startsWith(u'.') || folder == u"build"_s || folder.startsWith(u"build-"_s))
            continue;
        bool skip = false;
        for (const QString &s : skipped)
            skip = skip || path.startsWith(s + u'/');
        if (!skip)
            files << path;
    }
    // Sorting keeps the order independent of how the file system lists entries.
    files.sort();
    return files;
}

} // namespace sqltext
