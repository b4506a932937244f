// The end of a session when the data cannot be written: the real program gets SIGTERM while
// its disk is full, read-only, or a folder stands where its settings file should be. It must
// end within a few seconds without waiting for anyone to click a message away, say why on
// standard error, and the next start must have every item.

#include "EndToEndSupport.h"

#include "common/AppFolders.h"
#include "common/TmpfsMount.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

enum class Fault { DiskFull, ReadOnly, SettingsPathIsAFolder };

struct ShutdownCase {
    const char* name;
    Fault fault;
    int error; // the system's reason standard error must name
};

std::ostream& operator<<(std::ostream& out, const ShutdownCase& c)
{
    return out << c.name;
}

// A verb of the command line; its exit code, with standard error kept for the failure text.
int RunVerb(const QString& home, const QStringList& arguments, QByteArray* errors)
{
    QProcess verb;
    verb.start(QStringLiteral(TUCKIN_EXECUTABLE), QStringList{QStringLiteral("--home"), home} + arguments);
    if (!verb.waitForFinished(15000))
        return -1;
    *errors = verb.readAllStandardError();
    return verb.exitStatus() == QProcess::NormalExit ? verb.exitCode() : -1;
}

// How many stored items hold the text (a text item is kept with a line break after it).
int CountOf(const QJsonArray& items, const QString& text)
{
    int count = 0;
    for (const QJsonValue& value : items)
        count += value.toObject()[QStringLiteral("TheContent")].toString() == text + QStringLiteral("\r\n");
    return count;
}

bool HasEveryContent(const QJsonArray& items, const QStringList& texts)
{
    for (const QString& text : texts) {
        if (CountOf(items, text) == 0)
            return false;
    }
    return true;
}

class ShutdownTest : public ::testing::TestWithParam<ShutdownCase> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        m_previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        m_home = m_homeDir.path() + QStringLiteral("/");
        m_dataFolder = m_home + QStringLiteral("data/") + QLatin1String(kDataSubfolder);
    }
    void TearDown() override { qputenv("XDG_STATE_HOME", m_previousState); }

    QTemporaryDir m_homeDir;
    QTemporaryDir m_userData;
    QTemporaryDir m_state;
    QByteArray m_previousState;
    QString m_home;
    QString m_dataFolder;
};

TEST_P(ShutdownTest, EndsAtOnceAndTheNextStartHasEveryItem)
{
    const ShutdownCase& c = GetParam();
    // The working folder on a small disk of its own, for the cases that need a disk to fail.
    std::unique_ptr<TmpfsMount> disk;
    if (c.fault != Fault::SettingsPathIsAFolder) {
        disk = std::make_unique<TmpfsMount>(m_home + QStringLiteral("data"), 2 * 1024 * 1024);
        if (!disk->Mounted())
            GTEST_SKIP() << disk->Why();
    } else {
        ASSERT_TRUE(QDir().mkpath(m_dataFolder + QLatin1String(kSettingsFileName)));
    }
    // Longer than a memory page each: a change that small could still fit into the last page
    // the store file has on a full disk, and then nothing would be held.
    const QStringList held{QStringLiteral("held in memory one ") + QString(8192, u'1'),
                           QStringLiteral("held in memory two ") + QString(8192, u'2')};
    QByteArray errors;
    {
        RunningProgram program(m_home, m_userData.path());
        ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
        ASSERT_EQ(RunVerb(m_home, {QStringLiteral("add"), QStringLiteral("saved before")}, &errors), 0)
            << errors.toStdString();
        QJsonArray items;
        ASSERT_TRUE(WaitForItems(m_home, [](const QJsonArray& all) { return HasEveryContent(all, {"saved before"}); },
                                 &items));

        if (c.fault == Fault::DiskFull) {
            ASSERT_TRUE(disk->Fill(QStringLiteral("filler")));
        } else if (c.fault == Fault::ReadOnly) {
            ASSERT_TRUE(disk->SetReadOnly(true));
        }
        for (const QString& text : held)
            ASSERT_EQ(RunVerb(m_home, {QStringLiteral("add"), text}, &errors), 0) << errors.toStdString();

        // SIGTERM, as the session's end sends it; a message box waiting for a click would keep
        // the program here.
        ASSERT_TRUE(program.Stop()) << "still running 5 s after SIGTERM";
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        errors = program.AllErrors();
    }
    EXPECT_TRUE(errors.contains(std::strerror(c.error))) << errors.toStdString();
    const QString fallback = FallbackRecoveryFilePath(m_dataFolder);
    if (c.fault != Fault::SettingsPathIsAFolder) {
        // The disk refused the recovery file too: it waits in the state folder.
        EXPECT_TRUE(QFile::exists(fallback)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QFile::encodeName(fallback))) << errors.toStdString();
        EXPECT_EQ(QFileInfo(fallback).permissions().toInt() & 0x0077, 0) << "nobody else may read it";
    }

    if (c.fault == Fault::DiskFull) {
        ASSERT_TRUE(QFile::remove(disk->Folder() + QStringLiteral("/filler")));
    } else if (c.fault == Fault::ReadOnly) {
        ASSERT_TRUE(disk->SetReadOnly(false));
    }
    {
        RunningProgram again(m_home, m_userData.path());
        ASSERT_TRUE(again.Ready()) << again.Errors().toStdString();
        QJsonArray items;
        EXPECT_TRUE(WaitForItems(m_home, [&held](const QJsonArray& all) {
            return HasEveryContent(all, QStringList{"saved before"} + held);
        }, &items)) << QJsonDocument(items).toJson().toStdString();
        for (const QString& text : QStringList{"saved before"} + held)
            EXPECT_EQ(CountOf(items, text), 1) << text.toStdString() << ": no item twice";
        EXPECT_FALSE(QFile::exists(fallback)) << "gone once the store holds its items";
        EXPECT_FALSE(QFile::exists(RecoveryFilePath(m_dataFolder)));
        EXPECT_TRUE(again.Stop());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShutdownTest,
    ::testing::Values(ShutdownCase{"DiskFull", Fault::DiskFull, ENOSPC},
                      ShutdownCase{"ReadOnly", Fault::ReadOnly, EROFS},
                      ShutdownCase{"SettingsPathIsAFolder", Fault::SettingsPathIsAFolder, EISDIR}),
    [](const ::testing::TestParamInfo<ShutdownCase>& param) { return std::string(param.param.name); });

} // namespace
