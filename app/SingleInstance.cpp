#include "app/SingleInstance.h"

#include "common/FileUtils.h"
#include "common/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr char kLockName[] = ".instance.lock";
constexpr char kSocketNoteName[] = ".instance.socket";
// A program still starting has taken its lock but may not listen yet: connecting is tried this
// long at most, whatever the wait for the answer may be.
constexpr int kConnectMs = 10'000;
// The running program stores what it is sent before it answers: each megabyte of the request
// adds this much to the wait.
constexpr int kAnswerMsPerMegabyte = 1000;
// Each write of a large request must make progress within this time.
constexpr int kWriteStallMs = 30'000;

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

// Why the app home cannot hold the lock: it cannot be created, or nothing can be written in it.
// Empty when it is a folder the program may write in, or one it may create. Creates nothing.
QString HomeProblem(const QString& home)
{
    QString existing = QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    QString missing;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing) {
        missing = existing;
        existing = QFileInfo(existing).path();
    }
    const QByteArray name = QFile::encodeName(existing);
    int reason = 0;
    if (!QFileInfo(existing).isDir())
        reason = ENOTDIR;
    else if (::access(name.constData(), W_OK | X_OK) != 0)
        reason = errno;
    if (reason == 0)
        return {};
    if (missing.isEmpty())
        return QStringLiteral("the app home %1 cannot be written: %2").arg(home, SystemReason(reason));
    return QStringLiteral("the app home %1 cannot be created: %2: %3").arg(home, existing, SystemReason(reason));
}

// The socket the running program named beside its lock; empty when there is no such note, or it
// is not a small file of the user's own (a link or another's file names nothing).
QString NotedSocket(const QString& home)
{
    const QByteArray path = QFile::encodeName(home + QLatin1String(kSocketNoteName));
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat info {};
    QByteArray bytes(4096, '\0');
    ssize_t size = -1;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
        && info.st_size < bytes.size())
        size = ::read(descriptor, bytes.data(), static_cast<std::size_t>(bytes.size()));
    ::close(descriptor);
    if (size <= 0)
        return {};
    bytes.truncate(size);
    const QString noted = QFile::decodeName(bytes.trimmed());
    return QDir::isAbsolutePath(noted) ? noted : QString();
}

// Connects to a local socket; the connected descriptor, or -1 with the system's reason.
int ConnectTo(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    struct sockaddr_un address {};
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        *why = SystemReason(ENAMETOOLONG);
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Non-blocking: a program too busy to take connections makes this fail, not hang.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        *why = SystemReason(errno);
        return -1;
    }
    if (::connect(descriptor, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
        *why = SystemReason(errno);
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

SingleInstance::SingleInstance(const QString& appHome, QObject* parent, qint64 maxRequestBytes)
    : QObject(parent)
    , m_appHome(WithTrailingSlash(appHome))
    , m_maxRequestBytes(maxRequestBytes)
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

SingleInstance::~SingleInstance()
{
    // Gone before the lock: a later start then never finds a note of a program that ended.
    if (m_noteWritten)
        QFile::remove(SocketNoteFile(m_appHome));
}

QString SingleInstance::SocketNoteFile(const QString& appHome)
{
    return WithTrailingSlash(appHome) + QLatin1String(kSocketNoteName);
}

qint64 SingleInstance::RunningProcess(const QString& appHome)
{
    QLockFile lock(WithTrailingSlash(appHome) + QLatin1String(kLockName));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return 0;
    // A process of another machine (a shared home folder) cannot be asked; it counts as live.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return pid;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return 0;
    // The number may have gone to another program since (the lock names the program it was).
    QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (program.endsWith(QLatin1String(" (deleted)"))) // replaced by an update or a new build
        program.chop(10);
    if (!application.isEmpty() && !program.isEmpty() && QFileInfo(program).fileName() != application)
        return 0;
    return pid;
}

std::unique_ptr<QLockFile> SingleInstance::TakeLock(const QString& appHome, QString* error)
{
    const QString home = WithTrailingSlash(appHome);
    // A new app home is the program's (0700); folders made above it are the user's.
    MakePrivateFolder(home);
    auto lock = std::make_unique<QLockFile>(home + QLatin1String(kLockName));
    lock->setStaleLockTime(0); // a lock of a dead process is stale whatever its age
    // A holder that ends just now leaves a lock that the next try takes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (lock->tryLock(0))
            return lock;
        if (lock->error() == QLockFile::LockFailedError && RunningProcess(home) != 0)
            return nullptr;
        // Not held by a live process: the lock could not be made or the dead one's not removed.
        const QString problem = HomeProblem(home);
        if (!problem.isEmpty()) {
            SetError(error, problem);
            return nullptr;
        }
    }
    SetError(error, QStringLiteral("cannot take the lock %1").arg(home + QLatin1String(kLockName)));
    return nullptr;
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
    // A note left by a run that was killed names a socket nobody answers on.
    const QString note = SocketNoteFile(m_appHome);
    QFile::remove(note);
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
    if (!m_server.listen(name)) {
        SetError(error, QStringLiteral("%1: %2").arg(name, m_server.errorString()));
        return;
    }
    QString noteError;
    m_noteWritten = WritePrivateFile(note, QFile::encodeName(name) + '\n', &noteError);
    if (!m_noteWritten)
        SetError(error, QStringLiteral("commands started with another XDG_RUNTIME_DIR cannot find this program: %1")
                            .arg(noteError));
}

QString SingleInstance::Send(const QString& appHome, const QString& request, int timeoutMs, QString* error)
{
    const QString home = WithTrailingSlash(appHome);
    QString folderError;
    const QString ownName = ServerName(home, &folderError);
    QString triedPath;
    QString triedWhy;
    QElapsedTimer clock;
    clock.start();
    // The running program may still be starting: while a live process holds the lock, try again.
    int descriptor = -1;
    for (;;) {
        // The program's own note first: it holds even when this command's $XDG_RUNTIME_DIR differs.
        QStringList candidates;
        const QString noted = NotedSocket(home);
        if (!noted.isEmpty())
            candidates << noted;
        if (!ownName.isEmpty() && ownName != noted)
            candidates << ownName;
        // The first failure is told: the note, when there is one, says more than a name this
        // command made up for itself.
        triedPath.clear();
        triedWhy.clear();
        for (const QString& candidate : std::as_const(candidates)) {
            QString why;
            descriptor = ConnectTo(candidate, &why);
            if (descriptor >= 0) {
                triedPath = candidate;
                break;
            }
            if (triedPath.isEmpty()) {
                triedPath = candidate;
                triedWhy = why;
            }
        }
        if (descriptor >= 0 || clock.elapsed() >= std::min(timeoutMs, kConnectMs) || RunningProcess(home) == 0)
            break;
        QThread::msleep(100);
    }

    if (descriptor < 0) {
        const qint64 running = RunningProcess(home);
        if (running != 0) {
            const QString why = !triedPath.isEmpty()
                ? QStringLiteral("%1: %2").arg(triedPath, triedWhy)
                : !folderError.isEmpty()
                ? QStringLiteral("it names no socket in %1, and %2").arg(SocketNoteFile(home), folderError)
                : QStringLiteral("it names no socket in %1").arg(SocketNoteFile(home));
            SetError(error, QStringLiteral("Tuck.in runs for %1 (process %2) but cannot be reached: %3")
                                .arg(home)
                                .arg(running)
                                .arg(why));
        } else if (const QString problem = HomeProblem(home); !problem.isEmpty()) {
            SetError(error, QStringLiteral("Tuck.in is not running for %1, and %2").arg(home, problem));
        } else if (ownName.isEmpty()) {
            SetError(error, folderError);
        }
        return {};
    }

    QLocalSocket socket;
    socket.setSocketDescriptor(descriptor);
    const std::optional<uid_t> peer = PeerUid(descriptor);
    if (peer != ::getuid()) {
        // Not a program of this user: it gets no request, and its answer counts for nothing.
        socket.abort();
        SetError(error, peer ? QStringLiteral("%1 is held by user id %2, not by you; nothing was sent")
                                   .arg(triedPath)
                                   .arg(*peer)
                             : QStringLiteral("%1: cannot tell who listens there; nothing was sent").arg(triedPath));
        return {};
    }
    const QByteArray bytes = request.toUtf8() + '\n';
    socket.write(bytes);
    // All of it goes out, however many pieces that takes; a program that stops reading ends it.
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForBytesWritten(kWriteStallMs))
            break;
    }
    QElapsedTimer answerClock;
    answerClock.start();
    const qint64 answerMs = timeoutMs + bytes.size() / (1024 * 1024) * kAnswerMsPerMegabyte;
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && answerClock.elapsed() < answerMs)
        socket.waitForReadyRead(100);
    const QString answer = QString::fromUtf8(socket.readLine()).trimmed();
    if (answer.isEmpty()) {
        SetError(error, socket.state() == QLocalSocket::ConnectedState
                            ? QStringLiteral("Tuck.in at %1 did not answer within %2 s (it may still be at work)")
                                  .arg(triedPath)
                                  .arg(answerMs / 1000)
                            : QStringLiteral("Tuck.in at %1 ended the connection without an answer").arg(triedPath));
    }
    return answer;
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
        // The request arrives in as many pieces as it takes; only the new piece is searched for
        // the line's end, so a large one costs its size once.
        struct Pending {
            QByteArray bytes;
            bool answered = false;
        };
        auto pending = std::make_shared<Pending>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] {
            if (pending->answered) {
                socket->readAll();
                return;
            }
            const qsizetype searched = pending->bytes.size();
            pending->bytes += socket->readAll();
            const qsizetype end = pending->bytes.indexOf('\n', searched);
            if (end < 0 && pending->bytes.size() <= m_maxRequestBytes)
                return;
            pending->answered = true;
            QString reply;
            if (end < 0 || end > m_maxRequestBytes) {
                reply = QStringLiteral("the request is larger than Tuck.in takes (%1 bytes)").arg(m_maxRequestBytes);
            } else {
                const QString request = QString::fromUtf8(pending->bytes.first(end)).trimmed();
                pending->bytes = QByteArray();
                reply = QStringLiteral("unknown");
                // The handler may run long work that serves events meanwhile; the socket may go.
                const QPointer<QLocalSocket> guard(socket);
                emit requestReceived(request, &reply);
                if (!guard)
                    return;
            }
            pending->bytes = QByteArray();
            socket->write(reply.toUtf8() + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
