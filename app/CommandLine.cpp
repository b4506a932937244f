#include "app/CommandLine.h"

#include "app/AppStartup.h"
#include "app/ExportCommand.h"
#include "app/ItemJson.h"
#include "app/MaintenanceCommands.h"
#include "app/UpdateCommand.h"
#include "app/SingleInstance.h"
#include "settings/ConfigCommand.h"
#include "store/ItemStore.h"

#include <memory>
#include <optional>

namespace {

const QStringList& QtOptionsWithValue()
{
    static const QStringList options{
        QStringLiteral("-platform"),   QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"), QStringLiteral("-plugin"),
        QStringLiteral("-style"),      QStringLiteral("-stylesheet"),
        QStringLiteral("-display"),    QStringLiteral("-geometry"),
        QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"), QStringLiteral("-title"),
        QStringLiteral("-session"),    QStringLiteral("-name"),
    };
    return options;
}

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int RunList(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    bool json = false;
    for (const QString& argument : commandLine.arguments) {
        if (argument == QLatin1String("--json")) {
            json = true;
        } else {
            Print(err, QStringLiteral("tuckin list: unknown option %1\n").arg(argument));
            return 2;
        }
    }
    QStringList warnings;
    const AppFolders folders = PrepareAppFolders(ResolveAppHome(commandLine.home), &warnings);
    for (const QString& warning : warnings)
        Print(err, QStringLiteral("tuckin: %1\n").arg(warning));
    // Row by row as the file is read: neither the table nor the output of a long history is
    // ever held whole in memory.
    bool written = true;
    // The array opens with the first row, so a store that turns out unreadable prints nothing.
    std::optional<JsonArrayWriter> writer;
    const auto put = [&](const ClipboardItem& item) {
        if (json) {
            if (!writer)
                writer.emplace(out);
            return writer->Add(item);
        }
        Print(out, QStringLiteral("%1\t%2\t%3\n").arg(item.ID).arg(item.ContentType).arg(item.Caption));
        return true;
    };
    StoreLoadResult result = ForEachStoredItem(folders.dataFolder, put);
    if (result.status == StoreLoadStatus::Converted) {
        // A store of an older schema is converted in memory, not written back: listing only reads.
        ItemTable table;
        result = LoadItemStore(table, folders.dataFolder, {.writeBackConversion = false});
        for (int row = 0; row < table.RowCount(); ++row) {
            if (!put(table.Row(row)))
                break;
        }
    }
    if (result.status == StoreLoadStatus::Unreadable || result.status == StoreLoadStatus::Undecodable) {
        Print(err, QStringLiteral("tuckin: cannot read the item store %1: %2\n")
                       .arg(folders.dataFolder + QLatin1String(kStoreFileName), result.error));
        return 1;
    }
    if (json) {
        if (!writer)
            writer.emplace(out);
        written = writer->Finish();
    }
    return std::fflush(out) == 0 && written && !std::ferror(out) ? 0 : 1;
}

// Hands a request to the running program; its answer decides the exit code.
int SendToRunning(const CommandLine& commandLine, const QString& request, std::FILE* err)
{
    const QString appHome = ResolveAppHome(commandLine.home);
    QString error;
    const QString reply = SingleInstance::Send(appHome, request, 3000, &error);
    if (reply == QLatin1String("ok"))
        return 0;
    if (reply.isEmpty()) {
        Print(err, !error.isEmpty() ? QStringLiteral("tuckin %1: %2\n").arg(commandLine.command, error)
                                    : QStringLiteral("tuckin %1: Tuck.in is not running for %2\n").arg(commandLine.command, appHome));
        return 1;
    }
    Print(err, QStringLiteral("tuckin %1: %2\n").arg(commandLine.command, reply));
    return 1;
}

int RunCopy(const CommandLine& commandLine, std::FILE* err)
{
    QStringList arguments = commandLine.arguments;
    const bool asFile = arguments.removeAll(QStringLiteral("--as-file")) > 0;
    bool ok = false;
    const int id = arguments.size() == 1 ? arguments.first().toInt(&ok) : 0;
    if (!ok || id <= 0) {
        Print(err, QStringLiteral("tuckin copy: give the ID of one item (see \"tuckin list\")\n"));
        return 2;
    }
    return SendToRunning(commandLine, QStringLiteral("copy %1%2").arg(id).arg(asFile ? QStringLiteral(" file") : QString()),
                         err);
}

int RunAdd(const CommandLine& commandLine, std::FILE* err)
{
    const QString text = commandLine.arguments.join(QLatin1Char(' '));
    if (text.trimmed().isEmpty()) {
        Print(err, QStringLiteral("tuckin add: give the text to store\n"));
        return 2;
    }
    // The text travels as base64, so line breaks cannot end the request early.
    return SendToRunning(commandLine, QStringLiteral("add ") + QString::fromLatin1(text.toUtf8().toBase64()), err);
}

// config [SECTION/KEY [VALUE]]: through the running program when one runs, else on the files
// while holding the app home's lock, so no program starts and overwrites them meanwhile.
int RunConfig(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    const QStringList& arguments = commandLine.arguments;
    if (arguments.size() > 2) {
        Print(err, QStringLiteral("tuckin config: give at most SECTION/KEY and VALUE, e.g. "
                                  "config \"General Settings/LastUsedCount\" 7\n"));
        return 2;
    }
    ConfigRequest request;
    if (arguments.size() >= 1) {
        request.verb = ConfigRequest::Verb::Get;
        request.path = arguments[0];
    }
    if (arguments.size() == 2) {
        request.verb = ConfigRequest::Verb::Set;
        request.value = arguments[1];
        if (request.value == QLatin1String("-")) {
            const std::optional<QString> line = ReadValueLine(stdin);
            if (!line) {
                Print(err, QStringLiteral("tuckin config: nothing to read on standard input\n"));
                return 1;
            }
            request.value = *line;
            request.fromStdin = true;
        }
    }

    const QString appHome = ResolveAppHome(commandLine.home);
    ConfigReply reply;
    QString lockError;
    std::unique_ptr<QLockFile> lock = SingleInstance::TakeLock(appHome, &lockError);
    if (!lock && !lockError.isEmpty()) {
        Print(err, QStringLiteral("tuckin config: %1\n").arg(lockError));
        return 1;
    }
    if (lock) {
        QStringList warnings;
        const AppFolders folders = PrepareAppFolders(appHome, &warnings);
        for (const QString& warning : warnings)
            Print(err, QStringLiteral("tuckin: %1\n").arg(warning));
        reply = RunConfigOnFiles(folders, request);
    } else {
        QString error;
        const QString answer = SingleInstance::Send(appHome, QStringLiteral("config ") + EncodeConfigRequest(request),
                                                    5000, &error);
        if (answer.isEmpty()) {
            Print(err, QStringLiteral("tuckin config: %1\n")
                           .arg(!error.isEmpty() ? error
                                                 : QStringLiteral("Tuck.in runs for %1 but does not answer").arg(appHome)));
            return 1;
        }
        reply = DecodeConfigReply(answer);
    }
    if (!reply.ok) {
        Print(err, QStringLiteral("tuckin config: %1\n").arg(reply.text));
        return 1;
    }
    // One setting's value is a line of its own even when it is empty, so scripts read one line.
    if (!reply.text.isEmpty() || request.verb == ConfigRequest::Verb::Get)
        Print(out, reply.text + u'\n');
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

// settings: only a running program can open its dialog.
int RunSettings(const CommandLine& commandLine, std::FILE* err)
{
    if (!commandLine.arguments.isEmpty()) {
        Print(err, QStringLiteral("tuckin settings: takes no arguments\n"));
        return 2;
    }
    const QString appHome = ResolveAppHome(commandLine.home);
    QString lockError;
    const std::unique_ptr<QLockFile> lock = SingleInstance::TakeLock(appHome, &lockError);
    if (!lockError.isEmpty()) {
        Print(err, QStringLiteral("tuckin settings: Tuck.in is not running for %1, and %2\n").arg(appHome, lockError));
        return 1;
    }
    if (lock) {
        Print(err, QStringLiteral("tuckin settings: Tuck.in is not running for %1; start it first, "
                                  "or change single settings with \"tuckin config\"\n")
                       .arg(appHome));
        return 1;
    }
    return SendToRunning(commandLine, QStringLiteral("settings"), err);
}

} // namespace

int AskRunningToShow(const QString& appHome, std::FILE* err)
{
    QString sendError;
    const QString reply = SingleInstance::Send(appHome, QStringLiteral("show"), 5000, &sendError);
    if (reply == QLatin1String("ok"))
        return 0;
    // The reason names the running process and why it cannot be reached, when it can be told.
    Print(err, !reply.isEmpty() || sendError.isEmpty()
                   ? QStringLiteral("tuckin: Tuck.in is already running for %1 but does not answer%2\n")
                         .arg(appHome, reply.isEmpty() ? QString() : QStringLiteral(": ") + reply)
                   : QStringLiteral("tuckin: %1\n").arg(sendError));
    return 1;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: tuckin [--home DIR] [COMMAND]\n"
        "Without a command, starts Tuck.in.\n"
        "Commands:\n"
        "  list [--json]   print every stored item (as a JSON array with --json)\n"
        "  copy ID [--as-file]\n"
        "                  the running Tuck.in puts the item with that ID on the clipboard\n"
        "                  (a picture as a picture, or with --as-file as its file)\n"
        "  add TEXT        the running Tuck.in stores TEXT as if it had been copied\n"
        "  menu            the running Tuck.in opens its quick menu at the mouse pointer\n"
        "                  (for a shortcut set in the desktop's own keyboard settings)\n"
        "  config [SECTION/KEY [VALUE]]\n"
        "                  print every setting, print one, or change one; the name is one\n"
        "                  argument (quote it: \"General Settings/LastUsedCount\"); VALUE -\n"
        "                  reads the value from standard input, the only way for a password\n"
        "  settings        the running Tuck.in opens its settings dialog\n"
        "  check           the data check: items whose stored copy is gone, files no item\n"
        "                  owns, old versions and unused pictures are removed; prints the\n"
        "                  log and the number of repairs\n"
        "  import FOLDER   the items of another working folder come into this one\n"
        "  export FILE     every item written to FILE with the table view's saved columns:\n"
        "                  an Excel workbook for .xlsx or .xls, else tab-separated text\n"
        "  update --check  asks the vendor's site for the newest build and says whether it\n"
        "                  is newer than this one\n"
        "Options:\n"
        "  --home DIR      the folder that holds Tuck.in's data (default: $TUCKIN_HOME,\n"
        "                  else $XDG_DATA_HOME/tuckin)\n");
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!result.command.isEmpty()) {
            result.arguments << argument;
        } else if (argument == QLatin1String("--home")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                result.error = QStringLiteral("--home needs a folder");
                return result;
            }
            result.home = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--home="))) {
            result.home = argument.mid(7);
        } else if (argument == QLatin1String("--replace")) {
            bool ok = false;
            const qint64 pid = i + 2 < arguments.size() ? arguments[i + 1].toLongLong(&ok) : 0;
            if (!ok || pid <= 0 || arguments[i + 2].isEmpty()) {
                result.error = QStringLiteral("--replace needs a process id and a program file");
                return result;
            }
            result.replacePid = pid;
            result.replacePath = arguments[i + 2];
            i += 2;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.command = QStringLiteral("help");
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Qt's own options (-platform NAME, -style NAME ...) are for the program's window.
            if (QtOptionsWithValue().contains(argument))
                ++i;
            continue;
        } else {
            result.command = argument;
        }
    }
    static const QStringList commands{QStringLiteral("list"), QStringLiteral("help"), QStringLiteral("copy"),
                                      QStringLiteral("add"), QStringLiteral("menu"),
                                      QStringLiteral("config"), QStringLiteral("settings"),
                                      QStringLiteral("check"), QStringLiteral("import"),
                                      QStringLiteral("export"), QStringLiteral("update")};
    if (!result.command.isEmpty() && !commands.contains(result.command))
        result.error = QStringLiteral("unknown command: %1").arg(result.command);
    return result;
}

bool IsConsoleCommand(const CommandLine& commandLine)
{
    return !commandLine.command.isEmpty() || !commandLine.error.isEmpty();
}

int RunConsoleCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    if (!commandLine.error.isEmpty()) {
        Print(err, QStringLiteral("tuckin: %1\n").arg(commandLine.error) + UsageText());
        return 2;
    }
    if (commandLine.command == QLatin1String("help")) {
        Print(out, UsageText());
        return 0;
    }
    if (commandLine.command == QLatin1String("list"))
        return RunList(commandLine, out, err);
    if (commandLine.command == QLatin1String("copy"))
        return RunCopy(commandLine, err);
    if (commandLine.command == QLatin1String("add"))
        return RunAdd(commandLine, err);
    if (commandLine.command == QLatin1String("menu")) {
        if (!commandLine.arguments.isEmpty()) {
            Print(err, QStringLiteral("tuckin menu: takes no arguments\n"));
            return 2;
        }
        return SendToRunning(commandLine, QStringLiteral("menu"), err);
    }
    if (commandLine.command == QLatin1String("config"))
        return RunConfig(commandLine, out, err);
    if (commandLine.command == QLatin1String("settings"))
        return RunSettings(commandLine, err);
    if (commandLine.command == QLatin1String("check"))
        return RunCheckCommand(commandLine, out, err);
    if (commandLine.command == QLatin1String("import"))
        return RunImportCommand(commandLine, out, err);
    if (commandLine.command == QLatin1String("export"))
        return RunExportCommand(commandLine, out, err);
    if (commandLine.command == QLatin1String("update"))
        return RunUpdateCommand(commandLine, out, err);
    return 2;
}
