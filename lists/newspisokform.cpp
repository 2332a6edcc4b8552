/*
 * Two modal dialogs for making a list. The first asks whether the list is a shipment or a
 * financial report. The second takes a list number from the server when it is built, then gathers
 * orders into a grid as their numbers are typed or scanned. Each order goes through ListBuilder,
 * which appends the point's intake rows, while the window keeps a running total in kopecks from
 * the sumav column. Saving hands the rows to ListBuilder::Save as one ListToSave, has the lists
 * window search again, closes the dialog and prints the act through ListAct, reaching the lists
 * window only through the ListsWindowLink callbacks, each checked before use.
 */
#include "lists/newspisokform.h"

#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/listact.h"
#include "platform/messages.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;
using rp::lists::ListsWindowLink;

namespace {

const QString kCaption = u"Формування накладної для відправки"_s;
const QString kShipment = u"Відправка телефонів"_s;
const QString kFinancial = u"Фінансовий звіт"_s;

// A push button whose font is made bold; it is used for the two type choices.
QPushButton *boldButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

// --- Type choice ------------------------------------------------------------------

TSpisokTypeForm::TSpisokTypeForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"SpisokTypeForm"_s);
    setWindowTitle(u"Вибір типу звіту"_s);
    setModal(true);
    Button1 = boldButton(kShipment, this);
    Button1->setObjectName(u"Button1"_s);
    Button2 = boldButton(kFinancial, this);
    Button2->setObjectName(u"Button2"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Button1);
    layout->addWidget(Button2);
    // Each button stores its type before accept(), so Type() is meaningful only after exec()
    // returned Accepted; a dialog closed any other way keeps 0.
    connect(Button1, &QPushButton::clicked, this, [this] {
        m_type = rp::session::listtype::Shipment;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        m_type = rp::session::listtype::Financial;
        accept();
    });
}

// --- New list -----------------------------------------------------------------------

TNewSpisokForm::TNewSpisokForm(QWidget *parent, ListsWindowLink link)
    : QDialog(parent)
    , m_link(std::move(link))
{
    setObjectName(u"NewSpisokForm"_s);
    setModal(true);
    resize(660, 520);

    // The lists window's "Додати" is off only while the server hands out the number. It is
    // switched back on after success and also before rethrowing, so a failed number never leaves
    // it disabled.
    if (m_link.EnableAdd)
        m_link.EnableAdd(false);
    try {
        m_number = rp::lists::takeListNumber();
    } catch (...) {
        // Nothing opens; the lists window can try again.
        if (m_link.EnableAdd)
            m_link.EnableAdd(true);
        // Rethrown so the caller never gets a window without a number, and the caller's error
        // report shows the failure.
        throw;
    }
    if (m_link.EnableAdd)
        m_link.EnableAdd(true);
    // The point's name for the printed act, taken once from the user context.
    m_point = userContext().NAME;
    const QString number = QString::number(m_number);
    setWindowTitle(kCaption + u" №:"_s + number);

    Label2 = new QLabel(u"Формування накладної №:"_s, this);
    Label2->setObjectName(u"Label2"_s);
    Label3 = new QLabel(number, this);
    Label3->setObjectName(u"Label3"_s);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->hide();

    // The number is read as a string so parseNumber can tell blanks from bad input and strip a
    // scanner's line ends.
    VAEdit1 = new TVAEdit(u"№ Замовлення"_s, vtString, this);
    VAEdit1->setObjectName(u"VAEdit1"_s);
    VAEdit1->setFixedWidth(220);
    sb_search = new QToolButton(this);
    sb_search->setObjectName(u"sb_search"_s);
    sb_search->setText(u"+"_s);
    sb_search->setToolTip(u"Пошук по фільтру"_s);
    sb_search->setFocusPolicy(Qt::NoFocus);
    sb_print = new QToolButton(this);
    sb_print->setObjectName(u"sb_print"_s);
    sb_print->setText(u"Друк"_s);
    sb_print->setToolTip(u"Друк гарантійного талону "_s);
    sb_print->setFocusPolicy(Qt::NoFocus);
    sb_print->setEnabled(false);

    lb_count = new QLabel(u"Кількість записів: 0"_s, this);
    lb_count->setObjectName(u"lb_count"_s);
    Label4 = new QLabel(u"Всього на : 0 грн."_s, this);
    Label4->setObjectName(u"Label4"_s);
    Label4->setFont(bold);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(u"Gauge1"_s);
    Gauge1->setTextVisible(false);
    Gauge1->setStyleSheet(u"QProgressBar { background-color: rgb(193, 255, 193); border: 1px solid gray; }"
                          " QProgressBar::chunk { background-color: purple; }"_s);
    // Keeping its size while hidden stops the buttons beside it from moving when the gauge appears
    // during saving.
    QSizePolicy keep = Gauge1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Gauge1->setSizePolicy(keep);
    Gauge1->hide();

    Button1 = new QPushButton(u"Зберегти"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button2 = new QPushButton(u"Закрити"_s, this);
    Button2->setObjectName(u"Button2"_s);
    Button3 = new QPushButton(u"Очистити"_s, this);
    Button3->setObjectName(u"Button3"_s);
    // Enter belongs to the number field: a scanner's Enter must never save
    // or close the list.
    for (QPushButton *b : {Button1, Button2, Button3}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    buildGrid();

    auto *head = new QHBoxLayout;
    head->addWidget(Label2);
    head->addWidget(Label3);
    head->addWidget(Label1);
    head->addStretch(1);
    auto *input = new QHBoxLayout;
    input->addWidget(VAEdit1);
    input->addWidget(sb_search);
    input->addWidget(sb_print);
    input->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lb_count);
    buttons->addSpacing(12);
    buttons->addWidget(Label4);
    buttons->addSpacing(12);
    buttons->addWidget(Gauge1, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(head);
    layout->addLayout(input);
    layout->addWidget(View, 1);
    layout->addLayout(buttons);

    // The act gets this window's grid with the names of its date and amount columns, plus the
    // number and point set just below.
    m_act = std::make_unique<rp::lists::ListAct>(this, View, u"InfoDataset"_s, u"data1"_s, u"sumav"_s);
    m_act->Number = number;
    m_act->Point = m_point;
    m_enter = new rp::lists::EnterWatch(VAEdit1);
    setTabOrder(VAEdit1, View);
    setTabOrder(View, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, Button2);

    // Enter adds the number every time (a scanner may read the same order
    // twice); leaving the field only keeps what was typed.
    VAEdit1->OnAnyValidate = [this](TVAEdit *, const QVariant &) {
        if (m_enter->Take())
            AddOrder();
    };
    // "+" first commits what is in the editor, so a number typed without Enter is added too.
    connect(sb_search, &QToolButton::clicked, this, [this] {
        rp::guarded([this] {
            VAEdit1->ApplyEditor();
            AddOrder();
        }, this);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { rp::guarded([this] { Save(); }, this); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { rp::guarded([this] { Clear(); }, this); });
}

TNewSpisokForm::~TNewSpisokForm() = default;

void TNewSpisokForm::buildGrid()
{
    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    // Rows come from ListBuilder::AddOrder; data1 is the date column of the line layout, and sumav
    // is text because amounts arrive in the workstation's format.
    rp::lists::addLineColumns(View, u"data1"_s);
    View->Columns().Add(u"sumav"_s, u"Сума"_s, vtString, 64);
    View->SetReadOnly(true);
    View->SetAcceptDeleteRow(true);
    View->Loaded();
    // Deleted rows are neither saved nor counted.
    View->OnRowDeleted = [this](TMGView *) {
        // The total is summed again over all remaining rows rather than reduced by the deleted
        // one, so it always matches the grid.
        m_total = rp::lists::columnKopecks(View->Data(), u"sumav"_s);
        showTotals();
    };
}

void TNewSpisokForm::SetType(int type)
{
    m_type = type;
    // Label1 keeps the type as hidden text; any type other than Financial gets the shipment
    // caption.
    Label1->setText(QString::number(type));
    setWindowTitle(kCaption + u" - "_s + (type == rp::session::listtype::Financial ? kFinancial : kShipment));
}

void TNewSpisokForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // An empty grid restarts the total at zero each time the window is shown.
    if (View->Data().RowCount() == 0)
        m_total = 0;
    readyForNextNumber();
}

void TNewSpisokForm::readyForNextNumber()
{
    // The number stays, selected, so the next scan replaces it.
    VAEdit1->setFocus(Qt::OtherFocusReason);
    VAEdit1->OpenEditor();
    m_enter->ToFront();
}

void TNewSpisokForm::showTotals()
{
    lb_count->setText(u"Кількість записів: "_s + QString::number(View->Data().RowCount()));
    Label4->setText(u"Всього на : "_s + rp::lists::kopecksText(m_total) + u" грн."_s);
}

void TNewSpisokForm::AddOrder()
{
    // After every attempt, valid or not, focus goes back to the number field so the next scan can
    // follow at once.
    AddOrder(VAEdit1->Value()->AsString());
    readyForNextNumber();
}

void TNewSpisokForm::AddOrder(const QString &text)
{
    // Aqua marks a number that brought rows, red one that was invalid or found nothing; the field
    // keeps that colour until the next attempt.
    static const QColor aqua(0, 255, 255);
    static const QColor red(255, 0, 0);
    qint32 order = 0;
    switch (rp::lists::parseNumber(text, order)) {
    // Blank input is ignored without a message or a colour change.
    case rp::lists::NumberInput::Empty:
        return;
    case rp::lists::NumberInput::Invalid:
        VAEdit1->SetColor(red);
        return;
    case rp::lists::NumberInput::Valid:
        break;
    }
    TMemoryGrid &data = View->Data();
    const QString number = QString::number(order);
    if (m_type == rp::session::listtype::Financial) {
        // Reported money counts once: not twice in this report, nor in another.
        QString report;
        const int col = data.Columns().IndexOfName(u"n_nakl"_s);
        // A match in the grid reports this list's own number, and only when the grid has none is
        // the server asked. Scanning order 123 twice into report 57 stops at the grid and names
        // 57.
        for (int r = 0; r < data.RowCount() && report.isEmpty(); ++r)
            if (data.Value(col, r)->AsString() == number)
                report = QString::number(m_number);
        if (report.isEmpty())
            report = m_builder.FinancialReportOf(order);
        if (!report.isEmpty()) {
            rp::showMessage(u"Замовлення №"_s + number + u" вже існує у фін.звіті "_s + report + u"\n\r"_s
                                + u"Додати неможливо! Перевірте замовлення."_s,
                            u"Помилка ..."_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
            return;
        }
    }
    // Only rows appended by this call, from index before on, are added to the total, and an amount
    // that does not parse counts as 0. For "1200" and "150,5" the total grows by 120000 + 15050 =
    // 135050 kopecks.
    const int before = data.RowCount();
    const int added = m_builder.AddOrder(data, order);
    const int amount = data.Columns().IndexOfName(u"sumav"_s);
    for (int r = before; r < data.RowCount(); ++r)
        m_total += rp::lists::parseKopecks(data.Value(amount, r)->AsString()).value_or(0);
    VAEdit1->SetColor(added > 0 ? aqua : red);
    if (added > 0)
        View->RefreshData();
    showTotals();
}

void TNewSpisokForm::Clear()
{
    // Only the grid is emptied; the list number taken on construction is kept.
    View->Data().ClearRows();
    View->RefreshData();
    m_total = 0;
    showTotals();
}

void TNewSpisokForm::setSaving(bool saving)
{
    Button1->setEnabled(!saving);
    Gauge1->setVisible(saving);
}

bool TNewSpisokForm::SaveList()
{
    // m_number stays 0 only when no number was taken from the server.
    if (m_number == 0) {
        rp::showMessage(u"Невдалось створити накладної. Зактийте і Спробуйте знову!"_s, u"Помилка"_s,
                        rp::MsgIcon::Warning, rp::MsgButtons::Ok, this);
        return false;
    }
    TMemoryGrid &data = View->Data();
    if (data.RowCount() == 0) {
        rp::showMessage(u"Повинно бути мінімум одне замовлення"_s, u"Увага!"_s, rp::MsgIcon::Warning,
                        rp::MsgButtons::Ok, this);
        return false;
    }
    rp::lists::ListToSave list;
    list.number = m_number;
    list.type = m_type;
    const int model = data.Columns().IndexOfName(u"model"_s);
    const int amount = data.Columns().IndexOfName(u"sumav"_s);
    const int order = data.Columns().IndexOfName(u"n_nakl"_s);
    list.lines.reserve(data.RowCount());
    // One ListLine per grid row, with the same amount parse as the running total, so the saved
    // lines add up to what the window showed; an unreadable amount is saved as 0.
    for (int r = 0; r < data.RowCount(); ++r)
        list.lines.append({data.Value(model, r)->AsString(),
                           rp::lists::parseKopecks(data.Value(amount, r)->AsString()).value_or(0),
                           data.Value(order, r)->AsInteger()});

    setSaving(true);
    // The gauge runs from 0 to lines-1 and shows done-1, so it is full once the last line is
    // written. With 5 lines the range is 0..4 and done=5 gives 4; with one line it is 0..0.
    Gauge1->setRange(0, qMax(0, int(list.lines.size()) - 1));
    Gauge1->setValue(0);
    // On a failure nothing is stored: the rows stay and "Зберегти" can be
    // pressed again.
    struct Restore
    {
        // The destructor re-enables saving and hides the gauge also when Save throws, and the
        // exception goes on to the caller's error report.
        TNewSpisokForm *f;
        ~Restore() { f->setSaving(false); }
    } restore{this};
    m_listId = m_builder.Save(list, [this](int done) {
        Gauge1->setValue(qMax(0, done - 1));
        Gauge1->repaint(); // now and then, not for every line; no events meanwhile
    });
    return true;
}

void TNewSpisokForm::Save()
{
    // When nothing was saved the window stays open with its rows.
    if (!SaveList())
        return;
    // The lists window searches again before this one closes, so the new list appears in its grid.
    if (m_link.PeriodSearch)
        m_link.PeriodSearch();
    // The window stays alive behind the preview: the act walks its rows.
    done(QDialog::Accepted);
    Print();
}

void TNewSpisokForm::Print()
{
    // The template follows the list type, as actTemplate chooses it.
    m_act->Print(m_type);
}

QVariant TNewSpisokForm::ReportValue(const QString &name) const
{
    // Forwarded to the act, which supplies the template's variables.
    return m_act->Value(name);
}
