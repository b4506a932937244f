#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running program per app home. The first start holds a lock file in the app home and
// listens on a local socket named after the home; a later start finds the lock taken and hands
// its request to the running program instead.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& appHome, QObject* parent = nullptr);

    // True when this process is the running program (it then listens for requests).
    bool Acquire();

    // Sends one request line to the running program and returns its answer line; empty when
    // no program answers within the timeout.
    static QString Send(const QString& appHome, const QString& request, int timeoutMs = 5000);

    // The socket name for an app home: short, and the same for every spelling of the folder.
    static QString ServerName(const QString& appHome);

signals:
    // A later start asked for something ("show"); the handler answers through the reply.
    void requestReceived(const QString& request, QString* reply);

private:
    void Serve();

    QString m_appHome;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
