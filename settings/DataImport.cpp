#include "settings/DataImport.h"

#include "capture/TextCapture.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "platform/HtmlClipboardBlock.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/TypeImageList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace {

// Where a source row's attachment stands: its plain copy or its archive.
struct SourceCopy {
    QString path;
    bool archived = false;
};

QString DataFolderName()
{
    QString name = QLatin1String(kDataSubfolder);
    name.chop(1);
    return name;
}

// The data folder's name in any letter case is never taken for an attachment: the zip switch
// tells the data folder apart without regard to case.
bool IsDataFolderName(const QString& name)
{
    return name.compare(DataFolderName(), Qt::CaseInsensitive) == 0;
}

// The copy of a file or folder item in the source, plain first, then zipped. A link is no copy:
// what it points to is not the source's to hand over.
std::optional<SourceCopy> FindSourceCopy(const QString& source, const QString& name, bool folder)
{
    if (!IsPlainCaption(name) || IsDataFolderName(name))
        return std::nullopt;
    const QString plain = source + name;
    const QFileInfo plainInfo(plain);
    if (!plainInfo.isSymLink() && (folder ? plainInfo.isDir() : plainInfo.isFile()))
        return SourceCopy{plain, false};
    const QString archive = StoredArchivePath(plain, folder);
    const QFileInfo archiveInfo(archive);
    if (!archiveInfo.isSymLink() && archiveInfo.isFile())
        return SourceCopy{archive, true};
    return std::nullopt;
}

// A whole HTML clipboard block: a header whose StartHTML and EndHTML lie inside the content,
// with an <html part between them.
bool IsHtmlBlock(const QString& content)
{
    const QByteArray bytes = content.toUtf8();
    const std::optional<HtmlClipboardHeader> header = ReadHtmlClipboardHeader(bytes);
    if (!header || header->startHtml > header->endHtml)
        return false;
    return bytes.mid(header->startHtml, header->endHtml - header->startHtml).toLower().contains("<html");
}

// The kind of a row that brings no copy: an HTML or rich-text item keeps its kind when its
// content is what that kind holds (pasted back as text, markup would come out); anything else
// arrives as text, or as a link when its caption is one.
int KindWithoutCopy(const ClipboardItem& item)
{
    if (item.ContentType == ContentTypes::Html && IsHtmlBlock(item.TheContent))
        return ContentTypes::Html;
    if (item.ContentType == ContentTypes::RichText && item.TheContent.startsWith(QLatin1String("{\\rtf")))
        return ContentTypes::RichText;
    return IsLink(item.Caption) || IsEmailAddress(item.Caption) ? ContentTypes::Link : ContentTypes::Text;
}

bool NameIsFree(const QString& workingFolder, const QSet<QString>& held, const QString& name)
{
    return !IsDataFolderName(name) && StoredNameIsFree(workingFolder, held, name);
}

// The name the copy gets in the target: its own when free, else a number is put in front of a
// file's extension (report.txt gives report.txt1.txt) or after a folder's name (Docs1).
QString FreeName(const QString& workingFolder, const QSet<QString>& held, const QString& name, bool folder)
{
    if (NameIsFree(workingFolder, held, name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = folder || dot < 0 ? QString() : name.mid(dot);
    for (qint64 number = 1;; ++number) {
        const QString candidate = name + QString::number(number) + extension;
        if (NameIsFree(workingFolder, held, candidate))
            return candidate;
    }
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Puts the plain copy at scratch + name: copied, or unpacked from its archive. A file archive
// must hold that one file and nothing else.
bool StageCopy(const SourceCopy& copy, const QString& name, bool folder, const QString& scratch, QString* error)
{
    const QString staged = scratch + name;
    if (!copy.archived) {
        return folder ? CopyFolderNoFollow(copy.path, staged, error, CopyMode::KeepPermissions)
                      : CopyFileNoFollow(copy.path, staged, error, CopyMode::KeepPermissions);
    }
    if (folder)
        return UnpackArchive(copy.path, staged, error);
    if (!UnpackArchive(copy.path, scratch, error))
        return false;
    const QStringList entries =
        QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QFileInfo stagedInfo(staged);
    if (entries != QStringList{name} || stagedInfo.isSymLink() || !stagedInfo.isFile())
        return Fail(error, QStringLiteral("The archive %1 does not hold the file %2 alone").arg(copy.path, name));
    return true;
}

// Copies the source's attachment into the target under newName, stored the target's way, and
// answers the row's new ContentType (a file's picture index, 2 for a folder); -1 on failure.
int ImportCopy(const SourceCopy& copy, const QString& name, const QString& newName, bool folder,
               const ImportTarget& target, QString* error)
{
    const QString workingFolder = WithTrailingSlash(target.workingFolder);
    // Everything is made in a fresh folder of its own first and only then renamed into a free
    // place, so nothing unpacked can land on the data folder or on an existing file.
    const QString scratch = WithTrailingSlash(FreeScratchPath(workingFolder));
    if (!QDir().mkdir(scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        Fail(error, QStringLiteral("Cannot create the folder %1").arg(scratch));
        return -1;
    }
    int contentType = -1;
    const QString placed = workingFolder + newName;
    if (StageCopy(copy, name, folder, scratch, error) && RenameNoReplace(scratch + name, placed, error)) {
        contentType = folder ? ContentTypes::Folder
                             : (target.typeImages ? AddTypeImage(placed, *target.typeImages, target.icons)
                                                  : ContentTypes::File);
        if (target.zipFolder && !(folder ? PackFolder(placed, error) : ZipAndRemoveFile(placed, error)))
            contentType = -1;
    }
    QString ignored;
    ClearFolder(scratch, true, &ignored);
    return contentType;
}

} // namespace

int AppendImportedItem(ItemTable& table, const QString& newCaption, int contentType, const ClipboardItem& source)
{
    ClipboardItem item = source;
    item.ID = 0;
    item.ContentType = contentType;
    if (item.Caption != newCaption) {
        // Exactly as written: a name in other letters is another file's.
        const qsizetype at = item.TheContent.indexOf(item.Caption);
        if (at >= 0 && !item.Caption.isEmpty())
            item.TheContent.replace(at, item.Caption.size(), newCaption);
        item.Caption = newCaption;
    }
    return table.Append(std::move(item));
}

ImportOutcome ImportWorkingFolder(const QString& from, const ImportTarget& target,
                                  const std::function<void()>& keepResponsive,
                                  const std::function<void(qint64 done, qint64 total)>& progress)
{
    ImportOutcome outcome;
    if (!target.table) {
        outcome.error = QStringLiteral("No item table to import into");
        return outcome;
    }
    const QString trimmed = from.trimmed();
    const QString source =
        trimmed.isEmpty() ? QString() : WithTrailingSlash(QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath()));
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        outcome.error = QStringLiteral("The folder %1 does not exist").arg(trimmed);
        return outcome;
    }
    const QString workingFolder = WithTrailingSlash(target.workingFolder);
    // Copying a store into itself, or into a folder it holds, would feed on its own copies.
    if (IsSameOrInsideResolved(source, workingFolder) || IsSameOrInsideResolved(workingFolder, source)) {
        outcome.error =
            QStringLiteral("The folder %1 is the current working folder or shares files with it").arg(source);
        return outcome;
    }
    const QString dataFolder = source + QLatin1String(kDataSubfolder);
    if (!IsFolderNoFollow(QDir::cleanPath(dataFolder))) {
        outcome.error = QStringLiteral("The folder %1 holds no data folder").arg(source);
        return outcome;
    }

    ItemTable sourceTable;
    // Read only: a store of an older schema is taken over here, never written back there.
    const StoreLoadResult loaded = LoadItemStore(sourceTable, dataFolder, StoreLoadOptions{false});
    if (loaded.status == StoreLoadStatus::Unreadable || loaded.status == StoreLoadStatus::Undecodable) {
        outcome.error = loaded.error.isEmpty() ? QStringLiteral("Cannot read the items of %1").arg(dataFolder)
                                               : loaded.error;
        return outcome;
    }

    std::optional<StoreBatch> batch;
    if (target.store)
        batch.emplace(*target.store);
    QSet<QString> held = HeldStoredNames(*target.table);
    const qint64 total = sourceTable.RowCount();
    for (int row = 0; row < sourceTable.RowCount(); ++row) {
        if (keepResponsive)
            keepResponsive();
        const ClipboardItem& item = sourceTable.Row(row);
        const QString& name = item.Caption;
        const bool folder = IsFolderItem(item.ContentType);
        std::optional<SourceCopy> copy;
        if (folder || IsFileItem(item.ContentType))
            copy = FindSourceCopy(source, name, folder);
        if (copy) {
            const QString newName = FreeName(workingFolder, held, name, folder);
            QString error;
            const int contentType = ImportCopy(*copy, name, newName, folder, target, &error);
            if (contentType < 0) {
                outcome.error = error;
                return outcome;
            }
            for (const QString& form : StoredForms(newName))
                held.insert(form);
            AppendImportedItem(*target.table, newName, contentType, item);
        } else {
            AppendImportedItem(*target.table, name, KindWithoutCopy(item), item);
        }
        ++outcome.imported;
        if (progress)
            progress(row + 1, total);
    }
    return outcome;
}
