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
// (highest first), and currentCopy (the stored copy's content now, when there is
// one) becomes version 0. False
// with the reason when a file cannot be copied or deleted.
bool RotateVersions(const QString& versionsFolder, const QString& storedName, const QString& currentCopy,
                    int keep, QString* error = nullptr);
