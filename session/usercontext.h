#pragma once

#include <QString>

// The values fixed at login, read by every window. Only the login sequence
// (and the main window's creation, for the version) writes them.
struct UserContext
{
    QString LOGIN;
    QString ID;
    QString ACCESS_LEVEL;
    QString FIO;
    QString COMMENT;
    QString CLIENT_COD;
    QString NAME;
    QString ADRES;
    QString DYRECTOR;
    QString NP_PDV;
    QString DB_NAME;
    QString USER_CLIENT_ID;
    QString SERVER_HOST;
    QString PROGRAM_VERSION;
    qint64 GROUP_COD = 0;
    qint64 DB_COD = 0;
    // Held as doubles: the server's values show as typed (1.1, not 1.10000002384186).
    double K1 = 0;
    double K2 = 0;
    double NACINKA = 0;
};

// The context of the logged-in user; on a thread that holds a
// ScopedUserContext, that thread's own.
UserContext &userContext();

// Makes a context the calling thread's one while it lives, as
// db::Connection::ScopedMain does for the connection: the load tool's
// simulated points each work as their own user on a thread of their own,
// through the windows' code unchanged.
class ScopedUserContext
{
public:
    explicit ScopedUserContext(UserContext &context);
    ~ScopedUserContext();
    ScopedUserContext(const ScopedUserContext &) = delete;
    ScopedUserContext &operator=(const ScopedUserContext &) = delete;

private:
    UserContext *m_previous;
};

// The program's own version, compared with the released ones on the server.
inline const QString kProgramVersion = QStringLiteral("3.8");

// ACCESS_LEVEL as an integer; throws when it is empty or not a number.
int accessLevel(const UserContext &context);
