#pragma once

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
// is: a server or a client of another user is never answered or trusted.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& appHome, QObject* parent = nullptr);

    // True when this process is the running program. It then listens for requests, unless no
    // private folder for the socket exists (error says why; the program runs on without).
    bool Acquire(QString* error = nullptr);

    // Acquire in two steps, for a start that must know whether a program already runs before
    // it creates its application object: TakeLock holds the app home's lock (null when a
    // running program holds it); Listen then makes this object the running program with it.
    static std::unique_ptr<QLockFile> TakeLock(const QString& appHome);
    void Listen(std::unique_ptr<QLockFile> lock, QString* error = nullptr);

    // Sends one request line to the running program and returns its answer line; empty when
    // no program answers within the timeout, or when the request was not sent: no private
    // folder for the socket, or the one listening belongs to another user (error then says so).
    static QString Send(const QString& appHome, const QString& request, int timeoutMs = 5000,
                        QString* error = nullptr);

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
    QLocalServer m_server;
};
