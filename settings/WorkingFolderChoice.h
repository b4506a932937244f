#pragma once

#include <QString>

class SettingsStore;

// Records the working folder chosen for the next start (CurrentWorkingFolder) in the bootstrap
// settings, the settings file below the local working folder. When the program runs from the
// local working folder, the shared settings are that file: the value goes into them and the
// dialog's own save writes it. When it runs from another one, the bootstrap file is read into
// an object of its own, changed and saved at once. False when that save failed (the user was
// told).
bool StoreWorkingFolderChoice(const QString& localWorkingFolder, const QString& chosenFolder,
                              const QString& currentWorkingFolder, SettingsStore& settings);
