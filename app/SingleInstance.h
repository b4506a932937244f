#pragma once

#include "platform/Clipboard.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running program per app home. The first start holds a lock file in the app home and
// listens on a local socket named after the home; a later start finds the lock taken and hands
// its request to the running program instead.
//
// The socket lives in a folder only the user can enter ($XDG_RUNTIME_DIR, else a checked 0700
// folder of the user's in the temporary folder), and both ends ask the kernel who the other end
// is: a server or a client of another user is never answered or trusted. The running program
// names its socket in a private file beside the lock, so that a command started with another
// (or no) $XDG_RUNTIME_DIR still finds it.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The largest request served: the largest copy the program keeps, as base64, with its verb.
    static constexpr qint64 kMaxRequestBytes = (Clipboard::kMaxCopyBytes + 2) / 3 * 4 + 4096;

    // A request longer than maxRequestBytes is refused with the reason.
    explicit SingleInstance(const QString& appHome, QObject* parent = nullptr,
                            qint64 maxRequestBytes = kMaxRequestBytes);
    ~SingleInstance() override;

    // True when this process is the running program. It then listens for requests, unless no
    // private folder for the socket exists (error says why; the program runs on without).
    bool Acquire(QString* error = nullptr);

    // Acquire in two steps, for a start that must know whether a program already runs before
    // it creates its application object: TakeLock holds the app home's lock (null when a
    // running program holds it, or when the lock cannot be made: error then says why, e.g. the
    // home cannot be written); Listen then makes this object the running program with it.
    static std::unique_ptr<QLockFile> TakeLock(const QString& appHome, QString* error = nullptr);
    void Listen(std::unique_ptr<QLockFile> lock, QString* error = nullptr);

    // Sends one request line to the running program and returns its answer line. Empty when
    // nothing answered; error then says what stands in the way: the program runs (its lock names
    // a live process) but its socket cannot be reached, and why; no private folder for the
    // socket; the one listening belongs to another user (nothing is sent); or no program runs
    // and the app home cannot be written. Error stays empty when simply no program runs. The
    // timeout bounds the wait for the answer once the request is sent (a large request gets
    // more); trying to connect to a program still starting takes at most 10 s of it.
    static QString Send(const QString& appHome, const QString& request, int timeoutMs = 5000,
                        QString* error = nullptr);

    // The process that holds the app home's lock and still lives; 0 when none does.
    static qint64 RunningProcess(const QString& appHome);

    // The private file beside the lock in which the running program names its socket.
    static QString SocketNoteFile(const QString& appHome);


    // The socket's full path for an app home: short, and the same for every spelling of the
    // folder. Empty when no private folder for it exists (error says why).
    static QString ServerName(const QString& appHome, QString* error = nullptr);

    // The folder of the sockets: $XDG_RUNTIME_DIR when it is a folder of the user's that nobody
    // else may enter; else the temporary folder's "tuckin-UID", created 0700 when missing and
    // refused unless it is such a folder itself (not a link, the user's own, mode 0700). Ends
    // with "/"; empty when neither will do.
    static QString SocketFolder(QString* error = nullptr);

signals:
    // A later start asked for something ("show"); the handler answers through the reply.
    void requestReceived(const QString& request, QString* reply);

private:
    void Serve();

    QString m_appHome;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_maxRequestBytes;
    bool m_noteWritten = false;
    QLocalServer m_server;
};
