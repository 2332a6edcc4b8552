// rportal-report: renders a report template to PDF without the program.
//
//   rportal-report TEMPLATE OUTPUT.pdf [name=value ...] [--dataset NAME=FILE.tsv ...] [--check]
//
// With --check it also lists every text that does not fit its object (or
// runs past a page's end) and exits with 3 when there is any.
// Variables are answered from name=value pairs (names compared exactly),
// then from the current record of the datasets. A dataset file is
// tab-separated text in UTF-8 whose first line names the columns; it is
// walked as a window's table: its rows and one blank record after them.

#include "reports/engine/pagepainter.h"
#include "reports/engine/reportengine.h"
#include "session/tabledataset.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace rp::report;

namespace {

// A tab-separated file in UTF-8 whose first line names the columns, read
// into a memory table of text columns, walked as the windows' tables are.
bool loadTsv(const QString &file, rp::grid::TMemoryGrid &table, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"Cannot open file "_s + file;
        return false;
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        *error = file + u": файл порожній, перший рядок має називати стовпці"_s;
        return false;
    }
    auto split = [](QString line) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line.split(u'\t');
    };
    const QStringList columns = split(lines.takeFirst());
    for (const QString &c : columns)
        table.Columns().Add(c, rp::grid::vtString);
    table.SetRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = split(lines[r]);
        for (int c = 0; c < columns.size() && c < cells.size(); ++c)
            table.Value(c, r)->SetAsString(cells[c]);
    }
    return true;
}

void usage()
{
    std::fputs("usage: rportal-report TEMPLATE OUTPUT.pdf [name=value ...] [--dataset NAME=FILE.tsv ...] [--check]\n", stderr);
}

void fail(const QString &message)
{
    std::fputs(qPrintable(u"rportal-report: "_s + message + u'\n'), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        usage();
        return args.contains(u"--help"_s) || args.contains(u"-h"_s) ? 0 : 2;
    }
    const QString templateFile = args.takeFirst();
    const QString output = args.takeFirst();

    QHash<QString, QString> values;
    std::vector<std::unique_ptr<rp::grid::TMemoryGrid>> tables;
    std::vector<std::unique_ptr<rp::session::TableDataset>> datasets;
    ReportEngine engine;
    bool check = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--check") {
            check = true;
        } else if (a == u"--dataset") {
            if (i + 1 >= args.size()) {
                usage();
                return 2;
            }
            const QString spec = args[++i];
            const qsizetype eq = spec.indexOf(u'=');
            if (eq <= 0) {
                fail(u"--dataset wants NAME=FILE.tsv, not %1"_s.arg(spec));
                return 2;
            }
            auto table = std::make_unique<rp::grid::TMemoryGrid>();
            QString error;
            if (!loadTsv(spec.mid(eq + 1), *table, &error)) {
                fail(error);
                return 1;
            }
            auto ds = std::make_unique<rp::session::TableDataset>(spec.left(eq), *table);
            engine.addDataset(spec.left(eq), ds.get());
            tables.push_back(std::move(table));
            datasets.push_back(std::move(ds));
        } else {
            const qsizetype eq = a.indexOf(u'=');
            if (eq <= 0) {
                fail(u"expected name=value, not %1"_s.arg(a));
                usage();
                return 2;
            }
            values.insert(a.left(eq), a.mid(eq + 1));
        }
    }

    engine.setLocale(QLocale::system());
    engine.setValueCallback([&](const QString &name, QVariant &value) {
        const auto it = values.constFind(name);
        if (it != values.constEnd()) {
            value = *it;
            return;
        }
        for (const auto &ds : datasets)
            if (ds->Answer(name, value))
                return;
    });

    ErrorDetails error;
    if (!engine.loadTemplate(templateFile, &error)) {
        fail(error.text());
        return 1;
    }
    PreparedReport report;
    if (!engine.prepare(&report, &error)) {
        fail(error.text());
        return 1;
    }
    QString why;
    if (!PagePainter::exportPdf(report, output, &why)) {
        fail(why);
        return 1;
    }
    std::fprintf(stdout, "%lld\n", static_cast<long long>(report.pages.size()));
    if (check) {
        for (const Overflow &o : report.overflows)
            std::fputs(qPrintable(o.describe() + u'\n'), stdout);
        if (!report.overflows.isEmpty())
            return 3;
    }
    return 0;
}
