/*
 * A child window that lists the user's repairs for a date range, totals their fees and prints them
 * through a report template. Search runs a StatisticsSearch into the grid's table in chunks.
 * Between chunks it refreshes the view and processes events, so the window can still be closed
 * mid-search; closing then cancels the search, and the window closes once runSearch has returned.
 * While printing, the report walks the grid's rows through a dataset and asks answer for named
 * values. The manufacturer lookup is created on the first search and reused by later ones.
 */
#include "reports/windows/statf.h"

#include "db/connection.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;
using rp::Formats;
using rp::reports::Mills;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QLabel *label(const QString &text, QWidget *parent, const QString &name = {})
{
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

} // namespace

Tstatf::Tstatf(QWidget *parent)
    : QWidget(parent)
    , m_report(this)
{
    setObjectName(u"statf"_s);
    setWindowTitle(u"Статистика по виконаній роботі"_s);
    resize(900, 560);

    const UserContext &uc = userContext();
    const QDate today = rp::Clock::now().date();
    // Each picker sends its events through this window's eventFilter, which lets Enter in either
    // date start a search.
    auto datePicker = [this](const QString &name, const QDate &date) {
        auto *d = new QDateEdit(this);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat(Formats::shortDateFormat());
        d->setDate(date);
        d->installEventFilter(this);
        return d;
    };
    // Defaults to the 30 days ending today, with today taken from rp::Clock.
    dp_data1 = datePicker(u"dp_data1"_s, today.addDays(-30));
    dp_data2 = datePicker(u"dp_data2"_s, today);

    sb_search = new QToolButton(this);
    sb_search->setObjectName(u"sb_search"_s);
    sb_search->setText(u"Пошук"_s);
    sb_search->setToolTip(u"Пошук по фільтру"_s);
    sb_search->setAutoRaise(true);
    sb_print = new QToolButton(this);
    sb_print->setObjectName(u"sb_print"_s);
    sb_print->setText(u"Друк"_s);
    sb_print->setToolTip(u"Друк гарантійного талону "_s);
    sb_print->setAutoRaise(true);
    connect(sb_search, &QToolButton::clicked, this, [this] { Search(); });
    connect(sb_print, &QToolButton::clicked, this, [this] { Print(); });

    // K1 and K2 are shown once, as the user context held them when the window opened; the search
    // reads them again from the context.
    Label12 = label(u"K1="_s + Formats::floatToText(uc.K1), this, u"Label12"_s);
    Label13 = label(u"K2="_s + Formats::floatToText(uc.K2), this, u"Label13"_s);
    Label11 = label(uc.NAME, this, u"Label11"_s);
    Label4 = label(uc.FIO, this, u"Label4"_s);
    Label8 = label(QString(), this, u"Label8"_s);
    Label9 = label(u"0.00"_s, this, u"Label9"_s);
    lb_count = label(u"Кількість записів: 0 "_s, this, u"lb_count"_s);
    QFont bold = Label9->font();
    bold.setBold(true);
    for (QLabel *l : {Label11, Label4, Label8, Label9})
        l->setFont(bold);

    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    View->Columns().Add(u"typerem"_s, u"Тип ремонту"_s, vtString, 110);
    View->Columns().Add(u"vyrobnyk"_s, u"Виробник"_s, vtString, 120);
    View->Columns().Add(u"model"_s, u"Модель"_s, vtString, 230);
    View->Columns().Add(u"n_nakl"_s, u"Замовлення"_s, vtString, 90);
    View->Columns().Add(u"sumav"_s, u"Оплачено"_s, vtString, 110);
    View->Columns().Add(u"narah"_s, u"Нараховано"_s, vtString, 110);
    // Hidden but kept in the table: the drawing hook and answer both read is_gar to tell warranty
    // rows from paid ones.
    View->Columns().Add(u"is_gar"_s, u"is_gar"_s, vtString, 40)->SetVisible(false);
    View->SetReadOnly(true);
    View->Loaded();
    // Supplies the text drawn in three columns. Type of repair is drawn from is_gar rather than
    // its own cell, in green for warranty and red for paid. The amount columns get " грн."
    // appended.
    View->OnDrawHighlightText = [](TMGView *view, int col, int row, const TDrawHighlightTextProc &draw,
                                   const QColor &current, TGridDrawState, bool) {
        TMGColumn *c = view->GridColumn(col);
        if (!c)
            return;
        const int gar = view->ValueByName(u"is_gar"_s, row)->AsInteger();
        const QString &name = c->Name();
        if (name == u"typerem") {
            if (gar > 0)
                draw(u"Гарантійний"_s, kGreen);
            else
                draw(u"Платний"_s, kRed);
        } else if (name == u"sumav") {
            // What a warranty order paid through a report is not shown.
            draw(gar == 0 ? view->Value(col, row)->AsString() + u" грн."_s : QString(), current);
        } else if (name == u"narah") {
            draw(view->Value(col, row)->AsString() + u" грн."_s, current);
        }
    };

    // Registered with the report as InfoDataset; the template reads the grid's rows through it.
    m_rows = std::make_unique<rp::session::TableDataset>(u"InfoDataset"_s, View);
    m_report.AddDataset(m_rows.get());
    m_report.OnGetValue = [this](rp::Report *sender, const QString &name, QVariant &value) {
        answer(sender, name, value);
    };

    auto *filter = new QHBoxLayout;
    filter->addWidget(label(u"З"_s, this));
    filter->addWidget(dp_data1);
    filter->addSpacing(8);
    filter->addWidget(label(u"По"_s, this));
    filter->addWidget(dp_data2);
    filter->addSpacing(8);
    filter->addWidget(sb_search);
    filter->addWidget(sb_print);
    filter->addSpacing(24);
    filter->addWidget(Label12);
    filter->addSpacing(12);
    filter->addWidget(Label13);
    filter->addStretch(1);

    auto *info = new QGridLayout;
    info->addWidget(label(u"Точка:"_s, this), 0, 0);
    info->addWidget(Label11, 0, 1);
    info->addWidget(label(u"Отримувач: "_s, this), 1, 0);
    info->addWidget(Label4, 1, 1);
    info->addWidget(label(u"Період:"_s, this), 0, 2);
    info->addWidget(Label8, 0, 3);
    auto *sum = new QHBoxLayout;
    sum->addWidget(label(u"СУМА:"_s, this));
    sum->addWidget(Label9);
    sum->addWidget(label(u"грн."_s, this));
    sum->addStretch(1);
    info->addLayout(sum, 1, 3);
    info->addWidget(lb_count, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(filter);
    layout->addLayout(info);
    layout->addWidget(View, 1);
    setTabOrder(dp_data1, dp_data2);
    setTabOrder(dp_data2, sb_search);
    setTabOrder(sb_search, sb_print);
    setTabOrder(sb_print, View);
}

Tstatf::~Tstatf() = default;

void Tstatf::Search()
{
    // guarded receives any error from runSearch. The pending close is handled afterwards in every
    // case, so a cancelled or failed search still lets the window close.
    rp::guarded([this] { runSearch(); }, this);
    if (m_closeAfterSearch) {
        // Closed while searching: the frame goes with the window.
        m_closeAfterSearch = false;
        // Inside an MDI frame, the frame is closed. Otherwise the widget closes itself; closeEvent
        // lets that through because m_running was already cleared.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else
            close();
    }
}

void Tstatf::runSearch()
{
    // A re-entry guard. processEvents in OnChunk can deliver Enter from a date picker while a
    // search runs, even though sb_search is disabled.
    if (m_running)
        return;
    const QDate first = dp_data1->date();
    const QDate last = dp_data2->date();
    // Checked before any database work, so an inverted period leaves the current rows and total as
    // they are.
    if (first > last) {
        rp::showMessage(u"Початок періоду пізніше за його кінець"_s, u"Помилка"_s, rp::MsgIcon::Warning,
                        rp::MsgButtons::Ok, this);
        return;
    }
    if (!m_makers)
        m_makers.emplace();
    const UserContext &uc = userContext();
    rp::reports::StatisticsSearch search(View->Data(), *m_makers);
    // Runs after each chunk with the rows loaded so far. It returns false once a close has been
    // requested.
    search.OnChunk = [this](int rows) {
        View->RefreshData();
        showCount(rows);
        QApplication::processEvents();
        return !m_closeAfterSearch;
    };
    m_running = &search;
    sb_search->setEnabled(false);
    // Done's destructor restores the button and clears m_running on every exit, normal or thrown.
    // Because it is declared after search, it runs before search is destroyed, so m_running never
    // points at a dead object.
    struct Done
    {
        Tstatf *w;
        ~Done()
        {
            w->m_running = nullptr;
            w->sb_search->setEnabled(true);
        }
    } done{this};
    try {
        rp::db::Connection::main().resetForSearch();
        search.Run({first, last}, uc.ID, uc.K1, uc.K2);
    } catch (...) {
        m_total = 0;
        View->RefreshData();
        showCount(0);
        Label9->setText(rp::reports::fixedText(0));
        throw;
    }
    m_total = search.Total();
    View->RefreshData();
    showCount(View->Data().RowCount());
    Label9->setText(rp::reports::fixedText(m_total));
    // The period label changes only after a successful search, so it always names the period of
    // the rows and total shown.
    Label8->setText(u"з "_s + Formats::dateToText(first) + u" по "_s + Formats::dateToText(last));
}

void Tstatf::showCount(int rows)
{
    lb_count->setText(u"Кількість записів: "_s + QString::number(rows));
}

void Tstatf::Print()
{
    rp::guarded(
        [this] {
            // Printing needs at least one row for the template to walk.
            if (View->Data().RowCount() == 0) {
                rp::showMessage(u"Повинен бути хоча б один запис"_s, u"Помилка"_s, rp::MsgIcon::Warning,
                                rp::MsgButtons::Ok, this);
                return;
            }
            // The archive entry is keyed by the statistics kind, the user's database code and the
            // user's ID.
            m_report.SetArchive({rp::ArchiveKind::Statistics, userContext().DB_COD, userContext().ID});
            rp::runTemplate(m_report, u"\\Source\\zvit.frf"_s);
        },
        this);
}

void Tstatf::answer(rp::Report *, const QString &name, QVariant &value)
{
    const UserContext &uc = userContext();
    // Reads the dataset's current row, the one the report is printing at that moment.
    auto cell = [this](const QString &column) { return m_rows->ValueByName(column)->AsString(); };
    if (name == u"data")
        value = Formats::dateToText(dp_data1->date());
    else if (name == u"data2")
        value = Formats::dateToText(dp_data2->date());
    else if (name == u"all_suma")
        value = Label9->text();
    else if (name == u"ext_type")
        value = cell(u"n_nakl"_s).isEmpty() ? QString()
                : m_rows->ValueByName(u"is_gar"_s)->AsInteger() != 0 ? u"Гарантійний"_s
                                                                    : u"Платний"_s;
    else if (name == u"ext_n_nakl")
        value = cell(u"n_nakl"_s);
    else if (name == u"ext_tovar")
        value = cell(u"model"_s);
    else if (name == u"sumav")
        value = cell(u"narah"_s); // the fee, not what the customer paid
    else if (name == u"zklient")
        value = uc.NAME;
    else if (name == u"zuser")
        value = uc.FIO;
    else if (name == u"zadres")
        value = uc.ADRES;
}

void Tstatf::closeEvent(QCloseEvent *event)
{
    // A search in progress stops first; the window goes when it has.
    if (m_running) {
        // The close is deferred. Cancel asks the search to stop, OnChunk returns false from then
        // on, and Search closes the window after runSearch returns.
        m_closeAfterSearch = true;
        m_running->Cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool Tstatf::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == dp_data1 || watched == dp_data2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in either date starts the search. Returning true consumes the key, so the date
        // edit never sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
