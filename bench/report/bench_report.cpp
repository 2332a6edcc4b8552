// Printing an act of 10,000 rows to PDF: our engine (prepare + PDF) against
// what a Qt developer would write instead, the same rows as an HTML table
// printed through QTextDocument. Both in one run, on the same rows, in
// alternating rounds; the ratio is the median of the rounds' ratios.
//
// RP_BENCH_ROUNDS overrides the number of rounds (default 5).

#include "reports/engine/pagepainter.h"
#include "reports/engine/reportengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

using namespace rp::report;

namespace {

constexpr int kRows = 10000;
const QStringList kColumns = {u"ext_datain"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"ext_imei"_s, u"sumav"_s};

struct Rows : Dataset
{
    QList<QStringList> rows;
    int row = 0;
    void First() override { row = 0; }
    void Next() override { ++row; }
    bool Eof() override { return row >= rows.size(); }
};

Rows &rows()
{
    static Rows r = [] {
        Rows r;
        static const QStringList models = {u"Nokia 6300"_s, u"Samsung SGH-E250"_s, u"LG KG800"_s, u"Sony Ericsson K750i"_s,
                                           u"Motorola RAZR V3"_s};
        for (int i = 0; i < kRows; ++i)
            r.rows.append({u"%1.03.2024"_s.arg(1 + i % 28, 2, 10, QChar(u'0')), QString::number(100000 + i), models[i % models.size()],
                           u"3548790%1"_s.arg(i, 8, 10, QChar(u'0')), QString::number(50 + i % 400)});
        return r;
    }();
    return r;
}

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

// One engine run: prepare the act and write its PDF. Returns seconds, or a
// negative number with the reason in error.
double engineOnce(ReportEngine &engine, int *pages, QString *error)
{
    QElapsedTimer t;
    t.start();
    PreparedReport report;
    ErrorDetails details;
    if (!engine.prepare(&report, &details)) {
        *error = details.text();
        return -1;
    }
    if (!PagePainter::exportPdf(report, tmp().filePath(u"engine.pdf"_s), error))
        return -1;
    *pages = int(report.pages.size());
    return t.nsecsElapsed() / 1e9;
}

// What a Qt developer would write instead: the same rows as an HTML table
// printed through QTextDocument.
double peerOnce()
{
    QElapsedTimer t;
    t.start();
    QString html = u"<h2 align=center>АКТ ПРИЙОМУ-ПЕРЕДАЧІ № 345</h2>"
                   u"<table border=1 cellspacing=0 cellpadding=2 width=100%>"
                   u"<thead><tr><th>Дата прийому</th><th>№ замовлення</th><th>Модель</th><th>IMEI</th><th>Сума, грн.</th></tr></thead>"_s;
    for (const QStringList &row : rows().rows) {
        html += u"<tr>"_s;
        for (const QString &cell : row)
            html += u"<td>"_s + cell.toHtmlEscaped() + u"</td>"_s;
        html += u"</tr>"_s;
    }
    html += u"</table><p><b>Всього пристроїв: %1</b></p>"_s.arg(kRows);
    QTextDocument doc;
    QFont f(u"DejaVu Sans"_s);
    f.setPointSizeF(8.5);
    doc.setDefaultFont(f);
    doc.setHtml(html);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp().filePath(u"peer.pdf"_s));
    printer.setPageSize(QPageSize(QPageSize::A4));
    doc.print(&printer);
    return t.nsecsElapsed() / 1e9;
}

std::vector<double> g_engine, g_peer;
int g_enginePages = 0;

// Each iteration is one round: ours, then the peer, on the same rows, so a
// busy spell of the shared machine hits both alike.
void BM_EngineThenQTextDocument(benchmark::State &state)
{
    ReportEngine engine;
    ErrorDetails error;
    const QString path = QCoreApplication::applicationDirPath() + u"/Source/akt_priyom_pered.frf"_s;
    if (!engine.loadTemplate(path, &error)) {
        state.SkipWithError(qPrintable(error.text()));
        return;
    }
    Rows &r = rows();
    engine.addDataset(u"InfoDataset"_s, &r);
    engine.setValueCallback([&](const QString &name, QVariant &v) {
        const qsizetype c = kColumns.indexOf(name);
        if (c >= 0)
            v = r.row < r.rows.size() ? r.rows[r.row][c] : QString();
        else if (name == u"kilkist")
            v = kRows;
        else if (name == u"znakl")
            v = u"345"_s;
    });
    for (auto _ : state) {
        QString why;
        const double ours = engineOnce(engine, &g_enginePages, &why);
        if (ours < 0) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        g_engine.push_back(ours);
        g_peer.push_back(peerOnce());
    }
    state.counters["pages"] = g_enginePages;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int rounds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RP_BENCH_ROUNDS", &ok);
    return ok && n > 0 ? n : 5;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_EngineThenQTextDocument", BM_EngineThenQTextDocument)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(rounds());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_engine.empty())
        return 1;
    std::vector<double> ratios;
    for (size_t i = 0; i < g_engine.size(); ++i)
        ratios.push_back(g_peer[i] / g_engine[i]);
    const double engine = median(g_engine);
    std::printf("rows %d, %zu rounds: engine %d pages in %.3f s, QTextDocument in %.3f s (medians)\n", kRows, g_engine.size(),
                g_enginePages, engine, median(g_peer));
    std::printf("BENCH report_pdf_ratio %.2f x\n", median(ratios));
    std::printf("BENCH report_pages_per_s %.1f pages/s\n", g_enginePages / engine);
    return 0;
}
