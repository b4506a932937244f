#include "store/ItemStore.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/MessageSink.h"
#include "common/StmCipher.h"
#include "common/Translation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

RetryWaiter g_retryWaiter = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };

constexpr int kWriteTries = 3;
constexpr int kRetryPauseMs = 500;

QString StorePath(const QString& folder)
{
    return WithTrailingSlash(folder) + QLatin1String(kStoreFileName);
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

    bool converted = false;
    {
        QMutexLocker locker(&StoreLock());
        QByteArray bytes;
        if (!ReadWholeFile(path, &bytes, &result.error)) {
            result.status = StoreLoadStatus::Unreadable;
            return result;
        }
        DecipherInPlace(bytes);
        DecodedPacket packet;
        if (!DecodeStorePacket(bytes, &packet, &result.error)) {
            result.status = StoreLoadStatus::Undecodable;
            return result;
        }
        converted = LoadStoreData(std::move(packet), table);
    }
    // The lock is released before the one save that follows a conversion.
    result.status = converted ? StoreLoadStatus::Converted : StoreLoadStatus::Loaded;
    if (converted && options.writeBackConversion)
        result.convertedSaved = WriteItemStoreFile(table, folder, &result.error);
    return result;
}

bool WriteItemStoreFile(const ItemTable& table, const QString& folder, QString* error)
{
    return WriteItemStoreRows(table.Rows(), table.NextId(), folder, error);
}

bool WriteItemStoreRows(const std::vector<ClipboardItem>& rows, std::int32_t nextId, const QString& folder,
                        QString* error)
{
    QMutexLocker locker(&StoreLock());
    QByteArray cipher = EncodeItemPacket(rows, nextId);
    EncipherInPlace(cipher);
    const QString path = StorePath(folder);
    for (int attempt = 1; attempt <= kWriteTries; ++attempt) {
        if (WriteFileAtomically(path, cipher, error))
            return true;
        if (attempt < kWriteTries)
            g_retryWaiter(kRetryPauseMs);
    }
    return false;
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

QString ItemStore::StoreFilePath() const
{
    return StorePath(m_dataFolder);
}

StoreLoadResult ItemStore::Open()
{
    m_savingBlocked = false;
    m_failureReported = false;
    m_keptAsidePath.clear();
    StoreLoadResult result = LoadItemStore(m_table, m_dataFolder, {.writeBackConversion = false});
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
    return result;
}

bool ItemStore::SaveItemStore()
{
    if (m_savingBlocked)
        return false;
    // A write of older rows must not land after this one.
    m_snapshotScheduled = false;
    m_changedWhileWriting = false;
    m_writer.waitForDone();
    QString error;
    const bool ok = WriteItemStoreFile(m_table, m_dataFolder, &error);
    SaveResult(ok, error);
    return ok;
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
    if (m_savingBlocked || m_snapshotScheduled)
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
    if (m_savingBlocked)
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
    auto snapshot = std::make_shared<Snapshot>(Snapshot{m_table.Rows(), m_table.NextId(), m_dataFolder});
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
    if (m_batchDepth > 0) {
        m_batchDirty = true;
        return;
    }
    if (m_backgroundSaving)
        RequestBackgroundSave();
    else
        SaveItemStore();
}
