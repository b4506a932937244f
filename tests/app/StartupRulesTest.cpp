/*
 * Checks the decisions made at start-up without starting the program: where the window opens,
 * whether the executable acts as the updater, which leftover files are deleted and whether another
 * working folder is used. The functions are called directly, with settings built in memory or
 * files laid out in temporary folders. Three of the tests run a table of named cases, so a new
 * rule is usually one more row.
 */
#include "app/AppStartup.h"
#include "app/WindowPlacement.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(StartupRules, WindowPositionRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const SettingKey*, qint64>> stored;
        QSize screen;
        bool maximized;
        QRect expected;
    };
    // Centring halves the spare room: (1920 - 1000) / 2 = 460 and (1080 - 720) / 2 = 180. One
    // pixel more each way gives 460.5 and 180.5, which still land on 460 and 180. In the oversized
    // case only the width exceeds the screen, yet both sizes are replaced while the stored corner
    // stays.
    const Case cases[] = {
        {"first start centres 1000 by 720", {}, {1920, 1080}, false, {460, 180, 1000, 720}},
        {"odd remainder rounds half to even", {}, {1921, 1081}, false, {460, 180, 1000, 720}},
        {"stored bounds", {{&SettingKeys::Left, 10}, {&SettingKeys::Top, 20}, {&SettingKeys::Width, 800}, {&SettingKeys::Height, 600}},
         {1920, 1080}, false, {10, 20, 800, 600}},
        {"larger than the screen comes back as 1000 by 720",
         {{&SettingKeys::Left, 5}, {&SettingKeys::Top, 5}, {&SettingKeys::Width, 3000}, {&SettingKeys::Height, 600}},
         {1920, 1080}, false, {5, 5, 1000, 720}},
        {"negative left and top become 0", {{&SettingKeys::Left, -300}, {&SettingKeys::Top, -2}}, {1920, 1080}, false,
         {0, 0, 1000, 720}},
        {"maximised ignores the bounds", {{&SettingKeys::Maximized, 1}, {&SettingKeys::Left, 99}}, {1920, 1080}, true, {}},
    };
    for (const Case& c : cases) {
        SettingsStore settings;
        // Keys a case leaves out stay absent from the store, so the defaults for them are tested
        // too.
        for (const auto& [key, value] : c.stored)
            settings.SetInteger(*key, value);
        const WindowPlacement placement = RestoreWindowPosition(settings, QRect(QPoint(0, 0), c.screen));
        EXPECT_EQ(placement.maximized, c.maximized) << c.name;
        // A maximised case has no expected rectangle, so its geometry is left unchecked.
        if (!c.maximized) {
            EXPECT_EQ(placement.geometry, c.expected) << c.name;
        }
    }
    // Two ties that go opposite ways: always rounding up fails the first, cutting off the fraction
    // fails the second.
    EXPECT_EQ(RoundHalfEven(460.5), 460);
    EXPECT_EQ(RoundHalfEven(461.5), 462);
}

TEST(StartupRules, UpdaterModeIsChosenByTheExecutablesName)
{
    struct Case {
        const char* path;
        bool updater;
    };
    // Case and an .exe ending make no difference, but the rest of the file name must match whole,
    // and a folder called vku does not count.
    const Case cases[] = {{"/opt/tuckin/vku", true},   {"/opt/tuckin/VKU.EXE", true}, {"/x/Vku.exe", true},
                          {"/opt/tuckin/tuckin", false}, {"/x/vku2", false},            {"/vku/tuckin", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsUpdaterExecutable(QString::fromLatin1(c.path)), c.updater) << c.path;
}

TEST(StartupRules, UpdateLeftoversAreRemovedOnlyFromTheProgramsFolder)
{
    QTemporaryDir program;
    QTemporaryDir current;
    // Both folders get the same files, so a deletion by relative path would show up in the current
    // folder.
    for (const QString& folder : {program.path(), current.path()}) {
        for (const char* name : {"vku", "newversion", "keep.txt"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const QStringList removed = RemoveUpdateLeftovers(program.path(), 0);
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder is deleted.
    QDir::setCurrent(previous);

    EXPECT_EQ(removed.size(), 2);
    EXPECT_FALSE(QFile::exists(program.filePath(QStringLiteral("vku"))));
    EXPECT_FALSE(QFile::exists(program.filePath(QStringLiteral("newversion"))));
    EXPECT_TRUE(QFile::exists(program.filePath(QStringLiteral("keep.txt"))));
    for (const char* name : {"vku", "newversion", "keep.txt"})
        EXPECT_TRUE(QFile::exists(current.filePath(QLatin1String(name)))) << "a file of the current folder: " << name;
}

TEST(StartupRules, WorkingFolderRedirectionNeedsAnExistingDataFolder)
{
    QTemporaryDir home;
    QTemporaryDir withData;
    QTemporaryDir withoutData;
    ASSERT_TRUE(QDir().mkpath(withData.path() + QStringLiteral("/VellumkeepSettings")));
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(CreateAppFolders(folders));

    struct Case {
        const char* name;
        QString stored;
        QString expected;
    };
    const Case cases[] = {
        {"none stored", QString(), QString()},
        {"folder without a data folder", withoutData.path() + QStringLiteral("/"), QString()},
        {"missing folder", home.path() + QStringLiteral("/gone/"), QString()},
        {"folder with a data folder", withData.path() + QStringLiteral("/"), withData.path() + QStringLiteral("/")},
        {"the local folder itself", folders.workingFolder, QString()},
    };
    for (const Case& c : cases) {
        // A fresh store each time keeps the previous case's folder out of the file saved below.
        SettingsStore bootstrap;
        if (!c.stored.isEmpty())
            bootstrap.SetString(SettingKeys::CurrentWorkingFolder, c.stored);
        ASSERT_TRUE(SaveSettings(folders.dataFolder, bootstrap));
        EXPECT_EQ(RedirectedWorkingFolder(folders), c.expected) << c.name;
    }
}
