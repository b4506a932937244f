/*
 * Runs ItemCommands on a real table, store and settings in a temporary home, with faked dialogs,
 * and checks the rows, the stored files and what was saved. A command changes the table and then
 * saves through the store, whose saveFinished signal CommandsHarness counts, so a test can tell
 * one save from several or none. SavedRows reads the store file into a second table, which keeps
 * the saved state apart from the one in memory.
 */
#include "browse/ItemCommands.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Replaces a file that exists, but does not create missing folders. A failed ASSERT leaves just
// this helper, and the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The caption doubles as the content and, for file, picture and folder items, as the name under
// which the stored copy is looked for.
ClipboardItem MakeItem(const QString& caption, int contentType, bool isProtected = false)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = caption;
    item.ContentType = contentType;
    item.Protected = isProtected;
    return item;
}

// A temporary app home with its store file, settings and the commands on them. Every write of
// the store file is counted.
struct CommandsHarness {
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    RecordingMessageSink messages;
    ItemTable table;
    // Members are built in the order declared: the store needs the table and the folders, and the
    // commands need the store, the settings and the dialogs.
    ItemStore store{table, folders.dataFolder};
    SettingsStore settings;
    FakeDialogs dialogs;
    ItemCommands commands{table, &store, settings, folders, &dialogs};
    int saves = 0;

    CommandsHarness()
    {
        for (const QString& folder : {folders.workingFolder, folders.dataFolder, folders.tempFolder, folders.versionsFolder})
            QDir().mkpath(folder);
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        // The tests read the counter straight after a command without running an event loop, so a
        // save has to finish before the command returns.
        QObject::connect(&store, &ItemStore::saveFinished, [this](bool ok) {
            EXPECT_TRUE(ok);
            ++saves;
        });
    }

    QString Stored(const QString& name) const { return folders.workingFolder + name; }

    // The rows as the store file holds them.
    std::vector<ClipboardItem> SavedRows() const
    {
        ItemTable reloaded;
        const StoreLoadResult result = LoadItemStore(reloaded, folders.dataFolder);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(result.status, StoreLoadStatus::Loaded) << result.error.toStdString();
        return reloaded.Rows();
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (const ClipboardItem& item : table.Rows())
            captions << item.Caption;
        return captions;
    }
};

const QString kDeleteQuestion = QStringLiteral(
    "Are you sure?\r\nProtected items will remain\r\nGroups cannot be deleted");

} // namespace

TEST(ItemCommands, DeleteSkipsProtectedRowsRemovesStoredCopiesKeepsVersionsAndSavesOnce)
{
    CommandsHarness h;
    h.table.Reset({MakeItem("a.txt", ContentTypes::File), MakeItem("keep.txt", ContentTypes::File, true),
                   MakeItem("b.png", ContentTypes::Picture), MakeItem("other", ContentTypes::Text)},
                  5);
    for (const QString name : {"a.txt", "keep.txt", "b.png"}) {
        WriteFile(h.Stored(name), name.toUtf8());
        // An older version of each file, which must outlast both the item and its stored copy.
        WriteFile(h.folders.versionsFolder + "0;" + name, "old " + name.toUtf8());
    }

    // The rows are out of order on purpose. They mean the table before the command: if row 0 were
    // removed first without care, "b.png" would slide from row 2 to 1. No answer is queued, and
    // the fake dialog then confirms.
    const ItemCommands::DeleteResult result = h.commands.DeleteSelected({2, 0, 1});

    EXPECT_TRUE(result.asked);
    EXPECT_TRUE(result.confirmed);
    EXPECT_EQ(result.deleted, 2);
    // Row 1 is where "keep.txt" was before the delete; afterwards it is in row 0.
    EXPECT_EQ(result.skipped, QList<int>({1}));
    EXPECT_EQ(h.dialogs.questions, QStringList({kDeleteQuestion}));
    EXPECT_EQ(h.Captions(), QStringList({"keep.txt", "other"}));
    EXPECT_FALSE(QFileInfo::exists(h.Stored("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(h.Stored("b.png")));
    EXPECT_TRUE(QFileInfo::exists(h.Stored("keep.txt")));
    for (const QString name : {"a.txt", "keep.txt", "b.png"})
        EXPECT_TRUE(QFileInfo::exists(h.folders.versionsFolder + "0;" + name)) << name.toStdString();

    EXPECT_EQ(h.saves, 1) << "one save for the whole command";
    const std::vector<ClipboardItem> saved = h.SavedRows();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Caption, "keep.txt");
    EXPECT_EQ(saved[1].Caption, "other");
}

TEST(ItemCommands, DeleteAsksUnlessTurnedOffAndNoKeepsEverything)
{
    CommandsHarness h;
    h.table.Reset({MakeItem("a.txt", ContentTypes::File), MakeItem("b", ContentTypes::Text)}, 3);
    WriteFile(h.Stored("a.txt"), "a");

    h.dialogs.answers = {Dialogs::Answer::No};
    const ItemCommands::DeleteResult refused = h.commands.DeleteSelected({0, 1});
    EXPECT_TRUE(refused.asked);
    EXPECT_FALSE(refused.confirmed);
    EXPECT_EQ(refused.deleted, 0);
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(h.Stored("a.txt")));
    EXPECT_EQ(h.saves, 0);

    const ItemCommands::DeleteResult none = h.commands.DeleteSelected({});
    EXPECT_FALSE(none.asked) << "nothing selected, nothing asked";
    // Still the one question from the refused delete.
    EXPECT_EQ(h.dialogs.questions.size(), 1);

    h.settings.SetBool(SettingKeys::ConfirmDelete, false);
    const ItemCommands::DeleteResult silent = h.commands.DeleteSelected({1});
    // asked is false here too, yet the row goes, so it does not tell whether anything was deleted;
    // deleted does.
    EXPECT_FALSE(silent.asked);
    EXPECT_EQ(silent.deleted, 1);
    EXPECT_EQ(h.dialogs.questions.size(), 1);
    EXPECT_EQ(h.Captions(), QStringList({"a.txt"}));
    EXPECT_EQ(h.saves, 1);
}

TEST(ItemCommands, DeleteTakesArchivesWithZipFolderButNeverFilesOfTextItems)
{
    CommandsHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    QDir().mkpath(h.Stored("docs/sub"));
    WriteFile(h.Stored("docs/sub/x.txt"), "x");
    QString error;
    // Packing "docs" makes "docs-Folder.zip" beside it, the name the delete has to derive from the
    // caption "docs".
    ASSERT_TRUE(PackFolder(h.Stored("docs"), &error)) << error.toStdString();
    ASSERT_TRUE(QFileInfo::exists(h.Stored("docs-Folder.zip")));
    // A rich-text item whose caption happens to name a stored file owns nothing.
    WriteFile(h.Stored("notes.rtf"), "{\\rtf1 stored}");
    // The content type decides whether a stored file goes along: both rows are deleted, but
    // "notes.rtf" stays on disk.
    h.table.Reset({MakeItem("docs", ContentTypes::Folder), MakeItem("notes.rtf", ContentTypes::RichText)}, 3);

    const ItemCommands::DeleteResult result = h.commands.DeleteSelected({0, 1});

    EXPECT_EQ(result.deleted, 2);
    EXPECT_EQ(h.table.RowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(h.Stored("docs-Folder.zip")));
    EXPECT_TRUE(QFileInfo::exists(h.Stored("notes.rtf")));
    EXPECT_EQ(h.saves, 1);
}

TEST(ItemCommands, ProtectAndFavoriteChangeOnlyTheGivenRowsWithOneSaveEach)
{
    CommandsHarness h;
    h.table.Reset({MakeItem("a", ContentTypes::Text), MakeItem("b", ContentTypes::Text),
                   MakeItem("c", ContentTypes::Text)},
                  4);

    h.commands.SetProtected({0, 2}, true);
    EXPECT_EQ(h.saves, 1);
    h.commands.SetFavorite({1, 2}, true);
    EXPECT_EQ(h.saves, 2);
    // Row 2 was given both marks and now loses one. It must stay a favorite, which shows that the
    // two are set independently.
    h.commands.SetProtected({2}, false);
    EXPECT_EQ(h.saves, 3);

    const std::vector<ClipboardItem> saved = h.SavedRows();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_TRUE(saved[0].Protected);
    EXPECT_FALSE(saved[0].Favorite);
    EXPECT_FALSE(saved[1].Protected);
    EXPECT_TRUE(saved[1].Favorite);
    EXPECT_FALSE(saved[2].Protected);
    EXPECT_TRUE(saved[2].Favorite);
}

TEST(ItemCommands, GroupsGoToTheFrontOnceAndSurviveARestart)
{
    CommandsHarness h;
    h.settings.SetList(SettingKeys::Groups, {"Work", "Home"});
    h.table.Reset({MakeItem("a", ContentTypes::Text), MakeItem("b", ContentTypes::Text),
                   MakeItem("c", ContentTypes::Text)},
                  4);

    // Two rows get the group in one call, yet the name is added once, ahead of the names already
    // in the settings.
    h.commands.SetGroup({0, 1}, "Recipes");
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(h.table.Row(0).Group, "Recipes");
    EXPECT_EQ(h.table.Row(1).Group, "Recipes");
    EXPECT_EQ(h.table.Row(2).Group, "");
    EXPECT_EQ(h.commands.GroupNames(), QStringList({"Recipes", "Work", "Home"}));

    // Matches "Home" without regard to case: the old entry is replaced by the new spelling and
    // moves to the front, so the list stays at three names.
    h.commands.SetGroup({2}, "HOME");
    EXPECT_EQ(h.commands.GroupNames(), QStringList({"HOME", "Recipes", "Work"})) << "the typed spelling, once";
    EXPECT_EQ(h.table.Row(2).Group, "HOME");

    // The comma belongs to the name; it must not split the entry in two when the list is written
    // and read back.
    h.commands.SetGroup({0}, "Bills, 2024");
    h.commands.SetGroup({1}, "to do");
    const QStringList expected({"to do", "Bills, 2024", "HOME", "Recipes", "Work"});
    EXPECT_EQ(h.commands.GroupNames(), expected);

    h.commands.SetGroup({0}, "");
    EXPECT_EQ(h.table.Row(0).Group, "");
    EXPECT_EQ(h.commands.GroupNames(), expected) << "clearing a row's group keeps the names";

    // Ten characters over the limit of 50: the row and the list of names must both hold the same
    // shortened text.
    const QString longName(60, u'g');
    h.commands.SetGroup({2}, longName);
    EXPECT_EQ(h.table.Row(2).Group, longName.left(50));
    EXPECT_EQ(h.commands.GroupNames().value(0), longName.left(50));

    // A second settings object filled from the file's text alone, so the names must really have
    // been written.
    SettingsStore restarted;
    restarted.SetFromFileLines(LoadSettingsText(h.folders.dataFolder + kSettingsFileName));
    EXPECT_EQ(restarted.List(SettingKeys::Groups), QStringList({longName.left(50)}) + expected);
    EXPECT_EQ(h.SavedRows().at(1).Group, "to do");
}

TEST(ItemCommands, SavingEditedContent)
{
    struct Case {
        const char* name;
        ClipboardItem item;
        QString edited;
        bool changed;
        QString content; // after the call
        QString caption;
    };
    // The stored text ends its lines with CR LF, and the caption is its first line.
    const ClipboardItem text = [] {
        ClipboardItem item = MakeItem("first", ContentTypes::Text);
        item.TheContent = "first\r\nsecond\r\n";
        return item;
    }();
    ClipboardItem rich = MakeItem("rich", ContentTypes::RichText);
    rich.TheContent = "{\\rtf1 old}";
    const ClipboardItem file = MakeItem("a.txt", ContentTypes::File);
    // 300 characters: the content keeps them all, while the caption is cut to 255.
    const QString longLine(300, u'x');
    // For text items, line ends and outer blanks do not count as a change, and blank text is
    // refused. Otherwise "\r\nnew top\nsecond" loses its empty first line and is stored as "new
    // top\r\nsecond\r\n". Rich text is stored as given and keeps its caption; file items are left
    // alone.
    const Case cases[] = {
        {"same text, other line ends and blanks", text, "  first\nsecond\n\n", false, text.TheContent, "first"},
        {"new first line", text, "\r\nnew top\nsecond", true, "new top\r\nsecond\r\n", "new top"},
        {"blank text", text, " \r\n\t ", false, text.TheContent, "first"},
        {"long first line", text, longLine, true, longLine + "\r\n", longLine.left(255)},
        {"rich text unchanged", rich, rich.TheContent, false, rich.TheContent, "rich"},
        {"rich text replaced", rich, "{\\rtf1 new}", true, "{\\rtf1 new}", "rich"},
        {"file item", file, "anything", false, file.TheContent, "a.txt"},
    };
    for (const Case& c : cases) {
        CommandsHarness h;
        // The item goes in row 1 behind another one, so a command that ignored its row number
        // would change the wrong item.
        h.table.Reset({MakeItem("other", ContentTypes::Text), c.item}, 3);
        EXPECT_EQ(h.commands.SaveEditedContent(1, c.edited), c.changed) << c.name;
        const ClipboardItem& after = h.table.Row(1);
        EXPECT_EQ(after.TheContent, c.content) << c.name;
        EXPECT_EQ(after.Caption, c.caption) << c.name;
        EXPECT_EQ(h.saves, c.changed ? 1 : 0) << c.name;
        if (c.changed) {
            // The size is the number of characters divided by 1024: "new top\r\nsecond\r\n" has
            // 17, which gives about 0.0166.
            EXPECT_DOUBLE_EQ(after.ItemSize, double(c.content.size()) / 1024.0) << c.name;
            EXPECT_EQ(h.SavedRows().at(1).TheContent, c.content) << c.name;
        }
    }
}
