#include "store/ItemStore.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/MessageSink.h"
#include "common/PrivateFiles.h"
#include "common/StmCipher.h"
#include "common/Translation.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Records name their row by ID, which only works while no two rows share one. Rows appended here
// get new IDs, so only rows that came in whole (a file, a replaced table) can break the rule.
bool IdsAreUnique(const std::vector<ClipboardItem>& rows)
{
    bool ascending = true;
    for (std::size_t i = 1; i < rows.size() && ascending; ++i)
        ascending = rows[i - 1].ID < rows[i].ID;
    if (ascending)
        return true;
    QSet<std::int32_t> seen;
    seen.reserve(static_cast<qsizetype>(rows.size()));
    for (const ClipboardItem& row : rows) {
        if (seen.contains(row.ID))
            return false;
        seen.insert(row.ID);
    }
    return true;
}


RetryWaiter g_retryWaiter = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };

constexpr int kWriteTries = 3;
constexpr int kRetryPauseMs = 500;

QString StorePath(const QString& folder)
{
    return WithTrailingSlash(folder) + QLatin1String(kStoreFileName);
}

// The cipher's register after the plain bytes, so that records appended later go on with the
// same stream.
std::uint16_t RegisterAfter(std::uint16_t start, QByteArrayView plain, const StmKey& key)
{
    std::uint32_t r = start;
    for (const char c : plain)
        r = (((static_cast<std::uint8_t>(c) + r) & 0xFFu) * key.multiplier + key.addend) & 0xFFFFu;
    return static_cast<std::uint16_t>(r);
}

// Whether every step of the register gives another key byte, as for the keys StmCipher.h
// describes. Then the key byte of a stream's last byte (plain XOR cipher) names the register
// before it, and the register after a whole stream follows from its last byte alone.
bool StepsHaveTheirOwnKeyBytes(const StmKey& key)
{
    bool seen[256] = {};
    for (std::uint32_t x = 0; x < 256; ++x) {
        const std::uint32_t keyByte = ((x * key.multiplier + key.addend) & 0xFFFFu) >> 8;
        if (seen[keyByte])
            return false;
        seen[keyByte] = true;
    }
    return true;
}

// The register after a stream of two bytes or more, from its last plain and cipher byte; only
// for keys whose steps have their own key bytes.
std::uint16_t RegisterFromLastByte(std::uint8_t lastPlain, std::uint8_t lastCipher, const StmKey& key)
{
    const auto keyByte = static_cast<std::uint32_t>(lastPlain ^ lastCipher);
    std::uint32_t before = 0;
    for (std::uint32_t x = 0; x < 256; ++x) {
        const std::uint32_t r = (x * key.multiplier + key.addend) & 0xFFFFu;
        if ((r >> 8) == keyByte) {
            before = r;
            break;
        }
    }
    return static_cast<std::uint16_t>((((lastPlain + before) & 0xFFu) * key.multiplier + key.addend) & 0xFFFFu);
}

// The register after the whole stream; lastCipher is the enciphered form of the plain's last byte.
std::uint16_t RegisterAfterStream(QByteArrayView plain, std::uint8_t lastCipher, const StmKey& key)
{
    if (plain.size() >= 2 && StepsHaveTheirOwnKeyBytes(key))
        return RegisterFromLastByte(static_cast<std::uint8_t>(plain.back()), lastCipher, key);
    return RegisterAfter(key.startKey, plain, key);
}

QByteArray EncipheredPacket(const std::vector<ClipboardItem>& rows, std::int32_t nextId,
                            std::uint16_t* registerAfter = nullptr)
{
    QByteArray cipher = EncodeItemPacket(rows, nextId);
    const StmKey& key = ActiveStmKey();
    const bool fromLastByte = cipher.size() >= 2 && StepsHaveTheirOwnKeyBytes(key);
    if (registerAfter && !fromLastByte)
        *registerAfter = RegisterAfter(key.startKey, cipher, key);
    const auto lastPlain = static_cast<std::uint8_t>(cipher.back());
    EncipherInPlace(cipher);
    if (registerAfter && fromLastByte)
        *registerAfter = RegisterFromLastByte(lastPlain, static_cast<std::uint8_t>(cipher.back()), key);
    return cipher;
}

bool FileIdentity(const QString& path, quint64* device, quint64* inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = static_cast<quint64>(info.st_dev);
    *inode = static_cast<quint64>(info.st_ino);
    return true;
}

QString SystemError(const QString& path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

enum class AppendResult { Appended, Failed, Stale };

// Appends enciphered records at `at`, the end of the last whole record, and waits until they are
// on disk. Bytes beyond `at` (a torn record) are cut first; a failed try cuts its own bytes
// again, so the file always ends with a whole record. Stale when the file is not the one
// written last (replaced, removed or shortened by someone else).
AppendResult AppendStoreBytes(const QString& path, quint64 device, quint64 inode, qint64 at, const QByteArray& cipher,
                              int tries, QString* error)
{
    QMutexLocker locker(&StoreLock());
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        int failure = 0;
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP)
                return AppendResult::Stale;
            failure = errno;
        } else {
            struct stat info {};
            if (::fstat(fd, &info) != 0) {
                failure = errno;
            } else if (!S_ISREG(info.st_mode) || static_cast<quint64>(info.st_dev) != device
                       || static_cast<quint64>(info.st_ino) != inode || info.st_size < at) {
                ::close(fd);
                return AppendResult::Stale;
            } else if (info.st_size > at && ::ftruncate(fd, at) != 0) {
                failure = errno;
            }
            for (qint64 done = 0; failure == 0 && done < cipher.size();) {
                const ssize_t wrote = ::pwrite(fd, cipher.constData() + done, static_cast<std::size_t>(cipher.size() - done),
                                               static_cast<off_t>(at + done));
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                    failure = wrote < 0 ? errno : EIO;
                else
                    done += wrote;
            }
            if (failure == 0 && ::fdatasync(fd) != 0)
                failure = errno;
            if (failure != 0 && ::ftruncate(fd, at) == 0)
                ::fdatasync(fd);
            if (::close(fd) != 0 && failure == 0)
                failure = errno;
        }
        if (failure == 0)
            return AppendResult::Appended;
        *error = SystemError(path, failure);
        if (attempt < tries)
            g_retryWaiter(kRetryPauseMs);
    }
    return AppendResult::Failed;
}

// What a load found besides the rows: where appending may go on.
struct LoadedFile {
    bool appendable = false; // a readable store of the item table's own fields
    bool hasRecords = false; // whole records, or a torn one, follow the packet
    qint64 size = 0;         // of the packet and the whole records
    qint64 recordBytes = 0;
    std::uint16_t cipherRegister = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

// Applies the changes in order: an upsert replaces the row of its ID in place or appends it, a
// delete removes the row.
void ApplyChanges(DecodedPacket& packet, std::vector<StoreChange>& changes)
{
    if (changes.empty())
        return;
    std::vector<ClipboardItem>& items = packet.items;
    QHash<std::int32_t, std::size_t> rowOfId;
    rowOfId.reserve(static_cast<qsizetype>(items.size() + changes.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        rowOfId.insert(items[i].ID, i);
    std::vector<char> deleted(items.size(), 0);
    for (StoreChange& change : changes) {
        const auto known = rowOfId.constFind(change.id);
        packet.nextId = std::max(packet.nextId, change.nextId);
        if (change.kind == StoreRecordKind::Delete) {
            if (known != rowOfId.cend()) {
                deleted[*known] = 1;
                rowOfId.erase(known);
            }
            continue;
        }
        if (known != rowOfId.cend()) {
            items[*known] = std::move(change.item);
        } else {
            rowOfId.insert(change.id, items.size());
            items.push_back(std::move(change.item));
            deleted.push_back(0);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!deleted[i]) {
            if (kept != i)
                items[kept] = std::move(items[i]);
            ++kept;
        }
    }
    items.resize(kept);
}

bool WriteStoreBytes(const QString& path, const QByteArray& cipher, int tries, QString* error)
{
    QMutexLocker locker(&StoreLock());
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (WritePrivateFile(path, cipher, error))
            return true;
        if (attempt < tries)
            g_retryWaiter(kRetryPauseMs);
    }
    return false;
}

// A whole, undamaged packet of the item table's own fields, from a store-format file.
bool ReadItemPacket(const QString& path, DecodedPacket* packet, QString* error)
{
    QByteArray bytes;
    {
        QMutexLocker locker(&StoreLock());
        if (!ReadWholeFile(path, &bytes, error))
            return false;
    }
    DecipherInPlace(bytes);
    if (!DecodeStorePacket(bytes, packet, error))
        return false;
    if (!packet->compatible) {
        *error = QStringLiteral("%1: written with other fields than this version's").arg(path);
        return false;
    }
    return true;
}

// Takes the rows of another schema by field name. The stored ID is never copied: the rows get
// new identifiers in stored order.
std::vector<ClipboardItem> ConvertRows(const PacketTable& table, const std::function<void()>& keepResponsive)
{
    std::vector<std::pair<std::size_t, ItemField>> mapping;
    const std::vector<FieldDef>& declared = ItemFieldDefs();
    for (std::size_t f = 1; f < table.fields.size(); ++f) {
        for (std::size_t d = 0; d < declared.size(); ++d) {
            if (d != static_cast<std::size_t>(ItemField::ID)
                && declared[d].name.compare(table.fields[f].name, Qt::CaseInsensitive) == 0) {
                mapping.emplace_back(f, static_cast<ItemField>(d));
                break;
            }
        }
    }
    std::vector<ClipboardItem> rows;
    rows.reserve(table.rows.size());
    std::int32_t nextId = 1;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // Keep the window painting during a long conversion.
        if (r % 512 == 0) {
            if (keepResponsive)
                keepResponsive();
            else
                KeepWindowsPainting();
        }
        ClipboardItem& item = rows.emplace_back();
        item.ID = nextId++;
        for (const auto& [from, to] : mapping) {
            const QVariant& value = table.rows[r][from];
            if (!value.isNull())
                item.SetValue(to, value);
        }
    }
    return rows;
}

} // namespace

QMutex& StoreLock()
{
    static QMutex lock;
    return lock;
}

void SetStoreRetryWaiter(RetryWaiter waiter)
{
    g_retryWaiter = std::move(waiter);
}

bool LoadStoreData(DecodedPacket packet, ItemTable& table, const std::function<void()>& keepResponsive)
{
    if (packet.compatible) {
        table.Reset(std::move(packet.items), packet.nextId);
        return false;
    }
    std::vector<ClipboardItem> rows = ConvertRows(packet.generic, keepResponsive);
    const auto nextId = static_cast<std::int32_t>(rows.size()) + 1;
    table.Reset(std::move(rows), nextId);
    return true;
}

namespace {

// What ItemStore::Open asks of a load beyond what LoadItemStore does.
struct OpenRequest {
    LoadedFile* loaded = nullptr;
    // Held while a conversion lets events run.
    const WorkHold* hold = nullptr;
    // A damaged change record gives the rows as they were before it (PartlyLoaded).
    bool keepRowsBeforeDamage = false;
};

QString NewerVersionError(const QString& path, std::uint16_t version)
{
    return QStringLiteral("%1 is in store format %2, which only a newer version of Tuck.in reads").arg(path).arg(version);
}

StoreLoadResult LoadStoreFile(ItemTable& table, const QString& folder, StoreLoadOptions options,
                              const OpenRequest& request = {})
{
    LoadedFile* const loaded = request.loaded;
    StoreLoadResult result;
    const QString path = StorePath(folder);
    if (!QFileInfo::exists(path)) {
        table.Reset({}, 1);
        result.status = StoreLoadStatus::Missing;
        return result;
    }

    DecodedPacket packet;
    LoadedFile file;
    {
        QMutexLocker locker(&StoreLock());
        QByteArray bytes;
        if (!ReadWholeFile(path, &bytes, &result.error)) {
            result.status = StoreLoadStatus::Unreadable;
            return result;
        }
        FileIdentity(path, &file.device, &file.inode);
        const auto lastCipher = bytes.isEmpty() ? std::uint8_t(0) : static_cast<std::uint8_t>(bytes.back());
        DecipherInPlace(bytes);
        // A later version's store is not damage: it is left alone, for that version to read.
        if (const std::uint16_t version = StorePacketVersionOf(bytes); version > kStorePacketVersion) {
            result.status = StoreLoadStatus::Unreadable;
            result.error = NewerVersionError(path, version);
            return result;
        }
        qsizetype packetSize = 0;
        if (!DecodeStorePacketPrefix(bytes, &packet, &packetSize, &result.error)) {
            result.status = StoreLoadStatus::Undecodable;
            return result;
        }
        StoreRecordScan scan = ScanStoreRecords(QByteArrayView(bytes).sliced(packetSize));
        // The packet and the records before the damage passed their checksums: they stand.
        const bool keepBeforeDamage = scan.damaged && request.keepRowsBeforeDamage && packet.compatible;
        if ((scan.damaged && !keepBeforeDamage) || (!packet.compatible && !scan.changes.empty())) {
            result.status = StoreLoadStatus::Undecodable;
            result.error = scan.damaged ? scan.error : QStringLiteral("the item store's change records do not fit its fields");
            return result;
        }
        if (keepBeforeDamage) {
            result.lostChanges = scan.lostChanges;
            result.error = scan.error;
        }
        file.appendable = packet.compatible;
        file.hasRecords = scan.wholeBytes > 0 || scan.tornTail;
        file.size = packetSize + scan.wholeBytes;
        file.recordBytes = scan.wholeBytes;
        // Only a file without records is appended to as it is; one with records is written afresh.
        if (loaded && file.appendable && !file.hasRecords)
            file.cipherRegister = RegisterAfterStream(bytes, lastCipher, ActiveStmKey());
        ApplyChanges(packet, scan.changes);
    }
    if (loaded)
        *loaded = file;
    // A conversion lets events run; one of them may save, which takes the lock. The file is
    // read whole by now, so the lock is not needed any more.
    bool converted = false;
    if (packet.compatible) {
        converted = LoadStoreData(std::move(packet), table);
    } else {
        const NestedWork work(request.hold ? *request.hold : WorkHold());
        converted = LoadStoreData(std::move(packet), table, work.Stepper());
    }
    if (result.lostChanges > 0)
        result.status = StoreLoadStatus::PartlyLoaded;
    else
        result.status = converted ? StoreLoadStatus::Converted : StoreLoadStatus::Loaded;
    if (converted && options.writeBackConversion)
        result.convertedSaved = WriteItemStoreFile(table, folder, &result.error);
    return result;
}

} // namespace

StoreLoadResult LoadItemStore(ItemTable& table, const QString& folder, StoreLoadOptions options)
{
    return LoadStoreFile(table, folder, options);
}

StoreLoadResult ForEachStoredItem(const QString& folder, const std::function<bool(const ClipboardItem&)>& onItem)
{
    StoreLoadResult result;
    const QString path = StorePath(folder);
    if (!QFileInfo::exists(path)) {
        result.status = StoreLoadStatus::Missing;
        return result;
    }
    const auto failed = [&result](StoreLoadStatus status, const QString& why) {
        result.status = status;
        result.error = why;
        return result;
    };
    QMutexLocker locker(&StoreLock());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(StoreLoadStatus::Unreadable, file.errorString());
    constexpr qint64 kCrcSize = 4;
    const qint64 size = file.size();
    if (size < kCrcSize)
        return failed(StoreLoadStatus::Undecodable, QStringLiteral("not an item store"));
    {
        QByteArray start = file.read(8);
        DecipherInPlace(start);
        if (const std::uint16_t version = StorePacketVersionOf(start); version > kStorePacketVersion)
            return failed(StoreLoadStatus::Unreadable, NewerVersionError(path, version));
        if (!file.seek(0))
            return failed(StoreLoadStatus::Unreadable, file.errorString());
    }

    // First pass: where the packet ends, walking its rows without decoding them.
    qsizetype bodySize = 0;
    {
        StmDecipherer measuring;
        const PacketSource source = [&](char* into, qsizetype max) -> qsizetype {
            const qint64 got = file.read(into, max);
            if (got > 0)
                measuring.DecipherInPlace(reinterpret_cast<std::uint8_t*>(into), static_cast<std::size_t>(got));
            return got;
        };
        switch (MeasureStorePacket(size, source, &bodySize, &result.error)) {
        case StoreRowsStatus::Done: break;
        case StoreRowsStatus::ReadFailed: return failed(StoreLoadStatus::Unreadable, file.errorString());
        default: result.status = StoreLoadStatus::Undecodable; return result;
        }
    }
    if (size - bodySize < kCrcSize)
        return failed(StoreLoadStatus::Undecodable, QStringLiteral("the item store ends in the middle of a row"));

    // Second pass: the packet's checksum, and the change records after it.
    if (!file.seek(0))
        return failed(StoreLoadStatus::Unreadable, file.errorString());
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    auto* chunkBytes = reinterpret_cast<std::uint8_t*>(chunk.data());
    StmDecipherer checking;
    std::uint32_t crc = 0;
    QByteArray tail;
    tail.reserve(size - bodySize);
    for (qint64 done = 0; done < size;) {
        const qint64 got = file.read(chunk.data(), std::min<qint64>(chunk.size(), size - done));
        if (got <= 0)
            return failed(StoreLoadStatus::Unreadable, file.errorString());
        checking.DecipherInPlace(chunkBytes, static_cast<std::size_t>(got));
        const qint64 bodyPart = std::clamp<qint64>(bodySize - done, 0, got);
        crc = StorePacketCrc(crc, QByteArrayView(chunk.constData(), bodyPart));
        tail.append(chunk.constData() + bodyPart, got - bodyPart);
        done += got;
    }
    if (tail.size() < kCrcSize || crc != qFromLittleEndian<std::uint32_t>(tail.constData()))
        return failed(StoreLoadStatus::Undecodable, QStringLiteral("the item store is damaged (checksum mismatch)"));
    StoreRecordScan scan = ScanStoreRecords(QByteArrayView(tail).sliced(kCrcSize));
    tail.clear();
    if (scan.damaged)
        return failed(StoreLoadStatus::Undecodable, scan.error);

    // The last change of each ID wins; IDs the packet lacks follow it in the order of their
    // first upsert.
    QHash<std::int32_t, const StoreChange*> lastChange;
    std::vector<std::int32_t> upsertOrder;
    for (const StoreChange& change : scan.changes) {
        if (change.kind == StoreRecordKind::Upsert && !lastChange.contains(change.id))
            upsertOrder.push_back(change.id);
        lastChange.insert(change.id, &change);
    }
    QSet<std::int32_t> inPacket;
    const auto handOn = [&](const ClipboardItem& item) {
        if (lastChange.isEmpty())
            return onItem(item);
        const auto changed = lastChange.constFind(item.ID);
        if (changed == lastChange.cend())
            return onItem(item);
        inPacket.insert(item.ID);
        return (*changed)->kind == StoreRecordKind::Delete || onItem((*changed)->item);
    };

    // Third pass: the rows, a window at a time.
    if (!file.seek(0))
        return failed(StoreLoadStatus::Unreadable, file.errorString());
    StmDecipherer decoding;
    qint64 left = bodySize;
    const PacketSource source = [&](char* into, qsizetype max) -> qsizetype {
        const qint64 want = std::min<qint64>(max, left);
        if (want == 0)
            return 0;
        const qint64 got = file.read(into, want);
        if (got <= 0)
            return -1;
        decoding.DecipherInPlace(reinterpret_cast<std::uint8_t*>(into), static_cast<std::size_t>(got));
        left -= got;
        return got;
    };
    switch (DecodeStoreRows(bodySize, source, handOn, &result.error)) {
    case StoreRowsStatus::Done:
        result.status = StoreLoadStatus::Loaded;
        for (const std::int32_t id : upsertOrder) {
            const StoreChange* change = lastChange.value(id);
            if (!inPacket.contains(id) && change->kind == StoreRecordKind::Upsert && !onItem(change->item))
                break;
        }
        break;
    case StoreRowsStatus::Stopped: result.status = StoreLoadStatus::Loaded; break;
    case StoreRowsStatus::OtherFields:
        result.status = scan.changes.empty() ? StoreLoadStatus::Converted : StoreLoadStatus::Undecodable;
        break;
    case StoreRowsStatus::Damaged: result.status = StoreLoadStatus::Undecodable; break;
    case StoreRowsStatus::ReadFailed:
        return failed(StoreLoadStatus::Unreadable, file.errorString());
    }
    return result;
}

bool WriteItemStoreFile(const ItemTable& table, const QString& folder, QString* error)
{
    return WriteItemStoreRows(table.Rows(), table.NextId(), folder, error);
}

bool WriteItemStoreRows(const std::vector<ClipboardItem>& rows, std::int32_t nextId, const QString& folder,
                        QString* error)
{
    return WriteStoreBytes(StorePath(folder), EncipheredPacket(rows, nextId), kWriteTries, error);
}

QString RecoveryFilePath(const QString& dataFolder)
{
    return WithTrailingSlash(dataFolder) + QLatin1String(kRecoveryFileName);
}

QString FallbackRecoveryFilePath(const QString& dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()) : canonical;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return UserStateFolder() + QStringLiteral("recovery-%1.stm").arg(QString::fromLatin1(digest));
}

ItemStore::ItemStore(ItemTable& table, QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_dataFolder(std::move(dataFolder))
{
    connect(&m_table, &ItemTable::afterPost, this, &ItemStore::RowPosted);
    connect(&m_table, &ItemTable::rowAboutToBeRemoved, this, &ItemStore::RowAboutToBeRemoved);
    connect(&m_table, &ItemTable::aboutToReset, this, &ItemStore::TableAboutToReset);
    connect(&m_table, &ItemTable::afterDelete, this, &ItemStore::RowsDeleted);
    m_writer.setMaxThreadCount(1);
}

ItemStore::~ItemStore()
{
    WaitForSaves();
}

void ItemStore::SetDataFolder(const QString& dataFolder)
{
    // Changes made under the old folder belong to its file: they are written there before the
    // switch, never into the new folder's store.
    if (dataFolder != m_dataFolder)
        WaitForSaves();
    m_dataFolder = dataFolder;
}

QString ItemStore::StoreFilePath() const
{
    return StorePath(m_dataFolder);
}

StoreLoadResult ItemStore::Open()
{
    m_savingBlocked = false;
    m_failureReported = false;
    m_keptAsidePath.clear();
    // A write of the table as it was must not land in the store while it is being read.
    WaitForSaves();
    m_loading = true;
    LoadedFile loaded;
    StoreLoadResult result = LoadStoreFile(m_table, m_dataFolder, {.writeBackConversion = false},
                                           {.loaded = &loaded, .hold = &m_workHold, .keepRowsBeforeDamage = true});
    m_loading = false;
    // Whatever was read (or nothing, when it could not be) is what the file holds.
    MarkSaved(++m_changeSerial);
    ForgetPendingChanges();
    {
        QMutexLocker locker(&m_writingLock);
        m_file = FileState();
        m_retryAfterStale = false;
        if (result.status == StoreLoadStatus::Loaded && loaded.appendable) {
            m_file.known = true;
            m_file.folder = m_dataFolder;
            m_file.size = loaded.size;
            m_file.recordBytes = loaded.recordBytes;
            m_file.cipherRegister = loaded.cipherRegister;
            m_file.device = loaded.device;
            m_file.inode = loaded.inode;
            // A file with records is written whole before anything is appended to it.
            m_file.wholeNeeded = loaded.hasRecords;
        }
    }
    m_idsUnique = IdsAreUnique(m_table.Rows());
    switch (result.status) {
    case StoreLoadStatus::Missing:
        break;
    case StoreLoadStatus::Loaded:
        if (loaded.hasRecords) {
            // Written afresh, quietly: should that fail, the records stay valid and the next
            // append cuts a torn one first.
            WriteJob job = WholeJob();
            QString error;
            RunJob(job, 1, &error);
        }
        break;
    case StoreLoadStatus::Converted:
        result.convertedSaved = SaveItemStore();
        break;
    case StoreLoadStatus::PartlyLoaded: {
        // The rows before the damage passed their checksums. The damaged file stays as it is
        // under another name, and a fresh file takes the rows, so nothing is appended after the
        // damage; the store file is there all along.
        const QString aside = KeepAside(true);
        bool written = false;
        QString problem =
            Translate(QStringLiteral("Some changes to the stored items could not be read (%1); the items are kept as they were before them."))
                .arg(result.lostChanges);
        if (!aside.isEmpty()) {
            m_keptAsidePath = aside;
            written = SaveItemStore();
            problem += QStringLiteral("\r\n") + Translate(QStringLiteral("The damaged file was kept aside as:"))
                       + QStringLiteral("\r\n") + aside;
        } else {
            m_savingBlocked = true;
            problem += QStringLiteral("\r\n")
                       + Translate(QStringLiteral("The file is left as it is, and nothing is saved to it."));
        }
        // The file does not hold the table as it is now: the end of the session writes it.
        if (!written)
            ++m_changeSerial;
        ShowUserMessage(problem + QStringLiteral("\r\n") + result.error);
        break;
    }
    case StoreLoadStatus::Undecodable: {
        m_table.Reset({}, 1);
        const QString aside = KeepAside(false);
        if (!aside.isEmpty()) {
            m_keptAsidePath = aside;
            ShowUserMessage(Translate(QStringLiteral("The stored items could not be read. The file was kept aside as:"))
                            + QStringLiteral("\r\n") + aside + QStringLiteral("\r\n")
                            + Translate(QStringLiteral("Tuck.in starts with an empty history."))
                            + QStringLiteral("\r\n") + result.error);
        } else {
            m_savingBlocked = true;
            ShowUserMessage(Translate(QStringLiteral("The stored items could not be read:"))
                            + QStringLiteral("\r\n") + result.error + QStringLiteral("\r\n")
                            + Translate(QStringLiteral("Tuck.in starts with an empty history and leaves the file as it is.")));
        }
        break;
    }
    case StoreLoadStatus::Unreadable:
        m_table.Reset({}, 1);
        m_savingBlocked = true;
        ShowUserMessage(Translate(QStringLiteral("The stored items could not be read:"))
                        + QStringLiteral("\r\n") + result.error + QStringLiteral("\r\n")
                        + Translate(QStringLiteral("Tuck.in starts with an empty history and leaves the file as it is.")));
        break;
    }
    result.recoveredRows = MergeRecoveredRows();
    return result;
}

QString ItemStore::KeepAside(bool alsoInPlace) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = WithTrailingSlash(m_dataFolder) + QStringLiteral("ClipboardContainer-unreadable-") + stamp;
    QString aside = base + QStringLiteral(".stm");
    for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = base + QStringLiteral("-%1.stm").arg(n);
    // A second name for the same file leaves the store file in place until it is replaced.
    if (alsoInPlace
        && ::link(QFile::encodeName(StoreFilePath()).constData(), QFile::encodeName(aside).constData()) == 0)
        return aside;
    return QFile::rename(StoreFilePath(), aside) ? aside : QString();
}

int ItemStore::MergeRecoveredRows()
{
    std::vector<ClipboardItem> rows = m_table.Rows();
    std::int32_t nextId = m_table.NextId();
    QSet<std::int32_t> known;
    for (const ClipboardItem& item : rows)
        known.insert(item.ID);
    QStringList merged;
    int added = 0;
    for (const QString& path : {RecoveryFilePath(m_dataFolder), FallbackRecoveryFilePath(m_dataFolder)}) {
        if (!QFileInfo::exists(path))
            continue;
        DecodedPacket packet;
        QString error;
        if (!ReadItemPacket(path, &packet, &error)) {
            // Left where it is: it may be someone's only copy of those items.
            ShowUserMessage(Translate(QStringLiteral("Items kept at the last exit could not be read back:"))
                            + QStringLiteral("\r\n") + error);
            continue;
        }
        for (ClipboardItem& item : packet.items) {
            if (known.contains(item.ID))
                continue;
            known.insert(item.ID);
            rows.push_back(std::move(item));
            ++added;
        }
        nextId = std::max(nextId, packet.nextId);
        merged << path;
    }
    if (merged.isEmpty())
        return 0;
    if (added > 0) {
        m_table.Reset(std::move(rows), nextId);
        ++m_changeSerial;
    }
    // The recovery file goes only once the store holds its rows.
    if (!m_savingBlocked && (added == 0 || SaveItemStore())) {
        for (const QString& path : merged)
            QFile::remove(path);
    }
    return added;
}

ItemStore::WriteJob ItemStore::WholeJob()
{
    WriteJob job;
    job.folder = m_dataFolder;
    job.serial = m_changeSerial;
    job.nextId = m_table.NextId();
    job.whole = true;
    job.rows = m_table.Rows();
    m_idsUnique = IdsAreUnique(job.rows);
    ForgetPendingChanges();
    return job;
}

bool ItemStore::SaveItemStore()
{
    if (m_savingBlocked || m_loading)
        return false;
    // A write of older rows must not land after this one.
    m_writeScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    const WriteJob job = WholeJob();
    QString error;
    const bool ok = RunJob(job, kWriteTries, &error) == WriteOutcome::Written;
    SaveResult(ok, error);
    return ok;
}

void ItemStore::MarkSaved(quint64 serial)
{
    QMutexLocker locker(&m_writingLock);
    m_savedSerial = std::max(m_savedSerial, serial);
}

bool ItemStore::HasUnsavedChanges() const
{
    QMutexLocker locker(&m_writingLock);
    return m_savedSerial != m_changeSerial;
}

bool ItemStore::FinishForShutdown(QString* report)
{
    report->clear();
    m_shutDown = true;
    m_writeScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    bool hasRecords = false;
    {
        QMutexLocker locker(&m_writingLock);
        hasRecords = m_file.known && m_file.folder == m_dataFolder && (m_file.recordBytes > 0 || m_file.wholeNeeded);
    }
    const bool unsaved = HasUnsavedChanges();
    if (!unsaved && !hasRecords)
        return true;

    // The store is left whole, without records: the next start reads one packet.
    QString error = Translate(QStringLiteral("saving is off because the stored items could not be read"));
    const quint64 serial = m_changeSerial;
    std::uint16_t cipherRegister = 0;
    const QByteArray cipher = EncipheredPacket(m_table.Rows(), m_table.NextId(), &cipherRegister);
    // One try: nobody waits for pauses between tries at the end of a session.
    if (!m_savingBlocked && WriteStoreBytes(StoreFilePath(), cipher, 1, &error)) {
        NoteWholeWritten(m_dataFolder, cipher.size(), cipherRegister, serial);
        return true;
    }
    if (!unsaved)
        return true; // the records hold every change; the file stays as it is
    QString problem = Translate(QStringLiteral("The items could not be saved:")) + QLatin1Char(' ') + error;
    const QString fallback = FallbackRecoveryFilePath(m_dataFolder);
    for (const QString& path : {RecoveryFilePath(m_dataFolder), fallback}) {
        QString recoveryError;
        if (path == fallback && !MakePrivateFolder(QFileInfo(path).absolutePath())) {
            problem += QLatin1Char('\n') + QFileInfo(path).absolutePath() + QStringLiteral(": ")
                       + Translate(QStringLiteral("cannot create the folder"));
            continue;
        }
        if (WriteStoreBytes(path, cipher, 1, &recoveryError)) {
            *report = problem + QLatin1Char('\n')
                      + Translate(QStringLiteral("They are kept in %1 and come back at the next start.")).arg(path);
            return true;
        }
        problem += QLatin1Char('\n') + recoveryError;
    }
    *report = problem + QLatin1Char('\n') + Translate(QStringLiteral("The items of this session are lost."));
    return false;
}

void ItemStore::SaveResult(bool ok, const QString& error)
{
    emit saveFinished(ok);
    if (ok) {
        m_failureReported = false;
        return;
    }
    // The rows stay in memory and the next change tries again; say so once, not per change.
    if (!m_failureReported) {
        m_failureReported = true;
        ShowUserMessage(Translate(QStringLiteral("The items could not be saved:")) + QStringLiteral("\r\n")
                        + error + QStringLiteral("\r\n")
                        + Translate(QStringLiteral("They are kept in memory; saving is tried again at the next change.")));
    }
}

void ItemStore::WaitForSaves()
{
    for (;;) {
        m_writer.waitForDone();
        bool stale = false;
        {
            QMutexLocker locker(&m_writingLock);
            std::swap(stale, m_retryAfterStale);
        }
        if (!m_writeScheduled && !m_changedWhileWriting && !stale)
            return;
        m_changedWhileWriting = false;
        StartBackgroundSave();
    }
}

void ItemStore::RequestBackgroundSave(bool actionComplete)
{
    // A change outside a batch is written once the handler that made it is done: a capture
    // appends and touches a row, and both go out in one write. A batch that ended is a whole
    // action, written at once, before the views that follow it take their turn.
    if (m_savingBlocked || m_shutDown)
        return;
    if (actionComplete) {
        m_writeScheduled = false;
        StartBackgroundSave();
        return;
    }
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_writeScheduled)
            StartBackgroundSave();
    }, Qt::QueuedConnection);
}

void ItemStore::StartBackgroundSave()
{
    m_writeScheduled = false;
    if (m_savingBlocked || m_shutDown)
        return;
    {
        QMutexLocker locker(&m_writingLock);
        if (m_writing) {
            // Changes during a write go out in one more write when it ends: a burst of copies
            // costs one write, not one each.
            m_changedWhileWriting = true;
            return;
        }
        m_writing = true;
    }
    auto job = std::make_shared<WriteJob>(TakeJob());
    m_writer.start([this, job] { RunBackgroundSave(job); });
}

void ItemStore::RunBackgroundSave(const std::shared_ptr<WriteJob>& job)
{
    // Writing can wait a little; reading the next copy while its owner still has it cannot.
    thread_local const bool lowered = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
    Q_UNUSED(lowered);
    QString error;
    const WriteOutcome outcome = RunJob(*job, kWriteTries, &error);
    {
        QMutexLocker locker(&m_writingLock);
        m_writing = false;
        if (outcome == WriteOutcome::Stale)
            m_retryAfterStale = true;
    }
    QMetaObject::invokeMethod(this, [this, outcome, error] {
        bool stale = false;
        {
            QMutexLocker locker(&m_writingLock);
            std::swap(stale, m_retryAfterStale);
        }
        if (outcome != WriteOutcome::Stale)
            SaveResult(outcome == WriteOutcome::Written, error);
        if (m_changedWhileWriting || stale) {
            m_changedWhileWriting = false;
            StartBackgroundSave();
        }
    }, Qt::QueuedConnection);
}

ItemStore::WriteJob ItemStore::TakeJob()
{
    if (m_resetInProgress) {
        m_tableReplaced = true;
        m_resetInProgress = false;
    }
    bool whole = m_tableReplaced;
    {
        QMutexLocker locker(&m_writingLock);
        whole = whole || !m_idsUnique || !m_file.known || m_file.wholeNeeded || m_file.folder != m_dataFolder
                // Records past a quarter of the file: time to write it afresh.
                || m_file.recordBytes * 4 > m_file.size;
    }
    if (whole)
        return WholeJob();
    WriteJob job;
    job.folder = m_dataFolder;
    job.serial = m_changeSerial;
    job.nextId = m_table.NextId();
    const std::vector<ClipboardItem>& rows = m_table.Rows();
    // Changed rows are mostly the newest, at the end; many IDs are looked up at once.
    QHash<std::int32_t, std::size_t> rowOfId;
    if (m_pendingIds.size() > 8) {
        rowOfId.reserve(static_cast<qsizetype>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rowOfId.insert(rows[i].ID, i);
    }
    for (const std::int32_t id : m_pendingIds) {
        const ClipboardItem* found = nullptr;
        if (m_pendingIds.size() > 8) {
            const auto at = rowOfId.constFind(id);
            if (at != rowOfId.cend())
                found = &rows[*at];
        } else {
            for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
                if (row->ID == id) {
                    found = &*row;
                    break;
                }
            }
        }
        if (found)
            job.rows.push_back(*found);
        else
            job.deleted.push_back(id);
        job.order.push_back(found != nullptr);
    }
    m_pendingIds.clear();
    m_pendingSet.clear();
    return job;
}

ItemStore::WriteOutcome ItemStore::RunJob(const WriteJob& job, int tries, QString* error)
{
    if (job.whole) {
        std::uint16_t cipherRegister = 0;
        const QByteArray cipher = EncipheredPacket(job.rows, job.nextId, &cipherRegister);
        if (!WriteStoreBytes(StorePath(job.folder), cipher, tries, error))
            return WriteOutcome::Failed; // the previous file is intact, and what this knows of it
        NoteWholeWritten(job.folder, cipher.size(), cipherRegister, job.serial);
        return WriteOutcome::Written;
    }
    FileState file;
    {
        QMutexLocker locker(&m_writingLock);
        file = m_file;
    }
    QByteArray plain;
    std::size_t upsert = 0;
    std::size_t deletion = 0;
    for (const bool isUpsert : job.order) {
        if (isUpsert)
            plain += EncodeUpsertRecord(job.rows[upsert++], job.nextId);
        else
            plain += EncodeDeleteRecord(job.deleted[deletion++], job.nextId);
    }
    WriteOutcome outcome = WriteOutcome::Written;
    if (!plain.isEmpty()) {
        const StmKey& key = ActiveStmKey();
        QByteArray cipher(plain.size(), Qt::Uninitialized);
        EncipherStream(reinterpret_cast<const std::uint8_t*>(plain.constData()), static_cast<std::size_t>(plain.size()),
                       reinterpret_cast<std::uint8_t*>(cipher.data()), {file.cipherRegister, key.multiplier, key.addend},
                       static_cast<std::size_t>(cipher.size()));
        switch (AppendStoreBytes(StorePath(job.folder), file.device, file.inode, file.size, cipher, tries, error)) {
        case AppendResult::Appended:
            file.size += cipher.size();
            file.recordBytes += cipher.size();
            file.cipherRegister = RegisterAfter(file.cipherRegister, plain, key);
            break;
        case AppendResult::Failed:
            // These changes are not in the file: the next write is whole.
            file.wholeNeeded = true;
            outcome = WriteOutcome::Failed;
            break;
        case AppendResult::Stale:
            file.known = false;
            outcome = WriteOutcome::Stale;
            break;
        }
    }
    QMutexLocker locker(&m_writingLock);
    m_file = file;
    if (outcome == WriteOutcome::Written)
        m_savedSerial = std::max(m_savedSerial, job.serial);
    return outcome;
}

void ItemStore::NoteWholeWritten(const QString& folder, qint64 size, std::uint16_t cipherRegister, quint64 serial)
{
    FileState file;
    file.known = FileIdentity(StorePath(folder), &file.device, &file.inode);
    file.folder = folder;
    file.size = size;
    file.cipherRegister = cipherRegister;
    QMutexLocker locker(&m_writingLock);
    m_file = file;
    m_savedSerial = std::max(m_savedSerial, serial);
}

bool ItemStore::SaveChangesNow()
{
    if (m_savingBlocked || m_loading)
        return false;
    m_writeScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    const WriteJob job = TakeJob();
    QString error;
    const WriteOutcome outcome = RunJob(job, kWriteTries, &error);
    if (outcome == WriteOutcome::Stale)
        return SaveItemStore();
    SaveResult(outcome == WriteOutcome::Written, error);
    return outcome == WriteOutcome::Written;
}

void ItemStore::BeginBatch()
{
    ++m_batchDepth;
}

void ItemStore::EndBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0 && m_batchDirty) {
        m_batchDirty = false;
        ChangePosted(true);
    }
}

void ItemStore::ForgetPendingChanges()
{
    m_pendingIds.clear();
    m_pendingSet.clear();
    m_tableReplaced = false;
    m_resetInProgress = false;
    m_idsBeforeReset.clear();
}

void ItemStore::NoteChanged(std::int32_t id)
{
    if (m_resetInProgress) {
        // The reset was not a deletion of rows: the file cannot follow it record by record.
        m_tableReplaced = true;
        m_resetInProgress = false;
    }
    if (!m_pendingSet.contains(id)) {
        m_pendingSet.insert(id);
        m_pendingIds.push_back(id);
    }
}

void ItemStore::RowPosted(int row)
{
    if (m_loading)
        return;
    if (row >= 0 && row < m_table.RowCount())
        NoteChanged(m_table.Row(row).ID);
    ChangePosted();
}

void ItemStore::RowAboutToBeRemoved(int row)
{
    if (!m_loading && row >= 0 && row < m_table.RowCount())
        NoteChanged(m_table.Row(row).ID);
}

void ItemStore::TableAboutToReset()
{
    if (m_loading)
        return;
    if (m_resetInProgress)
        m_tableReplaced = true;
    m_resetInProgress = true;
    m_idsBeforeReset.clear();
    m_idsBeforeReset.reserve(static_cast<std::size_t>(m_table.RowCount()));
    for (const ClipboardItem& item : m_table.Rows())
        m_idsBeforeReset.push_back(item.ID);
}

void ItemStore::RowsDeleted()
{
    if (m_loading)
        return;
    if (m_resetInProgress) {
        // Many rows deleted at once: the rows left are the old ones in order, less the deleted.
        m_resetInProgress = false;
        const std::vector<ClipboardItem>& rows = m_table.Rows();
        std::vector<std::int32_t> gone;
        std::size_t next = 0;
        for (const std::int32_t id : m_idsBeforeReset) {
            if (next < rows.size() && rows[next].ID == id)
                ++next;
            else
                gone.push_back(id);
        }
        m_idsBeforeReset.clear();
        if (next != rows.size())
            m_tableReplaced = true;
        for (const std::int32_t id : gone)
            NoteChanged(id);
    }
    ChangePosted();
}

void ItemStore::ChangePosted(bool actionComplete)
{
    if (m_loading)
        return; // the rows being read replace the table in a moment
    ++m_changeSerial;
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return;
    }
    if (m_backgroundSaving)
        RequestBackgroundSave(actionComplete);
    else
        SaveChangesNow();
}
