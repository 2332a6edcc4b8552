// gendata: adds large volumes to a database of the service network, for
// benchmarks and for trying the client on a realistic load.
//
//   gendata --host 127.0.0.1 --state .state/demo --operations 200000 --models 50000

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "tools/gendata/generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"gendata"_s);

    QCommandLineParser cli;
    cli.setApplicationDescription(u"Adds device models, intakes with their lists and invoices, and login history to the database "
        "on HOST, in one transaction."_s);
    cli.addHelpOption();
    const QCommandLineOption host(u"host"_s, u"Database server address."_s, u"HOST"_s,
                                  u"127.0.0.1"_s);
    const QCommandLineOption user(u"user"_s, u"Database user (the owner)."_s, u"USER"_s,
                                  u"SYSDBA"_s);
    const QCommandLineOption password(u"password"_s, u"The user's password."_s, u"PASSWORD"_s);
    const QCommandLineOption state(u"state"_s,
                                   u"State folder of the server launcher; SYSDBA's password is read from it."_s,
                                   u"DIR"_s, u".state/demo"_s);
    const QCommandLineOption models(u"models"_s, u"New device models."_s, u"N"_s, u"0"_s);
    const QCommandLineOption operations(u"operations"_s, u"New intakes."_s, u"N"_s, u"0"_s);
    const QCommandLineOption history(u"history"_s, u"New login history rows."_s, u"N"_s, u"0"_s);
    const QCommandLineOption days(u"days"_s, u"Spread the intakes over this many days."_s, u"N"_s,
                                  u"730"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of the random choices."_s, u"N"_s, u"1"_s);
    const QCommandLineOption account(u"account"_s, u"Give every new intake to this active account (its ID)."_s,
                                     u"ID"_s, u"0"_s);
    cli.addOptions({host, user, password, state, models, operations, history, days, seed, account});
    cli.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    const auto number = [&](const QCommandLineOption &o, int min) {
        bool ok = false;
        const int v = cli.value(o).toInt(&ok);
        if (!ok || v < min) {
            err << "gendata: --" << o.names().first() << " needs a whole number of at least " << min << Qt::endl;
            ::exit(2);
        }
        return v;
    };
    rp::gendata::Options options;
    options.models = number(models, 0);
    options.operations = number(operations, 0);
    options.history = number(history, 0);
    options.days = number(days, 1);
    options.seed = unsigned(number(seed, 0));
    options.account = number(account, 0);

    QString pass = cli.value(password);
    if (pass.isEmpty()) {
        QFile f(cli.value(state) + u"/firebird/sysdba.password"_s);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "gendata: no --password and no " << f.fileName() << Qt::endl;
            return 2;
        }
        pass = QString::fromLatin1(f.readAll().trimmed());
    }

    try {
        rp::db::Connection c(u"gendata"_s);
        c.open(cli.value(host), cli.value(user), pass);
        QElapsedTimer timer;
        timer.start();
        const auto counts = rp::gendata::generate(c, options, [&](const QString &s) {
            out << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s  " << s << Qt::endl;
        });
        c.commit();
        // The optimizer plans by index statistics; refresh them for the new volumes.
        rp::db::Query(c, u"execute procedure refresh_statistics"_s).exec();
        c.commit();
        out << "Added " << counts.models << " models, " << counts.prefixes << " IMEI prefixes, " << counts.operations
            << " intakes, " << counts.lists << " lists with " << counts.lines << " lines, " << counts.history
            << " history rows in " << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;
    } catch (const rp::db::DbError &e) {
        err << "gendata: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
