#pragma once

#include "lists/listdata.h"
#include "reports/archive.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace rp::grid {
class TMGView;
class TVAEdit;
}
namespace rp::lists {
class EnterWatch;
}

// "Списки / Рахунки / Відправка телефонів": the point's lists by period or
// number, the view of one list, a new list and the confirmation that the
// devices of a shipment list have been received. A child window of the main
// window, destroyed when closed.
class TSpisokForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSpisokForm(QWidget *parent = nullptr);
    ~TSpisokForm() override;

    QToolButton *sb_search;
    rp::grid::TVAEdit *e_data;
    rp::grid::TVAEdit *e_data2;
    rp::grid::TVAEdit *VAEdit1;
    QPushButton *Button2;
    QLabel *lb_count;
    rp::grid::TMGView *View;
    QMenu *PopupMenu1;
    QAction *mi_view;
    QAction *mi_new;
    QAction *mi_confirm;
    QAction *mi_documents;

    // The window's image list; image 0 is the list icon.
    const QList<QPixmap> &Images() const { return m_images; }

    // The actions; each runs inside the general error report when the user
    // starts it.
    void PeriodSearch();   // sb_search; also the new list window's refresh
    void NumberSearch();   // VAEdit1 confirmed
    void ViewList();       // double-click, "Переглянути вміст"
    void NewList();        // Button2, "Сформувати відправку"
    void ConfirmReceipt(); // "Підтвердити отримання"
    void OpenDocuments();  // "Документи списку": the list's kept acts

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGrid();
    void showCount();
    int currentDataRow() const;
    rp::ArchivePlace listDocuments(int row) const;
    void ensureSortKey(const QString &column);
    void runSearch(const std::function<void()> &search);
    bool loadChunk();

    rp::lists::ListsSearch m_search;
    rp::lists::EnterWatch *m_enter;
    QList<QPixmap> m_images;
    QStringList m_sortKeysMade; // the columns whose sort keys the rows hold
    bool m_closing = false;
};
