#include "app/fMain.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include "app/AppTestSupport.h"

namespace {

// The settings file as it is on disk now.
SettingsStore SettingsOnDisk(const QString& dataFolder)
{
    SettingsStore settings;
    settings.SetFromFileLines(LoadSettingsText(dataFolder + QStringLiteral("VellumkeepSettings.stm")));
    return settings;
}

void WriteSettings(const QString& dataFolder, const std::function<void(SettingsStore&)>& fill)
{
    QDir().mkpath(dataFolder);
    SettingsStore settings;
    fill(settings);
    ASSERT_TRUE(SaveSettings(dataFolder, settings));
}

} // namespace

TEST(MainWindow, FreshHomeCreatesTheFoldersAndStartsActive)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    for (const char* folder : {"data", "data/VellumkeepSettings", "data/VellumkeepSettings/Temp",
                               "data/VellumkeepSettings/Versions", "data/VellumkeepSettings/unziptoclip"})
        EXPECT_TRUE(QDir(test.Path() + QLatin1String(folder)).exists()) << folder;
    EXPECT_TRUE(window.Ui().cbActive->isChecked());
    EXPECT_TRUE(window.Ui().Active1->isChecked());
    EXPECT_EQ(test.tray.tip, QStringLiteral("Tuck.in - Active"));
    EXPECT_TRUE(test.tray.shown);
    EXPECT_EQ(test.tray.menu, window.Ui().pmMain);
    EXPECT_TRUE(test.dialogs.informations.isEmpty()) << test.dialogs.informations.join(QLatin1Char('\n')).toStdString();
}

TEST(MainWindow, OnlyCommandsThatWorkAreEnabled)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    const MainWindowUi& ui = window.Ui();
    for (QAction* action : {ui.Active1, ui.ShowTuckInWindow1, ui.Site1, ui.FAQ1, ui.Exit1, ui.dxNavBar1Default,
                            ui.dxNavBar1Research})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    for (QAction* action : {ui.Showsidebar1, ui.Settings1, ui.Update1, ui.C1, ui.dxNavBar1CopyClipboard,
                            ui.dxNavBar1Delete, ui.dxNavBar1ExportExcel, ui.dxNavBar1Logbook, ui.dxNavBar1SaveLayout})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_LT(ui.pnlLeft->maximumWidth(), 178) << "the navigation panel stays under 178 pixels";
}

TEST(MainWindow, ActivitySwitchAgreesEverywhereAndSurvivesARestart)
{
    struct Case {
        const char* name;
        std::function<void(const MainWindowUi&)> switchOff;
    };
    const Case cases[] = {
        {"check box", [](const MainWindowUi& ui) { ui.cbActive->click(); }},
        {"tray menu", [](const MainWindowUi& ui) { ui.Active1->trigger(); }},
    };
    for (const Case& c : cases) {
        AppTestHome test;
        {
            TfrmMain window(test.Path(), test.Executable(), test.Services());
            ASSERT_TRUE(window.FormCreate());
            c.switchOff(window.Ui());
            EXPECT_FALSE(window.IsActive()) << c.name;
            EXPECT_FALSE(window.Ui().cbActive->isChecked()) << c.name;
            EXPECT_FALSE(window.Ui().Active1->isChecked()) << c.name;
            EXPECT_EQ(test.tray.tip, QStringLiteral("Tuck.in - Inactive")) << c.name;
            // Saved at once, not only at close.
            EXPECT_FALSE(SettingsOnDisk(test.DataFolder()).Bool(SettingKeys::VellumkeepActive)) << c.name;
        }
        TfrmMain restarted(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(restarted.FormCreate());
        EXPECT_FALSE(restarted.Ui().cbActive->isChecked()) << c.name;
        EXPECT_FALSE(restarted.Ui().Active1->isChecked()) << c.name;
        EXPECT_EQ(test.tray.tip, QStringLiteral("Tuck.in - Inactive")) << c.name;
    }
}

TEST(MainWindow, TrayTipIsTranslated)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) { s.SetString(SettingKeys::Language, QStringLiteral("Deutsch")); });
    QFile language(test.DataFolder() + QStringLiteral("Deutsch.clf"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write("[Strings]\nActive=Aktiv\nInactive=Inaktiv\n");
    language.close();

    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    EXPECT_EQ(test.tray.tip, QStringLiteral("Tuck.in - Aktiv"));
    window.Ui().cbActive->click();
    EXPECT_EQ(test.tray.tip, QStringLiteral("Tuck.in - Inaktiv"));
}

TEST(MainWindow, CloseRules)
{
    enum class How { ExitCommand, CloseBox, WithoutQuestion };
    struct Case {
        const char* name;
        bool confirmExit;
        bool minimizeX;
        How how;
        std::deque<Dialogs::Answer> answers;
        bool closes;
        int questions;
    };
    const Case cases[] = {
        {"plain exit", false, false, How::ExitCommand, {}, true, 0},
        {"exit asks and yes closes", true, false, How::ExitCommand, {Dialogs::Answer::Yes}, true, 1},
        {"exit asks and no stays", true, false, How::ExitCommand, {Dialogs::Answer::No}, false, 1},
        {"end of session never asks", true, false, How::WithoutQuestion, {Dialogs::Answer::No}, true, 0},
        {"close box minimises with MinimizeX", false, true, How::CloseBox, {}, false, 0},
        {"exit still closes with MinimizeX", false, true, How::ExitCommand, {}, true, 0},
        {"close box closes without MinimizeX", false, false, How::CloseBox, {}, true, 0},
    };
    for (const Case& c : cases) {
        AppTestHome test;
        WriteSettings(test.DataFolder(), [&](SettingsStore& s) {
            s.SetBool(SettingKeys::ConfirmExit, c.confirmExit);
            s.SetBool(SettingKeys::MinimizeX, c.minimizeX);
        });
        test.dialogs.answers = c.answers;
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        switch (c.how) {
        case How::ExitCommand: window.Ui().Exit1->trigger(); break;
        case How::CloseBox: window.close(); break;
        case How::WithoutQuestion: window.CloseWithoutQuestion(); break;
        }
        EXPECT_EQ(window.FormCloseDone(), c.closes) << c.name;
        EXPECT_EQ(test.dialogs.questions.size(), c.questions) << c.name;
        if (c.questions > 0) {
            EXPECT_EQ(test.dialogs.questions[0], QStringLiteral("Are you sure you want to exit?")) << c.name;
        }
        if (c.minimizeX && c.how == How::CloseBox) {
            EXPECT_TRUE(window.isMinimized()) << c.name;
        }
        EXPECT_EQ(test.tray.shown, !c.closes) << c.name;
    }
}

TEST(MainWindow, ClosingSavesTheWindowPosition)
{
    AppTestHome test;
    {
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        window.setGeometry(40, 50, 800, 600);
        window.Ui().Exit1->trigger();
        ASSERT_TRUE(window.FormCloseDone());
    }
    const SettingsStore saved = SettingsOnDisk(test.DataFolder());
    EXPECT_EQ(saved.Integer(SettingKeys::Left, -1), 40);
    EXPECT_EQ(saved.Integer(SettingKeys::Top, -1), 50);
    EXPECT_EQ(saved.Integer(SettingKeys::Width), 800);
    EXPECT_EQ(saved.Integer(SettingKeys::Height), 600);
    EXPECT_FALSE(saved.Bool(SettingKeys::Maximized));

    TfrmMain again(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(again.FormCreate());
    again.show();
    EXPECT_EQ(again.geometry(), QRect(40, 50, 800, 600));
}

TEST(MainWindow, UpdaterModeDoesNoDataWork)
{
    AppTestHome test;
    {
        TfrmMain window(test.Path(), test.Path() + QStringLiteral("VKU.EXE"), test.Services());
        EXPECT_TRUE(window.IsUpdaterMode());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        window.CloseWithoutQuestion();
    }
    EXPECT_FALSE(QDir(test.Path() + QStringLiteral("data")).exists());
    EXPECT_FALSE(test.tray.shown);
}

TEST(MainWindow, RedirectedWorkingFolderBringsEveryFolderAlong)
{
    AppTestHome test;
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.path() + QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(moved + QStringLiteral("VellumkeepSettings")));
    WriteSettings(moved + QStringLiteral("VellumkeepSettings/"), [](SettingsStore& s) { s.SetBool(SettingKeys::VellumkeepActive, false); });
    WriteSettings(test.DataFolder(), [&](SettingsStore& s) { s.SetString(SettingKeys::CurrentWorkingFolder, moved); });

    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    EXPECT_EQ(window.Folders().workingFolder, moved);
    EXPECT_EQ(window.Folders().dataFolder, moved + QStringLiteral("VellumkeepSettings/"));
    for (const char* folder : {"Temp", "Versions", "unziptoclip"})
        EXPECT_TRUE(QDir(moved + QStringLiteral("VellumkeepSettings/") + QLatin1String(folder)).exists()) << folder;
    EXPECT_FALSE(window.Ui().cbActive->isChecked()) << "the settings of the new data folder are read";
}

TEST(MainWindow, SplitterPositionIsSavedForTheLayout)
{
    struct Case {
        int layout;
        const SettingKey* key;
    };
    const Case cases[] = {{0, &SettingKeys::MainSplitterHorizontal}, {1, &SettingKeys::MainSplitterVertical}};
    for (const Case& c : cases) {
        AppTestHome test;
        WriteSettings(test.DataFolder(), [&](SettingsStore& s) { s.SetInteger(SettingKeys::Layout, c.layout); });
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        QSplitter* splitter = window.Ui().cxSplitter1;
        EXPECT_EQ(splitter->orientation(), c.layout ? Qt::Vertical : Qt::Horizontal);
        splitter->setSizes({210, 300});
        emit splitter->splitterMoved(210, 1);
        const QWidget* grid = window.Ui().cxGrid1;
        const int expected = c.layout ? grid->height() : grid->width();
        EXPECT_EQ(SettingsOnDisk(test.DataFolder()).Integer(*c.key), expected) << c.layout;
    }
}

TEST(MainWindow, TrayClickMinimisesAVisibleWindowAndRestoresAHiddenOne)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test.tray.ClickLeft();
    EXPECT_TRUE(window.isMinimized());
    test.tray.ClickLeft();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    // Without the taskbar entry asked for, the button is kept off the taskbar.
    EXPECT_TRUE(test.windowHints.skipTaskbar.value(window.winId(), false));

    // A window hidden under others comes to the front instead of being minimised.
    test.desktop.coveredWindows << window.winId();
    test.tray.ClickLeft();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindow, TaskbarEntryStaysWhenAskedFor)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) { s.SetBool(SettingKeys::ShowTaskbarEntry, true); });
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    EXPECT_FALSE(test.windowHints.skipTaskbar.value(window.winId(), true));
    window.Ui().ShowTuckInWindow1->trigger();
    EXPECT_FALSE(test.windowHints.skipTaskbar.value(window.winId(), true));
}

TEST(MainWindow, StartUpClearsScratchFilesAndTheTemporaryFolder)
{
    AppTestHome test;
    const QString data = test.DataFolder();
    for (const char* path : {"hItem.html", "hItem1.html", "playable.html", "Temp/old.png", "Temp/sub/deep.txt", "keep.stm",
                             "Detached/Detached-abc123/Temp/clip.mp3"}) {
        QDir().mkpath(QFileInfo(data + QLatin1String(path)).absolutePath());
        QFile file(data + QLatin1String(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    for (const char* path : {"hItem.html", "hItem1.html", "playable.html"})
        EXPECT_FALSE(QFile::exists(data + QLatin1String(path))) << path;
    EXPECT_TRUE(QDir(data + QStringLiteral("Temp")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("Detached"))) << "left by detached previews of a crashed run";
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("keep.stm")));
}

TEST(MainWindow, FolderThatCannotBeCreatedStopsTheStartWithAMessage)
{
    AppTestHome test;
    // A file where the working folder should be: no user, not even root, can make the folder.
    QFile blocker(test.Path() + QStringLiteral("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    EXPECT_FALSE(window.FormCreate());
    ASSERT_EQ(test.dialogs.informations.size(), 1);
    EXPECT_EQ(test.dialogs.informations[0],
              QStringLiteral("Error creating data folders, please run Tuck.in \"as administrator\""));
    EXPECT_FALSE(test.tray.shown);
}

TEST(MainWindow, StartUpRemovesItemsPastTheAgeLimit)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) { s.SetInteger(SettingKeys::OlderThanDays, 3); });
    {
        ItemTable table;
        ClipboardItem old;
        old.Caption = old.TheContent = QStringLiteral("old");
        old.LastUsed = QDateTime::currentDateTime().addDays(-10).toMSecsSinceEpoch();
        ClipboardItem recent = old;
        recent.Caption = recent.TheContent = QStringLiteral("recent");
        recent.LastUsed = CurrentItemTime();
        table.Append(old);
        table.Append(recent);
        QString error;
        ASSERT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error));
    }
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    ASSERT_EQ(window.ItemTableRef().RowCount(), 1);
    EXPECT_EQ(window.ItemTableRef().Row(0).Caption, QStringLiteral("recent"));
}
