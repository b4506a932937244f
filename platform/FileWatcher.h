#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Reports files that were written and closed, or moved into place, below watched folders, and
// files that are there at once: a hard link made to a file, the files already in a folder just
// made. A file is reported when it is complete: a file that was only created is still empty.
class FileWatcher : public QObject {
    Q_OBJECT

public:
    // Says no to a subfolder that a recursive watch should leave out (hidden folders, the
    // program's own).
    using SkipFolder = std::function<bool(const QString& folder)>;

    using QObject::QObject;
    ~FileWatcher() override = default;

    // Stops any earlier watch, then watches the folders (absolute paths, as they are: a folder
    // given as a link is not watched); with recursive, every folder below them too, those made
    // later included, except what skip leaves out. Links below them are never followed. False
    // when not one folder could be watched.
    virtual bool Watch(const QStringList& folders, bool recursive, SkipFolder skip = {}) = 0;
    virtual void Stop() = 0;
    virtual bool IsWatching() const = 0;

signals:
    // A file was written and closed, renamed or moved to this path, linked here, or found in a
    // new folder.
    void fileWritten(const QString& path);
    // The same for a regular file whose name is not valid UTF-8, which no text can name: the
    // path shows the name's bad bytes as U+FFFD; the folder part is exact.
    void undecodableNameWritten(const QString& shownPath);
    // Changes were lost (too many at once) or folders could not all be watched (the system's
    // limit of watches, a folder missing, a link or refused). At most one of each per Watch.
    void notice(const QString& message);
};
