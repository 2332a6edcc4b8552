/*
 * Runs SQL on a connection through a Query. setSql turns ":name" placeholders into positions, and
 * exec borrows an idle prepared statement with the same text or makes one, checks that every name
 * is bound and executes. next then walks the rows, and the readers turn the current row's raw
 * column areas into integers, doubles, day serials, text or QVariants, reading a null as zero or
 * empty. Dates written as text go through a cached pattern writer that looks at the workstation's
 * formats again once per execution. When the Query is destroyed or given new text, its statement
 * goes back to the connection's idle list.
 */
#include "db/query.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/native_p.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace rp::db {

using detail::Statement;

namespace {

// Rewrites ":name" placeholders as "?" and lists the names by position.
// Quoted texts, quoted names and comments are left alone. A statement that
// is written with "?" already, and a block or definition of PSQL code, keep
// their text: there ":x" names a variable of the code.
QString positional(const QString &sql, QStringList &names)
{
    // names is cleared first, so text that keeps its form leaves the statement with no named
    // parameters, and exec then checks none.
    names.clear();
    static const QRegularExpression psql(u"^\\s*(execute\\s+block|create|alter|recreate)\\b"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    if (psql.match(sql).hasMatch())
        return sql;
    QString out;
    out.reserve(sql.size());
    bool hasQuestion = false;
    const qsizetype n = sql.size();
    // The first pass only looks for a '?' outside quotes and comments. The second pass runs only
    // when there is none and rewrites the names. A statement with both keeps its text, so its
    // ":name"s reach the server unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        out.clear();
        for (qsizetype i = 0; i < n;) {
            const QChar c = sql[i];
            // A quote runs to the next quote of the same kind. A doubled quote inside splits into
            // two runs, which still copies the text unchanged, and an unclosed quote copies the
            // rest.
            if (c == u'\'' || c == u'"') {
                const qsizetype end = sql.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? n : end + 1;
                out += QStringView(sql).mid(i, stop - i);
                i = stop;
            } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
                // A line comment is copied up to its line end, which the next step copies as plain
                // text.
                qsizetype end = sql.indexOf(u'\n', i);
                if (end < 0)
                    end = n;
                out += QStringView(sql).mid(i, end - i);
                i = end;
            } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                const qsizetype end = sql.indexOf(u"*/"_s, i + 2);
                const qsizetype stop = end < 0 ? n : end + 2;
                out += QStringView(sql).mid(i, stop - i);
                i = stop;
            } else if (c == u'?') {
                // Any '?' outside quotes and comments makes the whole statement keep its text.
                hasQuestion = true;
                out += c;
                ++i;
            } else if (pass == 1 && c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
                // Only a colon followed by a letter or underscore starts a name, so a colon before
                // a digit or a blank stays text.
                qsizetype j = i + 1;
                while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                    ++j;
                // One upper-cased entry is kept per occurrence: "a = :id or b = :id" lists ID at
                // positions 0 and 1, and bind fills both.
                names << sql.mid(i + 1, j - i - 1).toUpper();
                out += u'?';
                i = j;
            } else {
                out += c;
                ++i;
            }
        }
        if (hasQuestion)
            return sql;
    }
    return out;
}

// Reads a column's integer as stored, ignoring its scale. Types other than integers and booleans
// read as 0.
qint64 scaledInteger(const XSQLVAR &v)
{
    switch (v.sqltype & ~1) {
    case SQL_SHORT: { qint16 x; std::memcpy(&x, v.sqldata, 2); return x; }
    case SQL_LONG: { qint32 x; std::memcpy(&x, v.sqldata, 4); return x; }
    case SQL_INT64: { qint64 x; std::memcpy(&x, v.sqldata, 8); return x; }
    case SQL_BOOLEAN: return v.sqldata[0] ? 1 : 0;
    default: return 0;
    }
}

// A negative scale is applied by dividing by ten once per step: 12345 at scale -2 gives 123.45. A
// scale of zero or above leaves the value as it is.
double scale(qint64 value, int sqlscale)
{
    double d = double(value);
    for (int s = sqlscale; s < 0; ++s)
        d /= 10.0;
    return d;
}

// A TIME alone is placed on the day that serial 0 stands for, so its date part carries no meaning.
QDateTime dateTimeAt(const XSQLVAR &v)
{
    switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, v.sqldata, sizeof ts);
        return detail::dateTimeOf(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE: { ISC_DATE d; std::memcpy(&d, v.sqldata, sizeof d); return detail::dateTimeOf(d, 0); }
    case SQL_TYPE_TIME: { ISC_TIME t; std::memcpy(&t, v.sqldata, sizeof t); return detail::dateTimeOf(detail::kSerialToIscDate, t); }
    default: return {};
    }
}

// Dates and times as text the way Formats writes them, for the common
// numeric patterns ("dd.MM.yyyy HH:mm:ss") without building a local
// QDateTime: that asks the C library for the time zone on every value, which
// dominates reading a result's dates. Any other pattern takes Formats' way.
class DateTimeText
{
public:
    // False when the pattern has a part this does not write.
    bool write(int y, int mo, int d, int h, int mi, int s, QString &out) const
    {
        // When the pattern was never compiled or was rejected, the caller falls back to Formats.
        if (!m_ok)
            return false;
        // A year past 9999 needs a fifth digit, and the fixed template has no place for it.
        if (m_fixed && y < 10000) {
            // Every number at its place in a copy of the pattern's text.
            out = QString(m_template.size(), Qt::Uninitialized);
            char16_t *p = reinterpret_cast<char16_t *>(out.data());
            std::memcpy(p, m_template.constData(), size_t(m_template.size()) * sizeof(char16_t));
            // For "dd.MM.yyyy" the template is "00.00.0000", with the day at offset 0, the month
            // at 3 and the year at 6. Text parts are already in the copy.
            for (const Part &part : m_parts) {
                char16_t *at = p + part.offset;
                switch (part.kind) {
                case Part::Text: break;
                case Part::Year:
                    // A four-digit year writes its thousands and hundreds first, then shares the
                    // last two digits with the two-digit form.
                    if (part.width == 4) {
                        at[0] = char16_t(u'0' + y / 1000);
                        at[1] = char16_t(u'0' + y / 100 % 10);
                        at += 2;
                    }
                    two(at, y % 100);
                    break;
                case Part::Month: two(at, mo); break;
                case Part::Day: two(at, d); break;
                case Part::Hour: two(at, h); break;
                case Part::Minute: two(at, mi); break;
                case Part::Second: two(at, s); break;
                }
            }
            return true;
        }
        // At most the pattern's length plus the digits of a year beyond 9999.
        out.resize(m_length + 6);
        char16_t *p = reinterpret_cast<char16_t *>(out.data());
        char16_t *const begin = p;
        // Each number takes as many digits as it needs and at least its pattern width, so "d.M"
        // writes day 5 of month 3 as "5.3" and day 12 of month 11 as "12.11".
        for (const Part &part : m_parts) {
            switch (part.kind) {
            case Part::Text:
                for (QChar c : part.text)
                    *p++ = c.unicode();
                break;
            // A two-letter year keeps its last two digits, and a four-letter one writes the full
            // year.
            case Part::Year: p = number(p, part.width == 2 ? y % 100 : y, part.width); break;
            case Part::Month: p = number(p, mo, part.width); break;
            case Part::Day: p = number(p, d, part.width); break;
            case Part::Hour: p = number(p, h, part.width); break;
            case Part::Minute: p = number(p, mi, part.width); break;
            case Part::Second: p = number(p, s, part.width); break;
            }
        }
        out.truncate(p - begin);
        return true;
    }

    // Must be called before write. A rejected pattern makes every write return false.
    void compile(const QString &pattern) { m_ok = parse(pattern); }

private:
    struct Part
    {
        enum Kind { Text, Year, Month, Day, Hour, Minute, Second } kind;
        int width = 0;
        QString text;
        qsizetype offset = 0; // in the text of a pattern of fixed width
    };

    // Writes exactly two digits, so callers pass only values below 100: y % 100, months, days and
    // the clock.
    static void two(char16_t *at, int v)
    {
        at[0] = char16_t(u'0' + v / 10 % 10);
        at[1] = char16_t(u'0' + v % 10);
    }

    // Digits are gathered from the lowest up and copied out reversed, at most eleven of them, with
    // zeros padding to the width: 7 at width 2 gives "07".
    static char16_t *number(char16_t *out, int v, int width)
    {
        char16_t digits[12];
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0 && n < 11);
        while (n < width)
            digits[n++] = u'0';
        while (n > 0)
            *out++ = digits[--n];
        return out;
    }

    bool parse(const QString &pattern)
    {
        m_parts.clear();
        m_length = 0;
        // A 12-hour clock, names of days and months, quoted text: not here.
        if (pattern.contains(u'a', Qt::CaseInsensitive) || pattern.contains(u'\''))
            return false;
        // The pattern is split into runs of one repeated character: "dd.MM.yyyy" gives dd, ".",
        // MM, ".", yyyy.
        for (qsizetype i = 0; i < pattern.size();) {
            const QChar c = pattern[i];
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            const int run = int(j - i);
            Part p{Part::Text, run, {}};
            switch (c.unicode()) {
            case u'y':
                // Only "yy" and "yyyy" are accepted; any other year length refuses the whole
                // pattern.
                if (run != 2 && run != 4)
                    return false;
                p.kind = Part::Year;
                break;
            case u'M': p.kind = Part::Month; break;
            case u'd': p.kind = Part::Day; break;
            case u'H':
            // Both h and H are written as the hour from 0 to 23.
            case u'h': p.kind = Part::Hour; break;
            case u'm': p.kind = Part::Minute; break;
            case u's': p.kind = Part::Second; break;
            default:
                // Any other letter refuses the whole pattern, which then goes to Formats.
                // Non-letters become literal text.
                if (c.isLetter())
                    return false;
                p.text = pattern.mid(i, run);
                break;
            }
            if (p.kind != Part::Text && p.kind != Part::Year && run > 2)
                return false; // names of months and days
            // Offsets count the pattern's own characters, which match the output's only when the
            // pattern is fixed.
            p.offset = m_length;
            m_length += run;
            m_parts.push_back(p);
            i = j;
        }
        // Two digits for each number and four for the year: every value
        // takes the same places.
        m_fixed = std::all_of(m_parts.begin(), m_parts.end(), [](const Part &p) {
            return p.kind == Part::Text || p.width == 2 || (p.kind == Part::Year && p.width == 4);
        });
        // The template holds text parts as they are and zeros for numbers, and write copies it and
        // overwrites the numbers.
        m_template.clear();
        for (const Part &p : m_parts)
            m_template += p.kind == Part::Text ? p.text : QString(p.width, u'0');
        return true;
    }

    bool m_ok = false;
    bool m_fixed = false;
    std::vector<Part> m_parts;
    qsizetype m_length = 0;
    QString m_template;
};

// Executions of statements on this thread.
thread_local quint64 g_executions = 0;

// A server date (and time) as Formats::dateToText / dateTimeToText write it.
QString dateTimeText(ISC_DATE date, ISC_TIME time, bool withTime)
{
    // Compiled writers for this thread, with the formats they were built from. checked starts out
    // unequal to the execution counter, so the first call reads the formats.
    struct Writers
    {
        QString shortDate, longTime;
        DateTimeText date, dateTime;
        quint64 checked = ~quint64(0);
    };
    static thread_local Writers w;
    // The workstation's formats are looked at again once per execution, not
    // for every value.
    if (w.checked != g_executions) {
        w.checked = g_executions;
        const QString shortDate = Formats::shortDateFormat();
        const QString longTime = Formats::longTimeFormat();
        // The writers are rebuilt only when the short date or the long time format has changed
        // since the last look.
        if (shortDate != w.shortDate || longTime != w.longTime) {
            w.shortDate = shortDate;
            w.longTime = longTime;
            w.date.compile(shortDate);
            w.dateTime.compile(Formats::dateTimeFormat());
        }
    }
    // The time is left out at exactly midnight, as Formats does.
    withTime = withTime && time / 10 != 0;
    int y = 0, mo = 0, d = 0;
    QDate::fromJulianDay(qint64(date) + 2400001).getDate(&y, &mo, &d);
    // Whole seconds of the day, with time in 1/10000 s: 453000000 is 45300 s and is written as
    // 12:35:00. A time under a millisecond was already treated as midnight above.
    const int secs = int(time / 10000);
    QString out;
    // Years before 1 and patterns the writer refuses go through a QDateTime and Formats.
    if (y > 0 && (withTime ? w.dateTime : w.date).write(y, mo, d, secs / 3600, secs / 60 % 60, secs % 60, out))
        return out;
    const QDateTime dt = detail::dateTimeOf(date, time);
    return withTime ? Formats::dateTimeToText(dt) : Formats::dateToText(dt.date());
}

QByteArrayView rawBytes(const XSQLVAR &v)
{
    // A VARCHAR area starts with its two-byte length, and the bytes after it are not trimmed.
    if ((v.sqltype & ~1) == SQL_VARYING) {
        quint16 n;
        std::memcpy(&n, v.sqldata, 2);
        return QByteArrayView(v.sqldata + 2, n);
    }
    // CHAR is padded with blanks to its width.
    qsizetype n = v.sqllen;
    // A CHAR value therefore never ends in a blank, whatever was stored.
    while (n > 0 && v.sqldata[n - 1] == ' ')
        --n;
    return QByteArrayView(v.sqldata, n);
}

QString rawText(const XSQLVAR &v)
{
    // Column text is always decoded as UTF-8.
    return QString::fromUtf8(rawBytes(v));
}

} // namespace

// Runs on the calling thread's main connection, which ScopedMain may have replaced.
Query::Query(const QString &sql)
    : Query(Connection::main(), sql)
{
}

Query::Query(Connection &connection, const QString &sql)
    : m_connection(&connection)
{
    setSql(sql);
}

Query::~Query()
{
    // The prepared statement goes to the connection's idle list for the next Query with the same
    // text.
    m_connection->state().keepIdle(std::move(m_statement));
}

void Query::setSql(const QString &sql)
{
    // New text gives back the old statement and drops the column names and all bound values, so
    // nothing carries over from the previous statement.
    m_connection->state().keepIdle(std::move(m_statement));
    m_columns.clear();
    m_sql = sql;
    m_values.clear();
    m_bound.clear();
    // The rewritten text is both what gets prepared and the key for finding an idle statement.
    m_positional = positional(sql, m_names).toUtf8();
}

void Query::ensureStatement() const
{
    // The statement is made on the first exec; an idle one with identical text spares a new
    // prepare.
    if (!m_statement) {
        m_statement = m_connection->state().takeIdle(m_positional);
        if (!m_statement)
            m_statement = std::make_unique<Statement>(m_connection->state(), m_positional);
    }
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    // A name the statement does not have is ignored, so one set of values
    // can serve several statements.
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).toUpper();
    // Every position with the name gets the value, and m_values grows as far as needed; gaps stay
    // invalid QVariants until bound.
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == key) {
            if (m_values.size() <= size_t(i))
                m_values.resize(size_t(i) + 1);
            m_values[size_t(i)] = value;
            m_bound.insert(key);
        }
    }
    return *this;
}

// Positions count from 0. A positional value is not marked as bound, so exec's check covers named
// parameters only.
Query &Query::bind(int position, const QVariant &value)
{
    if (m_values.size() <= size_t(position))
        m_values.resize(size_t(position) + 1);
    m_values[size_t(position)] = value;
    return *this;
}

Query &Query::exec()
{
    ensureStatement();
    // A parameter left without a value is a mistake, never a silent NULL.
    for (const QString &name : std::as_const(m_names)) {
        if (!m_bound.contains(name))
            throw DbError(u"Не задано значення параметра :%1 запиту"_s.arg(name.toLower()));
    }
    if (m_values.size() < size_t(m_names.size()))
        m_values.resize(size_t(m_names.size()));
    // Counted per thread, so dateTimeText looks at the workstation's formats again once per
    // execution.
    ++g_executions;
    m_statement->execute(m_values);
    // Column names are taken once, upper-cased for lookups, and kept for later executions of the
    // same text.
    if (m_columns.isEmpty() && m_statement->columnCount() > 0) {
        for (int i = 0; i < m_statement->columnCount(); ++i)
            m_columns << m_statement->columnName(i).toUpper();
    }
    return *this;
}

bool Query::first()
{
    // Does not rewind: right after exec it gives the first row, and later it just moves on.
    return next();
}

bool Query::next()
{
    // False before the first exec, when there is no statement.
    return m_statement && m_statement->fetch();
}

void Query::close()
{
    if (m_statement)
        m_statement->closeCursor();
}

int Query::columnCount() const
{
    return int(m_columns.size());
}

QString Query::columnName(int index) const
{
    // An index out of range gives an empty name.
    return m_columns.value(index);
}

int Query::columnIndex(const QString &column) const
{
    // The match ignores case and gives -1 for a missing column; indexOf throws instead.
    return int(m_columns.indexOf(column.toUpper()));
}

int Query::indexOf(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(u"Поле %1 не знайдено"_s.arg(column));
    return i;
}

int Query::rowsAffected() const
{
    // -1 before the first exec.
    return m_statement ? m_statement->rowsAffected() : -1;
}

Query::Kind Query::kind(int index) const
{
    const XSQLVAR &v = m_statement->column(index);
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    // A scaled integer is a fixed-point number: NUMERIC(15,2) stores 123.45 as 12345 at scale -2
    // and reads as Decimal.
    case SQL_INT64: return v.sqlscale < 0 ? Kind::Decimal : Kind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Kind::Float;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: return Kind::DateTime;
    case SQL_TEXT:
    case SQL_VARYING: return Kind::Text;
    case SQL_BOOLEAN: return Kind::Boolean;
    default: return Kind::Other;
    }
}

bool Query::isNull(int index) const
{
    return m_statement->isNull(index);
}

qint64 Query::int64At(int index) const
{
    const XSQLVAR &v = m_statement->column(index);
    // A null reads as 0, so a caller that must tell null from zero asks isNull first.
    if (m_statement->isNull(index))
        return 0;
    switch (kind(index)) {
    case Kind::Integer:
    case Kind::Boolean: return scaledInteger(v);
    case Kind::Decimal:
    // Fractions round half away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Kind::Float: return std::llround(doubleAt(index));
    // Text that is not a whole number, such as "12.5", reads as 0.
    case Kind::Text: return textAt(index).trimmed().toLongLong();
    default: return 0;
    }
}

double Query::doubleAt(int index) const
{
    const XSQLVAR &v = m_statement->column(index);
    if (m_statement->isNull(index))
        return 0;
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return scale(scaledInteger(v), v.sqlscale);
    case SQL_FLOAT: { float f; std::memcpy(&f, v.sqldata, 4); return double(f); }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double d; std::memcpy(&d, v.sqldata, 8); return d; }
    case SQL_BOOLEAN: return v.sqldata[0] ? 1 : 0;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    // Dates and times become day serials, so they compare and subtract as numbers.
    case SQL_TYPE_TIME: return serialAt(index);
    default: {
        // Text is parsed first without a locale and then with Formats' locale, so both "1.5" and a
        // locale's "1,5" read. Text that neither accepts reads as 0.
        const QString t = textAt(index).trimmed();
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? d : Formats::locale().toDouble(t);
    }
    }
}

double Query::serialAt(int index) const
{
    const XSQLVAR &v = m_statement->column(index);
    if (m_statement->isNull(index))
        return 0;
    switch (v.sqltype & ~1) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, v.sqldata, sizeof ts);
        return detail::serialOf(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE: { ISC_DATE d; std::memcpy(&d, v.sqldata, sizeof d); return detail::serialOf(d, 0); }
    // A TIME alone gives only the fraction of a day: noon gives 0.5.
    case SQL_TYPE_TIME: { ISC_TIME t; std::memcpy(&t, v.sqldata, sizeof t); return double(t) / (86400.0 * 10000.0); }
    // Numbers and text are read as doubleAt reads them.
    default: return doubleAt(index);
    }
}

QString Query::textAt(int index) const
{
    if (m_statement->isNull(index))
        return {};
    const XSQLVAR &v = m_statement->column(index);
    switch (kind(index)) {
    case Kind::Text: return rawText(v);
    case Kind::Integer: return QString::number(scaledInteger(v));
    // Booleans are written as "True" and "False", not in the workstation's language.
    case Kind::Boolean: return v.sqldata[0] ? u"True"_s : u"False"_s;
    case Kind::Decimal:
    // Scaled and floating numbers are written by Formats::floatToText.
    case Kind::Float: return Formats::floatToText(doubleAt(index));
    case Kind::DateTime:
        switch (v.sqltype & ~1) {
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, v.sqldata, sizeof d);
            return dateTimeText(d, 0, false);
        }
        // A TIME alone does not use the cached writer.
        case SQL_TYPE_TIME: return Formats::locale().toString(dateTimeAt(v).time(), Formats::longTimeFormat());
        default: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, v.sqldata, sizeof ts);
            // A timestamp shows its time unless it is midnight.
            return dateTimeText(ts.timestamp_date, ts.timestamp_time, true);
        }
        }
    default: return {};
    }
}

// A slot copies no value. It holds the column's type and scale and pointers to its data and null
// indicator in the statement's output area, so reading it later reads that area as it is then.
Query::Slot Query::slotAt(int index) const
{
    const XSQLVAR &v = m_statement->column(index);
    Slot s;
    s.scale = v.sqlscale;
    s.data = v.sqldata;
    // Only a nullable column has a null indicator; otherwise null stays nullptr.
    s.null = (v.sqltype & 1) ? v.sqlind : nullptr;
    switch (v.sqltype & ~1) {
    case SQL_SHORT: s.type = Slot::Type::Int16; break;
    case SQL_LONG: s.type = Slot::Type::Int32; break;
    case SQL_INT64: s.type = Slot::Type::Int64; break;
    case SQL_TIMESTAMP: s.type = Slot::Type::Timestamp; break;
    case SQL_TYPE_DATE: s.type = Slot::Type::Date; break;
    // Other covers text, floating numbers and the rest, and integer() gives 0 for them.
    default: s.type = Slot::Type::Other; break;
    }
    return s;
}

// Gives the raw integer and leaves the scale to the caller.
qint64 Query::Slot::integer() const
{
    switch (type) {
    case Type::Int16: { qint16 x; std::memcpy(&x, data, 2); return x; }
    case Type::Int32: { qint32 x; std::memcpy(&x, data, 4); return x; }
    case Type::Int64: { qint64 x; std::memcpy(&x, data, 8); return x; }
    default: return 0;
    }
}

double Query::Slot::serial() const
{
    // Any type but Timestamp is read as a DATE, so only Date and Timestamp slots give a meaningful
    // serial.
    if (type == Type::Timestamp) {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        return detail::serialOf(ts.timestamp_date, ts.timestamp_time);
    }
    ISC_DATE d;
    std::memcpy(&d, data, sizeof d);
    return detail::serialOf(d, 0);
}

QByteArrayView Query::textBytesAt(int index) const
{
    // Empty for nulls and for non-text columns, so an empty view does not tell them from an empty
    // text.
    if (m_statement->isNull(index) || kind(index) != Kind::Text)
        return {};
    // The stored UTF-8 bytes, unconverted, viewed in the output area.
    return rawBytes(m_statement->column(index));
}

QVariant Query::value(int index) const
{
    // value alone checks the index and throws on a bad one; the other readers expect a valid index
    // after exec.
    if (!m_statement || index < 0 || index >= m_statement->columnCount())
        throw DbError(u"Поле №%1 не знайдено"_s.arg(index));
    const XSQLVAR &v = m_statement->column(index);
    const bool null = m_statement->isNull(index);
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
        // Scaled integers become doubles, so a Decimal column never gives an int.
        if (v.sqlscale < 0)
            return null ? QVariant(QMetaType::fromType<double>()) : QVariant(doubleAt(index));
        // A null keeps its type: the QVariant is null but typed, so a caller still sees what kind
        // of column it came from.
        return null ? QVariant(QMetaType::fromType<int>()) : QVariant(int(scaledInteger(v)));
    case SQL_INT64:
        if (v.sqlscale < 0)
            return null ? QVariant(QMetaType::fromType<double>()) : QVariant(doubleAt(index));
        return null ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(scaledInteger(v)));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return null ? QVariant(QMetaType::fromType<double>()) : QVariant(doubleAt(index));
    case SQL_BOOLEAN: return null ? QVariant(QMetaType::fromType<bool>()) : QVariant(v.sqldata[0] != 0);
    case SQL_TIMESTAMP: return null ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(dateTimeAt(v));
    case SQL_TYPE_DATE: return null ? QVariant(QMetaType::fromType<QDate>()) : QVariant(dateTimeAt(v).date());
    case SQL_TYPE_TIME: return null ? QVariant(QMetaType::fromType<QTime>()) : QVariant(dateTimeAt(v).time());
    case SQL_TEXT:
    case SQL_VARYING: return null ? QVariant(QMetaType::fromType<QString>()) : QVariant(rawText(v));
    // Types not listed give an invalid QVariant.
    default: return {};
    }
}

QVariant Query::value(const QString &column) const
{
    return value(indexOf(column));
}

bool Query::isNull(const QString &column) const
{
    return m_statement->isNull(indexOf(column));
}

QString Query::text(const QString &column) const
{
    return textAt(indexOf(column));
}

qint64 Query::integer(const QString &column) const
{
    return int64At(indexOf(column));
}

double Query::number(const QString &column) const
{
    return doubleAt(indexOf(column));
}

QDateTime Query::dateTime(const QString &column) const
{
    const int i = indexOf(column);
    if (m_statement->isNull(i))
        return {};
    const XSQLVAR &v = m_statement->column(i);
    if (kind(i) == Kind::DateTime)
        return dateTimeAt(v);
    // A numeric or text column is read as a day serial and turned into a date.
    return fromDaySerial(doubleAt(i));
}

} // namespace rp::db
