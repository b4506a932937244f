/*
 * Runs the built executable as a separate process and judges it from outside: by its exit state,
 * the text it writes to standard error and the files it leaves in its home folder. Each test makes
 * temporary folders, starts one or more processes on them and in most cases waits for the ready
 * line before going on, because signals, second starts and file checks mean little until start-up
 * is over. The folders are declared before the processes that use them, so at the end of a test
 * each process is stopped before its folders are removed. Without an X display the tests skip
 * instead of failing.
 */
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The built program on the real X server, with a private home and user key folder.
class Program {
public:
    Program(const QString& home, const QString& userData,
            const QString& executable = QStringLiteral(TUCKIN_EXECUTABLE))
    {
        // Starts from the inherited environment so that DISPLAY still reaches the child; only the
        // three values below are replaced or added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), userData);
        environment.insert(QStringLiteral("TUCKIN_STARTUP_REPORT"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(executable, {QStringLiteral("--home"), home});
    }
    ~Program()
    {
        // A failed ASSERT returns from the test early, so this is what stops a child that is still
        // running. Waiting after the kill lets the process really end before its folders go.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits until the window is shown and the clipboard is watched.
    bool WaitReady(int timeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && m_process.state() != QProcess::NotRunning) {
            // This waits on standard output, the default read channel, so text on standard error
            // may be noticed only when the 100 ms slice ends. Short slices also let the loop see
            // an early exit long before the full timeout.
            m_process.waitForReadyRead(100);
            // Appended rather than replaced, since the ready line can arrive split over two reads.
            m_errors += m_process.readAllStandardError();
            if (m_errors.contains("tuckin: ready"))
                return true;
        }
        return false;
    }

    QProcess& process() { return m_process; }
    const QByteArray& errors() const { return m_errors; }

private:
    QProcess m_process;
    QByteArray m_errors;
};

bool HasDisplay()
{
    // An empty DISPLAY counts as none, just like an unset one.
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

TEST(EndToEnd, StartsWithFreshHomeAndStopsCleanlyOnSigterm)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    Program program(home.path(), userData.path());
    ASSERT_TRUE(program.WaitReady()) << program.errors().toStdString();
    const QString dataFolder = home.path() + QStringLiteral("/data/VellumkeepSettings/");
    // The empty name stands for the data folder itself.
    for (const char* folder : {"", "Temp", "Versions", "unziptoclip"})
        EXPECT_TRUE(QDir(dataFolder + QLatin1String(folder)).exists()) << folder;

    program.process().terminate(); // SIGTERM
    ASSERT_TRUE(program.process().waitForFinished(2000)) << "gone within 2 seconds";
    // A process killed by an unhandled SIGTERM would report CrashExit, so NormalExit shows that
    // the program caught the signal and ended by itself.
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);

    SettingsStore saved;
    saved.SetFromFileLines(LoadSettingsText(dataFolder + QStringLiteral("VellumkeepSettings.stm")));
    // Only the presence of the position is checked, as its value can depend on the X server and
    // window manager, while the size below is compared exactly.
    EXPECT_TRUE(saved.ValueExists(QStringLiteral("Application Position"), QStringLiteral("Left")));
    EXPECT_TRUE(saved.ValueExists(QStringLiteral("Application Position"), QStringLiteral("Top")));
    EXPECT_EQ(saved.Integer(SettingKeys::Width), 1000);
    EXPECT_EQ(saved.Integer(SettingKeys::Height), 720);
    EXPECT_FALSE(saved.Bool(SettingKeys::Maximized));
}

TEST(EndToEnd, ASecondStartForTheSameHomeHandsOverAndExits)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    Program first(home.path(), userData.path());
    ASSERT_TRUE(first.WaitReady()) << first.errors().toStdString();

    // Started only after the first is ready, so the two do not race to be the running one.
    Program second(home.path(), userData.path());
    ASSERT_TRUE(second.process().waitForFinished(15000));
    EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().toStdString();
    EXPECT_FALSE(second.errors().contains("tuckin: ready"));
    EXPECT_EQ(first.process().state(), QProcess::Running) << "one program keeps running";

    QTemporaryDir otherHome;
    // Shares the user data folder with the first program, so the home alone makes the difference.
    Program other(otherHome.path(), userData.path());
    EXPECT_TRUE(other.WaitReady()) << "another home runs a program of its own";
}

TEST(EndToEnd, TheUpdaterRunsBesideTheRunningProgramAndEnds)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    const QString dataFolder = home.path() + QStringLiteral("/data/VellumkeepSettings/");
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    SettingsStore written;
    written.SetBool(SettingKeys::ShowTaskbarEntry, true);
    ASSERT_TRUE(SaveSettings(dataFolder, written));
    Program running(home.path(), userData.path());
    ASSERT_TRUE(running.WaitReady()) << running.errors().toStdString();

    // The program copied under the updater's name, as an update starts it.
    QTemporaryDir programFolder;
    const QString updater = programFolder.path() + QStringLiteral("/vku");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TUCKIN_EXECUTABLE), updater));
    ASSERT_TRUE(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString settingsFile = dataFolder + QStringLiteral("VellumkeepSettings.stm");
    QFile settings(settingsFile);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Taken once the running program is ready and before the updater starts, as the baseline for
    // the byte-for-byte comparison at the end.
    const QByteArray settingsBefore = settings.readAll();
    settings.close();

    // Uses the running program's own home, where a start under the ordinary name would hand over
    // and exit.
    Program update(home.path(), userData.path(), updater);
    EXPECT_TRUE(update.WaitReady()) << "the updater opens its window: " << update.errors().toStdString();
    ASSERT_TRUE(update.process().waitForFinished(30000)) << "the updater ends by itself";
    EXPECT_EQ(update.process().exitCode(), 0);
    EXPECT_EQ(running.process().state(), QProcess::Running);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
}
