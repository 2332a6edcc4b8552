// rportal-centre: the service centre's side of the shared database, as a
// command line over the centre library (centre.h).
//
//   rportal-centre list 1 --stage ремонт
//   rportal-centre take 1028

#include "db/connection.h"
#include "db/dberror.h"
#include "db/hosts.h"
#include "platform/formats.h"
#include "tools/rportal-centre/centre.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMap>
#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;
using namespace rp::centre;

namespace {

// Process exit codes: main turns a Refusal from the centre into Refused, a UsageError from parsing
// or from run into Usage, and a db::DbError (opening the connection included) into ServerError.
enum Exit { Done = 0, Refused = 1, Usage = 2, ServerError = 3 };

// Heading of the general help. overview() adds one usage line and the first summary line for each
// command after it, then kConnection.
const QString kOverview = u"rportal-centre — сторона сервісного центру в спільній базі даних Ривен Портал.\n"
    "Робить із замовленнями точок те, що сервісний центр робить поза програмою: бере пристрій\n"
    "у ремонт, пропонує ціну робіт, завершує ремонт, повертає пристрої рахунком і оплачує\n"
    "фінансові звіти точок. Кожна дія — одна транзакція: зроблена вся або ніяка.\n"
    "\n"
    "Виклик: rportal-centre [--host АДРЕСА] [--user КОРИСТУВАЧ] [--password ПАРОЛЬ] КОМАНДА ...\n"
    "\n"
    "Команди (rportal-centre help КОМАНДА — докладніше):\n"_s;

// Ends both the general help and each command's help, so the connection options and the exit codes
// appear in every help text.
const QString kConnection = u"\nЗ'єднання:\n"
    "  --host АДРЕСА          сервер бази даних (порт 4050); типово RPORTAL_SERVER_HOST, а без неї 127.0.0.1\n"
    "  --user КОРИСТУВАЧ      обліковий запис центру; типово SERVICE, який створює server/fbserver.sh\n"
    "  --password ПАРОЛЬ      його пароль; типово пароль демонстраційного сервера\n"
    "\n"
    "Коди завершення: 0 — зроблено; 1 — центр цього зробити не може (причину сказано);\n"
    "2 — неправильний виклик; 3 — помилка з'єднання або сервера бази даних.\n"_s;

// One entry of the command table. parse() uses it to decide which options a command accepts, and
// the help texts use it for what they print.
struct Command
{
    QString usage;   // the line in the overview
    QString summary; // what it does, after the usage line
    // A name such as "stage=" means --stage takes a value, inline or as the next argument. A bare
    // name such as "part" is a flag that must not have one.
    QStringList options; // the options it takes, without "--"; a trailing '=' takes a value
};

// A function-local static, built on the first call and shared by the parser and the help.
// overview() prints only the names in its own fixed list and in that order, so a command in this
// map is accepted and has its own help even when the overview leaves it out.
const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> map{
        {u"points"_s, {u"points"_s, u"Точки мережі (CLIENT_TYPE 1): код і назва."_s, {}}},
        {u"reasons"_s,
         {u"reasons"_s, u"Причини: тип 1 — виконання (PRYCHYNA), тип 2 — невиконання (PRYCHYNA2)."_s, {}}},
        {u"list"_s,
         {u"list ТОЧКА [--stage СТАДІЯ]"_s,
          u"Замовлення точки за номером: дата прийому, модель, IMEI, стадія і стан ремонту.\n"
          "СТАДІЯ: прийом, ремонт або видача (також intake, repair, issue чи 0, 1, 2); без неї — усі."_s,
          {u"stage="_s}}},
        {u"take"_s,
         {u"take ЗАМОВЛЕННЯ [--part]"_s,
          u"Взяти пристрій у ремонт: STATE 1, DATAR — зараз, IS_EXECR 5 «Ремонт»;\n"
          "з --part — IS_EXECR 4 «Очікує деталь». Замовлення, що вже в ремонті, лише\n"
          "переходить між цими двома станами (або з погодженої ціни в ремонт); DATAR не змінюється."_s,
          {u"part"_s}}},
        {u"propose"_s,
         {u"propose ЗАМОВЛЕННЯ --work ТЕКСТ --price СУМА"_s,
          u"Запропонувати точці ціну робіт: IS_EXECR 2 «На погоджені ціни» і додаткові поля COMMENT4\n"
          "worksize (ТЕКСТ, може мати кілька рядків) та worksize_cina (СУМА); інші поля лишаються як були.\n"
          "Лише для замовлення в ремонті. Точка бачить суму з власною націнкою і погоджує її.\n"
          "Ціну записано так, як її прочитає реєстр точки: ціле число, а з копійками — з десятковим\n"
          "роздільником робочого місця (кома; інший — лише коли його задає LC_ALL)."_s,
          {u"work="_s, u"price="_s}}},
        {u"finish"_s,
         {u"finish ЗАМОВЛЕННЯ [--reason КОД]... [--amount СУМА] [--parts СУМА] [--to-pay СУМА]"_s,
          u"Завершити ремонт: STATE 2 «видача», DATAR2 і DATAV — зараз, IS_EXECR 1.\n"
          "--reason: причина виконання йде в PRYCHYNA, невиконання — в PRYCHYNA2 (не більше однієї\n"
          "кожного типу; коди — у команді reasons). --amount — SUMA (робота), --parts — SUMA2\n"
          "(запчастини), --to-pay — SUMAV, до сплати клієнтом; без неї 0 за гарантією, інакше\n"
          "робота і запчастини разом. Поки ціна чекає погодження, завершити можна лише з\n"
          "причиною невиконання."_s,
          {u"reason="_s, u"amount="_s, u"parts="_s, u"to-pay="_s}}},
        {u"invoice"_s,
         {u"invoice ТОЧКА ЗАМОВЛЕННЯ..."_s,
          u"Повернути відремонтовані пристрої точці рахунком: накладна OPERCODE 6, OPTYPE 1,\n"
          "REGION_USER_IN 0 з рядком RAHUNOK_DETAL на кожне замовлення (ціна — SUMAV) і сумою SUMA,\n"
          "усе в одній транзакції; у кожному замовленні IS_EXECV 1 і DATA2V. Лише замовлення цієї\n"
          "точки на стадії видачі, яких ще немає в жодному рахунку. Точка підтверджує отримання\n"
          "у вікні «Списки/Рахунки», а тоді видає пристрої."_s,
          {}}},
        {u"paid"_s,
         {u"paid ЗВІТ"_s,
          u"Оплатити фінансовий звіт точки (накладна OPTYPE 3 з цим номером): IS_EXECR 1, IS_EXECV 1,\n"
          "DATA_PROPLAT — зараз. Звіт оплачують один раз."_s,
          {}}},
        {u"help"_s, {u"help [КОМАНДА]"_s, u"Ця довідка."_s, {}}},
    };
    return map;
}

QString overview()
{
    QString text = kOverview;
    for (const QString &name : {u"points"_s, u"reasons"_s, u"list"_s, u"take"_s, u"propose"_s, u"finish"_s,
                                u"invoice"_s, u"paid"_s, u"help"_s}) {
        // Every name in the list above is in the map. section(0, 0) keeps only the first line of a
        // summary, so take's three lines show as one in the overview.
        const Command c = commands().value(name);
        text += u"  "_s + c.usage + u"\n      "_s + c.summary.section(u'\n', 0, 0) + u'\n';
    }
    return text + kConnection;
}

QString commandHelp(const QString &name)
{
    // For a name not in the map value() returns an empty Command. Both callers in main check
    // contains() first.
    const Command c = commands().value(name);
    return u"Виклик: rportal-centre [з'єднання] "_s + c.usage + u"\n\n"_s + c.summary + u'\n' + kConnection;
}

// A usage error: the message, then the pointer to the help.
struct UsageError
{
    // Printed after "rportal-centre: ", followed by a pointer to the help.
    QString message;
};

// Host, user and password start from the environment and the centre library's defaults, and
// --host, --user and --password override them.
struct Arguments
{
    QString host;
    QString user = defaultUser();
    QString password = defaultPassword();
    QString command;
    QStringList positional;
    // A multimap, so that a repeated --reason keeps every value. A flag is stored with an empty
    // value.
    QMultiMap<QString, QString> options;
    bool help = false;
};

// Reads the arguments from left to right. The first word that is not an option becomes the command
// and later words are positional. An option is checked against the command seen so far, so before
// the command word only --host, --user and --password pass; "--stage ремонт list 1" fails because
// no command has been seen yet.
Arguments parse(const QStringList &args)
{
    Arguments a;
    a.host = qEnvironmentVariable("RPORTAL_SERVER_HOST", u"127.0.0.1"_s);
    const QStringList connection{u"host"_s, u"user"_s, u"password"_s};
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--help"_s || arg == u"-h"_s) {
            a.help = true;
            continue;
        }
        // A bare "--" and any word without the leading dashes, such as "-5", count as words. "-5"
        // then fails later in number().
        if (!arg.startsWith(u"--"_s) || arg.size() == 2) {
            if (a.command.isEmpty())
                a.command = arg;
            else
                a.positional << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        // Requires eq > 0, so "--=x" keeps "=x" as its name and is refused as unknown.
        if (const qsizetype eq = name.indexOf(u'='); eq > 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasValue = true;
        }
        const bool known = connection.contains(name);
        const auto found = commands().constFind(a.command);
        const Command *c = found != commands().cend() ? &found.value() : nullptr;
        // Connection options always take a value. A command's option takes one only when it is
        // listed with a trailing '='.
        const bool takesValue = known || (c && c->options.contains(name + u'='));
        // Accepted when it is a connection option or the command lists the name, either bare or
        // with '='.
        if (!known && !(c && (c->options.contains(name) || takesValue)))
            throw UsageError{a.command.isEmpty() ? u"Невідомий параметр «%1»."_s.arg(arg)
                                                 : u"Команда %1 не має параметра «%2»."_s.arg(a.command, arg)};
        // "--price 1450" takes the next argument and "--price=1450" takes the inline one;
        // "--part=1" is refused.
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size())
                throw UsageError{u"Параметр «%1» потребує значення."_s.arg(arg)};
            // The next argument is consumed even when it starts with "--": "--work --price 10"
            // sets work to "--price" and leaves "10" as a positional argument.
            value = args[++i];
        } else if (!takesValue && hasValue) {
            throw UsageError{u"Параметр «%1» не має значення."_s.arg(arg)};
        }
        if (name == u"host"_s)
            a.host = value;
        else if (name == u"user"_s)
            a.user = value;
        else if (name == u"password"_s)
            a.password = value;
        else
            a.options.insert(name, value);
    }
    return a;
}

// Accepts 1 to 2147483647 after trimming. "0", "-3", "12a" and "3000000000" all throw UsageError.
qint64 number(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n <= 0 || n > std::numeric_limits<qint32>::max())
        throw UsageError{u"%1 «%2» — не номер."_s.arg(what, text)};
    return n;
}

// Wraps parseAmount into a UsageError; "1450,50" gives 145050 kopecks.
qint64 amount(const QString &text, const QString &what)
{
    const std::optional<qint64> k = parseAmount(text);
    if (!k)
        throw UsageError{u"%1 «%2» — не сума грошей (наприклад, 1450 або 1450,50)."_s.arg(what, text)};
    return *k;
}

// A negative max means no upper bound, as for invoice. The message for an extra argument names the
// first one past max.
void expectPositional(const Arguments &a, int min, int max)
{
    if (a.positional.size() < min)
        throw UsageError{u"Команді %1 бракує аргументів: %2."_s.arg(a.command, commands().value(a.command).usage)};
    if (max >= 0 && a.positional.size() > max)
        throw UsageError{u"Зайвий аргумент «%1»."_s.arg(a.positional.value(max))};
}

// Returns an empty string when the option is absent. The callers of optional options treat empty
// as absent, so "--amount=" is the same as leaving --amount out.
QString single(const Arguments &a, const QString &name, bool required)
{
    const QStringList values = a.options.values(name);
    if (values.size() > 1)
        throw UsageError{u"Параметр --%1 вказано двічі."_s.arg(name)};
    if (values.isEmpty() && required)
        throw UsageError{u"Команда %1 потребує --%2."_s.arg(a.command, name)};
    return values.value(0);
}

// Case-insensitive after trimming. Each stage has three spellings, and every other text throws, so
// the optional is never empty on return.
std::optional<int> stageOf(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"прийом"_s || t == u"intake"_s || t == u"0"_s)
        return 0;
    if (t == u"ремонт"_s || t == u"repair"_s || t == u"1"_s)
        return 1;
    if (t == u"видача"_s || t == u"issue"_s || t == u"2"_s)
        return 2;
    throw UsageError{u"Стадія «%1» невідома: прийом, ремонт або видача."_s.arg(text)};
}

// Columns padded to their widest cell, two blanks apart.
void printTable(QTextStream &out, const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            // The widths list grows as rows with more cells appear, so ragged rows are fine.
            if (widths.size() <= i)
                widths << 0;
            widths[i] = qMax(widths[i], row[i].size());
        }
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        out << line << '\n';
    }
}

// "1 замовлення", "3 замовлення", "5 замовлень", "21 замовлення".
QString ordersText(qsizetype n)
{
    // Ukrainian plural choice: 1, 3 and 21 end in 1 to 4 and not in 11 to 14, so they take
    // "замовлення"; 5, 12 and 14 take "замовлень".
    const bool few = n % 10 >= 1 && n % 10 <= 4 && !(n % 100 >= 11 && n % 100 <= 14);
    return QString::number(n) + (few ? u" замовлення"_s : u" замовлень"_s);
}

// The one-line summary printed after a move, built from the operation as re-read from the
// database.
QString operationLine(const Operation &op)
{
    return u"Замовлення №%1 (%2): %3, %4."_s.arg(op.order).arg(op.model, stageText(op.state), statusText(op));
}

// Each branch checks its arguments (positional count, numbers, amounts) before it calls the
// centre, so a UsageError always comes before any move is made. main has already rejected unknown
// commands, and every path returns Done.
int run(Centre &centre, const Arguments &a, QTextStream &out)
{
    const QString &cmd = a.command;
    if (cmd == u"points"_s) {
        expectPositional(a, 0, 0);
        // The header goes into the rows so that the column widths take it into account.
        QList<QStringList> rows{{u"Код"_s, u"Точка"_s}};
        for (const Point &p : centre.points())
            rows.append({QString::number(p.id), p.name});
        printTable(out, rows);
    } else if (cmd == u"reasons"_s) {
        expectPositional(a, 0, 0);
        QList<QStringList> rows{{u"Код"_s, u"Тип"_s, u"Причина"_s}};
        for (const Reason &r : centre.reasons())
            rows.append({QString::number(r.id),
                         r.type == kReasonOfExecution      ? u"1 виконання"_s
                         : r.type == kReasonOfNonExecution ? u"2 невиконання"_s
                                                           : QString::number(r.type),
                         r.name});
        printTable(out, rows);
    } else if (cmd == u"list"_s) {
        expectPositional(a, 1, 1);
        const qint64 pointId = number(a.positional[0], u"Точка"_s);
        const QString stageArg = single(a, u"stage"_s, false);
        // Without --stage, operations of all stages are listed.
        const std::optional<int> stage = stageArg.isEmpty() ? std::nullopt : stageOf(stageArg);
        const QList<Operation> ops = centre.operations(pointId, stage);
        // point() refuses an id that is not a point. The refusal comes before anything is written,
        // because the first insertion needs its result.
        out << centre.point(pointId).name << u", "_s
            << (stage ? u"стадія «"_s + stageText(*stage) + u"»"_s : u"усі стадії"_s) << u": "_s << ordersText(ops.size())
            << '\n';
        // For an empty list only the heading line is printed, with no table.
        if (ops.isEmpty())
            return Done;
        QList<QStringList> rows{{u"Замовлення"_s, u"Прийнято"_s, u"Модель"_s, u"IMEI"_s, u"Стадія"_s, u"До сплати"_s, u"Стан"_s}};
        for (const Operation &op : ops)
            rows.append({QString::number(op.order), rp::Formats::dateTimeToText(op.taken), op.model, op.imei,
                         stageText(op.state), op.toPay ? amountText(op.toPay) : QString(), statusText(op)});
        printTable(out, rows);
    } else if (cmd == u"take"_s) {
        expectPositional(a, 1, 1);
        const qint64 order = number(a.positional[0], u"Замовлення"_s);
        // --part is a flag, so its presence alone selects waiting for a part.
        centre.takeIntoRepair(order, a.options.contains(u"part"_s));
        // Re-read after the move's own commit, so the line shows the new state.
        out << operationLine(centre.operation(order)) << '\n';
    } else if (cmd == u"propose"_s) {
        expectPositional(a, 1, 1);
        const qint64 order = number(a.positional[0], u"Замовлення"_s);
        const QString work = single(a, u"work"_s, true);
        const qint64 price = amount(single(a, u"price"_s, true), u"Ціна"_s);
        centre.proposeCost(order, work, price);
        out << operationLine(centre.operation(order)) << '\n';
    } else if (cmd == u"finish"_s) {
        expectPositional(a, 1, 1);
        FinishRequest r;
        r.order = number(a.positional[0], u"Замовлення"_s);
        // Each reason goes through number(). finishRepair enforces the header's rule of at most
        // one reason of each type.
        const QStringList reasons = a.options.values(u"reason"_s);
        for (auto it = reasons.crbegin(); it != reasons.crend(); ++it) // QMultiMap gives the last first
            r.reasons << number(*it, u"Причина"_s);
        const QString sum = single(a, u"amount"_s, false);
        const QString parts = single(a, u"parts"_s, false);
        const QString toPay = single(a, u"to-pay"_s, false);
        // An absent amount or parts stays 0. toPay is left unset, so finishRepair chooses zero
        // under warranty and otherwise the work plus the parts.
        if (!sum.isEmpty())
            r.amount = amount(sum, u"Сума"_s);
        if (!parts.isEmpty())
            r.parts = amount(parts, u"Сума запчастин"_s);
        if (!toPay.isEmpty())
            r.toPay = amount(toPay, u"Сума до сплати"_s);
        centre.finishRepair(r);
        out << operationLine(centre.operation(r.order)) << '\n';
    } else if (cmd == u"invoice"_s) {
        // Needs at least the point and one order; there is no upper limit.
        expectPositional(a, 2, -1);
        const qint64 pointId = number(a.positional[0], u"Точка"_s);
        QList<qint64> orders;
        for (qsizetype i = 1; i < a.positional.size(); ++i)
            orders << number(a.positional[i], u"Замовлення"_s);
        const Invoice inv = centre.sendInvoice(pointId, orders);
        // For example 3 orders totalling 45000 kopecks print "3 замовлення на суму 450 грн.",
        // since amountText drops zero kopecks.
        out << u"Рахунок №%1 для «%2»: %3 на суму %4 грн."_s.arg(inv.number).arg(inv.point, ordersText(inv.lines),
                                                                               amountText(inv.total))
            << '\n';
    } else if (cmd == u"paid"_s) {
        expectPositional(a, 1, 1);
        const qint64 report = number(a.positional[0], u"Звіт"_s);
        centre.markPaid(report);
        out << u"Фінансовий звіт №%1 оплачено."_s.arg(report) << '\n';
    }
    return Done;
}

} // namespace

// Works in two phases. Parsing and help need no database, so a usage error or a help request never
// opens a connection. Only a known command gets past the first try block.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"rportal-centre"_s);
    // A proposed price is stored as text that the point's register reads in
    // its own formats; the demo starts the client in Ukrainian ones unless
    // LC_ALL says otherwise, and so does the centre.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Declared outside the try, so the second catch can name the command in its help pointer.
    Arguments a;
    try {
        a = parse(app.arguments().mid(1));
        // help takes at most one topic and answers without connecting. An unknown topic is a usage
        // error.
        if (a.command == u"help"_s) {
            expectPositional(a, 0, 1);
            const QString topic = a.positional.value(0);
            if (!topic.isEmpty() && !commands().contains(topic))
                throw UsageError{u"Невідома команда «%1»."_s.arg(topic)};
            out << (topic.isEmpty() ? overview() : commandHelp(topic));
            return Done;
        }
        // "rportal-centre" alone prints the overview and exits with Usage. "take --help" prints
        // take's help and exits with Done. "bogus --help" prints the overview and also exits with
        // Done, because the command word is not empty.
        if (a.help || a.command.isEmpty()) {
            out << (commands().contains(a.command) ? commandHelp(a.command) : overview());
            return a.command.isEmpty() && !a.help ? Usage : Done;
        }
        // Rejected before any connection is opened.
        if (!commands().contains(a.command))
            throw UsageError{u"Невідома команда «%1»."_s.arg(a.command)};
    } catch (const UsageError &e) {
        err << u"rportal-centre: "_s << e.message << '\n' << u"Довідка: rportal-centre --help"_s << '\n';
        return Usage;
    }

    try {
        // A connection of its own, opened with the centre's account and not the program's main
        // one.
        rp::db::Connection connection(u"centre"_s);
        connection.open(a.host, a.user, a.password);
        Centre centre(connection);
        const int code = run(centre, a, out);
        connection.rollback(); // what was read; every move has committed its own writes
        return code;
    } catch (const UsageError &e) {
        err << u"rportal-centre: "_s << e.message << '\n' << u"Довідка: rportal-centre help "_s << a.command << '\n';
        return Usage;
    } catch (const Refusal &e) {
        err << u"rportal-centre: "_s << e.message() << '\n';
        return Refused;
    } catch (const rp::db::DbError &e) {
        err << u"rportal-centre: помилка бази даних: "_s << e.message() << '\n';
        return ServerError;
    }
}
