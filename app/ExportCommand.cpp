#include "app/ExportCommand.h"

#include "app/AppStartup.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "browse/export/SpreadsheetExport.h"
#include "browse/export/ViewExport.h"
#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace {

void Put(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

MaintenanceReply ExportFromFiles(const AppFolders& folders, const QString& path)
{
    SettingsStore settings;
    settings.SetFromFileLines(LoadSettingsText(folders.dataFolder + QLatin1String(kSettingsFileName)));
    ItemTable table;
    // Only read: a store of an older schema is converted in memory, not written back.
    const StoreLoadResult loaded = LoadItemStore(table, folders.dataFolder, {.writeBackConversion = false});
    if (loaded.status == StoreLoadStatus::Unreadable || loaded.status == StoreLoadStatus::Undecodable)
        return {false, {QStringLiteral("the item store cannot be read (%1); start Tuck.in to set it aside")
                            .arg(loaded.error)}};
    return RunExportRequest(table, folders, settings, path);
}

} // namespace

MaintenanceReply RunExportRequest(ItemTable& table, const AppFolders& folders, const SettingsStore& settings,
                                  const QString& path, const std::function<void()>& keepResponsive)
{
    // The running program's folder is not the caller's: only a full path says which file.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {false, {QStringLiteral("the file must be given with its full path")}};
    const ExportTable rows = StoredItemsExport(table, folders.dataFolder, settings);
    const ExportResult result = ExportToFile(path, rows, {}, keepResponsive);
    if (!result.ok)
        return {false, {result.error}};
    const QString written = QStringLiteral("Exported %1 items to %2").arg(rows.rows.size()).arg(path);
    if (!result.lost.isEmpty())
        return {false, {written, QStringLiteral("the file lacks something: %1").arg(result.lost.join(QStringLiteral("; ")))}};
    return {true, {written}};
}

QString ExportRequestLine(const QString& absolutePath)
{
    // As base64, so no character of the name can end or split the request.
    return QStringLiteral("export ") + QString::fromLatin1(absolutePath.toUtf8().toBase64());
}

QString ExportRequestPath(const QString& argument)
{
    return QString::fromUtf8(QByteArray::fromBase64(argument.toLatin1()));
}

int RunExportCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err)
{
    if (commandLine.arguments.size() != 1 || commandLine.arguments.first().trimmed().isEmpty()) {
        Put(err, QStringLiteral("tuckin export: give the file to write (.xlsx, .xls, or text)\n"));
        return 2;
    }
    // A relative name is the caller's, whoever writes the file.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(commandLine.arguments.first()));
    return RunVerb(
        commandLine, ExportRequestLine(path), [&path](const AppFolders& folders) { return ExportFromFiles(folders, path); },
        out, err);
}
