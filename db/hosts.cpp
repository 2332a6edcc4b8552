/*
 * Supplies the vendor's host names and web site and builds the database path, taking the two hosts
 * from the environment when it sets them.
 */
#include "db/hosts.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace rp::db {

namespace {
QString fromEnv(const char *name, const QString &fallback)
{
    // A variable that is set but empty counts as unset, so the built-in host is used.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
} // namespace

QString vendorServerHost()
{
    return fromEnv("RPORTAL_SERVER_HOST", u"portal.riven-service.com.ua"_s);
}

QString internalServerHost()
{
    return fromEnv("RPORTAL_INTERNAL_HOST", u"192.168.1.10"_s);
}

QString vendorWebSite()
{
    return u"www.riven-service.com.ua"_s;
}

QString databaseName(const QString &host)
{
    return host + u"/4050:D:\\BASARV\\BASA\\BASA.GDB"_s;
}

} // namespace rp::db
