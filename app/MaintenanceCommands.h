#pragma once

#include "common/AppFolders.h"
#include "settings/DataCheck.h"
#include "settings/DataImport.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

struct CommandLine;
class ItemStore;
class ItemTable;
class SettingsStore;
class ShellIcons;
class TypeImageList;

// What the data check or an import tells the command line: its lines, and whether it went
// through (the last line then is the result, else the reason it stopped).
struct MaintenanceReply {
    bool ok = false;
    QStringList lines;
};
QString EncodeMaintenanceReply(const MaintenanceReply& reply);
MaintenanceReply DecodeMaintenanceReply(const QString& text);

// The store the work runs on: the running program's own, or one opened from the files.
struct MaintenanceTarget {
    ItemTable* table = nullptr;
    ItemStore* store = nullptr;
    TypeImageList* images = nullptr;
    ShellIcons* icons = nullptr; // may be null
    AppFolders folders;
    const SettingsStore* settings = nullptr;
    std::function<void()> keepResponsive;
};

// The data check's and the import's view of the target (the check's log left to the caller).
DataCheckInputs DataCheckInputsOf(const MaintenanceTarget& target);
ImportTarget ImportTargetOf(const MaintenanceTarget& target);

// "check": the data check; its log lines, then the result line.
MaintenanceReply RunCheckRequest(const MaintenanceTarget& target);
// "import FOLDER": the items of another working folder; the number that came in.
MaintenanceReply RunImportRequest(const MaintenanceTarget& target, const QString& from);

// A console verb: the request goes to the running program when one runs; else onFiles works on
// the app home's folders while its lock is held (a home without a data folder fails first, unless
// setUpHome asks for its folders to be made as a start makes them). The reply's lines are
// printed: exit 0, or 1 with the last line (the reason) on err.
int RunVerb(const CommandLine& commandLine, const QString& request,
            const std::function<MaintenanceReply(const AppFolders&)>& onFiles, std::FILE* out, std::FILE* err,
            bool setUpHome = false);

// The console verbs: through the running program when one runs, else on the files while
// holding the app home's lock. Exit 0, or 1 with the reason on err (2 for a bad command line).
int RunCheckCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);
// The import sets up a home that was never started, and gives the files it brings their type
// pictures from the desktop's icons.
int RunImportCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);

// True for the verb that makes type pictures (the import): it runs in a GUI application, the
// other verbs in a console one, so they stay light.
bool MakesTypePictures(const CommandLine& commandLine);
// Runs the command inside a GUI application made for drawing icons: on the display when there is
// one, else off screen.
int RunWithTypePictures(int& argc, char** argv, const std::function<int()>& command);
