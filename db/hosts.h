#pragma once

#include <QString>

namespace rp::db {

// The built-in addresses of the vendor. RPORTAL_SERVER_HOST and
// RPORTAL_INTERNAL_HOST override the two hosts (demo and tests).
QString vendorServerHost();
QString internalServerHost();
QString vendorWebSite();

inline constexpr int kDatabasePort = 4050;
inline constexpr int kUpdateFtpPort = 4041;
inline constexpr int kDocumentsFtpPort = 4042;

// "host/4050:D:\BASARV\BASA\BASA.GDB"
QString databaseName(const QString &host);

} // namespace rp::db
