// rportal-report: renders a report template to PDF without the program.
//
//   rportal-report TEMPLATE OUTPUT.pdf [name=value ...] [--dataset NAME=FILE.tsv ...] [--check]
//
// With --check it also lists every text that does not fit its object (or
// runs past a page's end) and exits with 3 when there is any.
// Variables are answered from name=value pairs (names compared exactly);
// while a master band walks a dataset, the columns of its current row answer
// first. A dataset file is tab-separated text in UTF-8 whose first line names
// the columns.

#include "reports/engine/pagepainter.h"
#include "reports/engine/reportengine.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace rp::report;

namespace {

class TsvDataset : public Dataset
{
public:
    QStringList columns;
    QList<QStringList> rows;
    int row = -1;

    void First() override { row = 0; }
    void Next() override { ++row; }
    bool Eof() override { return row >= rows.size(); }

    bool active() const { return row >= 0 && row < rows.size(); }
    bool value(const QString &name, QString *out) const
    {
        const qsizetype c = columns.indexOf(name);
        if (!active() || c < 0)
            return false;
        *out = c < rows[row].size() ? rows[row][c] : QString();
        return true;
    }

    bool load(const QString &file, QString *error)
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
        columns = split(lines.takeFirst());
        for (const QString &l : std::as_const(lines))
            rows.append(split(l));
        return true;
    }
};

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
    std::vector<std::unique_ptr<TsvDataset>> datasets;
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
            auto ds = std::make_unique<TsvDataset>();
            QString error;
            if (!ds->load(spec.mid(eq + 1), &error)) {
                fail(error);
                return 1;
            }
            engine.addDataset(spec.left(eq), ds.get());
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
        QString v;
        for (const auto &ds : datasets) {
            if (ds->value(name, &v)) {
                value = v;
                return;
            }
        }
        const auto it = values.constFind(name);
        if (it != values.constEnd())
            value = *it;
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
