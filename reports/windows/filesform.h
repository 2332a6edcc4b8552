#pragma once

#include "reports/report.h"

#include <QDialog>
#include <QElapsedTimer>

class QProgressBar;

namespace rp::grid {
class TMGView;
}

// "Файли ": the scanned documents of one order. On showing it lists the
// server's pictures of the order; a double click or Enter on a row shows the
// picture through "\source\pic.frf", from the local copy in "files" or after
// downloading it there. The caption is the window's status line.
class TFilesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFilesForm(const QString &orderNumber, QWidget *parent = nullptr);
    ~TFilesForm() override;

    rp::grid::TMGView *View;
    QProgressBar *Gauge1;

    const QString &OrderNumber() const { return m_number; }
    // The path of the picture being shown ("PicFile").
    const QString &PicFile() const { return m_picFile; }
    rp::Report &report() { return m_report; }
    bool Busy() const { return m_busy; }

    // The steps of showing: the server's names for the order, or the local
    // copies when the server cannot be reached.
    void LoadList();
    // A double click or Enter on a data row.
    void OpenPicture(int dataRow);
    // Receives a picture into "files"; true when its local copy is there.
    bool Download(const QString &name);
    // Shows a local copy through the picture template.
    void ShowPicture(const QString &name);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStatus(const QString &text);
    bool pump();
    void fillList(const QStringList &names);
    bool filesFolderUsable();
    void finishBusy();

    QString m_number;
    QString m_picFile;
    rp::Report m_report;
    bool m_listed = false;
    bool m_busy = false;
    bool m_abort = false;
    bool m_closeWhenDone = false;
    QElapsedTimer m_sincePump;
};
