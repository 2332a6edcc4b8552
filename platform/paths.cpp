/*
 * Keeps overrides for the program and user data folders that, while empty, fall back to Qt's
 * executable folder and AppDataLocation, and resolves relative paths against a base one component
 * at a time, ignoring letter case.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace rp {

namespace {
QString g_programDir;
QString g_userDataDir;
}

QString userDataDir()
{
    // An empty override means none is set, so Qt is asked on each call.
    if (!g_userDataDir.isEmpty())
        return g_userDataDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setUserDataDir(const QString &dir)
{
    g_userDataDir = dir;
}

QString programDir()
{
    if (!g_programDir.isEmpty())
        return g_programDir;
    return QCoreApplication::applicationDirPath();
}

void setProgramDir(const QString &dir)
{
    g_programDir = dir;
}

QString resolvePath(const QString &base, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QDir::cleanPath(base);
    bool matched = true;
    for (const QString &part : parts) {
        const QString exact = current + QLatin1Char('/') + part;
        // An exact hit needs no folder listing; once a component is not found in any case, matched
        // stays false and the rest is appended as written.
        if (matched && !QFileInfo::exists(exact)) {
            matched = false;
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &e : entries) {
                // Example: base /app and relative "source\x.FRF" with Source/X.frf on disk give
                // /app/Source/X.frf.
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    current += QLatin1Char('/') + e;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        current = exact;
    }
    return current;
}

QString resolveProgramPath(const QString &relative)
{
    return resolvePath(programDir(), relative);
}

} // namespace rp
