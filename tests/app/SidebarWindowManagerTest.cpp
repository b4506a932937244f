// The sidebar where a window manager leaves it: on an X server of its own with openbox running,
// the real program's sidebar hangs from the top edge at its place and slides open there.
#include "app/EndToEndSupport.h"
#include "common/AppFolders.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPoint>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The window's top-left corner on the screen, as the X server has it.
QPoint AbsolutePosition(const QByteArray& window)
{
    const QString info = QString::fromUtf8(Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(window)}));
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    return {x.captured(1).toInt(), y.captured(1).toInt()};
}

// The X server's number of a window, as xdotool prints it (decimal) or xwininfo (hex).
qulonglong WindowNumber(const QString& text)
{
    bool ok = false;
    const qulonglong number = text.trimmed().toULongLong(&ok, 0);
    return ok ? number : 0;
}

// True when the window manager has taken the window in (it says so in WM_STATE, after it framed
// the window) and the X server finds the window, or the frame around it, under the pointer: a
// press now goes to the window.
bool PointerIsOnManagedWindow(const QByteArray& window)
{
    const QString state = QString::fromUtf8(
        Output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("WM_STATE")}));
    if (!state.contains(QStringLiteral("window state: Normal")))
        return false;
    const QString tree = QString::fromUtf8(Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("-tree")}));
    const QRegularExpressionMatch parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-fA-F]+)")).match(tree);
    const QString location = QString::fromUtf8(Output(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    const QRegularExpressionMatch under = QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(location);
    if (!under.hasMatch())
        return false;
    const qulonglong underPointer = WindowNumber(under.captured(1));
    return underPointer == WindowNumber(QString::fromLatin1(window))
        || (parent.hasMatch() && underPointer == WindowNumber(parent.captured(1)));
}

} // namespace

TEST(SidebarWindowManager, TheSidebarHangsFromTheTopEdgeWhereItIsPlacedAndSlidesOpen)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        << "scripts/setup.sh installs openbox";
    PrivateDesktop desktop(PrivateDesktop::WindowManager::Openbox);
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    SettingsStore settings;
    settings.SetBool(SettingKeys::ShowSidebar, true);
    ASSERT_TRUE(SaveSettings(folders.dataFolder, settings));

    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    QByteArray sidebar;
    ASSERT_TRUE(WaitUntil([&] {
        sidebar = Output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--pid"), QString::number(program.Process().processId()),
                                                  QStringLiteral("--name"), QStringLiteral("^Sidebar$")})
                      .split('\n')
                      .value(0);
        return !sidebar.isEmpty();
    })) << program.AllErrors().toStdString();

    // Closed: 370 pixels in from the right edge, all but its tab above the screen.
    const QPoint closed(1280 - 370, -320);
    EXPECT_TRUE(WaitUntil([&] { return AbsolutePosition(sidebar) == closed; }, 10000))
        << AbsolutePosition(sidebar).x() << ", " << AbsolutePosition(sidebar).y();

    // Its tab's button is on the screen; a click slides the sidebar down to the top edge.
    // The pointer is on the button before the press: a motion the program sees after the press
    // would be taken as dragging the sidebar along the edge. The press waits until the window
    // manager is done taking the sidebar in, so it reaches the sidebar and nothing in between.
    Output(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                    QString::number(closed.x() + 14), QStringLiteral("10")});
    ASSERT_TRUE(WaitUntil([&] { return PointerIsOnManagedWindow(sidebar); }, 10000))
        << Output(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}).toStdString();
    Output(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return AbsolutePosition(sidebar) == QPoint(closed.x(), 0); }, 10000))
        << AbsolutePosition(sidebar).x() << ", " << AbsolutePosition(sidebar).y();
}
