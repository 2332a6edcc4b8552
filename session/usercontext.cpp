#include "session/usercontext.h"

#include "platform/error.h"

using namespace Qt::StringLiterals;

UserContext &userContext()
{
    // Never destroyed: windows may read it until the very end.
    static UserContext *context = new UserContext;
    return *context;
}

int accessLevel(const UserContext &context)
{
    bool ok = false;
    const int level = context.ACCESS_LEVEL.trimmed().toInt(&ok);
    if (!ok)
        throw rp::Error(u"'%1' не є цілим числом"_s.arg(context.ACCESS_LEVEL));
    return level;
}
