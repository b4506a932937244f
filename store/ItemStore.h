#pragma once

#include "store/ItemTable.h"
#include "store/StorePacket.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

// Held while the store file is read and decoded, and while it is encoded and written.
QMutex& StoreLock();

// How long to wait between write tries; tests set a waiter that does not sleep.
using RetryWaiter = std::function<void(int milliseconds)>;
void SetStoreRetryWaiter(RetryWaiter waiter);

enum class StoreLoadStatus {
    Missing,     // no store file: the table is empty
    Loaded,      // the file's rows, identifiers included
    Converted,   // rows of an older schema taken over by field name, with new identifiers
    Unreadable,  // the file exists but could not be read
    Undecodable, // the file's bytes are not a whole, undamaged store
};

struct StoreLoadResult {
    StoreLoadStatus status = StoreLoadStatus::Missing;
    QString error;
    // For a conversion: whether writing the converted store back worked.
    bool convertedSaved = false;
};

struct StoreLoadOptions {
    // Write a converted store back at once, so the file has the new schema from then on.
    bool writeBackConversion = true;
};

// Moves a decoded packet into the table: a compatible packet wholesale, identifiers included;
// any other schema row by row by field name, with new identifiers in stored order. Returns
// whether it converted. The window keeps painting during a long conversion; the table itself is
// replaced in one step, so nobody sees it half filled.
bool LoadStoreData(DecodedPacket packet, ItemTable& table);

// Reads "ClipboardContainer.stm" of the folder into the table.
StoreLoadResult LoadItemStore(ItemTable& table, const QString& folder, StoreLoadOptions options = {});

// Writes the rows to "ClipboardContainer.stm" of the folder, replacing the file atomically;
// three tries, 500 ms apart. The previous file stays intact when every try fails.
bool WriteItemStoreFile(const ItemTable& table, const QString& folder, QString* error);
bool WriteItemStoreRows(const std::vector<ClipboardItem>& rows, std::int32_t nextId, const QString& folder,
                        QString* error);

// The item table's file in the data folder: saves after every posted or deleted row, reports a
// save that failed three times to the user once (until a save works again), and keeps a file
// that cannot be decoded instead of overwriting it.
class ItemStore : public QObject {
    Q_OBJECT

public:
    ItemStore(ItemTable& table, QString dataFolder, QObject* parent = nullptr);
    ~ItemStore() override;

    const QString& DataFolder() const { return m_dataFolder; }
    void SetDataFolder(const QString& dataFolder) { m_dataFolder = dataFolder; }
    QString StoreFilePath() const;

    // Opens the store at start-up or after a change of the working folder. A file that cannot
    // be decoded is renamed aside (its new name says so) and the table starts empty; one that
    // cannot be read is left alone and saving stays off so it is never overwritten. Either way
    // the user is told what happened.
    StoreLoadResult Open();

    // Writes the whole table now. False when every try failed or saving is off.
    bool SaveItemStore();

    // Several changes of one user action are saved once, when the outermost batch ends.
    void BeginBatch();
    void EndBatch();

    // With background saving on, a posted change is written by a worker from a copy of the rows,
    // so the window (and the clipboard watcher) never waits for the disk; changes that arrive
    // while a write runs are folded into one more write of the newest rows.
    void SetBackgroundSaving(bool on) { m_backgroundSaving = on; }
    // Returns once every requested write is on disk (or has failed).
    void WaitForSaves();

    bool SavingBlocked() const { return m_savingBlocked; }
    // Where an undecodable file was kept by the last Open(); empty when none.
    const QString& KeptAsidePath() const { return m_keptAsidePath; }

signals:
    // A write of the store file ended (on the window's thread).
    void saveFinished(bool ok);

private:
    struct Snapshot {
        std::vector<ClipboardItem> rows;
        std::int32_t nextId = 1;
        QString folder;
    };

    void ChangePosted();
    void RequestBackgroundSave();
    void StartBackgroundSave();
    void RunBackgroundSave(const Snapshot& snapshot);
    void SaveResult(bool ok, const QString& error);

    ItemTable& m_table;
    QString m_dataFolder;
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_failureReported = false;
    bool m_savingBlocked = false;
    QString m_keptAsidePath;
    bool m_backgroundSaving = false;
    bool m_snapshotScheduled = false;
    bool m_changedWhileWriting = false;
    QThreadPool m_writer;
    QMutex m_writingLock;
    bool m_writing = false; // guarded by m_writingLock
};

// Groups the changes of one user action into one save.
class StoreBatch {
public:
    explicit StoreBatch(ItemStore& store)
        : m_store(store)
    {
        m_store.BeginBatch();
    }
    ~StoreBatch() { m_store.EndBatch(); }
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;

private:
    ItemStore& m_store;
};
