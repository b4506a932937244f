#include "platform/x11/InotifyFileWatcher.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A burst of saves fits in one read; the kernel's own queue holds the rest.
constexpr std::size_t kReadBufferSize = 256 * 1024;

QString WithSlash(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

// The path without its trailing "/": with one, the system would follow a link to a folder.
QByteArray NoFollowName(const QString& folder)
{
    return QFile::encodeName(folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder);
}

bool IsRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(NoFollowName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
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
        GiveNotice(QStringLiteral("Files cannot be watched: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_recursive = recursive;
    m_skip = std::move(skip);
    for (const QString& folder : folders)
        AddTree(WithSlash(folder));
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
    m_noticeGiven = false;
    m_limitReached = false;
}

bool InotifyFileWatcher::IsWatched(const QString& folder) const
{
    return m_watchOf.contains(WithSlash(folder));
}

void InotifyFileWatcher::AddTree(const QString& folder)
{
    QStringList pending{folder};
    while (!pending.isEmpty() && !m_limitReached) {
        const QString current = pending.takeLast();
        if (!AddOne(current) || !m_recursive)
            continue;
        const QStringList names =
            QDir(current).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString sub = current + name + u'/';
            // Links to folders are left alone: they may lead out of the tree or round in a circle.
            if (!IsRealFolder(sub) || (m_skip && m_skip(sub)))
                continue;
            pending << sub;
        }
    }
}

bool InotifyFileWatcher::AddOne(const QString& folder)
{
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DONT_FOLLOW | IN_ONLYDIR;
    if (m_recursive)
        mask |= IN_CREATE | IN_MOVED_FROM;
    const int wd = ::inotify_add_watch(m_fd, NoFollowName(folder).constData(), mask);
    if (wd < 0) {
        if (errno == ENOSPC) {
            m_limitReached = true;
            GiveNotice(QStringLiteral("The system's limit of watched folders was reached: changes below %1 and "
                                      "further folders are not followed (fs.inotify.max_user_watches)")
                           .arg(QDir::toNativeSeparators(folder)));
        }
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
}

void InotifyFileWatcher::ReadEvents()
{
    if (m_fd < 0)
        return;
    const quint64 generation = m_generation;
    QStringList written;
    QSet<QString> seen;
    alignas(inotify_event) static char buffer[kReadBufferSize];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                GiveNotice(QStringLiteral("Too many files changed at once: some of them were not kept"));
                continue;
            }
            if (event->mask & IN_IGNORED) {
                const QString gone = m_folderOf.take(event->wd);
                if (!gone.isNull() && m_watchOf.value(gone, -1) == event->wd)
                    m_watchOf.remove(gone);
                continue;
            }
            const auto folder = m_folderOf.constFind(event->wd);
            if (folder == m_folderOf.constEnd() || event->len == 0)
                continue;
            const QString path = *folder + QFile::decodeName(event->name);
            if (event->mask & IN_ISDIR) {
                if (!m_recursive)
                    continue;
                const QString sub = path + u'/';
                if (event->mask & IN_MOVED_FROM)
                    RemoveTree(sub);
                else if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && !(m_skip && m_skip(sub)))
                    AddTree(sub);
                continue;
            }
            // One report per file and read: an editor that closes twice is stored once.
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && !seen.contains(path)) {
                seen.insert(path);
                written << path;
            }
        }
        if (static_cast<std::size_t>(length) < sizeof buffer)
            break;
    }
    // A receiver may run a copy that lets events run: no second read meanwhile.
    if (m_notifier)
        m_notifier->setEnabled(false);
    for (const QString& path : written) {
        emit fileWritten(path);
        if (generation != m_generation)
            return;
    }
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void InotifyFileWatcher::GiveNotice(const QString& message)
{
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    emit notice(message);
}
