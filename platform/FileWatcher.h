#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Reports files that were written and closed, or moved into place, below watched folders.
// A file is reported when it is complete: a file that was only created is still empty.
class FileWatcher : public QObject {
    Q_OBJECT

public:
    // Says no to a subfolder that a recursive watch should leave out (hidden folders, the
    // program's own).
    using SkipFolder = std::function<bool(const QString& folder)>;

    using QObject::QObject;
    ~FileWatcher() override = default;

    // Stops any earlier watch, then watches the folders (absolute paths); with recursive, every
    // folder below them too, those made later included, except what skip leaves out. Links
    // are never followed. False when not one folder could be watched.
    virtual bool Watch(const QStringList& folders, bool recursive, SkipFolder skip = {}) = 0;
    virtual void Stop() = 0;
    virtual bool IsWatching() const = 0;

signals:
    // A file was written and closed, or renamed or moved to this path.
    void fileWritten(const QString& path);
    // Changes were lost (too many at once) or folders could not all be watched (the system's
    // limit of watches). Given once per Watch.
    void notice(const QString& message);
};
