#pragma once

#include "platform/FileWatcher.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

// The file watcher on Linux's inotify. Every watched folder has one watch descriptor; a path
// is the descriptor's folder and the name the event carries. A recursive watch adds folders
// as they appear (made or moved in) and drops those moved away; a folder just made is looked
// into once watched, since what was written into it before came with no event.
class InotifyFileWatcher : public FileWatcher {
    Q_OBJECT

public:
    explicit InotifyFileWatcher(QObject* parent = nullptr);
    ~InotifyFileWatcher() override;

    bool Watch(const QStringList& folders, bool recursive, SkipFolder skip = {}) override;
    void Stop() override;
    bool IsWatching() const override { return m_fd >= 0; }

    // True while the folder (as given or found, with a trailing "/") has a watch.
    bool IsWatched(const QString& folder) const;

private:
    // What tells one write of a file from the next.
    struct FileState {
        ino_t inode = 0;
        off_t size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        bool operator==(const FileState&) const = default;
    };
    struct Report {
        QString path;
        bool nameIsText = true;
        bool fromScan = false;
    };

    // Adds the folder and, when recursive, every folder below it not left out. A folder just
    // made (newFolder) has the regular files already in it reported, its subfolders' too.
    // given: the folder is one the caller of Watch named.
    void AddTree(const QString& folder, bool newFolder, bool given);
    // False when the folder could not be watched; the limit of watches gives the notice, and so
    // does any other refusal, except of a subfolder that went away meanwhile.
    bool AddOne(const QString& folder, bool given);
    void RemoveTree(const QString& folder);
    void ReadEvents();
    // Queues the report of a file of the folder, once per read.
    void Take(const QString& folder, const QByteArray& name, bool fromScan);
    void NoteUnwatched(const QString& folder, const QString& reason);
    void GiveNotice(bool& given, const QString& message);
    static bool StateNow(const QByteArray& path, FileState* state);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folderOf; // watch descriptor -> folder ending with "/"
    QHash<QString, int> m_watchOf;
    bool m_recursive = false;
    SkipFolder m_skip;
    bool m_folderNoticeGiven = false;
    bool m_lossNoticeGiven = false;
    bool m_limitReached = false;
    // While Watch walks the folders, those it cannot watch are gathered for one notice.
    bool m_gathering = false;
    QStringList m_unwatched;
    // The reports of the read in progress.
    QList<Report> m_batch;
    QSet<QString> m_batchPaths;
    // The files a scan of a new folder reported, as they were then: the close that ends the
    // same write is no second report.
    QHash<QString, FileState> m_taken;
    // Bumped by every Watch and Stop: a receiver that restarts the watch while reports go out
    // ends the delivery of the old ones.
    quint64 m_generation = 0;
};
