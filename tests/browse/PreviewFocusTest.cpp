#include "browse/preview/PreviewPane.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

// A window drawn through textures is made anew by Qt as a new X window when its first such
// child comes; a window manager focuses and raises a newly mapped window, so the first copied
// page would pull Tuck.in in front of the application the user is copying from. The preview's
// pages are drawn by the software renderer: the window stays the one it was, and inactive.
TEST(PreviewFocus, TheFirstPageLeavesTheWindowAsItWasAndInactive)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server";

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
    auto* web = qobject_cast<QWebEngineView*>(home.pane.WebView());
    ASSERT_NE(web, nullptr);
    QObject::connect(web->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& i) {
        loaded = loaded || i.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kWebTimeoutMs));
    QTest::qWait(200);

    EXPECT_EQ(home.pane.winId(), before) << "the window was made anew, as a new window a window manager focuses";
    EXPECT_FALSE(home.pane.isActiveWindow());
}
