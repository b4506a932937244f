#include "app/SingleInstance.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
    EXPECT_TRUE(err.contains("Tuck.in is already running for")) << err.toStdString();
    EXPECT_TRUE(err.contains("but does not answer")) << err.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("data")}, QDir::Dirs).isEmpty())
        << "a start that hands over creates no data";
}
