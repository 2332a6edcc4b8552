// The program's own templates in Source/, read the way the windows run them,
// and the command-line renderer.

#include "reports/engine/pagepainter.h"
#include "reports/report.h"
#include "reports/engine/previewwindow.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include "platform/paths.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::report::test;

namespace {

const QStringList kReceipt = {u"www"_s, u"povtor"_s, u"MFOP"_s, u"n_dov"_s, u"r_client"_s, u"n_nakl"_s, u"client"_s,
                              u"priyom_name"_s, u"telefon"_s, u"data"_s, u"gar"_s, u"tovar_name"_s, u"ab_cod"_s, u"bg_cod"_s,
                              u"imei"_s, u"nesp"_s, u"bazanya_1"_s, u"stan_1"_s, u"zakinchenya"_s, u"vartist"_s, u"serial"_s,
                              u"region_adress"_s, u"basa_client"_s, u"adres"_s, u"complect"_s};
const QStringList kIssue = {u"n_nakl"_s, u"MFOP"_s, u"suma"_s, u"data"_s, u"tovar_name"_s, u"imei"_s, u"stan"_s, u"dyfect"_s,
                            u"robota"_s, u"serial"_s, u"region_adress"_s, u"nespravnist"_s, u"pobazanya"_s, u"client"_s, u"complect"_s};
const QStringList kList = {u"all_sumav"_s, u"sumav"_s, u"kilkist"_s, u"data"_s, u"znakl"_s, u"zklient"_s, u"zuser"_s,
                           u"zadres"_s, u"ext_datain"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"ext_imei"_s};
const QStringList kStats = {u"data"_s, u"data2"_s, u"all_suma"_s, u"ext_type"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"sumav"_s,
                            u"zklient"_s, u"zuser"_s, u"zadres"_s};
const QStringList kBuiltIns = {u"PAGE#"_s, u"TOTALPAGES"_s, u"DATE"_s, u"TIME"_s, u"LINE#"_s};

// Values as long as a busy counter day gives them.
QString sample(const QString &name)
{
    static const QHash<QString, QString> v = {
        {u"n_nakl"_s, u"104578"_s}, {u"client"_s, u"Петренко-Сидоренко Ольга Василівна"_s},
        {u"r_client"_s, u"ТОВ «Мобіл-Сервіс», точка №3"_s}, {u"region_adress"_s, u"м. Київ, вул. Хрещатик, 22, ТЦ «Глобус», 2 поверх"_s},
        {u"povtor"_s, u"98712 Коваль Петро\n100231 Коваль Петро\nRPortal.v3.8"_s},
        {u"nesp"_s, u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається"_s},
        {u"stan_1"_s, u"Потертості корпусу, подряпина на дисплеї, відсутній гвинт знизу"_s},
        {u"complect"_s, u"Термінал, АКБ, Кришка АКБ, Зарядний пристрій, SIM"_s},
        {u"imei"_s, u"354879012345678"_s}, {u"tovar_name"_s, u"Samsung SGH-E250"_s}, {u"suma"_s, u"150.00"_s},
        {u"dyfect"_s, u"Окислення плати в районі роз'єму живлення"_s}, {u"robota"_s, u"Чистка плати, заміна роз'єму живлення"_s}};
    return v.value(name, u"‹"_s + name + u"›"_s);
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString rendererPath()
{
    return QCoreApplication::applicationDirPath() + u"/rportal-report"_s;
}

} // namespace

class TstTemplates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        report::PreviewWindow::setShowHandler([this](report::PreviewWindow &w) { m_shown = w.report(); });
    }

    void everyTemplateServesItsWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<int>("maxPages");

        QTest::newRow("gartalon") << u"\\Source\\gartalon.frf"_s << kReceipt << QString() << 1;
        QTest::newRow("gartalon_mobilochka") << u"\\Source\\gartalon_mobilochka.frf"_s << kReceipt << QString() << 1;
        QTest::newRow("dovidka") << u"\\Source\\dovidka.frf"_s << kIssue << QString() << 1;
        QTest::newRow("dovidka_mobilochka") << u"\\Source\\dovidka_mobilochka.frf"_s << kIssue << QString() << 1;
        QTest::newRow("akt_priyom_pered, new list") << u"\\Source\\akt_priyom_pered.frf"_s << kList << u"InfoDataset"_s << 1;
        QTest::newRow("akt_priyom_pered, list view") << u"\\Source\\akt_priyom_pered.frf"_s << kList << u"infoDataset"_s << 1;
        QTest::newRow("akt_fin_pered, new list") << u"\\Source\\akt_fin_pered.frf"_s << kList << u"InfoDataset"_s << 1;
        QTest::newRow("akt_fin_pered, list view") << u"\\Source\\akt_fin_pered.frf"_s << kList << u"infoDataset"_s << 1;
        QTest::newRow("zvit") << u"\\Source\\zvit.frf"_s << kStats << u"InfoDataset"_s << 1;
        QTest::newRow("pic") << u"\\source\\pic.frf"_s << QStringList{u"PicFile"_s} << QString() << 1;
        for (const QString &n : {u"z_pogod"_s, u"z_pam_pr"_s, u"z_prejsk"_s, u"z_pravila"_s, u"nokia_zrazok"_s, u"nokia_foto"_s,
                                 u"samsung_zrazok"_s, u"samsung_foto"_s, u"lg_zrazok"_s, u"lg_foto"_s, u"se_zrazok"_s, u"se_foto"_s,
                                 u"moto_zrazok"_s, u"moto_foto"_s})
            QTest::newRow(qPrintable(n)) << u"\\source\\"_s + n + u".frf"_s << QStringList() << QString() << 1;
    }

    void everyTemplateServesItsWindow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, variables);
        QFETCH(QString, dataset);
        QFETCH(int, maxPages);

        const QString path = resolveProgramPath(name);
        // Rich text sits in CDATA sections, whose brackets are no variables.
        const QString text = readAll(path).remove(u"<![CDATA["_s).remove(u"]]>"_s);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        // Every value the window answers has its place on the document...
        for (const QString &v : variables)
            QVERIFY2(text.contains(u'[' + v + u']'), qPrintable(v));
        // ...and the template asks for nothing the window does not answer.
        static const QRegularExpression var(u"\\[([^\\[\\]\\n]+)\\]"_s);
        for (const auto &m : var.globalMatch(text))
            QVERIFY2(variables.contains(m.captured(1)) || kBuiltIns.contains(m.captured(1)), qPrintable(m.captured(1)));

        int row = 0;
        ReportGridFunctions grid([] { return 4; }, [&] { return row; }, [&](int r) { row = r; });
        ReportDataset ds(dataset, &grid);
        Report report;
        if (!dataset.isEmpty())
            report.AddDataset(&ds);
        if (!variables.isEmpty())
            report.OnGetValue = [&](Report *, const QString &n, QVariant &v) {
                if (variables.contains(n))
                    v = n.startsWith(u"ext_"_s) && row >= 3 ? QString() : sample(n);
            };
        test::MessageRecorder messages;
        m_shown = {};
        QVERIFY(runTemplate(report, name));
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QVERIFY(!m_shown.pages.isEmpty());
        QVERIFY2(m_shown.pages.size() <= maxPages, qPrintable(QString::number(m_shown.pages.size())));
        for (const auto &page : m_shown.pages)
            QCOMPARE(page.size, QSizeF(210, 297));
    }

    // The receipt as the customer gets it: its barcode, read from the
    // printed page, gives the order number back; its text is all there.
    void receiptBarcodeReadsBackTheOrderNumber_data()
    {
        QTest::addColumn<QString>("name");
        // Where the two codes stand (pixels of A4 at 200 dpi, 1654 × 2339):
        // the customer's part and the part that stays with the device.
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        QTest::newRow("gartalon") << u"\\Source\\gartalon.frf"_s << QRect(0, 0, 1654, 1100) << QRect(0, 1200, 1654, 1139);
        QTest::newRow("gartalon_mobilochka") << u"\\Source\\gartalon_mobilochka.frf"_s << QRect(0, 0, 1654, 700)
                                             << QRect(0, 750, 1654, 800);
    }

    void receiptBarcodeReadsBackTheOrderNumber()
    {
        QFETCH(QString, name);
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        Report report;
        report.OnGetValue = [](Report *, const QString &n, QVariant &v) {
            if (kReceipt.contains(n))
                v = sample(n);
        };
        QVERIFY(runTemplate(report, name));
        const QString pdf = m_dir.filePath(u"receipt.pdf"_s);
        QString error;
        QVERIFY2(report::PagePainter::exportPdf(m_shown, pdf, &error), qPrintable(error));
        QCOMPARE(decodeBarcodes(pdf, m_dir.filePath(u"first"_s), 1, 200, first), u"CODE-128:104578"_s);
        QCOMPARE(decodeBarcodes(pdf, m_dir.filePath(u"second"_s), 1, 200, second), u"CODE-128:104578"_s);
        const QString text = pdfText(pdf).simplified();
        for (const QString &v : {u"Петренко-Сидоренко Ольга Василівна"_s, u"354879012345678"_s, u"RPortal.v3.8"_s,
                                 u"Samsung SGH-E250"_s, u"Термінал, АКБ, Кришка АКБ"_s})
            QVERIFY2(text.contains(v), qPrintable(v));
    }

    void rendererWritesPdfWithDatasetRows()
    {
        const QString tsv = m_dir.filePath(u"rows.tsv"_s);
        QFile f(tsv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ext_datain\text_n_nakl\text_tovar\text_imei\tsumav\r\n"
                "01.03.2024\t1001\tNokia 6300\t354879012340001\t150\r\n"
                "02.03.2024\t1002\tLG KG800\t354879012340002\t\r\n"
                "03.03.2024\t1003\tМоторола RAZR\t354879012340003\t320\r\n");
        f.close();
        const QString pdf = m_dir.filePath(u"act.pdf"_s);
        int code = -1;
        run(rendererPath(), {resolveProgramPath(u"\\Source\\akt_fin_pered.frf"_s), pdf, u"znakl=345"_s, u"kilkist=3"_s,
                             u"all_sumav=470"_s, u"zklient=Точка №3"_s, u"--dataset"_s, u"InfoDataset="_s + tsv}, &code);
        QCOMPARE(code, 0);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(u"№ 345"_s));
        QVERIFY(text.contains(u"Всього пристроїв: 3"_s));
        QVERIFY(text.contains(u"Моторола RAZR"_s));
        QVERIFY(text.contains(u"1002"_s));
        QVERIFY(text.contains(u"На суму: 470 грн."_s));
    }

    void rendererRefusesWhatItCannotRender_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString out = QDir::tempPath() + u"/rp-never.pdf"_s;
        QTest::newRow("missing template") << QStringList{u"/nonexistent/zvit.frf"_s, out} << 1 << u"Cannot open file /nonexistent/zvit.frf"_s;
        QTest::newRow("missing dataset file") << QStringList{u"x.frf"_s, out, u"--dataset"_s, u"InfoDataset=/nonexistent.tsv"_s}
                                              << 1 << u"Cannot open file /nonexistent.tsv"_s;
        QTest::newRow("not name=value") << QStringList{u"x.frf"_s, out, u"n_nakl"_s} << 2 << u"expected name=value"_s;
        QTest::newRow("no output") << QStringList{u"x.frf"_s} << 2 << u"usage:"_s;
    }

    void rendererRefusesWhatItCannotRender()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess p;
        p.start(rendererPath(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    void rendererRefusesBinaryTemplate()
    {
        const QString frf = m_dir.filePath(u"old.frf"_s);
        QFile f(frf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x15\x00\x00\x00TfrPage\x00\x01\x02", 14));
        f.close();
        QProcess p;
        p.start(rendererPath(), {frf, m_dir.filePath(u"old.pdf"_s)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"не є шаблоном звіту цієї програми"_s));
        QVERIFY(!QFile::exists(m_dir.filePath(u"old.pdf"_s)));
    }

private:
    report::PreparedReport m_shown;
};

QTEST_MAIN(TstTemplates)
#include "tst_templates.moc"
