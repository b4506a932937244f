#include "store/AttachmentArchives.h"

#include "common/FileUtils.h"
#include "store/ItemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QString ZipError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

bool IsLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Writes the archive next to its final name and moves it into place, so an older archive stays
// whole until the new one is complete.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const QString& path)
        : m_path(path)
        , m_temporary(path + QStringLiteral(".part"))
    {
        int code = 0;
        QFile::remove(m_temporary);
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
        QFile::remove(m_temporary);
    }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool ok() const { return m_archive != nullptr && m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    bool AddFile(const QString& source, const QString& entryName)
    {
        zip_source_t* data = zip_source_file(m_archive, QFile::encodeName(source).constData(), 0, -1);
        if (!data)
            return Failed();
        const zip_int64_t index = zip_file_add(m_archive, entryName.toUtf8().constData(), data,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(data);
            return Failed();
        }
        return zip_set_file_compression(m_archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) == 0 || Failed();
    }
    bool AddFolder(const QString& entryName)
    {
        return zip_dir_add(m_archive, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0 || Failed();
    }
    bool Finish()
    {
        if (zip_close(m_archive) != 0)
            return Failed();
        m_archive = nullptr;
        QFile::remove(m_path);
        if (!QFile::rename(m_temporary, m_path)) {
            m_error = QStringLiteral("cannot move the archive into place: %1").arg(m_path);
            return false;
        }
        return true;
    }

private:
    bool Failed()
    {
        m_error = ZipError(m_archive);
        return false;
    }

    QString m_path;
    QString m_temporary;
    zip_t* m_archive = nullptr;
    QString m_error;
};

// Adds the folder's contents below prefix, deepest last; links are left out.
bool AddTree(ArchiveWriter& writer, const QString& folder, const QString& prefix)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (IsLink(path))
            continue;
        const QString name = prefix + entry.fileName();
        if (entry.isDir()) {
            if (!writer.AddFolder(name + QLatin1Char('/')) || !AddTree(writer, path, name + QLatin1Char('/')))
                return false;
        } else if (!writer.AddFile(path, name)) {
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

// The entry's path below the destination; empty for a name that would leave it.
QString SafeTarget(const QString& destination, const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
    }
    const QString target = QDir::cleanPath(destination + QLatin1Char('/') + name);
    if (!target.startsWith(destination + QLatin1Char('/')))
        return {};
    return target;
}

} // namespace

bool ZipAndRemoveFile(const QString& path, QString* error)
{
    const QFileInfo file(path);
    if (!file.isFile() || IsLink(path))
        return Fail(error, QStringLiteral("not a file: %1").arg(path));
    ArchiveWriter writer(file.absolutePath() + QLatin1Char('/') + file.fileName() + QStringLiteral("-File.zip"));
    if (!writer.ok() || !writer.AddFile(path, file.fileName()) || !writer.Finish())
        return Fail(error, writer.error());
    if (!QFile::remove(path))
        return Fail(error, QStringLiteral("cannot delete %1").arg(path));
    return true;
}

bool PackFolder(const QString& folder, QString* error)
{
    const QFileInfo info(folder);
    if (!info.isDir() || IsLink(folder))
        return Fail(error, QStringLiteral("not a folder: %1").arg(folder));
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    ArchiveWriter writer(clean + QStringLiteral("-Folder.zip"));
    if (!writer.ok() || !AddTree(writer, clean, QString()) || !writer.Finish())
        return Fail(error, writer.error());
    return ClearFolder(clean, true, error);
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
    const zip_int64_t count = zip_get_num_entries(reader.archive, 0);
    std::vector<std::pair<zip_uint64_t, QString>> targets;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(reader.archive, index, ZIP_FL_ENC_GUESS);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(reader.archive, index, 0, &system, &attributes);
        const bool link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
        const QString target = SafeTarget(destination, name);
        if (link || target.isEmpty())
            return Fail(error, QStringLiteral("the archive %1 holds an entry that would be written outside its folder: %2")
                                   .arg(archivePath, name));
        targets.emplace_back(index, target);
    }

    QDir().mkpath(destination);
    for (const auto& [index, target] : targets) {
        const char* rawName = zip_get_name(reader.archive, index, ZIP_FL_ENC_GUESS);
        if (rawName && QByteArray(rawName).endsWith('/')) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t* entry = zip_fopen_index(reader.archive, index, 0);
        if (!entry)
            return Fail(error, ZipError(reader.archive));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            zip_fclose(entry);
            return Fail(error, out.errorString());
        }
        char buffer[64 * 1024];
        zip_int64_t read = 0;
        while ((read = zip_fread(entry, buffer, sizeof buffer)) > 0) {
            if (out.write(buffer, read) != read) {
                zip_fclose(entry);
                return Fail(error, out.errorString());
            }
        }
        zip_fclose(entry);
        if (read < 0)
            return Fail(error, QStringLiteral("the archive %1 is damaged").arg(archivePath));
    }
    return true;
}

bool IsPlainCaption(const QString& caption)
{
    return !caption.isEmpty() && !caption.contains(u'/') && caption != QLatin1String(".")
        && caption != QLatin1String("..") && !caption.contains(QChar(0));
}

bool DeleteItemFiles(int contentType, const QString& caption, const QString& workingFolder, bool zipFolder,
                     QString* error)
{
    if (!IsPlainCaption(caption) || IsTextLikeItem(contentType))
        return true;
    const QString base = WithTrailingSlash(workingFolder) + caption;
    const bool folder = IsFolderItem(contentType);
    const QString archive = base + (folder ? QStringLiteral("-Folder.zip") : QStringLiteral("-File.zip"));
    if (zipFolder && QFileInfo::exists(archive)) {
        if (!QFile::remove(archive))
            return Fail(error, QStringLiteral("cannot delete %1").arg(archive));
        return true;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(base).constData(), &info) != 0)
        return true;
    if (folder && S_ISDIR(info.st_mode))
        return ClearFolder(base, true, error);
    if (!folder && !S_ISDIR(info.st_mode) && !QFile::remove(base))
        return Fail(error, QStringLiteral("cannot delete %1").arg(base));
    return true;
}
