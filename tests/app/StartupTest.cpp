#include "app/EndToEndSupport.h"
#include "app/SingleInstance.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/TmpfsMount.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// A start with no display at all: it may only ask a running program to show itself.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

} // namespace

// A store file that cannot be decoded is kept aside under a telling name, and the program starts
// anyway with an empty history instead of refusing or overwriting it.
TEST(Startup, UndecodableStoreIsKeptAsideAndTheProgramStillStarts)
{
    QTemporaryDir home;
    const QString dataFolder = home.filePath(QStringLiteral("data/VellumkeepSettings/"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QByteArray garbage("not a store, but maybe someone's only copy");
    ASSERT_TRUE(WriteFileAtomically(dataFolder + QLatin1String(kStoreFileName), garbage));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(program.waitForStarted(10000));

    QStringList kept;
    QElapsedTimer waited;
    waited.start();
    while (kept.isEmpty() && waited.elapsed() < 20000 && program.state() == QProcess::Running) {
        QThread::msleep(50);
        kept = QDir(dataFolder).entryList({QStringLiteral("ClipboardContainer-unreadable-*.stm")}, QDir::Files);
    }
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished(5000);

    ASSERT_EQ(kept.size(), 1);
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(dataFolder + kept[0], &bytes));
    EXPECT_EQ(bytes, garbage);
    EXPECT_TRUE(QDir(dataFolder + QStringLiteral("Temp")).exists());
    EXPECT_TRUE(QDir(dataFolder + QStringLiteral("Versions")).exists());
}

// A later start finds the running program and only asks it to show itself: that needs no
// display, so it works (and ends at once) where no window could be opened.
TEST(Startup, ALaterStartShowsTheRunningProgramWithoutADisplay)
{
    QTemporaryDir home;
    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    running.setProcessEnvironment(environment);
    running.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(running.waitForStarted(10000));
    const QString socket = SingleInstance::ServerName(home.path());
    ASSERT_FALSE(socket.isEmpty());
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(socket) && waited.elapsed() < 30000 && running.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(socket)) << running.readAllStandardError().toStdString();

    QProcess later;
    later.setProcessEnvironment(WithoutDisplay());
    later.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << later.readAllStandardError().toStdString();
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_EQ(running.state(), QProcess::Running) << "the running program goes on";
    running.kill();
    running.waitForFinished(5000);
}

// A program that holds the app home but never answers: a later start says so and fails, still
// without opening anything.
TEST(Startup, ALaterStartSaysWhenTheRunningProgramDoesNotAnswer)
{
    QTemporaryDir home;
    QLockFile held(home.filePath(QStringLiteral(".instance.lock")));
    ASSERT_TRUE(held.tryLock(0));

    QProcess later;
    later.setProcessEnvironment(WithoutDisplay());
    later.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(later.waitForFinished(30000));
    const QByteArray err = later.readAllStandardError();
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(later.exitCode(), 1) << err.toStdString();
    // It names the process that holds the home and why it cannot be reached.
    EXPECT_TRUE(err.contains("Tuck.in runs for")) << err.toStdString();
    EXPECT_TRUE(err.contains("(process " + QByteArray::number(QCoreApplication::applicationPid()) + ")"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("cannot be reached")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("data")}, QDir::Dirs).isEmpty())
        << "a start that hands over creates no data";
}

// A home the program cannot write is no running program: the start (and a verb that needs the
// home's lock) says what is wrong, names the home, and ends at once.
TEST(Startup, AHomeThatCannotBeWrittenIsToldAsSuch)
{
    QTemporaryDir root;
    TmpfsMount disk(root.filePath(QStringLiteral("disk")), 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const QString readOnlyHome = disk.Folder() + QStringLiteral("/home/");
    ASSERT_TRUE(QDir().mkpath(readOnlyHome));
    // A run killed on this home left its lock: the lock of a process that is gone.
    const QString killedHome = disk.Folder() + QStringLiteral("/killed/");
    ASSERT_TRUE(QDir().mkpath(killedHome));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    {
        QFile lock(killedHome + QStringLiteral(".instance.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(gonePid) + "\ntuckin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    ASSERT_TRUE(disk.SetReadOnly(true));

    const struct {
        const char* name;
        QString home;
        const char* problem;
    } cases[] = {
        {"a read-only home", readOnlyHome, "cannot be written"},
        {"a home to be made on a read-only disk", disk.Folder() + QStringLiteral("/new/"), "cannot be created"},
        {"a read-only home with a dead run's lock", killedHome, "cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QStringList& verb : {QStringList{}, QStringList{QStringLiteral("config"), QStringLiteral("General Settings/LastUsedCount")},
                                        QStringList{QStringLiteral("check")}}) {
            QProcess start;
            start.setProcessEnvironment(WithoutDisplay());
            start.start(QStringLiteral(TUCKIN_EXECUTABLE), QStringList{QStringLiteral("--home"), c.home} + verb);
            ASSERT_TRUE(start.waitForFinished(30000));
            const QString err = QString::fromLocal8Bit(start.readAllStandardError());
            const std::string shown = (verb.isEmpty() ? QStringLiteral("start") : verb.first()).toStdString() + ": "
                + err.toStdString();
            EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << shown;
            EXPECT_EQ(start.exitCode(), 1) << shown;
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.problem))) << shown;
            EXPECT_TRUE(err.contains(c.home)) << shown;
            EXPECT_TRUE(err.contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << shown;
            EXPECT_FALSE(err.contains(QStringLiteral("answer"))) << shown;
            EXPECT_EQ(err.count(u'\n'), 1) << "one line: " << shown;
        }
    }
    EXPECT_TRUE(disk.SetReadOnly(false));
}

// A notice of the start-up (a message box) waits for a click; the end of the session does not:
// SIGTERM gives the box up and the program ends, keeping what it holds.
TEST(Startup, ATerminationSignalEndsAStartWhoseNoticeWaitsForAClick)
{
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    // A value of the installation's settings that cannot be used is told at start-up.
    {
        QFile vendor(home.filePath(QStringLiteral("vendor.ini")));
        ASSERT_TRUE(vendor.open(QIODevice::WriteOnly));
        vendor.write("[Cipher]\nStartKey=not a number\n");
    }
    // What the user had: an item and the window's place.
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    {
        ItemTable table;
        ClipboardItem item;
        item.Caption = QStringLiteral("kept item");
        item.TheContent = QStringLiteral("kept item");
        table.Append(item);
        QString error;
        ASSERT_TRUE(WriteItemStoreFile(table, folders.dataFolder, &error)) << error.toStdString();
        SettingsStore settings;
        settings.SetInteger(SettingKeys::Left, 123);
        settings.SetInteger(SettingKeys::Top, 45);
        ASSERT_TRUE(SaveSettingsText(settings.ToFileLines(), folders.dataFolder + QLatin1String(kSettingsFileName), &error))
            << error.toStdString();
    }

    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(userData.path()));
    program.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString pid = QString::number(program.processId());
    const auto boxShown = [&pid] {
        const QList<QByteArray> windows =
            Output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), pid, QStringLiteral("--name"), QStringLiteral(".")})
                .split('\n');
        for (const QByteArray& window : windows) {
            if (!window.trimmed().isEmpty()
                && Output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(window.trimmed()),
                                                    QStringLiteral("_NET_WM_WINDOW_TYPE")})
                       .contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil(boxShown, 30000)) << program.readAllStandardError().toStdString();

    program.terminate(); // SIGTERM, as the session's end sends it
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still waiting for a click after SIGTERM";
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("StartKey=not a number")) << "the notice given up is told: " << err.toStdString();

    // The item and the window's place are as they were.
    EXPECT_FALSE(ItemWithContent(ListItems(home.path()), QStringLiteral("kept item")).isEmpty());
    SettingsStore saved;
    saved.SetFromFileLines(LoadSettingsText(folders.dataFolder + QLatin1String(kSettingsFileName)));
    EXPECT_EQ(saved.Integer(SettingKeys::Left, -1), 123);
    EXPECT_EQ(saved.Integer(SettingKeys::Top, -1), 45);
}
