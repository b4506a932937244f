/*
 * Exercises the file helpers on real files in temporary folders: sizes, clearing, content checks,
 * whole-file writes, path containment, copies and renames. Much of it guards one rule, that a
 * symbolic link is handled as the link and not as what it points to. The copy tests add the
 * permission bits, which are either kept or cut down to the owner's. Most tests build a small tree
 * with WriteBytes and MakeLink, call a helper and then look at what is on disk. The full-disk test
 * needs a small tmpfs and is skipped where none can be mounted.
 */
#include "common/FileUtils.h"
#include "common/TmpfsMount.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Creates missing parent folders first, so tests can name deep paths directly. A failed assertion
// leaves this helper but not the calling test. The file is flushed and closed when it goes out of
// scope, so the bytes are on disk for the caller.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The target comes first, as in symlink itself, and is stored as given without being checked. The
// parent folder of the link must already exist.
void MakeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

TEST(FileUtils, FileSizeKBRoundsHalvesToEven)
{
    QTemporaryDir dir;
    struct Case {
        qsizetype bytes;
        std::int64_t kb;
    };
    // A half goes to the even neighbour: 512 bytes are 0.5 KB and give 0, 1536 are 1.5 and give 2,
    // 2560 are 2.5 and give 2 again. One byte above the half, as in 513 or 2561, rounds up.
    const Case cases[] = {{0, 0}, {511, 0}, {512, 0}, {513, 1}, {1024, 1}, {1536, 2}, {2560, 2}, {2561, 3}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(c.bytes));
        WriteBytes(path, QByteArray(c.bytes, 'x'));
        EXPECT_EQ(FileSizeKB(path), c.kb) << c.bytes << " bytes";
    }
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(FileSizeKB(dir.filePath(QStringLiteral("missing"))), -1);
}

TEST(FileUtils, SizesNeverFollowSymbolicLinks)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("outside/big"));
    WriteBytes(big, QByteArray(100 * 1024, 'x'));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    WriteBytes(folder + QStringLiteral("/a"), QByteArray(3 * 1024, 'a'));
    WriteBytes(folder + QStringLiteral("/sub/b"), QByteArray(2 * 1024, 'b'));
    MakeLink(big, folder + QStringLiteral("/link-to-big"));
    MakeLink(dir.filePath(QStringLiteral("outside")), folder + QStringLiteral("/link-to-outside"));
    // This link leads back to the folder that holds it, so a walk that followed links would go
    // round in a circle.
    MakeLink(folder, folder + QStringLiteral("/sub/loop"));

    EXPECT_EQ(FileSizeKB(folder + QStringLiteral("/link-to-big")), 0); // the link's own few bytes
    // 3 KB in a and 2 KB in sub/b make 5. Following either outside link would add the 100 KB of
    // big.
    EXPECT_EQ(FolderSizeKB(folder, 0), 5);
}

TEST(FileUtils, FolderSizeStopsOnceOverTheLimit)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10; ++i)
        WriteBytes(dir.filePath(QStringLiteral("f%1").arg(i)), QByteArray(1024, 'x'));
    // A limit of 0 means no limit, so all ten files of 1 KB are counted.
    EXPECT_EQ(FolderSizeKB(dir.path(), 0), 10);
    // Past the limit the walk gives up, so the result is a partial sum that tells no more than
    // that the folder is larger than 3 KB. The exact value is left open and the test asks for a
    // range.
    const std::int64_t limited = FolderSizeKB(dir.path(), 3);
    EXPECT_GT(limited, 3);
    EXPECT_LT(limited, 10);
}

TEST(FileUtils, ClearFolderDeletesContentsButNotWhatLinksPointTo)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside/keep.txt"));
    WriteBytes(outside, "keep");
    const QString folder = dir.filePath(QStringLiteral("folder"));
    WriteBytes(folder + QStringLiteral("/a.txt"), "a");
    WriteBytes(folder + QStringLiteral("/.hidden"), "h");
    WriteBytes(folder + QStringLiteral("/sub/deeper/b.txt"), "b");
    MakeLink(dir.filePath(QStringLiteral("outside")), folder + QStringLiteral("/sub/link-to-outside"));

    ASSERT_TRUE(ClearFolder(folder, false));
    EXPECT_TRUE(QDir(folder).exists());
    // Hidden and System are in the filter so that a leftover dot file or a dangling link would
    // show up, which a plain listing leaves out.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(outside));

    // The folder gets a file again so that the second call has to delete contents and folder
    // together.
    WriteBytes(folder + QStringLiteral("/c.txt"), "c");
    ASSERT_TRUE(ClearFolder(folder, true));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(ClearFolder(folder, true)) << "a missing folder is nothing to clear";
}

TEST(FileUtils, IsTextFileLooksAtTheFirstThousandBytes)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool text;
    };
    // Tab, carriage return and line feed pass as text, while NUL and backspace do not. In
    // late-binary the NUL is byte 1001, just behind the part that is looked at. The array with a
    // NUL inside needs its explicit length, or it would end at that NUL.
    const Case cases[] = {
        {"plain", "hello\tworld\r\n", true},
        {"empty", QByteArray(), true},
        {"nul", QByteArray("ab\0cd", 5), false},
        {"control8", QByteArray("ab\x08", 3), false},
        {"late-binary", QByteArray(1000, 'a') + QByteArray(1, '\0'), true},
        {"utf8", QByteArray("Grüße €"), true},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(IsTextFile(path), c.text) << c.name;
    }
    EXPECT_FALSE(IsTextFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileUtils, SameFileContentComparesLengthAndBytes)
{
    QTemporaryDir dir;
    const QByteArray big(200000, 'q');
    QByteArray bigChanged = big;
    // The difference lies far into the file and the length stays equal, so a comparison of sizes
    // or of a first block alone would miss it.
    bigChanged[150000] = 'r';
    struct Case {
        const char* name;
        QByteArray a;
        QByteArray b;
        bool same;
    };
    const Case cases[] = {
        {"equal", "abc", "abc", true},
        {"both-empty", QByteArray(), QByteArray(), true},
        {"longer", "abc", "abcd", false},
        {"one-byte-differs-late", big, bigChanged, false},
        {"equal-big", big, big, true},
    };
    for (const Case& c : cases) {
        const QString a = dir.filePath(QStringLiteral("%1-a").arg(QLatin1String(c.name)));
        const QString b = dir.filePath(QStringLiteral("%1-b").arg(QLatin1String(c.name)));
        WriteBytes(a, c.a);
        WriteBytes(b, c.b);
        EXPECT_EQ(SameFileContent(a, b), c.same) << c.name;
    }
    // The first file is left over from the loop above and exists, so it is the missing second one
    // that makes the answer false.
    EXPECT_FALSE(SameFileContent(dir.filePath(QStringLiteral("equal-a")), dir.filePath(QStringLiteral("none"))));
}

TEST(FileUtils, AtomicWriteReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.stm"));
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray(5000, 'o')));
    // The second text is much shorter on purpose: overwriting in place without truncating would
    // leave 4997 old bytes behind it.
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    QByteArray read;
    ASSERT_TRUE(ReadWholeFile(path, &read));
    EXPECT_EQ(read, QByteArray("new"));
    QString error;
    // Missing parent folders are not created; the write fails and fills in the error.
    EXPECT_FALSE(WriteFileAtomically(dir.filePath(QStringLiteral("no/such/folder/x")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileUtils, AFullDiskIsNamedAsSuch)
{
    QTemporaryDir dir;
    // A disk of 64 KB makes the failure real and repeatable: the first small write fits, the later
    // one of 256 KB cannot.
    TmpfsMount disk(dir.filePath(QStringLiteral("small")), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const QString path = dir.filePath(QStringLiteral("small/data.stm"));
    ASSERT_TRUE(WriteFileAtomically(path, "kept"));
    QString error;
    EXPECT_FALSE(WriteFileAtomically(path, QByteArray(256 * 1024, 'x'), &error));
    // The expected words come from strerror too, so the check holds in whatever language the
    // system reports its errors.
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
    QByteArray read;
    // The failed write must leave the earlier contents whole, so a new text may not touch the old
    // file before it is complete.
    ASSERT_TRUE(ReadWholeFile(path, &read));
    EXPECT_EQ(read, QByteArray("kept"));
}

namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed read
// the test goes on with whatever bytes there are, and the message names the path.
QByteArray ReadBytes(const QString& path)
{
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path.toStdString();
    return bytes;
}

} // namespace

TEST(FileUtils, InsideIsDecidedWithTheFoldersLinksResolved)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/data/sub"));
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    MakeLink(home, dir.filePath(QStringLiteral("t")));
    // This link sits outside home but points into it, which separates asking about the link from
    // asking about a path below it.
    MakeLink(home + QStringLiteral("/data"), dir.filePath(QStringLiteral("elsewhere/to-data")));
    const QString data = home + QStringLiteral("/data/");
    struct Case {
        const char* name;
        QString path;
        QString folder;
        bool inside;
    };
    // Links in the folders leading to a path are resolved, but not the last name itself. So
    // elsewhere/to-data counts as an entry of elsewhere and is outside, while elsewhere/to-data/x
    // becomes home/data/x and is inside, though no x exists. The comparison goes by whole names,
    // or home/database would pass as lying in home/data.
    const Case cases[] = {
        {"the folder itself", home + QStringLiteral("/data"), data, true},
        {"below it", home + QStringLiteral("/data/sub/x.txt"), data, true},
        {"through a link to a folder above", dir.filePath(QStringLiteral("t/data")), data, true},
        {"deep through a link", dir.filePath(QStringLiteral("t/data/sub/x.txt")), data, true},
        {"folder given through a link", home + QStringLiteral("/data/sub"), dir.filePath(QStringLiteral("t/data")), true},
        {"with .. in the path", dir.filePath(QStringLiteral("elsewhere/../home/data/x")), data, true},
        {"a link itself is the link", dir.filePath(QStringLiteral("elsewhere/to-data")), data, false},
        {"below that link", dir.filePath(QStringLiteral("elsewhere/to-data/x")), data, true},
        {"a name that only starts alike", home + QStringLiteral("/database"), data, false},
        {"the folder above", home, data, false},
        {"elsewhere", dir.filePath(QStringLiteral("elsewhere/x")), data, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameOrInsideResolved(c.path, c.folder), c.inside) << c.name;
}

TEST(FileUtils, PrivateCopiesAreTheUsersAlone)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    WriteBytes(source + QStringLiteral("/a.txt"), "a");
    WriteBytes(source + QStringLiteral("/sub/b.sh"), "b");
    // The modes are set explicitly because those of newly made files depend on the umask the test
    // runs under.
    ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/a.txt")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/sub/b.sh")).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/sub")).constData(), 0755), 0);

    const QString kept = dir.filePath(QStringLiteral("kept"));
    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(CopyFolderNoFollow(source, kept));
    ASSERT_TRUE(CopyFolderNoFollow(source, own, nullptr, CopyMode::Private));
    EXPECT_EQ(ModeOf(kept + QStringLiteral("/a.txt")), 0644) << "an ordinary copy keeps the source's";
    EXPECT_EQ(ModeOf(kept + QStringLiteral("/sub/b.sh")), 0755);
    // A private copy does not start from the source's mode: folders get 0700 and files 0600, so
    // even the script b.sh loses its execute bit.
    EXPECT_EQ(ModeOf(own), 0700);
    EXPECT_EQ(ModeOf(own + QStringLiteral("/sub")), 0700);
    EXPECT_EQ(ModeOf(own + QStringLiteral("/a.txt")), 0600);
    EXPECT_EQ(ModeOf(own + QStringLiteral("/sub/b.sh")), 0600);
    EXPECT_EQ(ReadBytes(own + QStringLiteral("/sub/b.sh")), QByteArray("b"));

    // Over a file that stood there with wider permissions.
    const QString target = dir.filePath(QStringLiteral("over.txt"));
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    // Writing into the existing file would keep its 0666, so the mode has to be narrowed for a
    // target that is already there.
    ASSERT_TRUE(CopyFileNoFollow(source + QStringLiteral("/a.txt"), target, nullptr, CopyMode::Private));
    EXPECT_EQ(ModeOf(target), 0600);

    const QString written = dir.filePath(QStringLiteral("written.png"));
    // The last argument asks for a file that its owner alone can use.
    ASSERT_TRUE(WriteFileAtomically(written, "png", nullptr, true));
    EXPECT_EQ(ModeOf(written), 0600);
}

// A copy keeps the read, write and execute bits of what it copies, though the program runs with
// umask 077; set-id and sticky bits are dropped. Read-only folders and files are copied whole,
// copied over again (as a refresh of a stored copy does) and cleared away.
TEST(FileUtils, CopiesKeepThePermissionBitsWhateverTheProgramsUmask)
{
    // Set before the first file is made, so the copy also runs under the narrow mask and cannot
    // get 0644 or 0755 by merely creating files.
    const ProgramUmask umask;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("site"));
    struct Entry {
        const char* path; // below the source; "" for the folder itself
        int mode;
        int copied;
    };
    // Contents stand before the folder that holds them, and the source itself comes last. The loop
    // below sets each mode at once, and after 0555 on locked an ordinary user could no longer
    // create readonly.txt in it.
    const Entry entries[] = {
        {"page.html", 0644, 0644},
        {"run.sh", 04755, 0755},
        {"group.sh", 02750, 0750},
        {"locked/readonly.txt", 0444, 0444},
        {"locked", 0555, 0555},
        {"drop", 01777, 0777},
        {"sealed", 0, 0}, // not even its owner may look inside
        {"", 02755, 0755},
    };
    // These two folders hold no file, so WriteBytes would not create them on the way.
    for (const char* folder : {"drop", "sealed"})
        QDir().mkpath(source + u'/' + QLatin1String(folder));
    for (const Entry& e : entries) {
        const QString path = source + u'/' + QLatin1String(e.path);
        if (QLatin1String(e.path).contains(u'.')) // a file; the rest are folders
            WriteBytes(path, e.path);
        ASSERT_TRUE(SetMode(path, e.mode)) << e.path;
    }

    const QString copy = dir.filePath(QStringLiteral("copy"));
    // The second round meets the read-only results of the first: a folder with 0555 and a file
    // with 0444. A copy that simply opened the target for writing would fail there for an ordinary
    // user.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "a new copy" : "copied over the first");
        QString error;
        ASSERT_TRUE(CopyFolderNoFollow(source, copy, &error)) << error.toStdString();
        for (const Entry& e : entries)
            EXPECT_EQ(ModeOf(copy + u'/' + QLatin1String(e.path)), e.copied) << e.path;
        // The file's contents are its own relative path, as written by the loop above.
        EXPECT_EQ(ReadBytes(copy + QStringLiteral("/locked/readonly.txt")), QByteArray("locked/readonly.txt"));
    }
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    ASSERT_TRUE(CopyFileNoFollow(source + QStringLiteral("/run.sh"), script));
    EXPECT_EQ(ModeOf(script), 0755);

    QString error;
    // Clearing has to get past the copied folders with modes 0555 and 0, which as they stand do
    // not let their owner delete or list entries.
    EXPECT_TRUE(ClearFolder(copy, true, &error)) << error.toStdString();
    EXPECT_FALSE(ExistsNoFollow(copy));
    // The source's own folders are the user's; the test's folder must still go.
    for (const char* folder : {"", "locked", "sealed"})
        SetMode(source + u'/' + QLatin1String(folder), 0755);
}

TEST(FileUtils, PipesAndDevicesAreNeverOpenedForACopy)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for reading waits until somebody writes to it, and /dev/zero has no end, so a
    // copy that opened either would hang or fill the disk. The type has to be checked before that,
    // and no target may be left behind.
    for (const QString& source : {pipe, QStringLiteral("/dev/zero")}) {
        QString error;
        EXPECT_FALSE(CopyFileNoFollow(source, dir.filePath(QStringLiteral("copy")), &error)) << source.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
        EXPECT_FALSE(ExistsNoFollow(dir.filePath(QStringLiteral("copy"))));
    }
}

TEST(FileUtils, RenamesThatSwapOrNeverReplace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    WriteBytes(file, "file");
    WriteBytes(folder + QStringLiteral("/inside"), "inside");
    // The two names trade places in one step although one is a file and the other a folder, so
    // from here on the path called folder is the file and the other way round.
    ASSERT_TRUE(ExchangePaths(file, folder));
    EXPECT_EQ(ReadBytes(folder), QByteArray("file"));
    EXPECT_EQ(ReadBytes(file + QStringLiteral("/inside")), QByteArray("inside"));

    const QString other = dir.filePath(QStringLiteral("other"));
    WriteBytes(other, "other");
    QString error;
    // The target name is taken, so the rename must fail and leave both sides alone. The later
    // rename to fresh relies on other still being there.
    EXPECT_FALSE(RenameNoReplace(other, folder, &error));
    EXPECT_EQ(ReadBytes(folder), QByteArray("file")) << "nothing was replaced";
    EXPECT_FALSE(error.isEmpty());
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(RenameNoReplace(other, fresh));
    EXPECT_EQ(ReadBytes(fresh), QByteArray("other"));
    EXPECT_FALSE(ExistsNoFollow(other));

    // Returns a name that is free in the folder without creating anything under it, as the last
    // check shows.
    const QString scratch = FreeScratchPath(dir.path(), QStringLiteral(".zip"));
    EXPECT_TRUE(scratch.startsWith(dir.path() + QStringLiteral("/.tuckin-")));
    EXPECT_TRUE(scratch.endsWith(QLatin1String(".zip")));
    EXPECT_FALSE(ExistsNoFollow(scratch));
}
