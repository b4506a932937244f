/*
 * Checks the fakes for the clipboard and the desktop queries. The clipboard is driven from both
 * sides: SetContent plays another program copying, and the Write methods play the program itself;
 * either way the change must reach the changed signal and the readers. The desktop fake answers
 * from the fields a test has filled in.
 */
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(FakeClipboardTest, OtherProgramsContentIsSignalledAndRead)
{
    FakeClipboard clipboard;
    // The spy counts only signals sent after it is attached, so it must exist before the first
    // change. Its count adds up over the whole test.
    QSignalSpy changes(&clipboard, &Clipboard::changed);
    EXPECT_TRUE(clipboard.IsEmpty());

    FakeClipboardContent copied;
    copied.text = QStringLiteral("copied");
    copied.htmlBlock = "Version:0.9";
    copied.ownerName = QStringLiteral("firefox");
    clipboard.SetContent(copied);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(clipboard.IsEmpty());
    EXPECT_TRUE(clipboard.HasText());
    EXPECT_TRUE(clipboard.HasHtml());
    EXPECT_FALSE(clipboard.HasRtf());
    EXPECT_EQ(clipboard.ReadText(), QStringLiteral("copied"));
    EXPECT_EQ(clipboard.OwnerExecutableName(), QStringLiteral("firefox"));

    clipboard.Clear();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(clipboard.IsEmpty());
}

TEST(FakeClipboardTest, RecordsWritesAndHoldsWhatWasWritten)
{
    FakeClipboard clipboard;
    QSignalSpy changes(&clipboard, &Clipboard::changed);
    const QStringList paths = {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")};
    clipboard.WriteHtml("Version:0.9 block", QStringLiteral("text"));
    clipboard.WriteFileList(paths);

    EXPECT_EQ(changes.count(), 2);
    // A wrong size has to end the test here, since the lines below index both entries.
    ASSERT_EQ(clipboard.writes().size(), 2);
    EXPECT_EQ(clipboard.writes()[0].kind, FakeClipboardWrite::Kind::Html);
    EXPECT_EQ(clipboard.writes()[0].bytes, "Version:0.9 block");
    EXPECT_EQ(clipboard.writes()[0].text, QStringLiteral("text"));
    EXPECT_EQ(clipboard.writes()[1].kind, FakeClipboardWrite::Kind::FileList);
    EXPECT_EQ(clipboard.writes()[1].paths, paths);
    // The last write is the content now, owned by the program itself.
    EXPECT_FALSE(clipboard.HasHtml());
    EXPECT_EQ(clipboard.ReadFileList(), paths);
    // A file list can be read as text too: the paths are joined by a line feed, with none after
    // the last.
    EXPECT_EQ(clipboard.ReadText(), QStringLiteral("/tmp/a.txt\n/tmp/b.txt"));
    EXPECT_EQ(clipboard.OwnerExecutableName(), clipboard.ownName);
}

TEST(FakeDesktopQueriesTest, AnswersWhatTheTestSet)
{
    FakeDesktopQueries queries;
    queries.foregroundWindowTitle = QStringLiteral("Title");
    queries.foregroundProcessName = QStringLiteral("nautilus");
    // A window is covered only if it is listed here, so 7 is and 8 is not.
    queries.coveredWindows = {WId(7)};
    EXPECT_EQ(queries.ForegroundWindowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(queries.ForegroundProcessName(), QStringLiteral("nautilus"));
    EXPECT_TRUE(queries.IsWindowCovered(7));
    EXPECT_FALSE(queries.IsWindowCovered(8));
}

} // namespace
