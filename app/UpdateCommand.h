#pragma once

#include "app/MaintenanceCommands.h"

#include <QString>

#include <cstdio>

struct CommandLine;

// "update --check": reads the vendor site's version file and says whether a newer build exists.
// The reply's one line names the newest build, or says why the site could not be read.
MaintenanceReply RunUpdateCheckRequest(const QString& appHome);

// The console verb: through the running program when one runs, else here. Exit 0 when the
// version file was read, 1 when not (the reason on err), 2 for a bad command line.
int RunUpdateCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);
