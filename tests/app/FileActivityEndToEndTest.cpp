// The real program keeps the files the user saves in a tracked folder, and the files another
// application drops on its window.
#include "app/EndToEndSupport.h"
#include "capture/FileVersions.h"
#include "common/AppFolders.h"
#include "common/CheckListValue.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The program's main window (not a menu or a tray window).
QByteArray MainWindowId(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                             QStringLiteral("^Tuck\\.in$")});
    search.waitForFinished(10000);
    return search.readAllStandardOutput().split('\n').value(0);
}

} // namespace

TEST(FileActivityEndToEnd, SavedFilesAreKeptWithVersionsAndDroppedFilesAreStored)
{
    // Keys, focus and drops on a server of this test alone: no other test's window can take them.
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir places;
    const QString work = places.filePath(QStringLiteral("Work"));
    ASSERT_TRUE(QDir().mkpath(work));

    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    SettingsStore settings;
    settings.SetBool(SettingKeys::ShellAsSource, true);
    settings.SetString(SettingKeys::SelectedFolders,
                       EncodeCheckListValue({{work + u'/', CheckListState::Checked}}));
    settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
    ASSERT_TRUE(SaveSettings(folders.dataFolder, settings));

    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    // A save in the tracked folder becomes an item; the next save keeps the first as a version.
    const QString report = work + QStringLiteral("/report.docx");
    ASSERT_TRUE(WriteFile(report, "first draft"));
    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("report.docx")).isEmpty();
    }, &items)) << program.AllErrors().toStdString();
    ASSERT_TRUE(WriteFile(report, "second draft"));
    EXPECT_TRUE(WaitUntil([&] { return ListVersions(folders.versionsFolder, QStringLiteral("report.docx")).size() == 1; }))
        << program.AllErrors().toStdString();
    QByteArray stored;
    EXPECT_TRUE(WaitUntil([&] {
        return ReadWholeFile(folders.workingFolder + QStringLiteral("report.docx"), &stored) && stored == "second draft";
    }));

    // Another application drops a file kept elsewhere, under a name with a space and a "%".
    const QString dropped = places.filePath(QStringLiteral("notes 100%.txt"));
    ASSERT_TRUE(WriteFile(dropped, "dropped words"));
    const QByteArray window = MainWindowId(program.Process().processId());
    ASSERT_FALSE(window.isEmpty());
    QProcess source;
    source.start(QStringLiteral(TUCKIN_DROP_SOURCE),
                 {QString::fromLatin1(window), QString::fromLatin1(QUrl::fromLocalFile(dropped).toEncoded())});
    ASSERT_TRUE(source.waitForFinished(30000));
    EXPECT_EQ(source.exitCode(), 0) << source.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("notes 100%.txt")).isEmpty();
    }, &items)) << program.AllErrors().toStdString();
    EXPECT_EQ(ItemWithCaption(items, QStringLiteral("notes 100%.txt"))[QStringLiteral("TheContent")].toString(),
              dropped);
}
