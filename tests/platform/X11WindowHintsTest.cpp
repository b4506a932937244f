#include "platform/x11/X11WindowHints.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

// The window's _NET_WM_STATE as another program (xprop) reads it from the X server.
QString StatesOf(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(20000))
        return QStringLiteral("xprop did not answer");
    return QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
}

int Count(const QString& states, const QString& state)
{
    return static_cast<int>(states.count(state));
}

} // namespace

// Each minimise asks for the hint again: the property names it once, never more, and loses it
// whole when the button is wanted back; the window's other states stay.
TEST(X11WindowHints, TheTaskbarHintIsSetAndClearedExactly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server";
    QWidget window;
    window.resize(200, 100);
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString skip = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
    X11WindowHints hints;
    const QString before = StatesOf(window.winId());
    const int maximisedStates = Count(before, QStringLiteral("_NET_WM_STATE_MAXIMIZED"));
    for (int round = 0; round < 3; ++round) {
        hints.SetSkipTaskbar(window.winId(), true);
        hints.SetSkipTaskbar(window.winId(), true);
        const QString hidden = StatesOf(window.winId());
        EXPECT_EQ(Count(hidden, skip), 1) << hidden.toStdString();
        EXPECT_EQ(Count(hidden, QStringLiteral("_NET_WM_STATE_MAXIMIZED")), maximisedStates) << hidden.toStdString();
        hints.SetSkipTaskbar(window.winId(), false);
        const QString shown = StatesOf(window.winId());
        EXPECT_EQ(Count(shown, skip), 0) << shown.toStdString();
        EXPECT_EQ(Count(shown, QStringLiteral("_NET_WM_STATE_MAXIMIZED")), maximisedStates) << shown.toStdString();
    }
}
