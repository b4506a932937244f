#include "capture/PictureCapture.h"

#include "capture/ItemCapture.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kPictureArchive = QStringLiteral("-File.zip");
// Stored pictures are unpacked here for the comparison, apart from the candidate.
const QString kCompareScratch = QStringLiteral("compare/");

bool HasPngExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) && name.size() > 4;
}

QString PictureName(int number)
{
    return QStringLiteral("image%1.png").arg(number);
}

} // namespace

QByteArray EncodePng(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage converted = picture.convertToFormat(format);
    // A bare copy of the pixels: text keys and resolution of the source are left behind.
    const QImage bare = QImage(converted.constBits(), converted.width(), converted.height(),
                               converted.bytesPerLine(), format)
                            .copy();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bare.save(&buffer, "PNG"))
        return {};
    return bytes;
}

PictureCapture::PictureCapture(ItemTable& table, const SettingsStore& settings, const AppFolders& folders,
                               ItemCapture& capture, TypeImageList& typeImages, ShellIcons* icons)
    : m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_capture(capture)
    , m_typeImages(typeImages)
    , m_icons(icons)
{
}

QString PictureCapture::WriteCandidate(const QByteArray& png)
{
    QDir().mkpath(m_folders.tempFolder);
    const QString first = m_folders.tempFolder + QStringLiteral("newimage.png");
    const QString candidate = ExistsNoFollow(first) ? m_folders.tempFolder + QStringLiteral("theimage.png") : first;
    QString error;
    if (!WriteFileAtomically(candidate, png, &error))
        throw CaptureError(error);
    return candidate;
}

bool PictureCapture::FindSamePicture(const QByteArray& png)
{
    const QString candidate = WriteCandidate(png);
    const bool zipFolder = m_settings.Bool(SettingKeys::ZipFolder);
    const QString scratch = m_folders.tempFolder + kCompareScratch;
    const auto candidateSize = static_cast<qint64>(png.size());

    QString match;
    const QFileInfoList entries =
        QDir(m_folders.workingFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isSymLink())
            continue;
        if (zipFolder) {
            if (!name.endsWith(kPictureArchive) || !HasPngExtension(name.chopped(kPictureArchive.size())))
                continue;
            ClearFolder(scratch, true);
            QString error;
            if (!UnpackArchive(entry.absoluteFilePath(), scratch, &error))
                throw CaptureError(error);
            const QFileInfoList unpacked = QDir(scratch).entryInfoList(QDir::Files, QDir::Name);
            if (!unpacked.isEmpty() && unpacked.first().size() == candidateSize
                && SameFileContent(unpacked.first().absoluteFilePath(), candidate)) {
                match = name.chopped(kPictureArchive.size());
                break;
            }
        } else {
            // The size tells most pictures apart without reading them.
            if (HasPngExtension(name) && entry.size() == candidateSize
                && SameFileContent(entry.absoluteFilePath(), candidate)) {
                match = name;
                break;
            }
        }
    }
    if (zipFolder)
        ClearFolder(scratch, true);
    if (match.isEmpty())
        return false;
    const int rows = m_table.RowCount();
    for (int row = 0; row < rows; ++row) {
        if (m_table.Row(row).Caption == match) {
            m_table.SetCurrentRow(row);
            return true;
        }
    }
    return false;
}

void PictureCapture::AddPictureItem(const QImage& picture)
{
    const QByteArray png = EncodePng(picture);
    if (png.isEmpty())
        throw CaptureError(QStringLiteral("The picture on the clipboard cannot be read"));
    if (FindSamePicture(png))
        return;

    // A number still held by a picture or a picture archive is never taken again.
    int number = 1;
    while (ExistsNoFollow(m_folders.workingFolder + PictureName(number))
           || ExistsNoFollow(m_folders.workingFolder + PictureName(number) + kPictureArchive))
        ++number;
    const QString name = PictureName(number);
    const QString stored = m_folders.workingFolder + name;
    QString error;
    if (!WriteFileAtomically(stored, png, &error))
        throw CaptureError(error);

    const int code = AddTypeImage(stored, m_typeImages, m_icons);
    QString storedPath;
    if (m_settings.Bool(SettingKeys::ZipFolder)) {
        storedPath = m_folders.tempFolder + name;
        QFile::remove(storedPath);
        if (!CopyFileNoFollow(stored, storedPath, &error) || !ZipAndRemoveFile(stored, &error))
            throw CaptureError(error);
    }
    m_capture.AddItem(name, code, storedPath, true);
}
