#include "app/AppStartup.h"

#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/StmCipher.h"
#include "common/VendorConfig.h"

#include <QDir>

AppFolders PrepareAppFolders(const QString& appHome, QStringList* warnings)
{
    AppFolders folders = AppFolders::ForHome(appHome);
    const VendorConfig vendor = LoadVendorConfig(folders.appHome);
    SetActiveStmKey(vendor.CipherKey());
    if (warnings)
        *warnings << vendor.Warnings();
    // A working folder elsewhere counts only when it already holds a data folder.
    const QString candidate = GetWorkingFolder(folders);
    if (candidate != folders.workingFolder && QDir(candidate).exists()
        && QDir(candidate + QLatin1String(kDataSubfolder)).exists())
        folders.SetWorkingFolder(candidate);
    return folders;
}
