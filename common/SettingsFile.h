#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct AppFolders;
class SettingsStore;

// The settings file "VellumkeepSettings.stm": INI text, one line ending in CR LF per line, as
// UTF-16 LE with the byte-order mark FF FE, enciphered as a whole with the active stm key.

// The file's lines; an empty list when the file is missing, empty or cannot be read.
QStringList LoadSettingsText(const QString& path);

// Writes the lines atomically into a file of the owner alone; false with error set (the system's
// reason) when the file could not be replaced.
bool SaveSettingsText(const QStringList& lines, const QString& path, QString* error = nullptr);

// Writes the store's file lines (protected values protected) to folder + the settings file name.
// A failure is shown to the user: "Failed to save the settings" (translated), a line break and
// the system's reason. The store is never changed and nothing is retried.
bool SaveSettings(const QString& folder, const SettingsStore& store);

// The working folder named by CurrentWorkingFolder in the bootstrap settings file; the local
// working folder when the key is missing or names no existing folder. Ends with "/".
QString GetWorkingFolder(const AppFolders& folders);

// Text of a file by its byte-order mark: FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8;
// without a mark UTF-8. The mark itself is not part of the text.
QString DecodeByByteOrderMark(const QByteArray& bytes);

// Splits at CR LF, LF or CR; a break at the very end does not add an empty line.
QStringList SplitTextLines(const QString& text);
