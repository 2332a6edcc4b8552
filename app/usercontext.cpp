/*
 * Holds the program's single user context and reads its access level as an integer.
 */
#include "app/usercontext.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

UserContext &userContext()
{
    static UserContext context;
    return context;
}

int accessLevel(const UserContext &context)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 3 " gives 3; an empty or non-numeric level such as "3a"
    // throws std::runtime_error rather than yielding 0.
    const int level = context.ACCESS_LEVEL.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(u"'%1' не є цілим числом"_s.arg(context.ACCESS_LEVEL).toStdString());
    return level;
}
