/*
 * Implements a preview dialog that shows one page of a PreparedReport at a time, with zoom, page
 * navigation, text search, open, save, PDF export and printing. PageView is the scroll area's
 * widget. It reads the report, the current page and the search hits back from PreviewWindow and
 * draws through PagePainter::paintPage, so the preview uses the printer's and the PDF writer's
 * drawing code. Page and zoom changes run setCurrentPage, then updatePage, then updateZoom, then
 * PageView::relayout. That chain recomputes pixels per millimetre for the current page and resizes
 * the view. Messages and file dialogs go through the replaceable m_services callbacks, and
 * showPreview can be redirected by one process-wide handler.
 */
#include "reports/engine/previewwindow.h"

#include "reports/engine/pagepainter.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::report {

// Draws one page of the report at the preview's zoom, with search hits.
class PageView : public QWidget
{
public:
    // Created without a parent because QScrollArea::setWidget takes ownership of it.
    explicit PageView(PreviewWindow *preview)
        : QWidget(nullptr), m_preview(preview)
    {
        setObjectName(u"pageView"_s);
        // paintEvent fills its whole rectangle itself, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Screen pixels per page millimetre, set only by PreviewWindow::updateZoom.
    double pixelsPerMm = 4;
    // Grey border in pixels around the page. updateZoom and findNext subtract or add it when
    // converting between page and widget positions.
    static constexpr int kMargin = 12;

    // Page size at the current zoom, truncated to whole pixels. For example, A4 at 4 px/mm gives
    // 840×1188. An empty report gives an empty size.
    QSize pageSizePx() const
    {
        const auto &r = m_preview->report();
        if (r.pages.isEmpty())
            return {};
        const QSizeF s = r.pages[m_preview->currentPage()].size * pixelsPerMm;
        return {int(s.width()), int(s.height())};
    }

    void relayout()
    {
        // A fixed size lets the scroll area's scroll bars cover exactly the page plus its margins.
        setFixedSize(pageSizePx() + QSize(2 * kMargin, 2 * kMargin));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const auto &r = m_preview->report();
        if (r.pages.isEmpty())
            return;
        const QRect pageRect(QPoint(kMargin, kMargin), pageSizePx());
        // A dark rectangle offset by 3 pixels, drawn first, shows as a shadow below and to the
        // right of the white page.
        p.fillRect(pageRect.translated(3, 3), QColor(60, 60, 60));
        p.fillRect(pageRect, Qt::white);
        p.save();
        // Translating before scaling keeps the margin in pixels while everything after it is in
        // page millimetres, as paintPage requires.
        p.translate(pageRect.topLeft());
        p.scale(pixelsPerMm, pixelsPerMm);
        // Clipping to the page keeps overflowing items off the grey margin.
        p.setClipRect(QRectF(QPointF(0, 0), r.pages[m_preview->currentPage()].size));
        PagePainter::paintPage(p, r.pages[m_preview->currentPage()]);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 200, 0, 90));
        // Every hit on the current page is highlighted, not only the one findNext last moved to.
        for (const SearchHit &h : m_preview->hits())
            if (h.page == m_preview->currentPage())
                p.drawRect(h.rect);
        p.restore();
    }

private:
    PreviewWindow *m_preview;
};

namespace {
// Shared by all preview windows in the process.
PreviewWindow::ShowHandler g_showHandler;
// Must stay in ascending order, because the zoom-in and zoom-out handlers pick the nearest step by
// scanning in order.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 150, 200, 300, 400};
} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"PreviewWindow"_s);
    setWindowTitle(u"Попередній перегляд"_s);
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Default services show message boxes and file dialogs. setServices can replace them, for
    // example in tests.
    m_services.message = [this](const QString &text, bool isError) {
        QMessageBox::warning(this, isError ? u"Помилка"_s : u"Увага"_s, text);
    };
    m_services.saveFileName = [this](const QString &caption, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, {}, filter);
    };
    m_services.openFileName = [this](const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(this, caption, {}, filter);
    };
    buildUi();
    resize(900, 1000);
}

PreviewWindow::~PreviewWindow() = default;

// An empty callback keeps the current one, so a caller can replace a single service.
void PreviewWindow::setServices(const Services &services)
{
    if (services.message)
        m_services.message = services.message;
    if (services.saveFileName)
        m_services.saveFileName = services.saveFileName;
    if (services.openFileName)
        m_services.openFileName = services.openFileName;
}

void PreviewWindow::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"previewToolBar"_s);
    layout->addWidget(m_toolBar);

    auto addAction = [this](const QString &name, const QString &text, const QString &tip, auto slot,
                            const QKeySequence &key = {}) {
        auto *a = m_toolBar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(tip);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // A window shortcut context makes the key work wherever the focus is inside the
            // preview.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    addAction(u"actWholePage"_s, u"Ціла сторінка"_s, u"Показати сторінку повністю"_s, [this] { setZoomMode(ZoomMode::WholePage); });
    addAction(u"actPageWidth"_s, u"По ширині"_s, u"Масштаб по ширині сторінки"_s, [this] { setZoomMode(ZoomMode::PageWidth); });
    addAction(u"actZoomOut"_s, u"−"_s, u"Зменшити"_s, [this] {
        // Picks the largest step below the current percent, or 25 when none is. The 0.5 allowance
        // stops a factor of 99.99 from treating 100 as below it: int(99.49) is 99, so 100 is
        // skipped and 75 is chosen.
        int p = kZoomSteps[0];
        for (int s : kZoomSteps)
            if (s < int(zoomFactor() * 100 - 0.5))
                p = s;
        setZoomPercent(p);
    }, QKeySequence::ZoomOut);
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(u"zoomCombo"_s);
    m_zoom->setEditable(false);
    // Indices 0 and 1 are the two fit modes. The percent entries carry their value as item data,
    // which the handler below and updateZoom's findData read.
    m_zoom->addItem(u"Ціла сторінка"_s);
    m_zoom->addItem(u"По ширині"_s);
    for (int s : kZoomSteps)
        m_zoom->addItem(u"%1%"_s.arg(s), s);
    m_toolBar->addWidget(m_zoom);
    // activated fires only on the user's choice, so updateZoom's setCurrentIndex calls do not loop
    // back here.
    connect(m_zoom, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            setZoomMode(ZoomMode::WholePage);
        else if (index == 1)
            setZoomMode(ZoomMode::PageWidth);
        else
            setZoomPercent(m_zoom->itemData(index).toInt());
    });
    addAction(u"actZoomIn"_s, u"+"_s, u"Збільшити"_s, [this] {
        // Picks the smallest step above the current percent, or 400 when none is. For example, at
        // 100% int(100.5) is 100, and the downward scan ends at 150.
        int p = kZoomSteps[std::size(kZoomSteps) - 1];
        for (int i = int(std::size(kZoomSteps)) - 1; i >= 0; --i)
            if (kZoomSteps[i] > int(zoomFactor() * 100 + 0.5))
                p = kZoomSteps[i];
        setZoomPercent(p);
    }, QKeySequence::ZoomIn);
    m_toolBar->addSeparator();

    addAction(u"actFirst"_s, u"|◀"_s, u"Перша сторінка"_s, [this] { setCurrentPage(0); }, Qt::Key_Home);
    addAction(u"actPrev"_s, u"◀"_s, u"Попередня сторінка"_s, [this] { setCurrentPage(m_page - 1); }, Qt::Key_PageUp);
    m_pageSpin = new QSpinBox(this);
    m_pageSpin->setObjectName(u"pageSpin"_s);
    m_pageSpin->setMinimum(1);
    m_toolBar->addWidget(m_pageSpin);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(u"pageCount"_s);
    m_toolBar->addWidget(m_pageCount);
    // The spin box is 1-based and pages are 0-based. updatePage blocks this signal while it sets
    // the value.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    addAction(u"actNext"_s, u"▶"_s, u"Наступна сторінка"_s, [this] { setCurrentPage(m_page + 1); }, Qt::Key_PageDown);
    addAction(u"actLast"_s, u"▶|"_s, u"Остання сторінка"_s, [this] { setCurrentPage(pageCount() - 1); }, Qt::Key_End);
    m_toolBar->addSeparator();

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchEdit"_s);
    m_search->setPlaceholderText(u"Пошук тексту"_s);
    m_search->setMaximumWidth(180);
    m_toolBar->addWidget(m_search);
    // Enter in the field and the Find action both call onFind.
    connect(m_search, &QLineEdit::returnPressed, this, &PreviewWindow::onFind);
    addAction(u"actFind"_s, u"Знайти"_s, u"Знайти текст (далі — наступний збіг)"_s, &PreviewWindow::onFind, QKeySequence::Find);
    m_toolBar->addSeparator();

    addAction(u"actOpen"_s, u"Відкрити"_s, u"Відкрити збережений звіт"_s, &PreviewWindow::onOpen, QKeySequence::Open);
    addAction(u"actSave"_s, u"Зберегти"_s, u"Зберегти звіт у файл"_s, &PreviewWindow::onSave, QKeySequence::Save);
    addAction(u"actPdf"_s, u"PDF"_s, u"Експорт у PDF"_s, &PreviewWindow::onExportPdf);
    addAction(u"actPrint"_s, u"Друк"_s, u"Друкувати"_s, &PreviewWindow::onPrint, QKeySequence::Print);
    m_toolBar->addSeparator();
    addAction(u"actHelp"_s, u"Довідка"_s, u"Довідка"_s, &PreviewWindow::onHelp, QKeySequence::HelpContents);
    addAction(u"actClose"_s, u"Закрити"_s, u"Закрити перегляд"_s, &QDialog::reject);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"pageScroll"_s);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
}

void PreviewWindow::setReport(const PreparedReport &report)
{
    // The search state is cleared so the next find runs on the new report. An empty title keeps
    // the previous window title.
    m_report = report;
    m_hits.clear();
    m_hitIndex = -1;
    m_lastSearch.clear();
    if (!report.title.isEmpty())
        setWindowTitle(u"Попередній перегляд — "_s + report.title);
    m_page = 0;
    updatePage();
}

double PreviewWindow::zoomFactor() const
{
    // 100 % shows a millimetre as the screen's own millimetre.
    return m_view->pixelsPerMm / (logicalDpiX() / 25.4);
}

void PreviewWindow::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    updateZoom();
}

void PreviewWindow::setZoomPercent(int percent)
{
    m_zoomMode = ZoomMode::Percent;
    // A value that is not one of the steps leaves the combo box showing its previous entry.
    m_percent = std::clamp(percent, 10, 800);
    updateZoom();
}

void PreviewWindow::updateZoom()
{
    const double screenPxPerMm = logicalDpiX() / 25.4;
    // With no pages, the fit modes use an A4 size.
    QSizeF page(210, 297);
    if (!m_report.pages.isEmpty())
        page = m_report.pages[m_page].size;
    // The room excludes both margins and a few pixels of slack, so a fitted page does not bring up
    // scroll bars.
    const QSize room = m_scroll->viewport()->size() - QSize(2 * PageView::kMargin + 4, 2 * PageView::kMargin + 4);
    switch (m_zoomMode) {
    case ZoomMode::WholePage:
        // Takes the smaller of the two ratios, with a floor of 0.2. For example, a room of
        // 800×1000 for A4 gives 800/210 = 3.81 and 1000/297 = 3.37, so 3.37 is used.
        m_view->pixelsPerMm = std::max(0.2, std::min(room.width() / page.width(), room.height() / page.height()));
        m_zoom->setCurrentIndex(0);
        break;
    case ZoomMode::PageWidth:
        // The vertical scroll bar's width is left free, because a page fitted to the width is
        // usually taller than the viewport.
        m_view->pixelsPerMm = std::max(0.2, (room.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / page.width());
        m_zoom->setCurrentIndex(1);
        break;
    case ZoomMode::Percent: {
        m_view->pixelsPerMm = screenPxPerMm * m_percent / 100.0;
        const int idx = m_zoom->findData(m_percent);
        if (idx >= 0)
            m_zoom->setCurrentIndex(idx);
        break;
    }
    }
    m_view->relayout();
}

void PreviewWindow::setCurrentPage(int page)
{
    if (m_report.pages.isEmpty())
        return;
    // Requests past either end stop at the first or last page.
    m_page = std::clamp(page, 0, pageCount() - 1);
    updatePage();
}

void PreviewWindow::updatePage()
{
    // The blocker keeps setValue from emitting valueChanged and re-entering setCurrentPage.
    const QSignalBlocker block(m_pageSpin);
    m_pageSpin->setMaximum(std::max(1, pageCount()));
    m_pageSpin->setValue(m_page + 1);
    m_pageCount->setText(u" з %1 "_s.arg(pageCount()));
    // Zoom is recomputed on every page change because pages can differ in size.
    updateZoom();
}

bool PreviewWindow::findNext(const QString &what)
{
    // The report is searched again only when the query changes. Repeating the same query steps
    // through the stored hits.
    if (what != m_lastSearch) {
        m_lastSearch = what;
        m_hits = m_report.find(what);
        m_hitIndex = -1;
    }
    if (m_hits.isEmpty()) {
        // The repaint removes highlights left from an earlier search.
        m_view->update();
        return false;
    }
    // The index cycles through the hits. With 3 hits it goes -1, 0, 1, 2, then back to 0.
    m_hitIndex = (m_hitIndex + 1) % int(m_hits.size());
    const SearchHit &h = m_hits[m_hitIndex];
    // The page is changed first so pixelsPerMm already fits that page when the hit centre is
    // converted to view pixels below.
    setCurrentPage(h.page);
    m_scroll->ensureVisible(int(PageView::kMargin + h.rect.center().x() * m_view->pixelsPerMm),
                            int(PageView::kMargin + h.rect.center().y() * m_view->pixelsPerMm), 50, 80);
    m_view->update();
    return true;
}

void PreviewWindow::onFind()
{
    const QString what = m_search->text();
    if (what.isEmpty())
        return;
    if (!findNext(what))
        message(u"Текст «%1» не знайдено"_s.arg(what), false);
}

void PreviewWindow::message(const QString &text, bool isError)
{
    m_services.message(text, isError);
}

bool PreviewWindow::saveTo(const QString &fileName)
{
    QString error;
    if (!m_report.save(fileName, &error)) {
        message(error, true);
        return false;
    }
    return true;
}

bool PreviewWindow::openFrom(const QString &fileName)
{
    PreparedReport r;
    QString error;
    if (!r.load(fileName, &error)) {
        message(error, true);
        return false;
    }
    setReport(r);
    return true;
}

bool PreviewWindow::exportPdfTo(const QString &fileName)
{
    QString error;
    if (!PagePainter::exportPdf(m_report, fileName, &error)) {
        message(error, true);
        return false;
    }
    return true;
}

namespace {
const QString kReportFilter = u"Звіти Ривен Портал (*.rpr)"_s;
// Appends the suffix unless the name already ends with it in any letter case. "a" becomes "a.rpr"
// and "b.RPR" stays as it is. An empty name from a cancelled dialog stays empty, so the caller
// does nothing.
QString withSuffix(QString name, const QString &suffix)
{
    if (!name.isEmpty() && !name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}
} // namespace

void PreviewWindow::onSave()
{
    const QString name = withSuffix(m_services.saveFileName(u"Зберегти звіт"_s, kReportFilter), u".rpr"_s);
    if (!name.isEmpty())
        saveTo(name);
}

void PreviewWindow::onOpen()
{
    const QString name = m_services.openFileName(u"Відкрити звіт"_s, kReportFilter);
    if (!name.isEmpty())
        openFrom(name);
}

void PreviewWindow::onExportPdf()
{
    const QString name = withSuffix(m_services.saveFileName(u"Експорт у PDF"_s, u"Документ PDF (*.pdf)"_s), u".pdf"_s);
    if (!name.isEmpty())
        exportPdfTo(name);
}

void PreviewWindow::onPrint()
{
    if (m_report.pages.isEmpty())
        return;
    // The print range starts as all pages. From and to stay 0 for a full print, which
    // PagePainter::print takes as all pages.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.title);
    printer.setFromTo(1, pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u"Друк"_s);
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // The current page is given to print as a one-page range in 1-based numbering.
        from = to = m_page + 1;
    }
    if (!PagePainter::print(m_report, printer, from, to))
        message(u"Не вдалося надрукувати звіт"_s, true);
}

void PreviewWindow::onHelp()
{
    auto *box = new QMessageBox(QMessageBox::Information, u"Довідка"_s,
        u"Перегляд звіту перед друком.\n\n"
        u"Масштаб: «Ціла сторінка», «По ширині», список масштабів, «+» і «−» (Ctrl++ / Ctrl+-).\n"
        u"Сторінки: кнопки переходу, номер сторінки, клавіші Home, PageUp, PageDown, End.\n"
        u"Пошук: введіть текст і натисніть «Знайти» або Enter; повторне натискання переходить до наступного збігу, "
        u"знайдене підсвічено.\n"
        u"«Відкрити» і «Зберегти» — збережений звіт (*.rpr) з усіма сторінками.\n"
        u"«PDF» — експорт у файл PDF. «Друк» — друк через системний діалог друку з вибором принтера і сторінок.\n"
        u"«Закрити» (Esc) — закрити перегляд."_s,
        QMessageBox::Ok, this);
    box->setObjectName(u"previewHelp"_s);
    // The help box is not modal and deletes itself when closed, so the preview stays usable while
    // it is open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Percent zoom keeps its scale on resize. Only the fit modes depend on the viewport size.
    if (m_zoomMode != ZoomMode::Percent)
        updateZoom();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The viewport has its real size only once the window is shown, so the fit is recomputed here.
    updateZoom();
}

void PreviewWindow::setShowHandler(ShowHandler handler)
{
    // The handler applies to every later showPreview call, not only to one window.
    g_showHandler = std::move(handler);
}

void PreviewWindow::showPreview(PreviewWindow &window)
{
    // A handler replaces the modal exec entirely.
    if (g_showHandler) {
        g_showHandler(window);
        return;
    }
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
}

} // namespace rp::report
