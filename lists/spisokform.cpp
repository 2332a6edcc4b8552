/*
 * The lists window of the user's point. It searches lists by a period of dates or by list number
 * through ListsSearch and shows them in a read-only grid that can be filtered and sorted. From its
 * popup menu or by double click it opens a list's lines, starts a new list, confirms receipt of a
 * shipment or opens the list's archived documents. Searches load in chunks, and after each chunk
 * the grid is repainted and a closing window makes the loader stop. Every cell holds text, so
 * sorting by date, number or amount goes through hidden typed key columns, filled on first use and
 * dropped with each new search.
 */
#include "lists/spisokform.h"

#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/listact.h"
#include "lists/newspisokform.h"
#include "lists/viewspisokform.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "reports/archivewindow.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace {

// The colours of column 2: salmon when is_execr is 1, light green when is_execv is 1.
const QColor kSalmon(253, 196, 187);
const QColor kLightGreen(206, 239, 194);

// Typed keys beside the text cells, made when the user first sorts by the
// column: dates by time, numbers and amounts by value.
struct SortKey
{
    QString column;
    QString key;
    TVAValueType type;
};
const QList<SortKey> &sortKeys()
{
    // Each entry maps a text column to its key column; the key names end in '#', so they differ
    // from every column buildGrid adds.
    static const QList<SortKey> keys{{u"data"_s, u"data#"_s, vtDate},
                                     {u"n_nakl"_s, u"n_nakl#"_s, vtInt64},
                                     {u"suma"_s, u"suma#"_s, vtInt64}};
    return keys;
}

// The list icon: a blue sheet with white lines.
QPixmap listIcon()
{
    // A 16×16 pixmap with a transparent background, drawn at run time.
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setPen(QColor(0, 40, 140));
    p.setBrush(QColor(30, 90, 200));
    p.drawRect(1, 0, 13, 15);
    p.setPen(Qt::white);
    for (int y = 3; y <= 12; y += 3)
        p.drawLine(4, y, 11, y);
    return icon;
}

} // namespace

TSpisokForm::TSpisokForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"SpisokForm"_s);
    setWindowTitle(u"Списки / Рахунки / Відправка телефонів"_s);
    resize(980, 520);
    // The first image of this list is drawn in front of every data row.
    m_images << listIcon();

    sb_search = new QToolButton(this);
    sb_search->setObjectName(u"sb_search"_s);
    sb_search->setText(u"Пошук"_s);
    sb_search->setToolTip(u"Пошук по фільтру"_s);
    sb_search->setAutoRaise(true);

    e_data = new TVAEdit(u"Дата:"_s, vtDate, this);
    e_data->setObjectName(u"e_data"_s);
    e_data->setFixedWidth(150);
    e_data2 = new TVAEdit(u"по:"_s, vtDate, this);
    e_data2->setObjectName(u"e_data2"_s);
    e_data2->setFixedWidth(130);
    const QDateTime now = rp::Clock::now();
    // The period starts 30 days before now and ends today, both stored as day serials.
    e_data->Value()->SetAsDate(rp::toDaySerial(now.addDays(-30)));
    e_data2->Value()->SetAsDate(rp::toDaySerial(now));

    VAEdit1 = new TVAEdit(u"№ Накладної"_s, vtString, this);
    VAEdit1->setObjectName(u"VAEdit1"_s);
    VAEdit1->setFixedWidth(190);

    Button2 = new QPushButton(u"Додати"_s, this);
    Button2->setObjectName(u"Button2"_s);

    lb_count = new QLabel(u"Кількість записів: 0"_s, this);
    lb_count->setObjectName(u"lb_count"_s);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(sb_search);
    top->addWidget(e_data);
    top->addWidget(e_data2);
    top->addSpacing(12);
    top->addWidget(VAEdit1);
    top->addSpacing(12);
    top->addWidget(Button2);
    top->addSpacing(12);
    top->addWidget(lb_count, 1);

    buildGrid();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(View, 1);

    m_enter = new rp::lists::EnterWatch(VAEdit1);
    // Each chunk of a search repaints the rows so far and lets a closing window stop the load.
    m_search.OnChunk = [this](int) { return loadChunk(); };
    setTabOrder(e_data, e_data2);
    setTabOrder(e_data2, VAEdit1);
    setTabOrder(VAEdit1, Button2);
    setTabOrder(Button2, View);

    connect(sb_search, &QToolButton::clicked, this, [this] { rp::guarded([this] { PeriodSearch(); }, this); });
    connect(Button2, &QPushButton::clicked, this, [this] { rp::guarded([this] { NewList(); }, this); });
    // The number search runs on a changed value (the validate event) and on
    // every Enter, also for the same number again.
    VAEdit1->OnAnyValidate = [this](TVAEdit *, const QVariant &old) {
        // The Enter check is taken first, on every validation, before the value comparison decides
        // whether to search.
        const bool enter = m_enter->Take();

        if (enter || VAEdit1->Value()->AsString() != old.toString())
            NumberSearch();
    };
}

TSpisokForm::~TSpisokForm() = default;

void TSpisokForm::buildGrid()
{
    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    struct Col
    {
        const char16_t *name;
        const char16_t *caption;
        int width;
        bool visible;
    };
    const Col cols[] = {
        {u"opercode", u"*", 16, true},
        {u"n_nakl", u"№ накл.", 68, true},
        {u"data", u"Дата", 80, true},
        {u"client_name", u"Клієнт", 160, true},
        {u"priyom_cod", u"Виконавець", 160, true},
        {u"suma", u"Сума", 70, true},
        {u"optype", u"Тип рахунку", 193, true},
        {u"is_execr", u"is_execr", 64, false},
        {u"is_execv", u"is_execv", 64, false},
        {u"id", u"id", 64, false},
    };
    for (const Col &c : cols) {
        // Every column holds text; is_execr, is_execv and id stay hidden but are read for the
        // colours, the confirmation and the list row's id.
        TMGColumn *column = View->Columns().Add(QString::fromUtf16(c.name), QString::fromUtf16(c.caption), vtString, c.width);
        column->SetVisible(c.visible);
    }
    View->Columns().ColumnByName(u"suma"_s)->SetAlignment(taRightJustify);
    View->SetReadOnly(true);
    View->SetAcceptDeleteRow(false);
    View->SetAutoFilter(true);
    View->SetAutoSort(true);
    View->SetCanShowProperty(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    mi_view = PopupMenu1->addAction(u"Переглянути вміст"_s);
    mi_view->setObjectName(u"mi_view"_s);
    mi_new = PopupMenu1->addAction(u"Сформувати відправку"_s);
    mi_new->setObjectName(u"mi_new"_s);
    mi_confirm = PopupMenu1->addAction(u"Підтвердити отримання"_s);
    mi_confirm->setObjectName(u"mi_confirm"_s);
    connect(mi_view, &QAction::triggered, this, [this] { rp::guarded([this] { ViewList(); }, this); });
    connect(mi_new, &QAction::triggered, this, [this] { rp::guarded([this] { NewList(); }, this); });
    connect(mi_confirm, &QAction::triggered, this, [this] { rp::guarded([this] { ConfirmReceipt(); }, this); });
    mi_documents = PopupMenu1->addAction(u"Документи списку"_s);
    mi_documents->setObjectName(u"mi_documents"_s);
    connect(mi_documents, &QAction::triggered, this, [this] { rp::guarded([this] { OpenDocuments(); }, this); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        const int row = currentDataRow();
        // The documents item is enabled only when a data row is current and the archive has
        // documents for its list number.
        mi_documents->setEnabled(row >= 0 && rp::DocumentArchive::hasDocuments(listDocuments(row)));
    });
    View->SetPopupMenu(PopupMenu1);
    View->Loaded();
    // The key columns are added to the data after Loaded(), so they exist in the table but are
    // never grid columns.
    for (const SortKey &k : sortKeys())
        View->Data().Columns().Add(k.key, k.type);

    View->OnDblClick = [this](TMGView *) { rp::guarded([this] { ViewList(); }, this); };

    // Columns 1 and 2 by position, so the icon and the colours stay in front
    // when the user moves columns; the type by its column's name.
    View->OnDrawCell = [this](TMGView *v, QPainter &p, int col, int row, const QRect &rect, TGridDrawState) {
        // Row 0 is the header, so data rows are 1..RowCount; grid row 1 is data row 0, as in
        // currentDataRow.
        if (col == 1 && row >= 1 && row <= v->Data().RowCount())
            p.drawPixmap(rect.topLeft(), m_images.first());
    };
    View->OnGetCellColor = [](TMGView *v, int col, int row, QColor &color) {
        if (col != 2 || row < 1 || row > v->Data().RowCount())
            return;
        // is_execv is checked last, so a row with both flags at 1 shows light green.
        if (v->ValueByName(u"is_execr"_s, row)->AsString() == u"1")
            color = kSalmon;
        if (v->ValueByName(u"is_execv"_s, row)->AsString() == u"1")
            color = kLightGreen;
    };
    View->OnDrawHighlightText = [](TMGView *v, int col, int row, const TDrawHighlightTextProc &draw, const QColor &,
                                   TGridDrawState, bool) {
        const TMGColumn *column = v->GridColumn(col);
        if (!column || column->Name().compare(u"optype"_s, Qt::CaseInsensitive) != 0)
            return;
        const QString type = v->Value(col, row)->AsString();
        // Types are compared as text; any value other than 1, 3 and 0 keeps the default drawing.
        if (type == u"1")
            draw(rp::lists::listTypeText(rp::session::listtype::Shipment), QColor(0, 128, 0));
        else if (type == u"3")
            draw(rp::lists::listTypeText(rp::session::listtype::Financial), QColor(0, 0, 255));
        else if (type == u"0")
            draw(u" "_s, QColor(0, 0, 255));
    };
    // Sorting by data, n_nakl or suma is redirected to that column's key, which is filled first;
    // every other column sorts as text.
    View->OnSort = [this](TMGView *, QStringList &columns, int, bool &) {
        for (QString &name : columns) {
            for (const SortKey &k : sortKeys()) {
                if (name.compare(k.column, Qt::CaseInsensitive) == 0) {
                    ensureSortKey(k.column);
                    name = k.key;
                }
            }
        }
    };
}

void TSpisokForm::ensureSortKey(const QString &column)
{
    // Keys are made once per column for each search; runSearch clears this set when new rows
    // arrive.
    if (m_sortKeysMade.contains(column))
        return;
    TMemoryGrid &data = View->Data();
    const SortKey *key = nullptr;
    for (const SortKey &k : sortKeys())
        if (k.column == column)
            key = &k;
    // Both indexes are data columns, the text source and its typed key.
    const int from = data.Columns().IndexOfName(key->column);
    const int to = data.Columns().IndexOfName(key->key);
    const auto fill = [&](TValue *text, TValue *out) {
        const QString t = text->AsString();
        if (key->type == vtDate) {
            // A date that does not parse gets serial 0, so it sorts before every real date.
            const QDateTime dt = rp::Formats::textToDateTime(t);
            out->SetAsDate(dt.isValid() ? rp::toDaySerial(dt) : 0.0);
        } else if (column == u"suma") {
            // The " грн." suffix the search appends is removed before parsing, so "150,5 грн."
            // gives 15050; an unparsable amount gives 0.
            out->SetAsInt64(rp::lists::parseKopecks(QString(t).remove(u" грн."_s)).value_or(0));
        } else {
            // List numbers: blanks are trimmed and text that is no number gives 0.
            out->SetAsInt64(t.trimmed().toLongLong());
        }
    };
    // Rows hidden by a filter come back sorted by the same keys.
    for (int r = 0; r < data.RowCount(); ++r)
        fill(data.Value(from, r), data.Value(to, r));
    for (int r = 0; r < data.HiddenCount(); ++r)
        fill(data.HiddenValue(from, r), data.HiddenValue(to, r));
    m_sortKeysMade << column;
}

void TSpisokForm::showCount()
{
    lb_count->setText(u"Кількість записів: "_s + QString::number(View->Data().RowCount()));
}

bool TSpisokForm::loadChunk()
{
    View->RefreshData();
    showCount();
    // Repaint the rows so far; clicks wait until the search is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // False once closeEvent has run, which makes the loader stop; the rows loaded so far stay.
    return !m_closing;
}

void TSpisokForm::PeriodSearch()
{
    const auto day = [this](TVAEdit *edit, const QString &field) {
        const double serial = edit->Value()->AsDate();
        // A serial below 1 means no usable date; the search stops at the first bad field after
        // telling the user which one.
        if (serial < 1) {
            rp::showMessage(u"Вкажіть правильну дату в полі «%1»."_s.arg(field), u"Помилка"_s, rp::MsgIcon::Warning,
                            rp::MsgButtons::Ok, this);
            return QDate();
        }
        return rp::fromDaySerial(serial).date();
    };
    const QDate first = day(e_data, u"Дата:"_s);
    if (!first.isValid())
        return;
    const QDate last = day(e_data2, u"по:"_s);
    if (!last.isValid())
        return;
    // The search button is off while the search runs, and the guard turns it back on also when the
    // search throws.
    sb_search->setEnabled(false);
    struct Enable
    {
        QToolButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{sb_search};
    runSearch([&] { m_search.ByPeriod(View->Data(), first, last); });
}

void TSpisokForm::NumberSearch()
{
    qint32 number = 0;
    switch (rp::lists::parseNumber(VAEdit1->Value()->AsString(), number)) {
    case rp::lists::NumberInput::Empty:
        return;
    case rp::lists::NumberInput::Invalid:
        // No list has such a number.
        View->Data().SetRowCount(0);
        View->RefreshData();
        showCount();
        return;
    case rp::lists::NumberInput::Valid:
        break;
    }
    runSearch([&] { m_search.ByNumber(View->Data(), number); });
}

void TSpisokForm::runSearch(const std::function<void()> &search)
{
    // New rows have no keys yet, so every key column must be made again when it is next needed.
    m_sortKeysMade.clear();
    struct Done
    {
        TSpisokForm *f;
        // The destructor refreshes the grid and the count whether the search finished, was stopped
        // or threw.
        ~Done()
        {
            f->View->RefreshData();
            f->showCount();
        }
    } done{this};
    search();
    // The table keeps the user's sort for rows a filter brings back: their
    // keys are made for the new rows.
    for (const SortKey &k : sortKeys())
        if (View->Data().SortColumns().contains(k.key, Qt::CaseInsensitive))
            ensureSortKey(k.column);
}

int TSpisokForm::currentDataRow() const
{
    // View rows start at 1 after the header; -1 when the cursor is on the header or beyond the
    // data.
    const int row = View->Row() - 1;
    return row >= 0 && row < View->Data().RowCount() ? row : -1;
}

void TSpisokForm::ViewList()
{
    const int row = currentDataRow();
    if (row < 0)
        return;
    TMemoryGrid &data = View->Data();
    // The view dialog gets the list number and its type as text from the current row and runs
    // modally.
    TViewSpisokForm view(this, data.ValueByName(u"n_nakl"_s, row)->AsString(),
                         data.ValueByName(u"optype"_s, row)->AsString());
    view.exec();
}

rp::ArchivePlace TSpisokForm::listDocuments(int row) const
{
    // Documents are filed by list kind, the user's DB_COD and the list number.
    return {rp::ArchiveKind::List, userContext().DB_COD, View->Data().ValueByName(u"n_nakl"_s, row)->AsString()};
}

void TSpisokForm::OpenDocuments()
{
    const int row = currentDataRow();
    if (row >= 0)
        rp::showArchive(this, listDocuments(row), u"Документи списку"_s);
}

void TSpisokForm::NewList()
{
    rp::lists::ListsWindowLink link;
    // The callbacks may run while the dialog is open; the QPointer makes them do nothing once this
    // window is gone.
    QPointer<TSpisokForm> self(this);
    link.PeriodSearch = [self] {
        if (self)
            rp::guarded([&] { self->PeriodSearch(); }, self);
    };
    link.EnableAdd = [self](bool enable) {
        if (self)
            self->Button2->setEnabled(enable);
    };
    // Without a number no window opens.
    TNewSpisokForm form(this, link);
    TSpisokTypeForm choice(this);
    if (choice.exec() != QDialog::Accepted)
        return; // the number stays unused
    // SetType comes before exec, so the caption and the financial duplicate check already use the
    // chosen type.
    form.SetType(choice.Type());
    form.exec();
}

void TSpisokForm::ConfirmReceipt()
{
    const int row = currentDataRow();
    if (row < 0)
        return;
    TMemoryGrid &data = View->Data();
    // Only shipment lists can be confirmed; a financial report or any other type gets a warning
    // instead.
    if (data.ValueByName(u"optype"_s, row)->AsInteger() != rp::session::listtype::Shipment) {
        rp::showMessage(u"Ви неможете підтвердити фінансовий звіт."_s, u"Недостатньо прав"_s, rp::MsgIcon::Warning,
                        rp::MsgButtons::Ok, this);
        return;
    }
    const QString number = data.ValueByName(u"n_nakl"_s, row)->AsString();
    if (rp::showMessage(u"Ви дійсно підтверджуєте отримання телефонів по рахунку №"_s + number + u" ?"_s, u"Увага"_s,
                        rp::MsgIcon::Question, rp::MsgButtons::YesNo, this)
        != rp::MsgResult::Yes)
        return;
    // The list row is found by its OPERATE.ID, then the period search runs again so the row's new
    // is_execv colour shows, even when the grid came from a number search.
    rp::lists::confirmReceipt(data.ValueByName(u"id"_s, row)->AsInt64());
    PeriodSearch();
}

void TSpisokForm::closeEvent(QCloseEvent *event)
{
    // The flag makes the next chunk callback return false and Cancel stops the load; rows already
    // loaded stay.
    m_closing = true;
    m_search.Cancel();
    QWidget::closeEvent(event);
}
