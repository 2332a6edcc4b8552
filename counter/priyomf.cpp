/*
 * Runs the intake of a handed-over phone on TIntakeFormBase in intake mode, with a device-history
 * panel added to the side column. The constructor builds that panel, calls openSequence for the
 * defaults and a fresh order number, then wires buttons, the IMEI warning, the history reload and
 * both pickers, each action through guarded. An Enter in the IMEI reaches ImeiEntered, which
 * selects the model and starts a single-shot timer that runs LoadHistory. Save hands the fields to
 * m_saver and answers each SaveOutcome. Every close goes through done, which enables the
 * register's add action once through m_released; m_edited makes Escape ask before closing.
 */
#include "counter/priyomf.h"

#include "counter/counterwindows.h"
#include "counter/pickers.h"
#include "counter/updateprf.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

// Double clicks in a memo open a picker.
class DoubleClick : public QObject
{
public:
    // Parenting to the memo deletes the filter along with it.
    DoubleClick(QPlainTextEdit *memo, std::function<void()> action)
        : QObject(memo)
        , m_action(std::move(action))
    {
        // A QPlainTextEdit receives its mouse events on the viewport, so the filter must sit there
        // rather than on the memo itself.
        memo->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Every other event goes on to the memo untouched.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        m_action();
        // Returning true consumes the double click, so the memo does not also run its own
        // handling, such as selecting a word.
        return true;
    }

private:
    std::function<void()> m_action;
};

} // namespace

TPriyomF::TPriyomF(QWidget *parent)
    : TIntakeFormBase(Mode::Intake, parent)
{
    setObjectName(u"TPriyomF"_s);

    gb_history = new QGroupBox(u"Історія пристрою"_s, this);
    gb_history->setObjectName(u"gb_history"_s);
    auto *h = new QVBoxLayout(gb_history);
    h->setContentsMargins(4, 4, 4, 4);
    v_history = new grid::TMGView(gb_history);
    v_history->setObjectName(u"v_history"_s);
    v_history->Columns().Add(u"n_nakl"_s, u"Замовлення"_s, grid::vtInt64, 70);
    v_history->Columns().Add(u"point"_s, u"Точка"_s, grid::vtString, 140);
    v_history->Columns().Add(u"data"_s, u"Прийом"_s, grid::vtDate, 74)->SetMask(u"date"_s);
    v_history->Columns().Add(u"stage"_s, u"Стадія"_s, grid::vtString, 124);
    v_history->Columns().Add(u"matched"_s, u"Збіг"_s, grid::vtString, 76);
    v_history->SetReadOnly(true);
    v_history->Loaded();
    // The highlight below reads "open", which is not one of the five shown columns.
    DeviceHistory::AddColumns(v_history->Data());
    // An open intake matched by its IMEI: "Автодрук" will refuse the save.
    v_history->OnDrawHighlightText = [this](grid::TMGView *view, int col, int row, const grid::TDrawHighlightTextProc &draw,
                                            const QColor &, grid::TGridDrawState, bool) {
        // Row 0 is skipped; in a later row whose "open" value is 1, the cell text is drawn in red.
        if (row >= 1 && view->ValueByName(u"open"_s, row)->AsInteger() == 1)
            draw(view->CellText(col, row), QColor(255, 0, 0));
    };
    h->addWidget(v_history);
    // The grid shows from the first search on; until then a line says what
    // the panel is for (and the window opens without drawing an empty grid).
    l_history = new QLabel(u"Після пошуку IMEI тут будуть\nпопередні замовлення пристрою"_s, gb_history);
    l_history->setObjectName(u"l_history"_s);
    l_history->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l_history->setEnabled(false);
    h->addWidget(l_history, 1);
    // LoadHistory later hides the label and shows the grid.
    v_history->hide();
    gb_history->setMinimumWidth(320);
    SideColumn()->addWidget(gb_history);

    // Runs before the markEdited connections below, so the dates, order number and code it fills
    // in do not count as edits.
    openSequence();

    // The history follows the lookup once the lists show its result.
    m_historyTimer = new QTimer(this);
    m_historyTimer->setSingleShot(true);
    // With a zero interval the timeout comes after the pending events are handled. A start() on a
    // running timer restarts it, so two quick lookups load the history once.
    m_historyTimer->setInterval(0);
    connect(m_historyTimer, &QTimer::timeout, this, [this] { guarded([this] { LoadHistory(); }, this); });

    connect(b_ok, &QPushButton::clicked, this, [this] { guarded([this] { Save(); }, this); });
    connect(sb_print, &QToolButton::clicked, this, [this] { guarded([this] { Save(); }, this); });
    connect(e_ime, &QLineEdit::textChanged, this, [this](const QString &imei) {
        // An empty warning hides the label, so a valid IMEI shows nothing.
        const QString warning = imeiWarning(imei);
        l_imei_check->setText(warning);
        l_imei_check->setVisible(!warning.isEmpty());
    });
    connect(e_serial, &QLineEdit::editingFinished, this, [this] {
        // The 0x1f separator keeps the pairs apart: IMEI "12" with serial "3" gives a different
        // key from "1" with "23". The history is reloaded only when the pair differs from the one
        // LoadHistory showed last.
        const QString key = e_ime->text() + QChar(0x1f) + e_serial->text();
        if (key != m_historyKey)
            guarded([this] { LoadHistory(); }, this);
    });
    connect(l_custcompl_cod, &ClickLabel::clicked, this, [this] { guarded([this] { openComplaintPicker(); }, this); });
    // A double click in the complaint memo does the same as a click on its code label.
    new DoubleClick(m_nespravnist, [this] { guarded([this] { openComplaintPicker(); }, this); });
    connect(l_when_simpt, &ClickLabel::clicked, this, [this] { guarded([this] { openSymptomPicker(); }, this); });
    new DoubleClick(m_when_simpt, [this] { guarded([this] { openSymptomPicker(); }, this); });

    // Anything the user types or chooses from here on counts as an edit.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        connect(e, &QLineEdit::textEdited, this, &TPriyomF::markEdited);
    // Memo textChanged and dateTimeChanged also fire on changes made in code; textEdited and
    // activated fire only on the user's.
    for (QPlainTextEdit *m : findChildren<QPlainTextEdit *>())
        connect(m, &QPlainTextEdit::textChanged, this, &TPriyomF::markEdited);
    for (QComboBox *c : findChildren<QComboBox *>())
        connect(c, &QComboBox::activated, this, &TPriyomF::markEdited);
    connect(clb_complect, &QListWidget::itemChanged, this, &TPriyomF::markEdited);
    connect(dp_dataprodag, &QDateTimeEdit::dateTimeChanged, this, &TPriyomF::markEdited);
    e_ime->setFocus();
}

TPriyomF::~TPriyomF()
{
    // Calls done first and then the destructor; m_released keeps the second call from enabling the
    // register again.
    releaseRegister();
}

void TPriyomF::openSequence()
{
    const UserContext &uc = userContext();
    const QDateTime now = Clock::now();
    FillLists();
    dp_data->setDateTime(now);
    cb_client->addItem(uc.NAME);
    cb_client->setCurrentIndex(0);
    // The due date is fourteen days after opening: an intake opened on the 3rd is due on the 17th.
    e_zakinchenya->setDate(now.date().addDays(14));
    me_time->setText(now.time().toString(u"HH:mm:ss"_s));
    dp_dataprodag->setDateTime(now);
    e_viddil->SetItemIndex(0);
    cb_cahe->setCurrentIndex(0);
    cb_gar->setCurrentIndex(2);
    cb_priyom_name->addItem(uc.FIO);
    cb_priyom_name->setCurrentIndex(0);

    e_n_nakl->clear();
    try {
        // A failure here leaves e_n_nakl empty, which the test below turns into the warning.
        e_n_nakl->setText(QString::number(takeIntakeNumber()));
    } catch (const Error &) {
        // Said below in the window's own words; the check then refuses a save.
    }
    e_cod_www->clear();
    QString code;
    // Three digits of 0 to 9 each: for example 4, 0, 7 give "407". Leading zeros stay.
    for (int i = 0; i < 3; ++i)
        code += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    e_cod_www->setText(code);
    if (e_n_nakl->text().isEmpty())
        showMessage(u"Невдалось створити замовлення. Зактийте документ і Спробуйте знову!"_s, u"Помилка"_s,
                    MsgIcon::Warning, MsgButtons::Ok, this);
}

void TPriyomF::showEvent(QShowEvent *event)
{
    TIntakeFormBase::showEvent(event);
    if (m_shown)
        return;
    // m_addFields is cleared on the first show only; later shows keep what was collected.
    m_shown = true;
    m_addFields.Clear();
}

void TPriyomF::ImeiEntered()
{
    const QString imei = e_ime->text();
    // Only the length is tested here: any 15 characters pass on to the lookup.
    if (imei.size() != 15) {
        showMessage(u"IMEI повинен складатись з 15 чисел !"_s, u"Увага, помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    const std::optional<ImeiModel> found = m_lookup.FindForIntake(imei);
    if (found) {
        SelectLookupResult(found);
        SetMark(ImeiMark::Found);
        // The history is scheduled whether or not the model was found.
        m_historyTimer->start();
        return;
    }
    SetMark(ImeiMark::NotFound);
    m_historyTimer->start();
    if (showMessage(u"Бажаєте добавити новий виріб в базу?"_s, u"Увага"_s, MsgIcon::Question, MsgButtons::YesNo, this)
        != MsgResult::Yes)
        return;
    // The request runs ImeiEntered again when it calls back. If the lookup still finds nothing,
    // the question comes again from inside the open request.
    TNewProductF request(imei, [this] { ImeiEntered(); }, this);
    execModal(request);
}

void TPriyomF::LoadHistory()
{
    // The key is stored first, so the serial's editingFinished compares against the pair now
    // shown.
    m_historyKey = e_ime->text() + QChar(0x1f) + e_serial->text();
    m_history.Load(e_ime->text(), e_serial->text(), v_history->Data());
    v_history->RefreshData();
    l_history->hide();
    v_history->show();
}

void TPriyomF::openComplaintPicker()
{
    // cb_model holds the manufacturer that the complaint list is filtered by.
    if (cb_model->currentText().isEmpty()) {
        showMessage(u"Спершу оберіть Виробника"_s, u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    TComplaintF picker(cb_model->currentText(), this);
    execModal(picker);
    // Closing the picker without a choice keeps both the memo and the code.
    if (!picker.Chosen())
        return;
    m_nespravnist->setPlainText(picker.ChosenText());
    l_custcompl_cod->setText(picker.ChosenCode());
}

void TPriyomF::openSymptomPicker()
{
    // An exact, case-sensitive match on "Samsung".
    if (cb_model->currentText() != u"Samsung") {
        showMessage(u"Дане меню лише для телефонів SAMSUNG"_s, u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    TSymptomF picker(this);
    execModal(picker);
    // Chosen and Cleared both write the picker's Text and Code; only None leaves the fields as
    // they were.
    if (picker.Outcome() == TSymptomF::Result::None)
        return;
    m_when_simpt->setPlainText(picker.Text());
    l_when_simpt->setText(picker.Code());
}

void TPriyomF::Save()
{
    SetSaving(true);
    bool closing = false;
    // Re-enables the window on every return unless a case below has set closing; those cases
    // handle SetSaving themselves.
    auto enable = qScopeGuard([&] {
        if (!closing)
            SetSaving(false);
    });

    const bool autoPrint = CheckBox1->isChecked();
    const SaveOutcome out = m_saver.Save(Fields(), m_addFields, autoPrint, userContext(), Clock::now());
    switch (out.kind) {
    case SaveOutcome::CheckFailed:
        showMessage(out.checkLines.join(u'\n'), u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    case SaveOutcome::Refused:
        showMessage(out.problem, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    case SaveOutcome::Duplicate: {
        // The inner guard runs at the end of this case, after openDuplicate. If openDuplicate has
        // already called done, m_released is set and the window is not closed a second time.
        closing = true;
        const MsgResult answer = showMessage(duplicateQuestion(e_ime->text(), out.duplicateNumber, out.duplicateDate),
                                             u"Помилка"_s, MsgIcon::Warning, MsgButtons::YesNo, this);
        // Nothing is saved; the window closes whatever the answer.
        auto close = qScopeGuard([this] {
            SetSaving(false);
            if (!m_released)
                done(QDialog::Rejected);
        });
        if (answer == MsgResult::Yes)
            openDuplicate(out.duplicateNumber);
        return;
    }
    case SaveOutcome::Saved:
        // closing keeps the outer guard from calling SetSaving again once the window is gone.
        closing = true;
        SetSaving(false);
        // The intake is stored: whatever becomes of the receipt, the window
        // closes, so nothing is saved twice.
        if (autoPrint)
            guarded([&] { PrintReceipt(out.notesSent); }, this);
        // guarded catches a failed print, so the window still closes as accepted.
        done(QDialog::Accepted);
        return;
    }
}

void TPriyomF::openDuplicate(qint64 number)
{
    // The register may not be open; then the row cannot be searched and the message below is
    // shown.
    session::RegisterLink *reg = session::windowLinks().Register;
    if (reg)
        reg->SearchByNumber(QString::number(number));
    // The duplicate test looks at every point, the register at this one only.
    if (!reg || !reg->HasSelection() || reg->ValueByName(u"n_nakl"_s)->AsInt64() != number) {
        showMessage(u"Замовлення №%1 прийняте іншою точкою."_s.arg(number), u"Увага"_s, MsgIcon::Warning,
                    MsgButtons::Ok, this);
        return;
    }
    // Open reads the id of the register's selected row, which the search above has just set.
    Tupdate_pr_f edit(parentWidget());
    if (!edit.Open())
        return;
    // The intake closes, and releases the register, before the edit window runs modally.
    done(QDialog::Rejected);
    execModal(edit);
}

void TPriyomF::EscapePressed()
{
    // A window that the user has not changed closes at once without the question.
    if (m_edited
        && showMessage(u"Закрити прийом без збереження? Введені дані буде втрачено."_s, u"Увага"_s, MsgIcon::Question,
                       MsgButtons::YesNo, this)
               != MsgResult::Yes)
        return;
    reject();
}

void TPriyomF::done(int result)
{
    // QDialog's accept and reject both end in done, so every way of closing releases the register
    // here.
    releaseRegister();
    TIntakeFormBase::done(result);
}

void TPriyomF::releaseRegister()
{
    if (m_released)
        return;
    // Set before the call, so a second call from done or the destructor returns at once.
    m_released = true;
    if (session::RegisterLink *reg = session::windowLinks().Register)
        reg->EnableAdd();
}

} // namespace rp::counter
