/*
 * Checks the import of one working folder into another, using real files in temporary folders.
 * Most tests write a source store file and the files, folders or archives its rows name, run
 * ImportWorkingFolder on a live table and store, then compare the table's rows and the target's
 * folder listing with what is expected. The fixture keeps the target side, so two imports in one
 * test build on each other. Where the target's store file is read back or used as a source, the
 * test waits for pending saves first. The last test calls AppendImportedItem directly, without any
 * folders.
 */
#include "settings/DataImport.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "platform/fake/FakeShellIcons.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Makes missing parent folders first, so a test can name a nested path such as Docs/inner/a.txt at
// once. The assertions are fatal only inside this function: after a failed write it returns, but
// the calling test carries on with its next line.
void Write(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(WriteFileAtomically(path, bytes)) << path.toStdString();
}

// EXPECT is used because the ASSERT macros return without a value and don't compile in a function
// that returns one. A failed read therefore marks the test as failed and still hands bytes back to
// the caller.
QByteArray Read(const QString& path)
{
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path.toStdString();
    return bytes;
}

// Lists one level and doesn't descend into subfolders. Hidden and system entries are asked for so
// that a leftover or a dangling link shows up as well, and the sort by name lets two listings be
// compared directly.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Fills the fields with values that differ from empty or zero, so a field lost during the import
// can be noticed. Without content the caption serves as content. The ID is left alone: WriteSource
// numbers the rows, and tests that write the store themselves must set it.
ClipboardItem Row(const QString& caption, int contentType, const QString& content = {})
{
    ClipboardItem item;
    item.Caption = caption;
    item.ContentType = contentType;
    item.TheContent = content.isEmpty() ? caption : content;
    item.CopiedFrom = QStringLiteral("copied from");
    item.Group = QStringLiteral("Work");
    item.Favorite = true;
    item.TimesUsed = 5;
    item.ApplicationName = QStringLiteral("editor");
    item.Notes = QStringLiteral("a note");
    item.LastUsed = 1700000000000LL;
    item.ItemSize = 12;
    return item;
}

// One working folder with its data folder; the source side is written straight to its store
// file, the target side is a running store with its table and type pictures.
class DataImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Store retries call this waiter instead of really pausing, so a retry doesn't slow the
        // tests. It is set outside the fixture object, which is why TearDown must put the empty
        // one back.
        SetStoreRetryWaiter([](int) {});
        ASSERT_TRUE(m_root.isValid());
        // Both paths end in a slash because the tests append names to them by plain concatenation.
        m_source = m_root.path() + QStringLiteral("/source/");
        m_target = m_root.path() + QStringLiteral("/target/");
        ASSERT_TRUE(QDir().mkpath(m_source + QLatin1String(kDataSubfolder)));
        ASSERT_TRUE(QDir().mkpath(TargetData()));
        // The store can be built only here, since its folder lies in the temporary root and must
        // exist first; hence the pointer rather than a plain member.
        m_store = std::make_unique<ItemStore>(m_table, TargetData());
        m_images.SetFile(TargetData() + QLatin1String(kIconsFileName));
        // The fake desktop gives .txt files a red picture, a colour the first test looks for in
        // the type pictures after the import.
        m_icons.extensionIcons.insert(QStringLiteral(".txt"), Picture(Qt::red));
    }
    void TearDown() override { SetStoreRetryWaiter({}); }

    static QImage Picture(Qt::GlobalColor color)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    QString TargetData() const { return m_target + QLatin1String(kDataSubfolder); }

    // Numbers a copy of the rows from 100, replacing any ID they had, and passes one past the last
    // as the next number: three rows get 100, 101 and 102, and the store file is given 103.
    // Starting far above 1 keeps these IDs apart from the ones a fresh target table hands out. The
    // source's data folder must already exist, which SetUp sees to.
    void WriteSource(const std::vector<ClipboardItem>& rows)
    {
        std::vector<ClipboardItem> numbered = rows;
        for (std::size_t i = 0; i < numbered.size(); ++i)
            numbered[i].ID = std::int32_t(100 + i);
        QString error;
        ASSERT_TRUE(WriteItemStoreRows(numbered, std::int32_t(100 + numbered.size()),
                                       m_source + QLatin1String(kDataSubfolder), &error))
            << error.toStdString();
    }

    // The target borrows the fixture's objects by address, so it is valid only as long as the
    // fixture. The zipped flag chooses whether copies are kept as archives or as plain files and
    // folders.
    ImportTarget Target(bool zipped = false)
    {
        return {&m_table, m_store.get(), &m_images, &m_icons, m_target, zipped};
    }

    ImportOutcome Import(bool zipped = false) { return ImportWorkingFolder(m_source, Target(zipped)); }

    // The rows the target's store file holds now.
    std::vector<ClipboardItem> SavedRows()
    {
        // A save may still be under way after an import returns; without this wait the file could
        // be read before the new rows are in it. Loading into a separate table keeps the
        // comparison with m_table honest.
        m_store->WaitForSaves();
        ItemTable saved;
        LoadItemStore(saved, TargetData());
        return saved.Rows();
    }

    // Members are destroyed in reverse order, so the folder goes last, after the store that writes
    // into it. For the same reason m_table stands before m_store, which is built on it.
    QTemporaryDir m_root;
    QString m_source;
    QString m_target;
    ItemTable m_table;
    std::unique_ptr<ItemStore> m_store;
    TypeImageList m_images;
    FakeShellIcons m_icons;
};

// The target already holds report.txt, so the first import has to take another name and the second
// must avoid the first one's too. The number goes after the whole name and the extension is
// repeated, which gives report.txt1.txt and then report.txt2.txt, both still .txt files.
TEST_F(DataImportTest, FileImportedTwiceGetsNumberedNamesAndReachesTheStoreFile)
{
    Write(m_source + QStringLiteral("report.txt"), "the report");
    Write(m_target + QStringLiteral("report.txt"), "already here");
    WriteSource({Row(QStringLiteral("report.txt"), ContentTypes::File,
                     QStringLiteral("/home/ann/Report.TXT, copy of /home/ann/report.txt"))});

    const ImportOutcome first = Import();
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_EQ(first.imported, 1);
    const ImportOutcome second = Import();
    EXPECT_TRUE(second.error.isEmpty()) << second.error.toStdString();

    ASSERT_EQ(m_table.RowCount(), 2);
    const QStringList captions = {QStringLiteral("report.txt1.txt"), QStringLiteral("report.txt2.txt")};
    for (int row = 0; row < 2; ++row) {
        const ClipboardItem& item = m_table.Row(row);
        EXPECT_EQ(item.Caption, captions[row]);
        // The first occurrence of exactly the old name takes the new one; Report.TXT is another file.
        EXPECT_EQ(item.TheContent, QStringLiteral("/home/ann/Report.TXT, copy of /home/ann/%1").arg(captions[row]));
        // Its own picture: the one the desktop gives the extension.
        EXPECT_EQ(item.ContentType, TypeImageList::kBuiltInCount + row);
        EXPECT_EQ(m_images.Image(item.ContentType).pixelColor(12, 12), QColor(Qt::red));
        EXPECT_EQ(Read(m_target + captions[row]), QByteArray("the report"));
        // Everything else comes along, but not the identifier.
        EXPECT_NE(item.ID, 100);
        EXPECT_EQ(item.Group, QStringLiteral("Work"));
        EXPECT_EQ(item.Notes, QStringLiteral("a note"));
        EXPECT_EQ(item.TimesUsed, 5);
        EXPECT_TRUE(item.Favorite);
    }
    EXPECT_EQ(Read(m_target + QStringLiteral("report.txt")), QByteArray("already here"));
    // A file row stores its picture's position as its type, so a picture that was added but not
    // saved would leave the stored row pointing at nothing after a restart.
    EXPECT_EQ(m_images.SavedCount(), m_images.Count());

    const std::vector<ClipboardItem> saved = SavedRows();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], m_table.Row(0));
    EXPECT_EQ(saved[1], m_table.Row(1));
}

// A taken folder name is numbered at its end, Docs becoming Docs1, and the content's path follows
// it. The existing Docs must stay empty: the import may not merge the copied files into it.
TEST_F(DataImportTest, FolderWithATakenNameGetsANumberAndItsContents)
{
    Write(m_source + QStringLiteral("Docs/inner/a.txt"), "inside");
    ASSERT_TRUE(QDir().mkpath(m_target + QStringLiteral("Docs")));
    WriteSource({Row(QStringLiteral("Docs"), ContentTypes::Folder, QStringLiteral("/home/ann/Docs"))});

    const ImportOutcome outcome = Import();
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    ASSERT_EQ(m_table.RowCount(), 1);
    EXPECT_EQ(m_table.Row(0).Caption, QStringLiteral("Docs1"));
    EXPECT_EQ(m_table.Row(0).ContentType, ContentTypes::Folder);
    EXPECT_EQ(m_table.Row(0).TheContent, QStringLiteral("/home/ann/Docs1"));
    EXPECT_EQ(Read(m_target + QStringLiteral("Docs1/inner/a.txt")), QByteArray("inside"));
    EXPECT_TRUE(Entries(m_target + QStringLiteral("Docs")).isEmpty());
}

// Rows without a copy to take arrive as text, or as a link when the caption is one; their
// caption and content stay as they were.
TEST_F(DataImportTest, RowsWithoutACopyArriveAsTextOrLinks)
{
    // The name is printed with a failed check, since the line number alone doesn't tell which case
    // of the loop broke.
    struct Case {
        const char* name;
        QString caption;
        int contentType;
        int expected;
    };
    const std::vector<Case> cases = {
        {"rich text", QStringLiteral("Some words"), ContentTypes::RichText, ContentTypes::Text},
        // Rich text is text even when a file of its caption's name stands in the source.
        {"rich text named like a file", QStringLiteral("notes.txt"), ContentTypes::RichText, ContentTypes::Text},
        {"rich text with a link caption", QStringLiteral("https://example.org/page"), ContentTypes::RichText,
         ContentTypes::Link},
        {"HTML with an address caption", QStringLiteral("ann@example.org"), ContentTypes::Html, ContentTypes::Link},
        {"a link", QStringLiteral("www.example.org"), ContentTypes::Link, ContentTypes::Link},
        {"file whose copy is missing", QStringLiteral("gone.txt"), ContentTypes::File, ContentTypes::Text},
        {"folder whose copy is missing", QStringLiteral("Gone"), ContentTypes::Folder, ContentTypes::Text},
        {"file caption leaving the folder", QStringLiteral("../outside.txt"), ContentTypes::File, ContentTypes::Text},
        {"file caption with a folder part", QStringLiteral("sub/inner.txt"), ContentTypes::File, ContentTypes::Text},
        {"folder caption leaving the folder", QStringLiteral(".."), ContentTypes::Folder, ContentTypes::Text},
        {"empty file caption", QString(), ContentTypes::Picture, ContentTypes::Text},
        {"file item named like the data folder", QStringLiteral("VellumkeepSettings"), ContentTypes::Folder,
         ContentTypes::Text},
    };
    // Every name above that a careless import could reach exists.
    Write(m_root.path() + QStringLiteral("/outside.txt"), "not the store's");
    // These files make the refusals meaningful: if they were absent, the rows would turn into text
    // merely because there was no copy to take.
    Write(m_source + QStringLiteral("sub/inner.txt"), "inner");
    Write(m_source + QStringLiteral("notes.txt"), "notes");
    std::vector<ClipboardItem> rows;
    for (const Case& c : cases)
        rows.push_back(Row(c.caption, c.contentType, QStringLiteral("content of ") + c.caption));
    WriteSource(rows);
    // Taken before the import, so the comparison at the end proves that none of the rows, whatever
    // its caption, put a new entry at the top of the target.
    const QStringList before = Entries(m_target);

    const ImportOutcome outcome = Import();
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    ASSERT_EQ(m_table.RowCount(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClipboardItem& item = m_table.Row(int(i));
        EXPECT_EQ(item.ContentType, cases[i].expected) << cases[i].name;
        EXPECT_EQ(item.Caption, cases[i].caption) << cases[i].name;
        EXPECT_EQ(item.TheContent, QStringLiteral("content of ") + cases[i].caption) << cases[i].name;
    }
    EXPECT_EQ(Entries(m_target), before);
}

// An HTML block as the store keeps it: the header's offsets count the UTF-8 bytes; endShift
// moves EndHTML away from the block's end.
QString HtmlBlock(const QString& part, int endShift = 0)
{
    // The size must be taken after the conversion to UTF-8: ü and ß are one character each but two
    // bytes, so a count of characters would come out too small.
    const QByteArray html = part.toUtf8();
    // With ten-digit offsets the header is 13 + 22 + 20 + 26 + 24 = 105 bytes long, which is the
    // start offset written into it. Changing any header text means changing that number as well.
    const QByteArray head = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:%1\r\nStartFragment:0000000105\r\n"
                            "EndFragment:%1\r\n";
    // Padding to ten digits keeps the header's length independent of the value. For the 20 bytes
    // of <b>bare fragment</b> the end is 105 + 20 = 125, written as 0000000125. The shift applies
    // to EndFragment too, because both places hold the same mark.
    const QByteArray end = QByteArray::number(105 + html.size() + endShift).rightJustified(10, '0');
    QByteArray block = QByteArray(head).replace("%1", end);
    // Guards the fixed start offset: if the header's length drifts, this fails here instead of
    // showing up as puzzling results in the import tests.
    EXPECT_EQ(block.size(), 105);
    return QString::fromUtf8(block + html);
}

// Rows of HTML and rich text keep their kind when their content is what that kind holds, so a
// paste of them gives the formatted text, not its markup; any other content arrives as before.
TEST_F(DataImportTest, HtmlAndRichTextKeepTheirKindWhenTheirContentIsWellFormed)
{
    struct Case {
        const char* name;
        QString caption;
        int contentType;
        QString content;
        int expected;
    };
    // Contains two letters of two bytes each, so its byte length is two more than its character
    // length. An importer that measured characters would see EndHTML two past the end and wrongly
    // turn the good block into text.
    const QString page = QStringLiteral("<html><body><!--StartFragment--><b>Grüße</b> from the page<!--EndFragment-->"
                                        "</body>\r\n</html>");
    // The shifted blocks sit just outside the valid range. A shift of 1 puts EndHTML one byte past
    // the block, and a shift of minus the page's size minus 1 gives 105 - 1 = 104, one before
    // StartHTML. The other cases pin that the check looks at the very start of the content, minds
    // the letter case of the RTF mark but not of the html tag, and applies only to the kind the
    // row claims.
    const std::vector<Case> cases = {
        {"HTML block", QStringLiteral("Grüße from the page"), ContentTypes::Html, HtmlBlock(page), ContentTypes::Html},
        {"HTML block with a link caption", QStringLiteral("https://example.org/page"), ContentTypes::Html,
         HtmlBlock(page), ContentTypes::Html},
        {"HTML block in capitals", QStringLiteral("Loud"), ContentTypes::Html,
         HtmlBlock(QStringLiteral("<HTML><BODY>LOUD</BODY></HTML>")), ContentTypes::Html},
        {"EndHTML past the content", QStringLiteral("Cut"), ContentTypes::Html, HtmlBlock(page, 1), ContentTypes::Text},
        {"EndHTML before StartHTML", QStringLiteral("Twisted"), ContentTypes::Html, HtmlBlock(page, -int(page.toUtf8().size()) - 1),
         ContentTypes::Text},
        {"header without an html part", QStringLiteral("Bare"), ContentTypes::Html,
         HtmlBlock(QStringLiteral("<b>bare fragment</b>")), ContentTypes::Text},
        {"HTML without a header", QStringLiteral("Markup"), ContentTypes::Html, page, ContentTypes::Text},
        {"HTML item holding plain text, link caption", QStringLiteral("www.example.org"), ContentTypes::Html,
         QStringLiteral("www.example.org"), ContentTypes::Link},
        {"HTML item holding RTF", QStringLiteral("Mixed"), ContentTypes::Html, QStringLiteral("{\\rtf1\\ansi x}"),
         ContentTypes::Text},
        {"RTF", QStringLiteral("Some words"), ContentTypes::RichText,
         QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}\\f0 Some \\b words\\b0\\par\r\n}"),
         ContentTypes::RichText},
        {"RTF with an address caption", QStringLiteral("ann@example.org"), ContentTypes::RichText,
         QStringLiteral("{\\rtf\\ansi ann@example.org}"), ContentTypes::RichText},
        {"RTF after a blank", QStringLiteral("Late"), ContentTypes::RichText, QStringLiteral(" {\\rtf1 late}"),
         ContentTypes::Text},
        {"RTF written in capitals", QStringLiteral("Loud"), ContentTypes::RichText, QStringLiteral("{\\RTF1 loud}"),
         ContentTypes::Text},
        {"rich-text item holding an HTML block", QStringLiteral("Other"), ContentTypes::RichText, HtmlBlock(page),
         ContentTypes::Text},
        {"text item holding an HTML block", QStringLiteral("Plain"), ContentTypes::Text, HtmlBlock(page),
         ContentTypes::Text},
        {"text item holding RTF", QStringLiteral("Plain"), ContentTypes::Text, QStringLiteral("{\\rtf1 x}"),
         ContentTypes::Text},
    };
    std::vector<ClipboardItem> rows;
    for (const Case& c : cases)
        rows.push_back(Row(c.caption, c.contentType, c.content));
    WriteSource(rows);

    const ImportOutcome outcome = Import();
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    ASSERT_EQ(m_table.RowCount(), int(cases.size()));
    // Also reads the rows back from disk, since a kind that is right in memory must be written to
    // the store file as well.
    const std::vector<ClipboardItem> saved = SavedRows();
    ASSERT_EQ(saved.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(m_table.Row(int(i)).ContentType, cases[i].expected) << cases[i].name;
        EXPECT_EQ(m_table.Row(int(i)).TheContent, cases[i].content) << cases[i].name;
        EXPECT_EQ(m_table.Row(int(i)).Caption, cases[i].caption) << cases[i].name;
        EXPECT_EQ(saved[i].ContentType, cases[i].expected) << cases[i].name;
    }
}

// A link to a file and a link to a folder stand under the names the rows ask for, with existing
// targets outside the source. Both rows must arrive as text, as if there were no copy, and nothing
// from behind the links may appear in the target.
TEST_F(DataImportTest, LinksInTheSourceAreNotFollowed)
{
    Write(m_root.path() + QStringLiteral("/secret.txt"), "secret");
    ASSERT_TRUE(QDir().mkpath(m_root.path() + QStringLiteral("/private")));
    Write(m_root.path() + QStringLiteral("/private/key"), "key");
    ASSERT_TRUE(QFile::link(m_root.path() + QStringLiteral("/secret.txt"), m_source + QStringLiteral("report.txt")));
    ASSERT_TRUE(QFile::link(m_root.path() + QStringLiteral("/private"), m_source + QStringLiteral("Docs")));
    WriteSource({Row(QStringLiteral("report.txt"), ContentTypes::File),
                 Row(QStringLiteral("Docs"), ContentTypes::Folder)});
    const QStringList before = Entries(m_target);

    const ImportOutcome outcome = Import();
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    ASSERT_EQ(m_table.RowCount(), 2);
    EXPECT_EQ(m_table.Row(0).ContentType, ContentTypes::Text);
    EXPECT_EQ(m_table.Row(1).ContentType, ContentTypes::Text);
    EXPECT_EQ(Entries(m_target), before);
}

// Runs the import twice in a chain: archives are unpacked into a plain target, and that target
// then serves as the source for a zipped one. The archive's name is the caption followed by
// -File.zip or -Folder.zip, which is how a row finds its copy.
TEST_F(DataImportTest, ZippedSourceArrivesPlainAndPlainSourceArrivesZipped)
{
    const QString scratch = m_root.path() + QStringLiteral("/made/");
    Write(scratch + QStringLiteral("report.txt"), "the report");
    Write(scratch + QStringLiteral("Docs/inner/a.txt"), "inside");
    ASSERT_TRUE(ZipFileAs(scratch + QStringLiteral("report.txt"), QStringLiteral("report.txt"),
                          m_source + QStringLiteral("report.txt-File.zip")));
    ASSERT_TRUE(PackFolderAs(scratch + QStringLiteral("Docs"), m_source + QStringLiteral("Docs-Folder.zip")));
    WriteSource({Row(QStringLiteral("report.txt"), ContentTypes::File),
                 Row(QStringLiteral("Docs"), ContentTypes::Folder)});

    // Zipped source, plain target.
    ImportOutcome outcome = Import(false);
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(Read(m_target + QStringLiteral("report.txt")), QByteArray("the report"));
    EXPECT_EQ(Read(m_target + QStringLiteral("Docs/inner/a.txt")), QByteArray("inside"));
    // The data folder's constant ends in a slash, which a listing doesn't have, so it is chopped
    // off. Capitals sort before small letters, hence report.txt comes last. The exact list also
    // shows that no archive was left in the plain target.
    EXPECT_EQ(Entries(m_target), QStringList({QStringLiteral("Docs"), QLatin1String(kDataSubfolder).chopped(1),
                                              QStringLiteral("report.txt")}));

    // That plain folder as the source of a zipped target.
    QTemporaryDir zippedHome;
    ASSERT_TRUE(zippedHome.isValid());
    const QString zipped = zippedHome.path() + u'/';
    ASSERT_TRUE(QDir().mkpath(zipped + QLatin1String(kDataSubfolder)));
    // The second import reads the store file in m_target, so the rows of the first must be on disk
    // by now.
    m_store->WaitForSaves();
    ItemTable table;
    // The second target needs a table and store of its own; with the fixture's, the rows would be
    // added to the very folder being read. The table is declared first so that it outlives the
    // store.
    ItemStore store(table, zipped + QLatin1String(kDataSubfolder));
    outcome = ImportWorkingFolder(m_target, {&table, &store, &m_images, &m_icons, zipped, true});
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.imported, 2);
    EXPECT_EQ(Entries(zipped), QStringList({QStringLiteral("Docs-Folder.zip"), QLatin1String(kDataSubfolder).chopped(1),
                                            QStringLiteral("report.txt-File.zip")}));
    const QString out = m_root.path() + QStringLiteral("/out/");
    ASSERT_TRUE(UnpackArchive(zipped + QStringLiteral("report.txt-File.zip"), out + QStringLiteral("file")));
    ASSERT_TRUE(UnpackArchive(zipped + QStringLiteral("Docs-Folder.zip"), out + QStringLiteral("folder")));
    EXPECT_EQ(Read(out + QStringLiteral("file/report.txt")), QByteArray("the report"));
    // The path has no Docs part: a folder archive holds the folder's contents, and the folder's
    // name is carried by the archive's name.
    EXPECT_EQ(Read(out + QStringLiteral("folder/inner/a.txt")), QByteArray("inside"));
    ASSERT_EQ(table.RowCount(), 2);
    // An imported file's type may be the position of its own picture instead of
    // ContentTypes::File, so the test asks for the kind and not for one number.
    EXPECT_TRUE(IsFileItem(table.Row(0).ContentType));
    EXPECT_EQ(table.Row(1).ContentType, ContentTypes::Folder);
}

// A file archive must hold its one file; an archive that would write elsewhere is refused. The
// rows before stay imported and nothing of the bad archive is left behind.
TEST_F(DataImportTest, BadArchivesStopTheImportWithoutLeavingAnything)
{
    struct Case {
        const char* name;
        QStringList entries;
    };
    const std::vector<Case> cases = {
        {"another name", {QStringLiteral("other.txt")}},
        {"two files", {QStringLiteral("report.txt"), QStringLiteral("extra.txt")}},
        {"leaving the folder", {QStringLiteral("../report.txt")}},
        {"the data folder", {QStringLiteral("VellumkeepSettings/ClipboardContainer.stm")}},
    };
    for (const Case& c : cases) {
        // Each case gets fresh folders, table and store, because the good row is imported every
        // time and would otherwise add up from case to case.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString source = root.path() + QStringLiteral("/source/");
        const QString target = root.path() + QStringLiteral("/target/");
        ASSERT_TRUE(QDir().mkpath(source + QLatin1String(kDataSubfolder)));
        ASSERT_TRUE(QDir().mkpath(target + QLatin1String(kDataSubfolder)));
        Write(root.path() + QStringLiteral("/plain.txt"), "bytes");
        const QString archive = source + QStringLiteral("report.txt-File.zip");
        // ZipFileAs stores a file under any entry name, which is the way to get ../report.txt into
        // an archive. The case with two entries is packed from a real folder instead.
        if (c.entries.size() == 1) {
            ASSERT_TRUE(ZipFileAs(root.path() + QStringLiteral("/plain.txt"), c.entries[0], archive)) << c.name;
        } else {
            for (const QString& entry : c.entries)
                Write(root.path() + QStringLiteral("/pack/") + entry, "bytes");
            ASSERT_TRUE(PackFolderAs(root.path() + QStringLiteral("/pack"), archive)) << c.name;
        }
        // The good row comes first so that the test can tell a stop at the bad row, with one row
        // imported, from an import that refuses everything at the outset. The IDs are set by hand
        // as WriteSource isn't used here, and 3 is the next free one.
        ClipboardItem first = Row(QStringLiteral("first"), ContentTypes::Text);
        first.ID = 1;
        ClipboardItem bad = Row(QStringLiteral("report.txt"), ContentTypes::File);
        bad.ID = 2;
        QString error;
        ASSERT_TRUE(WriteItemStoreRows({first, bad}, 3, source + QLatin1String(kDataSubfolder), &error));
        ItemTable table;
        ItemStore store(table, target + QLatin1String(kDataSubfolder));
        const QStringList before = Entries(target);
        const QStringList dataEntries = Entries(target + QLatin1String(kDataSubfolder));

        const ImportOutcome outcome = ImportWorkingFolder(source, {&table, &store, &m_images, &m_icons, target, false});
        EXPECT_FALSE(outcome.error.isEmpty()) << c.name;
        EXPECT_EQ(outcome.imported, 1) << c.name;
        ASSERT_EQ(table.RowCount(), 1) << c.name;
        EXPECT_EQ(table.Row(0).Caption, QStringLiteral("first")) << c.name;
        EXPECT_EQ(Entries(target), before) << c.name;
        // Waiting first keeps a save in progress from changing the listing. The good row may have
        // brought a store file into being, so that name is left out; any other new entry in the
        // data folder fails the check.
        store.WaitForSaves();
        QStringList dataAfter = Entries(target + QLatin1String(kDataSubfolder));
        dataAfter.removeAll(QLatin1String(kStoreFileName));
        EXPECT_EQ(dataAfter, dataEntries) << c.name;
    }
}

TEST_F(DataImportTest, SourceThatSharesFilesWithTheTargetIsRefused)
{
    struct Case {
        const char* name;
        QString from;
    };
    // This nested folder and the link below have data folders, so their refusal must come from
    // where they lie and not from a missing data folder.
    ASSERT_TRUE(QDir().mkpath(m_target + QStringLiteral("inner/") + QLatin1String(kDataSubfolder)));
    ASSERT_TRUE(QFile::link(m_target.chopped(1), m_root.path() + QStringLiteral("/alias")));
    WriteSource({Row(QStringLiteral("text"), ContentTypes::Text)});
    const std::vector<Case> cases = {
        {"the working folder itself", m_target},
        {"written without the slash", m_target.chopped(1)},
        {"through a link", m_root.path() + QStringLiteral("/alias/")},
        {"inside it", m_target + QStringLiteral("inner/")},
        {"holding it", m_root.path() + u'/'},
        {"missing", m_root.path() + QStringLiteral("/missing/")},
        {"without a data folder", m_root.path() + QStringLiteral("/made-empty/")},
        {"empty", QString()},
    };
    ASSERT_TRUE(QDir().mkpath(m_root.path() + QStringLiteral("/made-empty")));
    // The folder that holds the target also holds a data folder of its own.
    ASSERT_TRUE(QDir().mkpath(m_root.path() + u'/' + QLatin1String(kDataSubfolder)));
    // The table is shared by all cases on purpose: each refusal has to leave it empty, so a row
    // that slipped in would fail that case and the ones after it.
    for (const Case& c : cases) {
        const ImportOutcome outcome = ImportWorkingFolder(c.from, Target());
        EXPECT_FALSE(outcome.error.isEmpty()) << c.name;
        EXPECT_EQ(outcome.imported, 0) << c.name;
        EXPECT_EQ(m_table.RowCount(), 0) << c.name;
    }
}

// The first callback must run once per row, and the second must report the count of finished rows
// with the total, from 1 of 3 up to 3 of 3. Other tests leave both out, so they are optional.
TEST_F(DataImportTest, ReportsEachRowAndKeepsTheWindowResponsive)
{
    WriteSource({Row(QStringLiteral("one"), ContentTypes::Text), Row(QStringLiteral("two"), ContentTypes::Text),
                 Row(QStringLiteral("three"), ContentTypes::Text)});
    int responsive = 0;
    std::vector<std::pair<qint64, qint64>> reports;
    const ImportOutcome outcome = ImportWorkingFolder(
        m_source, Target(), [&responsive] { ++responsive; },
        [&reports](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.imported, 3);
    EXPECT_EQ(responsive, 3);
    EXPECT_EQ(reports, (std::vector<std::pair<qint64, qint64>>{{1, 3}, {2, 3}, {3, 3}}));
}

// Covers the caption replacement alone. Replacing every occurrence would also change the second
// report.txt in the first case, and ignoring case would change REPORT.TXT in the second. When the
// old name isn't in the content, the caption still changes but the content stays.
TEST(AppendImportedItemTest, ReplacesOnlyTheFirstOccurrenceOfExactlyTheOldName)
{
    struct Case {
        const char* name;
        QString caption;
        QString content;
        QString newCaption;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"first of two", QStringLiteral("report.txt"), QStringLiteral("See report.txt and report.txt"),
         QStringLiteral("report.txt1.txt"), QStringLiteral("See report.txt1.txt and report.txt")},
        {"other letters are another name", QStringLiteral("report.txt"),
         QStringLiteral("See REPORT.TXT and report.txt"), QStringLiteral("report.txt1.txt"),
         QStringLiteral("See REPORT.TXT and report.txt1.txt")},
        {"absent from the content", QStringLiteral("Docs"), QStringLiteral("/home/ann/papers"), QStringLiteral("Docs1"),
         QStringLiteral("/home/ann/papers")},
        {"same caption", QStringLiteral("Docs"), QStringLiteral("/home/docs"), QStringLiteral("Docs"),
         QStringLiteral("/home/docs")},
    };
    for (const Case& c : cases) {
        ItemTable table;
        ClipboardItem source = Row(c.caption, ContentTypes::File, c.content);
        source.ID = 42;
        // The type 9 differs from the source row's File, which shows that the caller's type wins.
        // Likewise the source's ID 42 must give way to 1, the first number of a new table.
        const int row = AppendImportedItem(table, c.newCaption, 9, source);
        const ClipboardItem& item = table.Row(row);
        EXPECT_EQ(item.Caption, c.newCaption) << c.name;
        EXPECT_EQ(item.TheContent, c.expected) << c.name;
        EXPECT_EQ(item.ContentType, 9) << c.name;
        EXPECT_EQ(item.ID, 1) << c.name; // the table's own numbering
        EXPECT_EQ(item.CopiedFrom, source.CopiedFrom) << c.name;
        EXPECT_EQ(item.LastUsed, source.LastUsed) << c.name;
    }
}

} // namespace
