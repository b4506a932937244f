/*
 * Stores the latest Watch request in public fields and emits the watcher's signals on demand,
 * without touching the disk.
 */
#pragma once

#include "platform/FileWatcher.h"

// Test double: keeps what it was asked to watch; tests report the writes.
class FakeFileWatcher : public FileWatcher {
public:
    QStringList folders;
    bool recursive = false;
    SkipFolder skip;
    bool watching = false;
    int watchCalls = 0;

    bool Watch(const QStringList& watchFolders, bool watchRecursive, SkipFolder skipFolder = {}) override
    {
        ++watchCalls;
        folders = watchFolders;
        recursive = watchRecursive;
        skip = std::move(skipFolder);
        // An empty list still replaces the earlier folders, but leaves nothing watched and returns
        // false.
        watching = !folders.isEmpty();
        return watching;
    }
    void Stop() override
    {
        watching = false;
        // The other fields, watchCalls included, outlast a stop.
        folders.clear();
    }
    bool IsWatching() const override { return watching; }

    // Emits even when stopped; path is not checked against folders or skip.
    void Write(const QString& path) { emit fileWritten(path); }
    void Notice(const QString& message) { emit notice(message); }
};
