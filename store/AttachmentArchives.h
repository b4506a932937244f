#pragma once

#include <QString>

// The stored copies of file, picture and folder items, and their zip archives in the working
// folder: a file item's archive is its Caption + "-File.zip" holding the file under its bare
// name; a folder item's is Caption + "-Folder.zip" holding the folder's contents under paths
// relative to the folder. Every entry is deflate-compressed. Symbolic links are never followed:
// they are not packed, and an archive entry that is a link is refused.

// Packs the file into file name + "-File.zip" beside it (replacing an older archive), then
// deletes the file.
bool ZipAndRemoveFile(const QString& path, QString* error = nullptr);

// Packs the folder's contents into folder name + "-Folder.zip" beside it, then deletes the
// folder with everything in it.
bool PackFolder(const QString& folder, QString* error = nullptr);

// Extracts every entry of the archive below the destination folder (created when missing).
// An archive with an entry that would land outside it (an absolute name, "..", a link) is
// refused before anything is written.
bool UnpackArchive(const QString& archive, const QString& destination, QString* error = nullptr);

// True when the caption can name a stored copy: one plain name, no folder part.
bool IsPlainCaption(const QString& caption);

// Deletes an item's stored copy in the working folder: with zipFolder on, its archive when
// there is one, else the plain file or folder. Text-like items own nothing. False with the
// system's reason when a file cannot be deleted.
bool DeleteItemFiles(int contentType, const QString& caption, const QString& workingFolder, bool zipFolder,
                     QString* error = nullptr);
