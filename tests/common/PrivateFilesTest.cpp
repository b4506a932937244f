/*
 * Checks that what the program stores is closed to other users, and that folders belonging to the
 * user are left alone. WritePrivateFile and MakePrivateFolder give the right mode at creation,
 * while MakeTreePrivate closes what is already there without following links. For the app home and
 * the working folder, FoldersOpenToOthers lists the open ones and OpenFoldersNotice turns them
 * into a message. The notice remembers in a file in the app home what it has told, so its result
 * depends on earlier calls for the same home.
 */
#include "common/PrivateFiles.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/TmpfsMount.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {


// Turns an errno value into the system's own words, so expected messages match in whatever
// language the system uses.
QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class PrivateFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Ends with a slash, so tests append names to it directly.
        m_root = m_dir.path() + QStringLiteral("/");
    }

    // A file with the given bytes and mode, as an earlier version or another program left it.
    void Make(const QString& path, int mode, const QByteArray& bytes = "x") { MakeFileWithMode(path, mode, bytes); }

    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(PrivateFilesTest, WrittenFilesAreTheOwnersAloneWhateverTheOldModeWas)
{
    const QString fresh = m_root + QStringLiteral("fresh.stm");
    ASSERT_TRUE(WritePrivateFile(fresh, "new bytes"));
    EXPECT_EQ(ModeOf(fresh), 0600);

    // The old mode 0644 must not carry over to the replaced file, which a plain overwrite would
    // let happen.
    const QString old = m_root + QStringLiteral("old.stm");
    Make(old, 0644, "old bytes");
    ASSERT_TRUE(WritePrivateFile(old, "replaced"));
    EXPECT_EQ(ModeOf(old), 0600);
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(old, &bytes));
    EXPECT_EQ(bytes, "replaced");
    EXPECT_EQ(QDir(m_root).entryList(QDir::Files).size(), 2) << "no temporary file left";
}

TEST_F(PrivateFilesTest, FailuresNameTheSystemsReasonAndKeepTheOldFile)
{
    struct Case {
        const char* name;
        QString path;
        int error;
    };
    // Creates a folder under the very name the first case wants to write, so the write must fail
    // with EISDIR and may not remove the folder to make room.
    QDir().mkpath(m_root + QStringLiteral("settings.stm"));
    const Case cases[] = {
        {"a folder where the file should be", m_root + QStringLiteral("settings.stm"), EISDIR},
        {"a folder that does not exist", m_root + QStringLiteral("gone/store.stm"), ENOENT},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(WritePrivateFile(c.path, "bytes", &error)) << c.name;
        // The message has to begin with the path the caller asked for, not with the name of some
        // temporary file.
        EXPECT_TRUE(error.startsWith(c.path)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(Reason(c.error))) << c.name << ": " << error.toStdString();
    }
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("settings.stm")).isDir());
}

TEST_F(PrivateFilesTest, AFullOrReadOnlyDiskIsNamedAsSuch)
{
    TmpfsMount disk(m_root + QStringLiteral("disk"), 256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const QString path = disk.Folder() + QStringLiteral("/ClipboardContainer.stm");
    const QByteArray before("the rows saved before");
    // Saved while there is still room; each failed write below must leave exactly these bytes.
    ASSERT_TRUE(WritePrivateFile(path, before));

    struct Case {
        const char* name;
        std::function<bool()> fault;
        int error;
    };
    // The faults build on one another, so the order matters. The first leaves 16 KB free, too
    // little for the 64 KB written below; the second uses up the rest; the third makes the disk
    // read-only and has to come last, since nothing could be filled after it.
    const Case cases[] = {
        // The disk takes part of the file, then refuses: a short write, then the refusal.
        {"some room left", [&] { return disk.Fill(QStringLiteral("filler"), 16 * 1024); }, ENOSPC},
        {"no room at all", [&] { return disk.Fill(QStringLiteral("filler")); }, ENOSPC},
        {"read-only", [&] { return disk.SetReadOnly(true); }, EROFS},
    };
    const QByteArray large(64 * 1024, 'r');
    for (const Case& c : cases) {
        ASSERT_TRUE(c.fault()) << c.name;
        QString error;
        EXPECT_FALSE(WritePrivateFile(path, large, &error)) << c.name;
        EXPECT_TRUE(error.contains(Reason(c.error))) << c.name << ": " << error.toStdString();
        // A short write must be reported with its real cause and not as a file that is too large.
        EXPECT_FALSE(error.contains(Reason(EFBIG))) << c.name << ": " << error.toStdString();
        QByteArray kept;
        ASSERT_TRUE(ReadWholeFile(path, &kept));
        EXPECT_EQ(kept, before) << c.name;
    }
    ASSERT_TRUE(disk.SetReadOnly(false));
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files).size(), 2) << "no temporary file left";
}

TEST_F(PrivateFilesTest, NewFoldersAreClosedOldParentsStayAsTheyWere)
{
    // Missing parents are the user's, made as the user's umask says, not as the program's.
    const ProgramUmask umask(027);
    // QTemporaryDir makes its folder with 0700, so it is widened first; otherwise the later check
    // could not tell a parent left alone from one that was closed.
    ASSERT_TRUE(SetMode(m_dir.path(), 0755));
    const QString deep = m_root + QStringLiteral("users/someone/home/data");
    ASSERT_TRUE(MakePrivateFolder(deep));
    // Under umask 027 a new folder gets 0777 without those bits, which is 0750. The last folder of
    // the path alone is made with 0700.
    for (const char* level : {"users", "users/someone", "users/someone/home"})
        EXPECT_EQ(ModeOf(m_root + QLatin1String(level)), 0750) << level;
    EXPECT_EQ(ModeOf(deep), 0700);
    EXPECT_EQ(ModeOf(m_dir.path()), 0755);
    const QString temp = deep + QStringLiteral("/VellumkeepSettings/Temp");
    // The parent is made by a call of its own, because a parent created on the way would get the
    // umask's mode and not 0700.
    ASSERT_TRUE(MakePrivateFolder(deep + QStringLiteral("/VellumkeepSettings")));
    ASSERT_TRUE(MakePrivateFolder(temp));
    EXPECT_EQ(ModeOf(deep + QStringLiteral("/VellumkeepSettings")), 0700);
    EXPECT_EQ(ModeOf(temp), 0700);
    // Opened again by hand, as a user might do. Success here means that the folder exists, not
    // that it is closed.
    ASSERT_TRUE(SetMode(deep, 0755));
    EXPECT_TRUE(MakePrivateFolder(deep)) << "an existing folder is fine";
    EXPECT_EQ(ModeOf(deep), 0755) << "and keeps its mode";
    // A file under that name is no folder, so the call has to report failure.
    Make(m_root + QStringLiteral("file"), 0600);
    EXPECT_FALSE(MakePrivateFolder(m_root + QStringLiteral("file")));
}

TEST_F(PrivateFilesTest, TreeIsClosedWithoutFollowingLinks)
{
    const QString home = m_root + QStringLiteral("home/");
    const QString outside = m_root + QStringLiteral("outside/");
    Make(outside + QStringLiteral("shared.txt"), 0644);
    Make(outside + QStringLiteral("folder/inner.txt"), 0644);
    ASSERT_TRUE(SetMode(outside + QStringLiteral("folder"), 0755));

    Make(home + QStringLiteral("vendor.ini"), 0644);
    Make(home + QStringLiteral("data/VellumkeepSettings/ClipboardContainer.stm"), 0644);
    Make(home + QStringLiteral("data/VellumkeepSettings/Versions/0;notes.txt"), 0664);
    Make(home + QStringLiteral("data/tool.sh"), 0755);
    Make(home + QStringLiteral("data/read-only.txt"), 0444);
    // Set after the files are made and for every folder down to Versions, so the result does not
    // depend on the umask the test runs under.
    for (const char* folder : {"", "data", "data/VellumkeepSettings", "data/VellumkeepSettings/Versions"})
        ASSERT_TRUE(SetMode(home + QLatin1String(folder), 0755));
    // One link to a file and one to a folder: chmod follows links, so a walk that did not look for
    // them would change the modes outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("shared.txt"), home + QStringLiteral("data/link-to-file")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("folder"), home + QStringLiteral("data/link-to-folder")));

    EXPECT_TRUE(MakeTreePrivate(home));

    struct Expected {
        const char* path;
        int mode;
    };
    // Group and others lose their bits and the owner's stay as they are: 0664 becomes 0600, 0755
    // becomes 0700 and 0444 becomes 0400. Setting a fixed 0600 on files would break tool.sh and
    // make read-only.txt writable.
    const Expected inside[] = {
        {"", 0700},
        {"vendor.ini", 0600},
        {"data", 0700},
        {"data/VellumkeepSettings", 0700},
        {"data/VellumkeepSettings/ClipboardContainer.stm", 0600},
        {"data/VellumkeepSettings/Versions", 0700},
        {"data/VellumkeepSettings/Versions/0;notes.txt", 0600},
        {"data/tool.sh", 0700},      // its owner may still run it
        {"data/read-only.txt", 0400}, // nobody gains a permission
    };
    for (const Expected& e : inside)
        EXPECT_EQ(ModeOf(home + QLatin1String(e.path)), e.mode) << e.path;
    // What the links point to is not the program's.
    EXPECT_EQ(ModeOf(outside + QStringLiteral("shared.txt")), 0644);
    EXPECT_EQ(ModeOf(outside + QStringLiteral("folder")), 0755);
    EXPECT_EQ(ModeOf(outside + QStringLiteral("folder/inner.txt")), 0644);
    // The link itself must still be there and not have been replaced by a file.
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("data/link-to-file")).isSymLink());
}

TEST_F(PrivateFilesTest, TheHomeFolderAndItsParentsAreNeverWalked)
{
    const QString parent = m_root + QStringLiteral("users/");
    const QString home = parent + QStringLiteral("someone/");
    Make(home + QStringLiteral("public.txt"), 0644);
    ASSERT_TRUE(SetMode(home, 0755));
    ASSERT_TRUE(SetMode(parent, 0755));
    // HOME belongs to the whole process, so it is saved and put back once the calls are done. The
    // checks in between use EXPECT, which does not leave the test early, so the restoring line is
    // reached.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));

    // Both calls report success although they change nothing: a home folder, or one that contains
    // it, is passed over and is not an error. The modes checked at the end confirm it.
    for (const QString& folder : {parent, home})
        EXPECT_TRUE(MakeTreePrivate(folder)) << folder.toStdString();
    // A folder below the home folder is the program's to close.
    Make(home + QStringLiteral(".local/share/tuckin/vendor.ini"), 0644);
    EXPECT_TRUE(MakeTreePrivate(home + QStringLiteral(".local/share/tuckin")));
    qputenv("HOME", previousHome);

    EXPECT_EQ(ModeOf(parent), 0755);
    EXPECT_EQ(ModeOf(home), 0755);
    EXPECT_EQ(ModeOf(home + QStringLiteral("public.txt")), 0644);
    EXPECT_EQ(ModeOf(home + QStringLiteral(".local/share/tuckin/vendor.ini")), 0600);
}

TEST_F(PrivateFilesTest, OneLevelClosesTheFolderAndItsOwnEntriesOnly)
{
    const QString data = m_root + QStringLiteral("VellumkeepSettings/");
    Make(data + QStringLiteral("ClipboardContainer.stm"), 0644);
    Make(data + QStringLiteral("unziptoclip/handed-out.sh"), 0755);
    for (const char* folder : {"", "unziptoclip"})
        ASSERT_TRUE(SetMode(data + QLatin1String(folder), 0755));

    // With a depth of 1 the folder and its direct entries are closed, the subfolder included, but
    // the walk does not go down into it. So unziptoclip gets 0700 while the script inside keeps
    // 0755.
    EXPECT_TRUE(MakeTreePrivate(data, 1));
    EXPECT_EQ(ModeOf(data), 0700);
    EXPECT_EQ(ModeOf(data + QStringLiteral("ClipboardContainer.stm")), 0600);
    EXPECT_EQ(ModeOf(data + QStringLiteral("unziptoclip")), 0700);
    EXPECT_EQ(ModeOf(data + QStringLiteral("unziptoclip/handed-out.sh")), 0755) << "what the folder holds stays";
}

// The app home and the working folder keep their modes; the user hears of those that let others in.
TEST_F(PrivateFilesTest, FoldersOpenToOthersAreNamed)
{
    struct Case {
        const char* name;
        int home;
        int working;     // the working folder's mode
        bool outside;    // the working folder lies outside the app home
        bool homeNamed;
        bool workingNamed;
    };
    // Bits for the group or for others count as open, even 0711, which lets others pass through
    // but not list. A working folder inside a closed home is not named, because nobody else gets
    // past the home to reach it; the same 0755 is named once the home is open as well.
    const Case cases[] = {
        {"both closed", 0700, 0700, false, false, false},
        {"an open home", 0755, 0700, false, true, false},
        {"a home everybody may write, as /srv can be", 01777, 0755, false, true, true},
        {"a home open to its group", 0750, 0700, false, true, false},
        {"an open working folder inside a closed home", 0700, 0755, false, false, false},
        {"an open working folder elsewhere", 0700, 0711, true, false, true},
        {"a closed working folder elsewhere", 0755, 0700, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A fresh folder for each case, so what was told in an earlier case cannot silence this
        // one.
        const QString home = dir.path() + QStringLiteral("/home");
        AppFolders folders = AppFolders::ForHome(home);
        if (c.outside)
            folders.SetWorkingFolder(dir.path() + QStringLiteral("/elsewhere"));
        // The path is cleaned to match the form in which it is named later, since the comparison
        // below is by text.
        const QString working = QDir::cleanPath(folders.workingFolder);
        ASSERT_TRUE(QDir().mkpath(working));
        ASSERT_TRUE(QDir().mkpath(home));
        // The modes come after both mkpath calls, which create folders as the umask says.
        ASSERT_TRUE(SetMode(home, c.home));
        ASSERT_TRUE(SetMode(working, c.working));

        // The home comes before the working folder, because comparing the lists also compares
        // their order.
        QStringList expected;
        if (c.homeNamed)
            expected << home;
        if (c.workingNamed)
            expected << working;
        EXPECT_EQ(FoldersOpenToOthers(folders), expected);
        // The call has a lasting effect: it records the folders as told, which is why the same
        // call a few lines on must return nothing.
        const QString notice = OpenFoldersNotice(folders);
        EXPECT_EQ(notice.isEmpty(), expected.isEmpty()) << notice.toStdString();
        for (const QString& folder : expected)
            EXPECT_TRUE(notice.contains(folder)) << notice.toStdString();
        EXPECT_TRUE(OpenFoldersNotice(folders).isEmpty()) << "told once, not at every start";
    }
}

// The notice comes back for a folder that was not told before, and for one opened again after
// it was closed.
TEST_F(PrivateFilesTest, OpenFoldersAreToldAgainOnlyWhenNewlyOpen)
{
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    AppFolders folders = AppFolders::ForHome(home);
    folders.SetWorkingFolder(dir.path() + QStringLiteral("/elsewhere"));
    const QString working = QDir::cleanPath(folders.workingFolder);
    ASSERT_TRUE(QDir().mkpath(working));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(SetMode(home, 0755));
    ASSERT_TRUE(SetMode(working, 0700));
    EXPECT_TRUE(OpenFoldersNotice(folders).contains(home));
    // The record of what was told lies in the app home itself, which is open at this point, so the
    // file has to be closed to others on its own.
    EXPECT_EQ(ModeOf(home + QLatin1Char('/') + QLatin1String(kOpenFoldersToldName)), 0600);

    // The home has been told already and the working folder has not, so one newly open folder is
    // enough to bring the notice back. The call after it finds both recorded and stays silent.
    ASSERT_TRUE(SetMode(working, 0755));
    const QString both = OpenFoldersNotice(folders);
    EXPECT_TRUE(both.contains(working)) << both.toStdString();
    EXPECT_TRUE(OpenFoldersNotice(folders).isEmpty());

    // With both folders closed there is nothing to tell, but the call still matters: it drops the
    // record. Without it the old entry for the home would silence the next notice.
    ASSERT_TRUE(SetMode(home, 0700));
    ASSERT_TRUE(SetMode(working, 0700));
    EXPECT_TRUE(OpenFoldersNotice(folders).isEmpty());
    EXPECT_FALSE(QFile::exists(home + QLatin1Char('/') + QLatin1String(kOpenFoldersToldName)));
    // The home was told at the start of the test, so it is named here only because its record was
    // removed while it was closed.
    ASSERT_TRUE(SetMode(home, 0750));
    EXPECT_TRUE(OpenFoldersNotice(folders).contains(home)) << "open again after being closed";
}

} // namespace
