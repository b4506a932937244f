#pragma once

#include <QString>
#include <QStringList>

// Earlier copies of a re-captured file, kept in the versions folder as n + ";" + stored name:
// 0 is the most recent earlier copy, 1 the one before, and so on.

// The versions of a stored name, newest (0) first: exactly the files named with a decimal
// number, ";" and the name. A name holding "*" or "?" matches only itself.
QStringList ListVersions(const QString& versionsFolder, const QString& storedName);

// Makes room for one more version before the stored copy is replaced: with keep below 2 every
// version goes; otherwise versions numbered keep - 2 or more go, the others move up by one
// (highest first), and a copy of currentCopy (the stored copy's content now, when there is one)
// becomes version 0. That copy is complete before any version moves, so a failed copy leaves
// the versions as they were. False with the system's reason when a file cannot be copied,
// renamed or deleted.
bool RotateVersions(const QString& versionsFolder, const QString& storedName, const QString& currentCopy,
                    int keep, QString* error = nullptr);
