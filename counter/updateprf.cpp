/*
 * Edits an intake that is already stored, on TIntakeFormBase in edit mode. Open takes the id of
 * the register's selected row, loads that row from m_store and fills the fields, with
 * m_programmatic set while it does so. Save checks the fields, writes the additional fields into a
 * copy, tests the texts against their columns and updates the row; it keeps the copy only when the
 * update succeeds. Print checks the fields and prints the receipt without saving. showIntakeEdit
 * shows the window only when Open succeeds.
 */
#include "counter/updateprf.h"

#include "counter/storedtext.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace rp::counter {

Tupdate_pr_f::Tupdate_pr_f(QWidget *parent)
    : TIntakeFormBase(Mode::Edit, parent)
{
    setObjectName(u"Tupdate_pr_f"_s);
    connect(b_ok, &QPushButton::clicked, this, [this] { guarded([this] { Save(); }, this); });
    connect(sb_print, &QToolButton::clicked, this, [this] { guarded([this] { Print(); }, this); });
}

bool Tupdate_pr_f::Open()
{
    FillLists();
    // The additional fields start empty; SetText below fills them from the row's comment4.
    m_addFields.Clear();

    // Only the id comes from the register: its other cells may be older
    // than the row (a save since the last search).
    session::RegisterLink *reg = session::windowLinks().Register;
    // The id is 0 when there is no register or no selected row, and then no load is attempted.
    const qint64 id = reg && reg->HasSelection() ? reg->ValueByName(u"id"_s)->AsInt64() : 0;
    // The id is 0 when there is no register or no selected row, and then no load is attempted.
    const std::optional<StoredIntake> row = id > 0 ? m_store.Load(id) : std::nullopt;
    if (!row) {
        showMessage(operationNotFoundText(), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    m_id = id;
    const UserContext &uc = userContext();

    m_programmatic = true;
    m_comment1->setPlainText(fromStoredLines(row->comment));
    m_comment2->setPlainText(fromStoredLines(row->comment2));
    m_addFields.SetText(row->comment4);
    // A row without a valid sale date shows the current time.
    dp_dataprodag->setDateTime(row->saleDate.isValid() ? row->saleDate : Clock::now());
    e_serial->setText(row->serial);
    e_ab_cod->setText(row->abCod);
    e_bg_cod->setText(row->bgCod);
    e_msn->setText(row->msn);

    dp_data->setDateTime(row->data);
    me_time->setText(row->data.time().toString(u"HH:mm:ss"_s));
    e_n_nakl->setText(QString::number(row->number));
    e_ime->setText(row->imei);
    m_programmatic = false;

    // Runs once e_ime holds the stored IMEI, so the model lists are selected from it.
    // m_programmatic is cleared around the call.
    ImeiEntered();

    m_programmatic = true;
    cb_cahe->setCurrentIndex(0);
    // A warranty value with no matching item gives index -1, which leaves the combo with no
    // current item.
    cb_gar->setCurrentIndex(int(warrantyItems().indexOf(warrantyItem(row->isGar))));
    cb_priyom_name->clear();
    cb_priyom_name->addItem(uc.FIO);
    cb_priyom_name->setCurrentIndex(0);
    l_id_operate->setText(QString::number(id));
    cb_client->clear();
    cb_client->addItem(pointName(uc.CLIENT_COD));
    cb_client->setCurrentIndex(0);

    const grid::TAddFields &af = m_addFields;
    // These values come from the additional-field text loaded from comment4 above.
    e_client->setText(af.Values(u"client"_s));
    e_telefon->setText(af.Values(u"telefon"_s));
    m_adres->setPlainText(fromStoredLines(af.Values(u"adres"_s)));
    m_nespravnist->setPlainText(fromStoredLines(af.Values(u"nespravnist"_s)));
    m_pobazanya->setPlainText(fromStoredLines(af.Values(u"pobazanya"_s)));
    const QDateTime end = Formats::textToDateTime(af.Values(u"zakinchenya"_s));
    // An invalid or empty stored date leaves the date field as it was.
    if (end.isValid())
        e_zakinchenya->setDate(end.date());
    e_vartist->setText(af.Values(u"vartist"_s));
    cb_firma->setEditText(af.Values(u"firma"_s));
    l_when_simpt->setText(af.Values(u"when_simpt_cod"_s));
    m_when_simpt->setPlainText(fromStoredLines(af.Values(u"when_simpt"_s)));
    e_fax->setText(af.Values(u"fax"_s));
    e_mail->setText(af.Values(u"mail"_s));
    e_firma_adres->setText(af.Values(u"firma_adres"_s));
    e_firma_town->setText(af.Values(u"firma_town"_s));
    e_firma_telefon->setText(af.Values(u"firma_telefon"_s));
    e_cod_www->setText(af.Values(u"cod_www"_s));

    // A stored line that is none of the items stays, as an item of its own,
    // so the next save keeps it.
    for (const QString &line : completenessLines(row->comment3)) {
        // Matches on the exact, case-sensitive text only.
        QList<QListWidgetItem *> items = clb_complect->findItems(line, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QListWidgetItem *item = items.isEmpty() ? nullptr : items.first();
        if (!item) {
            item = new QListWidgetItem(line, clb_complect);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(Qt::Checked);
    }
    m_programmatic = false;
    return true;
}

void Tupdate_pr_f::ImeiEntered()
{
    const QString imei = e_ime->text();
    // The 8-character prefix is tried first. A miss, or a hit with an empty model, falls through
    // to the 6-character prefix, whose result replaces the first.
    std::optional<ImeiModel> found = m_lookup.Find(imei, 8);
    SelectLookupResult(found);
    SetMark(ImeiMark::Found);
    if (found && !found->model.isEmpty())
        return;
    found = m_lookup.Find(imei, 6);
    SelectLookupResult(found);
    SetMark(ImeiMark::Found);
}

bool Tupdate_pr_f::check(const IntakeFields &f, std::optional<qint64> &modelId)
{
    // modelId is set before the check and stays set even when the check fails; Save uses it only
    // after a pass.
    modelId = modelIdInDictionary(f.model);
    const QStringList lines = checkRequired(f, modelId.has_value(), CheckKind::Edit);
    if (checkPassed(lines))
        return true;
    showMessage(lines.join(u'\n'), u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
    return false;
}

void Tupdate_pr_f::Save()
{
    const IntakeFields f = Fields();
    std::optional<qint64> modelId;
    // The check runs before SetSaving, so a refused save never disables the window.
    if (!check(f, modelId))
        return;
    SetSaving(true);
    auto enable = qScopeGuard([this] { SetSaving(false); });

    // Written into a copy: a save that fails leaves the window's list as it was.
    grid::TAddFields af(m_addFields);
    collectAddFields(af, f, false);
    // The texts are tested against their columns before anything is sent, so the message names the
    // field to correct.
    const QString problem = storedTextProblem(editTexts(f, af.Text()));
    if (!problem.isEmpty()) {
        showMessage(problem, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    // Zero updated rows means the stored row is no longer there. m_addFields then keeps its old
    // content.
    if (m_store.Update(m_id, f, *modelId, af.Text()) == 0) {
        showMessage(operationNotFoundText(), u"Помилка"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    m_addFields = af;
    if (session::RegisterLink *reg = session::windowLinks().Register)
        reg->RepaintRows();
    accept();
}

void Tupdate_pr_f::Print()
{
    std::optional<qint64> modelId;
    const IntakeFields f = Fields();
    // The check passes or fails as it does for a save, but nothing is stored; the receipt is
    // printed from the fields as they stand now.
    if (!check(f, modelId))
        return;
    PrintReceipt(f.notes);
}

void showIntakeEdit(QWidget *parent)
{
    Tupdate_pr_f edit(parent);
    // When Open fails it has already shown its message, and the window is never shown.
    if (edit.Open())
        edit.exec();
}

} // namespace rp::counter
