#pragma once

#include <QByteArray>
#include <QHash>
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
// that the program keeps (text, HTML with its source, rich text, file lists, the secret hint).
struct SelectionSnapshot {
    bool owned = false;            // somebody owns the clipboard
    bool ownedBySelf = false;      // this program does: nothing is read from it
    QStringList targets;           // in the owner's order
    QHash<QString, QByteArray> data;
    QString ownerExecutable;
};

// Reads the CLIPBOARD selection on a connection and thread of its own, the moment the X server
// says it changed hands. Copies made in quick succession each get read while their owner still
// holds the selection; the window thread would often ask too late, when the next copy already
// took over.
class SelectionSnapshotter : public QThread {
public:
    using Deliver = std::function<void(const SelectionSnapshot&)>;

    // deliver runs on the receiver's thread, once per change.
    SelectionSnapshotter(QObject* receiver, Deliver deliver);
    ~SelectionSnapshotter() override;

    // Connects to the display and reads what the clipboard holds now (waiting a moment for it);
    // false when there is no X server to read from.
    bool Start(const QByteArray& displayName, SelectionSnapshot* initial);

    // The targets read eagerly, in the order they are asked for.
    static const QStringList& WantedTargets();

protected:
    void run() override;

private:
    QObject* m_receiver;
    Deliver m_deliver;
    QByteArray m_displayName;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    QMutex m_initialLock;
    QWaitCondition m_initialReady;
    std::optional<SelectionSnapshot> m_initial; // guarded by m_initialLock
    bool m_failed = false;                      // guarded by m_initialLock
};
