/*
 * Shows a read-only, three-column grid of login records for the current user. The constructor
 * declares the columns. showEvent calls LoadHistory through rp::guarded on the first show only,
 * and LoadHistory refills the grid's data and refreshes the view.
 */
#include "app/historyform.h"

#include "session/account.h"
#include "session/usercontext.h"
#include "db/query.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/messages.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace rp::grid;

THistoryForm::THistoryForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"THistoryForm"_s);
    setWindowTitle(u"Історія входу у систему"_s);
    setModal(true);
    resize(520, 380);

    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    View->Columns().Add(u"data"_s, u"Дата"_s, vtString, 140);
    View->Columns().Add(u"user"_s, u"Користувач"_s, vtString, 200);
    View->Columns().Add(u"ip"_s, u"IP адреса"_s, vtString, 130);
    View->SetReadOnly(true);
    View->Loaded();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(View);
}

void THistoryForm::LoadHistory()
{
    TMemoryGrid &d = View->Data();
    // The grid is emptied first, so the early return below leaves a blank grid rather than stale
    // rows.
    d.SetRowCount(0);
    // The account's id as a number: a text the driver would read as 0 would
    // list the failed logins of everybody (they are kept under user 0).
    bool numeric = false;
    const qint64 id = userContext().ID.trimmed().toLongLong(&numeric);
    if (!numeric || id == 0) {
        View->RefreshData();
        return;
    }
    // Records start 30 days before now, and the user's FIO is passed along with the numeric id.
    rp::session::loadLoginHistory(id, rp::Clock::now().addDays(-30), userContext().FIO, d);
    View->RefreshData();
}

void THistoryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    // The flag is set before loading, so a load that fails is not retried on the next show.
    m_loaded = true;
    rp::guarded([this] { LoadHistory(); }, this);
}
