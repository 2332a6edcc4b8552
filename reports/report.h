#pragma once

#include "platform/error.h"
#include "reports/archive.h"
#include "reports/engine/preparedreport.h"
#include "reports/engine/reportengine.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace rp {

// A template that cannot be loaded. The window's action stops and the
// general error report shows the text ("Cannot open file " and the path).
class ReportError : public Error
{
public:
    using Error::Error;
};

// What a report dataset walks: a window's grid view, which keeps the
// integer cursor ReportRow. RowCount is the view's row count, title row
// included, so a table of N data rows gives N + 1 records.
class ReportGrid
{
public:
    virtual ~ReportGrid() = default;
    virtual int RowCount() const = 0;
    virtual int ReportRow() const = 0;
    virtual void SetReportRow(int row) = 0;
};

// The report dataset of a window: First puts ReportRow at 0, Next moves it
// on by one, and the end is reached when ReportRow >= RowCount. The window's
// value callback answers the row variables from the row at ReportRow.
class ReportDataset : public report::Dataset
{
public:
    ReportDataset(const QString &name, ReportGrid *grid) : m_name(name), m_grid(grid) {}
    const QString &Name() const { return m_name; }

    void First() override { m_grid->SetReportRow(0); }
    void Next() override { m_grid->SetReportRow(m_grid->ReportRow() + 1); }
    bool Eof() override { return m_grid->ReportRow() >= m_grid->RowCount(); }

private:
    QString m_name;
    ReportGrid *m_grid;
};

// The report object a window owns. Running a template takes three steps:
// build the path (runTemplate below does all three), LoadFromFile, ShowReport.
class Report
{
public:
    explicit Report(QWidget *window = nullptr);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // The value callback: name as the template writes it; set value (text
    // or number) for the names the window knows, leave it invalid for the
    // others.
    std::function<void(Report *sender, const QString &name, QVariant &value)> OnGetValue;

    // The picture hook: called with each picture object when a template is
    // read and each time the object is copied while the report is prepared.
    std::function<void(Report *sender, report::ReportObject &picture)> OnPicture;

    // Templates find the dataset by its name. The dataset is not owned.
    void AddDataset(ReportDataset *dataset);

    // Reads the template file anew. Throws ReportError when it is missing
    // ("Cannot open file " followed by the path) or is not a template.
    void LoadFromFile(const QString &fileName);

    // Prepares the report and shows its preview. An error while preparing
    // is shown in a message box with the error icon and no preview opens;
    // false then. With an archive place set, the prepared report is kept
    // there first; a failure to keep it is told and the preview opens all
    // the same.
    bool ShowReport();

    // Where ShowReport keeps what it prepares (the order, list or user the
    // document belongs to); nothing is kept without it.
    void SetArchive(const ArchivePlace &place) { m_archive = place; }

    // Prepares without showing (the preview, the command-line renderer and
    // tests use it). False with the reason in error.
    bool PrepareReport(QString *error = nullptr);
    const report::PreparedReport &Prepared() const { return m_prepared; }

    const QString &FileName() const { return m_fileName; }

private:
    QWidget *m_window;
    report::ReportEngine m_engine;
    report::PreparedReport m_prepared;
    QString m_fileName;
    std::optional<ArchivePlace> m_archive;
};

// The preview of a prepared report, with the program's message and file
// dialogs; the archive's documents reopen in it.
void showPreparedReport(const report::PreparedReport &prepared, QWidget *parent);

// The three steps every window takes: the program's folder followed by the
// relative name (letter case ignored, "\Source\x.frf"), load, show.
// Throws ReportError when the template cannot be loaded.
bool runTemplate(Report &report, const QString &relativeName);

// The picture hook of the documents window: a picture object whose text,
// without surrounding blanks, is "V" gets the JPEG picture at path();
// others keep theirs. onError (optional) hears of a file that is no
// readable JPEG picture.
std::function<void(Report *, report::ReportObject &)>
pictureFileHook(std::function<QString()> path, std::function<void(const QString &)> onError = {});

} // namespace rp
