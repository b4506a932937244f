#include "common/AppFolders.h"
#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
