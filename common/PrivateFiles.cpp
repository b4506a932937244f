#include "common/PrivateFiles.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Until main() says otherwise, the usual desktop default.
mode_t g_userUmask = 022;

// The owner keeps what it had; the group and others lose everything. A folder must stay
// searchable by its owner to be of use, so it becomes 0700 whatever it was.
mode_t PrivateMode(mode_t mode)
{
    return S_ISDIR(mode) ? mode_t(0700) : mode_t(mode & 0700);
}

// Changes the mode of a directory entry that fstatat found not to be a link. The no-follow form
// closes the gap between that check and the change; where the C library cannot offer it, the
// entry is inside a folder that is already private, so nobody else can swap it for a link.
bool ChangeModeAt(int folderFd, const char* name, mode_t mode)
{
    if (::fchmodat(folderFd, name, mode, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOTSUP)
        return false;
    return ::fchmodat(folderFd, name, mode, 0) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Makes every entry below the open folder private, down to levels below it; the folder itself
// already is. Deeper trees than kWholeTree are not walked: no folder the program makes is nested
// that far, and every level holds a descriptor open.
bool TightenContents(int folderFd, int levels)
{
    if (levels <= 0)
        return true;
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return false;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != me)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const Descriptor child(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) {
                ok = false;
                continue;
            }
            // Closed first, then entered: nobody else can add or swap entries while they are walked.
            if ((info.st_mode & 07777) != 0700 && ::fchmod(child.get(), 0700) != 0)
                ok = false;
            ok = TightenContents(child.get(), levels - 1) && ok;
        } else if (S_ISREG(info.st_mode)) {
            const mode_t wanted = PrivateMode(info.st_mode);
            if ((info.st_mode & 07777) != wanted && !ChangeModeAt(folderFd, name, wanted))
                ok = false;
        }
    }
    ::closedir(listing);
    return ok;
}

// True when the folder is "/", the user's home folder or one of its parents.
bool HoldsTheHomeFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (canonical.isEmpty() || canonical == QLatin1String("/"))
        return true;
    return !home.isEmpty() && (home == canonical || home.startsWith(canonical + QLatin1Char('/')));
}

// True when the folder (followed, if a link) grants the group or others any permission.
bool LetsOthersIn(const QString& folder)
{
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_mode & 077) != 0;
}

} // namespace

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error)
{
    return WriteFileAtomically(path, bytes, error, true);
}

bool MakePrivateFolder(const QString& folder, QString* error)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const auto fail = [error](const QString& path, int reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(reason)));
        return false;
    };
    // Each missing level is made here, parents first: the folder itself 0700, the parents as the
    // user's umask has it (the program's own umask would close them).
    qsizetype from = 1;
    while (from <= clean.size()) {
        qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            slash = clean.size();
        const QByteArray level = QFile::encodeName(clean.left(slash));
        if (::mkdir(level.constData(), 0700) == 0) {
            if (slash < clean.size() && ::chmod(level.constData(), 0777 & ~g_userUmask) != 0)
                return fail(clean.left(slash), errno);
        } else if (errno != EEXIST) {
            return fail(clean.left(slash), errno);
        }
        from = slash + 1;
    }
    // Something else (a file) may stand at a name on the way.
    struct stat info {};
    if (::stat(QFile::encodeName(clean).constData(), &info) != 0)
        return fail(clean, errno);
    if (!S_ISDIR(info.st_mode))
        return fail(clean, ENOTDIR);
    return true;
}

bool MakePathPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return true;
    const mode_t wanted = PrivateMode(info.st_mode);
    if ((info.st_mode & 07777) == wanted)
        return true;
    return ChangeModeAt(AT_FDCWD, name.constData(), wanted);
}

bool MakeTreePrivate(const QString& folder, int levels)
{
    if (HoldsTheHomeFolder(folder))
        return true;
    // The folder itself may be reached through a link the user made; nothing below it is.
    const Descriptor root(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return errno == ENOENT;
    struct stat info {};
    if (::fstat(root.get(), &info) != 0)
        return false;
    if (info.st_uid != ::geteuid())
        return true;
    bool ok = (info.st_mode & 07777) == 0700 || ::fchmod(root.get(), 0700) == 0;
    return TightenContents(root.get(), std::min(levels, kWholeTree)) && ok;
}

QStringList FoldersOpenToOthers(const AppFolders& folders)
{
    QStringList open;
    const QString home = QDir::cleanPath(folders.appHome);
    const bool homeOpen = LetsOthersIn(home);
    if (homeOpen)
        open << home;
    // Inside a closed app home, nobody else reaches the working folder whatever its own mode.
    const QString working = QDir::cleanPath(folders.workingFolder);
    if (working != home && (homeOpen || !IsSameOrInsideResolved(working, home)) && LetsOthersIn(working))
        open << working;
    return open;
}

QString OpenFoldersNotice(const AppFolders& folders)
{
    const QStringList open = FoldersOpenToOthers(folders);
    // Told once, not at every start: the folders told are noted in the app home, and only one
    // that was not told before (or is open again after being closed) brings the notice back.
    const QString note = WithTrailingSlash(folders.appHome) + QLatin1String(kOpenFoldersToldName);
    if (open.isEmpty()) {
        QFile::remove(note);
        return {};
    }
    QStringList told;
    QFile noted(note);
    if (noted.open(QIODevice::ReadOnly))
        told = QString::fromUtf8(noted.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    noted.close();
    const bool news = std::any_of(open.begin(), open.end(), [&](const QString& folder) { return !told.contains(folder); });
    if (told != open)
        WriteFileAtomically(note, open.join(QLatin1Char('\n')).toUtf8() + '\n', nullptr, true);
    if (!news)
        return {};
    return Translate(QStringLiteral("Other users can open these folders, where Tuck.in keeps copies of what you copy:"))
        + QLatin1Char('\n') + open.join(QLatin1Char('\n')) + QLatin1Char('\n')
        + Translate(QStringLiteral("Tuck.in leaves their permissions as they are. To keep other users out, "
                                   "run chmod go-rwx on them."));
}

void RememberUserUmask(unsigned int mask)
{
    g_userUmask = static_cast<mode_t>(mask) & 0777;
}

bool GiveUserFileMode(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0666 & ~g_userUmask) == 0;
}

unsigned int UserUmask()
{
    return g_userUmask;
}
