/*
 * Drives the preview pane with real web pages, served by a small local HTTP server or kept in
 * local files, and checks what the web view may load, open and hand out. WebHome records the loads
 * that end, so a test can show an item, wait for its address and then look at the title, the
 * viewer and the paths the server was asked for. ShownLinkHome puts the pane on the screen for
 * tests that press the button which loads a link. The mouse guard is tested alone, with made-up
 * event times.
 */
#include "browse/preview/PreviewPane.h"
#include "browse/preview/webview/SafeWebView.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include "common/SettingKeys.h"

#include <QBuffer>
#include <QPushButton>
#include <QTcpServer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleHints>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Viewer = PreviewPane::Viewer;

// The pane with the web view's finished loads written down.
struct WebHome : PaneHome {
    // Ends of loads in the order they came. Entries stay for the life of the object, so an address
    // loaded twice appears twice.
    std::vector<std::pair<QUrl, QWebEngineLoadingInfo::LoadStatus>> finished;
    bool tracking = false;

    // Null as long as the pane has no web view, which makes Track do nothing.
    SafeWebView* Web() const { return qobject_cast<SafeWebView*>(pane.WebView()); }

    // Starts writing down loads once the view exists; a load started just before still counts,
    // as its end comes through the event loop.
    void Track()
    {
        if (tracking || !Web())
            return;
        // One connection is enough, and a second would record each end twice. The view is the
        // context object, so the connection goes away with it.
        tracking = true;
        QObject::connect(Web()->page(), &QWebEnginePage::loadingChanged, Web(), [this](const QWebEngineLoadingInfo& info) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                finished.emplace_back(info.url(), info.status());
        });
    }
    // How the load of the address ended; nullopt when it did not end in time.
    std::optional<QWebEngineLoadingInfo::LoadStatus> WaitFinished(const QUrl& url)
    {
        // Track runs here, before the wait processes events, so a test need not call it itself.
        Track();
        std::optional<QWebEngineLoadingInfo::LoadStatus> status;
        (void)QTest::qWaitFor(
            [&] {
                // The loop runs to the end, so the latest entry for the address wins. An end
                // recorded earlier also counts: waiting a second time for the same address returns
                // at once with what is already in the list.
                for (const auto& [loaded, how] : finished) {
                    if (loaded == url)
                        status = how;
                }
                return status.has_value();
            },
            kWebTimeoutMs);
        return status;
    }
    // Where an HTML item is expected to be loaded from. The folder and the name are joined without
    // a separator, so dataFolder has to end with one.
    QUrl HtmlPage() const { return QUrl::fromLocalFile(folders.dataFolder + QStringLiteral("hItem.html")); }
};

// Runs the expression in a world of its own (page scripts are off) and waits for the answer.
QVariant Evaluate(QWebEnginePage* page, const QString& expression)
{
    // Empty until the callback runs. A timeout therefore returns an invalid QVariant, which toInt
    // turns into 0.
    std::optional<QVariant> answer;
    page->runJavaScript(expression, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { answer = v; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, kWebTimeoutMs);
    return answer.value_or(QVariant());
}

} // namespace

TEST(PreviewWeb, HtmlItemShownFromItsOwnPageWithScriptsOff)
{
    WebHome home;
    // Stays empty until the signal comes, which keeps a missing signal apart from one whose flags
    // are false.
    std::optional<PreviewCommands> commands;
    QObject::connect(&home.pane, &PreviewPane::commandsChanged, [&](const PreviewCommands& c) { commands = c; });

    // The title tells whether the script ran: it stays Kept with scripts off and would read
    // Changed otherwise.
    const QString html = QStringLiteral(
        "<html><head><title>Kept</title></head><body><p>Body text</p>"
        "<script>document.title = 'Changed';</script></body></html>");
    home.pane.ShowItem(PreviewItem(QStringLiteral("Body text"), ContentTypes::Html, html));
    ASSERT_NE(home.Web(), nullptr);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Web);
    EXPECT_EQ(home.Web()->objectName(), QStringLiteral("wbClipboardItem"));
    ASSERT_EQ(home.WaitFinished(home.HtmlPage()), QWebEngineLoadingInfo::LoadSucceededStatus);
    EXPECT_EQ(home.Web()->title(), QStringLiteral("Kept")) << "the page's script did not run";
    ASSERT_TRUE(commands.has_value());
    EXPECT_TRUE(commands->deleteCopySave);
    EXPECT_TRUE(commands->detach);
    EXPECT_FALSE(commands->openEdit) << "HTML items are not edited";

    // The view is made once and kept.
    auto* view = qobject_cast<QWebEngineView*>(home.pane.WebView());
    ASSERT_NE(view, nullptr);
    // Clearing sends the same view to a blank page instead of deleting it. The navigation takes
    // time, hence the wait before the next item is shown.
    home.pane.ClearPreview();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->url() == QUrl(QStringLiteral("about:blank")); }, kWebTimeoutMs));
    home.pane.ShowItem(PreviewItem(QStringLiteral("Body text"), ContentTypes::Html, html));
    EXPECT_EQ(home.pane.WebView(), view);
}

TEST(PreviewWeb, LocalPagesReadNothingElse)
{
    WebHome home;
    // Any path would get an answer, so an empty request list at the end means that the page did
    // not ask, not that the server had nothing to give.
    TinyHttpServer server([](const QString&) {
        return TinyHttpServer::Response("Content-Type: text/css\r\n", "p { color: red }");
    });
    // The width of 30 is what naturalWidth gives when the picture loads; an image that did not
    // load gives 0.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // This file exists and holds a valid picture, so a width of 0 for it cannot come from a
    // missing or broken file.
    const QString otherFile = home.folders.workingFolder + QStringLiteral("other.png");
    ASSERT_TRUE(picture.save(otherFile));

    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const QString inlinePicture = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());

    // All four values go in through one arg call, which replaces the markers in a single pass, so
    // a percent sign inside an address is not taken for a marker.
    const QString html = QStringLiteral("<html><head><title>Local</title><link rel=\"stylesheet\" href=\"%1\"></head>"
                                        "<body><img id=\"remote\" src=\"%2\"><img id=\"local\" src=\"%3\">"
                                        "<img id=\"inline\" src=\"%4\"></body></html>")
                             .arg(server.Address(QStringLiteral("/style.css")), server.Address(QStringLiteral("/pixel.png")),
                                  QUrl::fromLocalFile(otherFile).toString(), inlinePicture);
    home.pane.ShowItem(PreviewItem(QStringLiteral("Local"), ContentTypes::Html, html));
    ASSERT_EQ(home.WaitFinished(home.HtmlPage()), QWebEngineLoadingInfo::LoadSucceededStatus);
    EXPECT_EQ(home.Web()->title(), QStringLiteral("Local"));
    const auto width = [&](const char* id) {
        return Evaluate(home.Web()->page(), QStringLiteral("document.getElementById('%1').naturalWidth").arg(QLatin1String(id)));
    };
    // This has to come first. A failed evaluation also reads as 0, so the 0 expected below means
    // something only once a picture on the same page has given its real width.
    ASSERT_EQ(width("inline").toInt(), picture.width()) << "the page's own inline data shows";
    EXPECT_EQ(width("local").toInt(), 0) << "another local file was read";
    EXPECT_TRUE(server.RequestedPaths().isEmpty()) << server.RequestedPaths().join(u',').toStdString();
}

TEST(PreviewWeb, LinkItemLoadsTheSiteWithItsResources)
{
    WebHome home;
    home.settings.SetBool(SettingKeys::LoadWebPages, true); // on selection, as asked for
    TinyHttpServer server([](const QString& path) {
        if (path == QLatin1String("/page.html")) {
            return TinyHttpServer::Response("Content-Type: text/html\r\n",
                                            "<html><head><title>Served</title></head><body><img src=\"/pixel.png\"></body></html>");
        }
        // The picture has no bytes, as the test looks for the request and not for the image.
        return TinyHttpServer::Response("Content-Type: image/png\r\n", QByteArray());
    });
    const QString address = server.Address(QStringLiteral("/page.html"));
    home.pane.ShowItem(PreviewItem(address, ContentTypes::Link));
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Web);
    EXPECT_EQ(home.dialogs.progressAlerts, QStringList{QStringLiteral("Loading site...")});
    ASSERT_EQ(home.WaitFinished(QUrl(address)), QWebEngineLoadingInfo::LoadSucceededStatus);
    EXPECT_EQ(home.Web()->title(), QStringLiteral("Served"));
    // True for a page from a server. A local file shown in the web view gives false, as
    // WebFileShowsThePageWithItsTextBehind checks.
    EXPECT_TRUE(home.Web()->ShowsRemote());
    EXPECT_TRUE(server.RequestedPaths().contains(QStringLiteral("/pixel.png"))) << "a site loads its own resources";
    EXPECT_FALSE(home.dialogs.progressOpen) << "closed when the site came";
}

TEST(PreviewWeb, DownloadsAreRefused)
{
    // Each set of headers makes the answer something to save instead of a page to show: one by its
    // disposition, the other by a type that a browser does not display.
    struct Case {
        const char* name;
        QByteArray headers;
    };
    const Case cases[] = {
        {"attachment", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"data.txt\"\r\n"},
        {"octet stream", "Content-Type: application/octet-stream\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebHome home;
        home.settings.SetBool(SettingKeys::LoadWebPages, true);
        const QByteArray headers = c.headers;
        TinyHttpServer server([headers](const QString&) { return TinyHttpServer::Response(headers, "payload bytes"); });
        home.pane.ShowItem(PreviewItem(server.Address(QStringLiteral("/data.bin")), ContentTypes::Link));
        ASSERT_NE(home.Web(), nullptr);
        // The view does not exist before ShowItem, so the spy cannot be set up earlier. Nothing is
        // lost, since the answer is handled when the wait below runs the event loop.
        QSignalSpy refused(home.Web(), &SafeWebView::downloadRefused);
        EXPECT_TRUE(QTest::qWaitFor([&] { return home.pane.CurrentViewer() == Viewer::Text; }, kWebTimeoutMs));
        EXPECT_FALSE(refused.isEmpty());
        EXPECT_EQ(home.pane.ShownText(), QStringLiteral("This is a link to a file, cannot preview"));
        EXPECT_FALSE(home.dialogs.progressOpen);
        // The stacked widget must agree with CurrentViewer, so that the refused page is really out
        // of sight.
        EXPECT_NE(home.Child<QStackedWidget>("pnlPreviewViewers")->currentWidget(), home.Web());
    }
}

TEST(PreviewWeb, NoNewWindowsAndNoRightOrDoubleClicks)
{
    WebHome home;
    TinyHttpServer server([](const QString&) { return TinyHttpServer::Response("Content-Type: text/html\r\n", "new"); });
    home.pane.resize(600, 400);
    // The simulated clicks below need a web view that is laid out and visible.
    home.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));

    // The link fills the whole page, so a click in the middle is sure to hit it.
    const QString html = QStringLiteral(
        "<html><head><title>Links</title></head><body style=\"margin:0\">"
        "<a target=\"_blank\" href=\"%1\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;"
        "display:block\">new window</a></body></html>").arg(server.Address(QStringLiteral("/new")));
    home.pane.ShowItem(PreviewItem(QStringLiteral("Links"), ContentTypes::Html, html));
    ASSERT_EQ(home.WaitFinished(home.HtmlPage()), QWebEngineLoadingInfo::LoadSucceededStatus);
    SafeWebView* web = home.Web();
    EXPECT_EQ(web->createWindow(QWebEnginePage::WebBrowserTab), nullptr);
    EXPECT_EQ(web->contextMenuPolicy(), Qt::NoContextMenu);

    // The spies start after the direct createWindow call, so a refusal they count comes from the
    // mouse.
    QSignalSpy windows(web, &SafeWebView::windowRefused);
    QSignalSpy discarded(web, &SafeWebView::mouseEventDiscarded);
    // The engine takes input in an inner widget, which the view names as its focus proxy. Events
    // sent to the view itself would miss the page.
    QWidget* input = web->focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint middle = input->rect().center();
    QTest::mousePress(input, Qt::RightButton, {}, middle);
    QTest::mouseRelease(input, Qt::RightButton, {}, middle);
    EXPECT_FALSE(discarded.isEmpty()) << "the right button never reaches the page";

    QTest::mouseMove(input, middle);
    QTest::mouseClick(input, Qt::LeftButton, {}, middle);
    // The page runs in another process, so its request for a window comes some time after the
    // click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.isEmpty(); }, kWebTimeoutMs)) << "the link asked for a window";
    EXPECT_EQ(web->url(), home.HtmlPage());
    EXPECT_TRUE(server.RequestedPaths().isEmpty());
}

TEST(PreviewWeb, LinksOfLocalPagesGoToTheSystemOnlyWhenTheyAreAddresses)
{
    WebHome home;
    TinyHttpServer server([](const QString&) { return TinyHttpServer::Response("Content-Type: text/html\r\n", "next"); });
    home.pane.resize(600, 400);
    home.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));
    const QString next = server.Address(QStringLiteral("/next"));
    const QString html = QStringLiteral(
        "<html><head><title>Links</title></head><body style=\"margin:0\">"
        "<a href=\"%1\" style=\"position:fixed;left:0;top:0;width:100%;height:50%;display:block\">site</a>"
        "<a href=\"file:///etc/hostname\" style=\"position:fixed;left:0;top:50%;width:100%;height:50%;"
        "display:block\">file</a></body></html>").arg(next);
    home.pane.ShowItem(PreviewItem(QStringLiteral("Links"), ContentTypes::Html, html));
    ASSERT_EQ(home.WaitFinished(home.HtmlPage()), QWebEngineLoadingInfo::LoadSucceededStatus);
    QStringList handedOut;
    QObject::connect(&home.pane, &PreviewPane::linkActivated, [&](const QUrl& url) { handedOut << url.toString(); });

    QWidget* input = home.Web()->focusProxy();
    ASSERT_NE(input, nullptr);
    // In a widget 400 pixels high the file link is clicked at 300 and the site link at 100, the
    // middle of the half that each one covers.
    const QPoint fileLink(input->width() / 2, input->height() * 3 / 4);
    const QPoint siteLink(input->width() / 2, input->height() / 4);
    // The file link goes first. By the time the site link has been handed out, an address from the
    // earlier click should be in the list too, so its absence is not just a matter of waiting too
    // briefly.
    QTest::mouseMove(input, fileLink);
    QTest::mouseClick(input, Qt::LeftButton, {}, fileLink);
    QTest::mouseMove(input, siteLink);
    QTest::mouseClick(input, Qt::LeftButton, {}, siteLink);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !handedOut.isEmpty(); }, kWebTimeoutMs));
    EXPECT_EQ(handedOut, QStringList{next}) << "the file link is not handed out";
    EXPECT_EQ(home.Web()->url(), home.HtmlPage()) << "the preview stays on the item";
    // The address is passed on through linkActivated, and the pane itself asks the server for
    // nothing.
    EXPECT_TRUE(server.RequestedPaths().isEmpty());
}

TEST(PreviewMouseGuard, DropsRightButtonsAndDoubleClicks)
{
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Times are built from the system's interval, so the table does not depend on one setting.
    // With 400 ms the first press is at 1000, the dropped one at 1200, the next at 1400 and the
    // accepted one at 2200.
    const quint64 interval = static_cast<quint64>(hints->mouseDoubleClickInterval());
    // Half the distance that starts a drag, so the second press still counts as the same spot.
    // With a distance of 10 that is 5 pixels.
    const qreal near = hints->startDragDistance() / 2.0;
    struct Step {
        QEvent::Type type;
        Qt::MouseButton button;
        quint64 time;
        QPointF position;
        bool discard;
        const char* why;
    };
    const QPointF here(50, 50);
    const QPointF close(50 + near, 50);
    const QPointF far(300, 200);
    // The order matters, as one guard sees all the steps and judges a press by what came before
    // it. A release shares the fate of its press. The press at 1000 + interval comes half an
    // interval after a dropped one and is dropped too, so rapid clicking does not let every other
    // press through. The press at the far point comes just 10 ms after an accepted click, but the
    // distance makes it a click of its own.
    const Step steps[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, 1000, here, false, "a first click"},
        {QEvent::MouseButtonRelease, Qt::LeftButton, 1010, here, false, "its release"},
        {QEvent::MouseButtonPress, Qt::LeftButton, 1000 + interval / 2, close, true, "a second press nearby soon"},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, 1000 + interval / 2, close, true, "the double click"},
        {QEvent::MouseButtonRelease, Qt::LeftButton, 1000 + interval / 2, close, true, "release of a dropped press"},
        {QEvent::MouseButtonPress, Qt::LeftButton, 1000 + interval, here, true, "a burst goes on"},
        {QEvent::MouseButtonRelease, Qt::LeftButton, 1000 + interval, here, true, "its release"},
        {QEvent::MouseButtonPress, Qt::LeftButton, 1000 + 3 * interval, here, false, "later: a click again"},
        {QEvent::MouseButtonRelease, Qt::LeftButton, 1000 + 3 * interval, here, false, "its release"},
        {QEvent::MouseButtonPress, Qt::LeftButton, 1010 + 3 * interval, far, false, "soon but far away"},
        {QEvent::MouseButtonRelease, Qt::LeftButton, 1010 + 3 * interval, far, false, "its release"},
        {QEvent::MouseButtonPress, Qt::RightButton, 1000 + 9 * interval, here, true, "right press"},
        {QEvent::MouseButtonRelease, Qt::RightButton, 1000 + 9 * interval, here, true, "right release"},
        {QEvent::MouseButtonPress, Qt::LeftButton, 1000 + 12 * interval, here, false, "left again"},
    };
    PreviewMouseGuard guard;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // Qt reports the buttons still held after the event: none once the button is up, the
        // pressed one otherwise.
        const Qt::MouseButtons held = step.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(step.button);
        QMouseEvent event(step.type, step.position, step.position, step.button, held, Qt::NoModifier);
        // The guard has to take its time from the event, which lets the test cover many intervals
        // without waiting.
        event.setTimestamp(step.time);
        EXPECT_EQ(guard.Discard(event), step.discard);
    }
}

TEST(PreviewWeb, WebFileShowsThePageWithItsTextBehind)
{
    WebHome home;
    const QString path = home.Stored(QStringLiteral("page.html"), "<html><head><title>File page</title></head></html>");
    home.ShowFile(QStringLiteral("page.html"));
    // Two reads run for one file: the pane fetches the text while the web view loads the page.
    // Each needs its own wait.
    home.WaitForTextFile();
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Web);
    EXPECT_EQ(home.pane.ShownText(),
              QStringLiteral("File Content:\n<html><head><title>File page</title></head></html>"));
    ASSERT_EQ(home.WaitFinished(QUrl::fromLocalFile(path)), QWebEngineLoadingInfo::LoadSucceededStatus);
    EXPECT_EQ(home.Web()->title(), QStringLiteral("File page"));
    EXPECT_FALSE(home.Web()->ShowsRemote());
}

namespace {

// The pane on the screen, as the user sees it, with its "Load page" button.
struct ShownLinkHome : WebHome {
    ShownLinkHome()
    {
        pane.resize(640, 420);
        pane.show();
        // ASSERT cannot be used in a constructor, so a pane that does not appear is reported and
        // the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    QPushButton* LoadButton() const { return Child<QPushButton>("btnLoadPage"); }
    // Returns nothing because ASSERT needs a void function. A failure here leaves this method, not
    // the test that called it.
    void PressLoadPage() const
    {
        ASSERT_NE(LoadButton(), nullptr);
        // isVisible is true only when the parents are shown as well, which is why the constructor
        // puts the pane on the screen.
        ASSERT_TRUE(LoadButton()->isVisible());
        QTest::mouseClick(LoadButton(), Qt::LeftButton);
    }
};

} // namespace

TEST(PreviewLink, SelectionShowsTheAddressAndLoadsThePageOnlyOnRequest)
{
    struct Case {
        const char* name;
        QString extra; // what the copy carried after the address
        QString shownAbove; // the title over the address
    };
    const Case cases[] = {
        {"address alone", QString(), QString()},
        {"with the title the copy carried", QStringLiteral("\r\n\r\nReset your password\r\n"),
         QStringLiteral("Reset your password")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pane for each case, so that the web view and the alerts of the case before cannot
        // blur the checks below.
        ShownLinkHome home;
        TinyHttpServer server([](const QString&) {
            return TinyHttpServer::Response("Content-Type: text/html\r\n",
                                            "<html><head><title>Served</title></head><body>once</body></html>");
        });
        const QString address = server.Address(QStringLiteral("/reset?token=4711"));
        // LoadWebPages is left alone here: unless it is switched on, selecting a link does not
        // load it.
        home.pane.ShowItem(PreviewItem(address, ContentTypes::Link, address + c.extra));

        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Link);
        // The title is taken from the text after the address, without the line breaks around it.
        // The second case shows Reset your password, one line break and then the address.
        EXPECT_EQ(home.pane.ShownLink(), c.shownAbove.isEmpty() ? address : c.shownAbove + u'\n' + address);
        EXPECT_FALSE(home.pane.LinkStatus().isEmpty()) << "the pane says the page waits to be asked for";
        // No web view was even made, so nothing can have been asked of the server.
        EXPECT_EQ(home.pane.WebView(), nullptr);
        EXPECT_TRUE(home.dialogs.progressAlerts.isEmpty());

        home.PressLoadPage();
        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Web);
        EXPECT_EQ(home.dialogs.progressAlerts, QStringList{QStringLiteral("Loading site...")});
        ASSERT_EQ(home.WaitFinished(QUrl(address)), QWebEngineLoadingInfo::LoadSucceededStatus);
        EXPECT_EQ(home.Web()->title(), QStringLiteral("Served"));
        // The whole list is compared, query included, so a second request for the page or for
        // anything else would fail the test.
        EXPECT_EQ(server.RequestedPaths(), QStringList{QStringLiteral("/reset?token=4711")})
            << "the page was fetched once, when asked for";
        EXPECT_FALSE(home.dialogs.progressOpen);
    }
}

TEST(PreviewLink, AFailedLoadSaysWhyInThePane)
{
    // A port nothing listens on: taken, then let go.
    quint16 closedPort = 0;
    {
        // Without a port number, listen lets the system pick a free one. The probe gives it back
        // at the end of the block, so a later connection to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Answers nothing and hangs up.
    TinyHttpServer silent([](const QString&) { return QByteArray(); });

    struct Case {
        const char* name;
        QString address;
        bool onSelection; // the setting loads it, else "Load page" does
        QString reason;
    };
    const Case cases[] = {
        {"server down, on request", QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort), false,
         QStringLiteral("the server refused the connection")},
        {"server down, on selection", QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort), true,
         QStringLiteral("the server refused the connection")},
        {"no answer", silent.Address(QStringLiteral("/page")), false,
         QStringLiteral("the server closed the connection without an answer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownLinkHome home;
        home.settings.SetBool(SettingKeys::LoadWebPages, c.onSelection);
        home.pane.ShowItem(PreviewItem(c.address, ContentTypes::Link));
        if (!c.onSelection)
            home.PressLoadPage();
        ASSERT_NE(home.Web(), nullptr);
        // The web viewer comes up as soon as loading starts, so the return of the link viewer
        // means that the load has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return home.pane.CurrentViewer() == Viewer::Link; }, kWebTimeoutMs))
            << "the pane did not come back to the address";
        const QString status = home.pane.LinkStatus();
        // Just the beginning is compared, so the pane may add more after the reason.
        EXPECT_TRUE(status.startsWith(QStringLiteral("The page could not be loaded: ") + c.reason)) << status.toStdString();
        EXPECT_EQ(home.pane.ShownLink(), c.address);
        EXPECT_TRUE(home.LoadButton()->isVisible()) << "it can be tried again";
        EXPECT_FALSE(home.dialogs.progressOpen);
    }
}
