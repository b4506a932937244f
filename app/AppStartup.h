#pragma once

#include "common/AppFolders.h"

#include <QStringList>

class VendorConfig;

// Reads and applies the installation's vendor.ini (the data files' cipher key). Values that
// could not be used are added to warnings.
VendorConfig ApplyVendorConfig(const QString& appHome, QStringList* warnings = nullptr);

// The working folder the bootstrap settings file redirects to, when it differs from the current
// one, exists and already holds a data folder; empty otherwise.
QString RedirectedWorkingFolder(const AppFolders& folders);

// The folders of an app home with the vendor configuration applied and the working folder
// redirected. Creates nothing (for commands that only read).
AppFolders PrepareAppFolders(const QString& appHome, QStringList* warnings = nullptr);

// Creates the working, data, temporary, versions and copy-back folders where missing, each
// private to the user (0700). False when the working or temporary folder does not exist
// afterwards; error (when given) then names the folder and the system's reason.
bool CreateAppFolders(const AppFolders& folders, QString* error = nullptr);

// Closes what the program keeps to everybody but its owner, for files an earlier version left
// readable: the data folders with their files and subfolders, the kept versions, vendor.ini, the
// pending report, the recovery folder and the user key (folders 0700, files 0600, see
// MakeTreePrivate). The app home and the working folder keep their modes. False when some entry
// could not be changed.
bool MakeAppHomePrivate(const AppFolders& folders);

// Deletes the preview's scratch pages left in the data folder by an earlier run.
void RemoveScratchFiles(const AppFolders& folders);

// Deletes what an update left in the program's own folder: the updater copy (after giving it
// time to end) and the downloaded executable. Returns the files removed.
QStringList RemoveUpdateLeftovers(const QString& programFolder, int updaterWaitMs = 1500);

// True when the executable's file name says the program runs as its own updater.
bool IsUpdaterExecutable(const QString& executablePath);
