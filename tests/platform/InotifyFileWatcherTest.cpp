#include "platform/x11/InotifyFileWatcher.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

// Readable lists in the failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QByteArray Raw(const QString& path)
{
    return QFile::encodeName(path);
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Collects the reports of a watcher.
struct Reports {
    QStringList written;
    QStringList undecodable;
    QStringList notices;

    explicit Reports(FileWatcher& watcher)
    {
        QObject::connect(&watcher, &FileWatcher::fileWritten, [this](const QString& path) { written << path; });
        QObject::connect(&watcher, &FileWatcher::undecodableNameWritten,
                         [this](const QString& path) { undecodable << path; });
        QObject::connect(&watcher, &FileWatcher::notice, [this](const QString& message) { notices << message; });
    }

    // Writes a marker file and waits for its report: every report of what came before it has
    // arrived by then, since the system keeps them in order.
    bool Sync(const QString& folder)
    {
        const QString marker = folder + QStringLiteral("marker-") + QString::number(++m_markers);
        Write(marker, "m");
        const bool seen = WaitFor([&] { return written.contains(marker); });
        written.removeAll(marker);
        return seen;
    }

private:
    int m_markers = 0;
};

TEST(InotifyFileWatcher, FileIsReportedOnceWhenWrittenAndClosed)
{
    QTemporaryDir root;
    const QString folder = root.path() + u'/';
    InotifyFileWatcher watcher;
    Reports reports(watcher);
    ASSERT_TRUE(watcher.Watch({folder}, false));
    ASSERT_TRUE(watcher.IsWatching());

    const QString path = folder + QStringLiteral("notes.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part one ");
        file.flush();
        ASSERT_TRUE(reports.Sync(folder));
        EXPECT_TRUE(reports.written.isEmpty()) << "created and still open: not complete yet";
        file.write("part two");
    }
    ASSERT_TRUE(WaitFor([&] { return !reports.written.isEmpty(); }));
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{path});

    // Reading a file changes nothing; a file moved in is complete.
    reports.written.clear();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.readAll();
    }
    const QString outside = root.path() + QStringLiteral("-outside.txt");
    Write(outside, "moved");
    const QString moved = folder + QStringLiteral("moved.txt");
    ASSERT_TRUE(QFile::rename(outside, moved));
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{moved});
    EXPECT_TRUE(reports.notices.isEmpty());

    watcher.Stop();
    EXPECT_FALSE(watcher.IsWatching());
    reports.written.clear();
    Write(path, "after stop");
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.written.isEmpty());
}

TEST(InotifyFileWatcher, PipeIsReportedWithoutBeingOpened)
{
    QTemporaryDir root;
    const QString folder = root.path() + u'/';
    InotifyFileWatcher watcher;
    Reports reports(watcher);
    ASSERT_TRUE(watcher.Watch({folder}, false));
    const QString pipe = folder + QStringLiteral("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Open for reading and writing at once, which a pipe allows without a partner.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    // Nobody reads the pipe: a watcher that opened it would hang before the marker.
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{pipe});
}

TEST(InotifyFileWatcher, RecursiveWatchFollowsNewFoldersButNoLinks)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const QString folder = root.path() + u'/';
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("old/deep")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".hidden")));
    const QString link = folder + QStringLiteral("link");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(link).constData()), 0);

    InotifyFileWatcher watcher;
    Reports reports(watcher);
    const auto skipHidden = [](const QString& path) { return QDir(path).dirName().startsWith(u'.'); };
    ASSERT_TRUE(watcher.Watch({folder}, true, skipHidden));
    EXPECT_TRUE(watcher.IsWatched(folder + QStringLiteral("old/deep/")));
    EXPECT_FALSE(watcher.IsWatched(folder + QStringLiteral(".hidden/")));
    EXPECT_FALSE(watcher.IsWatched(link + u'/')) << "a link to a folder is not followed";

    // Folders made after the start, several levels at once.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("new/a/b")));
    ASSERT_TRUE(WaitFor([&] { return watcher.IsWatched(folder + QStringLiteral("new/a/b/")); }));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".cache/x")));
    const QString inNew = folder + QStringLiteral("new/a/b/file.txt");
    Write(inNew, "deep");
    Write(folder + QStringLiteral("old/deep/old.txt"), "old");
    Write(folder + QStringLiteral(".hidden/secret.txt"), "hidden");
    Write(elsewhere.path() + QStringLiteral("/through-link.txt"), "elsewhere");
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, (QStringList{inNew, folder + QStringLiteral("old/deep/old.txt")}));
    EXPECT_FALSE(watcher.IsWatched(folder + QStringLiteral(".cache/")));

    // A folder renamed within the tree reports under its new name; one moved out is let go.
    reports.written.clear();
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("new"), folder + QStringLiteral("renamed")));
    ASSERT_TRUE(WaitFor([&] { return watcher.IsWatched(folder + QStringLiteral("renamed/a/b/")); }));
    EXPECT_FALSE(watcher.IsWatched(folder + QStringLiteral("new/a/b/")));
    Write(folder + QStringLiteral("renamed/a/b/file.txt"), "again");
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("old"), elsewhere.path() + QStringLiteral("/old")));
    ASSERT_TRUE(WaitFor([&] { return !watcher.IsWatched(folder + QStringLiteral("old/")); }));
    Write(elsewhere.path() + QStringLiteral("/old/deep/gone.txt"), "gone");
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{folder + QStringLiteral("renamed/a/b/file.txt")});
    EXPECT_FALSE(watcher.IsWatched(folder + QStringLiteral("old/deep/")));
    EXPECT_TRUE(reports.notices.isEmpty());
}

TEST(InotifyFileWatcher, OverflowGivesOneNoticeAndWatchingGoesOn)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int queueLimit = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);
    if (queueLimit > 100000)
        GTEST_SKIP() << "the system's queue is too long to fill here";

    QTemporaryDir root;
    const QString folder = root.path() + u'/';
    InotifyFileWatcher watcher;
    Reports reports(watcher);
    ASSERT_TRUE(watcher.Watch({folder}, false));
    // No event runs meanwhile: the queue fills past its limit. Each file has its own name, as
    // the system folds a repeat of the last event into it.
    for (int i = 0; i < queueLimit + 100; ++i) {
        const QByteArray path = QFile::encodeName(folder + QString::number(i) + QStringLiteral(".txt"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(WaitFor([&] { return !reports.notices.isEmpty(); }));
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.notices.size(), 1);
    EXPECT_TRUE(reports.written.contains(folder + QStringLiteral("0.txt"))) << "what fitted is reported";
    // Watching goes on after the loss.
    reports.written.clear();
    Write(folder + QStringLiteral("after.txt"), "after");
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{folder + QStringLiteral("after.txt")});
}

TEST(InotifyFileWatcher, NothingToWatchIsRefused)
{
    QTemporaryDir root;
    InotifyFileWatcher watcher;
    EXPECT_FALSE(watcher.Watch({root.path() + QStringLiteral("/missing/")}, true));
    EXPECT_FALSE(watcher.IsWatching());
    const QString file = root.path() + QStringLiteral("/file.txt");
    Write(file, "x");
    EXPECT_FALSE(watcher.Watch({file}, false)) << "only folders are watched";
}

// "mkdir D && echo x > D/f.txt": the file is written before the new folder's watch is added,
// so no event of it ever comes; the watcher takes what the folder holds once watched.
TEST(InotifyFileWatcher, FilesAlreadyInANewFolderAreReportedOnce)
{
    QTemporaryDir root;
    const QString folder = root.path() + u'/';
    InotifyFileWatcher watcher;
    Reports reports(watcher);
    const auto skipHidden = [](const QString& path) { return QDir(path).dirName().startsWith(u'.'); };
    ASSERT_TRUE(watcher.Watch({folder}, true, skipHidden));

    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        // Made and written with no event run between: the watch of each new folder comes later.
        const QString top = folder + QStringLiteral("new%1/").arg(i);
        ASSERT_TRUE(QDir().mkdir(top));
        Write(top + QStringLiteral("f.txt"), "flat");
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("a/b")));
        Write(top + QStringLiteral("a/b/deep.txt"), "deep");
        expected << top + QStringLiteral("f.txt") << top + QStringLiteral("a/b/deep.txt");
        // Only regular files are taken, and nothing in a folder the watch leaves out.
        ASSERT_EQ(::mkfifo(Raw(top + QStringLiteral("pipe.txt")).constData(), 0600), 0);
        ASSERT_EQ(::symlink(Raw(top + QStringLiteral("f.txt")).constData(), Raw(top + QStringLiteral("link.txt")).constData()),
                  0);
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral(".hidden")));
        Write(top + QStringLiteral(".hidden/secret.txt"), "hidden");
    }
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(Sorted(reports.written), Sorted(expected)) << reports.written.join(u'|').toStdString();

    // A file still open when the scan takes it: its close after the same write is no second
    // report, a later save is.
    reports.written.clear();
    const QString late = folder + QStringLiteral("late/");
    ASSERT_TRUE(QDir().mkdir(late));
    const QString open = late + QStringLiteral("open.txt");
    {
        QFile file(open);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("whole");
        file.flush();
        ASSERT_TRUE(WaitFor([&] { return reports.written.contains(open); }));
    }
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, QStringList{open}) << reports.written.join(u'|').toStdString();
    Write(open, "saved again");
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_EQ(reports.written, (QStringList{open, open})) << reports.written.join(u'|').toStdString();
    EXPECT_TRUE(reports.notices.isEmpty());
}

// A hard link is a new name for a file that is complete: only its creation is seen.
TEST(InotifyFileWatcher, HardLinkIsReportedWhenMadeButNoSymbolicLinkOrPipe)
{
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "with subfolders" : "one folder");
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        const QString folder = root.path() + u'/';
        const QString original = elsewhere.path() + QStringLiteral("/original.txt");
        Write(original, "linked");
        InotifyFileWatcher watcher;
        Reports reports(watcher);
        ASSERT_TRUE(watcher.Watch({folder}, recursive));

        const QString hard = folder + QStringLiteral("hard.txt");
        ASSERT_EQ(::link(Raw(original).constData(), Raw(hard).constData()), 0);
        ASSERT_EQ(::symlink(Raw(original).constData(), Raw(folder + QStringLiteral("soft.txt")).constData()), 0);
        ASSERT_EQ(::mkfifo(Raw(folder + QStringLiteral("pipe.txt")).constData(), 0600), 0);
        // A file just made has one link and is still being written: it waits for its close.
        const QString open = folder + QStringLiteral("open.txt");
        const int fd = ::open(Raw(open).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(reports.Sync(folder));
        EXPECT_EQ(reports.written, QStringList{hard}) << reports.written.join(u'|').toStdString();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        ASSERT_TRUE(reports.Sync(folder));
        EXPECT_EQ(reports.written, (QStringList{hard, open})) << reports.written.join(u'|').toStdString();
        EXPECT_TRUE(reports.notices.isEmpty());
    }
}

TEST(InotifyFileWatcher, FolderThatCannotBeWatchedGivesOneNotice)
{
    QTemporaryDir root;
    const QString real = root.path() + QStringLiteral("/real/");
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = root.path() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(Raw(real).constData(), Raw(link).constData()), 0);
    const QString missing = root.path() + QStringLiteral("/missing/");

    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "with subfolders" : "one folder");
        InotifyFileWatcher watcher;
        Reports reports(watcher);
        ASSERT_TRUE(watcher.Watch({link + u'/', missing, real}, recursive));
        EXPECT_FALSE(watcher.IsWatched(link + u'/')) << "a link given as a folder is not followed";
        EXPECT_TRUE(watcher.IsWatched(real));
        ASSERT_EQ(reports.notices.size(), 1) << reports.notices.join(u'|').toStdString();
        EXPECT_TRUE(reports.notices.at(0).contains(link)) << reports.notices.at(0).toStdString();
        EXPECT_TRUE(reports.notices.at(0).contains(QDir::cleanPath(missing))) << reports.notices.at(0).toStdString();
    }
}

// A name that is not UTF-8 cannot become text: it is reported apart, with its folder exact.
TEST(InotifyFileWatcher, NameThatIsNotUtf8IsReportedApart)
{
    QTemporaryDir root;
    const QString folder = root.path() + u'/';
    InotifyFileWatcher watcher;
    Reports reports(watcher);
    ASSERT_TRUE(watcher.Watch({folder}, true));
    const auto writeRaw = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    };
    writeRaw(Raw(folder) + "bad-\xff\xfe.txt");
    // In a folder just made, found by its scan.
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("fresh")));
    writeRaw(Raw(folder) + "fresh/\xc3(.txt");
    ASSERT_TRUE(reports.Sync(folder));
    EXPECT_TRUE(reports.written.isEmpty()) << reports.written.join(u'|').toStdString();
    EXPECT_EQ(Sorted(reports.undecodable),
              Sorted({folder + QFile::decodeName("bad-\xff\xfe.txt"), folder + QFile::decodeName("fresh/\xc3(.txt")}))
        << reports.undecodable.join(u'|').toStdString();
}

} // namespace
