#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Replaces the file with the bytes atomically: a crash leaves the old or the new file, never a
// torn one. On failure the old file is untouched and error (when given) says why, in the
// system's words after the path ("…: No space left on device"). With
// privateToUser the new file is readable and writable by the user alone (0600).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         bool privateToUser = false);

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
// Symbolic links are deleted as links; what they point to is never touched. Folders of the
// user's that are going anyway and that the owner may not write (a stored copy of a read-only
// folder) are opened to their owner first.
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

// How a copy sets the permissions of what it creates, whatever the process's umask:
// KeepPermissions gives each file and folder the read, write and execute bits its source has
// (set-id and sticky bits are dropped: a copy never runs as someone else, and its folders hold
// no one else's files), so what is copied back later is what was copied; Private gives files
// 0600 and folders 0700, for what is the program's own.
enum class CopyMode { KeepPermissions, Private };

// Sets the permission bits of an open file. A file system that keeps no Unix modes (FAT, exFAT,
// NTFS, or one through FUSE without them, as a USB stick's) refuses the change; there the mount's
// own options decide who may read, and that is no failure.
bool SetModeWhereKept(int fd, unsigned mode);

// Copies one file to target, replacing a file of that name (one the owner may not write is
// replaced by a new file). A symbolic link is copied as a link (its target is never read);
// anything else that is no regular file (a pipe, a device) is refused without being opened.
// False with the system's reason on failure; a partly written target is removed.
bool CopyFileNoFollow(const QString& source, const QString& target, QString* error = nullptr,
                      CopyMode mode = CopyMode::KeepPermissions);

// Copies a folder with its whole tree onto target (created when missing; files of equal names
// are replaced, other files there stay). Symbolic links are copied as links, never followed;
// pipes, sockets and devices are left out. Each folder gets its mode once its contents are in,
// so a read-only folder is copied whole.
bool CopyFolderNoFollow(const QString& source, const QString& target, QString* error = nullptr,
                        CopyMode mode = CopyMode::KeepPermissions);

// Opens the folder called name in the open folder parentFd (AT_FDCWD: name is a path) without
// following a link, first giving its owner read, write and search permission where they lack
// them: a copy of a read-only folder can then be filled or emptied. modeBefore (when given) gets
// the permission bits it had. A descriptor, or -1 with errno set.
int OpenFolderForOwner(int parentFd, const QByteArray& name, unsigned int* modeBefore = nullptr);

// The path with the links and ".." of its folder resolved and its last name kept as written, so
// a path that is itself a link names the link. A folder that cannot be resolved (missing) is
// kept cleaned and absolute.
QString ResolvedPathKeepName(const QString& path);

// True when the path is the folder itself or lies anywhere below it, comparing the path as
// ResolvedPathKeepName gives it with the folder with every link resolved. Paths reached through
// a link to the folder are inside it too.
bool IsSameOrInsideResolved(const QString& path, const QString& folder);

// A path in the folder that nothing stands at now, for a scratch file or folder that is renamed
// into place once complete: the folder + ".tuckin-" + random letters + suffix.
QString FreeScratchPath(const QString& folder, const QString& suffix = QString());

// Swaps what stands at the two paths in one step where the file system allows it, else through a
// third name, one rename at a time. Both must exist and lie on one file system. False with the
// system's reason.
bool ExchangePaths(const QString& pathA, const QString& pathB, QString* error = nullptr);

// Renames from to to unless something stands at to already; false (errno EEXIST) then, and with
// the system's reason on any other failure.
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);
