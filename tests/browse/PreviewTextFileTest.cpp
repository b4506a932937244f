/*
 * Checks how the preview pane shows a text file that is read in the background. PaneHome stores
 * the file and has the pane show it, and a test either waits for the read to end or moves on
 * before the result can arrive. Files longer than PreviewPane::kPreviewFileBytes are cut there and
 * end with a note, and the cut must not split a character.
 */
#include "browse/preview/PreviewPane.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

namespace {

const QString kRestNotShown = QStringLiteral("[The rest of this file is not shown]");

} // namespace

TEST(PreviewTextFile, ALargeFileShowsItsBeginningWithoutHoldingTheWindow)
{
    PaneHome home;
    QByteArray content;
    for (int line = 0; content.size() < 5 * 1024 * 1024; ++line)
        content += QStringLiteral("line %1 of a big file\n").arg(line).toLatin1();
    // These bytes lie past the limit, so finding them in the pane would mean that the file was not
    // cut.
    content += "the very end";
    home.Stored(QStringLiteral("big.log"), content);

    home.ShowFile(QStringLiteral("big.log"));
    // Back at once, with the file still being read.
    EXPECT_TRUE(home.pane.ReadingTextFile());
    EXPECT_EQ(home.pane.ShownText(), QStringLiteral("File Content:"));
    EXPECT_EQ(home.dialogs.progressAlerts, QStringList{QStringLiteral("Loading file's content...")});
    EXPECT_TRUE(home.dialogs.progressOpen);

    home.WaitForTextFile();
    const QString shown = home.pane.ShownText();
    const QString header = QStringLiteral("File Content:\n");
    // The content is plain ASCII, so one byte is one character and the byte limit can be compared
    // with string lengths.
    EXPECT_TRUE(shown.startsWith(header + QString::fromLatin1(content.left(PreviewPane::kPreviewFileBytes))));
    EXPECT_FALSE(shown.contains(QLatin1String("the very end")));
    EXPECT_TRUE(shown.endsWith(kRestNotShown)) << shown.right(80).toStdString();
    EXPECT_LE(shown.size(), header.size() + PreviewPane::kPreviewFileBytes + 2 + kRestNotShown.size());
    EXPECT_FALSE(home.dialogs.progressOpen);

    // A file just under the limit is shown whole, without the note.
    home.Stored(QStringLiteral("fits.log"), content.left(PreviewPane::kPreviewFileBytes));
    // The file has exactly kPreviewFileBytes bytes, so a length equal to the limit still counts as
    // fitting.
    home.ShowFile(QStringLiteral("fits.log"));
    home.WaitForTextFile();
    EXPECT_EQ(home.pane.ShownText(), header + QString::fromLatin1(content.left(PreviewPane::kPreviewFileBytes)));
}

TEST(PreviewTextFile, ACharacterCutByTheLimitIsLeftOut)
{
    PaneHome home;
    // One plain byte first, so the limit falls inside a two-byte character.
    const QByteArray content = "x" + QString(PreviewPane::kPreviewFileBytes, QChar(0xE4)).toUtf8();
    // U+00E4 takes two bytes in UTF-8. With a limit of 8, for example, the kept bytes would be x,
    // three whole characters and the first half of a fourth.
    home.Stored(QStringLiteral("umlauts.txt"), content);
    home.ShowFile(QStringLiteral("umlauts.txt"));
    home.WaitForTextFile();
    const QString shown = home.pane.ShownText();
    EXPECT_TRUE(shown.endsWith(kRestNotShown));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("File Content:\nx") + QString(1000, QChar(0xE4))));
}

TEST(PreviewTextFile, ALateFileIsDroppedWhenAnotherItemIsShown)
{
    PaneHome home;
    home.Stored(QStringLiteral("big.log"), QByteArray(3 * 1024 * 1024, 'a'));

    const struct {
        const char* name;
        std::function<void()> moveOn;
        QString shown;
    } cases[] = {
        {"another item", [&] { home.pane.ShowItem(PreviewItem(QStringLiteral("short"), ContentTypes::Text)); },
         QStringLiteral("short")},
        {"cleared", [&] { home.pane.ClearPreview(); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.ShowFile(QStringLiteral("big.log"));
        // No events run between the two calls, so the pane moves on before a result can reach it
        // through the event loop.
        c.moveOn();
        // Every read has ended and its result has been handed over.
        QThreadPool::globalInstance()->waitForDone();
        // Handling one event may post another, so a single pass might leave work queued.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(home.pane.ReadingTextFile());
        EXPECT_EQ(home.pane.ShownText().trimmed(), c.shown);
        EXPECT_FALSE(home.dialogs.progressOpen);
    }
}
