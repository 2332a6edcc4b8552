/*
 * Each thread reads its own scoped context when one is installed, and otherwise a single
 * process-wide context. ScopedUserContext saves the previous pointer and restores it, so scopes
 * nest on one thread.
 */
#include "session/usercontext.h"

#include "platform/error.h"

using namespace Qt::StringLiterals;

namespace {
thread_local UserContext *t_context = nullptr;
}

UserContext &userContext()
{
    if (t_context)
        return *t_context;
    // Never destroyed: windows may read it until the very end.
    static UserContext *context = new UserContext;
    return *context;
}

ScopedUserContext::ScopedUserContext(UserContext &context)
    : m_previous(t_context)
{
    t_context = &context;
}

ScopedUserContext::~ScopedUserContext()
{
    t_context = m_previous;
}

int accessLevel(const UserContext &context)
{
    bool ok = false;
    // Surrounding blanks are ignored, so " 2 " gives 2.
    const int level = context.ACCESS_LEVEL.trimmed().toInt(&ok);
    if (!ok)
        throw rp::Error(u"'%1' не є цілим числом"_s.arg(context.ACCESS_LEVEL));
    return level;
}
