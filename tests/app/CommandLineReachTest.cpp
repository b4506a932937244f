// The verbs that need the running program (copy, add) reach it however their own environment
// differs from the program's: it names its socket in a file beside its lock. When it runs but
// cannot be reached, they say so and why, in one line. A request is read whole, however large.

#include "app/EndToEndSupport.h"
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

namespace {

class CommandLineReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        // The program started by the test gets a runtime folder of this test's own.
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        m_home = m_homeDir.path() + QStringLiteral("/");
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previousRuntime); }

    // A verb run with the given XDG_RUNTIME_DIR, or with none.
    CommandResult Verb(const QStringList& arguments, const std::optional<QString>& runtime)
    {
        QProcessEnvironment environment = ProgramEnvironment(m_userData.path());
        // Without a runtime folder a command falls back to one below the temporary folder:
        // this test's own.
        environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
        if (runtime)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *runtime);
        else
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return RunTuckinWith(environment, m_home, arguments);
    }

    QString NotedSocket() const
    {
        QFile note(SingleInstance::SocketNoteFile(m_home));
        if (!note.open(QIODevice::ReadOnly))
            return {};
        return QFile::decodeName(note.readAll().trimmed());
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_temp;
    QTemporaryDir m_homeDir;
    QTemporaryDir m_userData;
    QString m_home;
    QByteArray m_previousRuntime;
};

int ModeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

TEST_F(CommandLineReach, CopyAndAddFindTheProgramWhateverTheirRuntimeFolder)
{
    QTemporaryDir other;
    ASSERT_EQ(::chmod(QFile::encodeName(other.path()).constData(), 0700), 0);
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    RunningProgram program(m_home, m_userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    // The note is the user's alone, beside the lock, and names the socket the program listens on.
    const QString note = SingleInstance::SocketNoteFile(m_home);
    EXPECT_EQ(QFileInfo(note).path(), QFileInfo(m_home + QStringLiteral(".instance.lock")).path());
    EXPECT_EQ(ModeOf(note), 0600);
    EXPECT_EQ(NotedSocket(), SingleInstance::ServerName(m_home));

    const struct {
        const char* name;
        std::optional<QString> runtime;
    } cases[] = {
        {"the program's own runtime folder", m_runtime.path()},
        {"no runtime folder", std::nullopt},
        {"another private runtime folder", other.path()},
        {"a runtime folder open to others", open.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("added with %1").arg(QString::fromUtf8(c.name));
        CommandResult result = Verb({QStringLiteral("add"), text}, c.runtime);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        QJsonArray items;
        ASSERT_TRUE(WaitForItems(m_home, [&](const QJsonArray& all) {
            return !ItemWithContent(all, text + QStringLiteral("\r\n")).isEmpty();
        }, &items)) << QJsonDocument(items).toJson().toStdString();
        const int id = ItemWithContent(items, text + QStringLiteral("\r\n"))[QStringLiteral("ID")].toInt();

        result = Verb({QStringLiteral("copy"), QString::number(id)}, c.runtime);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(WaitUntil([&] {
            return Output(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
                .startsWith(text.toUtf8());
        })) << "the item is on the clipboard";
    }
    EXPECT_TRUE(program.Stop());
    EXPECT_FALSE(QFileInfo::exists(note)) << "a program that ended names no socket";

    // With nobody running, the verbs say just that.
    for (const auto& c : cases) {
        const CommandResult result = Verb({QStringLiteral("add"), QStringLiteral("nobody hears")}, c.runtime);
        EXPECT_NE(result.exitCode, 0) << c.name;
        EXPECT_TRUE(result.err.contains(QStringLiteral("Tuck.in is not running for ") + m_home)) << c.name << ": "
                                                                                               << result.err.toStdString();
    }
}

TEST_F(CommandLineReach, AProgramThatRunsButCannotBeReachedIsToldWithTheReason)
{
    const struct {
        const char* name;
        std::function<bool(const QString& socket)> spoil;
        int reason;
    } cases[] = {
        {"its socket is gone", [](const QString& socket) { return QFile::remove(socket); }, ENOENT},
        {"a file stands where its socket was", [](const QString& socket) {
             QFile file(socket);
             return QFile::remove(socket) && file.open(QIODevice::WriteOnly);
         }, ECONNREFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningProgram program(m_home, m_userData.path());
        ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
        const QString socket = SingleInstance::ServerName(m_home);
        ASSERT_TRUE(QFileInfo::exists(socket));
        ASSERT_TRUE(c.spoil(socket));
        const QString pid = QString::number(program.Process().processId());

        for (const std::optional<QString>& runtime : {std::optional<QString>(m_runtime.path()), std::optional<QString>()}) {
            for (const QStringList& arguments : {QStringList{QStringLiteral("add"), QStringLiteral("unheard")},
                                                 QStringList{QStringLiteral("copy"), QStringLiteral("1")}}) {
                const CommandResult result = Verb(arguments, runtime);
                const std::string shown = arguments.join(u' ').toStdString() + ": " + result.err.toStdString();
                EXPECT_EQ(result.exitCode, 1) << shown;
                EXPECT_EQ(result.err.count(u'\n'), 1) << "one line: " << shown;
                EXPECT_FALSE(result.err.contains(QStringLiteral("not running"))) << shown;
                EXPECT_TRUE(result.err.contains(QStringLiteral("runs for ") + m_home)) << shown;
                EXPECT_TRUE(result.err.contains(QStringLiteral("process ") + pid)) << shown;
                EXPECT_TRUE(result.err.contains(socket)) << shown;
                EXPECT_TRUE(result.err.contains(QString::fromLocal8Bit(std::strerror(c.reason)))) << shown;
            }
        }
        EXPECT_TRUE(program.Stop()) << "the program itself goes on and ends as asked";
        QFile::remove(socket);
    }
}

// The request is read whole, however many pieces it arrives in: far more than one read of the
// socket holds.
TEST_F(CommandLineReach, AddStoresAMegabyteOfTextWhole)
{
    RunningProgram program(m_home, m_userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    // Words and lines, as a long document has them. One argument may hold 128 KB at most: the
    // text comes as several, which add joins with blanks.
    QStringList parts;
    QRandomGenerator random(27);
    for (int part = 0; part < 16; ++part) {
        QString piece;
        while (piece.size() < 64 * 1024) {
            for (int letter = random.bounded(1, 12); letter > 0; --letter)
                piece += QChar(u'a' + random.bounded(26));
            piece += random.bounded(12) == 0 ? u'\n' : u' ';
        }
        parts << piece.trimmed();
    }
    const QString text = parts.join(u' ');
    ASSERT_GT(text.toUtf8().size(), 1024 * 1024);
    // Kept with uniform line ends, one after the last line.
    const QString stored = QString(text).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n");

    const CommandResult result = Verb(QStringList{QStringLiteral("add")} + parts, m_runtime.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QJsonArray items;
    EXPECT_TRUE(WaitForItems(m_home, [&](const QJsonArray& all) {
        return !ItemWithContent(all, stored).isEmpty();
    }, &items)) << items.size() << " items; the first holds "
                << (items.isEmpty() ? 0 : items[0].toObject()[QStringLiteral("TheContent")].toString().size())
                << " characters";
    // Nothing of it was stored cut short.
    for (const QJsonValue& item : items) {
        const QString content = item.toObject()[QStringLiteral("TheContent")].toString();
        EXPECT_TRUE(content == stored || !content.startsWith(text.left(100))) << content.size() << " characters";
    }
    EXPECT_TRUE(program.Stop());
}

} // namespace
