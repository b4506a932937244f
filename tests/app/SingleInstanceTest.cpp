#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

// Debian's own interpreter: the first python3 on PATH may be a private one without setuid.
const QString kPython = QStringLiteral("/usr/bin/python3");
constexpr uid_t kNobody = 65534;

// A listener at a socket's path that, like a program of another account, listens as "nobody":
// bound by root in the private folder, then handed to the other user before it listens (the
// kernel reports the listener's user as of that moment). It prints every request it gets.
const char kStrangerServer[] = R"(
import os, socket, sys
path = sys.argv[1]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
os.chmod(path, 0o777)
os.setgroups([])
os.setresgid(65534, 65534, 65534)
os.setresuid(65534, 65534, 65534)
s.listen(8)
print("listening", flush=True)
s.settimeout(30)
while True:
    try:
        c, _ = s.accept()
    except socket.timeout:
        break
    c.settimeout(5)
    try:
        data = c.recv(65536)
    except OSError:
        data = b""
    print("request:" + data.decode(errors="replace").strip(), flush=True)
    try:
        c.sendall(b"ok\n")
    except OSError:
        pass
    c.close()
)";

// A client run as "nobody" (setpriv): sends one request and prints whatever comes back.
const char kStrangerClient[] = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.settimeout(5)
try:
    s.sendall(b"add c2VjcmV0\n")
    reply = s.recv(65536)
except OSError:
    reply = b""
print("reply:" + reply.decode(errors="replace").strip(), flush=True)
)";

// A run that listened and was killed: the socket file stays and nobody answers on it.
const char kKilledRun[] = R"(
import os, signal, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(1)
os.kill(os.getpid(), signal.SIGKILL)
)";

int ModeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Sends from another thread while this one serves the instance's events, as a later start would.
QString SendServed(const QString& home, const QString& request, QString* error = nullptr)
{
    auto reply = std::async(std::launch::async, [&] { return SingleInstance::Send(home, request, 5000, error); });
    while (reply.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return reply.get();
}

bool WaitForLine(QProcess& process, const QByteArray& line, QByteArray* output)
{
    QElapsedTimer clock;
    clock.start();
    while (!output->contains(line) && clock.elapsed() < 15000) {
        process.waitForReadyRead(100);
        *output += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning) {
            *output += process.readAllStandardOutput();
            break;
        }
    }
    return output->contains(line);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_previousTemp = qgetenv("TMPDIR");
        ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        m_home = m_homeDir.path() + QStringLiteral("/");
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
        qputenv("TMPDIR", m_previousTemp);
    }
    static bool CanBeAnotherUser() { return ::getuid() == 0 && QFileInfo::exists(kPython); }

    QTemporaryDir m_runtime;
    QTemporaryDir m_temp;
    QTemporaryDir m_homeDir;
    QString m_home;
    QByteArray m_previousRuntime;
    QByteArray m_previousTemp;
};


// True once the other end has read everything written to the socket (the queue of a local stream
// socket empties as its reader takes the bytes).
bool ReadByPeer(QLocalSocket& socket)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        int unread = 0;
        if (::ioctl(static_cast<int>(socket.socketDescriptor()), SIOCOUTQ, &unread) != 0)
            return false;
        if (unread == 0)
            return true;
        QThread::yieldCurrentThread();
    }
    return false;
}

TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOnlyTheUserCanEnter)
{
    const QString runtime = m_runtime.path() + QStringLiteral("/");
    const QString fallback = m_temp.path() + QStringLiteral("/tuckin-%1/").arg(::getuid());
    const QString open = m_temp.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString link = m_temp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(m_runtime.path(), link));

    struct Case {
        const char* name;
        QString runtimeVariable;
        QString expectedFolder;
    };
    const Case cases[] = {
        {"the runtime folder", m_runtime.path(), runtime},
        {"no runtime folder given", QString(), fallback},
        {"a runtime folder open to others", open, fallback},
        {"a runtime folder reached through a link", link, fallback},
        {"a relative runtime folder", QStringLiteral("run/user"), fallback},
    };
    for (const Case& c : cases) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeVariable));
        QString error;
        const QString name = SingleInstance::ServerName(m_home, &error);
        EXPECT_TRUE(name.startsWith(c.expectedFolder)) << c.name << ": " << name.toStdString();
        EXPECT_EQ(QFileInfo(name).path() + QStringLiteral("/"), c.expectedFolder) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
    }
    EXPECT_EQ(ModeOf(fallback), 0700) << "the fallback folder is made private";
    EXPECT_EQ(SingleInstance::ServerName(m_home + QStringLiteral("../") + QDir(m_home).dirName()),
              SingleInstance::ServerName(m_home))
        << "every spelling of the home gives the same socket";
}

TEST_F(SingleInstanceTest, AFallbackFolderSomeoneElsePreparedIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = m_temp.path() + QStringLiteral("/tuckin-%1").arg(::getuid());
    const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);

    struct Case {
        const char* name;
        std::function<bool()> prepare;
    };
    const QByteArray fallbackName = QFile::encodeName(fallback);
    std::vector<Case> cases = {
        {"open to everybody", [&] { return QDir().mkpath(fallback) && ::chmod(fallbackName.constData(), 0777) == 0; }},
        {"a link to another folder", [&] { return QFile::link(elsewhere, fallback); }},
        {"a file", [&] { QFile file(fallback); return file.open(QIODevice::WriteOnly); }},
    };
    if (::getuid() == 0) {
        cases.push_back({"made private by another user", [&] {
            return QDir().mkpath(fallback) && ::chmod(fallbackName.constData(), 0700) == 0
                && ::chown(fallbackName.constData(), kNobody, kNobody) == 0;
        }});
    }
    for (const Case& c : cases) {
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        ASSERT_TRUE(c.prepare()) << c.name;
        QString error;
        EXPECT_TRUE(SingleInstance::ServerName(m_home, &error).isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(fallback)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(SingleInstance::Send(m_home, QStringLiteral("show"), 500).isEmpty()) << c.name;

        // The program still runs; it only cannot be found by a later start.
        SingleInstance instance(m_home);
        QString acquireError;
        EXPECT_TRUE(instance.Acquire(&acquireError)) << c.name;
        EXPECT_FALSE(acquireError.isEmpty()) << c.name;
    }
    EXPECT_EQ(ModeOf(elsewhere), 0700);
}

TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNeitherToldNorTrusted)
{
    if (!CanBeAnotherUser())
        GTEST_SKIP() << "needs root and " << kPython.toStdString() << " to listen as another user";
    const QString name = SingleInstance::ServerName(m_home);
    QProcess stranger;
    stranger.start(kPython, {QStringLiteral("-c"), QString::fromLatin1(kStrangerServer), name});
    QByteArray heard;
    ASSERT_TRUE(WaitForLine(stranger, "listening", &heard)) << stranger.readAllStandardError().toStdString();

    QString error;
    EXPECT_EQ(SingleInstance::Send(m_home, QStringLiteral("add c2VjcmV0"), 3000, &error), QString())
        << "its answer counts for nothing";
    EXPECT_TRUE(error.contains(QString::number(kNobody))) << error.toStdString();

    // A start of the program takes the name over: the stranger hears nothing from then on.
    SingleInstance instance(m_home);
    QStringList requests;
    QObject::connect(&instance, &SingleInstance::requestReceived, [&](const QString& request, QString* reply) {
        requests << request;
        *reply = QStringLiteral("ok");
    });
    ASSERT_TRUE(instance.Acquire());
    EXPECT_EQ(SendServed(m_home, QStringLiteral("show")), QStringLiteral("ok"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("show")});

    stranger.kill();
    stranger.waitForFinished(5000);
    heard += stranger.readAllStandardOutput();
    EXPECT_FALSE(heard.contains("request:add")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("request:show")) << heard.toStdString();
}

TEST_F(SingleInstanceTest, AClientOfAnotherUserIsNotServed)
{
    if (!CanBeAnotherUser() || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root, setpriv and " << kPython.toStdString() << " to connect as another user";
    SingleInstance instance(m_home);
    QStringList requests;
    QObject::connect(&instance, &SingleInstance::requestReceived, [&](const QString& request, QString* reply) {
        requests << request;
        *reply = QStringLiteral("ok");
    });
    ASSERT_TRUE(instance.Acquire());
    const QString name = SingleInstance::ServerName(m_home);
    // Let the other user reach the socket at all, as a careless folder would: the check of who
    // connects is what is left.
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0777), 0);

    QProcess stranger;
    stranger.start(QStringLiteral("/usr/bin/setpriv"),
                   {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                    QStringLiteral("--clear-groups"), kPython, QStringLiteral("-c"),
                    QString::fromLatin1(kStrangerClient), name});
    QElapsedTimer clock;
    clock.start();
    while (stranger.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        QCoreApplication::processEvents();
        stranger.waitForFinished(10);
    }
    const QByteArray output = stranger.readAllStandardOutput();
    ASSERT_TRUE(output.contains("reply:")) << output.toStdString() << stranger.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("reply:\n")) << "no answer: " << output.toStdString();
    EXPECT_TRUE(requests.isEmpty()) << requests.join(u',').toStdString();

    // The user's own requests are still served.
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
    EXPECT_EQ(SendServed(m_home, QStringLiteral("show")), QStringLiteral("ok"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("show")});
}

TEST_F(SingleInstanceTest, TheSocketOfAKilledRunIsReplaced)
{
    if (!QFileInfo::exists(kPython))
        GTEST_SKIP() << "needs " << kPython.toStdString();
    const QString name = SingleInstance::ServerName(m_home);
    QProcess killed;
    killed.start(kPython, {QStringLiteral("-c"), QString::fromLatin1(kKilledRun), name});
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo(name).exists()) << "the killed run left its socket";
    QString error;
    EXPECT_EQ(SingleInstance::Send(m_home, QStringLiteral("show"), 300, &error), QString());
    EXPECT_TRUE(error.isEmpty()) << "nobody answers: no program, no stranger";

    SingleInstance instance(m_home);
    QObject::connect(&instance, &SingleInstance::requestReceived,
                     [](const QString&, QString* reply) { *reply = QStringLiteral("ok"); });
    ASSERT_TRUE(instance.Acquire());
    EXPECT_EQ(SendServed(m_home, QStringLiteral("show")), QStringLiteral("ok"));
    EXPECT_EQ(ModeOf(name) & 077, 0) << "the new socket is the user's alone";
}

// A start takes the lock before it has an application object to listen with, and listens later
// under the same lock: nobody can take the home in between, and requests are served after.
TEST_F(SingleInstanceTest, TheLockTakenFirstIsHeldUntilTheProgramListens)
{
    std::unique_ptr<QLockFile> lock = SingleInstance::TakeLock(m_home);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(SingleInstance::TakeLock(m_home)) << "a second start finds the home taken";
    EXPECT_FALSE(SingleInstance(m_home).Acquire());

    SingleInstance instance(m_home);
    QObject::connect(&instance, &SingleInstance::requestReceived,
                     [](const QString&, QString* reply) { *reply = QStringLiteral("ok"); });
    QString error;
    instance.Listen(std::move(lock), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(SendServed(m_home, QStringLiteral("show")), QStringLiteral("ok"));
    EXPECT_FALSE(SingleInstance::TakeLock(m_home)) << "the listening program still holds the home";
}

// A request may come in any number of pieces, with pauses between them: it is handed on whole.
// One longer than the program takes is answered with the reason and never handed on.
TEST_F(SingleInstanceTest, ARequestIsReadWholeHoweverItIsSplitOrRefusedWithTheReason)
{
    constexpr qint64 kLimit = 256 * 1024;
    SingleInstance instance(m_home, nullptr, kLimit);
    QStringList requests;
    QObject::connect(&instance, &SingleInstance::requestReceived, [&](const QString& request, QString* reply) {
        requests << request;
        *reply = QStringLiteral("ok");
    });
    ASSERT_TRUE(instance.Acquire());
    const QString name = SingleInstance::ServerName(m_home);

    struct Case {
        const char* name;
        qint64 length;   // of the request line, without its line end
        qint64 piece;    // bytes written at a time, a pause after each
        bool lineEnd;    // the line is ended
        bool handedOn;
    };
    const Case cases[] = {
        {"one small piece", 10, 1024, true, true},
        {"a byte at a time", 300, 1, true, true},
        {"many pieces up to the limit", kLimit, 7000, true, true},
        {"one byte over the limit", kLimit + 1, 64 * 1024, true, false},
        {"no line end, more than the limit", kLimit + 4096, 64 * 1024, false, false},
    };
    for (const Case& c : cases) {
        requests.clear();
        QByteArray line = "add ";
        for (qint64 i = line.size(); i < c.length; ++i)
            line += char('a' + i % 26);
        // Sent from another thread while this one serves, as a command would.
        auto answer = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(5000))
                return QByteArray("(no connection)");
            const QByteArray bytes = c.lineEnd ? line + '\n' : line;
            for (qint64 at = 0; at < bytes.size() && socket.state() == QLocalSocket::ConnectedState; at += c.piece) {
                socket.write(bytes.mid(at, c.piece));
                while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
                }
                // Small pieces reach the program one by one: the next goes once it read this one.
                if (c.piece < 1024 && !ReadByPeer(socket))
                    return QByteArray("(the program stopped reading)");
            }
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
            }
            return socket.readLine().trimmed();
        });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        const QByteArray reply = answer.get();
        if (c.handedOn) {
            EXPECT_EQ(reply, "ok") << c.name;
            ASSERT_EQ(requests.size(), 1) << c.name;
            EXPECT_EQ(requests[0].toLatin1(), line) << c.name;
        } else {
            EXPECT_TRUE(reply.contains("larger than Tuck.in takes")) << c.name << ": " << reply.toStdString();
            EXPECT_TRUE(reply.contains(QByteArray::number(kLimit))) << c.name << ": " << reply.toStdString();
            EXPECT_TRUE(requests.isEmpty()) << c.name;
        }
    }
}

} // namespace
