#include "app/SingleInstance.h"

#include "common/FileUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {
constexpr qint64 kMaxRequest = 64 * 1024;
}

SingleInstance::SingleInstance(const QString& appHome, QObject* parent)
    : QObject(parent)
    , m_appHome(WithTrailingSlash(appHome))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Serve);
}

QString SingleInstance::ServerName(const QString& appHome)
{
    const QString canonical = QFileInfo(appHome).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir::cleanPath(appHome) : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tuckin-%1-%2").arg(QString::number(getuid()), QString::fromLatin1(digest));
}

bool SingleInstance::Acquire()
{
    QDir().mkpath(m_appHome);
    m_lock = std::make_unique<QLockFile>(m_appHome + QStringLiteral(".instance.lock"));
    m_lock->setStaleLockTime(0); // a lock of a dead process is stale whatever its age
    if (!m_lock->tryLock(0))
        return false;
    // Holding the lock, a socket left by a crashed run can be removed safely.
    const QString name = ServerName(m_appHome);
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(name);
    return true;
}

QString SingleInstance::Send(const QString& appHome, const QString& request, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The running program may still be starting: try until the timeout.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(ServerName(WithTrailingSlash(appHome)));
        if (socket.waitForConnected(500)) {
            socket.write(request.toUtf8() + '\n');
            socket.flush();
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
                   && clock.elapsed() < timeoutMs)
                socket.waitForReadyRead(100);
            return QString::fromUtf8(socket.readLine()).trimmed();
        }
        QThread::msleep(100);
    }
    return {};
}

void SingleInstance::Serve()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxRequest) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QString request = QString::fromUtf8(socket->readLine()).trimmed();
            QString reply = QStringLiteral("unknown");
            emit requestReceived(request, &reply);
            socket->write(reply.toUtf8() + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
