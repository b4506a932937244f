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

#include <algorithm>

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

// The home folder of the programs started while it lives.
class HomeFolder {
public:
    explicit HomeFolder(const QString& folder)
        : m_previous(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(folder));
    }
    ~HomeFolder() { qputenv("HOME", m_previous); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_previous;
};

int ItemsWithCaption(const QJsonArray& items, const QString& caption)
{
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const QJsonValue& value) {
        return value.toObject()[QStringLiteral("Caption")].toString() == caption;
    }));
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

// With no folder selected the home is tracked: "mkdir D && echo x > D/f.txt", and the same a few
// folders deep, keeps every file once, though each is written before its folder is watched.
TEST(FileActivityEndToEnd, FilesWrittenIntoFoldersJustMadeAreKept)
{
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir places;
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    SettingsStore settings;
    settings.SetBool(SettingKeys::ShellAsSource, true);
    ASSERT_TRUE(SaveSettings(folders.dataFolder, settings));

    const HomeFolder userHome(places.path());
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    // Once the first save is kept, the home is watched.
    ASSERT_TRUE(WriteFile(places.filePath(QStringLiteral("first.txt")), "first"));
    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("first.txt")).isEmpty();
    }, &items)) << program.AllErrors().toStdString();

    QStringList captions;
    for (int i = 0; i < 8; ++i) {
        const QString folder = places.filePath(QStringLiteral("D%1").arg(i));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/f%1.txt").arg(i), "x"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a/b")));
        ASSERT_TRUE(WriteFile(folder + QStringLiteral("/a/b/nested%1.txt").arg(i), "nested"));
        captions << QStringLiteral("f%1.txt").arg(i) << QStringLiteral("nested%1.txt").arg(i);
    }
    // Saved last, kept after every file before it.
    ASSERT_TRUE(WriteFile(places.filePath(QStringLiteral("sentinel.txt")), "last"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("sentinel.txt")).isEmpty();
    }, &items)) << program.AllErrors().toStdString();
    for (const QString& caption : captions)
        EXPECT_EQ(ItemsWithCaption(items, caption), 1) << caption.toStdString();
}
