#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the program keeps for its user is private to that user: the folders it makes 0700, its
// own files (the store, settings, keys, layout, recovery and report files) 0600. The process
// runs with umask 077, so what it creates is private from the start; these helpers set the modes
// explicitly where a file replaces an older one, and tighten what an earlier version left
// readable. Folders the user owns for reasons of their own (an app home or working folder that
// existed, the folders above them) keep the modes the user gave them.

struct AppFolders;

// Replaces the file atomically (a crash leaves the old or the new file) and leaves it readable
// and writable by its owner only, whatever mode the old file had. On failure the old file is
// untouched and error says why in the system's own words, after the path ("…: No space left on
// device").
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates the folder (0700) with any missing parents; the parents it creates get the user's own
// default mode (0777 less the user's umask), as folders made by the user's other programs do.
// An existing folder keeps its mode. True when the path is a folder afterwards; otherwise error
// (when given) names the path that failed and the system's reason.
bool MakePrivateFolder(const QString& folder, QString* error = nullptr);

// Takes the group's and others' permissions away from one file or folder of the user's: a folder
// becomes 0700, a file keeps its owner's permissions only (0644 becomes 0600). A symbolic link is
// left alone, never followed. False when the path exists but its mode could not be changed.
bool MakePathPrivate(const QString& path);

// MakePathPrivate for the folder and everything below it, down to levels below it (1: the
// folder's own entries, not what its subfolders hold). Symbolic links below the folder are
// neither followed nor changed, and entries of other owners are left alone. A folder that is "/",
// the user's home folder or one of its parents is left entirely as it is: it is not the
// program's to close. Returns false when some entry could not be made private (the walk goes on).
inline constexpr int kWholeTree = 64;
bool MakeTreePrivate(const QString& folder, int levels = kWholeTree);

// The app home and the working folder, those of them that let other users in (any permission for
// the group or others; a working folder inside an app home closed to them is closed too). The
// program leaves their modes to the user; they are told.
QStringList FoldersOpenToOthers(const AppFolders& folders);

// The one start-up notice naming the folders FoldersOpenToOthers gives, translated; empty when
// there are none or all of them were told at an earlier start (noted in the app home, in
// kOpenFoldersToldName).
inline constexpr char kOpenFoldersToldName[] = ".open-folders-told";
QString OpenFoldersNotice(const AppFolders& folders);

// Files the user saves outside the app home (Save Item As, exports) get the mode the user's own
// umask gives, not the program's private one. main() hands over the umask it replaced.
void RememberUserUmask(unsigned int mask);
// Sets the file to 0666 less the user's umask; false when the mode could not be set.
bool GiveUserFileMode(const QString& path);
// The user's own umask, as main() handed it over (022 until then).
unsigned int UserUmask();
