#include "settings/WorkingFolderChoice.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

bool StoreWorkingFolderChoice(const QString& localWorkingFolder, const QString& chosenFolder,
                              const QString& currentWorkingFolder, SettingsStore& settings)
{
    if (localWorkingFolder == currentWorkingFolder) {
        settings.SetString(SettingKeys::CurrentWorkingFolder, chosenFolder);
        return true;
    }
    const QString bootstrapFolder = WithTrailingSlash(localWorkingFolder) + QLatin1String(kDataSubfolder);
    SettingsStore bootstrap;
    // The same protection as the shared settings, so protected values of the file survive.
    bootstrap.SetDataProtection(settings.GetDataProtection());
    bootstrap.SetFromFileLines(LoadSettingsText(bootstrapFolder + QLatin1String(kSettingsFileName)));
    bootstrap.SetString(SettingKeys::CurrentWorkingFolder, chosenFolder);
    return SaveSettings(bootstrapFolder, bootstrap);
}
