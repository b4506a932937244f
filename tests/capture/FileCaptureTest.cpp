#include "capture/CaptureTestSupport.h"

#include "capture/FileVersions.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "store/AttachmentArchives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// Capture of files and folders from "places" outside the app home.
struct FileHarness : WatcherHarness {
    QTemporaryDir places;

    FileHarness()
    {
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        QDir().mkpath(folders.dataFolder);
    }

    QString Place(const QString& relative) const { return places.path() + u'/' + relative; }

    QString Write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = Place(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file of that many bytes without writing them (holes).
    QString Sparse(const QString& relative, qint64 bytes) const
    {
        const QString path = Write(relative, {});
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), bytes), 0);
        return path;
    }

    bool Capture(const QString& path) { return watcher->Files().CaptureFileOrFolder(path, false); }

    QString Stored(const QString& name) const { return folders.workingFolder + name; }

    static QByteArray Read(const QString& path)
    {
        QByteArray bytes;
        ReadWholeFile(path, &bytes);
        return bytes;
    }

    const ClipboardItem* ByCaption(const QString& caption) const
    {
        for (const ClipboardItem& item : table.Rows()) {
            if (item.Caption == caption)
                return &item;
        }
        return nullptr;
    }
};

QString Dir(const QString& path)
{
    return QFileInfo(path).absolutePath() + u'/';
}

} // namespace

TEST(FileCapture, NewFileAndFolderAreCopiedAndRecorded)
{
    FileHarness h;
    const QString file = h.Write(QStringLiteral("A/notes one.txt"), "first notes");
    h.Write(QStringLiteral("tree/sub/deeper/ü.txt"), "inner");
    ASSERT_TRUE(h.Capture(file));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("tree"))));

    const ClipboardItem* fileItem = h.ByCaption(QStringLiteral("notes one.txt"));
    ASSERT_NE(fileItem, nullptr);
    EXPECT_EQ(fileItem->TheContent, file);
    EXPECT_EQ(fileItem->CopiedFrom, Dir(file));
    EXPECT_EQ(fileItem->ContentType, ContentTypes::File) << "no icon service: the document picture";
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("notes one.txt"))), QByteArray("first notes"));

    const ClipboardItem* folderItem = h.ByCaption(QStringLiteral("tree"));
    ASSERT_NE(folderItem, nullptr);
    EXPECT_EQ(folderItem->ContentType, ContentTypes::Folder);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("tree/sub/deeper/ü.txt"))), QByteArray("inner"));
    EXPECT_EQ(h.table.CurrentRow(), h.table.RowCount() - 1) << "the new item is current";
}

TEST(FileCapture, SwitchesAndLimitsWithRounding)
{
    struct Case {
        const char* name;
        bool copyFiles;
        bool copyFolders;
        qint64 fileLimit;
        qint64 folderLimit;
        qint64 bytes; // of the one file, alone or in a folder
        bool asFolder;
        bool kept;
    };
    const Case cases[] = {
        {"file of 100.4 KB under a 100 KB limit", true, true, 100, 0, 102809, false, true},
        {"file of 100.6 KB over a 100 KB limit", true, true, 100, 0, 103014, false, false},
        {"folder of 100.4 KB under a 100 KB limit", true, true, 0, 100, 102809, true, true},
        {"folder of 100.6 KB over a 100 KB limit", true, true, 0, 100, 103014, true, false},
        {"files switched off", false, true, 0, 0, 10, false, false},
        {"folders switched off", true, false, 0, 0, 10, true, false},
        {"files off leaves folders", false, true, 0, 0, 10, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetBool(SettingKeys::CopyFiles, c.copyFiles);
        h.settings.SetBool(SettingKeys::CopyFolders, c.copyFolders);
        h.settings.SetInteger(SettingKeys::FileSize, c.fileLimit);
        h.settings.SetInteger(SettingKeys::FolderSize, c.folderLimit);
        const QString file = h.Write(QStringLiteral("box/data.bin"), QByteArray(c.bytes, 'x'));
        EXPECT_EQ(h.Capture(c.asFolder ? h.Place(QStringLiteral("box")) : file), c.kept);
        EXPECT_EQ(h.table.RowCount(), c.kept ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(h.Stored(c.asFolder ? QStringLiteral("box") : QStringLiteral("data.bin"))), c.kept);
        EXPECT_TRUE(h.dialogs.questions.isEmpty());
    }
}

TEST(FileCapture, SizeWarningAnswers)
{
    struct Case {
        const char* name;
        Dialogs::Answer answer;
        qint64 warnLimit;
        bool kept;
        qint64 limitsAfter;
    };
    const Case cases[] = {
        {"Yes keeps it", Dialogs::Answer::Yes, 10, true, 0},
        {"No sets 10 MB as the limit", Dialogs::Answer::No, 10, false, 10240},
        {"No with a 20 MB warning sets 20 MB", Dialogs::Answer::No, 20, false, 20480},
        {"Cancel keeps nothing and sets nothing", Dialogs::Answer::Cancel, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetInteger(SettingKeys::WarnLimit, c.warnLimit);
        const QString big = h.Sparse(QStringLiteral("big.iso"), (c.warnLimit + 2) * 1024 * 1024);
        h.dialogs.answers.push_back(c.answer);
        EXPECT_EQ(h.Capture(big), c.kept);
        ASSERT_EQ(h.dialogs.questions.size(), 1);
        EXPECT_TRUE(h.dialogs.questions.first().startsWith(
            QStringLiteral("big.iso: size is more than %1MB, keep anyway?\r\n").arg(c.warnLimit)));
        EXPECT_TRUE(h.dialogs.questions.first().endsWith(
            QStringLiteral("\r\nClicking \"Cancel\" will cancel the operation without setting a limit")));
        EXPECT_EQ(h.table.RowCount(), c.kept ? 1 : 0);
        EXPECT_EQ(h.settings.Integer(SettingKeys::FileSize), c.limitsAfter);
        EXPECT_EQ(h.settings.Integer(SettingKeys::FolderSize), c.limitsAfter);
        // The limit chosen with "No" is in the settings file too.
        const QStringList saved = LoadSettingsText(h.folders.dataFolder + QLatin1String(kSettingsFileName));
        EXPECT_EQ(saved.contains(QStringLiteral("FileSize=%1").arg(c.limitsAfter)), c.limitsAfter != 0);
    }
}

TEST(FileCapture, SetFileLimitMeansNoQuestionForFiles)
{
    FileHarness h;
    h.settings.SetInteger(SettingKeys::FileSize, 50'000);
    EXPECT_TRUE(h.Capture(h.Sparse(QStringLiteral("video.mkv"), 12 * 1024 * 1024)));
    EXPECT_TRUE(h.dialogs.questions.isEmpty());
    // A folder above the warning size still asks while its own limit is 0.
    h.Sparse(QStringLiteral("photos/raw.dng"), 11 * 1024 * 1024);
    h.dialogs.answers.push_back(Dialogs::Answer::Cancel);
    EXPECT_FALSE(h.Capture(h.Place(QStringLiteral("photos"))));
    EXPECT_EQ(h.dialogs.questions.size(), 1);
}

TEST(FileCapture, FiveGigabyteSizeIsReadInSixtyFourBits)
{
    FileHarness h;
    const QString huge = h.Sparse(QStringLiteral("disk.img"), 5LL * 1024 * 1024 * 1024);
    EXPECT_EQ(FileSizeKB(huge), 5'242'880);
    h.settings.SetInteger(SettingKeys::FileSize, 4 * 1024 * 1024);
    EXPECT_FALSE(h.Capture(huge)) << "5 GB is over a 4 GB limit, not 1 GB under it";
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("disk.img"))));
}

TEST(FileCapture, ProgramsOwnFoldersAreRefused)
{
    FileHarness h;
    QDir().mkpath(h.folders.versionsFolder);
    h.Write(QStringLiteral("x"), "x"); // the places exist
    QFile inWorking(h.Stored(QStringLiteral("loose.txt")));
    ASSERT_TRUE(inWorking.open(QIODevice::WriteOnly));
    inWorking.write("stored");
    inWorking.close();
    QDir().mkpath(h.Stored(QStringLiteral("stored folder")));

    const QString refused[] = {
        h.folders.workingFolder,
        h.folders.dataFolder,
        h.Stored(QStringLiteral("loose.txt")),      // would be copied onto itself
        h.Stored(QStringLiteral("stored folder")), // the same
        h.folders.appHome,                          // holds the working folder
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(h.Capture(path));
    }
    EXPECT_EQ(h.table.RowCount(), 0);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("loose.txt"))), QByteArray("stored"));
}

TEST(FileCapture, EqualNamesFromOtherPlacesGetNumbers)
{
    FileHarness h;
    const QString fromA = h.Write(QStringLiteral("A/report.docx"), "A's report");
    const QString fromB = h.Write(QStringLiteral("B/report.docx"), "B's report");
    const QString fromC = h.Write(QStringLiteral("C/Report.docx"), "C's report");
    ASSERT_TRUE(h.Capture(fromA));
    ASSERT_TRUE(h.Capture(fromB));
    ASSERT_TRUE(h.Capture(fromC));
    ASSERT_EQ(h.table.RowCount(), 3);

    const ClipboardItem* second = h.ByCaption(QStringLiteral("report1.docx"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->CopiedFrom, Dir(fromB));
    EXPECT_EQ(second->TheContent, Dir(fromB) + QStringLiteral("report1.docx"));
    // Names match items without regard to case; the number is free when the working folder has
    // no file of that exact name.
    EXPECT_NE(h.ByCaption(QStringLiteral("Report1.docx")), nullptr);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report.docx"))), QByteArray("A's report"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report1.docx"))), QByteArray("B's report"));

    // B's file again refreshes its numbered copy; no row is added.
    h.Write(QStringLiteral("B/report.docx"), "B's report, revised");
    ASSERT_TRUE(h.Capture(fromB));
    EXPECT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("report1.docx"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report1.docx"))), QByteArray("B's report, revised"));

    // Folders of equal names from a second place get new numbers each time.
    h.Write(QStringLiteral("A/photos/a.jpg"), "a");
    h.Write(QStringLiteral("B/photos/b.jpg"), "b");
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/photos"))));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("B/photos"))));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("B/photos"))));
    EXPECT_NE(h.ByCaption(QStringLiteral("photos1")), nullptr);
    EXPECT_NE(h.ByCaption(QStringLiteral("photos2")), nullptr);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("photos2/b.jpg"))), QByteArray("b"));
}

TEST(FileCapture, VersionRotation)
{
    for (const int keep : {1, 3}) {
        SCOPED_TRACE(keep);
        FileHarness h;
        h.settings.SetInteger(SettingKeys::FileVersionsToKeep, keep);
        const QString path = h.Write(QStringLiteral("doc/plan.txt"), "v1");
        ASSERT_TRUE(h.Capture(path));
        for (const char* content : {"v2", "v3", "v4"}) {
            h.Write(QStringLiteral("doc/plan.txt"), content);
            ASSERT_TRUE(h.Capture(path));
        }
        EXPECT_EQ(h.table.RowCount(), 1);
        EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("plan.txt"))), QByteArray("v4"));
        const QStringList versions = ListVersions(h.folders.versionsFolder, QStringLiteral("plan.txt"));
        if (keep == 1) {
            EXPECT_TRUE(versions.isEmpty());
        } else {
            EXPECT_EQ(versions, (QStringList{QStringLiteral("0;plan.txt"), QStringLiteral("1;plan.txt")}));
            EXPECT_EQ(FileHarness::Read(h.folders.versionsFolder + QStringLiteral("0;plan.txt")), QByteArray("v3"));
            EXPECT_EQ(FileHarness::Read(h.folders.versionsFolder + QStringLiteral("1;plan.txt")), QByteArray("v2"));
        }
    }
}

TEST(FileCapture, VersionsAreFoundByTheirLiteralName)
{
    QTemporaryDir folder;
    for (const char* name : {"0;a*.txt", "0;ab.txt", "1;ab.txt", "0;x;ab.txt", "x;ab.txt", "0;ab.txt.bak", "2;ab.txt"}) {
        QFile file(folder.path() + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ListVersions(folder.path(), QStringLiteral("ab.txt")),
              (QStringList{QStringLiteral("0;ab.txt"), QStringLiteral("1;ab.txt"), QStringLiteral("2;ab.txt")}));
    EXPECT_EQ(ListVersions(folder.path(), QStringLiteral("a*.txt")), QStringList{QStringLiteral("0;a*.txt")});
    EXPECT_EQ(ListVersions(folder.path(), QStringLiteral("?b.txt")), QStringList{});

    // Rotating a*.txt leaves ab.txt's versions alone.
    QFile current(folder.path() + QStringLiteral("/current"));
    ASSERT_TRUE(current.open(QIODevice::WriteOnly));
    current.close();
    ASSERT_TRUE(RotateVersions(folder.path(), QStringLiteral("a*.txt"), current.fileName(), 1));
    EXPECT_EQ(ListVersions(folder.path(), QStringLiteral("ab.txt")).size(), 3);
    EXPECT_TRUE(ListVersions(folder.path(), QStringLiteral("a*.txt")).isEmpty());
}

TEST(FileCapture, ZippedStorageKeepsOnlyArchivesUpToDate)
{
    FileHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 2);
    const QString file = h.Write(QStringLiteral("A/budget.ods"), "old sums");
    h.Write(QStringLiteral("A/album/cover.png"), "cover");
    ASSERT_TRUE(h.Capture(file));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/album"))));
    EXPECT_TRUE(QFileInfo::exists(h.Stored(QStringLiteral("budget.ods-File.zip"))));
    EXPECT_TRUE(QFileInfo::exists(h.Stored(QStringLiteral("album-Folder.zip"))));
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("budget.ods"))));
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("album"))));

    h.Write(QStringLiteral("A/budget.ods"), "new sums");
    h.Write(QStringLiteral("A/album/back.png"), "back");
    ASSERT_TRUE(h.Capture(file));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/album"))));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("budget.ods")))) << "no plain copy beside the archive";
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("album"))));
    EXPECT_EQ(FileHarness::Read(h.folders.versionsFolder + QStringLiteral("0;budget.ods")), QByteArray("old sums"));

    QTemporaryDir out;
    ASSERT_TRUE(UnpackArchive(h.Stored(QStringLiteral("budget.ods-File.zip")), out.path()));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/budget.ods")), QByteArray("new sums"));
    ASSERT_TRUE(UnpackArchive(h.Stored(QStringLiteral("album-Folder.zip")), out.path() + QStringLiteral("/album")));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/album/back.png")), QByteArray("back"));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/album/cover.png")), QByteArray("cover"));

    // Another place's file of that name takes the first free archive number.
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("B/budget.ods"), "B")));
    EXPECT_TRUE(QFileInfo::exists(h.Stored(QStringLiteral("budget1.ods-File.zip"))));
}

TEST(FileCapture, LinksAreCopiedAsLinksAndCyclesEnd)
{
    FileHarness h;
    h.Write(QStringLiteral("loop/real.txt"), "real");
    const QString loop = h.Place(QStringLiteral("loop"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop + QStringLiteral("/again")).constData()), 0);
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(loop + QStringLiteral("/outside")).constData()), 0);

    ASSERT_TRUE(h.Capture(loop));
    const QString stored = h.Stored(QStringLiteral("loop"));
    EXPECT_EQ(QFileInfo(stored + QStringLiteral("/again")).symLinkTarget(), QFileInfo(loop).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(stored + QStringLiteral("/outside")).isSymLink());
    EXPECT_EQ(FileHarness::Read(stored + QStringLiteral("/real.txt")), QByteArray("real"));

    // Deleting the item removes the links, never what they point to.
    ASSERT_TRUE(DeleteItemFiles(ContentTypes::Folder, QStringLiteral("loop"), h.folders.workingFolder, false));
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_EQ(FileHarness::Read(loop + QStringLiteral("/real.txt")), QByteArray("real"));
}

TEST(FileCapture, OwnCopyOfAKnownFileIsLeftAlone)
{
    FileHarness h;
    const QString path = h.Write(QStringLiteral("A/todo.txt"), "one");
    ASSERT_TRUE(h.Capture(path));
    h.Write(QStringLiteral("A/todo.txt"), "two");
    EXPECT_TRUE(h.watcher->Files().CaptureFileOrFolder(path, true));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("todo.txt"))), QByteArray("one"));
    EXPECT_FALSE(h.Capture(h.Place(QStringLiteral("A/missing.txt"))));
}
