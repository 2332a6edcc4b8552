#include "db/hosts.h"

#include <QtGlobal>

namespace rp::db {

namespace {
QString fromEnv(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
} // namespace

QString vendorServerHost()
{
    return fromEnv("RPORTAL_SERVER_HOST", QStringLiteral("portal.riven-service.com.ua"));
}

QString internalServerHost()
{
    return fromEnv("RPORTAL_INTERNAL_HOST", QStringLiteral("192.168.1.10"));
}

QString vendorWebSite()
{
    return QStringLiteral("www.riven-service.com.ua");
}

QString databaseName(const QString &host)
{
    return host + QStringLiteral("/4050:D:\\BASARV\\BASA\\BASA.GDB");
}

} // namespace rp::db
