/*
 * Builds the program's folder paths as strings and creates nothing on disk. The app home is the
 * root; SetWorkingFolder derives the data, temp, versions and copy-back paths from the working
 * folder it is given. The bootstrap settings path is built from the app home instead, so it can
 * still be found after the working folder has moved.
 */
#include "common/AppFolders.h"

#include "common/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

AppFolders AppFolders::ForHome(const QString& appHome)
{
    AppFolders folders;
    folders.appHome = WithTrailingSlash(QDir::cleanPath(QFileInfo(appHome).absoluteFilePath()));
    // DefaultWorkingFolder reads folders.appHome, so that field has to be filled first.
    folders.SetWorkingFolder(folders.DefaultWorkingFolder());
    return folders;
}

void AppFolders::SetWorkingFolder(const QString& folder)
{
    workingFolder = WithTrailingSlash(folder);
    // The three paths after this one are built on it, so it comes first: "/mnt/clips" gives
    // "/mnt/clips/VellumkeepSettings/", then "Temp/" below that.
    dataFolder = workingFolder + QLatin1String(kDataSubfolder);
    tempFolder = dataFolder + QStringLiteral("Temp/");
    versionsFolder = dataFolder + QStringLiteral("Versions/");
    copyBackFolder = dataFolder + QStringLiteral("unziptoclip/");
}

QString AppFolders::DefaultWorkingFolder() const
{
    return appHome + QStringLiteral("data/");
}

QString AppFolders::BootstrapSettingsFile() const
{
    return DefaultWorkingFolder() + QLatin1String(kDataSubfolder) + QLatin1String(kSettingsFileName);
}

QString UserDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG base directory rules ask.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return WithTrailingSlash(QDir::cleanPath(base)) + QStringLiteral("tuckin/");
}

QString UserStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return WithTrailingSlash(QDir::cleanPath(base)) + QStringLiteral("tuckin/");
}

QString ResolveAppHome(const QString& commandLineHome)
{
    QString home = commandLineHome;
    if (home.isEmpty())
        home = qEnvironmentVariable("TUCKIN_HOME");
    if (home.isEmpty())
        return UserDataFolder();
    return WithTrailingSlash(QDir::cleanPath(QFileInfo(home).absoluteFilePath()));
}
