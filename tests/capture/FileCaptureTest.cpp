/*
 * Exercises how files and folders on the clipboard are copied into the working folder and recorded
 * as table items. A test builds sources in a temporary folder, runs them through the watcher's
 * capture call and then compares three things that must agree: the rows of the table, the names
 * and bytes in the working folder, and the older versions kept beside them. A capture has three
 * outcomes here: true when the item is kept, false when the source is refused, and a thrown
 * CaptureError when copying breaks off. Harness state is real files plus settings, so a setting
 * has to be changed before the capture it is meant to affect.
 */
#include "capture/CaptureTestSupport.h"

#include "capture/FileVersions.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "store/AttachmentArchives.h"
#include "support/FatFolder.h"
#include "support/FileModes.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <optional>
#include <unistd.h>

#include <zip.h>

namespace {

// Capture of files and folders from "places" outside the app home.
struct FileHarness : WatcherHarness {
    // Holds the sources. It is a temporary folder of its own, so captures from it are not taken
    // for the program's own files, which are refused.
    QTemporaryDir places;

    // The settings ask for the data folder through a lambda, so they see its value at the time of
    // the call, also after a test has moved the working folder. The lambda holds a pointer to this
    // harness and must not be called after the harness is gone.
    FileHarness()
    {
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        QDir().mkpath(folders.dataFolder);
    }

    // Builds a path only and creates nothing, so it also serves for sources that are meant to be
    // missing.
    QString Place(const QString& relative) const { return places.path() + u'/' + relative; }

    // Creates missing parent folders and replaces the content of an existing file, which is how
    // tests revise a source before capturing it again. An existing file keeps its permission bits.
    // The local QFile closes on return, so the bytes are written out before the caller gets the
    // path.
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
        // Write first leaves an empty file, then truncate stretches it to the wanted length. The
        // file reports its full size while taking up next to no disk space, so size limits can be
        // tried with gigabytes.
        const QString path = Write(relative, {});
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), bytes), 0);
        return path;
    }

    // The second argument tells whether the copy comes from the program itself. False stands for a
    // copy made by the user; the tests that need the other case call CaptureFileOrFolder directly
    // with true.
    bool Capture(const QString& path) { return watcher->Files().CaptureFileOrFolder(path, false); }

    // The name is appended without a separator, so workingFolder has to end in a slash. Names with
    // slashes in them reach into a stored folder.
    QString Stored(const QString& name) const { return folders.workingFolder + name; }

    // The result of ReadWholeFile is not passed on, so an empty return does not prove that a file
    // is there. Compare with content that is not empty, or check for the file separately.
    static QByteArray Read(const QString& path)
    {
        QByteArray bytes;
        ReadWholeFile(path, &bytes);
        return bytes;
    }

    // Compares exactly, letter case included, and returns the first match or null. The pointer
    // refers to a row, so look the item up again after a capture instead of keeping the pointer
    // across it.
    const ClipboardItem* ByCaption(const QString& caption) const
    {
        for (const ClipboardItem& item : table.Rows()) {
            if (item.Caption == caption)
                return &item;
        }
        return nullptr;
    }

    // Every name in the working folder, hidden ones too (a scratch copy left behind shows here).
    QStringList WorkingNames() const
    {
        // Without QDir::System, dangling links and special files such as pipes would not be listed
        // and could go unnoticed. Sorting by name lets two listings be compared directly. The data
        // subfolder lies in the working folder and is therefore part of the result.
        return QDir(folders.workingFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Lists whatever lies in the versions folder, whichever file it belongs to, while ListVersions
    // answers for one file name. An empty result thus means that no version of anything was made.
    QStringList VersionNames() const
    {
        return QDir(folders.versionsFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Gives the containing folder with a closing slash, the form in which CopiedFrom is compared:
// "/p/A/x.txt" becomes "/p/A/". A folder path without a closing slash gives its parent in the same
// way.
QString Dir(const QString& path)
{
    return QFileInfo(path).absolutePath() + u'/';
}

// A fatal assertion in a helper leaves only the helper, so after a failure here the test is marked
// as failed but still runs on without the link.
void MakeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

// Name -> bytes of every entry of an archive.
QMap<QString, QByteArray> ArchiveContent(const QString& archivePath)
{
    // Unpacks into a folder that vanishes on return, so the bytes are read into the map first.
    // Keys are paths relative to the archive's root, such as "sub/inner.txt". Only files are
    // collected, so an empty folder in an archive does not show.
    QTemporaryDir out;
    QMap<QString, QByteArray> content;
    QString error;
    EXPECT_TRUE(UnpackArchive(archivePath, out.path(), &error)) << error.toStdString();
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        content.insert(QDir(out.path()).relativeFilePath(path), FileHarness::Read(path));
    }
    return content;
}


} // namespace

// Covers a first capture of each kind. TheContent keeps the full source path, CopiedFrom its
// folder, and the caption is the bare name, which is also the name of the stored copy. The tree
// has nested folders and a name outside ASCII to show that both survive the copy.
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

// Sizes are compared in whole KB after rounding to the nearest. 102809 bytes are 100.4 KB, count
// as 100 and pass a limit of 100; 103014 bytes are 100.6 KB, count as 101 and fail. The limits and
// switches for files and folders work independently of each other.
TEST(FileCapture, SwitchesAndLimitsWithRounding)
{
    struct Case {
        const char* name;
        bool copyFiles;
        bool copyFolders;
        // Limits are in KB, and 0 means no limit.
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
        // The same file serves both kinds: captured by its own path it is data.bin, captured
        // through its parent it is the folder box with the same number of bytes in it.
        const QString file = h.Write(QStringLiteral("box/data.bin"), QByteArray(c.bytes, 'x'));
        EXPECT_EQ(h.Capture(c.asFolder ? h.Place(QStringLiteral("box")) : file), c.kept);
        EXPECT_EQ(h.table.RowCount(), c.kept ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(h.Stored(c.asFolder ? QStringLiteral("box") : QStringLiteral("data.bin"))), c.kept);
        // A set limit or a switch turns a source down silently; the question belongs to the size
        // warning alone.
        EXPECT_TRUE(h.dialogs.questions.isEmpty());
    }
}

// The warning size is in MB but the limits are in KB, so "No" with a warning at 10 stores 10 *
// 1024 = 10240. The answer sets the file and the folder limit together, even though only a file
// was copied. "Yes" and "Cancel" leave both at 0, so the next large copy can ask again.
TEST(FileCapture, SizeWarningAnswers)
{
    struct Case {
        const char* name;
        Dialogs::Answer answer;
        qint64 warnLimit;
        bool kept;
        // Expected value of both FileSize and FolderSize in KB after the answer; 0 means they were
        // left unset.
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
        // Two MB above the warning size, so for a warning at 10 the file has 12 MB and rounding
        // plays no part.
        const QString big = h.Sparse(QStringLiteral("big.iso"), (c.warnLimit + 2) * 1024 * 1024);
        // The answer has to be queued before the capture, because the question is asked while the
        // capture runs.
        h.dialogs.answers.push_back(c.answer);
        EXPECT_EQ(h.Capture(big), c.kept);
        // Fatal, because the next lines read the first question and there must be one.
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
        // Both sides are truth values: the line must be in the saved file exactly when a limit was
        // chosen. With limitsAfter at 0 the text looked for is "FileSize=0", and it must not be
        // there.
        EXPECT_EQ(saved.contains(QStringLiteral("FileSize=%1").arg(c.limitsAfter)), c.limitsAfter != 0);
    }
}

// An explicit limit takes the place of the question. 12 MB are 12288 KB, below the limit of 50,000
// KB, so the file is kept although it is above the warning size. This holds for each kind on its
// own: the file limit does not silence the question for a folder.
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

// 5 GB are 5,368,709,120 bytes, or 5,242,880 KB. Cut to 32 bits, the byte count would be
// 1,073,741,824, or 1 GB, and would slip under the limit of 4,194,304 KB set here.
TEST(FileCapture, FiveGigabyteSizeIsReadInSixtyFourBits)
{
    FileHarness h;
    const QString huge = h.Sparse(QStringLiteral("disk.img"), 5LL * 1024 * 1024 * 1024);
    EXPECT_EQ(FileSizeKB(huge), 5'242'880);
    h.settings.SetInteger(SettingKeys::FileSize, 4 * 1024 * 1024);
    EXPECT_FALSE(h.Capture(huge)) << "5 GB is over a 4 GB limit, not 1 GB under it";
    EXPECT_FALSE(QFileInfo::exists(h.Stored(QStringLiteral("disk.img"))));
}

// Capturing from the program's own folders would copy a file onto itself, or a folder into itself
// without end. The refusal has to come before anything is written, so the test also checks that
// the stored bytes are unchanged.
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

    // The list holds folders of the program, things inside them and a folder above them. The last
    // kind is easily forgotten: the app home is not the working folder, but copying it would mean
    // copying the target along with the source.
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

// A caption is both the item's name and the name of its stored copy, so it can be given only once.
// A file is recognised again by its name together with the folder it came from; the same name from
// another folder gets a number before the extension.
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
    // The recorded path joins the real source folder with the numbered name, so it names
    // report1.docx in B although the source there is report.docx. Code that needs the source file
    // cannot take this path as it stands.
    EXPECT_EQ(second->TheContent, Dir(fromB) + QStringLiteral("report1.docx"));
    // Names match items exactly: C's Report.docx is a name of its own.
    const ClipboardItem* third = h.ByCaption(QStringLiteral("Report.docx"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->CopiedFrom, Dir(fromC));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("Report.docx"))), QByteArray("C's report"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report.docx"))), QByteArray("A's report"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report1.docx"))), QByteArray("B's report"));

    // B's file again refreshes its numbered copy; no row is added.
    h.Write(QStringLiteral("B/report.docx"), "B's report, revised");
    // The source is called report.docx and the item report1.docx, so the capture has to find its
    // way from the plain name and folder B to the numbered item. Taking the next free number
    // instead would add a fourth row.
    ASSERT_TRUE(h.Capture(fromB));
    EXPECT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("report1.docx"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("report1.docx"))), QByteArray("B's report, revised"));

    // Folders of equal names from a second place get new numbers each time.
    h.Write(QStringLiteral("A/photos/a.jpg"), "a");
    h.Write(QStringLiteral("B/photos/b.jpg"), "b");
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/photos"))));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("B/photos"))));
    // B/photos was stored as photos1 by the previous line. Unlike a file it is not matched with
    // that item again, so this capture makes photos2.
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("B/photos"))));
    EXPECT_NE(h.ByCaption(QStringLiteral("photos1")), nullptr);
    EXPECT_NE(h.ByCaption(QStringLiteral("photos2")), nullptr);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("photos2/b.jpg"))), QByteArray("b"));
}

// Where the working folder lies: this machine's own file system tells letter case apart; a FAT
// stick does not, so there the second name is taken already.
enum class WorkingFolderOn { CaseSensitive, Fat };

// Carries only the parameter; the test builds its harness itself, because the working folder
// depends on it.
class FileCaptureLetterCase : public testing::TestWithParam<WorkingFolderOn> {};

// On a file system that tells case apart, report.txt and Report.txt are two names and both copies
// keep theirs. On FAT the second would open the first one's file, so it must be stored as
// Report1.txt. The free name therefore has to be judged by what the working folder's file system
// says, not by comparing captions alone.
TEST_P(FileCaptureLetterCase, NamesThatDifferInCaseAreTwoItemsAndNeitherCopyIsOverwritten)
{
    FileHarness h;
    // Filled only for the FAT parameter, but declared out here so that it lives through the whole
    // test, as the working folder then lies in it.
    std::optional<FatFolder> fat;
    const bool onFat = GetParam() == WorkingFolderOn::Fat;
    if (onFat) {
        fat.emplace();
        if (fat->Path().isEmpty())
            GTEST_SKIP() << "no FAT folder: " << fat->Why().toStdString();
        h.folders.SetWorkingFolder(fat->Path() + QStringLiteral("data/"));
        // The harness made its folders at the former place, so after the move they have to be
        // created again.
        for (const QString& folder : {h.folders.dataFolder, h.folders.tempFolder, h.folders.versionsFolder})
            ASSERT_TRUE(QDir().mkpath(folder));
    }
    struct Case {
        const char* name;
        QString first;       // captured first
        QString second;      // the same name in other letters, from the same folder
        QString secondOnFat; // the numbered name it gets where the first already takes it
        bool folder;
        bool zip;
    };
    const Case cases[] = {
        {"files", QStringLiteral("report.txt"), QStringLiteral("Report.txt"), QStringLiteral("Report1.txt"), false, false},
        {"zipped files", QStringLiteral("memo.txt"), QStringLiteral("MEMO.txt"), QStringLiteral("MEMO1.txt"), false, true},
        {"folders", QStringLiteral("docs"), QStringLiteral("Docs"), QStringLiteral("Docs1"), true, false},
        {"zipped folders", QStringLiteral("album"), QStringLiteral("ALBUM"), QStringLiteral("ALBUM1"), true, true},
    };
    // The content of an item's stored copy, plain or zipped.
    const auto stored = [&h](const QString& caption, const Case& c) {
        // A folder is judged by its inner.txt, a file by its own bytes. In the archive of a single
        // file the entry bears the caption, so a numbered item is looked up under its numbered
        // name.
        if (!c.zip)
            return FileHarness::Read(h.Stored(c.folder ? caption + QStringLiteral("/inner.txt") : caption));
        return ArchiveContent(h.Stored(StoredArchivePath(caption, c.folder)))
            .value(c.folder ? QStringLiteral("inner.txt") : caption);
    };
    for (const Case& c : cases) {
        // The FUSE driver of FAT writes a file only from front to back (an archive is not written
        // so) and empties a folder that is renamed: on it, only plain files are tried.
        if (onFat && (c.zip || c.folder))
            continue;
        SCOPED_TRACE(c.name);
        h.settings.SetBool(SettingKeys::ZipFolder, c.zip);
        // Returns the path to capture. For a folder, Write gives ".../A/docs/inner.txt", Dir turns
        // that into ".../A/docs/" and chopping one character leaves ".../A/docs".
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            return c.folder ? Dir(h.Write(QStringLiteral("A/") + name + QStringLiteral("/inner.txt"), bytes)).chopped(1)
                            : h.Write(QStringLiteral("A/") + name, bytes);
        };
        // The cases share one harness and its table, so the rows are counted relative to what
        // earlier cases left.
        const int rows = h.table.RowCount();
        const QString first = write(c.first, "first body");
        const QString second = write(c.second, "second body");
        ASSERT_TRUE(h.Capture(first));
        ASSERT_TRUE(h.Capture(second));
        ASSERT_EQ(h.table.RowCount(), rows + 2);
        const QString secondCaption = onFat ? c.secondOnFat : c.second;
        const ClipboardItem* firstItem = h.ByCaption(c.first);
        const ClipboardItem* secondItem = h.ByCaption(secondCaption);
        ASSERT_NE(firstItem, nullptr);
        ASSERT_NE(secondItem, nullptr);
        // Both items come from the same folder, so the folder cannot tell them apart. Only the
        // exact letters of the source name can.
        EXPECT_EQ(firstItem->CopiedFrom, Dir(first));
        EXPECT_EQ(secondItem->CopiedFrom, Dir(first));
        EXPECT_EQ(stored(c.first, c), QByteArray("first body"));
        EXPECT_EQ(stored(secondCaption, c), QByteArray("second body"));

        // Each is the same item again when copied again, and only its own copy changes.
        write(c.second, "second, revised");
        // The second is refreshed before the first, so the check on the current item shows that
        // the capture went back to the right row. On FAT, Report.txt must be found again as
        // Report1.txt here.
        ASSERT_TRUE(h.Capture(second));
        write(c.first, "first, revised");
        ASSERT_TRUE(h.Capture(first));
        EXPECT_EQ(h.table.RowCount(), rows + 2);
        EXPECT_EQ(h.table.Current()->Caption, c.first);
        EXPECT_EQ(stored(c.first, c), QByteArray("first, revised"));
        EXPECT_EQ(stored(secondCaption, c), QByteArray("second, revised"));
    }
}

INSTANTIATE_TEST_SUITE_P(WorkingFolders, FileCaptureLetterCase,
                         testing::Values(WorkingFolderOn::CaseSensitive, WorkingFolderOn::Fat),
                         [](const testing::TestParamInfo<WorkingFolderOn>& param) {
                             return param.param == WorkingFolderOn::Fat ? "OnFat" : "OnThisFileSystem";
                         });

// Items are found by name without walking the table for every file; whatever else changes the
// rows (a deletion, a new caption, a table loaded anew) is followed all the same.
TEST(FileCapture, KnownNamesFollowEveryChangeOfTheTable)
{
    FileHarness h;
    const QString x = h.Write(QStringLiteral("A/x.txt"), "x");
    const QString y = h.Write(QStringLiteral("A/y.txt"), "y");
    const QString notes = h.Write(QStringLiteral("A/notes.txt"), "notes");
    ASSERT_TRUE(h.Capture(x));
    ASSERT_TRUE(h.Capture(y));
    ASSERT_TRUE(h.Capture(notes));
    ASSERT_EQ(h.table.RowCount(), 3);

    // A deleted row: y.txt is now the first row, and copied again it is refreshed there.
    h.table.Delete(0);
    h.Write(QStringLiteral("A/y.txt"), "y again");
    ASSERT_TRUE(h.Capture(y));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.CurrentRow(), 0);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("y.txt"))), QByteArray("y again"));

    // A row given another caption no longer answers to its old name, whose copy stays taken.
    h.table.Edit(1, [](ClipboardItem& item) { item.Caption = QStringLiteral("renamed.txt"); });
    ASSERT_TRUE(h.Capture(notes));
    EXPECT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("notes1.txt"));

    // A table loaded anew: none of the old rows is known, their copies stay taken.
    h.table.Reset({}, 1);
    ASSERT_TRUE(h.Capture(y));
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).Caption, QStringLiteral("y1.txt"));
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("y.txt"))), QByteArray("y again"));
}

// The number to keep includes the current copy, so 3 means the copy and two versions, and 1 means
// no versions at all. Number 0 is the most recent version.
TEST(FileCapture, VersionRotation)
{
    for (const int keep : {1, 3}) {
        SCOPED_TRACE(keep);
        FileHarness h;
        h.settings.SetInteger(SettingKeys::FileVersionsToKeep, keep);
        const QString path = h.Write(QStringLiteral("doc/plan.txt"), "v1");
        ASSERT_TRUE(h.Capture(path));
        // With 3 to keep, v2 moves v1 to number 0. Then v3 puts v2 at 0 and v1 at 1, and v4 puts
        // v3 at 0, v2 at 1 and drops v1.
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

// A version is named by a number, a semicolon and the file name. Characters such as * and ? are
// legal in file names, so the lookup must not treat them as wildcards; otherwise rotating one file
// could delete the versions of another.
TEST(FileCapture, VersionsAreFoundByTheirLiteralName)
{
    QTemporaryDir folder;
    // For ab.txt three names count: 0, 1 and 2. "0;x;ab.txt" belongs to a file called x;ab.txt,
    // "x;ab.txt" has no number in front, and the .bak name has something after the file name.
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
    // Keeping 1 leaves room for the current copy only, so the one version of a*.txt goes. Read as
    // a pattern, a*.txt would also match ab.txt and take its three versions along.
    ASSERT_TRUE(RotateVersions(folder.path(), QStringLiteral("a*.txt"), current.fileName(), 1));
    EXPECT_EQ(ListVersions(folder.path(), QStringLiteral("ab.txt")).size(), 3);
    EXPECT_TRUE(ListVersions(folder.path(), QStringLiteral("a*.txt")).isEmpty());
}

// With zipping on, an item exists in the working folder only as an archive: budget.ods becomes
// budget.ods-File.zip and album becomes album-Folder.zip. A recapture has to replace the archive
// and clear away any plain copy it needed on the way, since the plain name would otherwise look
// taken.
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
    // The version is a plain file under the plain name, not an archive, although the item itself
    // is stored zipped.
    EXPECT_EQ(FileHarness::Read(h.folders.versionsFolder + QStringLiteral("0;budget.ods")), QByteArray("old sums"));

    QTemporaryDir out;
    ASSERT_TRUE(UnpackArchive(h.Stored(QStringLiteral("budget.ods-File.zip")), out.path()));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/budget.ods")), QByteArray("new sums"));
    // A folder's archive holds the content without the folder itself, so the caller has to name
    // the folder to unpack into. A file's archive holds the file by name and unpacks into any
    // folder.
    ASSERT_TRUE(UnpackArchive(h.Stored(QStringLiteral("album-Folder.zip")), out.path() + QStringLiteral("/album")));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/album/back.png")), QByteArray("back"));
    EXPECT_EQ(FileHarness::Read(out.path() + QStringLiteral("/album/cover.png")), QByteArray("cover"));

    // Another place's file of that name takes the first free archive number.
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("B/budget.ods"), "B")));
    // The number goes before the file's own extension and the archive suffix follows after it:
    // budget1.ods-File.zip.
    EXPECT_TRUE(QFileInfo::exists(h.Stored(QStringLiteral("budget1.ods-File.zip"))));
}

TEST(FileCapture, LinksAreCopiedAsLinksAndCyclesEnd)
{
    FileHarness h;
    h.Write(QStringLiteral("loop/real.txt"), "real");
    const QString loop = h.Place(QStringLiteral("loop"));
    // A link inside the folder that points back to the folder. A copy that followed links would
    // descend into again/again/again and never end.
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop + QStringLiteral("/again")).constData()), 0);
    // Whether the target exists does not matter, because only the stored link is looked at and not
    // what it leads to.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(loop + QStringLiteral("/outside")).constData()), 0);

    ASSERT_TRUE(h.Capture(loop));
    const QString stored = h.Stored(QStringLiteral("loop"));
    // The stored link still leads to the source folder, not to the stored copy, so the target is
    // carried over unchanged.
    EXPECT_EQ(QFileInfo(stored + QStringLiteral("/again")).symLinkTarget(), QFileInfo(loop).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(stored + QStringLiteral("/outside")).isSymLink());
    EXPECT_EQ(FileHarness::Read(stored + QStringLiteral("/real.txt")), QByteArray("real"));

    // Deleting the item removes the links, never what they point to.
    ASSERT_TRUE(DeleteItemFiles(ContentTypes::Folder, QStringLiteral("loop"), h.folders.workingFolder, false));
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_EQ(FileHarness::Read(loop + QStringLiteral("/real.txt")), QByteArray("real"));
}

// The argument true marks a copy that the program itself put on the clipboard. The capture then
// succeeds for a known file but does not read the source again, so the stored copy stays "one"
// although the source already says "two".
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

namespace {

// What a stored copy holds: a plain file's bytes (under ""), a folder's files, or an archive's
// entries, so a copy can be compared before and after.
QMap<QString, QByteArray> Snapshot(const QString& path, bool archive)
{
    QMap<QString, QByteArray> content;
    // The folder test looks at the path itself and does not follow a link, so a link to a folder
    // does not pass for a stored folder.
    if (IsFolderNoFollow(path)) {
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            content.insert(QDir(path).relativeFilePath(file), FileHarness::Read(file));
        }
        return content;
    }
    if (archive)
        return ArchiveContent(path);
    // A missing file would otherwise read as empty bytes, and two snapshots of nothing would count
    // as equal.
    EXPECT_TRUE(ExistsNoFollow(path)) << path.toStdString();
    content.insert(QString(), FileHarness::Read(path));
    return content;
}

// Gives the name under which an item lies in the working folder: "x" stays "x" unzipped and
// becomes "x-File.zip" or "x-Folder.zip" zipped. The suffixes are spelled out here, so a change in
// the program's naming makes these tests fail instead of passing along with it.
QString StoredForm(const QString& caption, bool zip, bool folder)
{
    if (!zip)
        return caption;
    return caption + (folder ? QStringLiteral("-Folder.zip") : QStringLiteral("-File.zip"));
}

// Name -> bytes of every version in the versions folder.
QMap<QString, QByteArray> Versions(const FileHarness& h)
{
    QMap<QString, QByteArray> versions;
    for (const QString& name : h.VersionNames())
        versions.insert(name, FileHarness::Read(h.folders.versionsFolder + name));
    return versions;
}

} // namespace

// Comparing path texts is not enough to recognise the program's own folders: through a link, or
// with "." and ".." in the path, the same place has another spelling. Each spelling has to be
// resolved before the comparison.
TEST(FileCapture, OwnFoldersReachedThroughALinkAreRefused)
{
    FileHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("A/x.docx"), "the report")));
    const QString archive = h.Stored(QStringLiteral("x.docx-File.zip"));
    const QMap<QString, QByteArray> stored = ArchiveContent(archive);
    // Makes sure that the later comparison does not merely hold between two empty maps.
    ASSERT_EQ(stored.value(QStringLiteral("x.docx")), QByteArray("the report"));
    QDir().mkpath(h.folders.copyBackFolder);
    // These files have to exist. A missing path is refused anyway, so without them the test would
    // pass without touching the check for own folders.
    for (const QString& own : {h.folders.versionsFolder + QStringLiteral("0;x.docx"),
                               h.folders.tempFolder + QStringLiteral("x.docx"),
                               h.folders.copyBackFolder + QStringLiteral("x.docx")})
        ASSERT_TRUE(WriteFileAtomically(own, "program's own"));
    const QStringList workingBefore = h.WorkingNames();

    // The app home reached through a link, as after ln -s <app home> /tmp/t.
    const QString link = h.Place(QStringLiteral("t"));
    MakeLink(h.folders.appHome, link);
    const QString working = link + QStringLiteral("/data");
    const QString data = working + u'/' + QLatin1String(kDataSubfolder);
    const QString refused[] = {
        working,                                 // copied into itself without end
        working + QStringLiteral("/x.docx-File.zip"), // a stored archive onto itself
        data + QStringLiteral("Versions"),
        data + QStringLiteral("Versions/0;x.docx"),
        data + QStringLiteral("Temp/x.docx"),
        data + QStringLiteral("unziptoclip/x.docx"),
        data + QStringLiteral("unziptoclip"),
        link + QStringLiteral("/./data/../data"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(h.Capture(path));
    }
    EXPECT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(ArchiveContent(archive), stored);
    // Names are compared as well as bytes, so a refused capture must not leave a scratch copy
    // behind either.
    EXPECT_EQ(h.WorkingNames(), workingBefore);
}

// Plain copies and archives share one folder, so a file may bear the very name that another item's
// archive has, or needs. For a name to be free, each form that the capture will write must be free
// on disk, whichever way zipping was set when the other item was stored.
TEST(FileCapture, NamesOfStoredCopiesAreNeverWrittenOver)
{
    struct Case {
        const char* name;
        // The setting while the first item is stored. It may differ from the setting for the
        // second, because items stored before a change of the setting keep their form.
        bool zipWhenKept;
        bool zipWhenNamed;
        QString kept;        // below A/; a folder holds inner.txt
        bool keptIsFolder;
        QString intruder;    // a file below B/
    };
    // In the fourth case a plain notes.txt-File.zip is already stored, and notes.txt, now zipped,
    // would want just that name. In the last, report.docx is taken and so is the archive of
    // report1.docx, so numbering has to go on past 1.
    const Case cases[] = {
        {"a file named like a file archive", true, true, QStringLiteral("report.docx"), false,
         QStringLiteral("report.docx-File.zip")},
        {"a file named like a folder archive", true, true, QStringLiteral("dir"), true, QStringLiteral("dir-Folder.zip")},
        {"named like an archive while zipping is off", true, false, QStringLiteral("report.docx"), false,
         QStringLiteral("report.docx-File.zip")},
        {"zipped where a plain copy is named like its archive", false, true, QStringLiteral("notes.txt-File.zip"), false,
         QStringLiteral("notes.txt")},
        {"numbered name of an archive", true, true, QStringLiteral("report1.docx"), false, QStringLiteral("report.docx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, c.zipWhenKept);
        if (c.keptIsFolder) {
            h.Write(QStringLiteral("A/") + c.kept + QStringLiteral("/inner.txt"), "kept inside");
            ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/") + c.kept)));
        } else {
            ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("A/") + c.kept, "kept")));
        }
        // Only the last case has this name. It needs a third item from folder C, since otherwise
        // report.docx would be free and no number would be tried.
        if (c.intruder == QStringLiteral("report.docx")) { // the plain name is taken from elsewhere
            ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("C/report.docx"), "first of the name")));
        }
        const QString keptPath = h.Stored(StoredForm(c.kept, c.zipWhenKept, c.keptIsFolder));
        const QMap<QString, QByteArray> before = Snapshot(keptPath, c.zipWhenKept);
        // Counted after the optional third item, so that exactly one more row is expected whatever
        // the case.
        const int rows = h.table.RowCount();

        h.settings.SetBool(SettingKeys::ZipFolder, c.zipWhenNamed);
        ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("B/") + c.intruder, "intruder")));
        EXPECT_EQ(Snapshot(keptPath, c.zipWhenKept), before);
        EXPECT_EQ(h.table.RowCount(), rows + 1);
        ASSERT_NE(h.table.Current(), nullptr);
        const QString caption = h.table.Current()->Caption;
        EXPECT_NE(caption, c.kept);
        // The caption is read from the table rather than predicted. What matters is that it
        // differs from the kept name and leads to the new file's bytes.
        const QMap<QString, QByteArray> intruder = Snapshot(h.Stored(StoredForm(caption, c.zipWhenNamed, false)), c.zipWhenNamed);
        EXPECT_EQ(intruder.value(c.zipWhenNamed ? caption : QString()), QByteArray("intruder"));
    }
}

// Refreshing a known item replaces a good copy and moves the versions along. If the new copy fails
// halfway, neither may have happened: versions rotated on each failed attempt would push out the
// real ones after a few tries.
TEST(FileCapture, FailedRecaptureLeavesTheCopyAndItsVersionsAlone)
{
    enum class Failure { Unreadable, DiskFull };
    struct Case {
        const char* name;
        Failure failure;
        bool zip;
    };
    const Case cases[] = {
        {"source that cannot be read", Failure::Unreadable, false},
        {"source that cannot be read, zipped", Failure::Unreadable, true},
        {"disk full while copying", Failure::DiskFull, false},
        {"disk full while packing", Failure::DiskFull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, c.zip);
        h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
        const QString path = h.Write(QStringLiteral("P/mem"), "v1");
        ASSERT_TRUE(h.Capture(path));
        for (const char* content : {"v2", "v3"}) {
            h.Write(QStringLiteral("P/mem"), content);
            ASSERT_TRUE(h.Capture(path));
        }
        QString source = path;
        if (c.failure == Failure::Unreadable) {
            // The process's own memory file: a regular file that even root cannot read from its
            // start. The item is made to come from there.
            source = QStringLiteral("/proc/self/mem");
            // The capture recognises a file by name and folder. With both fields pointing into
            // /proc/self/, the source counts as the known item "mem", so the attempt is a refresh
            // and not a new item under another name.
            h.table.Edit(0, [](ClipboardItem& item) {
                item.CopiedFrom = QStringLiteral("/proc/self/");
                item.TheContent = QStringLiteral("/proc/self/mem");
            });
        } else {
            // 512 KB is twice the file size limit set below, so a copy of these bytes cannot be
            // written in full.
            QByteArray noise(512 * 1024, Qt::Uninitialized);
            for (qsizetype i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<char>((i * 2654435761u) >> 13);
            h.Write(QStringLiteral("P/mem"), noise);
        }
        const QString stored = h.Stored(StoredForm(QStringLiteral("mem"), c.zip, false));
        const QMap<QString, QByteArray> storedBefore = Snapshot(stored, c.zip);
        // Confirms the starting state, so that an unchanged copy later on really means v3.
        ASSERT_EQ(storedBefore.value(c.zip ? QStringLiteral("mem") : QString()), QByteArray("v3"));
        const QMap<QString, QByteArray> versionsBefore = Versions(h);
        // Three to keep are the current copy and two versions, here v2 and v1.
        ASSERT_EQ(versionsBefore.size(), 2);
        const QStringList workingBefore = h.WorkingNames();

        // The watcher tries three times before it gives up.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Made anew for each attempt and gone at its end, so that the snapshots after the
            // loop, which unpack archives, run without it.
            std::optional<FileSizeLimit> limit;
            if (c.failure == Failure::DiskFull) {
                limit.emplace(256 * 1024);
                ASSERT_TRUE(limit->set());
            }
            // A broken copy must throw rather than return false, because false means that the
            // source was refused and is not worth another try.
            EXPECT_THROW(h.Capture(source), CaptureError) << "attempt " << attempt;
        }
        EXPECT_EQ(Snapshot(stored, c.zip), storedBefore);
        EXPECT_EQ(Versions(h), versionsBefore);
        EXPECT_EQ(h.WorkingNames(), workingBefore) << "nothing of the failed copy is left";
        EXPECT_EQ(h.table.RowCount(), 1);
    }
}

// File and folder at one path are different items even though name and source folder agree.
// Matching on those two alone would refresh the file's item with a folder, or the other way round,
// and destroy its copy.
TEST(FileCapture, TheOtherKindUnderAKnownNameIsANewItem)
{
    struct Case {
        const char* name;
        bool fileFirst;
        bool zip;
    };
    const Case cases[] = {
        {"a folder where a file was", true, false},
        {"a file where a folder was", false, false},
        {"a folder where a file was, zipped", true, true},
        {"a file where a folder was, zipped", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, c.zip);
        h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
        const QString path = h.Place(QStringLiteral("A/x"));
        const auto makeFile = [&] { h.Write(QStringLiteral("A/x"), "the file"); };
        const auto makeFolder = [&] { h.Write(QStringLiteral("A/x/inner.txt"), "in the folder"); };
        c.fileFirst ? makeFile() : makeFolder();
        ASSERT_TRUE(h.Capture(path));
        // The last argument asks for the folder form, so it is the opposite of fileFirst; for the
        // item added later it is fileFirst itself.
        const QString first = h.Stored(StoredForm(QStringLiteral("x"), c.zip, !c.fileFirst));
        const QMap<QString, QByteArray> firstContent = Snapshot(first, c.zip);

        if (c.fileFirst) {
            ASSERT_TRUE(QFile::remove(path));
            makeFolder();
        } else {
            // The folder itself has to go along with its content, because makeFile then opens the
            // same path as a file.
            ASSERT_TRUE(ClearFolder(path, true));
            makeFile();
        }
        ASSERT_TRUE(h.Capture(path));
        ASSERT_EQ(h.table.RowCount(), 2);
        EXPECT_EQ(Snapshot(first, c.zip), firstContent) << "the earlier item keeps its copy";
        const ClipboardItem* old = h.ByCaption(QStringLiteral("x"));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->ContentType == ContentTypes::Folder, !c.fileFirst);

        const ClipboardItem* added = h.table.Current();
        ASSERT_NE(added, nullptr);
        // x is held by the earlier item. In the zipped cases x-File.zip and x-Folder.zip would not
        // clash on disk, yet the caption must still be new.
        EXPECT_EQ(added->Caption, QStringLiteral("x1"));
        EXPECT_EQ(added->ContentType == ContentTypes::Folder, c.fileFirst);
        EXPECT_EQ(added->CopiedFrom, Dir(path));
        const QMap<QString, QByteArray> second = Snapshot(h.Stored(StoredForm(QStringLiteral("x1"), c.zip, c.fileFirst)), c.zip);
        if (c.fileFirst)
            EXPECT_EQ(second.value(QStringLiteral("inner.txt")), QByteArray("in the folder"));
        else
            EXPECT_EQ(second.value(c.zip ? QStringLiteral("x1") : QString()), QByteArray("the file"));
        EXPECT_TRUE(h.VersionNames().isEmpty()) << "nothing was re-captured";
    }
}

// CopiedFrom is cut to its field's length, so the stored text alone cannot tell two long folders
// apart. The part below the temporary folder is 120 + 1 + 120 + 1 + 60 = 302 characters before the
// x or y that makes the difference.
TEST(FileCapture, FolderPathsLongerThanTheFieldAreComparedWhole)
{
    FileHarness h;
    h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 2);
    // Two folders that differ only past the field's 255 characters.
    const QString common = QString(120, u'a') + u'/' + QString(120, u'b') + u'/' + QString(60, u'c');
    const QString path = h.Write(common + QStringLiteral("x/plan.txt"), "v1");
    ASSERT_GT(Dir(path).size(), 300);
    ASSERT_TRUE(h.Capture(path));
    h.Write(common + QStringLiteral("x/plan.txt"), "v2");
    ASSERT_TRUE(h.Capture(path));
    EXPECT_EQ(h.table.RowCount(), 1) << "the same file from the same place";
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("plan.txt"))), QByteArray("v2"));
    EXPECT_EQ(FileHarness::Read(h.folders.versionsFolder + QStringLiteral("0;plan.txt")), QByteArray("v1"));

    const QString elsewhere = h.Write(common + QStringLiteral("y/plan.txt"), "other");
    // Captured twice: the first gives plan1.txt, the second must find that item again by the whole
    // path and add no third row. If only the cut text were compared, the file would overwrite
    // plan.txt instead.
    ASSERT_TRUE(h.Capture(elsewhere));
    ASSERT_TRUE(h.Capture(elsewhere));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_NE(h.ByCaption(QStringLiteral("plan1.txt")), nullptr);
    EXPECT_EQ(FileHarness::Read(h.Stored(QStringLiteral("plan.txt"))), QByteArray("v2"));
}

// By default libzip writes no file for an archive without entries, so an empty folder takes
// special care to store. Links are not packed either, which makes a folder of links just as empty
// to the archive.
TEST(FileCapture, EmptyFoldersAndFoldersOfLinksAreKeptZipped)
{
    FileHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    QDir().mkpath(h.Place(QStringLiteral("A/empty")));
    QDir().mkpath(h.Place(QStringLiteral("A/links")));
    MakeLink(QStringLiteral("/etc/hostname"), h.Place(QStringLiteral("A/links/hostname")));
    for (const QString& name : {QStringLiteral("empty"), QStringLiteral("links")}) {
        SCOPED_TRACE(name.toStdString());
        for (int capture = 0; capture < 2; ++capture) { // new, then refreshed
            EXPECT_TRUE(h.Capture(h.Place(QStringLiteral("A/") + name)));
            const QString archive = h.Stored(name + QStringLiteral("-Folder.zip"));
            int code = 0;
            // ZIP_CHECKCONS makes libzip check the structure more strictly on opening, so a file
            // of zero bytes or a damaged one would not do.
            zip_t* opened = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
            ASSERT_NE(opened, nullptr) << "a valid zip file";
            EXPECT_EQ(zip_get_num_entries(opened, 0), 0);
            // Closes the archive without writing anything back.
            zip_discard(opened);
            QTemporaryDir out;
            // Only a path; nothing exists there yet. Unpacking an archive without entries must
            // still create the folder, or the item would be lost on a paste.
            const QString restored = out.filePath(name);
            ASSERT_TRUE(UnpackArchive(archive, restored));
            EXPECT_TRUE(IsFolderNoFollow(restored));
            EXPECT_TRUE(QDir(restored).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        }
    }
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.WorkingNames(), (QStringList{QLatin1String(kDataSubfolder).chopped(1), QStringLiteral("empty-Folder.zip"),
                                             QStringLiteral("links-Folder.zip")}))
        << "no plain folder or scratch copy is left";
}

// A stored copy put back on the clipboard looks like a file from the working folder, which is
// normally refused. Marked as the program's own it is accepted instead and makes its item current,
// without being copied onto itself.
TEST(FileCapture, CopyBackOfAStoredFileKeepsItsItemInUse)
{
    FileHarness h;
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("A/todo.txt"), "one")));
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("B/other.txt"), "two")));
    const QString stored = h.Stored(QStringLiteral("todo.txt"));
    EXPECT_FALSE(h.Capture(stored)) << "copied by the user, a stored copy is refused";
    EXPECT_TRUE(h.watcher->Files().CaptureFileOrFolder(stored, true));
    ASSERT_NE(h.table.Current(), nullptr);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("todo.txt"));

    // As the copy-back command does it: the item is touched once, then its copy is written; the
    // watcher's look at that write keeps "Last copied" on the item and counts no second use.
    const int row = h.table.CurrentRow();
    const std::int64_t usedBefore = h.table.Row(row).TimesUsed;
    h.watcher->TouchCurrentItem(true);
    // Set before the clipboard is written, so that the watcher already finds the flag when it
    // looks at the change.
    h.watcher->CopyFromWithin = true;
    h.clipboard.WriteFileList({stored});
    // The watcher clears the flag once it has dealt with the write, so waiting for that ensures
    // the checks below see the final state.
    ASSERT_TRUE(WaitFor([&] { return !h.watcher->CopyFromWithin; }));
    EXPECT_EQ(h.lastCopied.last(), QStringLiteral("todo.txt"));
    // One use from the touch above and none from the watcher.
    EXPECT_EQ(h.table.Row(row).TimesUsed, usedBefore + 1);
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(FileHarness::Read(stored), QByteArray("one"));
}

// A single bad entry in a list must not cost the user the good ones. Bad entries are therefore
// answered with false and not with an exception, which would break off the list.
TEST(FileCapture, UnusableEntriesOfAFileListLeaveTheOthersKept)
{
    FileHarness h;
    const QString first = h.Write(QStringLiteral("A/first.txt"), "1");
    const QString last = h.Write(QStringLiteral("A/last.txt"), "2");
    const QString pipe = h.Place(QStringLiteral("A/pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe without a writer for reading would block, and /dev/zero never ends, so both
    // have to be turned down by their kind before they are read.
    const QString unusable[] = {pipe, h.Place(QStringLiteral("A/missing.txt")), QStringLiteral("/dev/zero")};
    for (const QString& path : unusable) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_NO_THROW(EXPECT_FALSE(h.Capture(path)));
    }
    EXPECT_EQ(h.table.RowCount(), 0);

    FakeClipboardContent content;
    // The bad entries stand between the good ones, so last.txt is stored only if the capture goes
    // on past them.
    content.fileList = {first, unusable[2], unusable[0], unusable[1], last};
    content.ownerName = QStringLiteral("nautilus");
    h.clipboard.SetContent(content);
    // Waits for the final entry of the list, so that when it appears the others have had their
    // turn.
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("last.txt")) != nullptr; }));
    EXPECT_NE(h.ByCaption(QStringLiteral("first.txt")), nullptr);
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.WorkingNames(), (QStringList{QLatin1String(kDataSubfolder).chopped(1), QStringLiteral("first.txt"),
                                             QStringLiteral("last.txt")}));
}

// Stored copies keep the permission bits of what was copied (set-id bits dropped), though the
// program runs with umask 077: a paste gives back what went in. The program's own versions and
// archives are private.
TEST(FileCapture, StoredCopiesKeepTheirModesVersionsAndArchivesArePrivate)
{
    // Comes before the harness, so that the harness's own folders and files are created under this
    // umask too.
    const ProgramUmask umask;
    FileHarness h;
    h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 2);
    const QString shared = h.Write(QStringLiteral("A/shared.txt"), "v1");
    const QString tool = h.Write(QStringLiteral("A/tool.sh"), "#!/bin/sh\n");
    h.Write(QStringLiteral("A/tree/sub/inner.txt"), "inner");
    // The modes are set explicitly after writing, because under umask 077 new files and folders
    // give no rights to group or others. A copy that lost its mode would then be told from one
    // that kept it.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 04755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h.Place(QStringLiteral("A/tree"))).constData(), 02755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h.Place(QStringLiteral("A/tree/sub"))).constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h.Place(QStringLiteral("A/tree/sub/inner.txt"))).constData(), 0664), 0);

    ASSERT_TRUE(h.Capture(shared));
    ASSERT_TRUE(h.Capture(tool));
    ASSERT_TRUE(h.Capture(h.Place(QStringLiteral("A/tree"))));
    // Overwrites the existing source, which keeps its mode 0644. Capturing it again turns the
    // first stored copy into a version, and that must become 0600 although it was 0644 while
    // current.
    h.Write(QStringLiteral("A/shared.txt"), "v2");
    ASSERT_TRUE(h.Capture(shared));
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    ASSERT_TRUE(h.Capture(h.Write(QStringLiteral("B/zipped.txt"), "z")));

    // Set-id bits go, the rest stays: 04755 of the tool becomes 0755, and so does 02755 of the
    // folder.
    const struct {
        QString path;
        int mode;
    } expected[] = {
        {h.Stored(QStringLiteral("shared.txt")), 0644},
        {h.Stored(QStringLiteral("tool.sh")), 0755},
        {h.Stored(QStringLiteral("tree")), 0755},
        {h.Stored(QStringLiteral("tree/sub")), 0750},
        {h.Stored(QStringLiteral("tree/sub/inner.txt")), 0664},
        {h.folders.versionsFolder + QStringLiteral("0;shared.txt"), 0600},
        {h.Stored(QStringLiteral("zipped.txt-File.zip")), 0600},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ModeOf(e.path), e.mode) << e.path.toStdString();
}

// Here there is no earlier copy to fall back on, so a failure has to return the working folder to
// what it was. Whatever remained would make the name look taken, and the next attempt would be
// stored under a number.
TEST(FileCapture, FailedNewCaptureLeavesNothingBehind)
{
    struct Case {
        const char* name;
        bool folder;
        bool zip;
    };
    const Case cases[] = {
        {"folder, plain", true, false},
        {"folder, zipped", true, true},
        {"file, plain", false, false},
        {"file, zipped", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, c.zip);
        // 100 MB is far above the 512 KB source, so no size question can interfere with the
        // failure under test.
        h.settings.SetInteger(SettingKeys::WarnLimit, 100);
        QByteArray noise(512 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 2654435761u) >> 11);
        // The folder's first file fits; the second does not.
        h.Write(QStringLiteral("A/tree/a small.txt"), "small");
        // The folder copy has to break off with small.txt possibly stored already, so the clean-up
        // must cover the whole partial tree and not just the file that failed.
        const QString big = h.Write(QStringLiteral("A/tree/b big.bin"), noise);
        const QString source = c.folder ? h.Place(QStringLiteral("A/tree")) : big;
        const QStringList before = h.WorkingNames();
        // Repeated as a retry would do, so that leftovers of one attempt would either add up or
        // disturb the next.
        for (int attempt = 0; attempt < 3; ++attempt) {
            FileSizeLimit limit(256 * 1024);
            ASSERT_TRUE(limit.set());
            EXPECT_THROW(h.Capture(source), CaptureError);
        }
        EXPECT_EQ(h.WorkingNames(), before) << "no partial copy, plain folder or scratch file";
        EXPECT_EQ(h.table.RowCount(), 0);
    }
}
