/*
 * Opens detached preview windows from the main pane and checks that they show the same item while
 * living on their own files. A test shows an item in the pane of its PaneHome, calls Detach, and
 * compares the window's pane with the original. Settings and the recording dialogs are shared by
 * both, but data and temp folders are separate, so a reload on one side leaves the other's pages
 * and unpacked files alone.
 */
#include "browse/preview/PreviewPane.h"
#include "browse/preview/webview/SafeWebView.h"
#include "browse/preview/TfrmEmail.h"
#include "browse/preview/TfrmPreview.h"
#include "common/SettingKeys.h"
#include "store/AttachmentArchives.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWebEngineView>

namespace {

using Viewer = PreviewPane::Viewer;

// The item must already be shown in the pane, as the window is built from it. Nothing here closes
// the window, so its delete-on-close does not run; the caller deletes it, before the PaneHome it
// refers to goes away.
TfrmPreview* Detach(PaneHome& home)
{
    return new TfrmPreview(home.pane.ShownItem(), home.pane, home.folders, home.settings, &home.typeImages,
                           &home.dialogs);
}

QTreeWidget* TreeOf(const TfrmPreview& window)
{
    return window.findChild<QTreeWidget*>(QStringLiteral("tvItem"));
}

} // namespace

TEST(PreviewDetach, WindowCopiesTheTreeTheTextAndThePicture)
{
    PaneHome home;
    MakeProjectFolder(home.folders.workingFolder + QStringLiteral("Project"));
    home.ShowFile(QStringLiteral("Project"), ContentTypes::Folder);

    TfrmPreview* window = Detach(home);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Project"));
    EXPECT_EQ(window->size(), QSize(561, 463));
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->Pane().CurrentViewer(), Viewer::Tree);
    EXPECT_EQ(Describe(*TreeOf(*window)), kProjectTree);
    delete window;

    const QString content = QStringLiteral("Read www.example.org today");
    home.pane.ShowItem(PreviewItem(QStringLiteral("Read"), ContentTypes::Text, content));
    window = Detach(home);
    EXPECT_EQ(window->Pane().CurrentViewer(), Viewer::Text);
    EXPECT_EQ(window->Pane().ShownText(), content);
    QTextCursor onLink(window->findChild<QTextBrowser*>(QStringLiteral("mClipboardItemContent"))->document());
    onLink.setPosition(static_cast<int>(content.indexOf(QLatin1String("www."))) + 2);
    EXPECT_EQ(onLink.charFormat().anchorHref(), QStringLiteral("http://www.example.org")) << "links stay links";
    delete window;

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(home.folders.workingFolder + QStringLiteral("shot.png")));
    home.ShowFile(QStringLiteral("shot.png"), ContentTypes::Picture);
    window = Detach(home);
    EXPECT_EQ(window->Pane().CurrentViewer(), Viewer::Picture);
    EXPECT_EQ(window->Pane().ShownPicture(), home.pane.ShownPicture());
    delete window;
}

TEST(PreviewDetach, ZippedFileIsUnpackedIntoTheWindowsOwnFolder)
{
    // Comes before the pane, since Qt Multimedia settles on its backend at first use.
    PreferFfmpegMediaBackend();
    PaneHome home;
    home.settings.SetBool(SettingKeys::ZipFolder, true);
    const QString& temp = home.folders.tempFolder;
    // Zero bytes are no playable sound, but the test looks just at which file the player is given.
    home.Stored(QStringLiteral("clip.mp3"), QByteArray(32, '\0'));
    // Only the archive is left in the working folder, so the pane has to unpack it into its temp
    // folder to play it.
    ASSERT_TRUE(ZipAndRemoveFile(home.folders.workingFolder + QStringLiteral("clip.mp3")));
    PreviewHome::Write(home.folders.versionsFolder + QStringLiteral("0;clip.mp3"), "older");
    home.ShowFile(QStringLiteral("clip.mp3"));
    ASSERT_EQ(home.pane.CurrentViewer(), Viewer::Media);
    ASSERT_EQ(home.pane.MediaFile(), temp + QStringLiteral("clip.mp3"));

    TfrmPreview* window = Detach(home);
    const QString own = window->OwnFolders().tempFolder;
    EXPECT_FALSE(own.startsWith(temp)) << "the main pane's reloads never empty it: " << own.toStdString();
    EXPECT_TRUE(own.startsWith(home.folders.dataFolder)) << own.toStdString();
    EXPECT_EQ(window->Pane().CurrentViewer(), Viewer::Media);
    EXPECT_EQ(window->Pane().MediaFile(), own + QStringLiteral("clip.mp3"));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("clip.mp3")));
    // isVisibleTo answers as if the window were on screen, so the test does not depend on it being
    // shown.
    EXPECT_TRUE(window->findChild<QGroupBox*>(QStringLiteral("gbVersions"))->isVisibleTo(window))
        << "the versions come along";

    // The main preview and its folders are as they were.
    EXPECT_EQ(home.pane.ItemFolder(), temp);
    // Detaching must not move the main pane's player to the window's copy.
    EXPECT_EQ(home.pane.MediaFile(), temp + QStringLiteral("clip.mp3"));
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("clip.mp3")));

    // A reload of the main pane leaves the window's copy alone.
    home.ShowFile(QStringLiteral("clip.mp3"));
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("clip.mp3")));
    delete window;
}

TEST(PreviewDetach, PagesAreMadeAgainAndProgressAlwaysShows)
{
    PaneHome home;
    home.settings.SetBool(SettingKeys::ShowProgressPopup, false);
    home.pane.ShowItem(PreviewItem(QStringLiteral("Page"), ContentTypes::Html,
                                   QStringLiteral("<html><head><title>Again</title></head></html>")));
    ASSERT_EQ(home.pane.CurrentViewer(), Viewer::Web);

    TfrmPreview* window = Detach(home);
    ASSERT_EQ(window->Pane().CurrentViewer(), Viewer::Web);
    // The window writes its own hItem.html, so the next page shown in the main pane does not
    // overwrite the one displayed here.
    const QUrl ownPage = QUrl::fromLocalFile(window->OwnFolders().dataFolder + QStringLiteral("hItem.html"));
    EXPECT_NE(window->OwnFolders().dataFolder, home.folders.dataFolder);
    // The address alone is not enough: the title comes from the parsed page, so waiting for both
    // shows that the file was really loaded.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* view = qobject_cast<const QWebEngineView*>(window->Pane().WebView());
            return view && view->url() == ownPage && view->title() == QLatin1String("Again");
        },
        kWebTimeoutMs))
        << qobject_cast<const QWebEngineView*>(window->Pane().WebView())->url().toString().toStdString();
    delete window;

    TinyHttpServer server([](const QString&) {
        return TinyHttpServer::Response("Content-Type: text/html\r\n", "<html><head><title>Site</title></head></html>");
    });
    // With this setting a link opens its page at once instead of showing just the address.
    home.settings.SetBool(SettingKeys::LoadWebPages, true);
    home.pane.ShowItem(PreviewItem(server.Address(QStringLiteral("/")), ContentTypes::Link));
    // Both panes report to the same dialogs, so the list must be empty here for the single entry
    // after Detach to be the window's.
    EXPECT_TRUE(home.dialogs.progressAlerts.isEmpty()) << "the setting is off";
    window = Detach(home);
    EXPECT_EQ(home.dialogs.progressAlerts, QStringList{QStringLiteral("Loading site...")}) << "the window shows its own";
    auto* web = qobject_cast<SafeWebView*>(window->Pane().WebView());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->ShowsRemote());
    EXPECT_TRUE(QTest::qWaitFor([&] { return web->title() == QLatin1String("Site"); }, kWebTimeoutMs));
    // The progress must also close once the site has loaded, or it would stay open over the
    // window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home.dialogs.progressOpen; }, kWebTimeoutMs));
    delete window;
}

TEST(PreviewDetach, AnAddressGetsTheComposerInTheWindowWhenThePaneHasOne)
{
    PaneHome home;
    // No email context has been set yet: the address still selects the email viewer, but there is
    // nothing to build a composer from.
    home.pane.ShowItem(PreviewItem(QStringLiteral("ann@x.test"), ContentTypes::Text, QStringLiteral("ann@x.test")));
    TfrmPreview* window = Detach(home);
    EXPECT_EQ(window->Pane().CurrentViewer(), Viewer::Email);
    EXPECT_EQ(window->Pane().EmailComposer(), nullptr) << "no composer where the pane has none";
    delete window;

    EmailComposerContext context;
    // A fixed answer, so the outcome does not depend on the TLS support of the machine.
    context.tlsAvailable = [](const QString&) { return true; };
    home.pane.SetEmailContext(context);
    // Shown again so that the pane handles the address with the context in place; the window then
    // gets a composer of its own with the address filled in.
    home.pane.ShowItem(PreviewItem(QStringLiteral("ann@x.test"), ContentTypes::Text, QStringLiteral("ann@x.test")));
    window = Detach(home);
    ASSERT_NE(window->Pane().EmailComposer(), nullptr);
    EXPECT_EQ(window->Pane().EmailComposer()->findChild<QLineEdit*>(QStringLiteral("txtTo"))->text(),
              QStringLiteral("ann@x.test"));
    delete window;
}
