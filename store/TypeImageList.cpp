#include "store/TypeImageList.h"

#include "common/FileUtils.h"
#include "platform/ShellIcons.h"
#include "store/AttachmentArchives.h"
#include "store/BuiltInTypeImages.h"
#include "store/ItemTable.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace {

// The indexes of the built-in pictures AddTypeImage answers with.
constexpr int kTextImage = 0;
constexpr int kDocumentImage = 1;
constexpr int kPictureImage = 3;

constexpr char kMagic[4] = {'T', 'K', 'I', 'C'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderSize = 8;
// Each record: PNG length and CRC-32 of the PNG, both big endian, then the PNG.
constexpr qsizetype kRecordHeadSize = 8;
// A 24 × 24 PNG is a few kilobytes at most: a longer length is damage, and must not make the
// reader trust it.
constexpr quint32 kLongestRecord = 64 * 1024;

constexpr qint64 kLargestPicturePixels = 100'000'000;
// Decoding at a few times the thumbnail's size is quick for big photos (JPEG scales while it
// decodes) and still leaves the smooth reduction enough pixels.
constexpr int kDecodeSide = 4 * TypeImageList::kSize;

// A file that cannot be read is set aside as this name + the date and time + ".stm".
constexpr char kUnreadableIconsBaseName[] = "Icons-unreadable-";

// Stored pictures are always made here, on a fresh canvas: none of the source's text, colour
// space or resolution comes along, so equal pixels encode to equal PNG bytes.
QImage Stretched(const QImage& picture)
{
    QImage canvas = NewTypeImageCanvas();
    const QImage scaled = picture.size() == canvas.size()
        ? picture
        : picture.scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, scaled);
    return canvas;
}

QByteArray Header()
{
    QByteArray header(kMagic, sizeof kMagic);
    header.resize(kHeaderSize);
    qToBigEndian<quint32>(kVersion, header.data() + sizeof kMagic);
    return header;
}

quint32 Crc32(const char* bytes, qsizetype length)
{
    return static_cast<quint32>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes), static_cast<z_size_t>(length)));
}

bool AppendRecord(QByteArray& out, const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        return false;
    std::array<char, kRecordHeadSize> head{};
    qToBigEndian<quint32>(static_cast<quint32>(png.size()), head.data());
    qToBigEndian<quint32>(Crc32(png.constData(), png.size()), head.data() + 4);
    out.append(head.data(), kRecordHeadSize);
    out.append(png);
    return true;
}

bool AppendRecords(QByteArray& out, const QList<QImage>& images, int from)
{
    for (qsizetype i = from; i < images.size(); ++i) {
        if (!AppendRecord(out, images[i]))
            return false;
    }
    return true;
}

// True when a whole record starts at the offset: its length stays within the file and the
// longest record, and its checksum matches its PNG.
bool IsWholeRecord(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || bytes.size() - offset < kRecordHeadSize)
        return false;
    const char* head = bytes.constData() + offset;
    const quint32 length = qFromBigEndian<quint32>(head);
    if (length > kLongestRecord || length > bytes.size() - offset - kRecordHeadSize)
        return false;
    return Crc32(head + kRecordHeadSize, length) == qFromBigEndian<quint32>(head + 4);
}

// The offset of the first whole record at or after from, found by the PNG signature each
// record's picture starts with; -1 when there is none.
qsizetype NextWholeRecord(const QByteArray& bytes, qsizetype from)
{
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    for (qsizetype at = bytes.indexOf(kPngSignature, from + kRecordHeadSize); at >= 0;
         at = bytes.indexOf(kPngSignature, at + 1)) {
        if (IsWholeRecord(bytes, at - kRecordHeadSize))
            return at - kRecordHeadSize;
    }
    return -1;
}

QImage ReadPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (static_cast<qint64>(size.width()) * size.height() > kLargestPicturePixels)
            return {};
        const QSize enough(std::min(size.width(), kDecodeSide), std::min(size.height(), kDecodeSide));
        if (enough != size)
            reader.setScaledSize(enough);
    }
    return reader.read();
}

bool IsPictureExtension(const QString& extension)
{
    // Only as written in lower case: other spellings get the desktop's icon instead.
    static const QStringList kExtensions = {
        QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".jpeg"),
        QStringLiteral(".png"), QStringLiteral(".ico"), QStringLiteral(".wmf"), QStringLiteral(".emf"),
    };
    return kExtensions.contains(extension, Qt::CaseSensitive);
}

bool IsRegularFileNoFollow(const QString& path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// The picture of a stored file made again: from its plain copy, else from the one file its
// archive holds (unpacked into a scratch folder of its own, removed afterwards); the kind's
// fallback when there is no copy or no picture can be made of it.
int RemadeTypeImage(const QString& caption, const QString& workingFolder, TypeImageList& list, ShellIcons* icons)
{
    const QFileInfo name(caption);
    const int fallback = IsPictureExtension(QLatin1Char('.') + name.suffix()) ? kPictureImage : kDocumentImage;
    if (!IsPlainCaption(caption))
        return fallback;
    const QString plain = workingFolder + caption;
    int result = fallback;
    if (IsRegularFileNoFollow(plain)) {
        result = AddTypeImage(plain, list, icons);
    } else if (const QString archive = StoredArchivePath(plain, false); IsRegularFileNoFollow(archive)) {
        const QString scratch = WithTrailingSlash(FreeScratchPath(workingFolder));
        if (QDir().mkdir(scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            if (UnpackArchive(archive, scratch) && IsRegularFileNoFollow(scratch + caption))
                result = AddTypeImage(scratch + caption, list, icons);
            ClearFolder(scratch, true);
        }
    }
    // A list that refused the picture still answers with an index inside it.
    return result >= 0 && result < list.Count() ? result : fallback;
}

} // namespace

TypeImageList::TypeImageList(QObject* parent)
    : QObject(parent)
    , m_images(BuiltInTypeImages())
{
}

QImage TypeImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images[index];
}

int TypeImageList::Append(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    m_images.append(Stretched(picture));
    const int index = Count() - 1;
    emit imageAppended(index);
    return index;
}

void TypeImageList::TruncateTo(int count)
{
    count = std::max(count, kBuiltInCount);
    if (count >= Count())
        return;
    m_images.resize(count);
    // Pictures only this list held leave the file as it is; dropping saved ones needs it whole.
    if (count < m_savedCount)
        m_fileNeedsRewrite = true;
    emit imagesReset();
}

void TypeImageList::ResetToBuiltIns()
{
    m_images = BuiltInTypeImages();
    m_savedCount = 0;
    m_savedBytes = 0;
    m_fileNeedsRewrite = false;
    emit imagesReset();
}

bool TypeImageList::LoadFromFile()
{
    QByteArray bytes;
    if (m_file.isEmpty() || !ReadWholeFile(m_file, &bytes))
        return false;
    if (bytes.size() < kHeaderSize || !bytes.startsWith(Header()))
        return false;

    const QList<QImage> builtIns = BuiltInTypeImages();
    QList<QImage> images;
    qsizetype offset = kHeaderSize;
    // Where the last whole picture ends, and how many damaged records came since: a damaged one
    // followed by whole ones keeps its index with a stand-in picture, so the items after it
    // keep theirs; damage with nothing whole after it is a torn tail and is dropped.
    qsizetype goodEnd = kHeaderSize;
    int damagedSince = 0;
    bool damaged = false;
    while (offset < bytes.size()) {
        const qsizetype left = bytes.size() - offset;
        if (left < kRecordHeadSize) {
            damaged = true;
            break;
        }
        const char* head = bytes.constData() + offset;
        const quint32 length = qFromBigEndian<quint32>(head);
        QImage picture;
        if (IsWholeRecord(bytes, offset))
            picture = QImage::fromData(QByteArrayView(head + kRecordHeadSize, static_cast<qsizetype>(length)), "PNG");
        if (!picture.isNull()) {
            for (; damagedSince > 0; --damagedSince) {
                const qsizetype index = images.size();
                images.append(index < kBuiltInCount ? builtIns[index] : builtIns[kDocumentImage]);
            }
            images.append(Stretched(picture));
            offset += kRecordHeadSize + length;
            goodEnd = offset;
            continue;
        }
        damaged = true;
        const qsizetype next = NextWholeRecord(bytes, offset + kRecordHeadSize);
        if (next < 0)
            break;
        // How many pictures the damaged stretch held: its lengths tell when they lead exactly to
        // the next whole record; a length that is damaged itself leaves one.
        int lost = 0;
        qsizetype at = offset;
        while (at < next && next - at >= kRecordHeadSize) {
            const quint32 stretch = qFromBigEndian<quint32>(bytes.constData() + at);
            if (stretch > next - at - kRecordHeadSize)
                break;
            at += kRecordHeadSize + stretch;
            ++lost;
        }
        damagedSince += at == next && lost > 0 ? lost : 1;
        offset = next;
    }
    if (images.isEmpty())
        return false;

    const int loaded = static_cast<int>(images.size());
    // Every item's kind must keep a picture: built-ins the file lost come back from the program.
    if (loaded < kBuiltInCount) {
        for (int i = loaded; i < kBuiltInCount; ++i)
            images.append(builtIns[i]);
        damaged = true;
    }
    m_images = std::move(images);
    m_savedCount = loaded;
    m_savedBytes = goodEnd;
    m_fileNeedsRewrite = damaged;
    emit imagesReset();
    return true;
}

bool TypeImageList::FileIsAsSaved() const
{
    const QFileInfo info(m_file);
    return info.isFile() && info.size() == m_savedBytes;
}

bool TypeImageList::AppendUnsavedToFile()
{
    QByteArray records;
    if (!AppendRecords(records, m_images, m_savedCount))
        return false;
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Killed half-way, the file ends in a torn record: the reader drops it and the next write
    // replaces the file whole.
    if (file.write(records) != records.size() || ::fsync(file.handle()) != 0) {
        file.resize(m_savedBytes);
        m_fileNeedsRewrite = true;
        return false;
    }
    m_savedCount = Count();
    m_savedBytes += records.size();
    return true;
}

bool TypeImageList::WritePending()
{
    if (m_file.isEmpty())
        return false;
    if (m_savedCount == Count() && !m_fileNeedsRewrite)
        return true;
    // The size check finds a file someone else replaced or extended since: appending to it would
    // bury the new records behind whatever it holds now.
    if (!m_fileNeedsRewrite && m_savedCount > 0 && m_savedCount < Count() && FileIsAsSaved())
        return AppendUnsavedToFile();
    return Rewrite();
}

bool TypeImageList::Rewrite()
{
    if (m_file.isEmpty())
        return false;
    QByteArray bytes = Header();
    if (!AppendRecords(bytes, m_images, 0))
        return false;
    // Through a temporary file renamed over the old one: a crash leaves one or the other.
    if (!WriteFileAtomically(m_file, bytes))
        return false;
    m_savedCount = Count();
    m_savedBytes = bytes.size();
    m_fileNeedsRewrite = false;
    return true;
}

int AddTypeImage(const QString& path, TypeImageList& list, ShellIcons* icons)
{
    if (path.isEmpty())
        return kTextImage;
    int result = kDocumentImage;
    try {
        const QFileInfo info(path);
        const QString suffix = info.suffix();
        const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
        // isFile follows a symbolic link: a link to a picture shows that picture.
        const bool isFile = info.isFile();
        QImage picture;
        if (isFile && IsPictureExtension(extension)) {
            result = kPictureImage;
            picture = ReadPicture(path);
        } else if (icons) {
            if (isFile)
                picture = icons->IconForFile(path);
            if (picture.isNull())
                picture = icons->IconForExtension(extension);
        }
        const int index = list.Append(picture);
        if (index >= 0)
            result = index;
        // A list that cannot be written stays unsaved; the next capture tries again.
        if (!list.File().isEmpty())
            list.WritePending();
    } catch (const std::exception&) {
    } catch (...) {
    }
    return result;
}

void LoadTypeImages(TypeImageList& list, const QString& iconsFile)
{
    list.SetFile(iconsFile);
    if (list.LoadFromFile())
        return;
    list.ResetToBuiltIns();
    const QFileInfo info(iconsFile);
    if (info.exists() || info.isSymLink()) {
        // A file this program cannot read may still be worth something to whoever looks at it:
        // kept beside under a name of its own, stamped with the time it was set aside, so a
        // later damaged file never replaces one set aside before.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString base = info.absolutePath() + QLatin1Char('/') + QLatin1String(kUnreadableIconsBaseName) + stamp;
        bool setAside = false;
        for (int n = 1; n < 1000 && !setAside; ++n) {
            const QString aside = n == 1 ? base + QStringLiteral(".stm") : base + QStringLiteral("-%1.stm").arg(n);
            setAside = RenameNoReplace(iconsFile, aside);
            if (!setAside && errno != EEXIST)
                break;
        }
        if (!setAside) {
            // Writing now would destroy it: the list stays unsaved instead.
            list.SetFile(QString());
            return;
        }
    }
    list.Rewrite();
}

int RestoreLostTypeImages(ItemTable& table, TypeImageList& list, const QString& workingFolder, ShellIcons* icons)
{
    const QString folder = WithTrailingSlash(workingFolder);
    // Only codes past the list as it was loaded: a picture appended here is its row's own,
    // whatever code a later row still holds.
    const int known = list.Count();
    int changed = 0;
    for (int row = 0; row < table.RowCount(); ++row) {
        const ClipboardItem& item = table.Row(row);
        if (item.ContentType < known)
            continue;
        const int code = RemadeTypeImage(item.Caption, folder, list, icons);
        table.Edit(row, [code](ClipboardItem& lost) { lost.ContentType = code; });
        ++changed;
    }
    if (changed > 0 && !list.File().isEmpty())
        list.WritePending();
    return changed;
}
