#include "browse/gallery/GalleryPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace {

constexpr std::array<const char*, 8> kExtensions = {".jpg", ".bmp", ".gif", ".jpeg", ".png", ".ico", ".wmf", ".emf"};

// Opens path for reading only when it is a plain file itself (not a link, not a pipe that would
// block the reader); -1 otherwise.
int OpenPlainFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool IsGalleryPicture(const QString& fileName)
{
    for (const char* extension : kExtensions) {
        if (fileName.endsWith(QLatin1String(extension), Qt::CaseSensitive))
            return true;
    }
    return false;
}

QStringList ListGalleryPictures(const QString& folder)
{
    QStringList pictures;
    if (folder.isEmpty())
        return pictures;
    // Without QDir::System, pipes, sockets and devices are not listed.
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !IsGalleryPicture(entry.fileName()))
            continue;
        pictures.append(entry.absoluteFilePath());
    }
    return pictures;
}

QImage ReadGalleryPicture(const QString& path, const QSize& bound)
{
    const int fd = OpenPlainFile(path);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const bool scale =
        bound.isValid() && size.isValid() && (size.width() > bound.width() || size.height() > bound.height());
    // Decoders that can (JPEG) then build the small picture directly; the others decode and
    // scale inside the reader, one full-size picture at a time.
    if (scale)
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (bound.isValid() && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
