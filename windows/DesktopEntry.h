#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Desktop entry files (".desktop"): the log-on start and the desktop launcher are both one.
//
// A command line is stored in two layers. Each argument that holds a reserved character is put
// in double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash, and a literal `%` is
// doubled (a single one starts a field code). The whole line is then a string value, whose own
// escapes (`\\`, `\n`, `\t`, `\r`, `\s`) apply on top, so a backslash inside a quoted argument
// ends up as four in the file.

using DesktopEntryKeys = QList<QPair<QString, QString>>;

// One argument as the Exec key wants it: quoted only when it has to be.
QString QuoteExecArgument(const QString& argument);
// The arguments quoted and joined by single spaces (before the string-value escapes).
QString BuildExecLine(const QStringList& arguments);
// The inverse of BuildExecLine: nullopt for an unterminated quote, a stray backslash in quotes
// or an empty line. Field codes other than "%%" are kept as written.
std::optional<QStringList> ParseExecLine(const QString& line);

// The string-value escapes, as written and as read.
QString EscapeDesktopValue(const QString& value);
QString UnescapeDesktopValue(const QString& value);

// The program's command line for a desktop entry: the executable, then "--home DIR" when an app
// home other than the default is in use (appHomeArgument not empty).
QStringList ProgramArguments(const QString& executablePath, const QString& appHomeArgument);
// The app home a command line asks for: the argument after "--home", else empty.
QString HomeArgumentOf(const QStringList& arguments);

// "[Desktop Entry]" and the keys in order, values escaped; lines end with LF.
QByteArray FormatDesktopEntry(const DesktopEntryKeys& keys);
// The keys of the "[Desktop Entry]" group as written (values unescaped, "#" comments and other
// groups skipped); nullopt when the file cannot be read. A key that repeats keeps its first value.
std::optional<DesktopEntryKeys> ReadDesktopEntry(const QString& path);
// The value of a key of a parsed group; nullopt when the key is missing.
std::optional<QString> DesktopEntryValue(const DesktopEntryKeys& keys, const QString& key);

enum class DesktopEntryWrite {
    Replace,      // an existing file is replaced in one step
    KeepExisting, // an existing file wins: nothing is written, false with EEXIST's words
};

// Writes the entry atomically (a crash leaves the old file or the new one). The mode is set on
// the new file before it takes the name, e.g. 0755 for a launcher a file manager runs. False with
// the system's reason.
bool WriteDesktopEntry(const QString& path, const DesktopEntryKeys& keys, DesktopEntryWrite how, int mode,
                       QString* error = nullptr);
