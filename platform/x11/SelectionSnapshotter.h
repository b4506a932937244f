#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <optional>

// What the clipboard held right after a change: the offered targets and the bytes of the few
// that the program keeps (text, HTML with its source, rich text, a picture, file lists, the secret
// hint), all from the one owner that held it.
struct SelectionSnapshot {
    bool owned = false;            // somebody owns the clipboard
    bool ownedBySelf = false;      // this program does: nothing is read from it
    bool tooLarge = false;         // a target was larger than the limit: no bytes are kept
    bool superseded = false;       // the next copy took over before anything of it was read
    QStringList targets;           // in the owner's order
    QStringList lost;              // wanted targets offered, whose bytes the next copy cut off
    QHash<QString, QByteArray> data;
    QImage picture;                // the program's own picture write (others' pictures are bytes)
    QString ownerExecutable;
};

// Reads the CLIPBOARD selection on a connection and thread of its own, the moment the X server
// says it changed hands. Copies made in quick succession each get read while their owner still
// holds the selection; the window thread would often ask too late, when the next copy already
// took over.
class SelectionSnapshotter : public QThread {
public:
    using Deliver = std::function<void(const SelectionSnapshot&)>;

    // deliver runs on the receiver's thread, once per change. A target larger than maxTargetBytes
    // is refused (the snapshot says tooLarge).
    SelectionSnapshotter(QObject* receiver, Deliver deliver, qint64 maxTargetBytes = Clipboard::kMaxCopyBytes);
    ~SelectionSnapshotter() override;

    // Connects to the display and reads what the clipboard holds now (waiting a moment for it);
    // false when there is no X server to read from. A first look that takes longer is delivered
    // as a change once read.
    bool Start(const QByteArray& displayName, SelectionSnapshot* initial);

    // The text, HTML, rich text, file list and hint targets read eagerly, in the order they are
    // asked for. Of the pictures, one target is read (PictureTarget).
    static const QStringList& WantedTargets();

    // The picture target to read of the offered ones: image/png, else the first other image
    // target of a type Qt decodes; empty when there is none.
    static QString PictureTarget(const QStringList& offered);

protected:
    void run() override;

private:
    QObject* m_receiver;
    Deliver m_deliver;
    qint64 m_maxTargetBytes;
    QByteArray m_displayName;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    QMutex m_initialLock;
    QWaitCondition m_initialReady;
    std::optional<SelectionSnapshot> m_initial; // guarded by m_initialLock
    bool m_failed = false;                      // guarded by m_initialLock
    bool m_startReturned = false;               // guarded by m_initialLock
};
