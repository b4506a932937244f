#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Replaces the file with the bytes atomically: a crash leaves the old or the new file, never a
// torn one. On failure the old file is untouched and error (when given) says why.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const QString& path, QByteArray* bytes, QString* error = nullptr);

// The file's size in KB, rounded to the nearest whole number with halves to even; -1 when the
// size cannot be read. A symbolic link counts as itself, never as its target.
std::int64_t FileSizeKB(const QString& path);

// The sum of FileSizeKB over every file below the folder; with limit > 0 it stops as soon as the
// sum exceeds the limit. Symbolic links are not followed.
std::int64_t FolderSizeKB(const QString& folder, std::int64_t limit);

// Deletes every file below the folder, then the subfolders deepest first, then (when asked) the
// folder itself. A file that cannot be deleted stops the work and returns false with the
// system's reason; a folder that cannot be removed is left in place without an error.
// Symbolic links are deleted as links; what they point to is never touched.
bool ClearFolder(const QString& folder, bool removeItself, QString* error = nullptr);

// True when the file exists and none of its first 1000 bytes is below 9.
bool IsTextFile(const QString& path);

// True when both files can be read and have the same length and the same bytes.
bool SameFileContent(const QString& pathA, const QString& pathB);

// True when something stands at the path, a symbolic link counting as itself (even a dangling one).
bool ExistsNoFollow(const QString& path);

// True when the path is a folder itself, not a link to one.
bool IsFolderNoFollow(const QString& path);

// Ensures a folder path ends with "/".
QString WithTrailingSlash(const QString& folder);

// Copies one file to target, replacing a file of that name. A symbolic link is copied as a link
// (its target is never read). False with the system's reason on failure; a partly written target
// is removed.
bool CopyFileNoFollow(const QString& source, const QString& target, QString* error = nullptr);

// Copies a folder with its whole tree onto target (created when missing; files of equal names
// are replaced, other files there stay). Symbolic links are copied as links, never followed;
// pipes, sockets and devices are left out.
bool CopyFolderNoFollow(const QString& source, const QString& target, QString* error = nullptr);
