/*
 * Runs RunDataCheck on real files in a temporary home, then compares its log and repair count with
 * what is left in the table, the store file, the folders and the picture file. The check takes the
 * items first, then the files in the working folder, with old versions and type pictures after
 * that, and several tests rely on this order when they read the log. Tests add rows with Add and
 * create the stored copies separately, so that leaving one of the two out produces a missing copy
 * or an orphan. Results are mostly read back from disk, since the check has to save its repairs
 * even when an error ends it early.
 */
#include "settings/DataCheck.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Follows the number of repairs and a blank in the result text, also when the number is 0.
const QString kFixed = QStringLiteral("Problems were found and fixed");

// Lists compared as one text, so a failure shows readable lines.
std::string Joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The table, pictures, settings and log are shared by all calls of Check within one test. Tests
// that loop over several cases therefore have to reset what an earlier case left behind.
class DataCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Paths in these tests are made by plain concatenation, so the home is passed with its
        // slash at the end.
        m_folders = AppFolders::ForHome(WithTrailingSlash(m_home.path()));
        m_working = m_folders.workingFolder;
        ASSERT_TRUE(QDir().mkpath(m_folders.versionsFolder));
        ASSERT_TRUE(QDir().mkpath(m_home.path() + "/outside"));
        m_store = std::make_unique<ItemStore>(m_table, m_folders.dataFolder);
        m_images.SetFile(m_folders.dataFolder + kIconsFileName);
        // Writes the built-in pictures to disk, so a picture file exists before any test changes
        // the list or reads the file back.
        ASSERT_TRUE(m_images.Rewrite());
    }

    // Adds a row only and creates nothing on disk. The caption doubles as the name under which the
    // check looks for a file or folder copy, so a test that wants the item to stay must also store
    // a copy of that name.
    std::int32_t Add(const QString& caption, int contentType)
    {
        ClipboardItem item;
        item.Caption = caption;
        item.TheContent = caption;
        item.ContentType = contentType;
        return m_table.Row(m_table.Append(item)).ID;
    }

    static void Write(const QString& path, const QByteArray& bytes = "bytes")
    {
        // A failed ASSERT leaves only this helper and not the calling test, so the path is printed
        // to show which file was the cause.
        ASSERT_TRUE(WriteFileAtomically(path, bytes)) << path.toStdString();
    }
    // Gives the folder a file at the top and one a level deeper. Removing it thus takes a
    // recursive delete, and inner/deep.txt shows whether a folder that should stay kept its
    // contents.
    static void MakeFolder(const QString& path)
    {
        ASSERT_TRUE(QDir().mkpath(path + "/inner"));
        Write(path + "/top.txt");
        Write(path + "/inner/deep.txt");
    }
    // Empties the working folder but for the data folder, and the versions folder.
    void ResetFolders() const
    {
        // Drops the last character, the separator, so the name can be compared with a plain
        // directory entry.
        const QString dataName = QString::fromLatin1(kDataSubfolder).chopped(1);
        for (const QString& folder : {m_working, m_folders.versionsFolder}) {
            // The names are collected before anything is removed, so the deletions cannot disturb
            // the loop. Hidden and System are included so that no odd entry is carried over into
            // the next case.
            const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QString& name : names) {
                if (folder == m_working && name == dataName)
                    continue;
                // Asks without following links: a link to a folder is removed as a file, and its
                // target is left alone.
                if (IsFolderNoFollow(folder + name))
                    ASSERT_TRUE(ClearFolder(folder + name, true));
                else
                    ASSERT_TRUE(QFile::remove(folder + name));
            }
        }
    }
    static bool Exists(const QString& path) { return ExistsNoFollow(path); }

    // The optional callback runs while the check is at work, which lets a test change the disk or
    // throw in the middle of it.
    DataCheckResult Check(std::function<void()> keepResponsive = {})
    {
        DataCheckInputs inputs;
        inputs.table = &m_table;
        inputs.store = m_store.get();
        inputs.images = &m_images;
        inputs.folders = m_folders;
        inputs.settings = &m_settings;
        // The same log object is passed each time, yet looping tests compare from its first line.
        // The check therefore has to start the log anew on every run.
        inputs.log = &m_log;
        inputs.keepResponsive = std::move(keepResponsive);
        // Keeps each progress report as a pair of done and total, so a test can see whether the
        // last one reached the end.
        inputs.progress = [this](qint64 done, qint64 total) { m_progress.push_back({done, total}); };
        return RunDataCheck(inputs);
    }

    // Serves both kinds of log line: items appear with their caption, files and folders with their
    // full path. For an item "a.txt" that is "Checking a.txt: OK".
    QString ItemLine(const QString& object, const char* word) const
    {
        return QStringLiteral("Checking ") + object + QStringLiteral(": ") + QLatin1String(word);
    }

    // The rows as the store file holds them after the check.
    std::vector<ClipboardItem> StoredRows() const
    {
        // Loads into a table of its own, so a repair made only in memory and not saved would show
        // up as a difference.
        ItemTable loaded;
        EXPECT_EQ(LoadItemStore(loaded, m_folders.dataFolder).status, StoreLoadStatus::Loaded);
        return loaded.Rows();
    }
    QStringList StoredCaptions() const
    {
        QStringList captions;
        for (const ClipboardItem& item : StoredRows())
            captions << item.Caption;
        return captions;
    }
    int StoredPictureCount() const
    {
        // Reads the picture file into a separate list, which shows whether the file agrees with
        // the list in memory.
        TypeImageList loaded;
        loaded.SetFile(m_images.File());
        EXPECT_TRUE(loaded.LoadFromFile());
        return loaded.Count();
    }

    // Appended pictures of one colour each, saved to the picture file.
    void AppendPictures(const std::vector<QColor>& colours)
    {
        // Appended pictures take the next free codes. With the seven built-ins, 0 to 6, the first
        // one here gets 7. Each has a single colour, so one pixel is enough to tell later which
        // picture moved where.
        for (const QColor& colour : colours) {
            QImage picture(TypeImageList::kSize, TypeImageList::kSize, QImage::Format_ARGB32);
            picture.fill(colour);
            m_images.Append(picture);
        }
        ASSERT_TRUE(m_images.WritePending());
    }

    QTemporaryDir m_home;
    AppFolders m_folders;
    QString m_working;
    ItemTable m_table;
    // Declared after m_table, from which it is built, so it is destroyed first. It is created in
    // SetUp because the data folder is not known earlier.
    std::unique_ptr<ItemStore> m_store;
    TypeImageList m_images;
    SettingsStore m_settings;
    DataCheckLines m_log;
    std::vector<std::pair<qint64, qint64>> m_progress;
};

// Blank means empty or nothing but white space, tabs included. Three of the four items go, and the
// log shows their captions untrimmed, so the empty one reads "Checking : Deleted".
TEST_F(DataCheckTest, BlankCaptionIsDeletedWhateverItsKindAndTheCountIsShown)
{
    Add(QStringLiteral("   "), ContentTypes::Text);
    Add(QString(), ContentTypes::File);
    Add(QStringLiteral(" \t"), ContentTypes::Folder);
    Add(QStringLiteral("kept text"), ContentTypes::Text);

    const DataCheckResult result = Check();

    EXPECT_EQ(Joined(m_log.Lines()), Joined({ItemLine("   ", "Deleted"), ItemLine("", "Deleted"),
                                          ItemLine(" \t", "Deleted"), ItemLine("kept text", "OK")}));
    EXPECT_EQ(result.repairs, 3);
    EXPECT_EQ(result.resultText, QStringLiteral("3 ") + kFixed);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(Joined(StoredCaptions()), Joined({"kept text"}));
    // Calling back() on an empty vector is undefined, so the test stops here if no progress was
    // reported.
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back().first, m_progress.back().second);
}

// A link item needs no file. The file item leads to two log lines, one for the item under its
// caption and one for its copy under the full path.
TEST_F(DataCheckTest, NothingToRepairShowsZeroAndKeepsEverything)
{
    Add(QStringLiteral("note"), ContentTypes::Link);
    Add(QStringLiteral("a.txt"), ContentTypes::File);
    Write(m_working + "a.txt");

    const DataCheckResult result = Check();

    EXPECT_EQ(result.repairs, 0);
    EXPECT_EQ(result.resultText, QStringLiteral("0 ") + kFixed);
    EXPECT_EQ(Joined(m_log.Lines()), Joined({ItemLine("note", "OK"), ItemLine("a.txt", "OK"),
                                          ItemLine(m_working + "a.txt", "OK")}));
    EXPECT_EQ(Joined(StoredCaptions()), Joined({"note", "a.txt"}));
}

// Each item kind looks for its copy where the zip switch keeps it; items whose copy is gone go.
TEST_F(DataCheckTest, ItemsWithoutTheirStoredCopyAreDeletedZippedOrNot)
{
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "zipped" : "plain");
        ResetFolders();
        m_table.Reset({}, 1);
        // Drops the red picture that the first pass appended and the check kept, so the next one
        // gets code 7 again in the second pass.
        m_images.TruncateTo(TypeImageList::kBuiltInCount);
        m_settings.SetBool(SettingKeys::ZipFolder, zipped);
        // Puts a copy where the current setting expects it: under the archive name while zipping,
        // else under the plain name. The archives contain only the word "bytes" and are no real
        // zip files, so the check has to decide by name without opening them.
        const auto store = [&](const QString& name, bool folder) {
            if (zipped)
                Write(StoredArchivePath(m_working + name, folder));
            else if (folder)
                MakeFolder(m_working + name);
            else
                Write(m_working + name);
        };
        Add(QStringLiteral("text"), ContentTypes::Text);
        Add(QStringLiteral("here.txt"), ContentTypes::File);
        store("here.txt", false);
        Add(QStringLiteral("gone.txt"), ContentTypes::File);
        Add(QStringLiteral("Docs"), ContentTypes::Folder);
        store("Docs", true);
        Add(QStringLiteral("Lost"), ContentTypes::Folder);
        Add(QStringLiteral("shot.png"), ContentTypes::Picture);
        store("shot.png", false);
        Add(QStringLiteral("own.pdf"), ContentTypes::FirstOwnPicture);
        store("own.pdf", false);
        Add(QStringLiteral("rich"), ContentTypes::RichText);
        // The picture behind the code of own.pdf; without it that code would point past the end of
        // the list.
        AppendPictures({Qt::red});

        const DataCheckResult result = Check();

        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        // The first eight lines belong to the eight items in table order. The lines after them
        // name the files and pictures and differ between the two passes.
        const QStringList items = m_log.Lines().mid(0, 8);
        EXPECT_EQ(Joined(items), Joined({ItemLine("text", "OK"), ItemLine("here.txt", "OK"),
                                      ItemLine("gone.txt", "Deleted"), ItemLine("Docs", "OK"),
                                      ItemLine("Lost", "Deleted"), ItemLine("shot.png", "OK"),
                                      ItemLine("own.pdf", "OK"), ItemLine("rich", "OK")}));
        EXPECT_EQ(Joined(StoredCaptions()), Joined({"text", "here.txt", "Docs", "shot.png", "own.pdf", "rich"}));
        // Only gone.txt and Lost count. A higher number would mean that a copy or picture still in
        // use had been removed as well.
        EXPECT_EQ(result.repairs, 2);
    }
}

// A copy kept the other way (the switch was turned since) still belongs to its item.
TEST_F(DataCheckTest, CopyStoredTheOtherWayKeepsItsItemAndItsFile)
{
    struct Case {
        const char* name;
        bool zipOn;
        QString fileOnDisk;
        QString folderOnDisk;
    };
    // Archives carry the kind in their name, "-File.zip" or "-Folder.zip", so a file and a folder
    // of the same name do not collide. Each case stores both copies in the form that the switch
    // does not ask for.
    const Case cases[] = {
        {"plain copies while zipping is on", true, "report.txt", "Docs"},
        {"archives while zipping is off", false, "report.txt-File.zip", "Docs-Folder.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFolders();
        m_table.Reset({}, 1);
        m_settings.SetBool(SettingKeys::ZipFolder, c.zipOn);
        Add(QStringLiteral("report.txt"), ContentTypes::File);
        Add(QStringLiteral("Docs"), ContentTypes::Folder);
        Write(m_working + c.fileOnDisk);
        // The archive of a folder is itself a single file; only the plain form needs a real
        // folder.
        if (c.folderOnDisk.endsWith(".zip"))
            Write(m_working + c.folderOnDisk);
        else
            MakeFolder(m_working + c.folderOnDisk);

        const DataCheckResult result = Check();

        EXPECT_EQ(result.repairs, 0) << m_log.Lines().join('\n').toStdString();
        EXPECT_EQ(Joined(StoredCaptions()), Joined({"report.txt", "Docs"}));
        EXPECT_TRUE(Exists(m_working + c.fileOnDisk));
        EXPECT_TRUE(Exists(m_working + c.folderOnDisk));
        // Only the file's line is looked for, because folders in the working folder are not
        // examined while zipping is on and so get no line.
        EXPECT_TRUE(m_log.Lines().contains(ItemLine(m_working + c.fileOnDisk, "OK")));
    }
}

// Names in the working folder match captions exactly: one in other letters is another file, no
// item's, and goes like any orphan.
TEST_F(DataCheckTest, OrphansGoWithoutZippingAndTheDataFolderIsUntouched)
{
    m_settings.SetBool(SettingKeys::ZipFolder, false);
    Add(QStringLiteral("report.txt"), ContentTypes::File);
    Add(QStringLiteral("Photos"), ContentTypes::Folder);
    Write(m_working + "report.txt");
    // Has to be a second file beside report.txt, so this test needs a file system that
    // distinguishes capitals from small letters. The same goes for Photos and photos below.
    Write(m_working + "REPORT.TXT");
    MakeFolder(m_working + "Photos");
    MakeFolder(m_working + "photos");
    Write(m_working + "orphan.txt");
    Write(m_working + "orphan.txt-File.zip");
    Write(m_working + "Stray-Folder.zip");
    MakeFolder(m_working + "stray");
    // No item owns this file either, but it lies in the data folder, which is itself a subfolder
    // of the working folder and must be skipped as a whole.
    Write(m_folders.dataFolder + "keep.me");
    const QStringList dataBefore = QDir(m_folders.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const DataCheckResult result = Check();

    EXPECT_TRUE(result.error.isEmpty());
    // Four files and two folders: REPORT.TXT, Stray-Folder.zip, orphan.txt, orphan.txt-File.zip,
    // photos and stray.
    EXPECT_EQ(result.repairs, 6);
    // The first two log lines are the items and are skipped. Files come before folders, each group
    // sorted with capitals ahead of small letters.
    EXPECT_EQ(Joined(m_log.Lines().mid(2)), Joined({ItemLine(m_working + "REPORT.TXT", "Deleted"),
                                                    ItemLine(m_working + "Stray-Folder.zip", "Deleted"),
                                                    ItemLine(m_working + "orphan.txt", "Deleted"),
                                                    ItemLine(m_working + "orphan.txt-File.zip", "Deleted"),
                                                    ItemLine(m_working + "report.txt", "OK"),
                                                    ItemLine(m_working + "Photos", "OK"),
                                                    ItemLine(m_working + "photos", "Deleted"),
                                                    ItemLine(m_working + "stray", "Deleted")}));
    EXPECT_EQ(Joined(QDir(m_working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)),
              Joined({"Photos", "VellumkeepSettings", "report.txt"}));
    EXPECT_TRUE(Exists(m_working + "Photos/inner/deep.txt"));
    EXPECT_EQ(QDir(m_folders.dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataBefore);
    EXPECT_TRUE(Exists(m_folders.dataFolder + "keep.me"));
}

// An earlier build stored a copy named with a line break for an item cut at the break ("new"
// for new⏎line.txt). The item points at nothing and goes; the copy, maybe the user's only one,
// stays: a name with a line break can be no item's.
TEST_F(DataCheckTest, CopiesNamedWithALineBreakStayWhileTheirCutItemsGo)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zipping" : "not zipping");
        ResetFolders();
        m_table.Reset({}, 1);
        m_settings.SetBool(SettingKeys::ZipFolder, zip);
        // No entry is named exactly "new" or "dir", so both items count as having lost their copy.
        // A comparison by the beginning of the name would wrongly keep them.
        Add(QStringLiteral("new"), ContentTypes::File);
        Add(QStringLiteral("dir"), ContentTypes::Folder);
        const QString file = m_working + QStringLiteral("new\nline.txt");
        // A carriage return counts as a line break as well.
        const QString archive = m_working + QStringLiteral("cr\rname.txt-File.zip");
        const QString folder = m_working + QStringLiteral("dir\nname");
        Write(file, "the only copy");
        Write(archive, "zipped");
        MakeFolder(folder);
        Write(m_working + QStringLiteral("orphan.txt"));

        const DataCheckResult result = Check();

        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_TRUE(StoredCaptions().isEmpty());
        // The two items and orphan.txt make three. The orphan shows that ordinary files are still
        // cleaned up in the same run.
        EXPECT_EQ(result.repairs, 3) << Joined(m_log.Lines());
        EXPECT_FALSE(Exists(m_working + QStringLiteral("orphan.txt")));
        QByteArray bytes;
        // Compares the contents too, since a file of the same name could have been written anew.
        EXPECT_TRUE(ReadWholeFile(file, &bytes));
        EXPECT_EQ(bytes, QByteArray("the only copy"));
        EXPECT_TRUE(Exists(archive));
        EXPECT_TRUE(Exists(folder + QStringLiteral("/inner/deep.txt")));
        EXPECT_TRUE(m_log.Lines().contains(ItemLine(file, "OK")));
    }
}

TEST_F(DataCheckTest, OrphanArchivesGoWhenZippingAndFoldersAreNotExamined)
{
    m_settings.SetBool(SettingKeys::ZipFolder, true);
    Add(QStringLiteral("report.txt"), ContentTypes::File);
    Add(QStringLiteral("Docs"), ContentTypes::Folder);
    // With zipping on, an archive belongs to an item when its name is the exact caption plus the
    // suffix for the kind. Report.TXT-File.zip fails that by its capitals and gone.txt-File.zip
    // has no item. The plain file other.bin belongs to no item either and goes too, which makes
    // three repairs.
    Write(m_working + "report.txt-File.zip");
    Write(m_working + "Report.TXT-File.zip");
    Write(m_working + "Docs-Folder.zip");
    Write(m_working + "gone.txt-File.zip");
    Write(m_working + "other.bin");
    MakeFolder(m_working + "stray");

    const DataCheckResult result = Check();

    EXPECT_EQ(result.repairs, 3);
    EXPECT_EQ(Joined(m_log.Lines().mid(2)), Joined({ItemLine(m_working + "Docs-Folder.zip", "OK"),
                                                    ItemLine(m_working + "Report.TXT-File.zip", "Deleted"),
                                                    ItemLine(m_working + "gone.txt-File.zip", "Deleted"),
                                                    ItemLine(m_working + "other.bin", "Deleted"),
                                                    ItemLine(m_working + "report.txt-File.zip", "OK")}));
    // The stray folder stays with its contents and has no line in the log above.
    EXPECT_TRUE(Exists(m_working + "stray/inner/deep.txt"));
    EXPECT_TRUE(Exists(m_folders.dataFolder + kStoreFileName));
}

TEST_F(DataCheckTest, VersionsBeyondTheNumberToKeepGo)
{
    struct Case {
        const char* name;
        int keep;
        bool zipped;
        QStringList kept;
    };
    // Versions numbered below the setting minus one stay: with 3 these are 0 and 1, with 1 there
    // are none.
    const Case cases[] = {
        {"one to keep empties the folder", 1, false, {}},
        {"three to keep leaves versions 0 and 1", 3, false, {"0;a.txt", "1;a.txt"}},
        {"an archived tracked copy counts while zipping", 3, true, {"0;a.txt", "1;a.txt"}},
    };
    // "2;a.txt" is past the limit in all cases. "0;gone.txt" goes although its number is low,
    // because no item has that caption.
    const QStringList versions = {"0;a.txt", "1;a.txt", "2;a.txt", "0;gone.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFolders();
        m_table.Reset({}, 1);
        m_settings.SetInteger(SettingKeys::FileVersionsToKeep, c.keep);
        m_settings.SetBool(SettingKeys::ZipFolder, c.zipped);
        Add(QStringLiteral("a.txt"), ContentTypes::File);
        Write(c.zipped ? m_working + "a.txt-File.zip" : m_working + "a.txt");
        for (const QString& name : versions)
            Write(m_folders.versionsFolder + name);

        const DataCheckResult result = Check();

        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(Joined(QDir(m_folders.versionsFolder).entryList(QDir::Files, QDir::Name)), Joined(c.kept));
        // Four versions less those kept: 4 repairs in the first case, 2 in the others. The item
        // and its own copy must not add to the number.
        EXPECT_EQ(result.repairs, versions.size() - c.kept.size());
        for (const QString& name : versions) {
            const char* word = c.kept.contains(name) ? "OK" : "Deleted";
            EXPECT_TRUE(m_log.Lines().contains(ItemLine(m_folders.versionsFolder + name, word))) << name.toStdString();
        }
    }
}

// A name that no version of this program has is removed; the check goes on to the next file.
TEST_F(DataCheckTest, VersionNameWithoutNumberIsDeletedAndTheCheckGoesOn)
{
    m_settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
    Add(QStringLiteral("a.txt"), ContentTypes::File);
    Write(m_working + "a.txt");
    // With 3 versions to keep, "0;a.txt" is within the limit. The other two differ from it only in
    // having a letter or nothing where the number belongs, so they go for their name alone.
    for (const char* name : {"0;a.txt", "x;a.txt", ";a.txt"})
        Write(m_folders.versionsFolder + name);

    const DataCheckResult result = Check();

    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.repairs, 2);
    EXPECT_EQ(Joined(QDir(m_folders.versionsFolder).entryList(QDir::Files)), "0;a.txt");
    EXPECT_EQ(Joined(m_log.Lines().mid(2)), Joined({ItemLine(m_folders.versionsFolder + "0;a.txt", "OK"),
                                                 ItemLine(m_folders.versionsFolder + ";a.txt", "Deleted"),
                                                 ItemLine(m_folders.versionsFolder + "x;a.txt", "Deleted")}));
}

TEST_F(DataCheckTest, UnusedPicturesGoAndHigherCodesMoveDown)
{
    AppendPictures({Qt::red, Qt::green, Qt::blue}); // 7, 8, 9
    Add(QStringLiteral("blue.pdf"), 9);
    Write(m_working + "blue.pdf");

    const DataCheckResult result = Check();

    // The log says 7 three times because the list closes up after each removal. Red at 7 goes,
    // green moves to 7 and goes, then blue arrives at 7 and is in use. Meanwhile the item's code
    // falls from 9 to 8 to 7.
    EXPECT_EQ(Joined(m_log.Lines().mid(2)), Joined({"Checking image: 7: Deleted", "Checking image: 7: Deleted",
                                                 "Checking image: 7: OK"}));
    EXPECT_EQ(result.repairs, 2);
    // Seven built-ins and the blue picture. The test stops if this is wrong, since Image(7) is
    // read next.
    ASSERT_EQ(m_images.Count(), 8);
    EXPECT_EQ(m_images.Image(7).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(m_table.Row(0).ContentType, 7);
    EXPECT_EQ(StoredRows().at(0).ContentType, 7);
    EXPECT_EQ(StoredPictureCount(), 8);
}

// "Icons.stm" could not be read at load: the list went back to the built-ins while the items
// kept their codes. The check gives them pictures inside the list and writes the list so.
TEST_F(DataCheckTest, CodesPastALostPictureFileGetPicturesInsideTheList)
{
    for (const bool zipFolder : {false, true}) {
        SCOPED_TRACE(zipFolder ? "zipped" : "plain");
        ResetFolders();
        while (m_table.RowCount() > 0)
            m_table.Delete(0);
        m_settings.SetBool(SettingKeys::ZipFolder, zipFolder);
        m_images.TruncateTo(TypeImageList::kBuiltInCount);
        // Makes codes 9 and 10 valid while the items are added. The pictures are grey, so a red
        // pixel later on can only come from a thumbnail made anew.
        AppendPictures({Qt::gray, Qt::gray, Qt::gray, Qt::gray}); // 7 to 10
        // A real image this time, unlike the placeholder bytes elsewhere, because the check has to
        // make a thumbnail from the stored copy.
        QImage shot(40, 30, QImage::Format_RGB32);
        shot.fill(Qt::red);
        ASSERT_TRUE(shot.save(m_working + "shot.png", "PNG"));
        Write(m_working + "notes.txt", "notes");
        if (zipFolder) {
            // Packs the actual contents, since in this pass the image has to be read out of its
            // archive.
            ASSERT_TRUE(ZipAndRemoveFile(m_working + "shot.png"));
            ASSERT_TRUE(ZipAndRemoveFile(m_working + "notes.txt"));
        }
        Add(QStringLiteral("shot.png"), 9);
        Add(QStringLiteral("notes.txt"), 10);
        Add(QStringLiteral("a note"), 0);
        // Overwrites the picture file so that loading fails and the list falls back to its seven
        // built-ins, codes 0 to 6. The items keep 9 and 10, which now lie past the end.
        Write(m_images.File(), "damaged beyond reading");
        LoadTypeImages(m_images, m_images.File());
        ASSERT_EQ(m_images.Count(), TypeImageList::kBuiltInCount);

        const DataCheckResult result = Check();
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();

        ASSERT_EQ(m_table.RowCount(), 3) << Joined(m_log.Lines());
        // The rule the check restores: the code of each row is an index into the picture list and
        // must be smaller than its count.
        for (int row = 0; row < m_table.RowCount(); ++row)
            EXPECT_LT(m_table.Row(row).ContentType, m_images.Count()) << m_table.Row(row).Caption.toStdString();
        EXPECT_EQ(m_table.Row(0).ContentType, TypeImageList::kBuiltInCount) << "the picture's thumbnail, made again";
        EXPECT_EQ(m_images.Image(m_table.Row(0).ContentType).pixelColor(12, 12), QColor(Qt::red));
        EXPECT_EQ(m_table.Row(1).ContentType, ContentTypes::File) << "without the desktop's icons, the fallback";
        EXPECT_EQ(m_table.Row(2).ContentType, ContentTypes::Text);
        // File and memory must agree; otherwise the new thumbnail's code would point past the end
        // again at the next load.
        EXPECT_EQ(StoredPictureCount(), m_images.Count());
        const std::vector<ClipboardItem> stored = StoredRows();
        // Guards the indexing in the loop below.
        ASSERT_EQ(stored.size(), 3u);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(stored[std::size_t(row)].ContentType, m_table.Row(row).ContentType);
    }
}

// The table is empty, so no built-in code is in use, yet none may be removed: the lower codes
// stand for content types such as text and file.
TEST_F(DataCheckTest, BuiltInPicturesStayWhenNoItemUsesThem)
{
    const DataCheckResult result = Check();
    EXPECT_EQ(result.repairs, 0);
    EXPECT_EQ(m_images.Count(), TypeImageList::kBuiltInCount);
    EXPECT_EQ(StoredPictureCount(), TypeImageList::kBuiltInCount);
}

TEST(ShiftContentTypesDownTest, CodesAboveTheRemovedPictureMoveDown)
{
    ItemTable table;
    for (int code : {0, 3, 7, 8, 10}) {
        ClipboardItem item;
        item.Caption = QString::number(code);
        item.ContentType = code;
        table.Append(item);
    }
    std::vector<int> posted;
    // Records the rows for which the table announces a change, so the test can see that untouched
    // rows are left out.
    QObject::connect(&table, &ItemTable::afterPost, [&](int row) { posted.push_back(row); });

    // Only codes above 7 move: 8 becomes 7 and 10 becomes 9, in rows 3 and 4. A row with code 7
    // itself stays as it is.
    ShiftContentTypesDown(table, 7);
    std::vector<int> codes;
    for (const ClipboardItem& item : table.Rows())
        codes.push_back(item.ContentType);
    EXPECT_EQ(codes, (std::vector<int>{0, 3, 7, 7, 9}));
    EXPECT_EQ(posted, (std::vector<int>{3, 4}));

    // Several at once, as they were numbered before: the same as one after the other.
    ShiftContentTypesDown(table, std::vector<int>{8, 5});
    codes.clear();
    for (const ClipboardItem& item : table.Rows())
        codes.push_back(item.ContentType);
    EXPECT_EQ(codes, (std::vector<int>{0, 3, 6, 6, 7}));
}

TEST_F(DataCheckTest, LinksAreRemovedAsLinksAndNeverFollowed)
{
    // The link targets lie outside the working folder, where nothing may change, so following a
    // link would show as a missing file.
    const QString outside = m_home.path() + "/outside/";
    MakeFolder(outside + "folder");
    Write(outside + "file.txt", "outside");
    Add(QStringLiteral("linked.txt"), ContentTypes::File);
    ASSERT_TRUE(QFile::link(outside + "file.txt", m_working + "linked.txt"));
    ASSERT_TRUE(QFile::link(outside + "folder", m_working + "folderLink"));
    ASSERT_TRUE(QFile::link(outside + "file.txt", m_working + "fileLink"));
    // Points at nothing. A test for existence that follows links would overlook it and leave it
    // behind.
    ASSERT_TRUE(QFile::link(outside + "missing", m_working + "dangling"));
    // A link to a folder standing where a version file is expected. With the default number of
    // versions it has to go, and only the link itself.
    ASSERT_TRUE(QFile::link(outside + "folder", m_folders.versionsFolder + "0;linked.txt"));

    const DataCheckResult result = Check();

    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // The three stray links in the working folder and the one among the versions.
    EXPECT_EQ(result.repairs, 4);
    for (const char* name : {"folderLink", "fileLink", "dangling"}) {
        EXPECT_FALSE(Exists(m_working + name)) << name;
        EXPECT_TRUE(m_log.Lines().contains(ItemLine(m_working + name, "Deleted"))) << name;
    }
    EXPECT_FALSE(Exists(m_folders.versionsFolder + "0;linked.txt"));
    // The item's own copy may be a link (a captured link is kept as one).
    EXPECT_TRUE(QFileInfo(m_working + "linked.txt").isSymLink());
    EXPECT_EQ(Joined(StoredCaptions()), Joined({"linked.txt"}));
    EXPECT_TRUE(Exists(outside + "folder/top.txt"));
    EXPECT_TRUE(Exists(outside + "folder/inner/deep.txt"));
    EXPECT_TRUE(Exists(outside + "file.txt"));
}

// Works as root too: while the check runs, a folder with contents takes the place of an orphan
// file it has listed, and a folder cannot be deleted as a file.
TEST_F(DataCheckTest, FileThatCannotBeDeletedEndsTheCheckWithTheRepairsSoFarSaved)
{
    // Sets up work for the later steps: with 1 version to keep, "0;kept" would be deleted, and the
    // red picture appended below is unused. Both still being there at the end shows that those
    // steps were not reached.
    m_settings.SetInteger(SettingKeys::FileVersionsToKeep, 1);
    Add(QStringLiteral("  "), ContentTypes::Text);
    Add(QStringLiteral("kept"), ContentTypes::Text);
    Write(m_working + "a-orphan.txt");
    Write(m_working + "b-orphan.txt");
    Write(m_folders.versionsFolder + "0;kept");
    AppendPictures({Qt::red});
    const QString blocked = m_working + "b-orphan.txt";
    // Waits until a-orphan.txt is gone, which means the check is already among the files it
    // listed, and then swaps b-orphan.txt for a folder. The last condition keeps the swap from
    // being made twice.
    const auto swapIn = [&] {
        if (!Exists(m_working + "a-orphan.txt") && Exists(blocked) && !IsFolderNoFollow(blocked)) {
            ASSERT_TRUE(QFile::remove(blocked));
            MakeFolder(blocked);
        }
    };

    const DataCheckResult result = Check(swapIn);

    EXPECT_TRUE(result.error.contains(blocked)) << result.error.toStdString();
    // The blank item and a-orphan.txt. The failed deletion is not counted.
    EXPECT_EQ(result.repairs, 2);
    EXPECT_EQ(result.resultText, QStringLiteral("2 ") + kFixed);
    // The line is begun before the deletion is tried and gets its word only after it succeeds, so
    // it ends after the colon here.
    EXPECT_EQ(m_log.Lines().last(), QStringLiteral("Checking ") + blocked + QStringLiteral(": "));
    EXPECT_FALSE(Exists(m_working + "a-orphan.txt"));
    EXPECT_EQ(Joined(StoredCaptions()), Joined({"kept"}));
    // Later steps did not run.
    EXPECT_TRUE(Exists(m_folders.versionsFolder + "0;kept"));
    // Seven built-ins and the red picture, which nothing has removed.
    EXPECT_EQ(m_images.Count(), 8);
}

// Rows were renumbered for the pictures already removed: the picture file must follow them
// even when the check ends early, or every later picture would show for the wrong item.
TEST_F(DataCheckTest, ErrorAfterPicturesWereRemovedStillWritesThePictureFile)
{
    AppendPictures({Qt::red, Qt::green, Qt::blue, Qt::yellow}); // 7, 8, 9, 10
    Add(QStringLiteral("blue.pdf"), 9);
    Add(QStringLiteral("yellow.pdf"), 10);
    Write(m_working + "blue.pdf");
    Write(m_working + "yellow.pdf");
    // Throws once two pictures have been logged, before the third is dealt with. By then red and
    // green are gone and the item codes have fallen from 9 and 10 to 7 and 8.
    const auto failAtThirdPicture = [&] {
        if (m_log.Lines().filter(QStringLiteral("Checking image")).size() == 2)
            throw std::runtime_error("stopped");
    };

    const DataCheckResult result = Check(failAtThirdPicture);

    // The exception must not leave RunDataCheck; its text becomes the error of the result.
    EXPECT_EQ(result.error, QStringLiteral("stopped"));
    EXPECT_EQ(result.repairs, 2);
    EXPECT_EQ(m_images.Count(), 9);
    EXPECT_EQ(StoredPictureCount(), 9);
    const std::vector<ClipboardItem> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ContentType, 7);
    EXPECT_EQ(rows[1].ContentType, 8);
    TypeImageList loaded;
    loaded.SetFile(m_images.File());
    ASSERT_TRUE(loaded.LoadFromFile());
    // The file read back shows blue and yellow at the codes the stored items now have. With the
    // old file, 7 and 8 would still be red and green.
    EXPECT_EQ(loaded.Image(7).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(loaded.Image(8).pixelColor(5, 5), QColor(Qt::yellow));
}

// The command line may come without settings or a reader of the log: the defaults apply
// (no zipping, one version to keep); without a table nothing happens.
TEST_F(DataCheckTest, MissingSettingsAndLogMeanTheDefaults)
{
    Add(QStringLiteral("a.txt"), ContentTypes::File);
    Write(m_working + "a.txt");
    Write(m_folders.versionsFolder + "0;a.txt");
    // The two callbacks stay unset as well, so the check has to do without them.
    DataCheckInputs inputs;
    inputs.table = &m_table;
    inputs.store = m_store.get();
    inputs.images = &m_images;
    inputs.folders = m_folders;

    const DataCheckResult result = RunDataCheck(inputs);

    EXPECT_TRUE(result.error.isEmpty());
    // With one version to keep, no numbered version stays, so "0;a.txt" is the single repair.
    EXPECT_EQ(result.repairs, 1);
    EXPECT_FALSE(Exists(m_folders.versionsFolder + "0;a.txt"));
    EXPECT_EQ(Joined(StoredCaptions()), "a.txt");

    // Without a table the result carries an error, and its text still begins with a count of 0.
    const DataCheckResult nothing = RunDataCheck(DataCheckInputs{});
    EXPECT_FALSE(nothing.error.isEmpty());
    EXPECT_EQ(nothing.resultText, QStringLiteral("0 ") + kFixed);
}

TEST_F(DataCheckTest, CurrentItemStaysOrTheFirstRowTakesOver)
{
    struct Case {
        const char* name;
        int currentRow;
        QString expected;
    };
    // The current item is followed by identity, not by row number. When missing.txt in row 1 is
    // deleted, "third" moves from row 2 to row 1 and stays current. If the deleted item was the
    // current one, the first row takes over and not its neighbour.
    const Case cases[] = {{"kept item stays current", 2, "third"}, {"deleted item gives the first row", 1, "first"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.Reset({}, 1);
        Add(QStringLiteral("first"), ContentTypes::Text);
        Add(QStringLiteral("missing.txt"), ContentTypes::File);
        Add(QStringLiteral("third"), ContentTypes::Text);
        m_table.SetCurrentRow(c.currentRow);

        Check();

        // Stops the test before the pointer is used in case no row is current.
        ASSERT_NE(m_table.Current(), nullptr);
        EXPECT_EQ(m_table.Current()->Caption, c.expected);
    }
}

} // namespace
