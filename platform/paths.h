#pragma once

#include <QString>

namespace rp {

// The program's folder is the folder of the executable: the templates in
// "Source", the "update" and "files" folders and "admin.true" live there.
QString programDir();
void setProgramDir(const QString &dir); // tests

// The user's own data folder (QStandardPaths' AppDataLocation), where the
// program keeps what it writes for the user, such as exported tables. Not
// created here.
QString userDataDir();
void setUserDataDir(const QString &dir); // tests

// Resolves a path relative to the program folder written the Windows way
// ("\Source\X.frf", "source\x.FRF"): backslashes become slashes and every
// component is matched without regard to letter case. When nothing matches,
// the path is returned as written (under the program folder), so callers
// can report it.
QString resolveProgramPath(const QString &relative);

// The same rule for any base folder.
QString resolvePath(const QString &base, const QString &relative);

} // namespace rp
