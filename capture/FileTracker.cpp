#include "capture/FileTracker.h"

#include "capture/ClipboardWatcher.h"
#include "capture/ItemCapture.h"
#include "capture/FileCapture.h"
#include "common/AppFolders.h"
#include "common/CheckListValue.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/FileWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

// A folder with every link resolved, ending with "/"; cleaned and absolute when it is missing.
QString CanonicalFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return WithTrailingSlash(canonical.isEmpty() ? clean : canonical);
}

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The trash of removable disks: .Trash/ or .Trash-<uid>/ at their top; a disk that Windows
// used has its recycle bin, named so on its system drive and in capitals on others.
bool IsTrashName(const QString& name)
{
    return name == QLatin1String(".Trash") || name.startsWith(QLatin1String(".Trash-"))
        || name == QLatin1String("$Recycle.Bin") || name == QLatin1String("$RECYCLE.BIN");
}

// A path as one line of a notice: its line breaks written out.
QString Shown(const QString& path)
{
    QString shown = QDir::toNativeSeparators(path);
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return shown;
}

} // namespace

FileTracker::FileTracker(ClipboardWatcher& watcher, SettingsStore& settings, const AppFolders& folders,
                         FileWatcher& fileWatcher, QObject* parent)
    : QObject(parent)
    , m_watcher(watcher)
    , m_settings(settings)
    , m_folders(folders)
    , m_fileWatcher(fileWatcher)
    , m_home(WithTrailingSlash(QDir::homePath()))
{
    connect(&m_fileWatcher, &FileWatcher::fileWritten, this, &FileTracker::OnFileWritten);
    connect(&m_fileWatcher, &FileWatcher::undecodableNameWritten, this, &FileTracker::OnUndecodableName);
    connect(&m_fileWatcher, &FileWatcher::notice, this, &FileTracker::notice);
}

FileTracker::~FileTracker() = default;

void FileTracker::SetHomeFolder(const QString& home)
{
    m_home = WithTrailingSlash(QDir::cleanPath(home));
}

bool FileTracker::ApplySettings()
{
    Stop();
    m_toldPaths.clear();
    m_toldFolders.clear();
    if (!m_settings.Bool(SettingKeys::ShellAsSource))
        return true;
    // Hidden folders (caches, settings, the trash) and the program's own are never watched:
    // they change all the time and hold nothing the user saves.
    return m_fileWatcher.Watch(FoldersToWatch(), WatchesRecursively(), [this](const QString& folder) {
        return IsHidden(folder) || IsOwnFile(folder) || IsInTrash(folder);
    });
}

void FileTracker::Stop()
{
    m_fileWatcher.Stop();
}

bool FileTracker::IsWatching() const
{
    return m_fileWatcher.IsWatching();
}

QStringList FileTracker::FoldersToWatch() const
{
    // The watch follows no link: a folder chosen through one, or a home that is one, is
    // watched where it really is.
    QStringList folders;
    const QStringList selected = SelectedFolders();
    for (const QString& folder : selected.isEmpty() ? QStringList{m_home} : selected) {
        const QString real = CanonicalFolder(folder);
        if (!folders.contains(real))
            folders << real;
    }
    return folders;
}

bool FileTracker::WatchesRecursively() const
{
    return SelectedFolders().isEmpty();
}

QStringList FileTracker::SelectedFolders() const
{
    QStringList folders;
    for (const QString& entry : DecodeCheckListValue(m_settings.String(SettingKeys::SelectedFolders)).checked) {
        if (QDir::isAbsolutePath(entry))
            folders << WithTrailingSlash(QDir::cleanPath(entry));
    }
    return folders;
}

QStringList FileTracker::TrackedExtensions() const
{
    const QStringList ticked = DecodeCheckListValue(m_settings.String(SettingKeys::SelectedExtensions)).checked;
    // Nothing ticked means the built-in list, never "no file at all".
    return ticked.isEmpty() ? BuiltInExtensions() : ticked;
}

bool FileTracker::IsOwnFile(const QString& path) const
{
    // Everything below the app home is the program's: stored copies, scratch unpacks, the
    // copy-back folder, the settings. The working folder may lie elsewhere.
    for (const QString& own : {m_folders.appHome, m_folders.workingFolder, m_folders.dataFolder, m_folders.tempFolder,
                               m_folders.versionsFolder, m_folders.copyBackFolder}) {
        if (!own.isEmpty() && IsSameOrInsideResolved(path, own))
            return true;
    }
    return false;
}

bool FileTracker::IsInTrash(const QString& path) const
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    for (const QString& trash : {m_home + QStringLiteral(".local/share/Trash"),
                                 dataHome.isEmpty() ? QString() : WithTrailingSlash(dataHome) + QStringLiteral("Trash")}) {
        if (!trash.isEmpty() && IsSameOrInsideResolved(path, trash))
            return true;
    }
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), IsTrashName);
}

bool FileTracker::IsHidden(const QString& path) const
{
    // Only the names below the home folder count: the home itself may lie anywhere.
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString home = CanonicalFolder(m_home);
    const QString resolved = ResolvedPathKeepName(clean);
    if (resolved.startsWith(home))
        clean = resolved.mid(home.size());
    else if (clean.startsWith(m_home))
        clean = clean.mid(m_home.size());
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), [](const QString& part) { return part.startsWith(u'.'); });
}

bool FileTracker::PassesFilters(const QString& path) const
{
    return Passes(path, true);
}

bool FileTracker::Passes(const QString& path, bool fileTest) const
{
    if (m_isActive && !m_isActive())
        return false;
    if (!m_settings.Bool(SettingKeys::ShellAsSource))
        return false;
    if (path.trimmed().isEmpty())
        return false;
    if (IsOwnFile(path))
        return false;
    // A pipe or a device would block the copy; folders are never tracked.
    if (fileTest && !IsRegularFile(path))
        return false;
    if (IsInTrash(path))
        return false;

    const QFileInfo info(path);
    const QStringList selected = SelectedFolders();
    if (selected.isEmpty()) {
        if (IsHidden(path))
            return false;
    } else {
        // Only files directly in a selected folder, compared with links resolved.
        const QString parent = CanonicalFolder(info.absolutePath());
        const bool inSelected = std::any_of(selected.begin(), selected.end(), [&](const QString& folder) {
            return CanonicalFolder(folder) == parent;
        });
        if (!inSelected)
            return false;
    }

    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot).toLower();
    const QStringList extensions = TrackedExtensions();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const QString& entry) { return entry.toLower() == extension; });
}

bool FileTracker::TrackChangedFile(const QString& path)
{
    if (!PassesFilters(path))
        return false;
    if (FileCapture::HasLineBreak(path)) {
        if (!m_toldPaths.contains(path)) {
            m_toldPaths.insert(path);
            emit notice(Translate(QStringLiteral("%1 was not kept: its name holds a line break")).arg(Shown(path)));
        }
        return false;
    }
    if (!m_watcher.Files().CaptureFileOrFolder(path, false))
        return false;
    m_watcher.PlaySoundIfWanted();
    m_watcher.TouchCurrentItem(false);
    emit fileStored();
    return true;
}

void FileTracker::OnFileWritten(const QString& path)
{
    // Reports arrive from the event loop, which must not see an exception.
    try {
        TrackChangedFile(path);
    } catch (const CaptureError& error) {
        emit captureFailed(error.Message());
    }
}

void FileTracker::OnUndecodableName(const QString& shownPath)
{
    // The file itself cannot be looked at; the other tests say whether it would have been kept.
    if (!Passes(shownPath, false))
        return;
    const QString folder = QFileInfo(shownPath).absolutePath();
    if (m_toldFolders.contains(folder))
        return;
    m_toldFolders.insert(folder);
    emit notice(Translate(QStringLiteral("A file in %1 was not kept: its name is not valid UTF-8")).arg(Shown(folder)));
}
