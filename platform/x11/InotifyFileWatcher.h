#pragma once

#include "platform/FileWatcher.h"

#include <QHash>
#include <QString>

#include <memory>

class QSocketNotifier;

// The file watcher on Linux's inotify. Every watched folder has one watch descriptor; a path
// is the descriptor's folder and the name the event carries. A recursive watch adds folders
// as they appear (made or moved in) and drops those moved away.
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
    // Adds the folder and, when recursive, every folder below it not left out.
    void AddTree(const QString& folder);
    // False when the folder could not be watched; the limit of watches gives the notice.
    bool AddOne(const QString& folder);
    void RemoveTree(const QString& folder);
    void ReadEvents();
    void GiveNotice(const QString& message);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folderOf; // watch descriptor -> folder ending with "/"
    QHash<QString, int> m_watchOf;
    bool m_recursive = false;
    SkipFolder m_skip;
    bool m_noticeGiven = false;
    bool m_limitReached = false;
    // Bumped by every Watch and Stop: a receiver that restarts the watch while reports go out
    // ends the delivery of the old ones.
    quint64 m_generation = 0;
};
