#include "platform/x11/X11DesktopQueries.h"

#include "platform/X11TestSupport.h"
#include "platform/x11/X11Clipboard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString OwnExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

std::unique_ptr<QWidget> ShownWindow(const QRect& geometry, const QString& title = QStringLiteral("window"))
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->setGeometry(geometry);
    window->show();
    window->raise();
    if (!QTest::qWaitForWindowExposed(window.get(), kPeerTimeoutMs))
        ADD_FAILURE() << "window not shown";
    return window;
}

// Runs xprop on the root window; false when it failed.
bool RootProperty(const QStringList& arguments)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), QStringList{QStringLiteral("-root")} + arguments);
    return xprop.waitForFinished(kPeerTimeoutMs) && xprop.exitCode() == 0;
}

bool HaveXprop()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty();
}

constexpr char kNoXpropMessage[] = "needs xprop (Debian package x11-utils) to set _NET_ACTIVE_WINDOW";

class X11DesktopQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningOnX11())
            GTEST_SKIP() << kNoX11Message;
    }

    void TearDown() override
    {
        if (m_setActiveWindow)
            RootProperty({QStringLiteral("-remove"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    }

    // Plays the window manager's part: says which window is active. Bare Xvfb has no window
    // manager to do it.
    void SetActiveWindow(WId window)
    {
        m_setActiveWindow = true;
        ASSERT_TRUE(RootProperty({QStringLiteral("-f"), QStringLiteral("_NET_ACTIVE_WINDOW"), QStringLiteral("32c"),
                                  QStringLiteral("-set"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                                  QString::number(window)}));
    }

    X11DesktopQueries m_queries;
    bool m_setActiveWindow = false;
};

TEST_F(X11DesktopQueriesTest, CoveredOnlyWhenWindowsAboveHideAllOfIt)
{
    const auto window = ShownWindow({100, 100, 200, 150});
    const WId id = window->winId();
    EXPECT_FALSE(m_queries.IsWindowCovered(id));

    const auto left = ShownWindow({100, 100, 200, 150});
    const auto right = ShownWindow({600, 100, 100, 150});
    struct Arrangement {
        const char* name;
        QRect left;
        QRect right;
        bool covered;
    };
    // Each arrangement flips the answer, so waiting for it shows the change took effect.
    const Arrangement arrangements[] = {
        {"one window exactly on top", {100, 100, 200, 150}, {600, 100, 100, 150}, true},
        {"one window on top, shifted", {150, 100, 200, 150}, {600, 100, 100, 150}, false},
        {"two windows on top, together hiding it", {50, 50, 150, 300}, {200, 100, 100, 150}, true},
        {"one pixel left uncovered", {50, 50, 150, 300}, {200, 100, 100, 149}, false},
        {"one window on top, larger", {0, 0, 500, 500}, {600, 100, 100, 150}, true},
        {"both moved aside", {400, 100, 100, 150}, {600, 100, 100, 150}, false},
    };
    for (const Arrangement& a : arrangements) {
        left->setGeometry(a.left);
        right->setGeometry(a.right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_queries.IsWindowCovered(id) == a.covered; }, kPeerTimeoutMs))
            << a.name;
    }

    // A covering window that is hidden covers nothing.
    left->setGeometry(0, 0, 500, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queries.IsWindowCovered(id); }, kPeerTimeoutMs));
    left->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_queries.IsWindowCovered(id); }, kPeerTimeoutMs));
}

TEST_F(X11DesktopQueriesTest, WindowsBelowOrHiddenOrUnknownAreNotCovered)
{
    // The same rectangle: only the stacking order tells which one hides the other.
    const auto below = ShownWindow({100, 100, 200, 150});
    const auto above = ShownWindow({100, 100, 200, 150});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queries.IsWindowCovered(below->winId()); }, kPeerTimeoutMs));
    EXPECT_FALSE(m_queries.IsWindowCovered(above->winId()));

    // Not shown at all: the caller asks about visibility itself.
    below->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_queries.IsWindowCovered(below->winId()); }, kPeerTimeoutMs));
    // A window that does not exist is an X error, caught, not the end of the program.
    EXPECT_FALSE(m_queries.IsWindowCovered(WId(0x1fffffff)));
    EXPECT_FALSE(m_queries.IsWindowCovered(0));
}

TEST_F(X11DesktopQueriesTest, NoForegroundWindowWithoutAWindowManager)
{
    EXPECT_EQ(m_queries.ForegroundWindowTitle(), QString());
    EXPECT_EQ(m_queries.ForegroundProcessName(), QString());
}

TEST_F(X11DesktopQueriesTest, ForegroundWindowIsTheActiveOne)
{
    if (!HaveXprop())
        GTEST_SKIP() << kNoXpropMessage;
    const QString title = QStringLiteral("Grüße – Fenster");
    const auto window = ShownWindow({100, 100, 200, 150}, title);
    ASSERT_NO_FATAL_FAILURE(SetActiveWindow(window->winId()));
    EXPECT_EQ(m_queries.ForegroundWindowTitle(), title);
    EXPECT_EQ(m_queries.ForegroundProcessName(), OwnExecutableName());
}

TEST_F(X11DesktopQueriesTest, ClipboardWithoutOwnerNamesTheActiveWindowsProcess)
{
    if (!HaveXprop())
        GTEST_SKIP() << kNoXpropMessage;
    X11Clipboard clipboard;
    QSignalSpy changes(&clipboard, &Clipboard::changed);
    clipboard.ContentHandled(); // what was there at the start
    PeerProcesses peers;
    peers.StartXclip("text");
    ASSERT_TRUE(WaitForSignals(changes, 1));
    EXPECT_EQ(clipboard.OwnerExecutableName(), QStringLiteral("xclip"));
    clipboard.ContentHandled();
    peers.EndAll();
    ASSERT_TRUE(WaitForSignals(changes, 2));
    ASSERT_TRUE(clipboard.IsEmpty());
    EXPECT_EQ(clipboard.OwnerExecutableName(), QString());

    const auto window = ShownWindow({100, 100, 200, 150});
    ASSERT_NO_FATAL_FAILURE(SetActiveWindow(window->winId()));
    EXPECT_EQ(clipboard.OwnerExecutableName(), OwnExecutableName());
}

} // namespace
