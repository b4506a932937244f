#include "common/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool LinkStat(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool SystemFail(QString* error, const QString& path)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool NotARegularFile(QString* error, const QString& path)
{
    if (error)
        *error = QStringLiteral("%1: not a regular file").arg(path);
    return false;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::int64_t BytesToKB(std::int64_t bytes)
{
    // Nearest whole KB, ties to even.
    const std::int64_t whole = bytes / 1024;
    const std::int64_t rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && (whole % 2) != 0))
        return whole + 1;
    return whole;
}

// Gives the owner full access to a folder whose contents are about to be removed: a stored copy
// of a read-only folder could not be emptied otherwise.
void OpenToOwner(const QString& folder)
{
    const int fd = OpenFolderForOwner(AT_FDCWD, QFile::encodeName(folder));
    if (fd >= 0)
        ::close(fd);
}

// Every entry below the folder without following symbolic links: folders are reported after
// their contents, so a caller may delete in the order given. Folders below it are opened to
// their owner on the way.
void WalkNoFollow(const QString& folder, std::vector<std::pair<QString, bool>>* out)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        struct stat info {};
        if (!LinkStat(path, &info))
            continue;
        if (S_ISDIR(info.st_mode)) {
            OpenToOwner(path);
            WalkNoFollow(path, out);
            out->emplace_back(path, true);
        } else {
            out->emplace_back(path, false);
        }
    }
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error, bool privateToUser)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason.startsWith(path) ? reason : QStringLiteral("%1: %2").arg(path, reason);
        return false;
    };
    // QSaveFile says these two in words of its own; the system's are the ones to search for.
    if (QFileInfo(path).isDir())
        return fail(QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QSaveFile file(path);
    // Unbuffered, so a short write (disk full, size limit) shows here: a buffered one is only
    // found while committing, and the commit would still put the shortened file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // Set on the temporary file before a byte is in it, so the content is never readable by others.
    if (privateToUser && !SetModeWhereKept(file.handle(), 0600)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return fail(reason);
    }
    // A write that stops short (a full disk takes what fits, then refuses) is followed by one for
    // the rest, so the refusal comes with the system's reason instead of a bare short count.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                         : QString::fromLocal8Bit(std::strerror(EIO));
            file.cancelWriting(); // the temporary file goes with the object
            return fail(reason);
        }
        done += written;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool ReadWholeFile(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::int64_t FileSizeKB(const QString& path)
{
    struct stat info {};
    if (!LinkStat(path, &info))
        return -1;
    return BytesToKB(static_cast<std::int64_t>(info.st_size));
}

std::int64_t FolderSizeKB(const QString& folder, std::int64_t limit)
{
    std::int64_t sum = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::int64_t kb = FileSizeKB(it.next());
        if (kb > 0)
            sum += kb;
        if (limit > 0 && sum > limit)
            break;
    }
    return sum;
}

bool ClearFolder(const QString& folder, bool removeItself, QString* error)
{
    struct stat info {};
    if (!LinkStat(folder, &info) || !S_ISDIR(info.st_mode))
        return true;
    if (removeItself)
        OpenToOwner(folder);
    std::vector<std::pair<QString, bool>> entries;
    WalkNoFollow(folder, &entries);
    for (const auto& [path, isDir] : entries) {
        if (isDir)
            continue;
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    for (const auto& [path, isDir] : entries) {
        if (isDir)
            ::rmdir(QFile::encodeName(path).constData());
    }
    if (removeItself)
        ::rmdir(QFile::encodeName(folder).constData());
    return true;
}

bool IsTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(1000);
    for (char c : head) {
        if (static_cast<unsigned char>(c) < 9)
            return false;
    }
    return true;
}

bool SameFileContent(const QString& pathA, const QString& pathB)
{
    QFile a(pathA);
    QFile b(pathB);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    if (a.size() != b.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!a.atEnd()) {
        const QByteArray chunkA = a.read(kChunk);
        const QByteArray chunkB = b.read(kChunk);
        if (chunkA != chunkB)
            return false;
        if (chunkA.isEmpty())
            break;
    }
    return b.atEnd();
}

QString WithTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

bool SetModeWhereKept(int fd, unsigned mode)
{
    if (::fchmod(fd, static_cast<mode_t>(mode)) == 0)
        return true;
    const int why = errno;
    if (why == ENOSYS || why == EOPNOTSUPP)
        return true;
    struct statfs system {};
    constexpr long kFat = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e;
    const bool withoutModes = ::fstatfs(fd, &system) == 0
        && (system.f_type == kFat || system.f_type == kExfat || system.f_type == kNtfs);
    errno = why;
    return why == EPERM && withoutModes;
}

bool CopyFileNoFollow(const QString& source, const QString& target, QString* error, CopyMode mode)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0)
        return SystemFail(error, source);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> link(static_cast<std::size_t>(info.st_size) + 1);
        const ssize_t length = ::readlink(from.constData(), link.data(), link.size());
        if (length < 0)
            return SystemFail(error, source);
        ::unlink(to.constData());
        if (::symlink(QByteArray(link.data(), static_cast<qsizetype>(length)).constData(), to.constData()) != 0)
            return SystemFail(error, target);
        return true;
    }
    if (!S_ISREG(info.st_mode))
        return NotARegularFile(error, source);
    // Opened without waiting and checked again: a pipe put in the file's place since the look
    // above would otherwise block the open or the reads for ever.
    Descriptor in{::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0)
        return SystemFail(error, source);
    struct stat opened {};
    if (::fstat(in.fd, &opened) != 0)
        return SystemFail(error, source);
    if (!S_ISREG(opened.st_mode))
        return NotARegularFile(error, source);
    // Set explicitly: the program's umask would make every copy private.
    const mode_t permissions = mode == CopyMode::Private ? mode_t{0600} : (info.st_mode & 0777);
    // A link put in the target's place is replaced, never written through.
    struct stat old {};
    const bool stood = ::lstat(to.constData(), &old) == 0;
    if (stood && S_ISLNK(old.st_mode))
        ::unlink(to.constData());
    Descriptor out{::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
    // A read-only file of the user's (an earlier copy of a read-only file) gives way to the new one.
    if (out.fd < 0 && errno == EACCES && stood && S_ISREG(old.st_mode) && old.st_uid == ::geteuid()
        && ::unlink(to.constData()) == 0)
        out.fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return SystemFail(error, target);
    // A file that stood there keeps its own permissions through O_TRUNC; a private copy may not
    // have others' even while it is written.
    if (mode == CopyMode::Private && !SetModeWhereKept(out.fd, permissions)) {
        const bool result = SystemFail(error, target);
        ::unlink(to.constData());
        return result;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const bool result = SystemFail(error, source);
            ::unlink(to.constData());
            return result;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = ENOSPC;
                const bool result = SystemFail(error, target);
                ::unlink(to.constData());
                return result;
            }
            done += put;
        }
    }
    // The final mode once the content is in: a read-only file can be written first.
    if (mode != CopyMode::Private && !SetModeWhereKept(out.fd, permissions)) {
        const bool result = SystemFail(error, target);
        ::unlink(to.constData());
        return result;
    }
    if (::close(out.fd) != 0) {
        out.fd = -1;
        const bool result = SystemFail(error, target);
        ::unlink(to.constData());
        return result;
    }
    out.fd = -1;
    return true;
}

bool CopyFolderNoFollow(const QString& source, const QString& target, QString* error, CopyMode mode)
{
    struct stat info {};
    if (!LinkStat(source, &info))
        return SystemFail(error, source);
    if (!S_ISDIR(info.st_mode)) {
        if (error)
            *error = QStringLiteral("%1: not a folder").arg(source);
        return false;
    }
    // Whatever stands in the target's place and is no folder (a link above all, which would lead
    // the copy elsewhere) is replaced.
    struct stat existing {};
    const bool exists = LinkStat(target, &existing);
    if (exists && !S_ISDIR(existing.st_mode) && ::unlink(QFile::encodeName(target).constData()) != 0)
        return SystemFail(error, target);
    if (!(exists && S_ISDIR(existing.st_mode))) {
        QDir().mkpath(QFileInfo(QDir::cleanPath(target)).absolutePath());
        if (::mkdir(QFile::encodeName(target).constData(), 0700) != 0 && errno != EEXIST)
            return SystemFail(error, target);
    }
    // Filled by its owner first; the folder's own mode comes last, so a read-only one fills too.
    Descriptor folder{OpenFolderForOwner(AT_FDCWD, QFile::encodeName(target))};
    if (folder.fd < 0)
        return SystemFail(error, target);
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString from = entry.absoluteFilePath();
        const QString to = WithTrailingSlash(target) + entry.fileName();
        struct stat child {};
        if (!LinkStat(from, &child))
            return SystemFail(error, from);
        // Pipes, sockets and devices hold no content to keep (reading a pipe would wait forever).
        if (!S_ISDIR(child.st_mode) && !S_ISREG(child.st_mode) && !S_ISLNK(child.st_mode))
            continue;
        const bool ok = S_ISDIR(child.st_mode) ? CopyFolderNoFollow(from, to, error, mode)
                                               : CopyFileNoFollow(from, to, error, mode);
        if (!ok)
            return false;
    }
    const mode_t permissions = mode == CopyMode::Private ? mode_t{0700} : (info.st_mode & 0777);
    if (!SetModeWhereKept(folder.fd, permissions))
        return SystemFail(error, target);
    return true;
}

int OpenFolderForOwner(int parentFd, const QByteArray& name, unsigned int* modeBefore)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name.constData(), flags);
    struct stat info {};
    if (fd < 0) {
        // A folder of the owner's that they may not even read: its mode is changed by name, never
        // through a link (a link is no folder, so the look below refuses it).
        if (errno != EACCES)
            return -1;
        if (::fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid()) {
            errno = EACCES;
            return -1;
        }
        const mode_t opened = (info.st_mode & 07777) | S_IRWXU;
        if (::fchmodat(parentFd, name.constData(), opened, AT_SYMLINK_NOFOLLOW) != 0
            && !((errno == EOPNOTSUPP || errno == ENOTSUP) && ::fchmodat(parentFd, name.constData(), opened, 0) == 0))
            return -1;
        if (modeBefore)
            *modeBefore = info.st_mode & 07777;
        return ::openat(parentFd, name.constData(), flags);
    }
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (modeBefore)
        *modeBefore = info.st_mode & 07777;
    if ((info.st_mode & S_IRWXU) != S_IRWXU && info.st_uid == ::geteuid()
        && ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

QString ResolvedPathKeepName(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = info.absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedFolder = canonicalFolder.isEmpty() ? folder : canonicalFolder;
    const QString name = info.fileName();
    if (name.isEmpty())
        return resolvedFolder; // the root
    return WithTrailingSlash(resolvedFolder) + name;
}

bool IsSameOrInsideResolved(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(cleanFolder).canonicalFilePath();
    const QString resolvedFolder = canonical.isEmpty() ? cleanFolder : canonical;
    const QString resolvedPath = ResolvedPathKeepName(path);
    if (resolvedFolder == QLatin1String("/"))
        return true;
    return resolvedPath == resolvedFolder || resolvedPath.startsWith(resolvedFolder + u'/');
}

QString FreeScratchPath(const QString& folder, const QString& suffix)
{
    const QString base = WithTrailingSlash(folder) + QStringLiteral(".tuckin-");
    for (;;) {
        const QString path = base + QString::number(QRandomGenerator::global()->generate64(), 36) + suffix;
        if (!ExistsNoFollow(path))
            return path;
    }
}

bool ExchangePaths(const QString& pathA, const QString& pathB, QString* error)
{
    const QByteArray a = QFile::encodeName(pathA);
    const QByteArray b = QFile::encodeName(pathB);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return SystemFail(error, pathA);
    // A file system without exchange: through a third name, so each step is one rename.
    const QString parked = FreeScratchPath(QFileInfo(pathA).absolutePath(), QStringLiteral(".swap"));
    const QByteArray c = QFile::encodeName(parked);
    if (::rename(a.constData(), c.constData()) != 0)
        return SystemFail(error, pathA);
    if (::rename(b.constData(), a.constData()) != 0) {
        const bool result = SystemFail(error, pathB);
        ::rename(c.constData(), a.constData());
        return result;
    }
    if (::rename(c.constData(), b.constData()) != 0)
        return SystemFail(error, pathB);
    return true;
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: looked at first, so only a race can still replace.
        if (ExistsNoFollow(to)) {
            errno = EEXIST;
            return SystemFail(error, to);
        }
        if (::rename(a.constData(), b.constData()) == 0)
            return true;
    }
    return SystemFail(error, to);
}

bool ExistsNoFollow(const QString& path)
{
    struct stat info {};
    return LinkStat(path, &info);
}

bool IsFolderNoFollow(const QString& path)
{
    struct stat info {};
    return LinkStat(path, &info) && S_ISDIR(info.st_mode);
}
