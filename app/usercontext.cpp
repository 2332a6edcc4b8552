#include "app/usercontext.h"

#include <stdexcept>

UserContext &userContext()
{
    static UserContext context;
    return context;
}

int accessLevel(const UserContext &context)
{
    bool ok = false;
    const int level = context.ACCESS_LEVEL.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' не є цілим числом").arg(context.ACCESS_LEVEL).toStdString());
    return level;
}
