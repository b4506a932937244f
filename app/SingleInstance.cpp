#include "app/SingleInstance.h"

#include "common/FileUtils.h"
#include "common/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 kMaxRequest = 64 * 1024;

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder nobody but the user can enter or change: not a link, the user's own, no permission
// for the group or others.
bool IsPrivateFolder(const QString& folder, QString* why)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        *why = QStringLiteral("%1: %2").arg(folder, SystemReason(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *why = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (info.st_uid != ::getuid()) {
        *why = QStringLiteral("%1 belongs to user id %2").arg(folder).arg(info.st_uid);
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 is open to other users (mode %2)").arg(folder).arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUid(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0
        || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

SingleInstance::SingleInstance(const QString& appHome, QObject* parent)
    : QObject(parent)
    , m_appHome(WithTrailingSlash(appHome))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Serve);
}

QString SingleInstance::SocketFolder(QString* error)
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && IsPrivateFolder(QDir::cleanPath(runtime), &why))
        return WithTrailingSlash(QDir::cleanPath(runtime));
    // Anyone may create this name before us; then it is not ours and the check below says no.
    const QString fallback = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tuckin-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    QString fallbackWhy;
    if (IsPrivateFolder(fallback, &fallbackWhy))
        return fallback + QLatin1Char('/');
    SetError(error, QStringLiteral("no private folder for the instance socket: %1")
                        .arg(runtime.isEmpty() ? fallbackWhy : why + QStringLiteral("; ") + fallbackWhy));
    return {};
}

QString SingleInstance::ServerName(const QString& appHome, QString* error)
{
    const QString folder = SocketFolder(error);
    if (folder.isEmpty())
        return {};
    const QString canonical = QFileInfo(appHome).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir::cleanPath(appHome) : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("tuckin-%1").arg(QString::fromLatin1(digest));
}

std::unique_ptr<QLockFile> SingleInstance::TakeLock(const QString& appHome)
{
    const QString home = WithTrailingSlash(appHome);
    // A new app home is the program's (0700); folders made above it are the user's.
    MakePrivateFolder(home);
    auto lock = std::make_unique<QLockFile>(home + QStringLiteral(".instance.lock"));
    lock->setStaleLockTime(0); // a lock of a dead process is stale whatever its age
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

bool SingleInstance::Acquire(QString* error)
{
    std::unique_ptr<QLockFile> lock = TakeLock(m_appHome);
    if (!lock)
        return false;
    Listen(std::move(lock), error);
    return true;
}

void SingleInstance::Listen(std::unique_ptr<QLockFile> lock, QString* error)
{
    m_lock = std::move(lock);
    const QString name = ServerName(m_appHome, error);
    if (name.isEmpty())
        return;
    // Holding the lock, whatever sits at the socket's name is not a running program of this
    // home: the socket of a killed run that nobody answers on, or a stranger's. It goes.
    if (::unlink(QFile::encodeName(name).constData()) != 0 && errno != ENOENT) {
        SetError(error, QStringLiteral("%1: %2").arg(name, SystemReason(errno)));
        return;
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(name))
        SetError(error, QStringLiteral("%1: %2").arg(name, m_server.errorString()));
}

QString SingleInstance::Send(const QString& appHome, const QString& request, int timeoutMs, QString* error)
{
    const QString name = ServerName(WithTrailingSlash(appHome), error);
    if (name.isEmpty())
        return {};
    QElapsedTimer clock;
    clock.start();
    // The running program may still be starting: try until the timeout.
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) {
            const std::optional<uid_t> peer = PeerUid(socket.socketDescriptor());
            if (peer != ::getuid()) {
                // Not a program of this user: it gets no request, and its answer counts for nothing.
                socket.abort();
                SetError(error, peer ? QStringLiteral("%1 is held by user id %2, not by you; nothing was sent")
                                           .arg(name)
                                           .arg(*peer)
                                     : QStringLiteral("%1: cannot tell who listens there; nothing was sent").arg(name));
                return {};
            }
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
        const std::optional<uid_t> peer = PeerUid(socket->socketDescriptor());
        if (peer != ::getuid()) {
            std::fprintf(stderr, "tuckin: refused a request from user id %lld\n",
                         peer ? static_cast<long long>(*peer) : -1LL);
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
