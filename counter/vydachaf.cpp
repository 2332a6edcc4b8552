/*
 * Builds and runs the issue window. build() lays out the widgets and connects them. Open() fills
 * them from the operation the register has selected. Ok() and PrintButton() write the issue
 * through saveIssue() and then print through m_report before closing. m_addFields holds the
 * extra-fields text read in Open(); saveIssue() edits a copy and adopts it only after the store
 * reports a saved row. The report's value callback reads the widgets at print time, so the
 * document shows what is on screen after saving. Enter either moves focus or, in the scan field,
 * compares the scanned receipt with the order number.
 */
#include "counter/vydachaf.h"

#include "counter/documents.h"
#include "counter/intakefields.h"
#include "counter/intakeform.h"
#include "counter/intakestore.h"
#include "counter/storedtext.h"
#include "grid/value.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// assigned in one expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QPlainTextEdit *memo(QWidget *parent, const QString &name, const QString &hint, int lines, bool enabled = true)
{
    auto *m = named(new QPlainTextEdit(parent), name);
    m->setToolTip(hint);
    m->setPlaceholderText(hint);
    m->setTabChangesFocus(true);
    m->setEnabled(enabled);
    // The height fits the given number of text lines plus 10 pixels for frame and margins; for
    // example, 3 lines at a line spacing of 16 gives 58.
    m->setFixedHeight(m->fontMetrics().lineSpacing() * lines + 10);
    return m;
}

// Read-only fields also refuse focus, so Tab skips them and the tab order set in build() runs only
// over editable controls.
QLineEdit *readOnly(QWidget *parent, const QString &name)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Amounts as the workstation writes numbers: its separator, no trailing zeros.
QString amountText(double x)
{
    return grid::FloatToText(x);
}

// The total of a sum text; nothing when the text is no number.
std::optional<double> totalOf(const QString &text)
{
    // grid::TextToFloat reports bad text by throwing Error. Here that becomes an empty optional,
    // so each caller decides: totalChanged() shows zero, and saveIssue() refuses to save.
    try {
        return grid::TextToFloat(text);
    } catch (const Error &) {
        return std::nullopt;
    }
}

QString garText(int isGar)
{
    // Gives the warranty kind for the row's isGar. Any value other than 0, 2 or 3, including 1,
    // leaves the label empty.
    switch (isGar) {
    case 0: return u"Негарантійний"_s;
    case 2: return u"Виробник"_s;
    case 3: return u"Допродажний"_s;
    default: return {};
    }
}

} // namespace

Tvydachaf::Tvydachaf(QWidget *parent)
    : QDialog(parent)
    , m_report(this)
{
    setObjectName(u"Tvydachaf"_s);
    build();
    // Runs for each field name the report asks for while printing. It copies the current widget
    // contents into an IssueDocument, and issueValue picks the value for that name. The total
    // printed is therefore e_suma_all's two-decimal text, not the raw e_suma.
    m_report.OnGetValue = [this](Report *, const QString &name, QVariant &value) {
        IssueDocument d;
        d.number = e_n_nakl->text();
        d.total = e_suma_all->text();
        d.issueDate = dp_data2->date();
        d.model = e_tovar->text();
        d.imei = e_ime->text();
        d.serial = e_serial->text();
        d.condition = m1_comment2->toPlainText();
        d.defects = m2_comment1->toPlainText();
        d.work = m2_comment2->toPlainText();
        d.addFields = m_addFields.Text();
        d.complect = clb_complect->toPlainText();
        issueValue(d, userContext(), name, value);
    };
}

void Tvydachaf::build()
{
    setWindowTitle(u"Видача"_s);
    setModal(true);
    resize(860, 720);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    auto *head = new QHBoxLayout;
    outer->addLayout(head);
    head->addWidget(new QLabel(u"Дата:"_s, this));
    dp_data = named(new QDateTimeEdit(this), u"dp_data"_s);
    dp_data->setDisplayFormat(Formats::shortDateFormat());
    // The visit date is display only: Open() sets it to now, and nothing reads it back.
    dp_data->setReadOnly(true);
    dp_data->setButtonSymbols(QAbstractSpinBox::NoButtons);
    dp_data->setFocusPolicy(Qt::NoFocus);
    head->addWidget(dp_data);
    head->addWidget(new QLabel(u"час:"_s, this));
    me_time = readOnly(this, u"me_time"_s);
    me_time->setInputMask(u"90:00:00"_s);
    me_time->setFixedWidth(me_time->fontMetrics().horizontalAdvance(u"00:00:000"_s) + 12);
    head->addWidget(me_time);
    head->addWidget(new QLabel(u"№ видачі:"_s, this));
    e_n_nakl = readOnly(this, u"e_n_nakl"_s);
    e_n_nakl->setFixedWidth(90);
    head->addWidget(e_n_nakl);
    head->addStretch();
    sb_print = named(new QToolButton(this), u"sb_print"_s);
    sb_print->setText(u"Друк"_s);
    // The F8 named in the tooltip is served by the shortcut created at the end of build().
    sb_print->setToolTip(u"Друк гарантійного талону     F8"_s);
    head->addWidget(sb_print);

    // The receipt the customer brings, scanned before anything else.
    auto *scan = new QHBoxLayout;
    outer->addLayout(scan);
    scan->addWidget(new QLabel(u"Квитанція (скан):"_s, this));
    e_scan = named(new QLineEdit(this), u"e_scan"_s);
    e_scan->setFixedWidth(160);
    scan->addWidget(e_scan);
    scan->addStretch();
    l_scan = named(new QLabel(this), u"l_scan"_s);
    l_scan->setWordWrap(true);
    outer->addWidget(l_scan);

    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    int r = 0;
    grid->addWidget(new QLabel(u"Модель:"_s, this), r, 0);
    e_tovar = readOnly(this, u"e_tovar"_s);
    grid->addWidget(e_tovar, r, 1);
    grid->addWidget(new QLabel(u"ІМЕI:"_s, this), r, 2);
    e_ime = readOnly(this, u"e_ime"_s);
    grid->addWidget(e_ime, r, 3);
    grid->addWidget(new QLabel(u"Serial:"_s, this), r, 4);
    e_serial = readOnly(this, u"e_serial"_s);
    grid->addWidget(e_serial, r, 5);
    ++r;
    grid->addWidget(new QLabel(u"Видав:"_s, this), r, 0);
    cb_priyom_name = named(new QComboBox(this), u"cb_priyom_name"_s);
    // The issuer, client and payment-type combos are disabled. Open() puts a single item into the
    // first two (the user's name and the point's name) and sets cb_cahe to its first item; no code
    // here reads cb_cahe.
    cb_priyom_name->setEnabled(false);
    grid->addWidget(cb_priyom_name, r, 1);
    chb_exec = named(new QCheckBox(u"Видано"_s, this), u"chb_exec"_s);
    chb_exec->setEnabled(false);
    grid->addWidget(chb_exec, r, 2);
    grid->addWidget(new QLabel(u"Дата видачі:"_s, this), r, 3);
    dp_data2 = named(new QDateTimeEdit(this), u"dp_data2"_s);
    dp_data2->setDisplayFormat(Formats::shortDateFormat());
    dp_data2->setCalendarPopup(true);
    grid->addWidget(dp_data2, r, 4);
    Label19 = named(new ClickLabel(u"<a href=\"#\">Документ</a>"_s, this), u"Label19"_s);
    // QLabel itself does not activate the link; the click is taken from ClickLabel::clicked, which
    // is connected to OpenDocuments().
    Label19->setTextInteractionFlags(Qt::NoTextInteraction);
    Label19->setCursor(Qt::PointingHandCursor);
    grid->addWidget(Label19, r, 5);
    ++r;
    grid->addWidget(new QLabel(u"Клієнт:"_s, this), r, 0);
    cb_client = named(new QComboBox(this), u"cb_client"_s);
    cb_client->setEnabled(false);
    grid->addWidget(cb_client, r, 1);
    chb_proplat = named(new QCheckBox(u"Проплачено"_s, this), u"chb_proplat"_s);
    grid->addWidget(chb_proplat, r, 2);
    grid->addWidget(new QLabel(u"Тип оплати:"_s, this), r, 3);
    cb_cahe = named(new QComboBox(this), u"cb_cahe"_s);
    cb_cahe->addItems(paymentItems());
    cb_cahe->setEnabled(false);
    grid->addWidget(cb_cahe, r, 4);
    // A disabled label with no action attached.
    auto *load = new QLabel(u"Завантажити"_s, this);
    load->setEnabled(false);
    grid->addWidget(load, r, 5);
    // The IMEI field is at least fifteen digit widths plus 16 pixels wide, so a full IMEI stays
    // visible.
    e_ime->setMinimumWidth(e_ime->fontMetrics().horizontalAdvance(u"000000000000000"_s) + 16);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 1);

    // The sum group, usable only with "Зміна суми".
    chb_change_sum = named(new QCheckBox(u"Зміна суми"_s, this), u"chb_change_sum"_s);
    outer->addWidget(chb_change_sum, 0, Qt::AlignLeft);
    // gb_sum starts disabled. changeSumClicked() enables it together with the check box, and
    // saveIssue() takes its enabled state to mean "the sum was changed".
    gb_sum = named(new QGroupBox(this), u"gb_sum"_s);
    auto *s = new QGridLayout(gb_sum);
    s->addWidget(new QLabel(u"Сума:"_s, gb_sum), 0, 0);
    e_suma = named(new QLineEdit(gb_sum), u"e_suma"_s);
    s->addWidget(e_suma, 0, 1);
    s->addWidget(new QLabel(u"Разом"_s, gb_sum), 0, 2);
    e_suma_all = named(new QLineEdit(gb_sum), u"e_suma_all"_s);
    // Recomputed from e_suma by totalChanged() with two decimals, and printed as the document's
    // total.
    e_suma_all->setReadOnly(true);
    QFont bold = e_suma_all->font();
    bold.setBold(true);
    e_suma_all->setFont(bold);
    s->addWidget(e_suma_all, 0, 3);
    s->addWidget(new QLabel(u"Причина зміни суми:"_s, gb_sum), 1, 0);
    e_prychyna_change_sum = named(new QLineEdit(gb_sum), u"e_prychyna_change_sum"_s);
    s->addWidget(e_prychyna_change_sum, 1, 1, 1, 3);
    // The history of sum changes. saveIssue() appends a line to it only after the store confirms
    // the save.
    m_prychyna_change_sum = memo(gb_sum, u"m_prychyna_change_sum"_s, u"Історія змін суми"_s, 3);
    m_prychyna_change_sum->setReadOnly(true);
    s->addWidget(m_prychyna_change_sum, 2, 0, 1, 4);
    gb_sum->setEnabled(false);
    outer->addWidget(gb_sum);

    auto *issue = new QHBoxLayout;
    outer->addLayout(issue);
    CheckBox1 = named(new QCheckBox(u"Видано"_s, this), u"CheckBox1"_s);
    issue->addWidget(CheckBox1);
    issue->addWidget(new QLabel(u"Причина:"_s, this));
    // This reason edit is held only in a local, and nothing reads its text.
    auto *reason = named(new QLineEdit(this), u"e_prychyna"_s);
    issue->addWidget(reason, 1);
    auto *keep = new QLabel(u"Збереги"_s, this);
    keep->setEnabled(false);
    issue->addWidget(keep);
    auto *notes = new QHBoxLayout;
    outer->addLayout(notes);
    m_comment1 = memo(this, u"m_comment1"_s, u"Примітки"_s, 3);
    m_comment2 = memo(this, u"m_comment2"_s, u"Виконані роботи"_s, 3);
    // Disabled. Open() fills it with the same comment3 text as m1_complect and m2_complect.
    clb_complect = memo(this, u"clb_complect"_s, u"Тип поломки"_s, 3, false);
    notes->addWidget(m_comment1);
    notes->addWidget(m_comment2);
    notes->addWidget(clb_complect);

    auto *panels = new QHBoxLayout;
    outer->addLayout(panels);
    // A panel of an earlier stage: its figures, then its three memos.
    auto panel = [&](const QString &title, const QString &name, const QList<std::pair<QString, QLabel *>> &figures,
                     const QList<std::pair<QString, QString>> &memos, QList<QPlainTextEdit *> &made) {
        // Each figure label is reparented into the group box. The memos are created disabled and
        // appended to made in list order, so the caller's indices follow the memo lists across
        // both calls.
        auto *box = named(new QGroupBox(title, this), name);
        auto *g = new QGridLayout(box);
        int row = 0;
        for (const auto &[text, value] : figures) {
            g->addWidget(new QLabel(text, box), row, 0);
            value->setParent(box);
            g->addWidget(value, row++, 1);
        }
        for (const auto &[memoName, hint] : memos) {
            made << memo(box, memoName, hint, 3, false);
            g->addWidget(made.last(), row++, 0, 1, 2);
        }
        panels->addWidget(box);
    };
    l_priyomdate = named(new QLabel(this), u"l_priyomdate"_s);
    l_gar = named(new QLabel(this), u"l_gar"_s);
    QList<QPlainTextEdit *> made;
    // The third figure, "Сума:", is a fixed "0,00" label held in no member, so nothing ever
    // updates it.
    panel(u"Прийом - Інформація:"_s, u"gb_priyom"_s,
          {{u"Час прийому:"_s, l_priyomdate}, {u"Гарантія:"_s, l_gar}, {u"Сума:"_s, new QLabel(u"0,00"_s, this)}},
          {{u"m1_comment1"_s, u"Примітки"_s}, {u"m1_comment2"_s, u"Стан пристрою"_s}, {u"m1_complect"_s, u"Тип поломки"_s}},
          made);
    l2_suma = named(new QLabel(this), u"l2_suma"_s);
    l2_subsuma = named(new QLabel(this), u"l2_subsuma"_s);
    // The blank third figure pads the repair panel to the same three figure rows as the intake
    // panel.
    panel(u"Ремонт - Інформація:"_s, u"gb_remont"_s,
          {{u"Сума:"_s, l2_suma}, {u"в т.ч. сума коплектуючих:"_s, l2_subsuma}, {QString(), new QLabel(this)}},
          {{u"m2_comment1"_s, u"Виявлені дефекти"_s}, {u"m2_comment2"_s, u"Виконані роботи"_s},
           {u"m2_complect"_s, u"Тип поломки"_s}},
          made);
    // made holds the intake memos at 0–2 and the repair memos at 3–5, because the intake panel was
    // built first.
    m1_comment1 = made[0];
    m1_comment2 = made[1];
    m1_complect = made[2];
    m2_comment1 = made[3];
    m2_comment2 = made[4];
    m2_complect = made[5];

    auto *bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    bottom->addStretch();
    b_ok = named(new QPushButton(u"OK"_s, this), u"b_ok"_s);
    b_cancel = named(new QPushButton(u"Cancel"_s, this), u"b_cancel"_s);
    // No button is default or auto-default, so Enter never clicks OK; keyPressEvent() handles
    // Enter instead.
    for (QPushButton *b : {b_ok, b_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        bottom->addWidget(b);
    }

    // Tab runs from the scan field through the editable controls to the buttons. The read-only
    // fields stay out of the chain because they have no focus policy.
    setTabOrder(e_scan, dp_data2);
    setTabOrder(dp_data2, chb_proplat);
    setTabOrder(chb_proplat, chb_change_sum);
    setTabOrder(chb_change_sum, e_suma);
    setTabOrder(e_suma, e_prychyna_change_sum);
    setTabOrder(e_prychyna_change_sum, CheckBox1);
    setTabOrder(CheckBox1, reason);
    setTabOrder(reason, m_comment1);
    setTabOrder(m_comment1, m_comment2);
    setTabOrder(m_comment2, b_ok);
    setTabOrder(b_ok, b_cancel);

    connect(e_suma, &QLineEdit::textChanged, this, &Tvydachaf::totalChanged);
    connect(e_prychyna_change_sum, &QLineEdit::textChanged, this, &Tvydachaf::colourReason);
    connect(chb_change_sum, &QCheckBox::clicked, this, &Tvydachaf::changeSumClicked);
    connect(b_ok, &QPushButton::clicked, this, [this] { guarded([this] { Ok(); }, this); });
    connect(sb_print, &QToolButton::clicked, this, [this] { guarded([this] { PrintButton(); }, this); });
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Label19, &ClickLabel::clicked, this, [this] { guarded([this] { OpenDocuments(); }, this); });
    // F8 clicks the print button only while it is enabled, so F8 pressed while PrintButton() has
    // disabled it does nothing.
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(f8, &QShortcut::activated, this, [this] {
        if (sb_print->isEnabled())
            sb_print->click();
    });
    // Paints the reason field for the starting state, in which the sum change is off.
    colourReason();
}

bool Tvydachaf::Open()
{
    const UserContext &uc = userContext();
    // Cleared on every open, so extra fields from an earlier operation cannot leak into this one.
    m_addFields.Clear();
    cb_client->clear();
    cb_client->addItem(pointName(uc.CLIENT_COD));
    cb_client->setCurrentIndex(0);

    // Only the id comes from the register; the rest is the row as it is now.
    session::RegisterLink *reg = session::windowLinks().Register;
    // With no register or no selection, id is 0. That is treated as "not found", the same as an id
    // that has no stored row.
    const qint64 id = reg && reg->HasSelection() ? reg->ValueByName(u"id"_s)->AsInt64() : 0;
    const std::optional<IssueRow> row = id > 0 ? m_store.Load(id) : std::nullopt;
    // On failure, m_id and the widgets stay as they were, and showIssue() does not run the dialog.
    if (!row) {
        showMessage(operationNotFoundText(), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    m_id = id;
    const QDateTime now = Clock::now();

    // No date of issue yet: the zero date, or none at all.
    dp_data2->setDateTime(!row->issueDate.isValid() || isZeroDate(row->issueDate) ? now : row->issueDate);
    m1_comment1->setPlainText(fromStoredLines(row->comment));
    m1_comment2->setPlainText(fromStoredLines(row->comment2));
    m_comment1->setPlainText(fromStoredLines(row->commentV));
    m_comment2->setPlainText(fromStoredLines(row->comment2V));
    m2_comment1->setPlainText(fromStoredLines(row->commentR));
    m2_comment2->setPlainText(fromStoredLines(row->comment2R));
    // comment4 holds the extra fields. The sum-change history is the single value stored under
    // "prychyna_change_sum".
    m_addFields.SetText(row->comment4);
    m_prychyna_change_sum->setPlainText(fromStoredLines(m_addFields.Values(u"prychyna_change_sum"_s)));
    cb_cahe->setCurrentIndex(0);
    // The visit date and time are the current moment, not the row's; the intake time is shown in
    // l_priyomdate.
    dp_data->setDateTime(now);
    me_time->setText(now.time().toString(u"HH:mm:ss"_s));
    e_n_nakl->setText(QString::number(row->number));
    e_tovar->setText(row->model);
    e_ime->setText(row->imei);
    e_serial->setText(row->serial);
    cb_priyom_name->clear();
    cb_priyom_name->addItem(uc.FIO);
    cb_priyom_name->setCurrentIndex(0);
    // The stored flags are integers. Only 1 checks isExecv and isProplat, while CheckBox1 is
    // checked for any positive regionUserOut.
    chb_exec->setChecked(row->isExecv == 1);
    chb_proplat->setChecked(row->isProplat == 1);
    CheckBox1->setChecked(row->regionUserOut > 0);
    l_priyomdate->setText(Formats::dateTimeToText(row->data));
    l_gar->setText(garText(row->isGar));
    l2_suma->setText(amountText(row->sumav));
    // e_suma starts at the stored sumav, so "Разом" shows that amount until the sum is changed.
    e_suma->setText(amountText(row->sumav));
    l2_subsuma->setText(amountText(row->suma2));
    for (QPlainTextEdit *m : {clb_complect, m1_complect, m2_complect})
        m->setPlainText(fromStoredLines(row->comment3));
    // Called directly because setText emits textChanged only when the text actually differs.
    // Without this call, "Разом" could keep an old value.
    totalChanged();
    // Puts focus in the scan field so the receipt can be scanned straight away.
    e_scan->setFocus();
    return true;
}

void Tvydachaf::totalChanged()
{
    // Text that is not a number shows as zero with two decimals; it does not keep the previous
    // total.
    const std::optional<double> total = totalOf(e_suma->text());
    e_suma_all->setText(grid::FloatToFixed(2, total.value_or(0.0)));
    colourReason();
}

void Tvydachaf::changeSumClicked()
{
    gb_sum->setEnabled(chb_change_sum->isChecked());
    colourReason();
}

void Tvydachaf::colourReason()
{
    QPalette p = e_prychyna_change_sum->palette();
    QColor colour;
    if (chb_change_sum->isChecked())
        colour = e_prychyna_change_sum->text().isEmpty() ? QColor(255, 255, 0) : palette().color(QPalette::ToolTipBase);
    else
        colour = QColor(255, 255, 255);
    p.setColor(QPalette::Base, colour);
    e_prychyna_change_sum->setPalette(p);
}

bool Tvydachaf::saveIssue()
{
    IssueSave s;
    s.issueDate = dp_data2->dateTime();
    s.commentV = toStoredLines(m_comment1->toPlainText());
    s.comment2V = toStoredLines(m_comment2->toPlainText());
    s.paid = chb_proplat->isChecked();
    s.handedOut = CheckBox1->isChecked();
    // When the sum was not changed, total and comment4 keep the defaults of IssueSave.
    s.sumChanged = gb_sum->isEnabled();
    // Works on a copy, so a refused or failed save leaves m_addFields exactly as loaded.
    grid::TAddFields af(m_addFields);
    QString reasons;
    if (s.sumChanged) {
        const std::optional<double> total = totalOf(e_suma->text());
        if (!total) {
            showMessage(u"Сума повинна бути числом"_s, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
            return false;
        }
        // The reason goes into the value sent; the window shows it once stored.
        s.total = std::round(*total * 100.0) / 100.0;
        // Each change appends one line of the form "user name: reason" to the earlier history. The
        // line is added even when the reason is empty.
        reasons = appendLines(toStoredLines(m_prychyna_change_sum->toPlainText()),
                              {userContext().FIO + u": "_s + e_prychyna_change_sum->text()});
        af.SetValues(u"prychyna_change_sum"_s, reasons);
        s.comment4 = af.Text();
    }
    // Checks the three texts against their column widths before anything is written. A non-empty
    // message names the problem, and nothing is sent to the store.
    const QString problem = storedTextProblem({{u"Примітки"_s, s.commentV, width::CommentV},
                                               {u"Виконані роботи"_s, s.comment2V, width::Comment2V},
                                               {u"Причина зміни суми"_s, s.comment4, width::Comment4}});
    if (!problem.isEmpty()) {
        showMessage(problem, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return false;
    }
    // Zero from Save means no row was updated, so the operation no longer exists. The user sees
    // the same message as a failed Open().
    if (m_store.Save(m_id, s, userContext()) == 0) {
        showMessage(operationNotFoundText(), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    // Only now is the edited copy adopted and the history redisplayed. The reason edit keeps its
    // text.
    if (s.sumChanged) {
        m_addFields = af;
        m_prychyna_change_sum->setPlainText(fromStoredLines(reasons));
    }
    return true;
}

void Tvydachaf::print(const QString &templateName)
{
    // The printed document is archived as an order, keyed by the database code and the issue
    // number.
    m_report.SetArchive({ArchiveKind::Order, userContext().DB_COD, e_n_nakl->text()});
    runTemplate(m_report, templateName);
}

void Tvydachaf::Ok()
{
    // OK is disabled for the whole run. The scope guard re-enables it on every exit, including
    // returns and exceptions.
    b_ok->setEnabled(false);
    auto enable = qScopeGuard([this] { b_ok->setEnabled(true); });

    // Text that is not a number becomes 0 and is looked up as such.
    const qint64 number = e_n_nakl->text().toLongLong();
    const InvoiceCheck invoices = m_store.Invoices(number);
    if (invoices.count == 0) {
        showMessage(notInInvoiceText(number), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (invoices.count > 1) {
        showMessage(inSeveralInvoicesText(number, invoices.count), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // Unlike the other refusals, an unconfirmed invoice closes the window with reject().
    if (!invoices.confirmed) {
        showMessage(unconfirmedInvoiceText(number, invoices.invoiceNumber), u"Помилка"_s, MsgIcon::Warning,
                    MsgButtons::Ok, this);
        reject();
        return;
    }
    if (!saveIssue())
        return;
    // Stored: the window closes even when the document cannot be printed.
    guarded([this] { print(issueTemplate(userContext().GROUP_COD, false)); }, this);
    accept();
}

void Tvydachaf::PrintButton()
{
    sb_print->setEnabled(false);
    auto enable = qScopeGuard([this] { sb_print->setEnabled(true); });
    // Unlike Ok(), this saves without the invoice checks and passes true to issueTemplate.
    if (!saveIssue())
        return;
    guarded([this] { print(issueTemplate(userContext().GROUP_COD, true)); }, this);
    accept();
}

void Tvydachaf::CheckScan()
{
    const QString scanned = e_scan->text().trimmed();
    const QString order = e_n_nakl->text();
    // An empty scan, or one with any character outside ASCII 0–9, is not a receipt barcode.
    bool digits = !scanned.isEmpty();
    for (QChar c : scanned)
        digits = digits && c >= u'0' && c <= u'9';
    QString style;
    if (!digits) {
        l_scan->setText(u"Це не штрихкод квитанції"_s);
        style = u"color: #d00000; font-weight: bold;"_s;
    } else if (scanned.toLongLong() == order.toLongLong()) {
        l_scan->setText(u"Квитанція відповідає замовленню №%1"_s.arg(order));
        style = u"color: #008000; font-weight: bold;"_s;
    } else {
        // On a mismatch, the scanned number is shown without leading zeros, in larger red text.
        l_scan->setText(u"Це квитанція замовлення №%1, а не №%2! Не видавайте телефон."_s.arg(scanned.toLongLong()).arg(order));
        style = u"color: #d00000; font-weight: bold; font-size: 16pt;"_s;
    }
    l_scan->setStyleSheet(style);
    // Ready for the next scan.
    e_scan->selectAll();
}

void Tvydachaf::OpenDocuments()
{
    // ShowDocuments may be unset; the user is then told and nothing opens.
    const auto &open = session::windowLinks().ShowDocuments;
    if (!open) {
        showMessage(u"Розділ «Документи» з'явиться в наступній версії програми."_s, u"Увага"_s, MsgIcon::Information,
                    MsgButtons::Ok, this);
        return;
    }
    open(this, e_n_nakl->text());
}

void Tvydachaf::keyPressEvent(QKeyEvent *event)
{
    // This applies to Enter with no modifier or only Shift or the keypad flag. Ctrl+Enter and
    // others go to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        // A scan ends with Enter: it checks, never saves or closes.
        if (focusWidget() == e_scan)
            CheckScan();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void showIssue(QWidget *parent)
{
    // The dialog lives on the stack. If Open() fails it is never shown, and the dialog is
    // destroyed on return.
    Tvydachaf issue(parent);
    if (issue.Open())
        issue.exec();
}

} // namespace rp::counter
