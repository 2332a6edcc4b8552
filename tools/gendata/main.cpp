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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gendata"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Adds device models, intakes with their lists and invoices, and login history to the database "
        "on HOST, in one transaction."));
    cli.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Database server address."), QStringLiteral("HOST"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user (the owner)."), QStringLiteral("USER"),
                                  QStringLiteral("SYSDBA"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The user's password."), QStringLiteral("PASSWORD"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("State folder of the server launcher; SYSDBA's password is read from it."),
                                   QStringLiteral("DIR"), QStringLiteral(".state/demo"));
    const QCommandLineOption models(QStringLiteral("models"), QStringLiteral("New device models."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption operations(QStringLiteral("operations"), QStringLiteral("New intakes."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption history(QStringLiteral("history"), QStringLiteral("New login history rows."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Spread the intakes over this many days."), QStringLiteral("N"),
                                  QStringLiteral("730"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the random choices."), QStringLiteral("N"), QStringLiteral("1"));
    cli.addOptions({host, user, password, state, models, operations, history, days, seed});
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

    QString pass = cli.value(password);
    if (pass.isEmpty()) {
        QFile f(cli.value(state) + QStringLiteral("/firebird/sysdba.password"));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "gendata: no --password and no " << f.fileName() << Qt::endl;
            return 2;
        }
        pass = QString::fromLatin1(f.readAll().trimmed());
    }

    try {
        rp::db::Connection c(QStringLiteral("gendata"));
        c.open(cli.value(host), cli.value(user), pass);
        QElapsedTimer timer;
        timer.start();
        const auto counts = rp::gendata::generate(c, options, [&](const QString &s) {
            out << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s  " << s << Qt::endl;
        });
        c.commit();
        // The optimizer plans by index statistics; refresh them for the new volumes.
        rp::db::Query(c, QStringLiteral("execute procedure refresh_statistics")).exec();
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
