// Printing an act of 10,000 rows to PDF: our engine (prepare + PDF) against
// what a Qt developer would write instead, the same rows as an HTML table
// printed through QTextDocument. Both in one run, on the same rows.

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
#include <limits>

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

double g_engineSeconds = std::numeric_limits<double>::max();
double g_peerSeconds = std::numeric_limits<double>::max();
int g_enginePages = 0;
bool g_peerDone = false;

void BM_EnginePdf(benchmark::State &state)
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
        QElapsedTimer t;
        t.start();
        PreparedReport report;
        if (!engine.prepare(&report, &error)) {
            state.SkipWithError(qPrintable(error.text()));
            return;
        }
        QString why;
        PagePainter::exportPdf(report, tmp().filePath(u"engine.pdf"_s), &why);
        g_engineSeconds = std::min(g_engineSeconds, t.nsecsElapsed() / 1e9);
        g_enginePages = int(report.pages.size());
    }
    state.counters["pages"] = g_enginePages;
}

void BM_QTextDocumentPdf(benchmark::State &state)
{
    for (auto _ : state) {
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
        g_peerSeconds = std::min(g_peerSeconds, t.nsecsElapsed() / 1e9);
        g_peerDone = true;
    }
}

} // namespace

BENCHMARK(BM_EnginePdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QTextDocumentPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_enginePages == 0 || !g_peerDone)
        return 1;
    std::printf("rows %d: engine %d pages in %.3f s, QTextDocument in %.3f s (best runs)\n", kRows, g_enginePages,
                g_engineSeconds, g_peerSeconds);
    std::printf("BENCH report_pdf_ratio %.2f x\n", g_peerSeconds / g_engineSeconds);
    std::printf("BENCH report_pages_per_s %.1f pages/s\n", g_enginePages / g_engineSeconds);
    return 0;
}
