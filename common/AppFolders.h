#pragma once

#include <QString>

// The program's folders. Every path is absolute and ends with "/".
struct AppFolders {
    QString appHome;        // stands for the program folder: holds vendor.ini and data/
    QString workingFolder;  // captured files, pictures and archives
    QString dataFolder;     // working folder + "VellumkeepSettings/": the .stm files
    QString tempFolder;     // data folder + "Temp/"
    QString versionsFolder; // data folder + "Versions/"
    QString copyBackFolder; // data folder + "unziptoclip/"

    // The default layout below an app home: working folder = app home + "data/".
    static AppFolders ForHome(const QString& appHome);

    // Moves the working folder and every folder below it.
    void SetWorkingFolder(const QString& folder);

    // The local working folder, app home + "data/".
    QString DefaultWorkingFolder() const;
    // The bootstrap settings file: the settings file below the local working folder.
    QString BootstrapSettingsFile() const;
};

// The app home: the given --home folder, else $TUCKIN_HOME, else $XDG_DATA_HOME/tuckin/
// (~/.local/share/tuckin/). Returned absolute, with a trailing "/".
QString ResolveAppHome(const QString& commandLineHome);

// $XDG_DATA_HOME/tuckin/ (~/.local/share/tuckin/), the per-user folder of the user key.
QString UserDataFolder();

// $XDG_STATE_HOME/tuckin/ (~/.local/state/tuckin/): where items that could not be saved beside
// the store at shutdown wait for the next start.
QString UserStateFolder();

inline constexpr const char kDataSubfolder[] = "VellumkeepSettings/";
inline constexpr const char kSettingsFileName[] = "VellumkeepSettings.stm";
inline constexpr const char kStoreFileName[] = "ClipboardContainer.stm";
inline constexpr const char kLayoutFileName[] = "DataLayout.stm";
