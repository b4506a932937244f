#include "capture/FileCapture.h"

#include "capture/FileVersions.h"
#include "capture/ItemCapture.h"
#include "common/AppFolders.h"
#include "common/BackgroundWork.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Dialogs.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kFileArchive = QStringLiteral("-File.zip");
const QString kFolderArchive = QStringLiteral("-Folder.zip");
// Where a zipped stored file is unpacked to become a version.
const QString kRefreshScratch = QStringLiteral("refresh/");

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Runs a copy on the worker; a failure becomes the capture's error.
void RunCopy(const std::function<bool(QString*)>& copy)
{
    QString error;
    bool ok = false;
    RunWhileWindowsPaint([&] { ok = copy(&error); });
    if (!ok)
        throw CaptureError(error);
}

// The first file below the folder (an unpacked file archive holds one).
QString FirstFileIn(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

} // namespace

FileCapture::FileCapture(ItemTable& table, SettingsStore& settings, const AppFolders& folders, ItemCapture& capture,
                         TypeImageList& typeImages, ShellIcons* icons, Dialogs* dialogs)
    : m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_capture(capture)
    , m_typeImages(typeImages)
    , m_icons(icons)
    , m_dialogs(dialogs)
{
}

bool FileCapture::CaptureFileOrFolder(const QString& path, bool copyFromWithin)
{
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info {};
    if (source.isEmpty() || ::lstat(QFile::encodeName(source).constData(), &info) != 0)
        return false;
    // A link is kept as the link itself, whatever it points to.
    const Kind kind = S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
    const QFileInfo sourceInfo(source);
    const QString name = sourceInfo.fileName();
    const QString parent = WithTrailingSlash(sourceInfo.absolutePath());
    if (name.isEmpty())
        return false;

    if (kind == Kind::File && !m_settings.Bool(SettingKeys::CopyFiles))
        return false;
    if (kind == Kind::Folder && !m_settings.Bool(SettingKeys::CopyFolders))
        return false;

    const qint64 fileLimit = m_settings.Integer(SettingKeys::FileSize);
    const qint64 folderLimit = m_settings.Integer(SettingKeys::FolderSize);
    if (kind == Kind::Folder && folderLimit > 0 && FolderSizeKB(source, folderLimit) > folderLimit)
        return false;
    if (kind == Kind::File && fileLimit > 0 && FileSizeKB(source) > fileLimit)
        return false;

    if (IsProgramFolder(source, parent, kind))
        return false;
    if (!ConfirmSize(name, kind, source))
        return false;

    const int known = FindCaption(name, nullptr);
    if (known < 0)
        return StoreNew(source, name, kind, parent, false);
    if (copyFromWithin) {
        // The program put this file on the clipboard itself: its item is the one just used.
        m_table.SetCurrentRow(known);
        return true;
    }

    const int same = FindCaption(name, &parent);
    if (same >= 0) {
        return Refresh(source, same, kind);
    }

    // A different file or folder under a name in use: the smallest free number.
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    for (int number = 1;; ++number) {
        const QString numbered = NumberedName(name, number, kind);
        if (!StoredCopyExists(numbered, kind, zipFolder))
            return StoreNew(source, numbered, kind, parent, true);
        // Only a plain file's numbered copy is recognised again when it comes from the same place.
        if (kind == Kind::File && !zipFolder) {
            const int again = FindCaption(numbered, &parent);
            if (again >= 0) {
                return Refresh(source, again, kind);
            }
        }
    }
}

bool FileCapture::IsProgramFolder(const QString& path, const QString& parent, Kind kind) const
{
    const QString dataFolderName = QString::fromLatin1(kDataSubfolder).chopped(1).toLower();
    if (QFileInfo(path).fileName().toLower() == dataFolderName)
        return true;
    const QString working = QDir::cleanPath(m_folders.workingFolder) + u'/';
    if (kind == Kind::Folder) {
        const QString folder = path + u'/';
        if (folder.toLower() == working.toLower())
            return true;
        // Copying a folder that holds the working folder would copy the store into itself.
        if (working.startsWith(folder))
            return true;
    }
    // Whatever lies directly in the working folder is a stored copy already.
    return parent == working;
}

bool FileCapture::ConfirmSize(const QString& name, Kind kind, const QString& path)
{
    const qint64 warnLimit = m_settings.Integer(SettingKeys::WarnLimit);
    const qint64 warnKB = warnLimit * 1024;
    bool large = false;
    if (kind == Kind::File)
        large = m_settings.Integer(SettingKeys::FileSize) == 0 && FileSizeKB(path) > warnKB;
    else
        large = m_settings.Integer(SettingKeys::FolderSize) == 0 && FolderSizeKB(path, warnKB) > warnKB;
    if (!large)
        return true;
    if (!m_dialogs)
        return false;
    if (m_bringToFront)
        m_bringToFront();
    const QString crlf = QStringLiteral("\r\n");
    const QString text = name + QStringLiteral(": ") + Translate(QStringLiteral("size is more than")) + u' '
        + QString::number(warnLimit) + Translate(QStringLiteral("MB, keep anyway")) + u'?' + crlf
        + Translate(QStringLiteral("Clicking \"No\" will set this size as a limit from now on")) + crlf
        + Translate(QStringLiteral("Clicking \"Cancel\" will cancel the operation without setting a limit"));
    switch (m_dialogs->Question(nullptr, text, Dialogs::Buttons::YesNoCancel)) {
    case Dialogs::Answer::Yes:
        return true;
    case Dialogs::Answer::No:
        m_settings.SetInteger(SettingKeys::FileSize, warnKB);
        m_settings.SetInteger(SettingKeys::FolderSize, warnKB);
        m_settings.Save();
        return false;
    default:
        return false;
    }
}

int FileCapture::FindCaption(const QString& caption, const QString* copiedFrom) const
{
    const int rows = m_table.RowCount();
    for (int row = 0; row < rows; ++row) {
        const ClipboardItem& item = m_table.Row(row);
        if (SameText(item.Caption, caption) && (!copiedFrom || SameText(item.CopiedFrom, *copiedFrom)))
            return row;
    }
    return -1;
}

QString FileCapture::NumberedName(const QString& name, int number, Kind kind) const
{
    const QString digits = QString::number(number);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (kind == Kind::Folder || dot <= 0)
        return name + digits;
    return name.left(dot) + digits + name.mid(dot);
}

bool FileCapture::StoredCopyExists(const QString& storedName, Kind kind, bool zipFolder) const
{
    const QString base = m_folders.workingFolder + storedName;
    if (!zipFolder)
        return ExistsNoFollow(base);
    return ExistsNoFollow(base + (kind == Kind::Folder ? kFolderArchive : kFileArchive));
}

bool FileCapture::StoreNew(const QString& source, const QString& storedName, Kind kind, const QString& parent,
                           bool numbered)
{
    const QString target = m_folders.workingFolder + storedName;
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    RunCopy([&](QString* error) {
        if (kind == Kind::File) {
            return CopyFileNoFollow(source, target, error) && (!zipFolder || ZipAndRemoveFile(target, error));
        }
        return CopyFolderNoFollow(source, target, error) && (!zipFolder || PackFolder(target, error));
    });
    const int code = kind == Kind::File ? AddTypeImage(source, m_typeImages, m_icons) : ContentTypes::Folder;
    if (numbered)
        return m_capture.AddItem(parent + storedName, code, source, true);
    return m_capture.AddItem(source, code, QString(), true);
}

bool FileCapture::Refresh(const QString& source, int row, Kind kind)
{
    const QString storedName = m_table.Row(row).Caption;
    // A caption that is no plain name (an imported item) never becomes part of a path.
    if (!IsPlainCaption(storedName))
        return false;
    const QString target = m_folders.workingFolder + storedName;
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    if (kind == Kind::Folder) {
        const QString archive = target + kFolderArchive;
        RunCopy([&](QString* error) {
            // A zipped folder is opened up, brought up to date and packed again, so no plain
            // copy is left beside its archive.
            if (zipFolder && ExistsNoFollow(archive) && !UnpackArchive(archive, target, error))
                return false;
            return CopyFolderNoFollow(source, target, error) && (!zipFolder || PackFolder(target, error));
        });
    } else {
        const QString archive = target + kFileArchive;
        const QString scratch = m_folders.tempFolder + kRefreshScratch;
        const int keep = static_cast<int>(m_settings.Integer(SettingKeys::FileVersionsToKeep));
        RunCopy([&](QString* error) {
            QString current = target;
            if (zipFolder && ExistsNoFollow(archive)) {
                ClearFolder(scratch, true);
                if (!UnpackArchive(archive, scratch, error))
                    return false;
                current = FirstFileIn(scratch);
            }
            const bool ok = RotateVersions(m_folders.versionsFolder, storedName, current, keep, error)
                && CopyFileNoFollow(source, target, error) && (!zipFolder || ZipAndRemoveFile(target, error));
            ClearFolder(scratch, true);
            return ok;
        });
    }
    // The stored copy is new: its size follows.
    const std::int64_t size = kind == Kind::Folder ? FolderSizeKB(source, 0) : FileSizeKB(source);
    m_table.Edit(row, [size](ClipboardItem& item) { item.ItemSize = static_cast<double>(size); });
    m_table.SetCurrentRow(row);
    return true;
}
