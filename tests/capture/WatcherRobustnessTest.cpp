/*
 * Runs the clipboard watcher against a fake clipboard and checks what it keeps when copies are cut
 * short, unreadable, too large, repeated or made at awkward moments. A test fills a
 * FakeClipboardContent and hands it to the harness's clipboard; the watcher then reads it and adds
 * rows to the item table, raises alerts or reports the last copied caption. Some outcomes are
 * checked straight after the copy, while those that depend on retries, waiting copies or later
 * events first let the event loop run. Each case builds its own WatcherHarness, so rows, alerts
 * and settings never carry over from one case to the next.
 */
#include "capture/CaptureTestSupport.h"

#include "platform/HtmlClipboardBlock.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>
#include <utility>

namespace {

QImage Picture(QColor color)
{
    // A new QImage has uninitialised pixels; filling it makes two pictures of the same color
    // identical, as the copy-back test needs.
    QImage picture(12, 12, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// A copy of spreadsheet cells: HTML, rich text, plain text and a picture of the cells.
FakeClipboardContent CellsCopy()
{
    FakeClipboardContent content;
    content.htmlBlock = HtmlClipboardBlockFromHtml("<table><tr><td>42</td></tr></table>");
    content.rtf = "{\\rtf1\\ansi 42\\par}";
    content.text = QStringLiteral("42");
    content.picture = Picture(Qt::darkGreen);
    content.ownerName = QStringLiteral("soffice.bin");
    return content;
}

// Counts by type, so a check does not depend on where a row stands in the table.
int RowsOfType(const ItemTable& table, int type)
{
    int count = 0;
    for (const ClipboardItem& item : table.Rows())
        count += item.ContentType == type;
    return count;
}

} // namespace

// With HTML switched off or reduced to text, the picture becomes the current item although rich
// text and plain text are offered as well. It must be counted and reported like any other new
// item, not just stored.
TEST(WatcherRobustness, EveryKindThatAddsAnItemIsShownAndUsed)
{
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> arrange;
    };
    const Case cases[] = {
        {"HTML not copied", [](SettingsStore& s) { s.SetBool(SettingKeys::CopyHTML, false); }},
        {"HTML kept as text only", [](SettingsStore& s) { s.SetInteger(SettingKeys::HTMLStore, 1); }},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        c.arrange(h.settings);
        h.clipboard.SetContent(CellsCopy());
        ASSERT_EQ(RowsOfType(h.table, ContentTypes::Html), 0) << c.name;
        ASSERT_NE(h.table.Current(), nullptr) << c.name;
        EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("image1.png")) << c.name;
        EXPECT_EQ(h.table.Current()->TimesUsed, 1) << c.name;
        // last() requires a list that is not empty, so this has to stop the test first.
        ASSERT_FALSE(h.lastCopied.isEmpty()) << c.name;
        EXPECT_EQ(h.lastCopied.last(), QStringLiteral("image1.png")) << c.name;
    }
}

// If the kind that would have been stored is lost, the copy is dropped and counted as superseded
// instead of being stored as a lesser kind. What did arrive is still kept if the settings want it
// anyway: cells without their picture remain HTML, and with HTMLStore at 2 the browser's text is
// stored although its HTML is lost.
TEST(WatcherRobustness, ACopyCutShortByTheNextIsNeverKeptAsAnotherKind)
{
    using Format = Clipboard::Format;
    // What arrived of a copy before the next one took the clipboard; the rest is lost.
    const auto cut = [](FakeClipboardContent copy, const QList<Format>& lost) {
        // The copy is taken by value, so one source such as browser can serve several rows and
        // stay complete.
        for (const Format format : lost) {
            switch (format) {
            case Format::Text: copy.text.clear(); break;
            case Format::Html: copy.htmlBlock.clear(); break;
            case Format::Rtf: copy.rtf.clear(); break;
            case Format::Picture: copy.picture = QImage(); break;
            case Format::FileList: copy.fileList.clear(); break;
            }
        }
        // An emptied field looks the same as a format that was never offered. This list is what
        // tells "rich text cut off", which stores nothing, from the plain copy, which is stored as
        // text.
        copy.lost = lost;
        return copy;
    };
    FakeClipboardContent browser;
    browser.htmlBlock = HtmlClipboardBlockFromHtml("<p>a <b>page</b></p>");
    browser.text = QStringLiteral("a page");
    FakeClipboardContent writer;
    writer.rtf = "{\\rtf1\\ansi \\b Bold\\b0  start\\par}";
    writer.text = QStringLiteral("Bold start");
    FakeClipboardContent fileManager;
    fileManager.fileList = {QStringLiteral("/tmp/report.txt")};
    fileManager.text = QStringLiteral("/tmp/report.txt");
    // Nothing was read here, so there is no lost format to name; the flag alone marks the copy as
    // overtaken.
    FakeClipboardContent unread;
    unread.superseded = true;
    FakeClipboardContent plain;
    plain.text = QStringLiteral("read whole");

    struct Case {
        const char* name;
        FakeClipboardContent copy;
        qint64 htmlStore;
        QList<int> storedTypes;
        bool superseded;
    };
    const Case cases[] = {
        {"cells cut after their text", cut(CellsCopy(), {Format::Html, Format::Rtf, Format::Picture}), 0, {}, true},
        {"cells cut before their picture", cut(CellsCopy(), {Format::Picture}), 0, {ContentTypes::Html}, false},
        {"rich text cut off", cut(writer, {Format::Rtf}), 0, {}, true},
        {"HTML cut off, HTML alone wanted", cut(browser, {Format::Html}), 0, {}, true},
        {"HTML cut off, text wanted too", cut(browser, {Format::Html}), 2, {ContentTypes::Text}, false},
        {"file list cut off beside its paths", cut(fileManager, {Format::FileList}), 0, {}, true},
        {"nothing read before the next copy", unread, 0, {}, true},
        {"a copy read whole", plain, 0, {ContentTypes::Text}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatcherHarness h;
        h.settings.SetInteger(SettingKeys::HTMLStore, c.htmlStore);
        h.clipboard.SetContent(c.copy);
        QList<int> stored;
        for (const ClipboardItem& item : h.table.Rows())
            stored << item.ContentType;
        // Comparing whole lists checks type, number and order together, so an extra row fails as
        // well as a wrong one.
        EXPECT_EQ(stored, c.storedTypes);
        EXPECT_EQ(h.watcher->SupersededCopies(), c.superseded ? 1 : 0);
        // Being overtaken by another copy is normal, so it is counted but never shown to the user.
        EXPECT_TRUE(h.dialogs.alerts.isEmpty()) << h.dialogs.alerts.join(u'|').toStdString();
    }
}

// A picture that cannot be decoded matters to the user only when nothing else can be stored. With
// rich text present, that becomes the single item and no alert appears; on its own, the picture
// leads to one alert and no row.
TEST(WatcherRobustness, UndecodablePictureGivesWayToTheNextKind)
{
    {
        WatcherHarness h;
        FakeClipboardContent content;
        content.undecodablePicture = true;
        content.rtf = "{\\rtf1\\ansi Rich words\\par}";
        content.text = QStringLiteral("Rich words");
        h.clipboard.SetContent(content);
        WatcherHarness::Settle(50);
        ASSERT_EQ(h.table.RowCount(), 1);
        EXPECT_EQ(h.table.Row(0).ContentType, ContentTypes::RichText);
        EXPECT_TRUE(h.dialogs.alerts.isEmpty());
    }
    {
        WatcherHarness h;
        FakeClipboardContent content;
        content.undecodablePicture = true;
        h.clipboard.SetContent(content);
        // The wait gives a repeated attempt time to show itself; without it, a second alert
        // arriving later would go unnoticed.
        WatcherHarness::Settle(50);
        EXPECT_EQ(h.table.RowCount(), 0);
        ASSERT_EQ(h.dialogs.alerts.size(), 1) << "told once, not retried";
        EXPECT_TRUE(h.dialogs.alerts[0].contains(QStringLiteral("picture")));
    }
}

// The hook stays with the broken copy and fails whenever it is read, so trying again cannot rescue
// it, yet the user must see one alert. The thrown int is not a std::exception and carries no
// message, which is why a general text is expected for it.
TEST(WatcherRobustness, AnyFailureIsToldOnceAndWatchingGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString told;
    };
    const Case cases[] = {
        {"a capture error", [] { throw CaptureError(QStringLiteral("disk on fire")); }, QStringLiteral("disk on fire")},
        {"any other exception", [] { throw std::runtime_error("bad state"); }, QStringLiteral("bad state")},
        {"not even an exception", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        FakeClipboardContent broken;
        broken.text = QStringLiteral("never kept");
        broken.beforeRead = c.fail;
        h.clipboard.SetContent(broken);
        WatcherHarness::Settle(50);
        ASSERT_EQ(h.dialogs.alerts.size(), 1) << c.name;
        EXPECT_TRUE(h.dialogs.alerts[0].contains(c.told)) << c.name;
        h.CopyText(QStringLiteral("next copy"));
        // One row proves two things: the broken copy left nothing behind, and the copy after it
        // was stored.
        ASSERT_EQ(h.table.RowCount(), 1) << c.name << ": the watcher still watches";
        EXPECT_EQ(h.table.Row(0).TheContent, QStringLiteral("next copy\r\n")) << c.name;
    }
}

TEST(WatcherRobustness, CopiesMadeDuringACaptureEachBecomeTheirItem)
{
    WatcherHarness h;
    h.clipboard.queueCopies = true;
    ASSERT_TRUE(QFileInfo(h.UseSound()).isFile());
    // While the first capture's sound plays, three more copies are made; each waits its turn.
    int plays = 0;
    QStringList storedWhenPlaying;
    // This runs inside the first capture, so the copies made here reach the watcher while it is
    // still busy. Reading Current() without a null check relies on the item being stored before
    // the sound starts.
    h.sound.whilePlaying = [&] {
        storedWhenPlaying << h.table.Current()->TheContent;
        // Copies are made on the first play only. Otherwise each of the four captures would add
        // three more and the queue would never drain.
        if (++plays == 1) {
            for (const char* text : {"second", "third", "fourth"})
                h.CopyText(QString::fromLatin1(text));
        }
    };
    h.CopyText(QStringLiteral("first"));
    QElapsedTimer clock;
    clock.start();
    // Events must be processed for the waiting copies to be taken. The loop ends at the fourth row
    // or after 5000 ms, so a stuck watcher fails the next check instead of hanging the test.
    while (h.table.RowCount() < 4 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(h.table.RowCount(), 4);
    const QStringList expected{QStringLiteral("first\r\n"), QStringLiteral("second\r\n"), QStringLiteral("third\r\n"),
                               QStringLiteral("fourth\r\n")};
    QStringList stored;
    for (const ClipboardItem& item : h.table.Rows()) {
        stored << item.TheContent;
        EXPECT_EQ(item.TimesUsed, 1) << item.TheContent.toStdString();
    }
    EXPECT_EQ(stored, expected);
    // The sound plays once each capture is complete: its item is already stored and current.
    EXPECT_EQ(storedWhenPlaying, expected);
    EXPECT_EQ(h.clipboard.WaitingCount(), 0);
}

TEST(WatcherRobustness, ACopyWaitingForItsRetryHoldsTheNextOne)
{
    WatcherHarness h;
    h.watcher->retryDelayMs = 30;
    h.clipboard.queueCopies = true;
    int tries = 0;
    FakeClipboardContent flaky;
    flaky.text = QStringLiteral("kept on the third try");
    // Reads one and two throw and the third succeeds, so the copy needs two retries, with a delay
    // of 30 ms set for them.
    flaky.beforeRead = [&tries] {
        if (++tries < 3)
            throw CaptureError(QStringLiteral("busy"));
    };
    h.clipboard.SetContent(flaky);
    h.CopyText(QStringLiteral("made during the retries"));
    // Checked before any events are processed here, while the first copy is still waiting for its
    // retry.
    EXPECT_EQ(h.clipboard.WaitingCount(), 1) << "the next copy waits while the first is retried";
    QElapsedTimer clock;
    clock.start();
    while (h.table.RowCount() < 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.Row(0).TheContent, QStringLiteral("kept on the third try\r\n"));
    EXPECT_EQ(h.table.Row(1).TheContent, QStringLiteral("made during the retries\r\n"));
    // Failures that a later try makes good are not reported.
    EXPECT_TRUE(h.dialogs.alerts.isEmpty());
}

// The beginning of an oversized text must not be stored as if it were the whole copy.
TEST(WatcherRobustness, ACopyTooLargeToKeepIsRefusedWithAMessage)
{
    WatcherHarness h;
    h.clipboard.tooLarge = true;
    h.CopyText(QStringLiteral("the start of a huge text"));
    EXPECT_EQ(h.table.RowCount(), 0);
    ASSERT_EQ(h.dialogs.alerts.size(), 1);
    EXPECT_TRUE(h.dialogs.alerts[0].contains(QStringLiteral("larger than Tuck.in keeps")));
    // One empty entry is expected, not an empty list: the refusal is reported once, with no
    // caption.
    EXPECT_EQ(h.lastCopied, QStringList{QString()});
}

TEST(WatcherRobustness, StoredHtmlBlockFitsItsBytesWholeAndAfterReload)
{
    // A page with LF line ends, as browsers and office programs put it on the clipboard.
    QString page = QStringLiteral("<html>\n<head><title>Long</title></head>\n<body>\n");
    // With three line ends before these paragraphs and four after them, the page has 127. If LF
    // became CRLF after the header's byte offsets were counted, the end would move by 127 bytes
    // and the fragment would lose its last words.
    for (int i = 1; i <= 120; ++i)
        page += QStringLiteral("<p>Paragraph %1 of the page</p>\n").arg(i);
    page += QStringLiteral("</body>\n</html>\n\n\n");
    struct Case {
        const char* name;
        QByteArray html;
        QString lastWords;
    };
    // The last row's own text starts with "Version:", so it resembles a block header; it must
    // still be wrapped as content and keep its final paragraph.
    const Case cases[] = {
        {"whole document", page.toUtf8(), QStringLiteral("Paragraph 120 of the page")},
        {"fragment", QByteArray("<p>one</p>\n<p>two</p>\n<p>three</p>\n"), QStringLiteral("three")},
        {"text beginning with Version:", QByteArray("Version: 2 notes\n<p>kept whole</p>"), QStringLiteral("kept whole")},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        FakeClipboardContent content;
        content.htmlBlock = HtmlClipboardBlockFromHtml(c.html, QStringLiteral("https://example.org/long"));
        content.ownerName = QStringLiteral("firefox-esr");
        h.clipboard.SetContent(content);
        ASSERT_EQ(RowsOfType(h.table, ContentTypes::Html), 1) << c.name;
        // The offsets in the header count UTF-8 bytes, not QString characters, so the checks work
        // on the encoded form.
        const QByteArray stored = h.table.Row(0).TheContent.toUtf8();
        EXPECT_TRUE(IsWellFormedHtmlClipboardBlock(stored)) << c.name;
        const QString fragment = QString::fromUtf8(HtmlClipboardFragment(stored));
        EXPECT_TRUE(fragment.contains(c.lastWords)) << c.name << ": " << fragment.right(80).toStdString();
        EXPECT_TRUE(QString::fromUtf8(stored).contains(QStringLiteral("Version:0.9\r\n"))) << c.name;

        // The same bytes after the store is written and read again.
        QString error;
        ASSERT_TRUE(WriteItemStoreFile(h.table, h.folders.dataFolder, &error)) << error.toStdString();
        ItemTable reloaded;
        LoadItemStore(reloaded, h.folders.dataFolder);
        ASSERT_EQ(reloaded.RowCount(), h.table.RowCount()) << c.name;
        // Byte equality matters because a single line end changed by saving or loading would make
        // the stored offsets wrong.
        EXPECT_EQ(reloaded.Row(0).TheContent.toUtf8(), stored) << c.name;
    }
}

TEST(WatcherRobustness, ACopyMadeWhileAnAddedTextIsStoredIsExaminedAfterIt)
{
    WatcherHarness h;
    h.clipboard.queueCopies = true;
    bool copied = false;
    // The hook runs after the typed text is accepted but before its row exists, which is the
    // moment a new copy could slip in ahead of it.
    h.watcher->Capture().SetBeforeAppend([&] {
        // exchange() returns the old value and sets the flag before CopyText runs, so the hook
        // makes one copy and does nothing when later items are appended.
        if (!std::exchange(copied, true))
            h.CopyText(QStringLiteral("made meanwhile"));
    });
    ASSERT_TRUE(h.watcher->AddCopiedText(QStringLiteral("typed")));
    WatcherHarness::Settle(50);
    // One more copy shows that the watcher has not stayed blocked after the added text.
    h.CopyText(QStringLiteral("later"));
    WatcherHarness::Settle(50);
    QStringList stored;
    for (const ClipboardItem& item : h.table.Rows())
        stored << item.TheContent;
    EXPECT_EQ(stored, (QStringList{QStringLiteral("typed\r\n"), QStringLiteral("made meanwhile\r\n"), QStringLiteral("later\r\n")}));
}

// Each item starts at 1 use, and touching it makes 2. For HTML, rich text and pictures the raised
// flag makes the watcher pass over the write, so the count stays 2. Text is written without the
// flag, so the watcher finds the same words again and counts them once more, giving 3 but no
// second row.
TEST(WatcherRobustness, ACopyBackCountsOneUseOnlyTextIsCountedAgainByTheWatcher)
{
    struct Case {
        const char* name;
        FakeClipboardContent copy;
        std::function<void(FakeClipboard&, const ClipboardItem&)> copyBack;
        bool flagged; // the copy back raises CopyFromWithin
        int uses;     // what one copy back adds to TimesUsed
    };
    FakeClipboardContent html;
    html.htmlBlock = HtmlClipboardBlockFromHtml("<p>Some <b>page</b></p>");
    html.ownerName = QStringLiteral("firefox-esr");
    FakeClipboardContent rtf;
    rtf.rtf = "{\\rtf1\\ansi Rich words\\par}";
    rtf.text = QStringLiteral("Rich words");
    FakeClipboardContent picture;
    picture.picture = Picture(Qt::magenta);
    FakeClipboardContent text;
    text.text = QStringLiteral("plain words");
    const Case cases[] = {
        {"HTML", html, [](FakeClipboard& c, const ClipboardItem& i) { c.WriteHtml(i.TheContent.toUtf8(), QStringLiteral("Some page")); }, true, 1},
        {"rich text", rtf, [](FakeClipboard& c, const ClipboardItem& i) { c.WriteRtf(i.TheContent.toUtf8(), QStringLiteral("Rich words")); }, true, 1},
        {"picture", picture, [](FakeClipboard& c, const ClipboardItem&) { c.WritePicture(Picture(Qt::magenta)); }, true, 1},
        {"text", text, [](FakeClipboard& c, const ClipboardItem&) { c.WriteText(QStringLiteral("plain words")); }, false, 2},
    };
    for (const Case& c : cases) {
        WatcherHarness h;
        h.clipboard.SetContent(c.copy);
        ASSERT_EQ(h.table.RowCount(), 1) << c.name;
        ASSERT_EQ(h.table.Row(0).TimesUsed, 1) << c.name;
        // What a copy back does: raise the flag for its write, touch the item, write.
        h.watcher->CopyFromWithin = c.flagged;
        h.table.SetCurrentRow(0);
        h.watcher->TouchCurrentItem(true);
        c.copyBack(h.clipboard, h.table.Row(0));
        WatcherHarness::Settle(20);
        EXPECT_EQ(h.table.RowCount(), 1) << c.name;
        EXPECT_EQ(h.table.Row(0).TimesUsed, 1 + c.uses) << c.name;
        // The watcher has to lower the flag itself once it has met the write; left up, it could
        // affect a later copy from another program.
        EXPECT_FALSE(h.watcher->CopyFromWithin) << c.name;
        EXPECT_FALSE(h.lastCopied.last().isEmpty()) << c.name << ": the item stays the last copied one";
    }
}

// Holding delays copies without losing them: all three wait until as many releases as holds have
// been made, then arrive in the order they were copied.
TEST(WatcherRobustness, CopiesMadeWhileHeldWaitAndAreAllTakenInOrderAfterwards)
{
    WatcherHarness h;
    h.clipboard.queueCopies = true;
    const int rowsBefore = h.table.RowCount();
    h.watcher->Hold();
    h.watcher->Hold(); // holds nest
    for (const char* text : {"first while held", "second while held", "third while held"})
        h.CopyText(QString::fromLatin1(text));
    WatcherHarness::Settle(50);
    EXPECT_EQ(h.table.RowCount(), rowsBefore) << "nothing is taken while held";
    h.watcher->Release();
    WatcherHarness::Settle(50);
    EXPECT_EQ(h.table.RowCount(), rowsBefore) << "one hold is still on";
    h.watcher->Release();
    // Called while the three copies are still waiting, so it also shows that a surplus release
    // neither drops nor repeats them.
    h.watcher->Release(); // one release too many changes nothing
    WatcherHarness::Settle(200);
    QStringList taken;
    // Starting at rowsBefore limits the comparison to rows added since the hold began.
    for (int row = rowsBefore; row < h.table.RowCount(); ++row)
        taken << h.table.Row(row).TheContent;
    EXPECT_EQ(taken, (QStringList{"first while held\r\n", "second while held\r\n", "third while held\r\n"}));
}
