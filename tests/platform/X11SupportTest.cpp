#include "platform/x11/X11Support.h"

#include "platform/X11TestSupport.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A window that existed once: requests about it fail.
XWindowId VanishedWindow(Display* display)
{
    XWindowId id = 0;
    {
        QWindow window;
        window.create();
        id = window.winId();
    }
    // A round trip on Qt's connection: the server has destroyed the window before it answers.
    QCoreApplication::processEvents();
    SelectionOwner(display, "CLIPBOARD");
    return id;
}

TEST(X11SupportTest, ErrorsCountOnTheirOwnConnectionOnly)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    Display* display = QtX11Display();
    ASSERT_NE(display, nullptr);
    const XWindowId gone = VanishedWindow(display);

    X11ErrorTrap trap(display);
    // Another connection on a thread of its own, as the clipboard's reader has.
    X11Connection other(QtX11DisplayName());
    ASSERT_NE(other.display(), nullptr);
    std::thread reader([&] {
        X11ErrorTrap otherTrap(other.display());
        EXPECT_EQ(WindowTitle(other.display(), gone), QString());
        EXPECT_TRUE(otherTrap.HadError());
    });
    reader.join();
    EXPECT_FALSE(trap.HadError());

    // This connection's own failures do count, and the program goes on after them.
    EXPECT_EQ(WindowTitle(display, gone), QString());
    EXPECT_TRUE(trap.HadError());
    EXPECT_NE(SelectionOwner(display, "CLIPBOARD"), XWindowId(1));
}

} // namespace
