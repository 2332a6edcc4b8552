/*
 * Parses filter conditions typed by the user and tests grid values against them. MGParseCondition
 * reads an optional operator prefix and turns the rest into what the column's display type
 * compares with: a number, a boolean, a nil flag, upper-cased text or a list of texts.
 * TMGRowFilter::Add parses a column's conditions once; PassesVisible and PassesHidden then require
 * every condition of every column to hold, through passes and Matches. Columns whose data column
 * is no longer found in the grid do not restrict anything.
 */
#include "grid/view/mgfilter.h"

#include "grid/addfields.h"
#include "grid/view/mgcelltext.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace rp::grid {

QStringList MGSplitFilterText(const QString &text)
{
    // Example: " a  b\n" gives ["a", "b"]; empty pieces are dropped.
    static const QRegularExpression separators(u"[ \\t\\r\\n]+"_s);
    return text.split(separators, Qt::SkipEmptyParts);
}

namespace {

double operandNumber(const QString &operand, TVAValueType type)
{
    if (type == vtDate) {
        // A date column tries date-time text first and falls back to a plain number if that fails.
        const QDateTime dt = Formats::textToDateTime(operand);
        if (dt.isValid())
            return toDaySerial(dt);
    }
    try {
        return TextToFloat(operand);
    } catch (const EGridError &) {
        // Text that is not a number compares as 0, so ">abc" on a number column means "> 0".
        return 0.0;
    }
}

bool isTrueOperand(const QString &s)
{
    // "1" is matched exactly; the two words are matched in any case. Anything else counts as
    // false.
    return s.compare(u"true"_s, Qt::CaseInsensitive) == 0 || s == u"1"_s
        || s.compare(u"так"_s, Qt::CaseInsensitive) == 0;
}

bool compareResult(TMGFilterCondition::Op op, int cmp)
{
    switch (op) {
    case TMGFilterCondition::Less:
        return cmp < 0;
    case TMGFilterCondition::LessEqual:
        return cmp <= 0;
    case TMGFilterCondition::Equal:
        return cmp == 0;
    case TMGFilterCondition::GreaterEqual:
        return cmp >= 0;
    case TMGFilterCondition::Greater:
        return cmp > 0;
    case TMGFilterCondition::NotEqual:
        return cmp != 0;
    default:
        // Contains, InList and any other operator do not restrict here.
        return true;
    }
}

// The text a condition looks at: the export form of the cell (raw value).
QString cellText(const TValue &value, TVAValueType displayType, const QString &mask)
{
    return MGFormatValue(value, displayType, mask, TCellTextForm::Export);
}

} // namespace

TMGFilterCondition MGParseCondition(const QString &text, TVAValueType type)
{
    TMGFilterCondition c;
    QString s = text;
    qsizetype lead = 0;
    // Leading white space is skipped so that "  >=5" still finds its operator; blanks after the
    // operator stay in the operand.
    while (lead < s.size() && s.at(lead).isSpace())
        ++lead;
    s = s.mid(lead);

    static const struct
    {
        const char16_t *prefix;
        TMGFilterCondition::Op op;
    } prefixes[] = {
        // Two-character operators before their one-character beginnings.
        {u"<=", TMGFilterCondition::LessEqual}, {u">=", TMGFilterCondition::GreaterEqual},
        {u"<>", TMGFilterCondition::NotEqual},  {u"[]", TMGFilterCondition::InList},
        {u"=", TMGFilterCondition::Equal},      {u"<", TMGFilterCondition::Less},
        {u">", TMGFilterCondition::Greater},
    };
    QString operand = s;
    for (const auto &p : prefixes) {
        const QString prefix = QString::fromUtf16(p.prefix);
        // The first matching prefix wins: "<=5" gives LessEqual with "5", not Less with "=5".
        if (s.startsWith(prefix)) {
            c.op = p.op;
            operand = s.mid(prefix.size());
            break;
        }
    }

    switch (c.op) {
    case TMGFilterCondition::Contains:
        c.text = operand.toUpper();
        break;
    case TMGFilterCondition::InList:
        // The operand is decoded and split into one entry per line; each entry is later compared
        // whole against MGListText of the value.
        c.list = DecodeValue(operand).split(QRegularExpression(u"\\r\\n|\\r|\\n"_s));
        break;
    default:
        switch (type) {
        case vtInteger:
        case vtFloat:
        case vtInt64:
        case vtDate:
            c.number = operandNumber(operand, type);
            break;
        case vtBoolean:
            c.boolean = isTrueOperand(operand);
            break;
        case vtObject:
            // Only the operand "nil" gives an object condition any effect; Matches lets everything
            // pass otherwise.
            c.nil = operand.trimmed().compare(u"nil"_s, Qt::CaseInsensitive) == 0;
            break;
        default:
            // Text conditions are stored upper-cased, because Matches compares them with the
            // upper-cased cell text.
            c.text = operand.toUpper();
            break;
        }
    }
    return c;
}

bool TMGRowFilter::Matches(const TMGFilterCondition &c, const TValue &value, TVAValueType displayType,
                           const QString &mask)
{
    switch (c.op) {
    case TMGFilterCondition::Contains:
        // Case-insensitive substring test on the cell's export text.
        return QStringView(cellText(value, displayType, mask)).contains(QStringView(c.text), Qt::CaseInsensitive);
    case TMGFilterCondition::InList:
        return c.list.contains(MGListText(value, displayType));
    default:
        break;
    }
    switch (displayType) {
    case vtInteger:
    case vtInt64:
    case vtFloat:
    case vtDate: {
        // Dates compare by AsFloat against the serial parsed from the operand.
        const double v = displayType == vtInt64 ? double(value.AsInt64())
                         : displayType == vtInteger ? double(value.AsInteger())
                                                    : value.AsFloat();
        return compareResult(c.op, v < c.number ? -1 : (v > c.number ? 1 : 0));
    }
    case vtBoolean:
        // Booleans compare by equality only; other operators do not restrict.
        if (c.op == TMGFilterCondition::Equal)
            return value.AsBoolean() == c.boolean;
        if (c.op == TMGFilterCondition::NotEqual)
            return value.AsBoolean() != c.boolean;
        return true;
    case vtObject: {
        if (!c.nil)
            return true;
        const bool isNil = value.AsObject() == nullptr;
        if (c.op == TMGFilterCondition::Equal)
            return isNil;
        if (c.op == TMGFilterCondition::NotEqual)
            return !isNil;
        return true;
    }
    default:
        // An ordinal comparison of upper-cased texts: "<M" matches "apple", since "APPLE" sorts
        // before "M".
        return compareResult(c.op, QString::compare(cellText(value, displayType, mask).toUpper(), c.text));
    }
}

void TMGRowFilter::Add(int dataCol, TVAValueType displayType, const QString &mask, const QStringList &conditions)
{
    // An empty list or a negative data column adds nothing, so that column does not filter.
    if (conditions.isEmpty() || dataCol < 0)
        return;
    Column c;
    c.dataCol = dataCol;
    c.displayType = displayType;
    c.mask = mask;
    for (const QString &t : conditions)
        c.conditions.push_back(MGParseCondition(t, displayType));
    m_columns.push_back(std::move(c));
}

bool TMGRowFilter::passes(const Column &c, TValue *value, const QString *text) const
{
    // A column's conditions are joined by AND; the first one that fails ends the check.
    for (const TMGFilterCondition &cond : c.conditions) {
        if (text && cond.op == TMGFilterCondition::Contains) {
            // The hot path of the auto filter: no copy of the cell text.
            if (!QStringView(*text).contains(QStringView(cond.text), Qt::CaseInsensitive))
                return false;
            continue;
        }
        if (!Matches(cond, *value, c.displayType, c.mask))
            return false;
    }
    return true;
}

bool TMGRowFilter::PassesVisible(TMemoryGrid &grid, int row) const
{
    for (const Column &c : m_columns) {
        TMemoryGridColumn *col = grid.Columns().Items(c.dataCol);
        if (!col)
            continue;
        // Only an unmasked string column shown as a string can be tested on its stored text
        // directly.
        const bool plainText = col->ValueType() == vtString && c.displayType == vtString && c.mask.isEmpty();
        if (!passes(c, grid.Value(c.dataCol, row), plainText ? &col->StringRef(row) : nullptr))
            return false;
    }
    return true;
}

bool TMGRowFilter::PassesHidden(TMemoryGrid &grid, int hiddenRow) const
{
    for (const Column &c : m_columns) {
        TMemoryGridColumn *col = grid.Columns().Items(c.dataCol);
        if (!col)
            continue;
        TValue *v = grid.HiddenValue(c.dataCol, hiddenRow);
        const bool plainText = col->ValueType() == vtString && c.displayType == vtString && c.mask.isEmpty();
        // Hidden rows have no string reference here, so the text is copied once and shared by all
        // of the column's conditions.
        const QString text = plainText ? v->AsString() : QString();
        if (!passes(c, v, plainText ? &text : nullptr))
            return false;
    }
    return true;
}

} // namespace rp::grid
