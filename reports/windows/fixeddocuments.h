#pragma once

#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace rp {
class Report;
}

// The fixed documents of the main window's "Документи" menu: plain
// templates without variables.
namespace rp::reports {

struct FixedDocument
{
    QString action;   // the menu entry's object name
    QString text;     // its caption
    QString maker;    // the manufacturer's submenu of the samples, or empty
    QString relative; // the template, as the program names it
};

// The four documents and then the samples, manufacturer by manufacturer.
const QList<FixedDocument> &fixedDocuments();

// Loads the template into the report object and shows its preview. A
// missing template throws ReportError ("Cannot open file " and the path).
void showFixedDocument(Report &report, const QString &relative);

// Adds the entries to the "Документи" menu: the four documents, then the
// submenu "Зразки заповнення гар.талонів" with one submenu per manufacturer.
// Each entry shows its document through `report` inside the general error
// report.
void fillDocumentsMenu(QMenu *menu, Report &report, QWidget *parent);

} // namespace rp::reports
