#include "platform/x11/InotifyFileWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A burst of saves fits in one read; the kernel's own queue holds the rest.
constexpr std::size_t kReadBufferSize = 256 * 1024;
// Files taken by scans wait for their close; a folder unpacked by the thousand, whose files
// were all closed before, must not make that list grow without end.
constexpr qsizetype kTakenLimit = 4096;
// Folders named in the notice of those that cannot be watched.
constexpr qsizetype kNamedUnwatched = 5;

QString WithSlash(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

QString WithoutSlash(const QString& folder)
{
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

// The path without its trailing "/": with one, the system would follow a link to a folder.
QByteArray NoFollowName(const QString& folder)
{
    return QFile::encodeName(WithoutSlash(folder));
}

// A name that text can hold and give back byte for byte.
bool IsTextName(const QByteArray& name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

bool LinkStatus(const QByteArray& path, struct stat* info)
{
    return ::lstat(path.constData(), info) == 0;
}

bool IsRegular(const QByteArray& path)
{
    struct stat info {};
    return LinkStatus(path, &info) && S_ISREG(info.st_mode);
}

// A regular file that has other names too: a hard link made to a complete file.
bool IsLinkedFile(const QByteArray& path)
{
    struct stat info {};
    return LinkStatus(path, &info) && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

enum class EntryKind { Folder, RegularFile, Other };

struct Entry {
    QByteArray name;
    EntryKind kind;
};

// The folder's entries, names as the system holds them; links count as themselves.
QList<Entry> ListEntries(const QString& folder)
{
    QList<Entry> entries;
    const QByteArray raw = QFile::encodeName(folder);
    DIR* dir = ::opendir(raw.constData());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        EntryKind kind = EntryKind::Other;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (LinkStatus(raw + name, &info))
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            kind = EntryKind::Folder;
        else if (type == DT_REG)
            kind = EntryKind::RegularFile;
        entries.append({name, kind});
    }
    ::closedir(dir);
    return entries;
}

} // namespace

InotifyFileWatcher::InotifyFileWatcher(QObject* parent)
    : FileWatcher(parent)
{
}

InotifyFileWatcher::~InotifyFileWatcher()
{
    Stop();
}

bool InotifyFileWatcher::Watch(const QStringList& folders, bool recursive, SkipFolder skip)
{
    Stop();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        GiveNotice(m_folderNoticeGiven,
                   QStringLiteral("Files cannot be watched: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_recursive = recursive;
    m_skip = std::move(skip);
    m_gathering = true;
    for (const QString& folder : folders)
        AddTree(WithSlash(folder), false, true);
    m_gathering = false;
    if (!m_unwatched.isEmpty()) {
        QString named = m_unwatched.mid(0, kNamedUnwatched).join(QStringLiteral(", "));
        if (m_unwatched.size() > kNamedUnwatched)
            named += QStringLiteral(" and %1 more").arg(m_unwatched.size() - kNamedUnwatched);
        m_unwatched.clear();
        GiveNotice(m_folderNoticeGiven,
                   QStringLiteral("Files saved here are not kept, as these folders cannot be watched: %1").arg(named));
    }
    if (m_folderOf.isEmpty()) {
        Stop();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InotifyFileWatcher::ReadEvents);
    return true;
}

void InotifyFileWatcher::Stop()
{
    ++m_generation;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // Stop may come from a receiver of this notifier's own delivery.
        m_notifier.release()->deleteLater();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folderOf.clear();
    m_watchOf.clear();
    m_skip = {};
    m_folderNoticeGiven = false;
    m_lossNoticeGiven = false;
    m_limitReached = false;
    m_gathering = false;
    m_unwatched.clear();
    m_batch.clear();
    m_batchPaths.clear();
    m_taken.clear();
}

bool InotifyFileWatcher::IsWatched(const QString& folder) const
{
    return m_watchOf.contains(WithSlash(folder));
}

void InotifyFileWatcher::AddTree(const QString& folder, bool newFolder, bool given)
{
    QStringList pending{folder};
    while (!pending.isEmpty() && !m_limitReached) {
        const QString current = pending.takeLast();
        // Only a recursive watch sees folders made later, so only it looks inside.
        if (!AddOne(current, std::exchange(given, false)) || !m_recursive)
            continue;
        for (const Entry& entry : ListEntries(current)) {
            if (entry.kind == EntryKind::RegularFile) {
                // Written before this folder's watch was there: no event of it will come.
                if (newFolder)
                    Take(current, entry.name, true);
                continue;
            }
            // Links to folders are left alone: they may lead out of the tree or round in a circle.
            if (entry.kind != EntryKind::Folder)
                continue;
            const QString sub = current + QFile::decodeName(entry.name) + u'/';
            if (m_skip && m_skip(sub))
                continue;
            if (!IsTextName(entry.name)) {
                NoteUnwatched(sub, QStringLiteral("its name is not valid UTF-8"));
                continue;
            }
            pending << sub;
        }
    }
}

bool InotifyFileWatcher::AddOne(const QString& folder, bool given)
{
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DONT_FOLLOW | IN_ONLYDIR;
    if (m_recursive)
        mask |= IN_MOVED_FROM;
    const QByteArray name = NoFollowName(folder);
    const int wd = ::inotify_add_watch(m_fd, name.constData(), mask);
    if (wd < 0) {
        const int error = errno;
        if (error == ENOSPC) {
            m_limitReached = true;
            GiveNotice(m_folderNoticeGiven,
                       QStringLiteral("The system's limit of watched folders was reached: changes below %1 and "
                                      "further folders are not followed (fs.inotify.max_user_watches)")
                           .arg(QDir::toNativeSeparators(folder)));
            return false;
        }
        // A subfolder removed or replaced before its watch was added holds nothing to follow.
        if (!given && (error == ENOENT || error == ENOTDIR))
            return false;
        struct stat info {};
        const bool link = LinkStatus(name, &info) && S_ISLNK(info.st_mode);
        NoteUnwatched(folder, link ? QStringLiteral("a symbolic link") : QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // A folder moved within the tree keeps its descriptor, which now names the new path.
    const auto old = m_folderOf.constFind(wd);
    if (old != m_folderOf.constEnd() && *old != folder)
        m_watchOf.remove(*old);
    m_folderOf.insert(wd, folder);
    m_watchOf.insert(folder, wd);
    return true;
}

void InotifyFileWatcher::RemoveTree(const QString& folder)
{
    const QList<QString> watched = m_watchOf.keys();
    for (const QString& path : watched) {
        if (!path.startsWith(folder))
            continue;
        const int wd = m_watchOf.take(path);
        m_folderOf.remove(wd);
        ::inotify_rm_watch(m_fd, wd);
    }
    m_taken.removeIf([&](const QHash<QString, FileState>::iterator& taken) { return taken.key().startsWith(folder); });
}

void InotifyFileWatcher::NoteUnwatched(const QString& folder, const QString& reason)
{
    const QString named = QDir::toNativeSeparators(WithoutSlash(folder)) + QStringLiteral(" (") + reason + u')';
    if (m_gathering)
        m_unwatched << named;
    else
        GiveNotice(m_folderNoticeGiven,
                   QStringLiteral("Files saved here are not kept, as this folder cannot be watched: %1").arg(named));
}

void InotifyFileWatcher::Take(const QString& folder, const QByteArray& name, bool fromScan)
{
    const QByteArray raw = QFile::encodeName(folder) + name;
    if (!IsTextName(name)) {
        // The receiver cannot look at such a file itself: only a regular file is told of.
        const QString shown = folder + QString::fromUtf8(name);
        if (!IsRegular(raw) || m_batchPaths.contains(shown))
            return;
        m_batchPaths.insert(shown);
        m_batch.append({shown, false, fromScan});
        return;
    }
    const QString path = folder + QFile::decodeName(name);
    const auto taken = m_taken.find(path);
    if (taken != m_taken.end()) {
        FileState now;
        // Unchanged since a scan reported it: this is the close of the write it took.
        if (StateNow(raw, &now) && now == *taken) {
            if (!fromScan)
                m_taken.erase(taken);
            return;
        }
        m_taken.erase(taken);
    }
    // One report per file and read: an editor that closes twice is stored once.
    if (m_batchPaths.contains(path))
        return;
    m_batchPaths.insert(path);
    m_batch.append({path, true, fromScan});
}

void InotifyFileWatcher::ReadEvents()
{
    if (m_fd < 0)
        return;
    const quint64 generation = m_generation;
    m_batch.clear();
    m_batchPaths.clear();
    alignas(inotify_event) static char buffer[kReadBufferSize];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                GiveNotice(m_lossNoticeGiven, QStringLiteral("Too many files changed at once: some of them were not kept"));
                continue;
            }
            if (event->mask & IN_IGNORED) {
                const QString gone = m_folderOf.take(event->wd);
                if (!gone.isNull() && m_watchOf.value(gone, -1) == event->wd)
                    m_watchOf.remove(gone);
                continue;
            }
            const auto found = m_folderOf.constFind(event->wd);
            if (found == m_folderOf.constEnd() || event->len == 0)
                continue;
            // Copied: adding a watch below may grow the table the iterator points into.
            const QString folder = *found;
            const QByteArray name(event->name);
            if (event->mask & IN_ISDIR) {
                if (!m_recursive)
                    continue;
                const QString sub = folder + QFile::decodeName(name) + u'/';
                if (event->mask & IN_MOVED_FROM) {
                    RemoveTree(sub);
                } else if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && !(m_skip && m_skip(sub))) {
                    if (!IsTextName(name))
                        NoteUnwatched(sub, QStringLiteral("its name is not valid UTF-8"));
                    else
                        AddTree(sub, (event->mask & IN_CREATE) != 0, false);
                }
                continue;
            }
            if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                Take(folder, name, false);
            else if ((event->mask & IN_CREATE) && IsLinkedFile(QFile::encodeName(folder) + name))
                // A new name for a complete file: no write will follow. A file just made has
                // one link and is reported when closed; a symbolic link is no file.
                Take(folder, name, false);
        }
        if (static_cast<std::size_t>(length) < sizeof buffer)
            break;
    }
    const QList<Report> reports = std::exchange(m_batch, {});
    m_batchPaths.clear();
    // A receiver may run a copy that lets events run: no second read meanwhile.
    if (m_notifier)
        m_notifier->setEnabled(false);
    for (const Report& report : reports) {
        if (!report.nameIsText) {
            emit undecodableNameWritten(report.path);
        } else {
            if (report.fromScan) {
                // As the receiver is about to read it: its close, if still to come, compares.
                if (m_taken.size() >= kTakenLimit)
                    m_taken.clear();
                FileState state;
                if (StateNow(QFile::encodeName(report.path), &state))
                    m_taken.insert(report.path, state);
            }
            emit fileWritten(report.path);
        }
        if (generation != m_generation)
            return;
    }
    if (m_notifier)
        m_notifier->setEnabled(true);
}

bool InotifyFileWatcher::StateNow(const QByteArray& path, FileState* state)
{
    struct stat info {};
    if (!LinkStatus(path, &info))
        return false;
    *state = {info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
              qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
    return true;
}

void InotifyFileWatcher::GiveNotice(bool& given, const QString& message)
{
    if (given)
        return;
    given = true;
    emit notice(message);
}
