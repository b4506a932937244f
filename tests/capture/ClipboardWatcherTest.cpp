/*
 * Pins down what the clipboard watcher keeps of a copy and what it does around it: the stored text
 * and caption, the item type, the use count, the "Last copied:" box, sounds, alerts and progress.
 * Most tests make one harness per case, set the switches, put content on the fake clipboard and
 * read the table at once. Where retries or late alerts matter, the event loop is run first. A
 * later group clears the clipboard, as happens when the copying program exits, and checks what the
 * watcher writes back.
 */
#include "capture/CaptureTestSupport.h"

#include "platform/HtmlClipboardBlock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

namespace {

QByteArray HtmlBlock(const QString& fragment, const QString& source = QString())
{
    return HtmlClipboardBlockFromHtml(fragment.toUtf8(), source);
}

// Offers HTML and plain text together, as a browser does. The source address travels inside the
// HTML block, and the tests expect it in CopiedFrom in place of the window title.
FakeClipboardContent BrowserCopy(const QString& fragment, const QString& text)
{
    FakeClipboardContent content;
    content.htmlBlock = HtmlBlock(fragment, QStringLiteral("https://example.org/page"));
    content.text = text;
    content.ownerName = QStringLiteral("firefox-esr");
    return content;
}

// The first line reads "Bold start": the blank after a control word only ends that word, so of the
// two blanks after \b0 one is text. The \par closes the line, which is where a caption taken from
// the rich text has to stop.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\b Bold\\b0  start\\par second line\\par}";

} // namespace

TEST(ClipboardWatcher, PlainWordIsStoredOnceAndUsedTwice)
{
    WatcherHarness h;
    h.CopyText(QStringLiteral("hello"));
    ASSERT_EQ(h.table.RowCount(), 1);
    // Looked at before the next copy, and the row is fetched anew after it, since adding a row may
    // move the stored items.
    const ClipboardItem& item = h.table.Row(0);
    EXPECT_EQ(item.TheContent, QStringLiteral("hello\r\n"));
    EXPECT_EQ(item.Caption, QStringLiteral("hello"));
    EXPECT_EQ(item.ContentType, ContentTypes::Text);
    EXPECT_EQ(item.TimesUsed, 1);
    EXPECT_EQ(item.CopiedFrom, QStringLiteral("Editor - notes.txt"));
    EXPECT_EQ(item.ApplicationName, QStringLiteral("gedit"));
    // Size is in units of 1024 and counts the stored form: five letters plus CR LF make 7.
    EXPECT_DOUBLE_EQ(item.ItemSize, 7 / 1024.0);
    EXPECT_EQ(h.lastCopied, QStringList{QStringLiteral("hello")});

    // Its line break is made uniform before the comparison, so this is the item already stored and
    // adds a use instead of a row.
    h.CopyText(QStringLiteral("hello\n"));
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).TimesUsed, 2);

    h.CopyText(QStringLiteral("Hello"));
    EXPECT_EQ(h.table.RowCount(), 2) << "letter case makes another item";
}

TEST(ClipboardWatcher, TextIsStoredAsCopied)
{
    struct Case {
        const char* name;
        QString copied;
        QString stored;
        QString caption;
    };
    // Only the ends of lines and the breaks at the very end are changed in the stored text, and
    // one CR LF closes it. The caption is trimmed separately: "a  \tb  " keeps its trailing blanks
    // in the content and loses them in the caption, while the blanks between the letters stay in
    // both.
    const Case cases[] = {
        {"indented code keeps its indentation", QStringLiteral("    def f():\n        return 1\n"),
         QStringLiteral("    def f():\r\n        return 1\r\n"), QStringLiteral("def f():")},
        {"trailing blanks of a line stay", QStringLiteral("a  \tb  "), QStringLiteral("a  \tb  \r\n"),
         QStringLiteral("a  \tb")},
        {"leading blank lines stay, the caption is the first filled line", QStringLiteral("\n\n  title\nbody"),
         QStringLiteral("\r\n\r\n  title\r\nbody\r\n"), QStringLiteral("title")},
        {"line ends made uniform, final breaks dropped", QStringLiteral("one\rtwo\r\nthree\n\r\n\n"),
         QStringLiteral("one\r\ntwo\r\nthree\r\n"), QStringLiteral("one")},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, so that row 0 is the item of this copy and not of the one
        // before.
        WatcherHarness h;
        h.CopyText(c.copied);
        ASSERT_EQ(h.table.RowCount(), 1) << c.name;
        EXPECT_EQ(h.table.Row(0).TheContent, c.stored) << c.name;
        EXPECT_EQ(h.table.Row(0).Caption, c.caption) << c.name;
    }

    // Blanks only are no text; a link or an address is recognised inside its blanks.
    WatcherHarness h;
    h.CopyText(QStringLiteral(" \n\t \n"));
    EXPECT_EQ(h.table.RowCount(), 0);
    h.CopyText(QStringLiteral("  https://example.org/x  "));
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).ContentType, ContentTypes::Link);
}

TEST(ClipboardWatcher, LinksAndAddressesFollowTheirSwitches)
{
    struct Case {
        const char* text;
        bool copyUrls;
        bool copyEmails;
        bool copyText;
        int expectedType; // -1: nothing kept
    };
    const Case cases[] = {
        {"https://example.org/x", true, true, true, ContentTypes::Link},
        {"https://example.org/x", false, true, true, -1},
        {"Ann <ann@example.org>", true, true, true, ContentTypes::Link},
        {"ann@example.org", true, false, true, -1},
        {"mail ann@example.org please", true, false, true, ContentTypes::Text},
        {"HTTPS://EXAMPLE.ORG", true, true, true, ContentTypes::Text},
        {"plain words", true, true, false, -1},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        h.settings.SetBool(SettingKeys::CopyURLs, c.copyUrls);
        h.settings.SetBool(SettingKeys::CopyEmails, c.copyEmails);
        h.settings.SetBool(SettingKeys::CopyText, c.copyText);
        h.CopyText(QString::fromUtf8(c.text));
        if (c.expectedType < 0) {
            EXPECT_EQ(h.table.RowCount(), 0) << c.text;
            // Exactly one empty entry: the box was cleared once, and no caption was shown before
            // that.
            EXPECT_EQ(h.lastCopied, QStringList{QString()}) << c.text;
        } else {
            ASSERT_EQ(h.table.RowCount(), 1) << c.text;
            EXPECT_EQ(h.table.Row(0).ContentType, c.expectedType) << c.text;
        }
    }
}

TEST(ClipboardWatcher, HtmlStoreDecidesBetweenHtmlTextAndBoth)
{
    struct Case {
        int htmlStore;
        bool copyText;
        bool html;
        bool text;
    };
    // By these rows 0 keeps the HTML alone, 1 its text alone and 2 both as separate items.
    const Case cases[] = {
        {0, true, true, false}, {1, true, false, true}, {2, true, true, true},
        {1, false, false, true}, // the text of an HTML copy does not ask CopyText
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        h.settings.SetInteger(SettingKeys::HTMLStore, c.htmlStore);
        h.settings.SetBool(SettingKeys::CopyText, c.copyText);
        h.clipboard.SetContent(BrowserCopy(QStringLiteral("<p>Hello <b>web</b></p>"), QStringLiteral("Hello web")));
        int htmlRows = 0;
        int textRows = 0;
        for (const ClipboardItem& item : h.table.Rows()) {
            // The comparison adds 0 or 1, so these end up as counts and a duplicate row would show
            // as 2.
            htmlRows += item.ContentType == ContentTypes::Html;
            textRows += item.ContentType == ContentTypes::Text;
        }
        EXPECT_EQ(htmlRows, c.html ? 1 : 0) << c.htmlStore;
        EXPECT_EQ(textRows, c.text ? 1 : 0) << c.htmlStore;
        // Without a row the loops below would pass with nothing checked.
        ASSERT_GE(h.table.RowCount(), 1) << c.htmlStore;
        // Every item the copy added is used once; the last one is shown, also when the HTML
        // step kept nothing.
        for (const ClipboardItem& item : h.table.Rows())
            EXPECT_EQ(item.TimesUsed, 1) << c.htmlStore << " " << item.ContentType;
        EXPECT_FALSE(h.lastCopied.isEmpty() || h.lastCopied.last().isEmpty()) << c.htmlStore;
        for (const ClipboardItem& item : h.table.Rows()) {
            if (item.ContentType == ContentTypes::Html) {
                EXPECT_EQ(item.Caption, QStringLiteral("Hello web"));
                EXPECT_EQ(item.CopiedFrom, QStringLiteral("https://example.org/page"));
                EXPECT_TRUE(item.TheContent.endsWith(QStringLiteral("</html>")));
                // The content is the whole clipboard block, with its header lines in front of the
                // markup.
                EXPECT_TRUE(item.TheContent.startsWith(QStringLiteral("Version:")));
            }
        }
    }
}

TEST(ClipboardWatcher, RichTextIsStoredAloneWithItsCaption)
{
    struct Case {
        const char* name;
        QString text;
        QString caption;
    };
    // The second text has no CR, so taking its first line would give all of "Bold start second
    // line". The expected "Bold start" can only come from the rich text, which breaks its line
    // there.
    const Case cases[] = {
        {"caption from the text up to its first CR", QStringLiteral("Bold start\r\nsecond line"), QStringLiteral("Bold start")},
        {"text without CR: caption from the rich text", QStringLiteral("Bold start second line"), QStringLiteral("Bold start")},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        FakeClipboardContent content;
        content.rtf = kRtf;
        content.text = c.text;
        content.ownerName = QStringLiteral("soffice.bin");
        h.clipboard.SetContent(content);
        // One row means that the plain text offered beside the rich text was not stored as a
        // second item.
        ASSERT_EQ(h.table.RowCount(), 1) << c.name;
        EXPECT_EQ(h.table.Row(0).ContentType, ContentTypes::RichText) << c.name;
        EXPECT_EQ(h.table.Row(0).Caption, c.caption) << c.name;
        EXPECT_TRUE(h.table.Row(0).TheContent.startsWith(QStringLiteral("{\\rtf1"))) << c.name;
    }
}

TEST(ClipboardWatcher, NothingIsKeptWhenSwitchedOffSecretOrUnknown)
{
    struct Case {
        const char* name;
        // Run on the finished harness just before the copy, so a case can change a setting or the
        // switch that the watcher reads at capture time.
        std::function<void(WatcherHarness&)> arrange;
        FakeClipboardContent content;
    };
    FakeClipboardContent text;
    text.text = QStringLiteral("some words");
    FakeClipboardContent secret = text;
    secret.secret = true;
    FakeClipboardContent unknown;
    unknown.otherFormats = true;
    const Case cases[] = {
        {"activity switch off", [](WatcherHarness& h) { h.active = false; }, text},
        {"clipboard not a source", [](WatcherHarness& h) { h.settings.SetBool(SettingKeys::ClipboardAsSource, false); }, text},
        {"marked secret", [](WatcherHarness&) {}, secret},
        {"unknown formats", [](WatcherHarness&) {}, unknown},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        c.arrange(h);
        // Set beforehand so that the check below can tell an early return from a capture that was
        // begun and then dropped.
        h.watcher->CopyFromWithin = true;
        h.clipboard.SetContent(c.content);
        EXPECT_EQ(h.table.RowCount(), 0) << c.name;
        // No entry at all, not even an empty one: these copies leave the "Last copied:" box as it
        // was, unlike a link refused by its own switch, which clears it.
        EXPECT_TRUE(h.lastCopied.isEmpty()) << c.name;
        EXPECT_TRUE(h.watcher->CopyFromWithin) << c.name << ": only a known format resets it";
    }
}

// Row 0 is the first copy and row 1 the seed. The second copy adds just its own row, which makes 3
// and not 4, so the seed is given out once.
TEST(ClipboardWatcher, SeedItemFollowsTheFirstCapture)
{
    WatcherHarness h(QStringLiteral("https://tuck.in/faq.html"));
    h.CopyText(QStringLiteral("first"));
    ASSERT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.Row(1).ContentType, ContentTypes::Link);
    h.CopyText(QStringLiteral("second"));
    EXPECT_EQ(h.table.RowCount(), 3) << "only after the first capture";
    // Stored as a copy of it would be: copying the address (or the seed copied back) is a use.
    h.CopyText(QStringLiteral("https://tuck.in/faq.html\n"));
    EXPECT_EQ(h.table.RowCount(), 3);
    // One use after one copy shows that the seed itself was added with none, unlike a captured
    // item, which starts at 1.
    EXPECT_EQ(h.table.Row(1).TimesUsed, 1);
}

TEST(ClipboardWatcher, ExcludedApplicationsAndBadExpressions)
{
    {
        WatcherHarness h;
        // The list is split at commas and each part is an expression. The first one has to match
        // the owner "keepassxc" although it names a folder and differs in letter case.
        h.settings.SetString(SettingKeys::AppsNotToStore, QStringLiteral("/usr/bin/KeePass.*,other"));
        h.CopyText(QStringLiteral("secret-ish"), QStringLiteral("keepassxc"));
        EXPECT_EQ(h.table.RowCount(), 0);
        h.CopyText(QStringLiteral("fine"), QStringLiteral("gedit"));
        EXPECT_EQ(h.table.RowCount(), 1);
    }
    {
        WatcherHarness h;
        // The quotes belong to the list's syntax, and the open bracket makes the second expression
        // invalid. The copy is then not kept at all, rather than being tested against "good"
        // alone.
        h.settings.SetString(SettingKeys::AppsNotToStore, QStringLiteral("good,\"bad(\""));
        h.CopyText(QStringLiteral("anything"));
        // The retries come from the event loop, so without this wait the alert would not be there
        // yet.
        WatcherHarness::Settle(200);
        EXPECT_EQ(h.table.RowCount(), 0);
        ASSERT_EQ(h.dialogs.alerts.size(), 1) << "tried three times, then told once";
        EXPECT_TRUE(h.dialogs.alerts[0].startsWith(QStringLiteral("Tuck.in failed to keep the last item")));
        EXPECT_TRUE(h.dialogs.alerts[0].contains(QStringLiteral("bad("))) << h.dialogs.alerts[0].toStdString();
    }
}

TEST(ClipboardWatcher, CaptionAndSizeRules)
{
    WatcherHarness h;
    const QString longLine(300, u'a');
    h.CopyText(longLine + QStringLiteral("\nsecond"));
    ASSERT_EQ(h.table.RowCount(), 1);
    // The caption is cut to 255 of the line's 300 characters.
    EXPECT_EQ(h.table.Row(0).Caption, longLine.left(255));
    h.CopyText(QString(2046, u'b')); // with its CR LF: 2048 characters
    // Read through Current(), as the item just captured becomes the current one; 2048 / 1024 gives
    // 2.0.
    EXPECT_DOUBLE_EQ(h.table.Current()->ItemSize, 2.0);
}

TEST(ClipboardWatcher, HtmlWithoutAnHtmlLineIsNotStored)
{
    WatcherHarness h;
    FakeClipboardContent content;
    // There is a version line and some markup, but no html element to start from. No plain text is
    // offered either, so nothing else could make a row.
    content.htmlBlock = "Version:0.9\r\n<p>no html element line</p>";
    content.ownerName = QStringLiteral("firefox-esr");
    h.clipboard.SetContent(content);
    EXPECT_EQ(h.table.RowCount(), 0);
}

TEST(ClipboardWatcher, SoundPlaysOnlyForAKeptItemFromTheDataFolder)
{
    WatcherHarness h;
    const QString sound = h.UseSound();
    ASSERT_TRUE(QFileInfo(sound).isFile());
    h.CopyText(QStringLiteral("one"));
    EXPECT_EQ(h.sound.played, QStringList{sound});
    // The setting is read again for each capture, so changing it between two copies is enough. The
    // folder part would lead out of the data folder.
    h.settings.SetString(SettingKeys::SoundFile, QStringLiteral("../../click.wav"));
    h.CopyText(QStringLiteral("two"));
    EXPECT_EQ(h.sound.played.size(), 1) << "a name with a folder part plays nothing";
}

// A cleared clipboard makes the watcher write its last item back. That write changes the clipboard
// too, so the watcher has to know it as its own, or it would be captured or counted as a use.
TEST(ClipboardWatcher, LastItemGoesBackWhenTheOwnerLeaves)
{
    WatcherHarness h;
    h.CopyText(QStringLiteral("keep me\nplease"));
    ASSERT_EQ(h.table.RowCount(), 1);
    h.clipboard.Clear(); // the copying program exited
    ASSERT_EQ(h.clipboard.writes().size(), 1);
    EXPECT_EQ(h.clipboard.writes()[0].kind, FakeClipboardWrite::Kind::Text);
    // Written back with plain line feeds and without the closing break, although the table holds
    // CR LF after each line.
    EXPECT_EQ(h.clipboard.writes()[0].text, QStringLiteral("keep me\nplease"));
    EXPECT_EQ(h.table.RowCount(), 1) << "not captured again";
    EXPECT_EQ(h.table.Row(0).TimesUsed, 1) << "not counted as a use";
}

TEST(ClipboardWatcher, ALastCopyThatCannotBePutBackIsToldOnce)
{
    WatcherHarness h;
    h.CopyText(QStringLiteral("keep me"));
    h.clipboard.refuseWrites = true;
    h.clipboard.Clear(); // the copying program exited, and the clipboard cannot be taken
    // The fake records the attempt even though it refuses it, and the single entry shows that the
    // write was not repeated up to this point.
    ASSERT_EQ(h.clipboard.writes().size(), 1);
    // The alert comes through the event loop, so the test waits for it, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialogs.alerts.isEmpty(); }, 5000));
    EXPECT_EQ(h.dialogs.alerts, QStringList{QStringLiteral("Tuck.in could not put the last copy back on the clipboard")});

    // The next copy is the user's own, examined as ever.
    h.clipboard.refuseWrites = false;
    // Guards against a leftover mark: if the watcher still expected its own failed write, it would
    // take this copy for it and skip it.
    h.CopyText(QStringLiteral("next copy"));
    ASSERT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.Row(1).TheContent, QStringLiteral("next copy\r\n"));
    EXPECT_EQ(h.dialogs.alerts.size(), 1);
}

TEST(ClipboardWatcher, HtmlGoesBackWithTheTextABrowserShows)
{
    WatcherHarness h;
    // The plain text offered is just "Café", so the longer text expected below has to be made from
    // the HTML. That means leaving out the style rules, decoding the entities, keeping the bare >
    // sign and putting an empty line between heading and paragraph.
    h.clipboard.SetContent(BrowserCopy(QStringLiteral("<style>p { color: red; }</style><h1>Caf&#233;</h1>"
                                                      "<p>5 &gt; 3&nbsp;and 2 > 1</p>"),
                                       QStringLiteral("Café")));
    ASSERT_EQ(h.table.RowCount(), 1);
    ASSERT_EQ(h.table.Row(0).ContentType, ContentTypes::Html);
    h.clipboard.Clear(); // the browser exited
    ASSERT_EQ(h.clipboard.writes().size(), 1);
    EXPECT_EQ(h.clipboard.writes()[0].kind, FakeClipboardWrite::Kind::Html);
    EXPECT_EQ(h.clipboard.writes()[0].text, QStringLiteral("Café\n\n5 > 3 and 2 > 1"));
}

TEST(ClipboardWatcher, PicturesAndFileListsAreKept)
{
    WatcherHarness h;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QList<QImage> previewed;
    QObject::connect(h.watcher.get(), &ClipboardWatcher::pictureCopied,
                     [&previewed](const QImage& shown) { previewed << shown; });
    FakeClipboardContent content;
    content.picture = picture;
    h.clipboard.SetContent(content);
    // The same picture again finds the stored one and adds a use, yet the preview signal is sent
    // for both copies.
    h.clipboard.SetContent(content);
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).Caption, QStringLiteral("image1.png"));
    EXPECT_EQ(h.table.Row(0).TimesUsed, 2);
    EXPECT_EQ(previewed.size(), 2);

    QTemporaryDir place;
    QDir().mkpath(place.path() + QStringLiteral("/folder/inner"));
    QFile file(place.path() + QStringLiteral("/list.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a list");
    file.close();
    FakeClipboardContent files;
    files.fileList = {file.fileName(), place.path() + QStringLiteral("/folder")};
    h.clipboard.SetContent(files);
    // Each name in the list becomes an item of its own, in list order, after the picture in row 0.
    ASSERT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.table.Row(1).Caption, QStringLiteral("list.txt"));
    EXPECT_EQ(h.table.Row(2).Caption, QStringLiteral("folder"));
    EXPECT_EQ(h.lastCopied.last(), QStringLiteral("folder"));
    // One progress notice covers the whole list, and the two picture copies before it raised none.
    EXPECT_EQ(h.dialogs.progressAlerts,
              QStringList{QStringLiteral("Wait while copying file/folder (According to your settings)...")});
    EXPECT_FALSE(h.dialogs.progressOpen);

    // The last name refused: the others are kept, and the copy counts as kept by them.
    h.settings.SetBool(SettingKeys::CopyFolders, false);
    QFile other(place.path() + QStringLiteral("/other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Only the first name can be kept: folders are now switched off, and /dev/zero is a device,
    // which could be read without end.
    files.fileList = {other.fileName(), place.path() + QStringLiteral("/folder"), QStringLiteral("/dev/zero")};
    h.clipboard.SetContent(files);
    ASSERT_EQ(h.table.RowCount(), 4);
    EXPECT_EQ(h.lastCopied.last(), QStringLiteral("other.txt"));
    // The use is counted on the last item kept, even though two refused names follow it in the
    // list.
    EXPECT_EQ(h.table.Row(3).TimesUsed, 1);

    // Nothing of the list kept: the "Last copied:" box is emptied.
    files.fileList = {place.path() + QStringLiteral("/folder")};
    h.clipboard.SetContent(files);
    EXPECT_EQ(h.table.RowCount(), 4);
    EXPECT_EQ(h.lastCopied.last(), QString());
}

TEST(ClipboardWatcher, StoredPictureGoesBackWhenItsOwnerLeaves)
{
    WatcherHarness h;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    FakeClipboardContent content;
    content.picture = picture;
    h.clipboard.SetContent(content);
    ASSERT_EQ(h.table.RowCount(), 1);
    h.clipboard.Clear();
    // Looks at the last write only, so it does not fix how many writes it takes to put a picture
    // back.
    ASSERT_FALSE(h.clipboard.writes().isEmpty());
    EXPECT_EQ(h.clipboard.writes().last().kind, FakeClipboardWrite::Kind::Picture);
    // A pixel inside the picture shows that the stored image itself came back, and not just an
    // empty one of the right kind.
    EXPECT_EQ(h.clipboard.writes().last().picture.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(h.table.RowCount(), 1) << "putting it back is no new copy";
    EXPECT_EQ(h.table.Row(0).TimesUsed, 1);
}

TEST(ClipboardWatcher, PathsBesideAFileListAreNoTextItem)
{
    WatcherHarness h;
    QTemporaryDir place;
    QFile file(place.path() + QStringLiteral("/plan.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FakeClipboardContent copy;
    copy.fileList = {file.fileName()};
    // File managers offer the same paths as text. With both formats present the file list wins,
    // and the path must not appear as a second row.
    copy.text = file.fileName();
    h.clipboard.SetContent(copy);
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).ContentType, ContentTypes::File);
}
