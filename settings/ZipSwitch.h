#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class Dialogs;
class QWidget;
class SettingsStore;

// What a switch between plain and zipped attachments did.
struct ZipSwitchResult {
    qint64 done = 0;        // files and folders converted
    qint64 skipped = 0;     // entries left as they are (already in the target form, or reported below)
    QStringList leftAlone;  // entries left alone that the user should hear of, each with the reason
    QString error;          // why the switch stopped; empty when it went through
    bool Completed() const { return error.isEmpty(); }
};

// Converts the stored copies directly in the working folder to the other storage form.
// Zipping packs every file into name + "-File.zip" and every sub-folder except the data folder
// (its name compared without regard to letter case) into name + "-Folder.zip"; unzipping unpacks
// "-Folder.zip" into the folder name and "-File.zip" into the working folder.
//
// An original goes only after its replacement is complete and in place, so the switch can stop
// at any point, or be killed, and be run again to finish: what is already in the target form is
// skipped and scratch left by an interrupted run is removed. Unpacking never writes outside the
// working folder and never replaces the data folder or anything that stands there already
// (unless it is the very same content, left by an interrupted run). Links in the working folder
// are reported and never followed; while unzipping, a file whose name ends neither way is
// reported and kept. The first failure stops the switch with its reason.
//
// keepResponsive is called before each entry; progress after each, with the count known.
ZipSwitchResult SwitchZippedStorage(const QString& workingFolder, const QString& dataFolderName, bool zip,
                                    const std::function<void()>& keepResponsive = {},
                                    const std::function<void(qint64 done, qint64 total)>& progress = {});

// The settings dialog's change of "Zip items" from current to wanted: asks "This process may
// take awhile, continue?"; No stores and saves ZipFolder as current. Yes runs the switch;
// ZipFolder becomes wanted, and is saved, only once the switch went through; a failed switch
// keeps current and shows why. Entries left alone are listed to the user. save writes the
// settings (SaveSettings of the data folder). Returns the storage mode now in force, for the
// dialog's box.
bool ApplyZipChoice(bool wanted, bool current, SettingsStore& settings, const std::function<bool()>& save,
                    Dialogs* dialogs, QWidget* owner, const QString& workingFolder, const QString& dataFolderName,
                    const std::function<void()>& keepResponsive = {},
                    const std::function<void(qint64 done, qint64 total)>& progress = {});
