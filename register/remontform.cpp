/*
 * Builds the modal repair dialog and fills it from the register's selected operation. The
 * constructor creates the fields, most of them disabled or read-only, and lays them out as a head
 * grid, two comment boxes, the reasons with the totals, and the agreed-work group. Open chooses
 * the path: at the intake stage it checks the user's access level and shows a fresh, empty window;
 * at any other stage it takes a fresh window from newRepairWindow, calls Fill with the register
 * link and runs it modally. The agreed work and price arrive later, on the first show, when
 * LoadAgreed reads them from the operation's additional fields in the database.
 */
#include "register/remontform.h"

#include "db/query.h"
#include "grid/addfields.h"
#include "grid/view/vaedit.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "register/repairwindows.h"
#include "session/dictionaries.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace {

// Navy is used for the repair state combo's text and for the total's value.
const QColor kNavy(0, 0, 128);

// Sets the object name and hands back the same pointer typed as W, so a widget can be created,
// named and stored in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Text, ButtonText and WindowText all get navy, so the text is navy whichever of these roles the
// widget is drawn with.
void boldNavy(QWidget *w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::Text, kNavy);
    p.setColor(QPalette::ButtonText, kNavy);
    p.setColor(QPalette::WindowText, kNavy);
    w->setPalette(p);
}

// A reason's name as the single item of a list, selected.
void showReason(TVAEdit *edit, const QString &name)
{
    edit->SetStrings({name});
    edit->SetItemIndex(0);
}

} // namespace

TRemontForm::TRemontForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TRemontForm"_s);
    setWindowTitle(u"Ремонт"_s);
    setModal(true);
    resize(760, 560);

    dp_data = named(new TVAEdit(u"Дата початку:"_s, vtDate, this), u"dp_data"_s);
    dp_data->SetReadOnly(true);
    e_n_nakl = named(new QLineEdit(this), u"e_n_nakl"_s);
    e_n_nakl->setEnabled(false);
    chb_confirm = named(new QCheckBox(u"Узгоджено"_s, this), u"chb_confirm"_s);
    chb_confirm->setEnabled(false);
    cb_exec = named(new QComboBox(this), u"cb_exec"_s);
    cb_exec->addItems(rp::session::repairStateItems());
    // With no item selected, the combo stays blank until Fill picks one. A state outside the list
    // keeps it blank.
    cb_exec->setCurrentIndex(-1);
    cb_exec->setEnabled(false);
    boldNavy(cb_exec);
    e_tovar = named(new QLineEdit(this), u"e_tovar"_s);
    e_tovar->setEnabled(false);
    e_ime = named(new QLineEdit(this), u"e_ime"_s);
    e_ime->setToolTip(u"Вихідний IMEI"_s);
    e_serial = named(new QLineEdit(this), u"e_serial"_s);
    cb_priyom_name = named(new QComboBox(this), u"cb_priyom_name"_s);
    cb_priyom_name->setEnabled(false);
    cb_gar = named(new QComboBox(this), u"cb_gar"_s);
    cb_gar->addItems(rp::session::warrantyItems());
    cb_gar->setCurrentIndex(-1);
    cb_gar->setEnabled(false);
    chb_out_gar = named(new QCheckBox(u"Знятий"_s, this), u"chb_out_gar"_s);
    chb_out_gar->setToolTip(u"Знятий з гарантії"_s);
    cb_cahe = named(new QComboBox(this), u"cb_cahe"_s);
    cb_cahe->addItems({u"Готівка"_s, u"Безготівка"_s});
    cb_cahe->setEnabled(false);
    e_suma = named(new QLineEdit(this), u"e_suma"_s);
    e_msn = named(new QLineEdit(this), u"e_msn"_s);
    e_msn->setToolTip(u"Вихідний MSN"_s);
    m_comment1 = named(new QPlainTextEdit(this), u"m_comment1"_s);
    m_comment1->setTabChangesFocus(true);
    m_comment2 = named(new QPlainTextEdit(this), u"m_comment2"_s);
    m_comment2->setTabChangesFocus(true);
    l_subsuma = named(new QLabel(u"0,00"_s, this), u"l_subsuma"_s);
    e_prychyna = named(new TVAEdit(u"Причина виконання:"_s, vtString, this), u"e_prychyna"_s);
    e_prychyna2 = named(new TVAEdit(u"Причина не виконання:"_s, vtString, this), u"e_prychyna2"_s);
    e_allsuma = named(new TVAEdit(u"Сума разом:"_s, vtFloat, this), u"e_allsuma"_s);
    {
        QFont f = e_allsuma->font();
        f.setBold(true);
        e_allsuma->setFont(f);
        e_allsuma->SetFontColor(kNavy);
        // The caption width is measured with the bold font, plus 8 pixels, so the bold caption
        // fits in its space.
        e_allsuma->SetCaptionWidth(QFontMetrics(f).horizontalAdvance(e_allsuma->Caption()) + 8);
    }
    e_allsuma->setMinimumWidth(240);
    e_prychyna->setMinimumWidth(300);
    e_prychyna2->setMinimumWidth(320);
    e_worksize = named(new TVAEdit(u"Орієнтовний об'єм робіт"_s, vtString, this), u"e_worksize"_s);
    e_worksize->SetCaptionPos(rp::grid::cpTop);
    e_worksize_cina = named(new TVAEdit(u"Погоджена сума"_s, vtFloat, this), u"e_worksize_cina"_s);
    e_worksize_cina->SetCaptionPos(rp::grid::cpTop);
    e_worksize_cina->SetMask(u"%10.2n"_s);
    b_ok = named(new QPushButton(u"OK"_s, this), u"b_ok"_s);
    b_ok->setToolTip(u"Alt+F4"_s);
    b_cancel = named(new QPushButton(u"Cancel"_s, this), u"b_cancel"_s);
    b_cancel->setToolTip(u"Shift+Esc"_s);
    // Both buttons only close the dialog. Open does not look at the result exec returns.
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The repair's head, the device, the comments and amounts, the agreement.
    auto *head = new QGridLayout;
    int row = 0;
    // Each caption goes in column c and its field in column c + 1, so a pair takes two grid
    // columns. The last placement on a line increments row; for example, row 0 has dp_data across
    // columns 0–1, the number caption and field in 2–3, chb_confirm in 4 and cb_exec in 5.
    auto add = [](QGridLayout *g, int r, int c, const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption), r, c);
        g->addWidget(w, r, c + 1);
    };
    head->addWidget(dp_data, row, 0, 1, 2);
    add(head, row, 2, u"№ ремонту:"_s, e_n_nakl);
    head->addWidget(chb_confirm, row, 4);
    head->addWidget(cb_exec, row++, 5);
    add(head, row, 0, u"Модель:"_s, e_tovar);
    add(head, row, 2, u"ІМЕI:"_s, e_ime);
    add(head, row++, 4, u"Serial:"_s, e_serial);
    add(head, row, 0, u"Виконав:"_s, cb_priyom_name);
    add(head, row, 2, u"Гарантія:"_s, cb_gar);
    head->addWidget(chb_out_gar, row++, 4);
    add(head, row, 0, u"Тип оплати:"_s, cb_cahe);
    add(head, row, 2, u"Сума:"_s, e_suma);
    add(head, row++, 4, u"MSN:"_s, e_msn);

    auto *comments = new QGridLayout;
    comments->addWidget(new QLabel(u"Коментар: Виявлені дефекти"_s), 0, 0);
    comments->addWidget(new QLabel(u"Коментар: Виконані роботи"_s), 0, 1);
    comments->addWidget(m_comment1, 1, 0);
    comments->addWidget(m_comment2, 1, 1);

    auto *amounts = new QGridLayout;
    amounts->addWidget(e_prychyna, 0, 0);
    amounts->addWidget(e_prychyna2, 0, 1);
    auto *parts = new QHBoxLayout;
    parts->addWidget(new QLabel(u"Сума комплектуючих:"_s));
    parts->addWidget(l_subsuma);
    parts->addStretch();
    amounts->addLayout(parts, 1, 0);
    amounts->addWidget(e_allsuma, 1, 1);
    amounts->setColumnStretch(0, 1);
    amounts->setColumnStretch(1, 1);

    auto *agreed = new QGroupBox(this);
    auto *agreedLayout = new QHBoxLayout(agreed);
    agreedLayout->addWidget(e_worksize, 3);
    agreedLayout->addWidget(e_worksize_cina, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    // Only the comments get a stretch factor, so extra height goes to the two comment boxes.
    layout->addLayout(comments, 1);
    layout->addLayout(amounts);
    layout->addWidget(agreed);
    layout->addLayout(buttons);
}

void TRemontForm::Fill(rp::session::RegisterLink &reg)
{
    // Every field below reads one column of the register link by its name.
    auto value = [&reg](const QString &column) { return reg.ValueByName(column); };
    e_n_nakl->setText(value(u"n_nakl"_s)->AsString());
    e_ime->setText(value(u"imei"_s)->AsString());
    e_serial->setText(value(u"serial"_s)->AsString());
    e_tovar->setText(value(u"model"_s)->AsString());
    // warrantyItemIndex turns the stored is_gar value into the position of its item in cb_gar.
    cb_gar->setCurrentIndex(rp::session::warrantyItemIndex(value(u"is_gar"_s)->AsInteger()));

    // The engineer combo holds at most one item: the name whose id equals priyom_codr. It is
    // cleared first so repeated fills do not pile up names, and it stays empty, with index -1,
    // when no id matches.
    cb_priyom_name->clear();
    TMemoryGrid &engineers = EngineerDict();
    if (TMemoryGridColumn *id = engineers.Columns().ColumnByName(u"id"_s)) {
        const int r = id->Locate(value(u"priyom_codr"_s)->AsInteger());
        if (r >= 0)
            cb_priyom_name->addItem(engineers.ValueByName(u"name"_s, r)->AsString());
    }
    cb_priyom_name->setCurrentIndex(cb_priyom_name->count() > 0 ? 0 : -1);

    const int execr = value(u"is_execr"_s)->AsInteger();
    // is_execr is used directly as the item position; for example, 2 selects the third item, while
    // a negative value or one past the end leaves the combo blank.
    cb_exec->setCurrentIndex(execr >= 0 && execr < cb_exec->count() ? execr : -1);
    dp_data->Value()->SetAsDate(value(u"datar"_s)->AsDate());
    m_comment1->setPlainText(value(u"commentr"_s)->AsString());
    m_comment2->setPlainText(value(u"comment2r"_s)->AsString());

    // The reason of non-execution wins over that of execution.
    const int pr2 = value(u"pr2"_s)->AsInteger();
    // For example, pr2 = 0 and pr = 7 give reason 7, while pr2 = 3 gives 3 whatever pr holds. A
    // reason of 0 skips the lookup.
    const int reason = pr2 != 0 ? pr2 : value(u"pr"_s)->AsInteger();
    TMemoryGrid &reasons = ReasonDict();
    if (TMemoryGridColumn *id = reasons.Columns().ColumnByName(u"id"_s); id && reason != 0) {
        const int r = id->Locate(reason);
        if (r >= 0) {
            const QString name = reasons.ValueByName(u"name"_s, r)->AsString();
            // The dictionary's ptype decides which field shows the name, not which column the
            // reason came from. "1" goes to the execution reason, "2" to the non-execution reason,
            // and any other type shows nothing.
            const QString type = reasons.ValueByName(u"ptype"_s, r)->AsString().trimmed();
            if (type == u"1"_s)
                showReason(e_prychyna, name);
            else if (type == u"2"_s)
                showReason(e_prychyna2, name);
        }
    }

    // Two decimals with a full stop in a field of ten, whatever the locale.
    const QString suma = QString::asprintf("%10.2f", value(u"suma"_s)->AsFloat());
    // suma2 has no field of its own; it only enters the total.
    const QString suma2 = QString::asprintf("%10.2f", value(u"suma2"_s)->AsFloat());
    e_suma->setText(suma);
    // Any text TextToFloat rejects with EConvertError counts as 0, so one bad amount still leaves
    // the other in the total. For example, 150.50 and 20.00 give 170.50, written out by
    // floatToText.
    auto read = [](const QString &text) {
        try {
            return TextToFloat(text);
        } catch (const EConvertError &) {
            return 0.0;
        }
    };
    e_allsuma->SetStrings({rp::Formats::floatToText(read(suma) + read(suma2))});
    e_allsuma->SetItemIndex(0);
    // The box is checked only when out_gar equals kOffWarranty; every other value leaves it clear.
    chb_out_gar->setChecked(value(u"out_gar"_s)->AsInteger() == rp::session::kOffWarranty);
}

void TRemontForm::LoadAgreed()
{
    // Without a number (an operation still at the intake stage) there is
    // nothing to look up.
    bool numeric = false;
    // Empty or non-numeric text leaves numeric false, so no query runs.
    const int number = e_n_nakl->text().trimmed().toInt(&numeric);
    if (!numeric)
        return;
    // Only the opercode 1 row of the order is asked for, and only the first row returned is read.
    rp::db::Query q(u"select comment4 from operate where n_nakl=:n_nakl and opercode = 1"_s);
    q.bind(u"n_nakl"_s, number).exec();
    if (!q.next())
        return;
    TAddFields fields;
    fields.SetText(q.text(u"comment4"_s));
    // The query is closed as soon as comment4 has been read; the fields below work only on the
    // parsed copy.
    q.close();
    e_worksize_cina->SetStrings({fields.Values(u"worksize_cina"_s)});
    e_worksize_cina->SetItemIndex(0);
    e_worksize->SetStrings({fields.Values(u"worksize"_s)});
    e_worksize->SetItemIndex(0);
}

void TRemontForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The lookup runs on the first show only, so hiding and showing the same window does not query
    // again. Because each opening builds a new window, each opening still loads once.
    if (m_agreedLoaded)
        return;
    m_agreedLoaded = true;
    rp::guarded([this] { LoadAgreed(); }, this);
}

bool TRemontForm::Open(QWidget *parent, rp::session::RegisterLink &reg)
{
    // At the intake stage, a user with an access level below 2 gets the warning and false. Anyone
    // else gets a new window that opens empty, without Fill.
    if (reg.ValueByName(u"state"_s)->AsInteger() == rp::session::stage::Intake) {
        if (accessLevel(userContext()) < 2) {
            rp::showMessage(u"Ваш рівень доступу недозволяє створювати ремонти.\n"
                            "Якщо Ви вважаєте це помилкою, зверніться до адміністратора."_s,
                            u"Доступ заборонено!"_s, rp::MsgIcon::Warning, rp::MsgButtons::Ok, parent);
            return false;
        }
        rp::reestr::newRepairWindow(parent)->exec();
        return true;
    }
    // At any other stage, a new window replaces the held one, is filled from the link and runs
    // modally. The call returns true however the window closes.
    TRemontForm *w = rp::reestr::newRepairWindow(parent);
    w->Fill(reg);
    w->exec();
    return true;
}
