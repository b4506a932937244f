#include "app/AppStartup.h"

#include "app/ErrorReports.h"
#include "browse/preview/TfrmPreview.h"

#include "common/DataProtection.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "common/SettingsFile.h"
#include "common/StmCipher.h"
#include "common/VendorConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

VendorConfig ApplyVendorConfig(const QString& appHome, QStringList* warnings)
{
    VendorConfig vendor = LoadVendorConfig(appHome);
    SetActiveStmKey(vendor.CipherKey());
    if (warnings)
        *warnings << vendor.Warnings();
    return vendor;
}

QString RedirectedWorkingFolder(const AppFolders& folders)
{
    // A working folder elsewhere counts only when it already holds a data folder.
    const QString candidate = GetWorkingFolder(folders);
    if (candidate != folders.workingFolder && QDir(candidate).exists()
        && QDir(candidate + QLatin1String(kDataSubfolder)).exists())
        return candidate;
    return {};
}

AppFolders PrepareAppFolders(const QString& appHome, QStringList* warnings)
{
    AppFolders folders = AppFolders::ForHome(appHome);
    ApplyVendorConfig(folders.appHome, warnings);
    const QString redirected = RedirectedWorkingFolder(folders);
    if (!redirected.isEmpty())
        folders.SetWorkingFolder(redirected);
    return folders;
}

bool CreateAppFolders(const AppFolders& folders, QString* error)
{
    if (!MakePrivateFolder(folders.workingFolder, error))
        return false;
    MakePrivateFolder(folders.dataFolder);
    if (!MakePrivateFolder(folders.tempFolder, error))
        return false;
    MakePrivateFolder(folders.versionsFolder);
    MakePrivateFolder(folders.copyBackFolder);
    return true;
}

bool MakeAppHomePrivate(const AppFolders& folders)
{
    // Only what the program keeps is closed: the app home and the working folder may be the
    // user's for other reasons, and stored copies keep the modes of what was copied. A data
    // folder holds the program's own files and folders, and the kept versions; the copies handed
    // out for pasting below it keep their modes.
    bool ok = true;
    for (const AppFolders& own : {folders, AppFolders::ForHome(folders.appHome)}) {
        ok = MakeTreePrivate(own.dataFolder, 1) && ok;
        ok = MakeTreePrivate(own.versionsFolder) && ok;
    }
    ok = MakeTreePrivate(UserStateFolder(), 1) && ok;
    for (const char* name : {kVendorConfigFileName, kPendingReportName})
        ok = MakePathPrivate(folders.appHome + QLatin1String(name)) && ok;
    // The user key may live outside the app home; its folder is closed, not walked: it may hold
    // other homes, each closed by its own program.
    const QString keyFile = UserKeyDataProtection::DefaultKeyFile();
    ok = MakePathPrivate(QFileInfo(keyFile).absolutePath()) && ok;
    return MakePathPrivate(keyFile) && ok;
}

void RemoveScratchFiles(const AppFolders& folders)
{
    for (const char* name : {"playable.html", "hItem.html", "hItem1.html"})
        QFile::remove(folders.dataFolder + QLatin1String(name)); // one in use stays; start-up goes on
    // Folders of detached previews left behind by an earlier run that ended abruptly.
    ClearFolder(folders.dataFolder + QLatin1String(kDetachedFolderName), true);
}

QStringList RemoveUpdateLeftovers(const QString& programFolder, int updaterWaitMs)
{
    QStringList removed;
    const QString folder = WithTrailingSlash(programFolder);
    bool waited = false;
    for (const char* name : {"vku", "vku.exe"}) {
        const QString path = folder + QLatin1String(name);
        if (!QFileInfo(path).isFile())
            continue;
        if (!waited) {
            QThread::msleep(static_cast<unsigned long>(updaterWaitMs)); // let the updater end
            waited = true;
        }
        if (QFile::remove(path))
            removed << path;
    }
    for (const char* name : {"newversion", "newversion.exe"}) {
        const QString path = folder + QLatin1String(name);
        if (QFileInfo(path).isFile() && QFile::remove(path))
            removed << path;
    }
    return removed;
}

bool IsUpdaterExecutable(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().toLower();
    return name == QLatin1String("vku") || name == QLatin1String("vku.exe");
}
