/*
 * Saves clipboard items of each kind through SaveItemAs::Write and checks the exact bytes, names
 * and permissions that end up on disk. Each test builds a temporary app home, puts stored copies
 * in its working folder where the kind needs them, writes to a sibling folder, then reads the
 * result back. A fake dialog object hands out prepared answers and records the questions, so a
 * test can tell a refused overwrite from one that was never asked about. Write has three outcomes
 * here: true for saved, false when an existing target is kept, and a std::runtime_error when the
 * save is impossible or not allowed.
 */
#include "browse/ItemCommands.h"
#include "common/AppFolders.h"
#include "common/PrivateFiles.h"
#include "platform/HtmlClipboardBlock.h"
#include "platform/fake/FakeDialogs.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// Replaces whatever the path held. The file is closed when the function returns, so the bytes are
// on disk for the next call. A failed open ends only this helper, not the calling test, though the
// test is still marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Tests for null, not for empty: leaving the content out reuses the caption, while an explicit
// empty string stays empty.
ClipboardItem MakeItem(const QString& caption, int contentType, const QString& content = QString())
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = content.isNull() ? caption : content;
    item.ContentType = contentType;
    return item;
}

// Builds the expected bytes by hand, independent of the code under test: the mark FF FE, then each
// code unit with its low byte first, so U+20AC becomes AC 20. A character beyond the basic plane
// is two QChars and so comes out as its surrogate pair.
QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A temporary app home and an "out" folder beside it to save into.
struct SaveHarness {
    // Must stay the first member: the initializers of folders and out both call home.path(). Being
    // destroyed last, it also removes the whole tree once the other members are gone.
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    // The trailing slash matters, because tests append file names directly and pass the bare value
    // as the target for folder items.
    QString out = home.path() + "/out/";
    FakeDialogs dialogs;

    SaveHarness()
    {
        for (const QString& folder : {folders.workingFolder, folders.tempFolder, out})
            QDir().mkpath(folder);
    }

    // Joins without a separator, so it counts on workingFolder ending in one.
    QString Stored(const QString& name) const { return folders.workingFolder + name; }

    // Passes the fake dialogs every time; the case with no dialogs at all has to call
    // SaveItemAs::Write directly.
    bool Write(const ClipboardItem& item, const QString& target, bool zipFolder = false)
    {
        return SaveItemAs::Write(item, target, folders, zipFolder, &dialogs);
    }
};

} // namespace

TEST(SaveItemAs, SuggestsNamesAndExtensionsByKind)
{
    struct Case {
        ClipboardItem item;
        QString name;
        QString extension;
    };
    // The rows pin down edge cases. Only the last suffix counts, so archive.tar.gz gives gz, and a
    // long one is cut to five characters, so markdown gives markd. A dot in a folder name is no
    // extension. A link with a scheme suggests its host without www, but localhost and a bare www
    // address suggest nothing, and an address inside angle brackets is taken out of them.
    const Case cases[] = {
        {MakeItem("some text", ContentTypes::Text), "Clipboard.txt", "txt"},
        {MakeItem("www.example.org", ContentTypes::Link), "", ""},
        {MakeItem("https://www.example.org/x", ContentTypes::Link), "example.org", ""},
        {MakeItem("http://localhost/x", ContentTypes::Link), "", ""},
        {MakeItem("Ann <ann@example.org>", ContentTypes::Link), "ann@example.org", ""},
        {MakeItem("bob@example.org", ContentTypes::Link), "bob@example.org", ""},
        {MakeItem("page", ContentTypes::Html), "Clipboard.html", "html"},
        {MakeItem("rich", ContentTypes::RichText), "RichText.rtf", "rtf"},
        {MakeItem("report.pdf", ContentTypes::File), "report.pdf", "pdf"},
        {MakeItem("archive.tar.gz", ContentTypes::File), "archive.tar.gz", "gz"},
        {MakeItem("notes.markdown", ContentTypes::File), "notes.markdown", "markd"},
        {MakeItem("README", ContentTypes::File), "README", ""},
        {MakeItem("shot.png", ContentTypes::Picture), "shot.png", "png"},
        {MakeItem("own.webp", ContentTypes::FirstOwnPicture), "own.webp", "webp"},
        {MakeItem("photos.2024", ContentTypes::Folder), "photos.2024", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveItemAs::SuggestedName(c.item), c.name) << c.item.Caption.toStdString();
        EXPECT_EQ(SaveItemAs::DefaultExtension(c.item), c.extension) << c.item.Caption.toStdString();
    }
}

// Linux tools read a saved text as it is: UTF-8, no byte-order mark, LF after every line.
TEST(SaveItemAs, TextIsUtf8WithLfLineEnds)
{
    struct Case {
        const char* name;
        QString content;
        QByteArray bytes;
    };
    // CR LF, a lone CR and a lone LF each count as one line end, so the CR LF pair must not turn
    // into two. In the second row the four ends become four LFs, the blank line survives, and a
    // fifth LF is added after "four". The first row already ends in a line end and gets no extra
    // one. The emoji is a surrogate pair in the QString and must become one four-byte sequence.
    const Case cases[] = {
        {"stored CR LF lines", "one\r\ntwo \u00e9\r\nthree\r\n", "one\ntwo \xC3\xA9\nthree\n"},
        {"mixed ends, blank lines kept", "one\r\n\r\ntwo\rthree\nfour", "one\n\ntwo\nthree\nfour\n"},
        {"beyond the basic plane", "\U0001F600 \u20ac", "\xF0\x9F\x98\x80 \xE2\x82\xAC\n"},
        {"a mark at the start is not written", "\uFEFFmarked\r\n", "marked\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each row keeps a.txt from existing already, which would bring up the
        // overwrite question.
        SaveHarness h;
        ASSERT_TRUE(h.Write(MakeItem("one", ContentTypes::Text, c.content), h.out + "a.txt"));
        const QByteArray saved = FileBytes(h.out + "a.txt");
        EXPECT_EQ(saved, c.bytes);
        EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(saved.contains('\r'));
        // A zero byte would show that UTF-16 had been written, since ASCII letters have a zero
        // high byte there.
        EXPECT_FALSE(saved.contains('\0'));
    }
}

TEST(SaveItemAs, HtmlIsUtf16WithBomAndRichTextKeepsItsBytes)
{
    SaveHarness h;
    const QString html = "<html><body>Hi \u20ac</body></html>";
    ASSERT_TRUE(h.Write(MakeItem("Hi", ContentTypes::Html, html), h.out + "a.html"));
    // Comparing the whole file also shows that, unlike plain text, HTML gets no line end added.
    EXPECT_EQ(FileBytes(h.out + "a.html"), Utf16Le(html));

    const QString rtf = "{\\rtf1\\ansi Hello\\par}";
    ASSERT_TRUE(h.Write(MakeItem("Hello", ContentTypes::RichText, rtf), h.out + "a.rtf"));
    EXPECT_EQ(FileBytes(h.out + "a.rtf"), rtf.toUtf8());
    EXPECT_TRUE(h.dialogs.questions.isEmpty());
}

TEST(SaveItemAs, AnHtmlItemIsSavedAsItsDocumentWithoutTheClipboardHeader)
{
    SaveHarness h;
    // The non-ASCII text is deliberate. The clipboard header gives its offsets in UTF-8 bytes,
    // while the item holds a QString. The two u-umlaut and sharp-s letters take two bytes each and
    // the euro sign three, so bytes run four ahead of characters; cutting the string at the byte
    // offsets would miss the end of the document.
    const QByteArray document = "<html><body><p>Gr\xc3\xbc\xc3\x9f \xe2\x82\xac</p></body></html>";
    const QString block = QString::fromUtf8(HtmlClipboardBlockFromHtml(document, QStringLiteral("https://example.org/")));
    ASSERT_TRUE(block.startsWith(QStringLiteral("Version:")));
    ASSERT_TRUE(h.Write(MakeItem("Gruss", ContentTypes::Html, block), h.out + "page.html"));
    const QByteArray saved = FileBytes(h.out + "page.html");
    ASSERT_TRUE(saved.startsWith("\xFF\xFE"));
    // Skips the two mark bytes and halves the rest, because fromUtf16 wants a count of code units,
    // not bytes. With the mark gone the units are read in host byte order, which matches the file
    // on a little-endian machine.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(saved.constData() + 2), (saved.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<html><body>"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("</body></html>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac</p>")));
    // SourceURL belongs to the clipboard header, so finding it would mean part of the header was
    // saved.
    EXPECT_FALSE(text.contains(QStringLiteral("SourceURL")));
}

TEST(SaveItemAs, ANameTypedWithoutAnExtensionGetsTheDefaultOne)
{
    struct Case {
        ClipboardItem item;
        QString typed;
        QString saved;
    };
    SaveHarness h;
    // A file item is copied from the stored file named by its caption, so that file has to exist;
    // the /home/u path in the item's content does not.
    WriteFile(h.Stored("report.pdf"), "%PDF");
    const Case cases[] = {
        {MakeItem("words", ContentTypes::Text, "words\r\n"), "notes", "notes.txt"},
        {MakeItem("words", ContentTypes::Text, "words\r\n"), "notes.md", "notes.md"},
        {MakeItem("Rich", ContentTypes::RichText, "{\\rtf1 Rich\\par}"), "letter", "letter.rtf"},
        {MakeItem("report.pdf", ContentTypes::File, "/home/u/report.pdf"), "copy", "copy.pdf"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(h.Write(c.item, h.out + c.typed)) << c.typed.toStdString();
        EXPECT_TRUE(QFileInfo::exists(h.out + c.saved)) << c.saved.toStdString();
        // Where an extension was added, the name as typed must not be left behind as a second
        // file.
        if (c.typed != c.saved) {
            EXPECT_FALSE(QFileInfo::exists(h.out + c.typed)) << c.typed.toStdString();
        }
    }
}

TEST(SaveItemAs, LinksAndAddressesBecomeDesktopLinkFiles)
{
    struct Case {
        QString caption;
        QString target;
        QString file;
        QByteArray content;
    };
    // The target gains .desktop unless it already ends in it. Mail addresses get a mailto: prefix
    // in URL while Name keeps the full caption, and a www address is written without a scheme. In
    // the last row the newline and the backslash are escaped; a raw newline would end the value
    // and start a new line in the entry.
    const Case cases[] = {
        {"https://www.example.org/x", "site", "site.desktop",
         "[Desktop Entry]\nType=Link\nName=https://www.example.org/x\nURL=https://www.example.org/x\nIcon=text-html\n"},
        {"Ann <ann@example.org>", "ann", "ann.desktop",
         "[Desktop Entry]\nType=Link\nName=Ann <ann@example.org>\nURL=mailto:ann@example.org\nIcon=text-html\n"},
        {"bob@example.org", "bob.desktop", "bob.desktop",
         "[Desktop Entry]\nType=Link\nName=bob@example.org\nURL=mailto:bob@example.org\nIcon=text-html\n"},
        {"www.a.org/x\ny\\z", "odd", "odd.desktop",
         "[Desktop Entry]\nType=Link\nName=www.a.org/x\\ny\\\\z\nURL=www.a.org/x\\ny\\\\z\nIcon=text-html\n"},
    };
    for (const Case& c : cases) {
        SaveHarness h;
        ASSERT_TRUE(h.Write(MakeItem(c.caption, ContentTypes::Link), h.out + c.target)) << c.file.toStdString();
        EXPECT_EQ(FileBytes(h.out + c.file), c.content) << c.file.toStdString();
        // The folder must hold this one file, so nothing was also written under the typed name.
        // This needs the new harness in each round.
        EXPECT_EQ(QDir(h.out).entryList(QDir::Files), QStringList({c.file}));
    }
}

TEST(SaveItemAs, SavedFilesHaveTheUsersModeNotTheStoresPrivateOne)
{
    SaveHarness h;
    // The program runs with umask 077; the user's own umask was 022.
    RememberUserUmask(022);
    // The umask belongs to the whole process, so it is put back before any ASSERT can leave the
    // test. That is why both results are kept in variables first.
    const mode_t previous = ::umask(077);
    WriteFile(h.folders.workingFolder + "report.pdf", "%PDF");
    // Mode 0600 on the source shows whether its permissions leak into the copy, as they would with
    // a plain QFile::copy.
    QFile::setPermissions(h.folders.workingFolder + "report.pdf", QFile::ReadOwner | QFile::WriteOwner);
    const ClipboardItem file = MakeItem("report.pdf", ContentTypes::File, "/home/u/report.pdf");
    const ClipboardItem text = MakeItem("words", ContentTypes::Text, "words\r\n");
    const bool savedFile = h.Write(file, h.out + "report.pdf");
    const bool savedText = h.Write(text, h.out + "words.txt");
    ::umask(previous);
    ASSERT_TRUE(savedFile);
    ASSERT_TRUE(savedText);
    // This is 0644, which is 0666 with the user's 022 taken away. The process umask of 077 would
    // give 0600 instead.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const char* name : {"report.pdf", "words.txt"}) {
        const QFileDevice::Permissions mode = QFileInfo(h.out + name).permissions();
        // The mask limits the comparison to read and write bits of owner, group and others,
        // because permissions() also reports flags for the current user.
        EXPECT_EQ(mode & (readable | QFile::WriteGroup | QFile::WriteOther), readable) << name;
    }
}

TEST(SaveItemAs, AnExistingFileIsReplacedOnlyAfterYes)
{
    SaveHarness h;
    WriteFile(h.Stored("report.pdf"), "new bytes");
    const ClipboardItem item = MakeItem("report.pdf", ContentTypes::File);
    WriteFile(h.out + "copy.pdf", "old bytes");

    h.dialogs.answers = {Dialogs::Answer::No};
    EXPECT_FALSE(h.Write(item, h.out + "copy.pdf"));
    EXPECT_EQ(FileBytes(h.out + "copy.pdf"), "old bytes");
    EXPECT_EQ(h.dialogs.questions, QStringList({"File exists, overwrite?"}));

    h.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(h.Write(item, h.out + "copy.pdf"));
    EXPECT_EQ(FileBytes(h.out + "copy.pdf"), "new bytes");
    // Saving copies the stored file and leaves it in place.
    EXPECT_EQ(FileBytes(h.Stored("report.pdf")), "new bytes");

    // Without a way to ask, nothing is replaced.
    WriteFile(h.out + "copy.pdf", "old again");
    EXPECT_FALSE(SaveItemAs::Write(item, h.out + "copy.pdf", h.folders, false, nullptr));
    EXPECT_EQ(FileBytes(h.out + "copy.pdf"), "old again");
}

TEST(SaveItemAs, ZippedPictureAndFolderComeFromTheirArchives)
{
    SaveHarness h;
    // The CR LF, lone LF and control byte would show any text conversion on the way through the
    // archive. The length is 8 signature bytes plus 14 for the text.
    const QByteArray picture("\x89PNG\r\n\x1a\n picture bytes", 22);
    WriteFile(h.Stored("shot.png"), picture);
    QString error;
    ASSERT_TRUE(ZipAndRemoveFile(h.Stored("shot.png"), &error)) << error.toStdString();
    // With the plain file gone, the save that follows can only get its bytes from the archive.
    ASSERT_FALSE(QFileInfo::exists(h.Stored("shot.png")));
    ASSERT_TRUE(h.Write(MakeItem("shot.png", ContentTypes::Picture), h.out + "saved.png", true));
    EXPECT_EQ(FileBytes(h.out + "saved.png"), picture);

    QDir().mkpath(h.Stored("docs/sub"));
    WriteFile(h.Stored("docs/sub/deep.txt"), "deep");
    WriteFile(h.Stored("docs/top.txt"), "top");
    ASSERT_TRUE(PackFolder(h.Stored("docs"), &error)) << error.toStdString();
    // For a folder item the target is the parent folder: the tree appears below it under the
    // item's caption, as out/docs.
    ASSERT_TRUE(h.Write(MakeItem("docs", ContentTypes::Folder), h.out, true));
    EXPECT_EQ(FileBytes(h.out + "docs/sub/deep.txt"), "deep");
    EXPECT_EQ(FileBytes(h.out + "docs/top.txt"), "top");

    // Without ZipFolder the archive is not looked at, and a missing stored copy is an error.
    EXPECT_THROW(h.Write(MakeItem("shot.png", ContentTypes::Picture), h.out + "again.png", false),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(h.out + "again.png"));
}

TEST(SaveItemAs, AFolderTreeReplacesAnExistingOneOnlyAfterYes)
{
    SaveHarness h;
    QDir().mkpath(h.Stored("docs/sub"));
    WriteFile(h.Stored("docs/sub/deep.txt"), "deep");
    WriteFile(h.Stored("docs/top.txt"), "top");
    const ClipboardItem item = MakeItem("docs", ContentTypes::Folder);

    ASSERT_TRUE(h.Write(item, h.out));
    EXPECT_EQ(FileBytes(h.out + "docs/sub/deep.txt"), "deep");
    EXPECT_EQ(FileBytes(h.out + "docs/top.txt"), "top");
    EXPECT_TRUE(h.dialogs.questions.isEmpty());

    // The two changes tell replacing from merging. A merge would also restore top.txt, but it
    // would leave stale.txt behind.
    WriteFile(h.out + "docs/stale.txt", "stale");
    WriteFile(h.out + "docs/top.txt", "changed");
    h.dialogs.answers = {Dialogs::Answer::No};
    EXPECT_FALSE(h.Write(item, h.out));
    EXPECT_EQ(h.dialogs.questions, QStringList({"Folder exists, overwrite?"}));
    EXPECT_EQ(FileBytes(h.out + "docs/top.txt"), "changed");
    EXPECT_TRUE(QFileInfo::exists(h.out + "docs/stale.txt"));

    h.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(h.Write(item, h.out));
    EXPECT_EQ(FileBytes(h.out + "docs/top.txt"), "top");
    EXPECT_EQ(FileBytes(h.out + "docs/sub/deep.txt"), "deep");
    EXPECT_FALSE(QFileInfo::exists(h.out + "docs/stale.txt")) << "the old folder was replaced, not merged";
    EXPECT_EQ(FileBytes(h.Stored("docs/top.txt")), "top");
}

TEST(SaveItemAs, TheStoredCopyIsNeverItsOwnTarget)
{
    SaveHarness h;
    WriteFile(h.Stored("report.pdf"), "stored");
    QDir().mkpath(h.Stored("docs/sub"));
    WriteFile(h.Stored("docs/sub/deep.txt"), "deep");
    // The working folder reached through a link is still the working folder.
    ASSERT_TRUE(QFile::link(h.folders.workingFolder, h.out + "linked"));

    struct Case {
        const char* name;
        ClipboardItem item;
        QString target;
    };
    // Comparing path strings would miss the linked and the .. rows, so they demand a check on the
    // real location. Replacing a folder with itself would delete the source before it is copied,
    // and copying it into docs/sub would write inside the tree being read. The text row shows that
    // the store is protected whatever the item's kind. In the last row the named file does exist,
    // yet a caption containing a path is still refused.
    const Case cases[] = {
        {"file onto itself", MakeItem("report.pdf", ContentTypes::File), h.Stored("report.pdf")},
        {"file through a linked folder", MakeItem("report.pdf", ContentTypes::File), h.out + "linked/report.pdf"},
        {"file through ..", MakeItem("report.pdf", ContentTypes::File), h.Stored("docs/../report.pdf")},
        {"text item over a stored file", MakeItem("report.pdf", ContentTypes::Text), h.Stored("report.pdf")},
        {"folder onto itself", MakeItem("docs", ContentTypes::Folder), h.folders.workingFolder},
        {"folder into itself", MakeItem("docs", ContentTypes::Folder), h.Stored("docs/sub")},
        {"folder item naming no plain folder", MakeItem("../docs", ContentTypes::Folder), h.out},
        {"file item naming no plain file", MakeItem("docs/sub/deep.txt", ContentTypes::File), h.out + "x.txt"},
    };
    for (const Case& c : cases) {
        // Yes is ready in every round, so a question asked too early would let the write go ahead
        // and the checks on the stored bytes would catch it.
        h.dialogs.answers = {Dialogs::Answer::Yes};
        EXPECT_THROW(h.Write(c.item, c.target), std::runtime_error) << c.name;
        EXPECT_EQ(FileBytes(h.Stored("report.pdf")), "stored") << c.name;
        EXPECT_EQ(FileBytes(h.Stored("docs/sub/deep.txt")), "deep") << c.name;
    }
    EXPECT_TRUE(h.dialogs.questions.isEmpty()) << "refused before anything is asked";
    EXPECT_FALSE(QFileInfo::exists(h.out + "x.txt"));
    // The ../docs row targets the out folder, so a docs folder there would mean its name had been
    // accepted.
    EXPECT_FALSE(QFileInfo::exists(h.out + "docs"));
}

TEST(SaveItemAs, FileSystemFailuresCarryTheReason)
{
    SaveHarness h;
    WriteFile(h.Stored("report.pdf"), "stored");
    // A try block instead of EXPECT_THROW, because the message must be checked as well. The stored
    // file exists, so only the missing target folder can cause the failure; Write does not create
    // it.
    try {
        h.Write(MakeItem("report.pdf", ContentTypes::File), h.out + "missing/folder/report.pdf");
        ADD_FAILURE() << "a target in a missing folder was written";
    } catch (const std::runtime_error& failure) {
        EXPECT_FALSE(QString::fromUtf8(failure.what()).isEmpty());
    }
    try {
        // Repeats the check for text, whose bytes are made from the item instead of copied from a
        // stored file.
        h.Write(MakeItem("text", ContentTypes::Text), h.out + "missing/a.txt");
        ADD_FAILURE() << "a text in a missing folder was written";
    } catch (const std::runtime_error& failure) {
        EXPECT_FALSE(QString::fromUtf8(failure.what()).isEmpty());
    }
}
