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
#include <QSet>

#include <unistd.h>

namespace {

const QString kPictureArchive = QLatin1String(kFileArchiveSuffix);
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

bool IsOpaque(const QImage& argb32)
{
    for (int y = 0; y < argb32.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb32.constScanLine(y));
        for (int x = 0; x < argb32.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray EncodePng(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage converted = picture.convertToFormat(format);
    // One program offers a picture with an alpha channel, another the same pixels without one:
    // an alpha channel that hides nothing is dropped, so both give the same bytes.
    if (format == QImage::Format_ARGB32 && IsOpaque(converted)) {
        format = QImage::Format_RGB32;
        converted = converted.convertToFormat(format);
    }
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

bool PictureCapture::AddPictureItem(const QImage& picture)
{
    const QByteArray png = EncodePng(picture);
    if (png.isEmpty())
        throw CaptureError(QStringLiteral("The picture on the clipboard cannot be read"));
    if (FindSamePicture(png))
        return true;

    // A number is taken only when its name is free in every stored form (a picture, a file or
    // folder archive) and no item holds it, even one whose copy is missing: a picture never
    // writes over another item's copy.
    const QSet<QString> held = HeldStoredNames(m_table);
    int number = 1;
    while (!StoredNameIsFree(m_folders.workingFolder, held, PictureName(number)))
        ++number;
    const QString name = PictureName(number);
    QString error;
    QString storedPath;
    int code = 0;
    if (m_settings.Bool(SettingKeys::ZipFolder)) {
        // The picture is written beside the other scratch files and packed from there, so no
        // plain copy ever stands in the working folder.
        QDir().mkpath(m_folders.tempFolder);
        storedPath = m_folders.tempFolder + name;
        ::unlink(QFile::encodeName(storedPath).constData()); // a leftover link is never written through
        if (!WriteFileAtomically(storedPath, png, &error, true))
            throw CaptureError(error);
        code = AddTypeImage(storedPath, m_typeImages, m_icons);
        if (!ZipFileAs(storedPath, name, m_folders.workingFolder + name + kPictureArchive, &error))
            throw CaptureError(error);
    } else {
        const QString stored = m_folders.workingFolder + name;
        if (!WriteFileAtomically(stored, png, &error, true))
            throw CaptureError(error);
        code = AddTypeImage(stored, m_typeImages, m_icons);
    }
    return m_capture.AddItem(name, code, storedPath, true);
}
