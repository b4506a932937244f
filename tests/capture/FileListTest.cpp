#include "capture/CaptureTestSupport.h"

#include "common/FileUtils.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace {

// A file manager's copy of many files and folders, made in a folder outside the app home.
struct ListHarness : WatcherHarness {
    QTemporaryDir places;

    ListHarness()
    {
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        QDir().mkpath(folders.dataFolder);
        clipboard.queueCopies = true;
    }

    QString Write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = places.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    // That many files "file N.txt" holding "content N".
    QStringList WriteFiles(int count) const
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << Write(QStringLiteral("many/file %1.txt").arg(i), "content " + QByteArray::number(i));
        return paths;
    }

    void CopyFiles(const QStringList& paths)
    {
        FakeClipboardContent content;
        content.fileList = paths;
        content.ownerName = QStringLiteral("pcmanfm");
        clipboard.SetContent(content);
    }

    int RowOf(const QString& caption) const
    {
        for (int row = 0; row < table.RowCount(); ++row) {
            if (table.Row(row).Caption == caption)
                return row;
        }
        return -1;
    }

    QByteArray Stored(const QString& name) const
    {
        QByteArray bytes;
        ReadWholeFile(folders.workingFolder + name, &bytes);
        return bytes;
    }
};

} // namespace

// Thousands of files in one copy: every one becomes its item with its stored copy, and the
// progress is told until the whole list is done.
TEST(FileList, ThousandsOfFilesAreStoredWholeWithProgressTold)
{
    ListHarness h;
    constexpr int kFiles = 2000;
    const QStringList paths = h.WriteFiles(kFiles);
    std::vector<std::pair<int, int>> told;
    QObject::connect(h.watcher.get(), &ClipboardWatcher::fileListProgress,
                     [&told](int done, int total) { told.emplace_back(done, total); });
    h.CopyFiles(paths);
    ASSERT_TRUE(WaitFor([&] { return !h.watcher->Examining() && h.clipboard.WaitingCount() == 0; }));

    ASSERT_EQ(h.table.RowCount(), kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("file %1.txt").arg(i);
        const int row = h.RowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        EXPECT_EQ(h.table.Row(row).TheContent, paths[i]);
        EXPECT_EQ(h.Stored(name), "content " + QByteArray::number(i)) << name.toStdString();
    }
    // The last file is the one the copy leaves current and shows as copied.
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("file %1.txt").arg(kFiles - 1));
    EXPECT_EQ(h.lastCopied, QStringList{QStringLiteral("file %1.txt").arg(kFiles - 1)});
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(kFiles, kFiles));
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_LT(told[i - 1].first, told[i].first);
        EXPECT_EQ(told[i].second, kFiles);
    }
}

// While a list is stored, events run between its files: a text added then (the command line's
// "add") and a copy made then are answered at once and stored right after the list, in order.
TEST(FileList, TextAddedAndCopiesMadeWhileAListIsStoredFollowIt)
{
    ListHarness h;
    const QStringList paths = h.WriteFiles(6);
    bool added = false;
    bool asked = false;
    QObject::connect(&h.table, &ItemTable::rowInserted, [&](int row) {
        if (row != 2 || asked)
            return;
        asked = true;
        added = h.watcher->AddCopiedText(QStringLiteral("noted while copying"));
        h.CopyText(QStringLiteral("copied while copying"));
    });
    h.CopyFiles(paths);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(added) << "the text is taken while the list is stored";
    // A text is kept with a line break after it.
    ASSERT_TRUE(WaitFor([&] { return h.Find(QStringLiteral("copied while copying\r\n")) != nullptr; }));

    ASSERT_EQ(h.table.RowCount(), 8);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(h.table.Row(row).Caption, QStringLiteral("file %1.txt").arg(row));
    EXPECT_EQ(h.table.Row(6).TheContent, QStringLiteral("noted while copying\r\n"));
    EXPECT_EQ(h.table.Row(7).TheContent, QStringLiteral("copied while copying\r\n"));
    EXPECT_EQ(h.table.Row(6).TimesUsed, 1);
}

// Closing while a list is stored: the list ends at its next entry, what it stored stays, and
// the closing goes on once the examination has unwound; no copy is examined after it.
TEST(FileList, ClosingEndsTheListAtItsNextEntryAndGoesOnAfterIt)
{
    ListHarness h;
    const QStringList paths = h.WriteFiles(10);
    bool stopping = false;
    bool closed = false;
    bool examiningWhenClosed = true;
    int rowsWhenClosed = -1;
    QObject::connect(&h.table, &ItemTable::rowInserted, [&](int row) {
        if (row != 2 || stopping)
            return;
        stopping = h.watcher->StopForClose([&] {
            closed = true;
            examiningWhenClosed = h.watcher->Examining();
            rowsWhenClosed = h.table.RowCount();
        });
    });
    h.CopyFiles(paths);
    ASSERT_TRUE(stopping);
    EXPECT_FALSE(closed) << "not in the middle of the list";
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_FALSE(examiningWhenClosed);
    EXPECT_EQ(rowsWhenClosed, 3);
    EXPECT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.Stored(QStringLiteral("file 2.txt")), QByteArray("content 2"));
    EXPECT_FALSE(QFileInfo::exists(h.folders.workingFolder + QStringLiteral("file 3.txt")));

    // The fake clipboard tells the watcher at once, and a text copy is examined right then.
    h.CopyText(QStringLiteral("after closing"));
    EXPECT_EQ(h.Find(QStringLiteral("after closing\r\n")), nullptr);
    // Nothing to stop without a copy under way: the caller closes at once.
    EXPECT_FALSE(h.watcher->StopForClose([] {}));
}

// A name with a line break would be cut at it wherever the item's path is read back: such a
// file or folder is refused, named in one notice, and the rest of the list is kept. A folder
// is kept whole whatever the names inside it.
TEST(FileList, NamesWithALineBreakAreRefusedInOneNoticeAndTheRestIsKept)
{
    ListHarness h;
    const QString first = h.Write(QStringLiteral("A/first.txt"), "1");
    const QString newline = h.Write(QStringLiteral("A/new\nline.txt"), "cut at the break");
    const QString carriage = h.Write(QStringLiteral("A/carriage\rreturn.txt"), "cut too");
    const QString inFolder = h.Write(QStringLiteral("A/dir\nname/inner.txt"), "inside");
    const QString folder = QFileInfo(inFolder).absolutePath();
    h.Write(QStringLiteral("A/album/odd\nname.jpg"), "kept inside its folder");
    const QString album = h.places.path() + QStringLiteral("/A/album");
    const QString last = h.Write(QStringLiteral("A/last.txt"), "2");
    h.CopyFiles({first, newline, folder, carriage, album, last});
    ASSERT_TRUE(WaitFor([&] { return h.RowOf(QStringLiteral("last.txt")) >= 0; }));

    QStringList captions;
    for (const ClipboardItem& item : h.table.Rows())
        captions << item.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("first.txt"), QStringLiteral("album"), QStringLiteral("last.txt")}));
    EXPECT_EQ(h.Stored(QStringLiteral("album/odd\nname.jpg")), QByteArray("kept inside its folder"));
    const QStringList stored = QDir(h.folders.workingFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : stored)
        EXPECT_FALSE(name.contains(u'\n') || name.contains(u'\r')) << name.toStdString();

    ASSERT_EQ(h.dialogs.alerts.size(), 1) << h.dialogs.alerts.join(u'|').toStdString();
    const QString& notice = h.dialogs.alerts.first();
    for (const QString& refused : {newline, folder, carriage}) {
        QString shown = refused;
        shown.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        EXPECT_TRUE(notice.contains(shown)) << notice.toStdString();
    }
    // Asked directly, the capture refuses such a path too.
    EXPECT_FALSE(h.watcher->Files().CaptureFileOrFolder(newline, false));
    EXPECT_EQ(h.table.RowCount(), 3);
}
