#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class ClipboardWatcher;
class QMimeData;

// Files and folders dropped on the main window: each is stored through the file capture, with
// no tracking filter and whether or not tracking or the activity switch is on.
class DroppedFiles {
public:
    struct Result {
        int stored = 0;          // items stored or refreshed
        bool lastStored = false; // the last path was stored: its item is current and touched
        QString error;           // a failed copy, which ends the drop; empty when none failed
        QString notice;          // one notice naming the paths refused for a line break in them
    };

    // The local paths of the dropped addresses in their order, whole and percent-decoded.
    // Web and remote addresses (https://, sftp://, file://otherhost/) are left out.
    static QStringList LocalPaths(const QList<QUrl>& urls);
    static QStringList LocalPaths(const QMimeData& data);

    // Stores each path in turn. When the last one was stored, its item (then current) is
    // marked as used. A failed copy ends the drop; the paths after it are not stored. A path
    // with a line break is refused (Result::notice names it); the others are stored.
    static Result Capture(ClipboardWatcher& watcher, const QStringList& paths);
};
