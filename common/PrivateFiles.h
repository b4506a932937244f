#pragma once

#include <QByteArray>
#include <QString>

// Everything the program keeps for its user is private to that user: folders 0700, files 0600.
// The process runs with umask 077, so what it creates is private from the start; these helpers
// set the modes explicitly where a file replaces an older one, and tighten what an earlier
// version or another program left readable.

// Replaces the file atomically (a crash leaves the old or the new file) and leaves it readable
// and writable by its owner only, whatever mode the old file had. On failure the old file is
// untouched and error says why in the system's own words, after the path ("…: No space left on
// device").
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates the folder with any missing parents; the folders created are 0700. True when the path
// is a folder afterwards.
bool MakePrivateFolder(const QString& folder);

// Takes the group's and others' permissions away from one file or folder of the user's: a folder
// becomes 0700, a file keeps its owner's permissions only (0644 becomes 0600). A symbolic link is
// left alone, never followed. False when the path exists but its mode could not be changed.
bool MakePathPrivate(const QString& path);

// MakePathPrivate for the folder and everything below it. Symbolic links below the folder are
// neither followed nor changed, and entries of other owners are left alone. A folder that is "/",
// the user's home folder or one of its parents is left entirely as it is: it is not the
// program's to close. Returns false when some entry could not be made private (the walk goes on).
bool MakeTreePrivate(const QString& folder);

// Files the user saves outside the app home (Save Item As, exports) get the mode the user's own
// umask gives, not the program's private one. main() hands over the umask it replaced.
void RememberUserUmask(unsigned int mask);
// Sets the file to 0666 less the user's umask; false when the mode could not be set.
bool GiveUserFileMode(const QString& path);
