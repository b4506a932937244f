/*
 * Runs the "check" and "import" commands end to end against homes built on disk. MakeHome and
 * WriteStore write a store file, with or without the files its rows point at; RunTuckin then gives
 * the command, in some passes while a RunningProgram has the same home open. Results are judged
 * from outside: exit code, output, files on disk, and the store read back through ListItems and
 * TypeImageList. A running program is stopped before the store is read, so what it writes on its
 * way out is judged too. Each pass builds its own temporary folders, so no state carries over to
 * the next.
 */
#include "app/EndToEndSupport.h"

#include "common/AppFolders.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// One row for MakeHome. With withFile false the row still names a path in the working folder,
// which is how a test gets an item whose file is missing.
struct StoredItem {
    const char* caption;
    int contentType;
    bool withFile;
};

// An app home whose store holds these items; the files of those with one in its working folder.
void MakeHome(const QString& home, const std::vector<StoredItem>& items, const QStringList& strayFiles = {})
{
    const AppFolders folders = AppFolders::ForHome(home);
    // Making the data folder makes the folders above it as well; the files written to the working
    // folder below rely on that. A failed ASSERT leaves this helper only, and the calling test
    // goes on unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    ItemTable table;
    for (const StoredItem& stored : items) {
        ClipboardItem item;
        item.Caption = QString::fromUtf8(stored.caption);
        // Every row gets a path, even one that stands for a plain note; whether a file lies there
        // depends on withFile alone.
        item.TheContent = folders.workingFolder + item.Caption;
        item.ContentType = stored.contentType;
        table.Append(item);
        if (stored.withFile) {
            QFile file(folders.workingFolder + item.Caption);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("content of " + item.Caption.toUtf8());
        }
    }
    for (const QString& name : strayFiles) {
        // Opening for writing is enough to create an empty file that no row of the store mentions.
        QFile file(folders.workingFolder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, folders.dataFolder, &error)) << error.toStdString();
}

// The captions the store file holds, one a line.
QString ListedCaptions(const QString& home)
{
    QStringList captions;
    for (const QJsonValue& item : ListItems(home))
        captions << item.toObject().value(QStringLiteral("Caption")).toString();
    // The result is one string, so contains() on it matches parts of captions: "notes.txt" would
    // also be found inside "notes.txt1.txt". Callers look for names that stay unambiguous in their
    // own set of items.
    return captions.join(u'\n');
}

} // namespace

TEST(MaintenanceCommand, CheckRepairsTheFilesAndReportsThroughEitherWay)
{
    // The pass without a running program comes first, so it is done before a missing display skips
    // the rest of the test.
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir userData;
        // Two problems are planted: gone.txt has a row but no file, and stray.bin has a file but
        // no row. The note of type 0 has no file either and must not be counted, which the total
        // of 2 below confirms.
        MakeHome(home.path(), {{"report.txt", 1, true}, {"gone.txt", 1, false}, {"a note", 0, false}},
                 {QStringLiteral("stray.bin")});
        // Stays null in the pass without a program. Declared after the temporary folders, it is
        // destroyed before them, so the program is gone by the time its home is removed.
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        const CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("check")});
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        // Trimming drops the closing line break; otherwise the last element would be empty instead
        // of the summary line.
        const QStringList lines = result.out.trimmed().split(u'\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("Checking gone.txt: Deleted"))) << result.out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Checking report.txt: OK"))) << result.out.toStdString();
        // Matched as part of the output, not as a whole line like the two above, so the text
        // before the file name is left open.
        EXPECT_TRUE(result.out.contains(QStringLiteral("stray.bin: Deleted"))) << result.out.toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("2 Problems were found and fixed")) << running;
        EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/data/stray.bin")));
        EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/data/report.txt")));
        if (program) {
            EXPECT_TRUE(program->Stop());
        }
        // Read after the program has stopped: the repair has to reach the store file, not just the
        // list held by a running program.
        const QString listed = ListedCaptions(home.path());
        EXPECT_FALSE(listed.contains(QStringLiteral("gone.txt"))) << running << ": the store file follows";
        EXPECT_TRUE(listed.contains(QStringLiteral("report.txt"))) << running;
    }
}

TEST(MaintenanceCommand, ImportBringsTheItemsAndTheirFilesUnderFreeNames)
{
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir other;
        QTemporaryDir userData;
        // Both homes hold a notes.txt, so the import meets a name that is already taken and has to
        // find a free one.
        MakeHome(home.path(), {{"notes.txt", 1, true}});
        MakeHome(other.path(), {{"notes.txt", 1, true}, {"remember this", 0, false}});
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        // A relative folder is taken from the caller's folder.
        const QString previous = QDir::currentPath();
        // The current folder is changed for this one command, so that "data" means the other
        // home's working folder. Nothing between here and the change back can leave the test
        // early, so later passes start from the usual folder.
        ASSERT_TRUE(QDir::setCurrent(other.path()));
        CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), QStringLiteral("data")});
        QDir::setCurrent(previous);
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("2 items imported"))) << result.out.toStdString();
        // The free name is the whole old name, then a number, then the extension again: notes.txt
        // becomes notes.txt1.txt. The caption in the store must follow the file, as checked
        // further down.
        EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/data/notes.txt1.txt"))) << running;

        // Two sources that must be refused: a path that does not exist, then the home's own
        // working folder, which would be importing into itself.
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), home.path() + QStringLiteral("/nowhere")});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.err.contains(QStringLiteral("not a folder"))) << result.err.toStdString();
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), home.path() + QStringLiteral("/data")});
        EXPECT_NE(result.exitCode, 0) << "the working folder in use";

        if (program) {
            EXPECT_TRUE(program->Stop());
        }
        const QString listed = ListedCaptions(home.path());
        EXPECT_TRUE(listed.contains(QStringLiteral("notes.txt1.txt"))) << running;
        EXPECT_TRUE(listed.contains(QStringLiteral("remember this"))) << running;
    }
}

namespace {

// Unlike StoredItem, the content is given as it is to be stored, so a row can hold a full path, a
// bare file name, plain text or a whole HTML block.
struct SourceRow {
    QString caption;
    int contentType;
    QString content;
};

// A working folder's store of these rows, written straight to its file.
void WriteStore(const QString& workingFolder, const std::vector<SourceRow>& rows)
{
    // The subfolder name is appended without a separator being added, so callers pass the working
    // folder with its closing slash.
    const QString dataFolder = workingFolder + QLatin1String(kDataSubfolder);
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    ItemTable table;
    for (const SourceRow& row : rows) {
        ClipboardItem item;
        item.Caption = row.caption;
        item.ContentType = row.contentType;
        item.TheContent = row.content;
        table.Append(item);
    }
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, dataFolder, &error)) << error.toStdString();
}

// Gives the first item with this caption, or an empty object when there is none. A missing item
// then reads as code 0 and empty text, so the comparisons in the tests fail instead of crashing.
QJsonObject Listed(const QJsonArray& items, const QString& caption)
{
    for (const QJsonValue& item : items) {
        if (item.toObject().value(QStringLiteral("Caption")).toString() == caption)
            return item.toObject();
    }
    return {};
}

// Loads the pictures the home's "Icons.stm" holds.
void LoadStoredPictures(const QString& home, TypeImageList& pictures)
{
    // The list has to know its file before it can load it. A failed load is recorded without
    // stopping the test, since callers go on to compare codes with Count().
    pictures.SetFile(AppFolders::ForHome(home).dataFolder + QLatin1String(kIconsFileName));
    EXPECT_TRUE(pictures.LoadFromFile());
}

} // namespace

// "import" into a home that was never started sets the home up as a start does, and the files
// it brings get their type pictures, on a display or off screen without one; an HTML item keeps
// its kind. The program then starts on that home with the items there.
TEST(MaintenanceCommand, ImportIntoAHomeNeverStartedSetsItUpAndGivesFilesTheirPictures)
{
    // Every case ends by starting the program on the home, so even the cases that import without a
    // display need one.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    const std::pair<bool, bool> cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& [neverStarted, withoutDisplay] : cases) {
        SCOPED_TRACE(std::string(neverStarted ? "a new home, " : "a home with a store, ")
                     + (withoutDisplay ? "without a display" : "on the display"));
        QTemporaryDir root;
        QTemporaryDir userData;
        const QString home = root.filePath(QStringLiteral("new home"));
        if (!neverStarted) {
            // An empty store, so that the four imported items are the only ones in the home in
            // every case.
            ASSERT_NO_FATAL_FAILURE(MakeHome(home, {}));
            // The user's alone, as the program makes a home: an open one brings a notice to click.
            ASSERT_TRUE(QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner));
        }
        const QString other = root.filePath(QStringLiteral("other/"));
        ASSERT_TRUE(QDir().mkpath(other));
        QFile notes(other + QStringLiteral("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("some notes\n");
        // The object lives on while the command runs, so it is closed here to have the text on
        // disk before the import reads it.
        notes.close();
        QImage shot(60, 40, QImage::Format_RGB32);
        shot.fill(Qt::red);
        ASSERT_TRUE(shot.save(other + QStringLiteral("shot.png"), "PNG"));
        const QByteArray page = "<html><body><!--StartFragment--><b>bold</b><!--EndFragment--></body></html>";
        // The offsets count bytes from the start of the block. With each %1 replaced by ten digits
        // this header is 105 bytes long, so the page starts at 105; the page is 75 bytes, so both
        // ends become 0000000180. Padding to ten digits keeps the header at 105 whatever the page
        // length, but changing the header text means changing 105 in all its places.
        const QByteArray head = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:%1\r\nStartFragment:0000000105\r\n"
                                "EndFragment:%1\r\n";
        const QString block = QString::fromLatin1(QByteArray(head).replace(
                                  "%1", QByteArray::number(105 + page.size()).rightJustified(10, '0')) + page);
        // The text file is named by its full path and the picture by its bare name, so both ways
        // of pointing at a file are imported.
        WriteStore(other, {{QStringLiteral("notes.txt"), ContentTypes::File, other + QStringLiteral("notes.txt")},
                           {QStringLiteral("shot.png"), ContentTypes::Picture, QStringLiteral("shot.png")},
                           {QStringLiteral("bold"), ContentTypes::Html, block},
                           {QStringLiteral("remember this"), ContentTypes::Text, QStringLiteral("remember this")}});

        const CommandResult result =
            RunTuckin(home, userData.path(), {QStringLiteral("import"), other}, {}, withoutDisplay);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("4 items imported"))) << result.out.toStdString();
        const AppFolders folders = AppFolders::ForHome(home);
        // Checked just for the new home: the other one was made by MakeHome with its data folder
        // alone.
        for (const QString& folder : {folders.dataFolder, folders.tempFolder, folders.versionsFolder, folders.copyBackFolder})
            EXPECT_TRUE(!neverStarted || QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_TRUE(QFile::exists(folders.workingFolder + QStringLiteral("notes.txt")));

        const QJsonArray items = ListItems(home);
        ASSERT_EQ(items.size(), 4) << QJsonDocument(items).toJson().toStdString();
        TypeImageList pictures;
        LoadStoredPictures(home, pictures);
        // An imported file does not keep the plain File or Picture code: its ContentType becomes
        // the index of its own picture in the list. Such an index lies from kBuiltInCount up to
        // Count() - 1.
        const int notesCode = Listed(items, QStringLiteral("notes.txt")).value(QStringLiteral("ContentType")).toInt();
        const int shotCode = Listed(items, QStringLiteral("shot.png")).value(QStringLiteral("ContentType")).toInt();
        EXPECT_GE(notesCode, TypeImageList::kBuiltInCount) << "the text file has its type picture";
        EXPECT_LT(notesCode, pictures.Count());
        EXPECT_FALSE(pictures.Image(notesCode) == pictures.Image(ContentTypes::File)) << "not the fallback document";
        EXPECT_GE(shotCode, TypeImageList::kBuiltInCount);
        // The source is one plain colour, which scaling keeps, so a single pixel inside the image
        // tells the thumbnail from a general picture.
        EXPECT_EQ(pictures.Image(shotCode).pixelColor(12, 12), QColor(Qt::red)) << "the picture's thumbnail";
        EXPECT_EQ(Listed(items, QStringLiteral("bold")).value(QStringLiteral("ContentType")).toInt(), ContentTypes::Html);
        // The block must come back whole, header included, since its offsets fit only the
        // unchanged text.
        EXPECT_EQ(Listed(items, QStringLiteral("bold")).value(QStringLiteral("TheContent")).toString(), block);

        // The home is one the program starts on, with the imported items.
        RunningProgram program(home, userData.path());
        // Starting and stopping once more must neither drop items nor add any, so the count is
        // taken again after the stop.
        ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
        EXPECT_TRUE(program.Stop());
        EXPECT_EQ(ListItems(home).size(), 4);
    }
}

// A damaged "Icons.stm" leaves no item with a code past the list: the start and the data check
// on the files make the pictures again from the stored copies.
TEST(MaintenanceCommand, DamagedPictureFileLeavesNoCodePastTheList)
{
    for (const bool start : {true, false}) {
        if (start && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        SCOPED_TRACE(start ? "at the start" : "in the check");
        QTemporaryDir home;
        QTemporaryDir userData;
        const AppFolders folders = AppFolders::ForHome(home.path());
        QImage shot(60, 40, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        ASSERT_TRUE(QDir().mkpath(folders.workingFolder));
        ASSERT_TRUE(shot.save(folders.workingFolder + QStringLiteral("shot.png"), "PNG"));
        QFile notes(folders.workingFolder + QStringLiteral("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("some notes\n");
        notes.close();
        // The two file rows carry fixed picture codes and bare names. Their files lie in the
        // working folder, so new pictures can be made from them. This call also creates the data
        // folder that the damaged file below is written to.
        WriteStore(folders.workingFolder, {{QStringLiteral("shot.png"), 9, QStringLiteral("shot.png")},
                                           {QStringLiteral("notes.txt"), 12, QStringLiteral("notes.txt")},
                                           {QStringLiteral("a note"), ContentTypes::Text, QStringLiteral("a note")}});
        QFile icons(folders.dataFolder + QLatin1String(kIconsFileName));
        ASSERT_TRUE(icons.open(QIODevice::WriteOnly));
        icons.write("damaged beyond reading");
        icons.close();

        if (start) {
            // Scoped to this branch, so the program has ended before the store and the pictures
            // are read below.
            RunningProgram program(home.path(), userData.path());
            ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
            EXPECT_TRUE(program.Stop());
        } else {
            const CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("check")});
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        }

        const QJsonArray items = ListItems(home.path());
        ASSERT_EQ(items.size(), 3);
        TypeImageList pictures;
        // This load also checks that the damaged file has been replaced by one that can be read.
        LoadStoredPictures(home.path(), pictures);
        for (const QJsonValue& item : items) {
            // Codes are indexes into the picture list, so Count() itself is already one too many.
            // The note is held to the same limit as the files.
            EXPECT_LT(item.toObject().value(QStringLiteral("ContentType")).toInt(), pictures.Count())
                << item.toObject().value(QStringLiteral("Caption")).toString().toStdString();
        }
        const int shotCode = Listed(items, QStringLiteral("shot.png")).value(QStringLiteral("ContentType")).toInt();
        // Being within the list is not enough for the picture: a fall back to a built-in code
        // would pass the loop above, but not this.
        EXPECT_GE(shotCode, TypeImageList::kBuiltInCount);
        EXPECT_EQ(pictures.Image(shotCode).pixelColor(12, 12), QColor(Qt::blue)) << "its thumbnail, made again";
    }
}
