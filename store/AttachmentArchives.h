#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class ItemTable;

// The stored copies of file, picture and folder items, and their zip archives in the working
// folder: a file item's archive is its Caption + "-File.zip" holding the file under its bare
// name; a folder item's is Caption + "-Folder.zip" holding the folder's contents under paths
// relative to the folder. Every entry is deflate-compressed and carries the Unix mode of what it
// holds. Symbolic links are never followed: they are not packed, and an archive entry that is a
// link is refused. Archives are written beside their place and renamed over it in one step,
// private to the user (0600); an archive with no entries is still written, as the empty zip file.

inline constexpr char kFileArchiveSuffix[] = "-File.zip";
inline constexpr char kFolderArchiveSuffix[] = "-Folder.zip";

// The archive that keeps a stored file or folder (its path without the suffix) zipped.
inline QString StoredArchivePath(const QString& plainPath, bool folder)
{
    return plainPath + QLatin1String(folder ? kFolderArchiveSuffix : kFileArchiveSuffix);
}

// Packs the file into the archive under entryName, replacing the archive in one step.
bool ZipFileAs(const QString& file, const QString& entryName, const QString& archive, QString* error = nullptr);

// Packs the file into file name + "-File.zip" beside it (replacing an older archive), then
// deletes the file.
bool ZipAndRemoveFile(const QString& path, QString* error = nullptr);

// Packs the folder's contents into the archive, replacing it in one step; the folder stays.
bool PackFolderAs(const QString& folder, const QString& archive, QString* error = nullptr);

// Packs the folder's contents into folder name + "-Folder.zip" beside it, then deletes the
// folder with everything in it.
bool PackFolder(const QString& folder, QString* error = nullptr);

// Extracts every entry of the archive below the destination folder (created when missing).
// An archive with an entry that would land outside it (an absolute name, "..", a link) is
// refused before anything is written. A link already standing in the destination where an
// entry goes is replaced, never written through. Files and folders come out with the modes the
// archive carries (a Unix host's), else with the user's default ones, within the user's umask
// either way and without set-id or sticky bits; folders made for entries the archive does not
// list get the user's default, folders that stood there keep theirs.
bool UnpackArchive(const QString& archive, const QString& destination, QString* error = nullptr);

// True when the caption can name a stored copy: one plain name, no folder part.
bool IsPlainCaption(const QString& caption);

// The names a stored copy called name may have in the working folder: the plain copy, its file
// archive and its folder archive.
QStringList StoredForms(const QString& name);

// Every name in the working folder that an item's stored copy holds or may hold, whatever the
// zip switch: each form of the caption of every file, picture and folder item.
QSet<QString> HeldStoredNames(const ItemTable& table);

// True when a new stored copy may take the name: no form of it stands in the working folder or
// is held by an item (held as HeldStoredNames gives), compared exactly as the file system does.
bool StoredNameIsFree(const QString& workingFolder, const QSet<QString>& held, const QString& name);

// Deletes an item's stored copy in the working folder: with zipFolder on, its archive when
// there is one, else the plain file or folder. Only file, picture and folder items own a
// copy. False with the system's reason when a file cannot be deleted.
bool DeleteItemFiles(int contentType, const QString& caption, const QString& workingFolder, bool zipFolder,
                     QString* error = nullptr);
