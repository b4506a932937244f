#pragma once

#include "app/MaintenanceCommands.h"

#include <QString>

#include <cstdio>
#include <functional>

struct AppFolders;
struct CommandLine;
class ItemTable;
class SettingsStore;

// "export FILE": every item with the table view's saved columns (or the built-in ones) written to
// FILE, an absolute path, in the format its extension chooses. The reply's last line is the
// result: "Exported N items to FILE", or why nothing was written, or what the written file lacks
// (a cell cut to the format's length); only a whole file is a success.
MaintenanceReply RunExportRequest(ItemTable& table, const AppFolders& folders, const SettingsStore& settings,
                                  const QString& path, const std::function<void()>& keepResponsive = {});

// The request line the running program is sent for an export to that absolute path, and back.
QString ExportRequestLine(const QString& absolutePath);
QString ExportRequestPath(const QString& argument);

// The console verb: a relative FILE is the caller's; through the running program when one runs,
// else on the files while holding the app home's lock. Exit 0 only when the file was written
// whole; 1 with the reason on err; 2 for a bad command line.
int RunExportCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);
