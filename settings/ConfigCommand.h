#pragma once

#include "common/AppFolders.h"
#include "common/SettingKeys.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class SettingsStore;

// The `config` command: reads and changes single settings from the command line, with the
// checks the settings dialog makes. Keys are named "Section/Key" (the section may hold blanks,
// neither holds "/"), matched without regard to letter case. Protected keys never show their
// value and take a new one only from standard input, so it never appears in a process list or
// a shell history.
struct ConfigRequest {
    enum class Verb { List, Get, Set };
    Verb verb = Verb::List;
    QString path;           // "Section/Key" for Get and Set
    QString value;          // for Set
    bool fromStdin = false; // the value was read from standard input
};

struct ConfigReply {
    bool ok = false;
    // The output or the reason of a failure: the list's "Section/Key=value" lines; a get's value
    // alone; a set's "Section/Key=value" as stored.
    QString text;
};

// Shown instead of a protected key's value.
inline constexpr char kProtectedValueText[] = "(protected)";

// Runs a request on the store. A set changes only the store: the caller saves it.
ConfigReply RunConfigRequest(SettingsStore& store, const AppFolders& folders, const ConfigRequest& request);

// Runs a request on the settings file of the data folder, for when no program runs (the caller
// holds the app home's lock). A set saves the file at once; protected values are written
// through the user's data protection, never in clear.
ConfigReply RunConfigOnFiles(const AppFolders& folders, const ConfigRequest& request);

// One line of the stream with its line break dropped; nullopt when nothing could be read.
std::optional<QString> ReadValueLine(std::FILE* in);

// Every key of the key table in table order, then the other keys of the file in file order,
// as "Section/Key=value" (a key's default when it is not in the file).
QStringList ConfigListLines(const SettingsStore& store, const AppFolders& folders);

// Checks a new value of a key as the settings dialog would; on success the value as it is to
// be stored (letters of the hotkey in upper case, numbers without blanks). Does not look at
// protection or at the keys that only the dialog may change.
std::optional<QString> CheckConfigValue(const SettingKey& key, const QString& value, const AppFolders& folders,
                                        QString* error);

// Keys the command leaves to the settings dialog: changing them moves or converts files.
bool IsDialogOnlyKey(const SettingKey& key);

// The request as one line of text for the running program (names and values travel as base64,
// so blanks and line breaks cannot end it early), and back; nullopt for a line that is no
// request.
QString EncodeConfigRequest(const ConfigRequest& request);
std::optional<ConfigRequest> DecodeConfigRequest(const QString& line);

// The reply as one line: "ok " + base64 of the output, or the reason of a failure; and back.
QString EncodeConfigReply(const ConfigReply& reply);
ConfigReply DecodeConfigReply(const QString& line);
