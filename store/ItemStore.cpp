#include "store/ItemStore.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/MessageSink.h"
#include "common/PrivateFiles.h"
#include "common/StmCipher.h"
#include "common/Translation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

RetryWaiter g_retryWaiter = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };

constexpr int kWriteTries = 3;
constexpr int kRetryPauseMs = 500;

QString StorePath(const QString& folder)
{
    return WithTrailingSlash(folder) + QLatin1String(kStoreFileName);
}

QByteArray EncipheredPacket(const std::vector<ClipboardItem>& rows, std::int32_t nextId)
{
    QByteArray cipher = EncodeItemPacket(rows, nextId);
    EncipherInPlace(cipher);
    return cipher;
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
std::vector<ClipboardItem> ConvertRows(const PacketTable& table)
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
        if (r % 512 == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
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

bool LoadStoreData(DecodedPacket packet, ItemTable& table)
{
    if (packet.compatible) {
        table.Reset(std::move(packet.items), packet.nextId);
        return false;
    }
    std::vector<ClipboardItem> rows = ConvertRows(packet.generic);
    const auto nextId = static_cast<std::int32_t>(rows.size()) + 1;
    table.Reset(std::move(rows), nextId);
    return true;
}

StoreLoadResult LoadItemStore(ItemTable& table, const QString& folder, StoreLoadOptions options)
{
    StoreLoadResult result;
    const QString path = StorePath(folder);
    if (!QFileInfo::exists(path)) {
        table.Reset({}, 1);
        result.status = StoreLoadStatus::Missing;
        return result;
    }

    DecodedPacket packet;
    {
        QMutexLocker locker(&StoreLock());
        QByteArray bytes;
        if (!ReadWholeFile(path, &bytes, &result.error)) {
            result.status = StoreLoadStatus::Unreadable;
            return result;
        }
        DecipherInPlace(bytes);
        if (!DecodeStorePacket(bytes, &packet, &result.error)) {
            result.status = StoreLoadStatus::Undecodable;
            return result;
        }
    }
    // A conversion lets events run; one of them may save, which takes the lock. The file is
    // read whole by now, so the lock is not needed any more.
    const bool converted = LoadStoreData(std::move(packet), table);
    result.status = converted ? StoreLoadStatus::Converted : StoreLoadStatus::Loaded;
    if (converted && options.writeBackConversion)
        result.convertedSaved = WriteItemStoreFile(table, folder, &result.error);
    return result;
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
    const qint64 bodySize = size - kCrcSize;

    // First pass: the checksum over the whole file.
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    auto* chunkBytes = reinterpret_cast<std::uint8_t*>(chunk.data());
    StmDecipherer checking;
    std::uint32_t crc = 0;
    std::uint8_t storedCrc[kCrcSize] = {};
    for (qint64 done = 0; done < size;) {
        const qint64 got = file.read(chunk.data(), std::min<qint64>(chunk.size(), size - done));
        if (got <= 0)
            return failed(StoreLoadStatus::Unreadable, file.errorString());
        checking.DecipherInPlace(chunkBytes, static_cast<std::size_t>(got));
        const qint64 bodyPart = std::clamp<qint64>(bodySize - done, 0, got);
        crc = StorePacketCrc(crc, QByteArrayView(chunk.constData(), bodyPart));
        for (qint64 i = bodyPart; i < got; ++i)
            storedCrc[done + i - bodySize] = chunkBytes[i];
        done += got;
    }
    if (crc != qFromLittleEndian<std::uint32_t>(storedCrc))
        return failed(StoreLoadStatus::Undecodable, QStringLiteral("the item store is damaged (checksum mismatch)"));

    // Second pass: the rows, a window at a time.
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
    switch (DecodeStoreRows(bodySize, source, onItem, &result.error)) {
    case StoreRowsStatus::Done:
    case StoreRowsStatus::Stopped: result.status = StoreLoadStatus::Loaded; break;
    case StoreRowsStatus::OtherFields: result.status = StoreLoadStatus::Converted; break;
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
    connect(&m_table, &ItemTable::afterPost, this, &ItemStore::ChangePosted);
    connect(&m_table, &ItemTable::afterDelete, this, &ItemStore::ChangePosted);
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
    StoreLoadResult result = LoadItemStore(m_table, m_dataFolder, {.writeBackConversion = false});
    m_loading = false;
    // Whatever was read (or nothing, when it could not be) is what the file holds.
    MarkSaved(++m_changeSerial);
    switch (result.status) {
    case StoreLoadStatus::Missing:
    case StoreLoadStatus::Loaded:
        break;
    case StoreLoadStatus::Converted:
        result.convertedSaved = SaveItemStore();
        break;
    case StoreLoadStatus::Undecodable: {
        m_table.Reset({}, 1);
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString base = WithTrailingSlash(m_dataFolder) + QStringLiteral("ClipboardContainer-unreadable-") + stamp;
        QString aside = base + QStringLiteral(".stm");
        for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
            aside = base + QStringLiteral("-%1.stm").arg(n);
        if (QFile::rename(StoreFilePath(), aside)) {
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

bool ItemStore::SaveItemStore()
{
    if (m_savingBlocked || m_loading)
        return false;
    // A write of older rows must not land after this one.
    m_snapshotScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    const quint64 serial = m_changeSerial;
    QString error;
    const bool ok = WriteItemStoreFile(m_table, m_dataFolder, &error);
    if (ok)
        MarkSaved(serial);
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
    m_snapshotScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    if (!HasUnsavedChanges())
        return true;

    QString error = Translate(QStringLiteral("saving is off because the stored items could not be read"));
    const quint64 serial = m_changeSerial;
    const QByteArray cipher = EncipheredPacket(m_table.Rows(), m_table.NextId());
    // One try: nobody waits for pauses between tries at the end of a session.
    if (!m_savingBlocked && WriteStoreBytes(StoreFilePath(), cipher, 1, &error)) {
        MarkSaved(serial);
        return true;
    }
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
        if (!m_snapshotScheduled && !m_changedWhileWriting)
            return;
        m_changedWhileWriting = false;
        StartBackgroundSave();
    }
}

void ItemStore::RequestBackgroundSave()
{
    // The rows are copied once the handler that changed them is done: a capture appends and
    // touches a row, and both go out in one write. Queued ahead of the repaint the change asks
    // for, so the write starts at once.
    if (m_savingBlocked || m_snapshotScheduled || m_shutDown)
        return;
    m_snapshotScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_snapshotScheduled)
            StartBackgroundSave();
    }, Qt::QueuedConnection);
}

void ItemStore::StartBackgroundSave()
{
    m_snapshotScheduled = false;
    if (m_savingBlocked || m_shutDown)
        return;
    {
        QMutexLocker locker(&m_writingLock);
        if (m_writing) {
            // Changes during a write go out in one more write when it ends, from the rows as
            // they are then: a burst of copies costs neither a copy of the rows each nor the
            // processor time of a write each.
            m_changedWhileWriting = true;
            return;
        }
        m_writing = true;
    }
    auto snapshot = std::make_shared<Snapshot>(Snapshot{m_table.Rows(), m_table.NextId(), m_dataFolder, m_changeSerial});
    m_writer.start([this, snapshot] { RunBackgroundSave(*snapshot); });
}

void ItemStore::RunBackgroundSave(const Snapshot& snapshot)
{
    // Writing can wait a little; reading the next copy while its owner still has it cannot.
    thread_local const bool lowered = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
    Q_UNUSED(lowered);
    QString error;
    const bool ok = WriteItemStoreRows(snapshot.rows, snapshot.nextId, snapshot.folder, &error);
    {
        QMutexLocker locker(&m_writingLock);
        m_writing = false;
        if (ok)
            m_savedSerial = std::max(m_savedSerial, snapshot.serial);
    }
    QMetaObject::invokeMethod(this, [this, ok, error] {
        SaveResult(ok, error);
        if (m_changedWhileWriting) {
            m_changedWhileWriting = false;
            StartBackgroundSave();
        }
    }, Qt::QueuedConnection);
}

void ItemStore::BeginBatch()
{
    ++m_batchDepth;
}

void ItemStore::EndBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0 && m_batchDirty) {
        m_batchDirty = false;
        ChangePosted();
    }
}

void ItemStore::ChangePosted()
{
    if (m_loading)
        return; // the rows being read replace the table in a moment
    ++m_changeSerial;
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return;
    }
    if (m_backgroundSaving)
        RequestBackgroundSave();
    else
        SaveItemStore();
}
