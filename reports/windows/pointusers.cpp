/*
 * Shows the accounts of the current user's point in a read-only grid with name and login columns.
 * The dialog loads them only once, on its first show, by calling loadPointUsers with the point's
 * client code. It refreshes the view whether the load succeeds or throws, and guarded receives any
 * error.
 */
#include "reports/windows/pointusers.h"

#include "db/connection.h"
#include "db/query.h"
#include "grid/view/mgview.h"
#include "platform/messages.h"
#include "session/tableloader.h"
#include "session/usercontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace rp::reports {

void loadPointUsers(const QString &clientCod, TMemoryGrid &table)
{
    // Emptied first, so a failed query leaves no rows from an earlier load.
    table.ClearRows();
    db::Query q(u"select fio,name from region_user where client_cod=:ccod"_s);
    q.bind(u"ccod"_s, clientCod).exec();
    session::loadTable(q, table);
}

} // namespace rp::reports

TPointUsersForm::TPointUsersForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TPointUsersForm"_s);
    setWindowTitle(u"Користувачі точки"_s);
    setModal(true);
    resize(460, 340);

    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    View->Columns().Add(u"fio"_s, u"Ім'я та прізвище"_s, vtString, 260);
    View->Columns().Add(u"name"_s, u"Логін доступу"_s, vtString, 140);
    View->SetReadOnly(true);
    View->Loaded();

    Label2 = new QLabel(this);
    Label2->setObjectName(u"Label2"_s);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);

    auto *point = new QHBoxLayout;
    point->addWidget(new QLabel(u"Точка:"_s, this));
    point->addWidget(Label2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(point);
    layout->addWidget(View, 1);
}

void TPointUsersForm::LoadUsers()
{
    Label2->setText(userContext().NAME);
    rp::db::Connection::main().resetForSearch();
    try {
        rp::reports::loadPointUsers(userContext().CLIENT_COD, View->Data());
    } catch (...) {
        View->RefreshData();
        throw;
    }
    View->RefreshData();
}

void TPointUsersForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_loaded is set before loading, so a failed load is not retried when the dialog is hidden
    // and shown again.
    if (m_loaded)
        return;
    m_loaded = true;
    rp::guarded([this] { LoadUsers(); }, this);
}
