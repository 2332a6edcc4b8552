/*
 * Runs the operations register window: filter and search controls above a read-only TMGView, a
 * status bar with count and total, and a popup menu for the row. Every search goes through
 * runSearch. It clears the grid and runs a RegisterFill that writes rows in chunks while letting
 * window events through. It then restores sorting, filtering and the status panels. m_fill marks a
 * running fill, which blocks new searches and disables the controls. The grid callbacks draw
 * column styles, stage and hover images in the "o" column and the overdue tint, and hide rows
 * while m_stuckOnly is set.
 */
#include "register/reestrform.h"

#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "register/normsform.h"
#include "register/pogodform.h"
#include "register/registerdraw.h"
#include "register/remontform.h"
#include "reports/archivewindow.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;
using namespace rp::reestr;

namespace {

// The captions are kept so that each rewrite of a panel puts the same prefix before the number.
const QString kCountCaption = u"Кількість записів:"_s;
const QString kTotalCaption = u"Всього (Сума) :"_s;

QLabel *barLabel(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// A QLineEdit gets a new Base colour and a TVAEdit its own SetColor. Any other widget is left
// unchanged.
void setFieldColor(QWidget *field, const QColor &color)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, color);
        edit->setPalette(p);
    } else if (auto *va = qobject_cast<TVAEdit *>(field)) {
        va->SetColor(color);
    }
}

} // namespace

// A running fill. When the window goes while it runs (closed, or replaced
// by a new one from the menu), the grid whose table the loader is filling is
// handed over here and freed once the loader has let go of it.
struct TReestrForm::FillGuard
{
    // The guard lives on runSearch's stack, and m_fill points at it only while the fill runs.
    explicit FillGuard(TMemoryGrid &table) : fill(table) {}
    RegisterFill fill;
    // The destructor sets this when the window dies mid-fill, and runSearch deletes it once Run
    // has returned.
    TMGView *orphan = nullptr;
};

TReestrForm::TReestrForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"ReestrForm"_s);
    setWindowTitle(u"Реєстр операцій"_s);
    buildControls();
    buildMenu();
    buildGrid();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    const int widths[5] = {160, 150, 190, 160, 50};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(u"Panel%1"_s.arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(m_panels[i]);
    }
    // Panels 0 and 1 hold the record count and the total; runSearch rewrites both.
    m_panels[0]->setText(kCountCaption);
    m_panels[1]->setText(kTotalCaption);
    layout()->addWidget(StatusBar1);

    // The window registers itself as the session's register. The destructor clears the slot only
    // if it still points here.
    rp::session::windowLinks().Register = this;
    updateEnabling();
    updateStuckCaption();
}

TReestrForm::~TReestrForm()
{
    if (rp::session::windowLinks().Register == this)
        rp::session::windowLinks().Register = nullptr;
    if (m_fill) {
        // The loader is still writing into the grid's table further up the
        // stack: stop it and keep the grid until it has returned.
        m_fill->fill.Cancel();
        // These callbacks capture this, so they are cleared to keep the detached view from calling
        // into a destroyed form.
        View->OnDrawCell = nullptr;
        View->OnDrawText = nullptr;
        View->OnDrawHighlightText = nullptr;
        View->OnGetCellColor = nullptr;
        View->OnMouseCellMove = nullptr;
        View->OnMouseCellExit = nullptr;
        View->OnFilterDataRow = nullptr;
        View->OnSort = nullptr;
        // With no parent, the view is not deleted along with the form; the fill's guard deletes it
        // instead.
        View->setParent(nullptr);
        m_fill->orphan = View;
    }
}

void TReestrForm::buildControls()
{
    const QDate today = rp::Clock::now().date();
    auto datePicker = [this](const QString &name, const QDate &date) {
        auto *d = new QDateEdit(date, this);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat(rp::Formats::shortDateFormat());
        return d;
    };
    // The default range runs from 30 days ago to today.
    dp_data1 = datePicker(u"dp_data1"_s, today.addDays(-30));
    dp_data2 = datePicker(u"dp_data2"_s, today);

    cb_period = new QComboBox(this);
    cb_period->setObjectName(u"cb_period"_s);
    for (const auto &f : rp::session::periodFilters())
        cb_period->addItem(f.item);
    cb_period->setCurrentIndex(0);

    sb_search = new QToolButton(this);
    sb_search->setObjectName(u"sb_search"_s);
    sb_search->setText(u"Пошук"_s);
    sb_search->setToolTip(u"Пошук по фільтру"_s);
    connect(sb_search, &QToolButton::clicked, this, [this] { SearchFilter(); });

    VAEdit1 = new TVAEdit(u"Гарантія:"_s, vtString, this);
    VAEdit1->setObjectName(u"VAEdit1"_s);
    QStringList warranty;
    for (const auto &f : rp::session::warrantyFilters())
        warranty << f.item;
    VAEdit1->SetStrings(warranty);
    VAEdit1->SetItemIndex(0);
    VAEdit1->setMinimumWidth(230);
    // What it shows is what is searched: text that is no item goes back to all.
    VAEdit1->OnAnyValidate = [](TVAEdit *e, const QVariant &) {
        if (e->ItemIndex() < 0)
            e->SetItemIndex(0);
    };

    e_client = new TVAEdit(u"Клієнт:"_s, vtString, this);
    e_client->setObjectName(u"e_client"_s);
    e_client->setMinimumWidth(260);
    // This callback sets the flag that OnAnyValidate reads and then clears.
    e_client->OnValidate = [this](TVAEdit *, const QVariant &) { m_clientChanged = true; };
    // A changed value runs the search when it is confirmed; Enter runs it
    // even unchanged (the commit then keeps the focus in the field).
    e_client->OnAnyValidate = [this](TVAEdit *e, const QVariant &) {
        QWidget *focus = QApplication::focusWidget();
        // If the focus is still inside the field, the commit came from Enter rather than from
        // leaving the field.
        const bool enter = focus && (focus == e || e->isAncestorOf(focus));
        const bool run = m_clientChanged || enter;
        // The flag is reset so that the next confirmation needs a new change before leaving the
        // field searches again.
        m_clientChanged = false;
        if (run)
            rp::guarded([this] { SearchField(SearchKind::Customer); }, this);
    };
    // The filter catches Enter while the value is only shown; see eventFilter.
    e_client->installEventFilter(this);

    CheckBox1 = new QCheckBox(u"Вартість на погодження"_s, this);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    CheckBox1->setToolTip(u"Показувати суму на погодження (може повільніше загружати дані)"_s);
    CheckBox1->setChecked(true);
    // The painted pieces depend on this box, so toggling it only repaints without reloading.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { View->viewport()->update(); });

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setText(u"Добавити"_s);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { AddIntake(); });

    chb_stuck = new QCheckBox(this);
    chb_stuck->setObjectName(u"chb_stuck"_s);
    chb_stuck->setToolTip(u"Лише операції, що пробули в етапі довше за норму"_s);
    // Stuck-only mode changes through setStuckOnly, which ignores a toggle during a fill.
    connect(chb_stuck, &QCheckBox::toggled, this, [this](bool on) { rp::guarded([&] { setStuckOnly(on); }, this); });
    sb_norms = new QToolButton(this);
    sb_norms->setObjectName(u"sb_norms"_s);
    sb_norms->setText(u"Норми днів"_s);
    sb_norms->setToolTip(u"Скільки днів операція може пробути в кожному етапі"_s);
    connect(sb_norms, &QToolButton::clicked, this, [this] { rp::guarded([this] { EditNorms(); }, this); });

    auto field = [this](const QString &name, const QString &hint, SearchKind kind) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setToolTip(hint);
        e->setMinimumWidth(150);
        // Enter in a search field runs the search of that field's kind.
        connect(e, &QLineEdit::returnPressed, this, [this, kind] { rp::guarded([&] { SearchField(kind); }, this); });
        return e;
    };
    e_n_nakl = field(u"e_n_nakl"_s, u"[Enter] - пошук по номеру накладної; "_s, SearchKind::Number);
    e_ime = field(u"e_ime"_s, u"[Enter] - пошук по IMEI (точно таким як введено);  "_s, SearchKind::Imei);
    e_serial = field(u"e_serial"_s, u"[Enter] - пошук по Serial (точно такому як введено);"_s, SearchKind::Serial);

    auto *bar1 = new QHBoxLayout;
    bar1->addWidget(barLabel(u"З"_s, this));
    bar1->addWidget(dp_data1);
    bar1->addWidget(barLabel(u"По"_s, this));
    bar1->addWidget(dp_data2);
    bar1->addWidget(cb_period);
    bar1->addWidget(sb_search);
    bar1->addWidget(VAEdit1);
    bar1->addStretch();
    auto *bar2 = new QHBoxLayout;
    bar2->addWidget(e_client);
    bar2->addWidget(CheckBox1);
    bar2->addWidget(SpeedButton1);
    bar2->addSpacing(16);
    bar2->addWidget(chb_stuck);
    bar2->addWidget(sb_norms);
    bar2->addStretch();
    auto *bar3 = new QHBoxLayout;
    bar3->addWidget(barLabel(u"№ накл.:"_s, this));
    bar3->addWidget(e_n_nakl);
    bar3->addWidget(barLabel(u"IMEI:"_s, this));
    bar3->addWidget(e_ime);
    bar3->addWidget(barLabel(u"Serial:"_s, this));
    bar3->addWidget(e_serial);
    bar3->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(2);
    layout->addLayout(bar1);
    layout->addLayout(bar2);
    layout->addLayout(bar3);
}

void TReestrForm::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    // Each action calls its member through rp::guarded, and its enabled state is set again by
    // UpdateMenu.
    auto add = [this](const QString &name, const QString &caption, bool enabled, void (TReestrForm::*action)()) {
        QAction *a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, action] { rp::guarded([&] { (this->*action)(); }, this); });
        return a;
    };
    mi_priyom = add(u"mi_priyom"_s, u"Відкрити прийом"_s, true, &TReestrForm::OpenIntakeEdit);
    mi_remont = add(u"mi_remont"_s, u"Створити документ ремонту"_s, false, &TReestrForm::OpenRepair);
    mi_vydacha = add(u"mi_vydacha"_s, u"Відкрити видачу"_s, false, &TReestrForm::OpenIssue);
    PopupMenu1->addSeparator();
    IMEI1 = add(u"IMEI1"_s, u"Рух IMEI"_s, true, &TReestrForm::ImeiMovement);
    N1 = add(u"N1"_s, u"Погодити ціну"_s, true, &TReestrForm::ApprovePrice);
    mi_documents = add(u"mi_documents"_s, u"Документи замовлення"_s, false, &TReestrForm::OpenDocuments);
    // The menu items' states and texts are recomputed each time the menu opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
}

void TReestrForm::ShowRowMenu()
{
    // At the current cell, as the menu key opens it where the mouse is.
    View->UpdateCommands();
    // When the current column is 0, the menu is anchored at column 1; the menu opens below the
    // cell's left corner.
    const QRect cell = View->CellRect(qMax(View->Col(), 1), View->Row());
    PopupMenu1->popup(View->viewport()->mapToGlobal(cell.bottomLeft()));
}

void TReestrForm::buildGrid()
{
    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    for (const RegisterColumn &c : registerColumns())
        View->Columns().Add(c.name, c.caption, c.type, c.width)->SetVisible(c.visible);
    const RegisterColumn &days = daysOverColumn();
    // The days-over column stays hidden until stuck-only mode makes it visible.
    View->Columns().Add(days.name, days.caption, days.type, days.width)->SetVisible(false);
    View->SetReadOnly(true);
    View->SetAcceptDeleteRow(false);
    View->SetAutoSort(true);
    View->SetAutoFilter(true);
    View->SetCanShowProperty(false);
    View->SetImages(registerImages());
    View->SetPopupMenu(PopupMenu1);
    View->Loaded();
    addHiddenColumns(View->Data());
    // The index is built after addHiddenColumns, so it also covers the hidden data columns the
    // callbacks read.
    m_columns = std::make_unique<RegisterColumnIndex>(View->Data());

    // Dates sort by their day serials, not by their texts.
    View->OnSort = [](TMGView *, QStringList &columns, int, bool &) {
        for (QString &c : columns)
            if (const QString key = dateKeyColumn(c); !key.isEmpty())
                c = key;
    };
    View->OnDrawText = [this](TMGView *v, int aCol, int aRow, const QRect &, const QRect &, QFont &font) {
        if (TMGColumn *c = v->GridColumn(aCol))
            applyStyle(c->Name(), RegisterRowReader(v->Data(), *m_columns, aRow - 1), font);
    };
    View->OnDrawHighlightText = [this](TMGView *v, int aCol, int aRow, const TDrawHighlightTextProc &draw, const QColor &,
                                       TGridDrawState, bool) {
        TMGColumn *c = v->GridColumn(aCol);
        if (!c)
            return;
        // CheckBox1 decides whether the approval amount is among the pieces drawn.
        for (const Piece &p :
             cellPieces(c->Name(), RegisterRowReader(v->Data(), *m_columns, aRow - 1), CheckBox1->isChecked()))
            draw(p.text, p.color);
    };
    View->OnGetCellColor = [this](TMGView *v, int, int aRow, QColor &color) {
        // A row past its norm is tinted; the selection's colours win.
        if (v->Selection().ContainsRow(aRow))
            return;
        // A days-over value above 0 tints the row with the overdue colour.
        if (v->Data().Value(m_columns->daysOver, aRow - 1)->AsInteger() > 0)
            color = colors::Overdue;
    };
    View->OnDrawCell = [this](TMGView *v, QPainter &p, int aCol, int aRow, const QRect &rect, TGridDrawState) {
        TMGColumn *c = v->GridColumn(aCol);
        // Images are drawn only in the "o" column and only on grid rows 1 to RowCount.
        if (!c || aRow < 1 || c->Name() != u"o"_s || aRow > v->Data().RowCount())
            return;
        const RegisterRowReader row(v->Data(), *m_columns, aRow - 1);
        const int s = row.integer(m_columns->state);
        const int r = row.integer(m_columns->isExecr);
        const int e = row.integer(m_columns->isExecv);
        const QList<QPixmap> &images = registerImages();
        p.save();
        // The clip keeps images from spilling over the neighbouring cells.
        p.setClipRect(rect);
        auto draw = [&](const QList<SlotImage> &list) {
            for (const SlotImage &i : list)
                p.drawPixmap(rect.left() + slotOffset(i.slot), rect.top(), images[i.image]);
        };
        draw(stageImages(s, r, e));
        // The hover images stay until the mouse leaves the cell.
        if (aRow == m_hoverRow)
            draw(hoverImages(s, r, e, m_hoverRegion));
        p.restore();
    };
    auto hoverCell = [this](TMGView *v) {
        const int c = v->Columns().IndexOfName(u"o"_s);
        // The result is the column index plus one, matching the grid's column numbering. It is -1
        // when "o" is missing or hidden.
        return c >= 0 && v->Columns().Items(c)->Visible() ? c + 1 : -1;
    };
    View->OnMouseCellMove = [this, hoverCell](TMGView *v, int aCol, int aRow, const QRect &cell, int x, int) {
        const int oCol = hoverCell(v);
        // The region is 0 outside the "o" column or past the last data row. Inside, it comes from
        // the x offset within the cell.
        const int region = aCol == oCol && aRow <= v->Data().RowCount() ? hoverRegion(x - cell.left()) : 0;
        const int row = region ? aRow : -1;
        // With the same row and region, there is nothing to repaint.
        if (row == m_hoverRow && region == m_hoverRegion)
            return;
        // The previously hovered cell is repainted so that its hover images disappear.
        if (m_hoverRow >= 0 && oCol > 0)
            v->InvalidateCell(oCol, m_hoverRow);
        m_hoverRow = row;
        m_hoverRegion = region;
        if (row >= 0)
            v->InvalidateCell(oCol, row);
    };
    View->OnMouseCellExit = [this, hoverCell](TMGView *v, int, int aRow) {
        // Only leaving the hovered row clears the hover; leaving other cells is ignored.
        if (aRow != m_hoverRow)
            return;
        const int oCol = hoverCell(v);
        m_hoverRow = -1;
        m_hoverRegion = 0;
        if (oCol > 0)
            v->InvalidateCell(oCol, aRow);
    };
    View->OnFilterDataRow = [this](TMGView *, const TGetMGValue &value, bool &accept) {
        // Without stuck-only mode, accept is left as the view set it.
        if (m_stuckOnly)
            accept = value(col::DaysOver)->AsInteger() > 0;
    };

    static_cast<QVBoxLayout *>(layout())->addWidget(View, 1);

    // The row's menu by keyboard too.
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), View, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { ShowRowMenu(); });
}

bool TReestrForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on e_client with its value shown (not being edited) searches
    // again, as Enter does in the other fields.
    if (watched == e_client && event->type() == QEvent::KeyPress && !e_client->IsEditing()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            rp::guarded([this] { SearchField(SearchKind::Customer); }, this);
            // Returning true consumes the key, so e_client never receives it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TReestrForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus; later shows keep it where it was.
    if (m_focused)
        return;
    m_focused = true;
    e_n_nakl->setFocus();
}

void TReestrForm::closeEvent(QCloseEvent *event)
{
    // Closing only cancels the loader; the destructor deals with a fill that is still on the
    // stack.
    CancelFill();
    QWidget::closeEvent(event);
}

void TReestrForm::CancelFill()
{
    if (m_fill)
        m_fill->fill.Cancel();
}

int TReestrForm::dataRow() const
{
    // The grid's row 1 is data row 0, so this is -1 when no data row is current.
    return View->Row() - 1;
}

void TReestrForm::SearchFilter()
{
    // Text that matches no warranty item falls back to item 0 before searching.
    if (VAEdit1->ItemIndex() < 0)
        VAEdit1->SetItemIndex(0);
    SearchRequest r;
    r.kind = SearchKind::Filter;
    r.from = dp_data1->date();
    r.to = dp_data2->date();
    r.period = cb_period->currentIndex();
    r.warranty = VAEdit1->ItemIndex();
    runSearch(r, nullptr);
}

void TReestrForm::SearchField(SearchKind kind)
{
    QWidget *field = nullptr;
    SearchRequest r;
    r.kind = kind;
    switch (kind) {
    case SearchKind::Number: field = e_n_nakl; r.text = e_n_nakl->text(); break;
    case SearchKind::Imei: field = e_ime; r.text = e_ime->text(); break;
    case SearchKind::Serial: field = e_serial; r.text = e_serial->text(); break;
    case SearchKind::Customer: field = e_client; r.text = e_client->DisplayText(); break;
    // The filter search takes its values from the date, period and warranty controls through
    // SearchFilter.
    case SearchKind::Filter: SearchFilter(); return;
    }
    runSearch(r, field);
}

void TReestrForm::runSearch(const SearchRequest &request, QWidget *field)
{
    // Only one fill runs at a time, so a search asked for during a fill is dropped.
    if (m_fill)
        return;
    // The panels' texts are saved so they can be put back if the search fails.
    const QString before[2] = {m_panels[0]->text(), m_panels[1]->text()};
    // A new result starts unfiltered; the rows before go first, so that
    // clearing the filters has nothing to go through.
    View->Data().ClearRows();
    // Filters are cleared when there are any; otherwise only the filter box is hidden.
    if (View->HasFilters())
        View->ClearAllFilters();
    else
        View->HideFilterBox();
    // The hovered row no longer exists in the cleared table.
    m_hoverRow = -1;

    FillGuard guard(View->Data());
    RegisterFill &fill = guard.fill;
    fill.FirstChunkMs = FillFirstChunkMs;
    fill.ChunkMs = FillChunkMs;
    fill.ChunkRows = FillChunkRows;
    fill.Norms = StageNorms::load();
    fill.Nacinka = userContext().NACINKA;
    fill.Now = rp::Clock::now();
    QPointer<TReestrForm> self(this);
    // self detects that the window was deleted, either by OnFillChunk or during processEvents.
    // Returning false stops the fill.
    fill.OnChunk = [this, self](int rows) {
        // Rows so far on show, and the events of the window let through.
        View->RefreshData();
        m_panels[0]->setText(kCountCaption + u" "_s + QString::number(rows));
        if (OnFillChunk)
            OnFillChunk(rows);
        // If the window is already gone, the fill stops without processing any more events.
        if (!self)
            return false;
        QApplication::processEvents();
        return !self.isNull();
    };
    // Sorting or filtering would move the rows the loader is writing.
    View->SetAutoSort(false);
    View->SetAutoFilter(false);
    // m_fill points at the stack guard. The destructor uses it to hand over the view if the window
    // goes while Run is on the stack.
    m_fill = &guard;
    updateEnabling();

    RegisterFill::Result result;
    QString error;
    try {
        // Only a std::exception is turned into error text; the cleanup below still runs for it.
        result = fill.Run(request, userContext().CLIENT_COD);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The window is gone, so no member may be touched. The detached view is freed now that the
    // loader has let go of it.
    if (!self) {
        delete guard.orphan;
        return;
    }
    m_fill = nullptr;
    View->SetAutoSort(true);
    View->SetAutoFilter(true);
    updateEnabling();
    if (!error.isEmpty()) {
        // The search stops with an empty table; the panels keep what they said.
        View->Data().SetRowCount(0);
        View->RefreshData();
        m_panels[0]->setText(before[0]);
        m_panels[1]->setText(before[1]);
        updateStuckCaption();
        rp::reportError(error, this);
        return;
    }
    m_panels[0]->setText(kCountCaption + u" "_s + QString::number(result.rows));
    // The total is written as QString::number gives it, followed by " грн".
    m_panels[1]->setText(kTotalCaption + u" "_s + QString::number(result.total) + u" грн"_s);
    updateStuckCaption();
    // The rows come in the statement's order: a sort the user chose for the
    // result before is not taken up again when rows are filtered.
    if (!View->Data().SortColumns().isEmpty())
        View->SortBy({u"n_nakl"_s}, 1);
    // Rows were loaded unfiltered, so stuck-only mode is applied again now.
    if (m_stuckOnly)
        View->Refilter();
    View->RefreshData();
    if (field)
        finishField(field, View->Data().RowCount() + View->Data().HiddenCount() > 0);
}

void TReestrForm::finishField(QWidget *field, bool found)
{
    // The field turns cyan when rows were found and red when none were.
    setFieldColor(field, found ? QColor(0, 255, 255) : QColor(255, 0, 0));
    // The next scan replaces what the field holds.
    field->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

void TReestrForm::updateEnabling()
{
    const bool filling = m_fill != nullptr;
    sb_search->setEnabled(!filling);
    // Adding is off during a fill and while an intake window is being opened.
    SpeedButton1->setEnabled(!filling && !m_adding);
    chb_stuck->setEnabled(!filling);
    sb_norms->setEnabled(!filling);
}

void TReestrForm::UpdateMenu()
{
    // With no row or a running fill, every row item is disabled.
    const bool rows = HasSelection() && !Filling();
    mi_priyom->setEnabled(rows);
    IMEI1->setEnabled(rows);
    mi_documents->setEnabled(rows && rp::DocumentArchive::hasDocuments(orderDocuments()));
    if (!rows) {
        mi_remont->setEnabled(false);
        mi_vydacha->setEnabled(false);
        N1->setEnabled(false);
        return;
    }
    const int s = ValueByName(u"state"_s)->AsInteger();
    // An intake row only renames the item; whether it is enabled still depends on m_remontEnabled.
    if (s == rp::session::stage::Intake) {
        mi_remont->setText(u"Створити документ ремонту"_s);
    } else if (s == rp::session::stage::Repair || s == rp::session::stage::Issue) {
        m_remontEnabled = true;
        mi_remont->setText(u"Переглянути ремонт"_s);
    }
    // Once opened on a row in repair or issue, the item stays usable.
    mi_remont->setEnabled(m_remontEnabled);
    // Issue opens only at the Issue stage and when is_execv equals kIssued.
    mi_vydacha->setEnabled(s == rp::session::stage::Issue
                           && ValueByName(u"is_execv"_s)->AsInteger() == rp::session::kIssued);
    // Price approval is offered only while is_execr is awaiting approval.
    N1->setEnabled(ValueByName(u"is_execr"_s)->AsInteger() == rp::session::repair::AwaitingApproval);
}

void TReestrForm::notReady(const QString &what)
{
    rp::showMessage(u"Розділ «%1» з'явиться в наступній версії програми."_s.arg(what), u"Увага"_s,
                    rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
}

void TReestrForm::openCounterWindow(const std::function<void(QWidget *)> &opener, const QString &caption)
{
    // Windows of other parts are reached through windowLinks callbacks, and an unset callback
    // shows the not-ready notice.
    if (opener)
        opener(this);
    else
        notReady(caption);
}

void TReestrForm::OpenIntakeEdit()
{
    if (HasSelection())
        openCounterWindow(rp::session::windowLinks().ShowIntakeEdit, u"Документ прийому"_s);
}

void TReestrForm::OpenRepair()
{
    if (HasSelection())
        TRemontForm::Open(this, *this);
}

void TReestrForm::OpenIssue()
{
    if (HasSelection())
        openCounterWindow(rp::session::windowLinks().ShowIssue, u"Видача"_s);
}

void TReestrForm::ImeiMovement()
{
    if (!HasSelection())
        return;
    e_ime->setText(ValueByName(u"imei"_s)->AsString());
    // The selected IMEI goes into the IMEI field, and the exact IMEI search then replaces the
    // current result.
    SearchField(SearchKind::Imei);
}

void TReestrForm::ApprovePrice()
{
    // The approval window reads the selected row through this form, passed as its RegisterLink.
    if (HasSelection())
        TPogodForm::Open(this, *this);
}

rp::ArchivePlace TReestrForm::orderDocuments()
{
    // The archive place is made of the order kind, the user's DB_COD and the order number.
    return {rp::ArchiveKind::Order, userContext().DB_COD, ValueByName(u"n_nakl"_s)->AsString()};
}

void TReestrForm::OpenDocuments()
{
    if (HasSelection())
        rp::showArchive(this, orderDocuments(), u"Документи замовлення"_s);
}

void TReestrForm::AddIntake()
{
    // A second intake cannot start during a fill or while one is being opened.
    if (m_fill || m_adding)
        return;
    m_adding = true;
    updateEnabling();
    QPointer<TReestrForm> self(this);
    // The guard runs on every exit, exceptions included. self skips it when the window was deleted
    // meanwhile.
    const auto reenable = qScopeGuard([&] {
        if (self)
            EnableAdd();
    });
    openCounterWindow(rp::session::windowLinks().ShowIntake, u"Прийом телефону"_s);
}

void TReestrForm::EnableAdd()
{
    m_adding = false;
    updateEnabling();
}

void TReestrForm::EditNorms()
{
    TNormsForm form(StageNorms::load(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    form.Norms().save();
    // The loaded rows are re-counted against the new norms at the current time, without reloading.
    recountDaysOver(View->Data(), form.Norms(), rp::Clock::now());
    updateStuckCaption();
    if (m_stuckOnly)
        View->Refilter();
    View->viewport()->update();
}

void TReestrForm::setStuckOnly(bool on)
{
    // The call is ignored during a fill and when the mode does not change.
    if (m_fill || on == m_stuckOnly)
        return;
    m_stuckOnly = on;
    // The days-over column is visible only in stuck-only mode.
    if (TMGColumn *c = View->Columns().ColumnByName(col::DaysOver))
        c->SetVisible(on);
    View->Refilter();
    // Rows shown again come back at the end; without a sort of the user's
    // they go back into number order.
    if (View->Data().SortColumns().isEmpty())
        View->SortBy({u"n_nakl"_s}, 1);
}

void TReestrForm::updateStuckCaption()
{
    chb_stuck->setText(u"Прострочені (%1)"_s.arg(overdueCount(View->Data())));
}

rp::grid::TValue *TReestrForm::ValueByName(const QString &column)
{
    // With no selection, the Dummy value is returned, so callers can read it without checking.
    if (!HasSelection())
        return View->Data().Dummy();
    return View->ValueByName(column, View->Row());
}

bool TReestrForm::HasSelection() const
{
    const int row = dataRow();
    // The current grid row must fall on a data row for there to be a selection.
    return row >= 0 && row < View->Data().RowCount();
}

void TReestrForm::SearchByNumber(const QString &number)
{
    e_n_nakl->setText(number);
    // This takes the same path as Enter in the number field, so the field's colour and focus
    // follow the result.
    SearchField(SearchKind::Number);
}

void TReestrForm::RepaintRows()
{
    // This only repaints; the data stays as loaded.
    View->viewport()->update();
}
