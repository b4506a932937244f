/*
 * Shows that the preview copes when the web module cannot be loaded. ModuleFolder sends the loader
 * to an empty folder, LoadWebModule gives the reason it failed, and each case then asks the pane
 * for something that needs the module. The pane must answer in its text viewer with its own
 * sentence and that same reason. A module that is already open is not looked up again, so the test
 * needs a process in which no page or media was shown before.
 */
#include "browse/preview/PreviewPane.h"
#include "browse/preview/WebModule.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using Viewer = PreviewPane::Viewer;

// Points the module loader at a folder for the test's length.
class ModuleFolder {
public:
    // The old value is saved in the initializer, which runs before the body overwrites the
    // variable.
    explicit ModuleFolder(const QString& folder) : m_previous(qgetenv("TUCKIN_MODULE_DIR"))
    {
        qputenv("TUCKIN_MODULE_DIR", folder.toLocal8Bit());
    }
    // The variable belongs to the whole process, so the saved value goes back even when a failed
    // assertion leaves the test early.
    ~ModuleFolder() { qputenv("TUCKIN_MODULE_DIR", m_previous); }
    // A copy would put the old value back a second time, perhaps while the other object is still
    // in use.
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

private:
    QByteArray m_previous;
};

} // namespace

// Without the module, pages and media say why they are not shown, and the rest of the preview
// works on.
TEST(PreviewModule, AMissingModuleIsNamedInThePaneAndTheRestWorks)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Declared after the temporary folder and so destroyed before it: the variable is restored
    // while the folder still exists.
    const ModuleFolder folder(empty.path());
    QString reason;
    // Fatal, since with a loaded module every case below would show real pages and fail for the
    // wrong reason.
    ASSERT_EQ(LoadWebModule(&reason), nullptr) << "the module was opened before the folder changed";
    EXPECT_TRUE(reason.contains(QStringLiteral("libtuckin_webpreview.so"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(empty.path())) << reason.toStdString();

    PaneHome home;
    // The files really exist, so the missing module is the one thing that can keep them from being
    // shown.
    home.Stored(QStringLiteral("page.html"), "<html><body>a page</body></html>");
    home.Stored(QStringLiteral("song.mp3"), QByteArray(64, '\0'));
    struct Case {
        const char* name;
        std::function<void()> show;
        QString saying;
    };
    const Case cases[] = {
        {"HTML item",
         [&] {
             home.pane.ShowItem(PreviewItem(QStringLiteral("Copied page"), ContentTypes::Html,
                                            QStringLiteral("<html><body>Copied page</body></html>")));
         },
         QStringLiteral("Web pages cannot be shown: the web preview module is missing")},
        {"web file", [&] { home.ShowFile(QStringLiteral("page.html")); },
         QStringLiteral("Web pages cannot be shown: the web preview module is missing")},
        {"link, its page asked for",
         [&] {
             home.pane.ShowItem(PreviewItem(QStringLiteral("http://127.0.0.1:9/"), ContentTypes::Link));
             // The address shows without the module; only its page needs it.
             EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Link);
             EXPECT_EQ(home.pane.ShownLink(), QStringLiteral("http://127.0.0.1:9/"));
             // Called by hand, as showing a link displays just its address here; this is the step
             // that needs the module.
             home.pane.LoadLinkedPage();
         },
         QStringLiteral("Web pages cannot be shown: the web preview module is missing")},
        {"media file", [&] { home.ShowFile(QStringLiteral("song.mp3")); },
         QStringLiteral("Media files cannot be played: the web preview module is missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
        // The saying comes first and the loader's reason after it, hence a check of the start and
        // then a search.
        EXPECT_TRUE(home.pane.ShownText().startsWith(c.saying)) << home.pane.ShownText().toStdString();
        EXPECT_TRUE(home.pane.ShownText().contains(reason)) << "the loader's reason is shown";
        // No half-made view or media file may remain beside the message.
        EXPECT_EQ(home.pane.WebView(), nullptr);
        EXPECT_EQ(home.pane.MediaFile(), QString());

        // Proves that the pane still works after the failure, and clears the message, so the next
        // case cannot pass on text left from this one.
        home.pane.ShowItem(PreviewItem(QStringLiteral("plain words"), ContentTypes::Text));
        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
        EXPECT_EQ(home.pane.ShownText().trimmed(), QStringLiteral("plain words"));
    }
}
