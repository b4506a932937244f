#include "app/fMain.h"
#include "browse/GroupingModel.h"
#include "browse/calendar/TfrmCalendar.h"
#include "browse/ResearchView.h"
#include "browse/preview/PreviewPane.h"
#include "browse/preview/TfrmEmail.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeConnectivity.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>

#include <cerrno>
#include <cstring>

#include "app/AppTestSupport.h"

#include <optional>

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

void WriteLanguageFile(const QString& dataFolder, const QByteArray& strings)
{
    QFile language(dataFolder + QStringLiteral("Deutsch.clf"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write("[Strings]\n" + strings);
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
    for (QAction* action : {ui.Active1, ui.Showsidebar1, ui.ShowTuckInWindow1, ui.Site1, ui.FAQ1, ui.Exit1,
                            ui.dxNavBar1Default, ui.dxNavBar1Research, ui.Settings1, ui.dxNavBar1Wizard,
                            ui.dxNavBar1ExportExcel, ui.dxNavBar1AddImage, ui.dxNavBar1Images,
                            ui.dxNavBar1Logbook, ui.Update1, ui.C1})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    for (QAction* action : {ui.dxNavBar1CopyClipboard,
                            ui.dxNavBar1Delete, ui.dxNavBar1SaveLayout})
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

TEST(MainWindow, WindowTextsFollowTheLanguageSetting)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) { s.SetString(SettingKeys::Language, QStringLiteral("Deutsch")); });
    WriteLanguageFile(test.DataFolder(), "Active=Aktiv\nSearch=Suchen\nActions=Aktionen\nViews=Ansichten\n"
                                         "Exit=Beenden\nSet Group Name=Gruppe setzen\nLast copied:=Zuletzt kopiert:\n");

    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    const MainWindowUi& ui = window.Ui();
    EXPECT_EQ(ui.cbActive->text(), QStringLiteral("Aktiv"));
    EXPECT_EQ(ui.btnSearch->text(), QStringLiteral("Suchen"));
    EXPECT_EQ(ui.dxNavBar1->itemText(0), QStringLiteral("Suchen"));
    EXPECT_EQ(ui.dxNavBar1->itemText(1), QStringLiteral("Aktionen"));
    EXPECT_EQ(ui.dxNavBar1->itemText(2), QStringLiteral("Ansichten"));
    EXPECT_EQ(ui.Exit1->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(ui.SetGroupName1->title(), QStringLiteral("Gruppe setzen"));
    EXPECT_TRUE(ui.pnlLeft->findChildren<QLabel*>().size() > 0);
    bool captionTranslated = false;
    for (const QLabel* label : ui.pnlLeft->findChildren<QLabel*>())
        captionTranslated = captionTranslated || label->text() == QStringLiteral("Zuletzt kopiert:");
    EXPECT_TRUE(captionTranslated);
    // Texts the file does not translate stay English.
    EXPECT_EQ(ui.btnClear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(ui.ShowTuckInWindow1->text(), QStringLiteral("Show Tuck.In window"));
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

TEST(MainWindow, CancelledLogoutLeavesTheCloseBoxMinimising)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) {
        s.SetBool(SettingKeys::MinimizeX, true);
        s.SetBool(SettingKeys::ConfirmExit, true);
    });
    test.dialogs.answers = {Dialogs::Answer::No};
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    // The session manager asks to save before a logout, which the user then cancels.
    window.CommitSessionData();
    window.close();
    EXPECT_FALSE(window.FormCloseDone());
    EXPECT_TRUE(window.isMinimized());
    window.Ui().Exit1->trigger();
    EXPECT_EQ(test.dialogs.questions.size(), 1) << "the exit question is still asked";
    EXPECT_FALSE(window.FormCloseDone());
    // The real end of the session closes without a question.
    window.CloseWithoutQuestion();
    EXPECT_TRUE(window.FormCloseDone());
    EXPECT_EQ(test.dialogs.questions.size(), 1);
}

// The keeper goes on capturing after the close box, so by default it stays in the tray, but only
// while an icon there leads back: otherwise it quits, whatever the setting says.
TEST(MainWindow, CloseBoxKeepsRunningOnlyBehindATrayIcon)
{
    enum class Tray { Shown, NoNotificationArea, IconHidden };
    struct Case {
        const char* name;
        std::optional<bool> minimizeX; // unset: the default
        Tray tray;
        bool closes;
    };
    const Case cases[] = {
        {"by default the close box goes to the tray", {}, Tray::Shown, false},
        {"the user may still ask for quitting", false, Tray::Shown, true},
        {"no notification area: quits by default", {}, Tray::NoNotificationArea, true},
        {"no notification area: quits despite MinimizeX", true, Tray::NoNotificationArea, true},
        {"icon not shown: quits despite MinimizeX", true, Tray::IconHidden, true},
    };
    for (const Case& c : cases) {
        AppTestHome test;
        WriteSettings(test.DataFolder(), [&](SettingsStore& s) {
            if (c.minimizeX)
                s.SetBool(SettingKeys::MinimizeX, *c.minimizeX);
        });
        test.tray.available = c.tray != Tray::NoNotificationArea;
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate()) << c.name;
        window.show();
        if (c.tray == Tray::IconHidden)
            test.tray.Hide();
        window.close();
        EXPECT_EQ(window.FormCloseDone(), c.closes) << c.name;
        EXPECT_EQ(window.isMinimized(), !c.closes) << c.name;
        EXPECT_EQ(test.tray.messages.isEmpty(), c.closes) << c.name;
    }
}

// The first close to the tray says where the program went; later ones, after a restart too, do not.
TEST(MainWindow, TrayNoticeComesOnlyAtTheFirstCloseToTheTray)
{
    AppTestHome test;
    {
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        window.close();
        ASSERT_TRUE(window.isMinimized());
        ASSERT_EQ(test.tray.messages.size(), 1);
        EXPECT_TRUE(test.tray.messages[0].contains(QStringLiteral("keeps running in the notification area")))
            << test.tray.messages[0].toStdString();
        EXPECT_TRUE(SettingsOnDisk(test.DataFolder()).Bool(SettingKeys::TrayNoticeShown));
        test.tray.ClickLeft();
        ASSERT_FALSE(window.isMinimized());
        window.close();
        EXPECT_TRUE(window.isMinimized());
        EXPECT_EQ(test.tray.messages.size(), 1);
        window.Ui().Exit1->trigger();
        ASSERT_TRUE(window.FormCloseDone());
    }
    TfrmMain again(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(again.FormCreate());
    again.show();
    again.close();
    EXPECT_TRUE(again.isMinimized());
    EXPECT_EQ(test.tray.messages.size(), 1);
}

// Every command of the tray menu carries a picture; the two switches show their check mark instead.
TEST(MainWindow, TrayMenuCommandsHavePictures)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    ASSERT_EQ(test.tray.menu, window.Ui().pmMain);
    int commands = 0;
    for (const QAction* action : window.Ui().pmMain->actions()) {
        if (action->isSeparator() || action->isCheckable())
            continue;
        ++commands;
        EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->objectName().toStdString();
    }
    EXPECT_EQ(commands, 7);
}

TEST(MainWindow, ClosingSavesTheWindowPosition)
{
    AppTestHome test;
    {
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        // Well inside the smallest screen the tests run on (offscreen: 800 by 600), frame included.
        window.setGeometry(40, 50, 600, 480);
        window.Ui().Exit1->trigger();
        ASSERT_TRUE(window.FormCloseDone());
    }
    const SettingsStore saved = SettingsOnDisk(test.DataFolder());
    EXPECT_EQ(saved.Integer(SettingKeys::Left, -1), 40);
    EXPECT_EQ(saved.Integer(SettingKeys::Top, -1), 50);
    EXPECT_EQ(saved.Integer(SettingKeys::Width), 600);
    EXPECT_EQ(saved.Integer(SettingKeys::Height), 480);
    EXPECT_FALSE(saved.Bool(SettingKeys::Maximized));

    TfrmMain again(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(again.FormCreate());
    again.show();
    EXPECT_EQ(again.geometry(), QRect(40, 50, 600, 480));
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

TEST(MainWindow, UpdaterModeLeavesTheSettingsFileAlone)
{
    AppTestHome test;
    WriteSettings(test.DataFolder(), [](SettingsStore& s) {
        s.SetBool(SettingKeys::VellumkeepActive, true);
        s.SetInteger(SettingKeys::ActiveLevel, 2);
        s.SetString(SettingKeys::Language, QStringLiteral("English"));
    });
    const QString file = test.DataFolder() + QStringLiteral("VellumkeepSettings.stm");
    const QByteArray before = FileBytes(file);
    ASSERT_FALSE(before.isEmpty());
    {
        TfrmMain window(test.Path(), test.Path() + QStringLiteral("vku"), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        const MainWindowUi& ui = window.Ui();
        ui.cbActive->click();
        ui.Active1->trigger();
        ui.cxSplitter1->setSizes({150, 300});
        emit ui.cxSplitter1->splitterMoved(150, 1);
        ui.dxNavBar1Research->trigger();
        ui.dxNavBar1Default->trigger();
        window.CloseWithoutQuestion();
        ASSERT_TRUE(window.FormCloseDone());
    }
    EXPECT_EQ(FileBytes(file), before);
}

TEST(MainWindow, UpdaterModeEndsByItself)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Path() + QStringLiteral("vku"), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.FormCloseDone(), 20000);
    EXPECT_EQ(test.dialogs.alerts.size(), 1) << "the updater says why it ends";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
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
        // The splitter's first pane: the grid, or the wizard shown in its place at start.
        const QWidget* grid = window.Ui().pnlGridArea;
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

TEST(MainWindow, TrayIconComesWithALatePanelAndOnlyThenHidesTheTaskbarButton)
{
    AppTestHome test;
    test.tray.available = false; // started with the session, before the panel
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(test.tray.shown) << "the icon is asked for, so it appears with the panel";
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(test.windowHints.skipTaskbar.value(window.winId(), false)) << "no icon: the button stays";
    window.ShowTuckInWindow1Click();
    EXPECT_FALSE(test.windowHints.skipTaskbar.value(window.winId(), false));

    test.tray.available = true; // the panel has come
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(test.windowHints.skipTaskbar.value(window.winId(), false));
}

TEST(MainWindow, TaskbarButtonIsHiddenWhileMinimisedAndBackAfterARestore)
{
    struct Case {
        const char* name;
        bool showTaskbarEntry;
        bool whileMinimised;
        bool afterRestore;
    };
    const Case cases[] = {
        {"button wanted back", true, true, false},
        {"button kept off", false, true, true},
    };
    for (const Case& c : cases) {
        AppTestHome test;
        WriteSettings(test.DataFolder(), [&](SettingsStore& s) { s.SetBool(SettingKeys::ShowTaskbarEntry, c.showTaskbarEntry); });
        TfrmMain window(test.Path(), test.Executable(), test.Services());
        ASSERT_TRUE(window.FormCreate());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int round = 0; round < 3; ++round) {
            test.windowHints.skipTaskbar.clear();
            window.setWindowState(window.windowState() | Qt::WindowMinimized);
            ASSERT_TRUE(test.windowHints.skipTaskbar.contains(window.winId())) << c.name;
            EXPECT_EQ(test.windowHints.skipTaskbar[window.winId()], c.whileMinimised) << c.name << " round " << round;
            window.ShowTuckInWindow1Click();
            EXPECT_EQ(test.windowHints.skipTaskbar[window.winId()], c.afterRestore) << c.name << " round " << round;
        }
    }
}

TEST(MainWindow, HourlyDayCheckRegroupsTodayAfterASuspend)
{
    AppTestHome test;
    const QDate realToday = QDate::currentDate();
    const QDate yesterday = realToday.addDays(-1);
    {
        ItemTable table;
        ClipboardItem item;
        item.Caption = item.TheContent = QStringLiteral("copied yesterday");
        item.LastUsed = QDateTime(yesterday, QTime(12, 0)).toMSecsSinceEpoch();
        table.Append(item);
        ASSERT_TRUE(QDir().mkpath(test.DataFolder()));
        QString error;
        ASSERT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error));
    }
    QDate clock = yesterday;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    window.SetClock([&clock] { return clock; });
    ASSERT_TRUE(window.FormCreate());
    GroupingModel& grouping = window.Browser().Research().Grouping();
    ASSERT_TRUE(grouping.SetGroupColumn(ItemColumn::LastUsed));
    // The groups as they were made before the machine slept through midnight: the views' own
    // midnight timer has not fired yet.
    grouping.SetToday(yesterday);
    ASSERT_EQ(grouping.GroupCount(), 1);
    ASSERT_TRUE(grouping.GroupTitle(0).contains(QStringLiteral(": Today "))) << grouping.GroupTitle(0).toStdString();

    auto* timer = window.findChild<QTimer*>(QStringLiteral("Timer3"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3'600'000) << "checked every hour";
    // A tick on the same day changes nothing.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_TRUE(grouping.GroupTitle(0).contains(QStringLiteral(": Today ")));
    clock = realToday;
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    ASSERT_EQ(grouping.GroupCount(), 1);
    EXPECT_TRUE(grouping.GroupTitle(0).contains(QStringLiteral(": Yesterday "))) << grouping.GroupTitle(0).toStdString();
}

TEST(MainWindow, CaptureThatAsksForARefreshShowsTheFocusedItem)
{
    AppTestHome test;
    {
        ItemTable table;
        ClipboardItem item;
        item.Caption = item.TheContent = QStringLiteral("stored before");
        item.LastUsed = CurrentItemTime();
        table.Append(item);
        ASSERT_TRUE(QDir().mkpath(test.DataFolder()));
        QString error;
        ASSERT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error));
    }
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    window.Browser().ClearPreview();
    ASSERT_EQ(window.Browser().Preview().CurrentViewer(), PreviewPane::Viewer::None);
    ASSERT_TRUE(window.Watcher()->Capture().AddItem(QStringLiteral("typed in"), ContentTypes::Text, QString(), true));
    const int focused = window.Browser().ShownView().FocusedTableRow();
    ASSERT_GE(focused, 0);
    EXPECT_EQ(window.Browser().Preview().CurrentViewer(), PreviewPane::Viewer::Text);
    EXPECT_EQ(window.Browser().Preview().ShownItem().ID, window.ItemTableRef().Row(focused).ID);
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
    // What failed, and the system's reason for the folder that could not be made.
    EXPECT_EQ(test.dialogs.informations[0], QStringLiteral("Error creating data folders\n") + test.Path()
                                                + QStringLiteral("data: ") + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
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

TEST(MainWindow, ImagesShowOneGalleryUntilAnotherViewOrAnEmptiedPreview)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    const MainWindowUi& ui = window.Ui();
    struct Case {
        const char* name;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"Default", [&ui] { ui.dxNavBar1Default->trigger(); }},
        {"Research", [&ui] { ui.dxNavBar1Research->trigger(); }},
        {"Wizard", [&ui] { ui.dxNavBar1Wizard->trigger(); }},
        {"the preview emptied", [&window] { window.Browser().ClearPreview(); }},
    };
    for (const Case& c : cases) {
        ui.dxNavBar1Images->trigger();
        ASSERT_TRUE(window.Gallery().IsShown()) << c.name;
        TfrmImageSlider* shown = window.Gallery().Slider();
        ui.dxNavBar1Images->trigger();
        EXPECT_EQ(window.Gallery().Slider(), shown) << c.name << ": a second click keeps the one gallery";
        c.release();
        EXPECT_FALSE(window.Gallery().IsShown()) << c.name;
    }
}

TEST(MainWindow, LogbookDeletesTheEntrysOwnItemAndGoesWithAnotherView)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    ItemTable& table = window.ItemTableRef();
    std::int32_t ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        ClipboardItem item;
        item.Caption = QStringLiteral("entry %1").arg(i);
        item.TheContent = item.Caption;
        item.LastUsed = CurrentItemTime();
        ids[i] = table.Row(table.Append(item)).ID;
    }
    // The grid's current item is the first; the calendar's selected entry is the second.
    table.SetCurrentRow(table.RowOfId(ids[0]));
    const MainWindowUi& ui = window.Ui();
    ui.dxNavBar1Logbook->trigger();
    ASSERT_TRUE(window.Calendar().IsShown());
    TfrmCalendar* calendar = window.Calendar().Calendar();
    calendar->SelectEntries({ids[1]});
    ASSERT_TRUE(calendar->DeleteAction()->isEnabled());
    calendar->DeleteAction()->trigger();
    EXPECT_GE(table.RowOfId(ids[0]), 0) << "the grid's current item stays";
    EXPECT_LT(table.RowOfId(ids[1]), 0) << "the entry's own item goes";
    ui.dxNavBar1Default->trigger();
    EXPECT_FALSE(window.Calendar().IsShown());
}

TEST(MainWindow, AnAddressGetsTheComposerAndTheMenusReachTheOnlineCommands)
{
    AppTestHome test;
    FakeConnectivity offline;
    offline.connected = false;
    PlatformServices services = test.Services();
    services.connectivity = &offline;
    TfrmMain window(test.Path(), test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    window.show();
    const MainWindowUi& ui = window.Ui();

    ASSERT_TRUE(window.Watcher()->Capture().AddItem(QStringLiteral("ann@example.com"), ContentTypes::Text, QString(), true));
    PreviewPane& preview = window.Browser().Preview();
    // The first item of an empty history is focused by hand.
    window.Browser().FocusFirstRecord();
    EXPECT_EQ(preview.CurrentViewer(), PreviewPane::Viewer::Email);
    TfrmEmail* composer = preview.EmailComposer();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->findChild<QLineEdit*>(QStringLiteral("txtTo"))->text(), QStringLiteral("ann@example.com"));
    // No mail account yet: the link to the settings instead of "Send".
    EXPECT_FALSE(composer->findChild<QPushButton*>(QStringLiteral("btnSend"))->isEnabled());

    // One text-like item with secure connections at hand can be shared.
    emit ui.pmItem->aboutToShow();
    EXPECT_TRUE(ui.ShareonFacebook1->isEnabled());

    // Offline, "Update" says so without asking the site.
    ui.Update1->trigger();
    EXPECT_EQ(ui.lblStatus->text(), QStringLiteral("You are not connected to the internet"));
    EXPECT_GE(offline.asked, 1);
}
