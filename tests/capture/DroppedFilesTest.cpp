/*
 * Tests the two steps of a drop. LocalPaths turns dropped URLs into local paths, and Capture
 * stores those paths through the watcher and reports how many were stored, whether the last one
 * was, and any notice or error. The files are real ones in a second temporary folder, so that
 * pipes, long paths and line breaks in names meet the actual file system. After a capture the
 * tests check both the returned result and the table, including which item is current.
 */
#include "capture/CaptureTestSupport.h"

#include "capture/DroppedFiles.h"
#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace {

struct DropHarness : WatcherHarness {
    // Apart from the harness's home folder, so that a dropped file never lies in the watcher's own
    // folders already.
    QTemporaryDir places;

    // The base constructor has already built and joined the watcher. What is set here therefore
    // has to be something read at capture time and not at construction.
    DropHarness()
    {
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        QDir().mkpath(folders.dataFolder);
    }

    // Makes missing parent folders, so a name such as "album/cover.png" works by itself. The file
    // is closed when the function returns, so its bytes are on disk before the path is used.
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    QString Write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = places.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Gives the first row with this caption, or -1, which must be ruled out before it is used as
    // an index.
    int RowOf(const QString& caption) const
    {
        for (int row = 0; row < table.RowCount(); ++row) {
            if (table.Row(row).Caption == caption)
                return row;
        }
        return -1;
    }
};

TEST(DroppedFiles, OnlyLocalFilesAreTakenWholeAndDecoded)
{
    // A name of 400 characters below a folder: far longer than any fixed buffer.
    const QString longName = QStringLiteral("/tmp/drop/") + QString(400, u'n') + QStringLiteral(".txt");
    QMimeData data;
    data.setUrls({
        QUrl(QStringLiteral("https://example.org/page.html")),
        QUrl(QStringLiteral("file:///home/u/My%20Notes/r%C3%A9sum%C3%A9%20%2325.txt")),
        QUrl(QStringLiteral("sftp://server/home/u/remote.txt")),
        QUrl::fromLocalFile(longName),
        QUrl(QStringLiteral("file://localhost/home/u/plain.txt")),
        QUrl(QStringLiteral("file://otherhost/share/far.txt")),
        QUrl(QStringLiteral("file:///home/u/Folder")),
        QUrl(QStringLiteral("mailto:someone@example.org")),
    });
    // Order is kept and the percent codes are decoded: %20 gives a blank, %C3%A9 an é and %23 a #,
    // which would otherwise start a fragment. A host of "localhost" counts as local while
    // "otherhost" does not. The paths are not looked up on disk, as this test creates none of
    // them.
    const QStringList expected{
        QStringLiteral("/home/u/My Notes/r\u00e9sum\u00e9 #25.txt"),
        longName,
        QStringLiteral("/home/u/plain.txt"),
        QStringLiteral("/home/u/Folder"),
    };
    EXPECT_EQ(DroppedFiles::LocalPaths(data), expected);
    EXPECT_EQ(DroppedFiles::LocalPaths(data.urls()), expected);
    // 10 characters of folder, 400 of name and 4 of extension, so nothing was cut when the test
    // data was built.
    EXPECT_EQ(longName.size(), 414);

    QMimeData text;
    text.setText(QStringLiteral("/home/u/plain.txt"));
    EXPECT_TRUE(DroppedFiles::LocalPaths(text).isEmpty()) << "plain text is no dropped file";
}

TEST(DroppedFiles, LongPathIsCapturedWhole)
{
    DropHarness h;
    // Several folders deep, so that the path passes 400 characters while every name stays legal.
    const QString relative = QString(120, u'a') + u'/' + QString(120, u'b') + u'/' + QString(120, u'c')
        + QStringLiteral("/long-name.txt");
    const QString path = h.Write(relative, "long");
    // The relative part has 3 x 120 + 2 + 14 = 376 characters, and the temporary folder's path has
    // to supply the rest. If that path is too short, the test stops here instead of passing
    // without a long path.
    ASSERT_GT(path.size(), 400);
    const QStringList paths = DroppedFiles::LocalPaths({QUrl::fromLocalFile(path)});
    ASSERT_EQ(paths, QStringList{path});
    const DroppedFiles::Result result = DroppedFiles::Capture(*h.watcher, paths);
    EXPECT_EQ(result.stored, 1);
    ASSERT_EQ(h.table.RowCount(), 1);
    // A file's content is its bare path, without the CR LF that closes a stored text.
    EXPECT_EQ(h.table.Row(0).TheContent, path);
}

// Three files dropped; the capture refuses the one whose name is in the refused slot.
TEST(DroppedFiles, ThreeFilesAndWhichItemEndsCurrent)
{
    struct Case {
        const char* name;
        int refused; // index of the refused file, -1 for none
        int stored;
        const char* current; // caption of the current item afterwards
        bool touched;        // the current item was marked as used
    };
    // The current item is the last one stored, but it is marked as used only if the last dropped
    // file was stored. With c.txt refused, b.txt is current and still has 0 uses.
    const Case cases[] = {
        {"all stored", -1, 3, "c.txt", true},
        {"last refused", 2, 2, "b.txt", false},
        {"first refused", 0, 2, "c.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropHarness h;
        h.active = false; // dropping works with the activity switch off and without tracking
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            const QString name = QString(QChar(u'a' + i)) + QStringLiteral(".txt");
            // A pipe is never captured: the refused one.
            if (i == c.refused) {
                const QString pipe = h.places.path() + u'/' + name;
                // The pipe really exists, so it is refused for its kind and not for being missing.
                ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
                paths << pipe;
            } else {
                paths << h.Write(name, QByteArray("content ") + char('a' + i));
            }
        }
        const DroppedFiles::Result result = DroppedFiles::Capture(*h.watcher, paths);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(result.lastStored, c.refused != 2);
        // A refused file is no error; it shows only in the count and in lastStored.
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(h.table.RowCount(), c.stored);
        ASSERT_NE(h.table.Current(), nullptr);
        EXPECT_EQ(h.table.Current()->Caption, QString::fromUtf8(c.current));
        EXPECT_EQ(h.table.Current()->TimesUsed, c.touched ? 1 : 0);
        for (const ClipboardItem& item : h.table.Rows()) {
            // Told apart by address, so the check does not depend on the captions being different.
            if (&item != h.table.Current()) {
                EXPECT_EQ(item.TimesUsed, 0) << item.Caption.toStdString();
            }
        }
        EXPECT_TRUE(h.lastCopied.isEmpty()) << "a drop is not shown as the last copied item";
    }
}

// A file manager writes a line break in a dropped name as %0A. Such a name is refused, named in
// one notice, and the other dropped files are stored.
TEST(DroppedFiles, NamesWithALineBreakAreRefusedInOneNotice)
{
    DropHarness h;
    const QString kept = h.Write(QStringLiteral("kept.txt"), "kept");
    const QString newline = h.Write(QStringLiteral("drop\nnl.txt"), "cut at the break");
    const QString crlf = h.Write(QStringLiteral("two\r\nlines.txt"), "cut too");
    // Fully encoded, so that the folder can be joined with the encoded names and parsed as one URL
    // again.
    const QString folder = QUrl::fromLocalFile(h.places.path()).toString(QUrl::FullyEncoded);
    const QStringList paths = DroppedFiles::LocalPaths({
        QUrl(folder + QStringLiteral("/drop%0Anl.txt")),
        QUrl::fromLocalFile(kept),
        QUrl(folder + QStringLiteral("/two%0D%0Alines.txt")),
    });
    // LocalPaths still hands over the names with breaks; refusing them is left to Capture.
    ASSERT_EQ(paths, (QStringList{newline, kept, crlf}));

    const DroppedFiles::Result result = DroppedFiles::Capture(*h.watcher, paths);
    EXPECT_EQ(result.stored, 1);
    // The last path is one of the refused ones, so this stays false although a file was stored.
    EXPECT_FALSE(result.lastStored);
    EXPECT_TRUE(result.error.isEmpty());
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).Caption, QStringLiteral("kept.txt"));
    // The break is written out as a backslash and a letter, which keeps the path on one line of
    // the notice.
    EXPECT_TRUE(result.notice.contains(h.places.path() + QStringLiteral("/drop\\nnl.txt"))) << result.notice.toStdString();
    EXPECT_TRUE(result.notice.contains(h.places.path() + QStringLiteral("/two\\r\\nlines.txt")))
        << result.notice.toStdString();
    EXPECT_TRUE(h.dialogs.alerts.isEmpty()) << "the window shows the drop's one notice";
}

TEST(DroppedFiles, FolderIsCapturedAndAMissingPathIsSkipped)
{
    DropHarness h;
    h.Write(QStringLiteral("album/cover.png"), "cover");
    const QString folder = h.places.path() + QStringLiteral("/album");
    const QString missing = h.places.path() + QStringLiteral("/gone.txt");
    // The missing path comes first, to show that the capture goes on after it; the folder after it
    // still counts as the last one stored.
    const DroppedFiles::Result result = DroppedFiles::Capture(*h.watcher, {missing, folder});
    EXPECT_EQ(result.stored, 1);
    EXPECT_TRUE(result.lastStored);
    ASSERT_GE(h.RowOf(QStringLiteral("album")), 0);
    EXPECT_EQ(h.table.Row(h.RowOf(QStringLiteral("album"))).ContentType, ContentTypes::Folder);
    QByteArray stored;
    // The folder is copied into the working folder with its content, so the copy is read there and
    // not at the place it was dropped from.
    EXPECT_TRUE(ReadWholeFile(h.folders.workingFolder + QStringLiteral("album/cover.png"), &stored));
    EXPECT_EQ(stored, QByteArray("cover"));
}

} // namespace
