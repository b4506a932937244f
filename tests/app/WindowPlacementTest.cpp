/*
 * Checks that windows stay within the usable area of the screen. A table of cases feeds stored
 * positions, screen areas and frame margins straight to RestoreWindowPosition, with no real window
 * involved. Real windows are covered by two tests that work as a pair: one starts the disabled
 * test in a child process at a scale of 1.5, and that child saves settings, opens the main window
 * from them, then measures it, the settings dialog and a detached preview against one available
 * area. The parent looks only at whether the child passed.
 */
#include "app/SettingsWiring.h"
#include "app/WindowPlacement.h"
#include "app/fMain.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeFileWatcher.h"
#include "platform/fake/FakeGlobalHotKey.h"
#include "settings/TfrmSettings.h"
#include "store/ItemTable.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ScaledChild.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <optional>
#include <vector>

namespace {

std::string Text(const QRect& r)
{
    // Left and top come first, then width by height, so a failure reads like "2,24 849x656".
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

// Whatever was stored (on a larger monitor, one that is gone, at another scale), the restored
// window and its frame lie inside the available area of the screen it opens on.
TEST(WindowPlacement, RestoredWindowAndFrameLieInsideTheAvailableArea)
{
    struct Case {
        const char* name;
        std::optional<QRect> stored; // left, top, width, height; unset: a first start
        QRect available;
        QMargins frame;
        // This is the window without its frame: 2,24 849x656 with margins of 2, 24, 2 and 2 fills
        // exactly 0,0 853x682.
        std::optional<QRect> expected; // unset: only that it fits
    };
    const QRect scaled(0, 0, 853, 682); // 1280 by 1024 at a scale of 1.5
    const QMargins frame(2, 24, 2, 2);
    // A window whose size fits is moved, not shrunk: 1024 - 400 - 2 puts the top at 622, and 1280
    // - 800 - 2 puts the left at 478. Centring counts the frame as well: (1920 - 1004) / 2 + 2
    // gives 460, and (1080 - 746) / 2 + 24 gives 191.
    const Case cases[] = {
        {"first start at 1.5x: 1000 by 720 is shrunk to the screen", {}, scaled, frame, QRect(2, 24, 849, 656)},
        {"first start at 1.5x without a frame", {}, scaled, {}, QRect(0, 0, 853, 682)},
        {"default size saved at 1x restored at 1.5x", QRect(140, 150, 1000, 720), scaled, frame, {}},
        {"runs past the bottom edge", QRect(100, 700, 700, 400), QRect(0, 0, 1280, 1024), frame,
         QRect(100, 622, 700, 400)},
        {"left on a monitor to the right that is gone", QRect(2200, 100, 800, 600), QRect(0, 0, 1280, 1024), frame,
         QRect(478, 100, 800, 600)},
        {"a panel at the top takes room", QRect(50, 0, 800, 600), QRect(0, 30, 1280, 994), frame,
         QRect(50, 54, 800, 600)},
        {"a screen that does not start at the origin", QRect(0, 0, 800, 600), QRect(1280, 0, 1024, 768), frame,
         QRect(1282, 24, 800, 600)},
        {"what fits stays where it was", QRect(10, 40, 800, 600), QRect(0, 0, 1920, 1080), frame,
         QRect(10, 40, 800, 600)},
        {"first start centres with the frame", {}, QRect(0, 0, 1920, 1080), frame, QRect(460, 191, 1000, 720)},
    };
    for (const Case& c : cases) {
        SettingsStore settings;
        // A first start is presented as a store in which none of the four keys has been set.
        if (c.stored) {
            settings.SetInteger(SettingKeys::Left, c.stored->left());
            settings.SetInteger(SettingKeys::Top, c.stored->top());
            settings.SetInteger(SettingKeys::Width, c.stored->width());
            settings.SetInteger(SettingKeys::Height, c.stored->height());
        }
        const WindowPlacement placement = RestoreWindowPosition(settings, c.available, c.frame);
        ASSERT_FALSE(placement.maximized) << c.name;
        // The geometry excludes the frame, so the margins are added back first; otherwise a title
        // bar pushed above the top edge would go unnoticed.
        const QRect framed = placement.geometry.marginsAdded(c.frame);
        EXPECT_TRUE(c.available.contains(framed)) << c.name << ": " << Text(framed) << " in " << Text(c.available);
        // An empty or tiny rectangle would fit every screen, so a lower bound on the width keeps
        // the check above from passing trivially.
        EXPECT_GE(placement.geometry.width(), 300) << c.name;
        if (c.expected) {
            EXPECT_EQ(placement.geometry, *c.expected) << c.name << ": " << Text(placement.geometry);
        }
    }
}

// Run only as the child of WindowsFitTheScreenAtAScaleOfOneAndAHalf, where QT_SCALE_FACTOR is
// set before the application starts: the main window restored from a 1x size, the settings
// dialog and a detached preview each lie inside the available screen area.
TEST(WindowPlacement, DISABLED_ScaledChild)
{
    AppTestHome test;
    QDir().mkpath(test.DataFolder());
    SettingsStore stored;
    // The default size at a place that was fine at 1x.
    stored.SetInteger(SettingKeys::Left, 140);
    stored.SetInteger(SettingKeys::Top, 150);
    stored.SetInteger(SettingKeys::Width, 1000);
    stored.SetInteger(SettingKeys::Height, 720);
    // The settings must be on disk before the window is built, because the window gets its stored
    // position from there.
    ASSERT_TRUE(SaveSettings(test.DataFolder(), stored));
    FakeGlobalHotKey hotKey;
    FakeFileWatcher fileWatcher;
    PlatformServices services = test.Services();
    services.hotKey = &hotKey;
    services.fileWatcher = &fileWatcher;
    TfrmMain window(test.Path(), test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    // Were the area 720 high or more, the stored height might fit without shrinking and the checks
    // below would prove little.
    ASSERT_LT(available.height(), 720) << "the scale did not reach the child";
    EXPECT_TRUE(available.contains(window.geometry())) << "main window " << Text(window.geometry());

    QRect dialogGeometry;
    // The hook has to be in place before the action is triggered. It copies the geometry out while
    // the dialog is shown, then rejects the dialog so that the test can go on.
    window.SettingsDialogs()->Runner().whenShown = [&dialogGeometry](TfrmSettings& dialog) {
        dialogGeometry = dialog.geometry();
        dialog.reject();
    };
    window.Ui().Settings1->trigger();
    // A default QRect is invalid, so this also fails when the hook never ran.
    ASSERT_TRUE(dialogGeometry.isValid());
    EXPECT_TRUE(available.contains(dialogGeometry)) << "settings dialog " << Text(dialogGeometry);

    ClipboardItem item;
    item.Caption = QStringLiteral("a note");
    item.TheContent = item.Caption;
    item.LastUsed = CurrentItemTime();
    // The preview needs an item to show, so the new row is made current and focused before the
    // detach action is triggered.
    const int row = window.ItemTableRef().Append(item);
    window.ItemTableRef().SetCurrentRow(row);
    ASSERT_TRUE(window.Browser().FocusTableRow(row));
    window.Ui().dxNavBar1Detach->trigger();
    QWidget* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("frmPreview") && top->isVisible())
            preview = top;
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(available.contains(preview->geometry())) << "detached preview " << Text(preview->geometry());
    preview->close();
    window.Ui().Exit1->trigger();
}

TEST(WindowPlacement, WindowsFitTheScreenAtAScaleOfOneAndAHalf)
{
    // The test framework passes over names starting with DISABLED_ in an ordinary run, so the
    // child has to ask for this one by its full name.
    const ChildRun child = RunScaledChild(QStringLiteral("WindowPlacement.DISABLED_ScaledChild"), QStringLiteral("1.5"));
    EXPECT_TRUE(child.Passed()) << child.out.toStdString() << child.err.toStdString();
}
