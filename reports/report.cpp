/*
 * Wraps the report engine for the program's windows: a Report passes the engine's value and
 * picture requests to its OnGetValue and OnPicture members. It loads a template, prepares it with
 * the program's locale and formats, keeps the prepared document in an archive place if one is set,
 * and opens the preview. Calls go LoadFromFile, then ShowReport or PrepareReport, and runTemplate
 * does both after resolving the path. showPreparedReport routes the preview's messages and file
 * dialogs to the program's own, and pictureFileHook builds a hook that loads a JPEG file into
 * marked picture objects.
 */
#include "reports/report.h"

#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "reports/engine/previewwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace rp {

namespace {
void warnNotKept(const QString &folder, const QString &reason, QWidget *parent)
{
    showMessage(u"Документ не збережено в папці %1: %2."_s.arg(folder, reason), u"Увага"_s, MsgIcon::Warning,
                MsgButtons::Ok, parent);
}
} // namespace

Report::Report(QWidget *window)
    : m_window(window)
{
    // The lambdas read the members at each call, so OnGetValue and OnPicture may be set or
    // replaced after construction; while unset, the value and the object stay as the engine passed
    // them.
    m_engine.setValueCallback([this](const QString &name, QVariant &value) {
        if (OnGetValue)
            OnGetValue(this, name, value);
    });
    m_engine.setPictureHook([this](report::ReportObject &object) {
        if (OnPicture)
            OnPicture(this, object);
    });
}

Report::~Report() = default;

void Report::AddDataset(ReportDataset *dataset)
{
    m_engine.addDataset(dataset->Name(), dataset);
}

void Report::LoadFromFile(const QString &fileName)
{
    m_fileName = fileName;
    // The previous prepared report is dropped first, so Prepared() never holds the output of an
    // earlier template after a new load, even a failed one.
    m_prepared = {};
    // A missing file is told in the words the windows have always used.
    // A failed load leaves no template behind, so nothing stale can print.
    m_engine.setTemplate({});
    if (!QFileInfo(fileName).isFile())
        throw ReportError(u"Cannot open file "_s + fileName);
    report::ErrorDetails error;
    if (!m_engine.loadTemplate(fileName, &error))
        throw ReportError(error.text());
}

bool Report::PrepareReport(QString *error)
{
    // Locale and formats are read on each preparation, so a change in the program's settings
    // reaches the next report.
    m_engine.setLocale(Formats::locale());
    m_engine.setDateFormat(Formats::shortDateFormat());
    m_engine.setTimeFormat(Formats::longTimeFormat());
    report::ErrorDetails details;
    if (!m_engine.prepare(&m_prepared, &details)) {
        if (error)
            *error = details.text();
        return false;
    }
    return true;
}

bool Report::ShowReport()
{
    QString error;
    if (!PrepareReport(&error)) {
        showMessage(error, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, m_window);
        return false;
    }
    if (m_archive) {
        QString folder;
        // A write that fails later is told without a parent: the window may be gone by then.
        const QString placeFolder = QDir::toNativeSeparators(DocumentArchive::folder(*m_archive));
        // keep gets the prepared report, the template's file name and the current time; a failure
        // it reports at once returns false with folder and error filled in, and is told with the
        // window as parent.
        if (!DocumentArchive::keep(m_prepared, m_fileName, *m_archive, Clock::now(), &folder, &error,
                                   [placeFolder](const QString &reason) { warnNotKept(placeFolder, reason, nullptr); }))
            warnNotKept(folder, error, m_window);
    }
    showPreparedReport(m_prepared, m_window);
    return true;
}

void showPreparedReport(const report::PreparedReport &prepared, QWidget *parent)
{
    // The service lambdas capture this local preview by reference, so they are usable only until
    // this function returns.
    report::PreviewWindow preview(parent);
    report::PreviewWindow::Services services;
    services.message = [&preview](const QString &text, bool isError) {
        showMessage(text, isError ? u"Помилка"_s : u"Увага"_s, isError ? MsgIcon::Error : MsgIcon::Information,
                    MsgButtons::Ok, &preview);
    };
    services.saveFileName = [&preview](const QString &caption, const QString &filter) {
        return getSaveFileName(&preview, caption, {}, filter);
    };
    services.openFileName = [&preview](const QString &caption, const QString &filter) {
        return getOpenFileName(&preview, caption, {}, filter);
    };
    preview.setServices(services);
    preview.setReport(prepared);
    report::PreviewWindow::showPreview(preview);
}

bool runTemplate(Report &report, const QString &relativeName)
{
    // A ReportError from the load passes to the caller, and the report is then not shown.
    report.LoadFromFile(resolveProgramPath(relativeName));
    return report.ShowReport();
}

std::function<void(Report *, report::ReportObject &)>
pictureFileHook(std::function<QString()> path, std::function<void(const QString &)> onError)
{
    return [path = std::move(path), onError = std::move(onError)](Report *, report::ReportObject &object) {
        if (object.text.trimmed() != u"V")
            return;
        // path() is asked only for marked objects, and again on every call, so each copy of the
        // object gets the file current at that moment.
        const QString file = path();
        // The format is fixed to JPEG, so a file in another image format fails to read; on failure
        // the object keeps the picture it had.
        QImageReader reader(file, "jpeg");
        QImage image = reader.read();
        if (image.isNull()) {
            if (onError)
                onError(u"Файл %1 не є зображенням JPEG: %2"_s.arg(file, reader.errorString()));
            return;
        }
        object.picture = image;
    };
}

} // namespace rp
