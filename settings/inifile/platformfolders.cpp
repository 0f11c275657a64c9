/*
 * Works out per-user and program folders by asking Qt first and falling back to conventional Linux
 * paths when Qt has no answer.
 */
#include "settings/inifile/platformfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platformfolders {

QString localAppData()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::fromNativeSeparators(folder);
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object Qt can't name the program's folder, so the link to the running
    // executable is resolved and its last part cut off: /opt/app/bin/tool gives /opt/app/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString cacheBase()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // CacheLocation is specific to the application; the generic location is shared by all of the
    // user's programs.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(folder);
}

} // namespace platformfolders
