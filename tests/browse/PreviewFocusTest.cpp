#include "browse/preview/PreviewPane.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

// Runs xdotool and gives its first output line; empty when it failed.
QString XdoTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QString FocusedWindow()
{
    return XdoTool({QStringLiteral("getwindowfocus")});
}

// Another application's window, holding the keyboard focus of the X server.
class ForeignWindow {
public:
    ForeignWindow()
    {
        const QString title = QStringLiteral("TuckinFocusHolder%1").arg(QCoreApplication::applicationPid());
        m_process.start(QStringLiteral("xlogo"), {QStringLiteral("-title"), title});
        if (!m_process.waitForStarted(20000))
            return;
        m_id = XdoTool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title});
        if (!m_id.isEmpty())
            XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id});
    }
    ~ForeignWindow()
    {
        m_process.kill();
        m_process.waitForFinished(20000);
    }
    const QString& Id() const { return m_id; }

private:
    QProcess m_process;
    QString m_id;
};

} // namespace

TEST(PreviewFocus, ShowingAPageForTheFirstTimeLeavesTheFocusWhereItIs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        GTEST_SKIP() << "needs xdotool and xlogo";

    PaneHome home;
    home.pane.resize(500, 400);
    home.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));
    // The user worked in this window last, in its preview.
    home.pane.ShowItem(PreviewItem(QStringLiteral("earlier text"), ContentTypes::Text));
    home.pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&home.pane));
    home.Text()->setFocus();

    // The user works in another application, with this window shown behind it.
    const ForeignWindow other;
    ASSERT_FALSE(other.Id().isEmpty());
    ASSERT_EQ(FocusedWindow(), other.Id());

    // A copied page arrives; the preview makes its web view and shows the page.
    bool loaded = false;
    home.pane.ShowItem(PreviewItem(QStringLiteral("Copied page"), ContentTypes::Html,
                                   QStringLiteral("<html><body><p>Copied page</p><a href=\"https://example.org\">"
                                                  "a link</a><input value=\"field\"></body></html>")));
    ASSERT_NE(home.pane.WebView(), nullptr);
    QObject::connect(home.pane.WebView()->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& i) {
        loaded = loaded || i.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kWebTimeoutMs));

    // A window that takes the focus does so while the page comes up; watch for a while after it.
    QString focused = FocusedWindow();
    for (QDeadlineTimer watch(3000); !watch.hasExpired() && focused == other.Id();) {
        QTest::qWait(100);
        focused = FocusedWindow();
    }
    EXPECT_EQ(focused, other.Id()) << "the focus moved to window " << focused.toStdString();
    EXPECT_FALSE(home.pane.isActiveWindow());
}
