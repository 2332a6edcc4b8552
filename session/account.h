#pragma once

#include "session/usercontext.h"

#include <QDateTime>
#include <QString>

namespace rp::grid {
class TMemoryGrid;
}

// The statements of the login, the update check and the user's account
// windows, beside each other and away from the widgets. Each runs in the
// main connection's shared transaction; those that write commit.
namespace rp::session {

// Released versions newer than the given one, and the newest release's name.
qint64 newerVersionCount(const QString &version);
QString newestRelease();

// Accounts with this login and password (exact comparison).
qint64 accountCount(const QString &login, const QString &password);

// Fills the context from the account and its point; false when there is no
// such row or the account is not active.
bool loadAccount(const QString &login, const QString &password, UserContext &context);

// The user's own CLIENT row (by FIO): USER_CLIENT_ID and GROUP_COD, empty and
// 0 when there is none.
void loadOwnClientRow(UserContext &context);

// One login history row, committed.
void recordLogin(const QString &login, const QString &password, const QDateTime &when, const QString &address,
                 bool success, qint64 userId);

// The history rows of a login (every attempt counts).
qint64 loginCount(const QString &login);

// Makes the account inactive, committed.
void blockAccount(const QString &userId);

// Stores a new password, committed; the number of accounts changed.
int changePassword(const QString &userId, const QString &password);

// The account's logins since a time, newest first, into a table with the
// columns "data" (text), "user" (the given name for every row) and "ip".
void loadLoginHistory(qint64 userId, const QDateTime &since, const QString &userName, grid::TMemoryGrid &table);

} // namespace rp::session
