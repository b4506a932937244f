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
#include <QHash>
#include <QObject>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

const QString kFileArchive = QLatin1String(kFileArchiveSuffix);
const QString kFolderArchive = QLatin1String(kFolderArchiveSuffix);
// Where a zipped stored file is unpacked to become a version.
const QString kRefreshScratch = QStringLiteral("refresh/");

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

// Deletes a file, link or whole folder standing at the path.
bool RemoveAnything(const QString& path, QString* error)
{
    if (IsFolderNoFollow(path))
        return ClearFolder(path, true, error);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("cannot delete %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Puts the complete copy at staged in the target's place in one step; whatever stood there goes
// afterwards.
bool ReplaceWith(const QString& staged, const QString& target, QString* error)
{
    if (!ExistsNoFollow(target)) {
        if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A file over a file is one rename; a folder (or a change of kind) is swapped, then the old
    // one, now under the scratch name, is removed.
    if (!IsFolderNoFollow(staged) && !IsFolderNoFollow(target)) {
        if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return ExchangePaths(staged, target, error) && RemoveAnything(staged, error);
}

// A scratch file or folder in the working folder that is gone when the capture ends, whether it
// was moved into place or the capture failed half-way.
class Scratch {
public:
    explicit Scratch(const QString& folder, const QString& suffix = QString())
        : m_path(FreeScratchPath(folder, suffix))
    {
    }
    ~Scratch() { RemoveAnything(m_path, nullptr); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The full folder an item's original came from. CopiedFrom is cut to its field's length; the
// first line of TheContent still names the whole path, so a long folder is compared whole.
QString SourceFolderOf(const ClipboardItem& item)
{
    static const auto kCopiedFromLength =
        static_cast<qsizetype>(ItemFieldDefs()[static_cast<std::size_t>(ItemField::CopiedFrom)].size);
    if (item.CopiedFrom.size() < kCopiedFromLength)
        return item.CopiedFrom;
    qsizetype lineEnd = item.TheContent.size();
    for (const QChar end : {u'\r', u'\n'}) {
        const qsizetype at = item.TheContent.indexOf(end);
        if (at >= 0 && at < lineEnd)
            lineEnd = at;
    }
    const QString firstLine = item.TheContent.left(lineEnd);
    const qsizetype slash = firstLine.lastIndexOf(u'/');
    if (slash < 0)
        return item.CopiedFrom;
    const QString folder = firstLine.left(slash + 1);
    return folder.startsWith(item.CopiedFrom) ? folder : item.CopiedFrom;
}

// A folder with every link resolved; as written when it cannot be resolved.
QString Canonical(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

// A name as one line of a message: its line breaks written out.
QString OnOneLine(const QString& path)
{
    QString shown = path;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return shown;
}

} // namespace

// The rows by exact caption. Appends are followed as they come; any other change of the rows'
// number, order or captions drops the index, to be built afresh when it is next asked, so it
// never answers with a row that moved (and holds on to no text a row has let go of).
class FileCapture::CaptionIndex : public QObject {
public:
    explicit CaptionIndex(const ItemTable& table)
        : m_table(table)
    {
        connect(&table, &ItemTable::rowInserted, this, [this](int row) {
            if (!m_built)
                return;
            if (row == m_table.RowCount() - 1 && row == static_cast<int>(m_previous.size()))
                Add(row);
            else
                Drop();
        });
        // Most edits (a use, a new size) keep the caption; one that changes it is not followed.
        connect(&table, &ItemTable::rowChanged, this, [this](int row) {
            if (m_built && (row < 0 || static_cast<std::size_t>(row) >= m_hashes.size()
                            || m_hashes[static_cast<std::size_t>(row)] != qHash(m_table.Row(row).Caption)))
                Drop();
        });
        connect(&table, &ItemTable::rowRemoved, this, [this] { Drop(); });
        connect(&table, &ItemTable::aboutToReset, this, [this] { Drop(); });
        connect(&table, &ItemTable::tableReset, this, [this] { Drop(); });
    }

    // The first row of exactly that caption for which wanted answers true; -1 when none.
    template <typename Wanted>
    int First(const QString& caption, Wanted&& wanted)
    {
        Build();
        int found = -1;
        // Newest first: the last row that answers is the first in the table.
        for (int row = m_newest.value(caption, 0) - 1; row >= 0; row = m_previous[static_cast<std::size_t>(row)]) {
            if (wanted(m_table.Row(row)))
                found = row;
        }
        return found;
    }

private:
    void Build()
    {
        if (m_built)
            return;
        const int rows = m_table.RowCount();
        m_newest.reserve(rows);
        m_previous.reserve(static_cast<std::size_t>(rows));
        m_hashes.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row)
            Add(row);
        m_built = true;
    }

    void Drop()
    {
        if (!m_built)
            return;
        m_built = false;
        m_newest = {};
        m_previous = {};
        m_hashes = {};
    }

    void Add(int row)
    {
        const QString& caption = m_table.Row(row).Caption;
        int& newest = m_newest[caption]; // 0 for a caption not seen yet
        m_previous.push_back(newest - 1);
        m_hashes.push_back(qHash(caption));
        newest = row + 1;
    }

    const ItemTable& m_table;
    bool m_built = false;
    QHash<QString, int> m_newest; // caption -> its newest row + 1
    std::vector<int> m_previous;  // per row: the row before it with the same caption, or -1
    std::vector<std::size_t> m_hashes; // per row: its caption's hash when it was indexed
};

FileCapture::FileCapture(ItemTable& table, SettingsStore& settings, const AppFolders& folders, ItemCapture& capture,
                         TypeImageList& typeImages, ShellIcons* icons, Dialogs* dialogs)
    : m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_capture(capture)
    , m_typeImages(typeImages)
    , m_icons(icons)
    , m_dialogs(dialogs)
    , m_captions(std::make_unique<CaptionIndex>(table))
{
}

FileCapture::~FileCapture() = default;

bool FileCapture::HasLineBreak(const QString& path)
{
    return path.contains(u'\n') || path.contains(u'\r');
}

QString FileCapture::LineBreakNotice(const QStringList& paths)
{
    QString text = Translate(QStringLiteral("Not kept: a name in the path holds a line break"));
    for (const QString& path : paths)
        text += QStringLiteral("\r\n") + OnOneLine(path);
    return text;
}

void FileCapture::CaptureFileList(const QStringList& paths, bool copyFromWithin, const ListControl& control,
                                  ListResult* result)
{
    const int total = static_cast<int>(paths.size());
    struct ShowEachAgain {
        bool& showEach;
        ~ShowEachAgain() { showEach = true; }
    } showEachAgain{m_showEach};
    for (int done = 0; done < total; ++done) {
        if (control.stop && control.stop()) {
            result->stopped = true;
            return;
        }
        const QString& path = paths[done];
        result->lastStored = false;
        // Only the list's last item is shown as it is stored: the ones before it would each be
        // shown in the preview for a moment, and a long list spent its time on that.
        m_showEach = done == total - 1;
        if (HasLineBreak(path)) {
            result->refused << path;
        } else {
            result->lastStored = CaptureFileOrFolder(path, copyFromWithin);
            if (result->lastStored)
                ++result->stored;
        }
        if (control.progress)
            control.progress(done + 1, total);
    }
}

bool FileCapture::CaptureFileOrFolder(const QString& path, bool copyFromWithin)
{
    // The path would be cut at the line break wherever the item's content is read.
    if (path.isEmpty() || HasLineBreak(path))
        return false;
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info {};
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0)
        return false;
    // Only files, folders and links hold something to keep. A pipe, socket or device (a
    // /dev/zero) is never opened: it is no item, and the other entries of its list are kept.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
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

    // The program put this file on the clipboard itself (a copy back, whose path lies in the
    // working folder or the copy-back folder): its item is the one just used. This comes before
    // the own-folder refusal, which would otherwise take the item's use away.
    if (copyFromWithin) {
        const int own = FindOwnCopy(name);
        if (own >= 0) {
            m_table.SetCurrentRow(own);
            return true;
        }
    }

    if (IsProgramFolder(source, kind))
        return false;
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    // Archives never hold links: a link cannot be kept zipped.
    if (zipFolder && S_ISLNK(info.st_mode))
        return false;
    if (!ConfirmSize(name, kind, source))
        return false;

    // A name that is another item's archive ("report.docx-File.zip"), or that the working folder
    // already holds in any spelling it takes for the same, is no new name.
    const int known = FindCaption(name, nullptr, nullptr);
    if (known < 0 && NameIsFree(name))
        return StoreNew(source, name, kind, parent, false);

    const int same = FindCaption(name, &parent, &kind);
    if (same >= 0)
        return Refresh(source, same, kind);

    // A different file or folder under a name in use (or of another kind than the item of that
    // name): the smallest number whose name is free in every stored form.
    for (int number = 1;; ++number) {
        const QString numbered = NumberedName(name, number, kind);
        if (NameIsFree(numbered))
            return StoreNew(source, numbered, kind, parent, true);
        // Only a plain file's numbered copy is recognised again when it comes from the same place.
        if (kind == Kind::File && !zipFolder) {
            const int again = FindCaption(numbered, &parent, &kind);
            if (again >= 0)
                return Refresh(source, again, kind);
        }
    }
}

bool FileCapture::IsProgramFolder(const QString& path, Kind kind) const
{
    const QString dataFolderName = QString::fromLatin1(kDataSubfolder).chopped(1).toLower();
    if (QFileInfo(path).fileName().toLower() == dataFolderName)
        return true;
    // Paths are compared with their links resolved: the app home reached through a link is
    // still the app home.
    for (const QString& own : {m_folders.dataFolder, m_folders.tempFolder, m_folders.versionsFolder,
                               m_folders.copyBackFolder}) {
        if (IsSameOrInsideResolved(path, own))
            return true;
    }
    const QString working = Canonical(m_folders.workingFolder);
    const QString resolved = ResolvedPathKeepName(path);
    // The working folder itself, and whatever lies directly in it, which is a stored copy
    // already: copied again it would be copied onto itself.
    if (resolved == working || QFileInfo(resolved).absolutePath() == working)
        return true;
    // Copying a folder that holds the working folder would copy the store into itself.
    return kind == Kind::Folder && IsSameOrInsideResolved(working, resolved);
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
    m_asking = true;
    const Dialogs::Answer answer = m_dialogs->Question(nullptr, text, Dialogs::Buttons::YesNoCancel);
    m_asking = false;
    switch (answer) {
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

int FileCapture::FindCaption(const QString& caption, const QString* copiedFrom, const Kind* kind) const
{
    return m_captions->First(caption, [&](const ClipboardItem& item) {
        if (copiedFrom && SourceFolderOf(item) != *copiedFrom)
            return false;
        // A folder where a file was (or the other way round) is another thing under that name.
        return !kind || (*kind == Kind::Folder ? IsFolderItem(item.ContentType) : IsFileItem(item.ContentType));
    });
}

int FileCapture::FindOwnCopy(const QString& name) const
{
    // A file or folder item first: a text item may carry the same caption.
    const int own = m_captions->First(
        name, [](const ClipboardItem& item) { return IsFileItem(item.ContentType) || IsFolderItem(item.ContentType); });
    return own >= 0 ? own : FindCaption(name, nullptr, nullptr);
}

bool FileCapture::IsHeld(const QString& storedName) const
{
    const auto ownsCopy = [](const ClipboardItem& item) {
        return IsFileItem(item.ContentType) || IsFolderItem(item.ContentType);
    };
    if (m_captions->First(storedName, ownsCopy) >= 0)
        return true;
    // The name of an archive is held by the item of the name it keeps, whatever its kind.
    for (const QLatin1String suffix : {QLatin1String(kFileArchiveSuffix), QLatin1String(kFolderArchiveSuffix)}) {
        if (storedName.endsWith(suffix) && m_captions->First(storedName.chopped(suffix.size()), ownsCopy) >= 0)
            return true;
    }
    return false;
}

bool FileCapture::NameIsFree(const QString& name) const
{
    if (!IsPlainCaption(name))
        return false;
    for (const QString& form : StoredForms(name)) {
        if (IsHeld(form) || ExistsNoFollow(m_folders.workingFolder + form))
            return false;
    }
    return true;
}

QString FileCapture::NumberedName(const QString& name, int number, Kind kind) const
{
    const QString digits = QString::number(number);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (kind == Kind::Folder || dot <= 0)
        return name + digits;
    return name.left(dot) + digits + name.mid(dot);
}

bool FileCapture::StoreNew(const QString& source, const QString& storedName, Kind kind, const QString& parent,
                           bool numbered)
{
    const QString target = m_folders.workingFolder + storedName;
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    RunCopy([&](QString* error) {
        // The source is read whole into a scratch copy first (a read error shows there, whatever
        // a file's size attribute says), and everything is complete under a scratch name before
        // it takes its place: a capture that fails leaves nothing of itself in the working folder.
        const Scratch staged(m_folders.workingFolder);
        // The copy keeps the permission bits of what was copied, so a paste gives them back.
        const bool copied = kind == Kind::File
            ? CopyFileNoFollow(source, staged.path(), error, CopyMode::KeepPermissions)
            : CopyFolderNoFollow(source, staged.path(), error, CopyMode::KeepPermissions);
        if (!copied)
            return false;
        if (!zipFolder)
            return ReplaceWith(staged.path(), target, error);
        return kind == Kind::File ? ZipFileAs(staged.path(), storedName, target + kFileArchive, error)
                                  : PackFolderAs(staged.path(), target + kFolderArchive, error);
    });
    const int code = kind == Kind::File ? AddTypeImage(source, m_typeImages, m_icons) : ContentTypes::Folder;
    if (numbered)
        return m_capture.AddItem(parent + storedName, code, source, m_showEach);
    return m_capture.AddItem(source, code, QString(), m_showEach);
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
            // The new content is put together beside the stored copy: what the stored folder
            // held, with the source copied over it. Only when that is complete does it take the
            // stored copy's place.
            const Scratch staged(m_folders.workingFolder);
            const bool fromArchive = ExistsNoFollow(archive) && (zipFolder || !IsFolderNoFollow(target));
            bool ok = true;
            if (fromArchive)
                ok = UnpackArchive(archive, staged.path(), error);
            else if (IsFolderNoFollow(target))
                ok = CopyFolderNoFollow(target, staged.path(), error, CopyMode::KeepPermissions);
            ok = ok && CopyFolderNoFollow(source, staged.path(), error, CopyMode::KeepPermissions);
            if (!ok)
                return false;
            if (!zipFolder)
                return ReplaceWith(staged.path(), target, error);
            // No plain copy is left beside the archive.
            return PackFolderAs(staged.path(), archive, error)
                && (!IsFolderNoFollow(target) || ClearFolder(target, true, error));
        });
    } else {
        const QString archive = target + kFileArchive;
        const QString scratch = m_folders.tempFolder + kRefreshScratch;
        const int keep = static_cast<int>(m_settings.Integer(SettingKeys::FileVersionsToKeep));
        RunCopy([&](QString* error) {
            // The source is read completely first: a source that cannot be read, or a disk that
            // fills up, leaves the stored copy and every version as they were. Only then do the
            // versions turn and the new copy take the stored copy's place.
            const Scratch staged(m_folders.workingFolder);
            const Scratch stagedArchive(m_folders.workingFolder, QStringLiteral(".zip"));
            if (!CopyFileNoFollow(source, staged.path(), error, CopyMode::KeepPermissions))
                return false;
            if (zipFolder && !ZipFileAs(staged.path(), storedName, stagedArchive.path(), error))
                return false;

            QString current = target;
            const bool plainStored = ExistsNoFollow(target) && !IsFolderNoFollow(target);
            if (ExistsNoFollow(archive) && (zipFolder || !plainStored)) {
                ClearFolder(scratch, true);
                if (!UnpackArchive(archive, scratch, error)) {
                    ClearFolder(scratch, true);
                    return false;
                }
                current = FirstFileIn(scratch);
            }
            const bool rotated = RotateVersions(m_folders.versionsFolder, storedName, current, keep, error);
            ClearFolder(scratch, true);
            if (!rotated)
                return false;
            if (!zipFolder)
                return ReplaceWith(staged.path(), target, error);
            // No plain copy is left beside the archive.
            return ReplaceWith(stagedArchive.path(), archive, error) && (!plainStored || RemoveAnything(target, error));
        });
    }
    // The stored copy is new: its size follows.
    const std::int64_t size = kind == Kind::Folder ? FolderSizeKB(source, 0) : FileSizeKB(source);
    m_table.Edit(row, [size](ClipboardItem& item) { item.ItemSize = static_cast<double>(size); });
    m_table.SetCurrentRow(row);
    return true;
}
