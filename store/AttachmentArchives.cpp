#include "store/AttachmentArchives.h"

#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace {

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The path and the system's reason for the last failed call.
bool SystemFail(QString* error, const QString& path)
{
    return Fail(error, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

QString ZipError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

bool LinkStat(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return LinkStat(path, &info) && S_ISREG(info.st_mode);
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value = -1)
        : fd(value)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
};

// A zip file with no entries: only the end-of-central-directory record (signature, then counts,
// sizes, offsets and comment length, all zero). The zip library writes no file at all for an
// archive it has nothing to put in.
QByteArray EmptyZip()
{
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

bool WriteAllTo(int fd, const char* data, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

// Writes the archive under a scratch name beside its place and renames it over that place in
// one step, so an older archive stays whole until the new one is complete.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const QString& path)
        : m_path(path)
        , m_temporary(FreeScratchPath(QFileInfo(path).absolutePath(), QStringLiteral(".zip")))
    {
        int code = 0;
        m_archive = zip_open(QFile::encodeName(m_temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_archive) {
            zip_error_t zipError;
            zip_error_init_with_code(&zipError, code);
            m_error = QString::fromUtf8(zip_error_strerror(&zipError));
            zip_error_fini(&zipError);
        }
    }
    ~ArchiveWriter()
    {
        if (m_archive)
            zip_discard(m_archive);
        ::unlink(QFile::encodeName(m_temporary).constData());
    }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool ok() const { return m_archive != nullptr && m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    bool AddFile(const QString& source, const QString& entryName)
    {
        // The zip library reads the file only when the archive is closed: a pipe or a link would
        // be followed then.
        struct stat info {};
        if (!LinkStat(source, &info) || !S_ISREG(info.st_mode)) {
            m_error = QStringLiteral("%1: not a regular file").arg(source);
            return false;
        }
        zip_source_t* data = zip_source_file(m_archive, QFile::encodeName(source).constData(), 0, -1);
        if (!data)
            return Failed();
        const zip_int64_t index = zip_file_add(m_archive, entryName.toUtf8().constData(), data,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(data);
            return Failed();
        }
        return (zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) == 0
                && SetMode(index, info.st_mode))
            || Failed();
    }
    bool AddFolder(const QString& entryName, mode_t mode)
    {
        const zip_int64_t index = zip_dir_add(m_archive, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        return (index >= 0 && SetMode(index, mode)) || Failed();
    }
    bool Finish()
    {
        const QByteArray temporary = QFile::encodeName(m_temporary);
        if (zip_get_num_entries(m_archive, 0) == 0) {
            zip_discard(m_archive);
            m_archive = nullptr;
            const QByteArray empty = EmptyZip();
            Descriptor out(::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (out.fd < 0 || !WriteAllTo(out.fd, empty.constData(), empty.size()))
                return SystemFailed(m_temporary);
        } else {
            if (zip_close(m_archive) != 0)
                return Failed();
            m_archive = nullptr;
        }
        // On the disk before it takes the old archive's place: a crash leaves one or the other.
        Descriptor written(::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (written.fd < 0 || ::fchmod(written.fd, 0600) != 0 || ::fsync(written.fd) != 0)
            return SystemFailed(m_temporary);
        if (::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
            return SystemFailed(m_path);
        return true;
    }

private:
    // Each entry carries its Unix mode (the zip library would give a folder 0777), so what comes
    // out of the archive has the permissions of what went in.
    bool SetMode(zip_int64_t index, mode_t mode)
    {
        const zip_uint32_t attributes = static_cast<zip_uint32_t>((mode & S_IFMT) | (mode & 0777)) << 16;
        return zip_file_set_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                attributes)
            == 0;
    }
    bool Failed()
    {
        m_error = ZipError(m_archive);
        return false;
    }
    bool SystemFailed(const QString& path)
    {
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    QString m_path;
    QString m_temporary;
    zip_t* m_archive = nullptr;
    QString m_error;
};

// Adds the folder's contents below prefix, deepest last; links and whatever is no regular file
// or folder are left out.
bool AddTree(ArchiveWriter& writer, const QString& folder, const QString& prefix)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        struct stat info {};
        if (!LinkStat(path, &info))
            continue;
        const QString name = prefix + entry.fileName();
        if (S_ISDIR(info.st_mode)) {
            if (!writer.AddFolder(name + QLatin1Char('/'), info.st_mode)
                || !AddTree(writer, path, name + QLatin1Char('/')))
                return false;
        } else if (S_ISREG(info.st_mode) && !writer.AddFile(path, name)) {
            return false;
        }
    }
    return true;
}

struct ArchiveReader {
    zip_t* archive = nullptr;
    ~ArchiveReader()
    {
        if (archive)
            zip_discard(archive);
    }
};

// The entry's parts below the destination; empty for a name that would leave it.
QStringList SafeParts(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts;
}

// Opens the folder called name in the open folder parent, making it (0700) when missing. A link
// standing there is replaced by a new folder: following it would put the archive's files
// wherever it points. created says whether it was made here, mode what mode it had; a folder
// its owner may not write is opened to them for the unpack (its mode is set again at the end).
Descriptor OpenChildFolder(int parent, const QByteArray& name, bool* created = nullptr, mode_t* mode = nullptr)
{
    bool made = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdirat(parent, name.constData(), 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            return Descriptor();
        unsigned int before = 0;
        Descriptor folder(OpenFolderForOwner(parent, name, &before));
        if (folder.fd >= 0) {
            if (created)
                *created = made;
            if (mode)
                *mode = before;
            return folder;
        }
        if (errno != ELOOP && errno != ENOTDIR)
            return Descriptor();
        struct stat info {};
        if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Descriptor();
        if (!S_ISLNK(info.st_mode)) {
            errno = ENOTDIR;
            return Descriptor();
        }
        if (::unlinkat(parent, name.constData(), 0) != 0)
            return Descriptor();
    }
    errno = ELOOP;
    return Descriptor();
}

// Creates or truncates the file called name in the open folder parent (0600 while it is
// written), replacing a link that stands there instead of writing through it, and a read-only
// file of the user's instead of failing on it.
Descriptor OpenChildFile(int parent, const QByteArray& name)
{
    struct stat info {};
    const bool stood = ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (stood && S_ISLNK(info.st_mode) && ::unlinkat(parent, name.constData(), 0) != 0)
        return Descriptor();
    Descriptor file(
        ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0 && errno == EACCES && stood && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && ::unlinkat(parent, name.constData(), 0) == 0)
        file = Descriptor(
            ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd >= 0 && ::fchmod(file.fd, 0600) != 0)
        return Descriptor();
    return file;
}

// The mode an entry comes out with: what the archive carries (a Unix host's mode), else the
// user's default for a new file or folder; either way within the user's umask, as unpacking
// tools give a user, and without set-id or sticky bits. (Archives of earlier versions say 0777
// for every folder, the zip library's default.)
mode_t EntryMode(zip_uint8_t system, zip_uint32_t attributes, bool folder)
{
    const auto userMask = static_cast<mode_t>(UserUmask());
    const mode_t carried = (attributes >> 16) & 0777;
    if (system == ZIP_OPSYS_UNIX && carried != 0)
        return carried & ~userMask;
    return (folder ? 0777 : 0666) & ~userMask;
}

} // namespace

bool ZipFileAs(const QString& file, const QString& entryName, const QString& archive, QString* error)
{
    if (!IsRegularFile(file))
        return Fail(error, QStringLiteral("not a file: %1").arg(file));
    ArchiveWriter writer(archive);
    if (!writer.ok() || !writer.AddFile(file, entryName) || !writer.Finish())
        return Fail(error, writer.error());
    return true;
}

bool ZipAndRemoveFile(const QString& path, QString* error)
{
    const QFileInfo file(path);
    const QString archive = file.absolutePath() + QLatin1Char('/') + file.fileName() + QLatin1String(kFileArchiveSuffix);
    if (!ZipFileAs(path, file.fileName(), archive, error))
        return false;
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return SystemFail(error, QStringLiteral("cannot delete %1").arg(path));
    return true;
}

bool PackFolderAs(const QString& folder, const QString& archive, QString* error)
{
    struct stat info {};
    if (!LinkStat(folder, &info) || !S_ISDIR(info.st_mode))
        return Fail(error, QStringLiteral("not a folder: %1").arg(folder));
    ArchiveWriter writer(archive);
    if (!writer.ok() || !AddTree(writer, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), QString())
        || !writer.Finish())
        return Fail(error, writer.error());
    return true;
}

bool PackFolder(const QString& folder, QString* error)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return PackFolderAs(clean, clean + QLatin1String(kFolderArchiveSuffix), error) && ClearFolder(clean, true, error);
}

bool UnpackArchive(const QString& archivePath, const QString& destinationFolder, QString* error)
{
    ArchiveReader reader;
    int code = 0;
    reader.archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!reader.archive)
        return Fail(error, QStringLiteral("cannot open the archive %1").arg(archivePath));
    const QString destination = QDir::cleanPath(QFileInfo(destinationFolder).absoluteFilePath());

    // Every entry is checked before anything is written.
    struct Target {
        zip_uint64_t index;
        QStringList parts;
        bool folder;
        mode_t mode;
    };
    const zip_int64_t count = zip_get_num_entries(reader.archive, 0);
    std::vector<Target> targets;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(reader.archive, index, ZIP_FL_ENC_GUESS);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(reader.archive, index, 0, &system, &attributes);
        const bool link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
        const QStringList parts = SafeParts(name);
        if (link || parts.isEmpty())
            return Fail(error, QStringLiteral("the archive %1 holds an entry that would be written outside its folder: %2")
                                   .arg(archivePath, name));
        const bool folder = name.endsWith(u'/');
        targets.push_back({index, parts, folder, EntryMode(system, attributes, folder)});
    }

    // The destination's own folder is the program's; the destination itself and everything
    // below it are opened one name at a time without following links.
    const QFileInfo destinationInfo(destination);
    const QString parentPath = destinationInfo.absolutePath();
    QDir().mkpath(parentPath);
    const Descriptor parent(::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return SystemFail(error, parentPath);
    // Folders get their modes once everything is written (a read-only one is filled first): the
    // archive's for its folder entries, the user's default for those made for them, and the mode
    // they had for those that stood there. Keyed by the path below the destination.
    const mode_t defaultFolderMode = 0777 & ~static_cast<mode_t>(UserUmask());
    std::map<QString, std::pair<qsizetype, mode_t>> folderModes;
    const auto noteFolder = [&](const QStringList& parts, bool created, mode_t mode) {
        folderModes.try_emplace(parts.join(u'/'), parts.size(), created ? defaultFolderMode : mode);
    };
    bool rootCreated = false;
    mode_t rootMode = 0;
    const Descriptor root = destinationInfo.fileName().isEmpty()
        ? Descriptor(::dup(parent.fd))
        : OpenChildFolder(parent.fd, QFile::encodeName(destinationInfo.fileName()), &rootCreated, &rootMode);
    if (root.fd < 0)
        return SystemFail(error, destination);
    if (!destinationInfo.fileName().isEmpty())
        noteFolder({}, rootCreated, rootMode);

    for (const Target& target : targets) {
        const QString shown = destination + u'/' + target.parts.join(u'/');
        Descriptor folder(::dup(root.fd));
        const qsizetype folders = target.folder ? target.parts.size() : target.parts.size() - 1;
        for (qsizetype i = 0; i < folders && folder.fd >= 0; ++i) {
            bool created = false;
            mode_t mode = 0;
            folder = OpenChildFolder(folder.fd, QFile::encodeName(target.parts[i]), &created, &mode);
            if (folder.fd >= 0)
                noteFolder(target.parts.first(i + 1), created, mode);
        }
        if (folder.fd < 0)
            return SystemFail(error, shown);
        if (target.folder) {
            folderModes[target.parts.join(u'/')] = {target.parts.size(), target.mode};
            continue;
        }
        const Descriptor out = OpenChildFile(folder.fd, QFile::encodeName(target.parts.last()));
        if (out.fd < 0)
            return SystemFail(error, shown);
        zip_file_t* entry = zip_fopen_index(reader.archive, target.index, 0);
        if (!entry)
            return Fail(error, ZipError(reader.archive));
        char buffer[64 * 1024];
        zip_int64_t read = 0;
        while ((read = zip_fread(entry, buffer, sizeof buffer)) > 0) {
            if (!WriteAllTo(out.fd, buffer, static_cast<qsizetype>(read))) {
                zip_fclose(entry);
                return SystemFail(error, shown);
            }
        }
        zip_fclose(entry);
        if (read < 0)
            return Fail(error, QStringLiteral("the archive %1 is damaged").arg(archivePath));
        if (::fchmod(out.fd, target.mode) != 0)
            return SystemFail(error, shown);
    }

    // Deepest first: a folder closed to its owner is reached no more.
    std::vector<std::pair<QString, std::pair<qsizetype, mode_t>>> ordered(folderModes.begin(), folderModes.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    for (const auto& [path, depthAndMode] : ordered) {
        const QStringList parts = path.isEmpty() ? QStringList() : path.split(u'/');
        Descriptor folder(::dup(root.fd));
        for (qsizetype i = 0; i < parts.size() && folder.fd >= 0; ++i)
            folder = Descriptor(
                ::openat(folder.fd, QFile::encodeName(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that already has its mode is left alone (it may not be the user's to change).
        struct stat info {};
        if (folder.fd < 0 || ::fstat(folder.fd, &info) != 0
            || ((info.st_mode & 07777) != depthAndMode.second && ::fchmod(folder.fd, depthAndMode.second) != 0))
            return SystemFail(error, path.isEmpty() ? destination : destination + u'/' + path);
    }
    return true;
}

bool IsPlainCaption(const QString& caption)
{
    return !caption.isEmpty() && !caption.contains(u'/') && caption != QLatin1String(".")
        && caption != QLatin1String("..") && !caption.contains(QChar(0));
}

QStringList StoredForms(const QString& name)
{
    return {name, name + QLatin1String(kFileArchiveSuffix), name + QLatin1String(kFolderArchiveSuffix)};
}

QSet<QString> HeldStoredNames(const ItemTable& table)
{
    QSet<QString> held;
    for (const ClipboardItem& item : table.Rows()) {
        if (!IsFileItem(item.ContentType) && !IsFolderItem(item.ContentType))
            continue;
        for (const QString& form : StoredForms(item.Caption))
            held.insert(form);
    }
    return held;
}

bool StoredNameIsFree(const QString& workingFolder, const QSet<QString>& held, const QString& name)
{
    if (!IsPlainCaption(name))
        return false;
    const QString folder = WithTrailingSlash(workingFolder);
    for (const QString& form : StoredForms(name)) {
        if (held.contains(form) || ExistsNoFollow(folder + form))
            return false;
    }
    return true;
}

bool DeleteItemFiles(int contentType, const QString& caption, const QString& workingFolder, bool zipFolder,
                     QString* error)
{
    // Only file, picture and folder items own a stored copy; an unknown code owns nothing.
    const bool folder = IsFolderItem(contentType);
    if (!IsPlainCaption(caption) || (!folder && !IsFileItem(contentType)))
        return true;
    const QString base = WithTrailingSlash(workingFolder) + caption;
    const QString archive = base + QLatin1String(folder ? kFolderArchiveSuffix : kFileArchiveSuffix);
    if (zipFolder && ExistsNoFollow(archive)) {
        if (::unlink(QFile::encodeName(archive).constData()) != 0)
            return SystemFail(error, QStringLiteral("cannot delete %1").arg(archive));
        return true;
    }
    struct stat info {};
    if (!LinkStat(base, &info))
        return true;
    if (folder && S_ISDIR(info.st_mode))
        return ClearFolder(base, true, error);
    if (!folder && !S_ISDIR(info.st_mode) && ::unlink(QFile::encodeName(base).constData()) != 0)
        return SystemFail(error, QStringLiteral("cannot delete %1").arg(base));
    return true;
}
