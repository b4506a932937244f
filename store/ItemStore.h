#pragma once

#include "common/BackgroundWork.h"
#include "store/ItemTable.h"
#include "store/StorePacket.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>

// Held while the store file is read and decoded, and while it is encoded, written or appended to.
QMutex& StoreLock();

// How long to wait between write tries; tests set a waiter that does not sleep.
using RetryWaiter = std::function<void(int milliseconds)>;
void SetStoreRetryWaiter(RetryWaiter waiter);

enum class StoreLoadStatus {
    Missing,     // no store file: the table is empty
    Loaded,      // the file's rows, identifiers included
    Converted,   // rows of an older schema taken over by field name, with new identifiers
    Unreadable,  // the file exists but could not be read, or is of a newer packet version
    Undecodable, // the file's bytes are not a whole, undamaged store
    // ItemStore::Open only: the rows as they were before a damaged change record (lostChanges
    // says how many changes could not be read).
    PartlyLoaded,
};

struct StoreLoadResult {
    StoreLoadStatus status = StoreLoadStatus::Missing;
    QString error;
    // For a conversion: whether writing the converted store back worked.
    bool convertedSaved = false;
    // ItemStore::Open only: rows of an earlier run's recovery file taken into the table.
    int recoveredRows = 0;
    // The changes of a damaged change record and of the records after it.
    int lostChanges = 0;
};

struct StoreLoadOptions {
    // Write a converted store back at once, so the file has the new schema from then on.
    bool writeBackConversion = true;
};

// Moves a decoded packet into the table: a compatible packet wholesale, identifiers included;
// any other schema row by row by field name, with new identifiers in stored order. Returns
// whether it converted. During a long conversion keepResponsive runs now and then (by default
// the windows paint, user input waits); the table itself is replaced in one step, so nobody
// sees it half filled.
bool LoadStoreData(DecodedPacket packet, ItemTable& table, const std::function<void()>& keepResponsive = {});

// Reads "ClipboardContainer.stm" of the folder into the table: the packet, then its change records
// in order (a torn last record is dropped; damage in them makes the store undecodable). The store
// lock is held while the file is read and decoded, not while a conversion lets events run.
StoreLoadResult LoadItemStore(ItemTable& table, const QString& folder, StoreLoadOptions options = {});

// Hands the stored rows to onItem in stored order (it returns false to stop) without holding the
// table: the file is read a window at a time, first to check it whole and to take in its change
// records, then to decode the rows, so no row of a damaged file is handed on. Rows that records
// changed are handed on as changed, deleted ones not at all, and rows that records added last.
// Converted means that the store has other fields: nothing was handed on, and it has to be
// loaded whole.
StoreLoadResult ForEachStoredItem(const QString& folder, const std::function<bool(const ClipboardItem&)>& onItem);

// Writes the rows to "ClipboardContainer.stm" of the folder, replacing the file atomically with a
// file of the owner alone; three tries, 500 ms apart. The previous file stays intact when every
// try fails, and error gives the system's reason.
bool WriteItemStoreFile(const ItemTable& table, const QString& folder, QString* error);
bool WriteItemStoreRows(const std::vector<ClipboardItem>& rows, std::int32_t nextId, const QString& folder,
                        QString* error);

// Rows that could not be saved at shutdown wait in a recovery file in the store's own format:
// beside the store, or when that cannot be written, in the user's state folder under a name
// made from the data folder.
QString RecoveryFilePath(const QString& dataFolder);
QString FallbackRecoveryFilePath(const QString& dataFolder);

inline constexpr const char kRecoveryFileName[] = "ClipboardContainer-recovery.stm";

// The item table's file in the data folder: appends a change record for every posted or deleted
// row (the file is written whole once records make up a quarter of it, at the end of a session and
// after opening a store with records), reports a save that failed three times to the user once
// (until a save works again), and keeps a file that cannot be decoded instead of overwriting it.
class ItemStore : public QObject {
    Q_OBJECT

public:
    ItemStore(ItemTable& table, QString dataFolder, QObject* parent = nullptr);
    ~ItemStore() override;

    const QString& DataFolder() const { return m_dataFolder; }
    // A switch of the working folder: changes made so far are written to the old folder first.
    void SetDataFolder(const QString& dataFolder);
    QString StoreFilePath() const;

    // Opens the store at start-up or after a change of the working folder. A file that cannot
    // be decoded is renamed aside (its new name says so) and the table starts empty; one that
    // cannot be read (or of a newer version) is left alone and saving stays off so it is never
    // overwritten. A damaged change record costs only the changes from it on: the rows as they
    // were before it are kept and written to a fresh store file, the damaged file is kept aside.
    // Either way the user is told what happened. Then the rows of a recovery file that the store
    // lacks (by ID) are added; the recovery file goes once the store holding them has been written.
    StoreLoadResult Open();
    // What waits while a conversion in Open lets events run: the table is about to be replaced.
    void SetWorkHold(WorkHold hold) { m_workHold = std::move(hold); }

    // Writes the whole table now, without change records. False when every try failed or saving
    // is off.
    bool SaveItemStore();

    // Several changes of one user action are saved once, when the outermost batch ends.
    void BeginBatch();
    void EndBatch();

    // With background saving on, a posted change is written by a worker from a copy of the rows
    // it touched, so the window (and the clipboard watcher) never waits for the disk; changes
    // that arrive while a write runs are folded into one more write of the newest rows.
    void SetBackgroundSaving(bool on) { m_backgroundSaving = on; }
    // Returns once every requested write is on disk (or has failed).
    void WaitForSaves();

    // True while some change of the table is not known to be in the store file.
    bool HasUnsavedChanges() const;

    // The end of the run; never waits for anyone. Lets the write under way finish and starts no
    // more in the background. When the file still lacks changes, it is written once more
    // without pauses between tries; if that fails the rows go to a recovery file. True when
    // nothing is lost. report says what happened when the store file could not be written
    // (empty otherwise), for the caller to print: nobody may be there to click a message away.
    bool FinishForShutdown(QString* report);

    bool SavingBlocked() const { return m_savingBlocked; }
    // Where an undecodable file was kept by the last Open(); empty when none.
    const QString& KeptAsidePath() const { return m_keptAsidePath; }

signals:
    // A write of the store file ended (on the window's thread).
    void saveFinished(bool ok);

private:
    // What this program knows of the store file; guarded by m_writingLock.
    struct FileState {
        bool known = false;       // the file holds what was last read or written here
        bool wholeNeeded = false; // a change may be missing from it: the next write is whole
        QString folder;
        qint64 size = 0;          // of the packet and the whole records
        qint64 recordBytes = 0;
        std::uint16_t cipherRegister = 0; // after the last whole record
        quint64 device = 0;
        quint64 inode = 0;
    };
    struct WriteJob {
        QString folder;
        quint64 serial = 0;
        bool whole = false;
        std::vector<ClipboardItem> rows; // whole: every row; else the rows to upsert
        std::vector<std::int32_t> deleted;
        std::vector<bool> order;          // records in order: true = next upsert, false = next delete
        std::int32_t nextId = 1;
    };
    enum class WriteOutcome { Written, Failed, Stale };

    void ChangePosted(bool actionComplete = false);
    void RowPosted(int row);
    void RowAboutToBeRemoved(int row);
    void TableAboutToReset();
    void RowsDeleted();
    void NoteChanged(std::int32_t id);
    void ForgetPendingChanges();
    // The write of what changed since the last one began (whole when records cannot follow).
    WriteJob TakeJob();
    WriteJob WholeJob();
    // Runs on the writer thread or at once; updates what is known of the file.
    WriteOutcome RunJob(const WriteJob& job, int tries, QString* error);
    void NoteWholeWritten(const QString& folder, qint64 size, std::uint16_t cipherRegister, quint64 serial);
    bool SaveChangesNow();
    void RequestBackgroundSave(bool actionComplete);
    void StartBackgroundSave();
    void RunBackgroundSave(const std::shared_ptr<WriteJob>& job);
    void SaveResult(bool ok, const QString& error);
    void MarkSaved(quint64 serial);
    int MergeRecoveredRows();
    // Keeps the store file under a name that says it could not be read; with alsoInPlace the
    // store file stays where it is too, until a write replaces it. Empty when it failed.
    QString KeepAside(bool alsoInPlace) const;

    ItemTable& m_table;
    QString m_dataFolder;
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_failureReported = false;
    bool m_savingBlocked = false;
    // While Open reads: the table is about to be replaced, so nothing of it is written.
    bool m_loading = false;
    bool m_shutDown = false;
    QString m_keptAsidePath;
    WorkHold m_workHold;
    bool m_backgroundSaving = false;
    bool m_writeScheduled = false;
    bool m_changedWhileWriting = false;
    QThreadPool m_writer;
    mutable QMutex m_writingLock;
    bool m_writing = false; // guarded by m_writingLock
    // Counts changes of the table; the file holds the rows as of m_savedSerial.
    quint64 m_changeSerial = 0;
    quint64 m_savedSerial = 0; // guarded by m_writingLock
    FileState m_file;          // guarded by m_writingLock
    // Rows changed since the last write began, by ID in the order of their first change; an ID
    // no longer in the table when the write begins was deleted.
    std::vector<std::int32_t> m_pendingIds;
    QSet<std::int32_t> m_pendingSet;
    // The table was replaced by something other than a deletion of rows: the next write is whole.
    bool m_tableReplaced = false;
    // Whether every row has an ID of its own; without that every write is whole.
    bool m_idsUnique = true;
    // The IDs before a reset that may be a deletion of many rows, until afterDelete says so.
    std::vector<std::int32_t> m_idsBeforeReset;
    bool m_resetInProgress = false;
    // The file was replaced or removed behind a write's back: the next write is whole.
    bool m_retryAfterStale = false; // guarded by m_writingLock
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
