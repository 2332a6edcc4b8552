#pragma once

#include "reports/archive.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTreeWidget;

namespace rp {

// The documents kept for one order, list or user, newest first: Enter, a
// double click or "Відкрити" reopens the selected one in the preview, for
// reprinting; "Відкрити папку" shows their folder on the desktop.
class TArchiveForm : public QDialog
{
    Q_OBJECT

public:
    TArchiveForm(QWidget *parent, const ArchivePlace &place, const QString &caption);

    // Reads the folder anew; the newest document is selected.
    void Reload();
    void OpenSelected();
    void OpenFolder();
    const QList<ArchivedDocument> &Documents() const { return m_documents; }

    QTreeWidget *View;
    QPushButton *b_open;
    QPushButton *b_folder;
    QPushButton *b_close;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateButtons();

    ArchivePlace m_place;
    QList<ArchivedDocument> m_documents;
};

// The window of the menus' "Документи замовлення" and "Документи списку":
// caption and number make its title ("Документи замовлення №1234").
void showArchive(QWidget *parent, const ArchivePlace &place, const QString &caption);

} // namespace rp
