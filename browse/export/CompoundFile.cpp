/*
 * Wraps one stream of known length in a compound file, written strictly front to back without
 * seeking. Begin writes the header, Write passes the content through and counts it, and Finish
 * pads it and adds the tables and the directory, so they must be called in that order. Begin and
 * Finish each work out the layout from m_streamSize, and the sector numbers promised in the header
 * hold because both get the same answer. A failing step returns false and leaves its reason in
 * m_error.
 */
#include "browse/export/CompoundFile.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
// The header's fixed fields take 76 bytes, and 109 ids of 4 bytes fill it up to 512.
constexpr std::uint32_t kHeaderDifatIds = 109;
constexpr std::uint32_t kDirectoryEntrySize = 128;
// With its closing zero, a name of 31 UTF-16 units exactly fills the 64-byte name field of a
// directory entry.
constexpr qsizetype kMaxNameChars = 31;

// Rounds up: 0 bytes take 0 sectors, 512 take 1 and 513 take 2.
std::uint32_t SectorsFor(std::uint64_t bytes, std::uint32_t sectorSize)
{
    return static_cast<std::uint32_t>((bytes + sectorSize - 1) / sectorSize);
}

void Put64(QByteArray& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Where everything lies: the stream (or the mini stream holding it) from sector 0, then the
// mini stream's table, the allocation table, its extension and the one directory sector.
struct Layout {
    bool inMiniStream = false;
    std::uint32_t miniSectors = 0;
    std::uint32_t contentSectors = 0;
    std::uint32_t miniFatSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;

    // Each region starts where the one before it ends. A region of zero sectors therefore shares
    // its first number with the next one, so check the count before using it.
    std::uint32_t firstMiniFat() const { return contentSectors; }
    std::uint32_t firstFat() const { return contentSectors + miniFatSectors; }
    std::uint32_t firstDifat() const { return firstFat() + fatSectors; }
    std::uint32_t directory() const { return firstDifat() + difatSectors; }
    std::uint32_t sectorCount() const { return directory() + 1; }
    std::uint32_t fatSectorId(std::uint32_t index) const { return firstFat() + index; }
};

Layout LayoutFor(std::uint64_t streamSize)
{
    Layout layout;
    // An empty stream stays out of the mini stream and gets no content sector at all. A stream of
    // 100 bytes takes 2 mini sectors inside content sector 0, with the mini table in sector 1, the
    // allocation table in 2 and the directory in 3.
    layout.inMiniStream = streamSize > 0 && streamSize < kMiniStreamCutoff;
    if (layout.inMiniStream) {
        layout.miniSectors = SectorsFor(streamSize, kMiniSectorSize);
        layout.contentSectors = SectorsFor(std::uint64_t(layout.miniSectors) * kMiniSectorSize, kSectorSize);
        // 4096 bytes are at most 64 mini sectors: one sector of the mini table holds 128.
        layout.miniFatSectors = 1;
    } else {
        layout.contentSectors = SectorsFor(streamSize, kSectorSize);
    }
    // The tables count themselves: grow them until they cover every sector, theirs included.
    layout.fatSectors = 1;
    // For example, 127 content sectors, one table sector and the directory make 129, more than the
    // 128 ids of one table sector. The second round has two table sectors and 130 in all, which
    // fit, and the loop ends.
    for (;;) {
        const std::uint32_t fat = SectorsFor(layout.sectorCount(), kIdsPerSector);
        // One id of each extension sector is kept for the link to the next, which leaves 127. The
        // 110th table sector is the first to need an extension.
        const std::uint32_t difat =
            fat > kHeaderDifatIds ? SectorsFor(fat - kHeaderDifatIds, kIdsPerSector - 1) : 0;
        if (fat <= layout.fatSectors && difat <= layout.difatSectors)
            return layout;
        // Counts may grow but not shrink, so the loop cannot swing between two sizes.
        layout.fatSectors = std::max(fat, layout.fatSectors);
        layout.difatSectors = std::max(difat, layout.difatSectors);
    }
}

// The fields add up to 128 bytes, four entries to a sector. The name's byte length counts its
// closing zero: "Root Entry" gives (10 + 1) * 2 = 22. A name may have at most 31 characters, which
// the constructor sees to for the stream's.
QByteArray DirectoryEntry(const QString& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                          std::uint64_t size)
{
    QByteArray entry;
    entry.reserve(kDirectoryEntrySize);
    for (const QChar c : name)
        Put16(entry, c.unicode());
    entry.append(64 - entry.size(), '\0');
    Put16(entry, name.isEmpty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
    entry.append(char(type));
    entry.append(char(type == 0 ? 0 : 1)); // black: a tree of one node
    Put32(entry, kNoStream);               // left sibling
    Put32(entry, kNoStream);               // right sibling
    Put32(entry, child);
    entry.append(16 + 4 + 8 + 8, '\0'); // class id, state bits, creation and change times
    Put32(entry, start);
    Put64(entry, size);
    return entry;
}

QByteArray TableSector(const std::vector<std::uint32_t>& ids, std::size_t first)
{
    QByteArray sector;
    sector.reserve(kSectorSize);
    for (std::size_t i = first; i < first + kIdsPerSector; ++i)
        Put32(sector, i < ids.size() ? ids[i] : kFreeSector);
    return sector;
}

} // namespace

CompoundFileWriter::CompoundFileWriter(QIODevice& device, const QString& streamName, std::uint64_t streamSize)
    : m_device(device)
    , m_streamName(streamName.left(kMaxNameChars))
    , m_streamSize(streamSize)
{
}

bool CompoundFileWriter::Fail(const QString& error)
{
    m_error = error;
    return false;
}

bool CompoundFileWriter::Put(const QByteArray& bytes)
{
    // A write cut short (a full disk) is tried again for the rest: that attempt says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = m_device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return Fail(m_device.errorString());
        done += written;
    }
    return true;
}

bool CompoundFileWriter::Begin()
{
    if (m_streamSize > kMaxStreamSize)
        return Fail(QStringLiteral("The workbook would be larger than an .xls file can hold (2 GB)."));
    const Layout layout = LayoutFor(m_streamSize);

    // The header is exactly 512 bytes long, so sector n starts at byte (n + 1) * 512.
    QByteArray header;
    header.reserve(kSectorSize);
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0'); // class id
    Put16(header, 0x003E);   // minor version
    Put16(header, 0x0003);   // major version 3: 512-byte sectors
    Put16(header, 0xFFFE);   // little-endian
    Put16(header, 9);        // sector size 2^9
    Put16(header, 6);        // mini sector size 2^6
    header.append(6, '\0');
    Put32(header, 0); // directory sectors: not counted in version 3
    Put32(header, layout.fatSectors);
    Put32(header, layout.directory());
    Put32(header, 0); // transactions: none
    Put32(header, kMiniStreamCutoff);
    Put32(header, layout.miniFatSectors ? layout.firstMiniFat() : kEndOfChain);
    Put32(header, layout.miniFatSectors);
    Put32(header, layout.difatSectors ? layout.firstDifat() : kEndOfChain);
    Put32(header, layout.difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifatIds; ++i)
        Put32(header, i < layout.fatSectors ? layout.fatSectorId(i) : kFreeSector);
    return Put(header);
}

bool CompoundFileWriter::Write(const QByteArray& bytes)
{
    if (m_written + std::uint64_t(bytes.size()) > m_streamSize)
        return Fail(QStringLiteral("The workbook came out longer than announced."));
    // Counted before the device takes the bytes, so after a failed Write the count no longer tells
    // what was stored and the file has to be given up.
    m_written += std::uint64_t(bytes.size());
    return Put(bytes);
}

bool CompoundFileWriter::Finish()
{
    if (m_written != m_streamSize)
        return Fail(QStringLiteral("The workbook came out shorter than announced."));
    const Layout layout = LayoutFor(m_streamSize);

    // The stream's last sector (and the mini stream's) are filled up with zeros.
    const std::uint64_t padding = std::uint64_t(layout.contentSectors) * kSectorSize - m_streamSize;
    // A stream of 100 bytes gets 412 zeros, which complete its last mini sector and the content
    // sector in one go. An exact multiple of 512 gives an empty array, which Put accepts.
    if (!Put(QByteArray(static_cast<qsizetype>(padding), '\0')))
        return false;

    if (layout.inMiniStream) {
        std::vector<std::uint32_t> miniFat(layout.miniSectors);
        for (std::uint32_t i = 0; i < layout.miniSectors; ++i)
            miniFat[i] = i + 1 < layout.miniSectors ? i + 1 : kEndOfChain;
        if (!Put(TableSector(miniFat, 0)))
            return false;
    }

    std::vector<std::uint32_t> fat(layout.sectorCount(), kFreeSector);
    // A count of zero must write nothing, since first then belongs to the next region. chain(0, 3)
    // sets the ids 1, 2 and end of chain.
    const auto chain = [&fat](std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    };
    chain(0, layout.contentSectors);
    chain(layout.firstMiniFat(), layout.miniFatSectors);
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i)
        fat[layout.fatSectorId(i)] = kFatSector;
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i)
        fat[layout.firstDifat() + i] = kDifatSector;
    fat[layout.directory()] = kEndOfChain;
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i) {
        if (!Put(TableSector(fat, std::size_t(i) * kIdsPerSector)))
            return false;
    }

    // The allocation table's sectors beyond the header's 109, 127 to a sector, each sector
    // ending with the next one's number.
    for (std::uint32_t d = 0; d < layout.difatSectors; ++d) {
        QByteArray sector;
        sector.reserve(kSectorSize);
        for (std::uint32_t i = 0; i < kIdsPerSector - 1; ++i) {
            // Extension sector 0 lists table sectors 109 to 235, and sector 1 starts at 236.
            const std::uint32_t index = kHeaderDifatIds + d * (kIdsPerSector - 1) + i;
            Put32(sector, index < layout.fatSectors ? layout.fatSectorId(index) : kFreeSector);
        }
        Put32(sector, d + 1 < layout.difatSectors ? layout.firstDifat() + d + 1 : kEndOfChain);
        if (!Put(sector))
            return false;
    }

    const bool hasContent = m_streamSize > 0;
    QByteArray directory;
    // The root's child 1 is the index of the stream's entry. In the root, start and size describe
    // the mini stream, in whole mini sectors: 128 bytes for a stream of 100.
    directory += DirectoryEntry(QStringLiteral("Root Entry"), 5, 1,
                                layout.inMiniStream ? 0 : kEndOfChain,
                                layout.inMiniStream ? std::uint64_t(layout.miniSectors) * kMiniSectorSize : 0);
    // Start 0 means the first mini sector for a stream below the cutoff and the first ordinary
    // sector for a longer one.
    directory += DirectoryEntry(m_streamName, 2, kNoStream, hasContent ? 0 : kEndOfChain, m_streamSize);
    while (directory.size() < qsizetype(kSectorSize))
        directory += DirectoryEntry(QString(), 0, kNoStream, 0, 0);
    return Put(directory);
}
