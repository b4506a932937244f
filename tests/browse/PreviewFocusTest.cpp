#include "browse/preview/PreviewPane.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QWindow>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

// The window's _NET_WM_USER_TIME as xprop prints it; empty when it could not be read.
QString UserTimeOf(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_USER_TIME")});
    if (!xprop.waitForFinished(20000) || xprop.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

} // namespace

// The first web view turns the window into one drawn through textures, and Qt makes a new X
// window for it. A window manager focuses and raises a newly mapped window unless its user time
// is 0, so without care the first copied page would pull Tuck.in in front of the application
// the user is copying from.
TEST(PreviewFocus, TheWindowRemadeForTheFirstPageIsNotFocusedByTheWindowManager)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "needs xprop";

    PaneHome home;
    home.pane.resize(500, 400);
    home.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));
    home.pane.ShowItem(PreviewItem(QStringLiteral("earlier text"), ContentTypes::Text));
    const WId before = home.pane.winId();

    bool loaded = false;
    home.pane.ShowItem(PreviewItem(QStringLiteral("Copied page"), ContentTypes::Html,
                                   QStringLiteral("<html><body><p>Copied page</p><a href=\"https://example.org\">"
                                                  "a link</a><input value=\"field\"></body></html>")));
    auto* view = qobject_cast<QWebEngineView*>(home.pane.WebView());
    ASSERT_NE(view, nullptr);
    QObject::connect(view->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& i) {
        loaded = loaded || i.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kWebTimeoutMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));

    const WId after = home.pane.winId();
    ASSERT_NE(after, before) << "the window was not made anew; the case this test guards no longer arises";
    EXPECT_EQ(UserTimeOf(after).toStdString(), "_NET_WM_USER_TIME(CARDINAL) = 0");
    EXPECT_FALSE(home.pane.isActiveWindow());
    // Only that one showing is kept in the background: the user's own later showings activate.
    EXPECT_FALSE(home.pane.testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(home.pane.windowHandle(), nullptr);
    EXPECT_FALSE(home.pane.windowHandle()->property("_q_showWithoutActivating").toBool());
}
