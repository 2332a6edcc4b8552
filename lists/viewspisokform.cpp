/*
 * Shows the lines of one saved list in a read-only grid and prints its act again. The constructor
 * builds the grid's columns and two drawing callbacks, then hands the same grid to a ListAct that
 * prints its rows. The list's number and type travel in hidden labels, which LoadList and Print
 * read back. Lines are loaded once, on the first show, inside the general error report. Each row
 * deletion refreshes the count and the total of the "cina" column.
 */
#include "lists/viewspisokform.h"

#include "grid/view/mgview.h"
#include "lists/listact.h"
#include "lists/listdata.h"
#include "platform/messages.h"
#include "session/operationstatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace {

// True only when the column exists and is named N_NAKL in any letter case; a missing column gives
// false, so both drawing callbacks leave every other column alone.
bool isNumberColumn(TMGView *view, int col)
{
    const TMGColumn *column = view->GridColumn(col);
    return column && column->Name().toUpper() == u"N_NAKL";
}

} // namespace

TViewSpisokForm::TViewSpisokForm(QWidget *parent, const QString &number, const QString &type)
    : QDialog(parent)
{
    setObjectName(u"ViewSpisokForm"_s);
    setModal(true);
    setWindowTitle(u"Перегляд рахунку №"_s + number);
    resize(660, 480);

    // Both labels stay hidden; they only carry the values that LoadList parses and Print turns
    // into the act's type.
    Label1 = new QLabel(number, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->hide();
    Label2 = new QLabel(type, this);
    Label2->setObjectName(u"Label2"_s);
    Label2->hide();
    sb_print = new QToolButton(this);
    sb_print->setObjectName(u"sb_print"_s);
    sb_print->setText(u"Друк"_s);
    sb_print->setToolTip(u"Друк гарантійного талону "_s);
    lb_count = new QLabel(u"Кількість записів: 0"_s, this);
    lb_count->setObjectName(u"lb_count"_s);

    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    rp::lists::addLineColumns(View, u"data"_s);
    View->Columns().Add(u"cina"_s, u"Ціна"_s, vtString, 79);
    View->Columns().Add(u"out_gar"_s, u"out_gar"_s, vtString, 64)->SetVisible(false);
    View->Columns().Add(u"is_gar"_s, u"is_gar"_s, vtString, 64)->SetVisible(false);
    View->SetReadOnly(true);
    // Rows may still be deleted though no cell can be edited.
    View->SetAcceptDeleteRow(true);
    View->Loaded();

    // The register's marks of the order number, without its strike-out.
    View->OnDrawText = [](TMGView *v, int col, int row, const QRect &, const QRect &, QFont &font) {
        if (!isNumberColumn(v, col))
            return;
        // Value 1 and Manufacturer are bold, Manufacturer also underlined, PreSale bold italic;
        // any other value leaves the font as given.
        switch (v->ValueByName(u"is_gar"_s, row)->AsInteger()) {
        case 1: font.setBold(true); break;
        case rp::session::warranty::Manufacturer: font.setBold(true); font.setUnderline(true); break;
        case rp::session::warranty::PreSale: font.setBold(true); font.setItalic(true); break;
        default: break;
        }
    };
    View->OnDrawHighlightText = [](TMGView *v, int col, int row, const TDrawHighlightTextProc &draw, const QColor &,
                                   TGridDrawState, bool) {
        if (!isNumberColumn(v, col))
            return;
        const int gar = v->ValueByName(u"is_gar"_s, row)->AsInteger();
        const QString text = v->Value(col, row)->AsString();
        // The off-warranty check comes first, so a pre-sale device that is off warranty is drawn
        // dark red, not blue; other rows are not passed to draw here.
        if (gar > 0 && v->ValueByName(u"out_gar"_s, row)->AsInteger() == rp::session::kOffWarranty)
            draw(text, QColor(128, 0, 0));
        else if (gar == rp::session::warranty::PreSale)
            draw(text, QColor(0, 0, 255));
    };
    // The count and the total follow the rows the act would print.
    View->OnRowDeleted = [this](TMGView *) { showCount(); };

    // The act works on View itself with "data" and "cina" as its column names; Number is set once
    // here, Point on every load.
    m_act = std::make_unique<rp::lists::ListAct>(this, View, u"infoDataset"_s, u"data"_s, u"cina"_s);
    m_act->Number = number;

    auto *top = new QHBoxLayout;
    top->addWidget(sb_print);
    top->addSpacing(12);
    top->addWidget(lb_count, 1);
    top->addWidget(Label1);
    top->addWidget(Label2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(View, 1);

    // Running Print through rp::guarded sends its exceptions to the error report instead of out of
    // the slot.
    connect(sb_print, &QToolButton::clicked, this, [this] { rp::guarded([this] { Print(); }, this); });
}

TViewSpisokForm::~TViewSpisokForm() = default;

void TViewSpisokForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show, after the dialog was hidden, must not reload, since LoadList clears the rows
    // and would bring deleted ones back.
    if (m_loaded)
        return;
    m_loaded = true;
    rp::guarded([this] { LoadList(); }, this);
}

void TViewSpisokForm::LoadList()
{
    // Set here as well, so a direct call before the first show keeps showEvent from loading a
    // second time.
    m_loaded = true;
    View->Data().SetRowCount(0);
    qint32 number = 0;
    // A number that does not parse as Valid leaves the grid empty instead of failing.
    if (rp::lists::parseNumber(Label1->text(), number) == rp::lists::NumberInput::Valid)
        rp::lists::loadListLines(View->Data(), number);
    m_act->Point = rp::lists::pointName();
    View->RefreshData();
    showCount();
}

qint64 TViewSpisokForm::Total() const
{
    // Summed over the rows the grid holds now, so deleted rows drop out of the total.
    return rp::lists::columnKopecks(View->Data(), u"cina"_s);
}

void TViewSpisokForm::showCount()
{
    lb_count->setText(u"Кількість записів: "_s + QString::number(View->Data().RowCount()) + u" на загальну суму "_s
                      + rp::lists::kopecksText(Total()) + u" грн."_s);
}

void TViewSpisokForm::Print()
{
    // A type other than those the point knows prints like a list of type 0.
    m_act->Print(Label2->text().trimmed().toInt());
}

QVariant TViewSpisokForm::ReportValue(const QString &name) const
{
    // Template variables are answered by the act, which holds Number and Point.
    return m_act->Value(name);
}
