#pragma once

#include "reports/engine/preparedreport.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace rp::report {

class PageView;

// The preview of a prepared report: zoom, page navigation, search, opening
// and saving prepared reports, export to PDF, printing through the system's
// print dialog, help and closing.
class PreviewWindow : public QDialog
{
    Q_OBJECT

public:
    // What the preview asks of its surroundings. The defaults use Qt's own
    // dialogs; the program routes them through its message and file
    // dialogs so tests can answer them.
    struct Services
    {
        std::function<void(const QString &text, bool isError)> message;
        std::function<QString(const QString &caption, const QString &filter)> saveFileName;
        std::function<QString(const QString &caption, const QString &filter)> openFileName;
    };

    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    void setServices(const Services &services);
    void setReport(const PreparedReport &report);
    const PreparedReport &report() const { return m_report; }

    enum class ZoomMode { WholePage, PageWidth, Percent };
    void setZoomMode(ZoomMode mode);
    void setZoomPercent(int percent);
    ZoomMode zoomMode() const { return m_zoomMode; }
    double zoomFactor() const; // screen pixels per millimetre / nominal

    int currentPage() const { return m_page; } // 0-based
    void setCurrentPage(int page);
    int pageCount() const { return int(m_report.pages.size()); }

    // Finds the next text that holds what (after the current hit), shows
    // its page and marks every hit on it. False when there is none.
    bool findNext(const QString &what);
    const QList<SearchHit> &hits() const { return m_hits; }

    bool saveTo(const QString &fileName);
    bool openFrom(const QString &fileName);
    bool exportPdfTo(const QString &fileName);

    // How the preview is shown when a report is run: modal by default;
    // tests replace it to look at the preview without a modal loop.
    using ShowHandler = std::function<void(PreviewWindow &)>;
    static void setShowHandler(ShowHandler handler);
    static void showPreview(PreviewWindow &window);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void updatePage();
    void updateZoom();
    void onSave();
    void onOpen();
    void onExportPdf();
    void onPrint();
    void onHelp();
    void onFind();
    void message(const QString &text, bool isError);

    PreparedReport m_report;
    Services m_services;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    int m_percent = 100;
    int m_page = 0;
    QString m_lastSearch;
    int m_hitIndex = -1;
    QList<SearchHit> m_hits;

    QToolBar *m_toolBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QComboBox *m_zoom = nullptr;
    QSpinBox *m_pageSpin = nullptr;
    QLabel *m_pageCount = nullptr;
    QLineEdit *m_search = nullptr;
};

} // namespace rp::report
