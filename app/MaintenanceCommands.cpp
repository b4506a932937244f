#include "app/MaintenanceCommands.h"

#include "app/AppStartup.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/x11/QtShellIcons.h"
#include "settings/DataCheck.h"
#include "settings/DataImport.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// A check or an import of a long history takes a while; the running program answers when done.
constexpr int kAnswerTimeoutMs = 30 * 60 * 1000;

void Put(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

MaintenanceReply Failed(const QString& why)
{
    return {false, {why}};
}

// Opens the app home's store from its files, runs the work on it and writes the store back.
// Without icons, files get the built-in pictures.
MaintenanceReply RunOnFiles(const AppFolders& folders,
                            const std::function<MaintenanceReply(const MaintenanceTarget&)>& work,
                            ShellIcons* icons = nullptr)
{
    SettingsStore settings;
    settings.SetFromFileLines(LoadSettingsText(folders.dataFolder + QLatin1String(kSettingsFileName)));
    ItemTable table;
    // A store that cannot be read is left for the program to set aside, with its message.
    const StoreLoadResult readable = LoadItemStore(table, folders.dataFolder, {.writeBackConversion = false});
    if (readable.status == StoreLoadStatus::Unreadable || readable.status == StoreLoadStatus::Undecodable)
        return Failed(QStringLiteral("the item store cannot be read (%1); start Tuck.in to set it aside")
                          .arg(readable.error));
    ItemStore store(table, folders.dataFolder);
    store.Open();
    TypeImageList images;
    LoadTypeImages(images, folders.dataFolder + QLatin1String(kIconsFileName));
    {
        StoreBatch batch(store);
        RestoreLostTypeImages(table, images, folders.workingFolder, icons);
    }
    MaintenanceTarget target;
    target.table = &table;
    target.store = &store;
    target.images = &images;
    target.icons = icons;
    target.folders = folders;
    target.settings = &settings;
    MaintenanceReply reply = work(target);
    QString report;
    if (!store.FinishForShutdown(&report)) {
        reply.ok = false;
        reply.lines << QStringLiteral("the item store could not be saved: %1").arg(report);
    }
    return reply;
}

} // namespace

int RunVerb(const CommandLine& commandLine, const QString& request,
            const std::function<MaintenanceReply(const AppFolders&)>& onFiles, std::FILE* out, std::FILE* err,
            bool setUpHome)
{
    const QString appHome = ResolveAppHome(commandLine.home);
    MaintenanceReply reply;
    if (std::unique_ptr<QLockFile> lock = SingleInstance::TakeLock(appHome)) {
        QStringList warnings;
        const AppFolders folders = PrepareAppFolders(appHome, &warnings);
        for (const QString& warning : warnings)
            Put(err, QStringLiteral("tuckin: %1\n").arg(warning));
        // A home never started gets its folders as a start makes them; the store and the type
        // pictures are made when they are opened.
        if (setUpHome && !QFileInfo(folders.dataFolder).isDir() && !CreateAppFolders(folders))
            reply = Failed(QStringLiteral("cannot create the folders of %1").arg(folders.workingFolder));
        else if (!QFileInfo(folders.dataFolder).isDir())
            reply = Failed(QStringLiteral("no data folder in %1").arg(folders.workingFolder));
        else
            reply = onFiles(folders);
    } else {
        QString error;
        const QString answer = SingleInstance::Send(appHome, request, kAnswerTimeoutMs, &error);
        if (answer.isEmpty()) {
            Put(err, QStringLiteral("tuckin %1: %2\n")
                         .arg(commandLine.command,
                              !error.isEmpty() ? error : QStringLiteral("Tuck.in runs for %1 but does not answer").arg(appHome)));
            return 1;
        }
        reply = DecodeMaintenanceReply(answer);
    }
    for (qsizetype i = 0; i + 1 < reply.lines.size(); ++i)
        Put(out, reply.lines[i] + u'\n');
    const QString last = reply.lines.isEmpty() ? QString() : reply.lines.last();
    if (reply.ok) {
        Put(out, last + u'\n');
        return std::ferror(out) ? 1 : 0;
    }
    Put(err, QStringLiteral("tuckin %1: %2\n").arg(commandLine.command, last));
    return 1;
}

QString EncodeMaintenanceReply(const MaintenanceReply& reply)
{
    return (reply.ok ? QStringLiteral("ok ") : QStringLiteral("failed "))
        + QString::fromLatin1(reply.lines.join(QLatin1Char('\n')).toUtf8().toBase64());
}

MaintenanceReply DecodeMaintenanceReply(const QString& text)
{
    MaintenanceReply reply;
    const QString status = text.section(u' ', 0, 0);
    if (status != QLatin1String("ok") && status != QLatin1String("failed"))
        return Failed(text); // a plain refusal of the running program
    reply.ok = status == QLatin1String("ok");
    const QString lines = QString::fromUtf8(QByteArray::fromBase64(text.section(u' ', 1).toLatin1()));
    reply.lines = lines.split(QLatin1Char('\n'));
    return reply;
}

DataCheckInputs DataCheckInputsOf(const MaintenanceTarget& target)
{
    DataCheckInputs inputs;
    inputs.table = target.table;
    inputs.store = target.store;
    inputs.images = target.images;
    inputs.icons = target.icons;
    inputs.folders = target.folders;
    inputs.settings = target.settings;
    inputs.keepResponsive = target.keepResponsive;
    return inputs;
}

ImportTarget ImportTargetOf(const MaintenanceTarget& target)
{
    ImportTarget importTarget;
    importTarget.table = target.table;
    importTarget.store = target.store;
    importTarget.typeImages = target.images;
    importTarget.icons = target.icons;
    importTarget.workingFolder = target.folders.workingFolder;
    importTarget.zipFolder = target.settings && target.settings->Bool(SettingKeys::ZipFolder);
    return importTarget;
}

MaintenanceReply RunCheckRequest(const MaintenanceTarget& target)
{
    DataCheckLines log;
    DataCheckInputs inputs = DataCheckInputsOf(target);
    inputs.log = &log;
    const DataCheckResult result = RunDataCheck(inputs);
    MaintenanceReply reply;
    reply.ok = result.error.isEmpty();
    reply.lines = log.Lines();
    reply.lines << (reply.ok ? result.resultText : result.resultText + QStringLiteral("; stopped: ") + result.error);
    return reply;
}

MaintenanceReply RunImportRequest(const MaintenanceTarget& target, const QString& from)
{
    const QString source = QDir::cleanPath(QDir(from).absolutePath()) + u'/';
    const QString current = QDir::cleanPath(target.folders.workingFolder) + u'/';
    if (!QFileInfo(source).isDir())
        return Failed(QStringLiteral("%1 is not a folder").arg(source));
    if (!QFileInfo(source + QLatin1String(kDataSubfolder)).isDir())
        return Failed(QStringLiteral("%1 holds no Tuck.in data folder (%2)").arg(source, QLatin1String(kDataSubfolder)));
    if (source == current)
        return Failed(QStringLiteral("%1 is the working folder in use").arg(source));
    const ImportOutcome outcome = ImportWorkingFolder(source, ImportTargetOf(target), target.keepResponsive);
    const QString count = QStringLiteral("%1 items imported from %2").arg(outcome.imported).arg(source);
    if (!outcome.error.isEmpty())
        return {false, {count, QStringLiteral("the import stopped: %1").arg(outcome.error)}};
    return {true, {count}};
}

int RunCheckCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    if (!commandLine.arguments.isEmpty()) {
        Put(err, QStringLiteral("tuckin check: takes no arguments\n"));
        return 2;
    }
    return RunVerb(
        commandLine, QStringLiteral("check"),
        [](const AppFolders& folders) { return RunOnFiles(folders, RunCheckRequest); }, out, err);
}

int RunImportCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    if (commandLine.arguments.size() != 1 || commandLine.arguments.first().trimmed().isEmpty()) {
        Put(err, QStringLiteral("tuckin import: give the working folder to import from\n"));
        return 2;
    }
    // A relative folder is the caller's, whoever runs the import.
    const QString from = QDir::cleanPath(QDir::current().absoluteFilePath(commandLine.arguments.first())) + u'/';
    // The desktop's icons for the files that come in; they need the GUI application that
    // RunWithTypePictures made (without one every file gets the built-in picture).
    QtShellIcons icons;
    return RunVerb(
        commandLine, QStringLiteral("import ") + QString::fromLatin1(from.toUtf8().toBase64()),
        [&from, &icons](const AppFolders& folders) {
            return RunOnFiles(
                folders, [&from](const MaintenanceTarget& target) { return RunImportRequest(target, from); }, &icons);
        },
        out, err, true);
}

bool MakesTypePictures(const CommandLine& commandLine)
{
    return commandLine.error.isEmpty() && commandLine.command == QLatin1String("import");
}

int RunWithTypePictures(int& argc, char** argv, const std::function<int()>& command)
{
    // Icons are drawn, never shown: without a display, off screen; with one, the desktop's own
    // theme is read through it, and a display that cannot be reached falls back to off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb;offscreen");
    QGuiApplication app(argc, argv);
    // Without a desktop session Qt picks a theme with no file-type icons, as for the program.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Off screen no desktop says where icon themes live or which one is in use: the XDG folders
    // and the base theme every other one builds on, as a bare X session has them.
    QStringList searchPaths = QIcon::themeSearchPaths();
    if (std::none_of(searchPaths.cbegin(), searchPaths.cend(), [](const QString& path) { return path.startsWith(u'/'); })) {
        searchPaths << QDir::homePath() + QStringLiteral("/.icons")
                    << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                 QStandardPaths::LocateDirectory);
        QIcon::setThemeSearchPaths(searchPaths);
    }
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    return command();
}
