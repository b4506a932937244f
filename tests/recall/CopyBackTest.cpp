/*
 * Checks what copying a stored item back puts on the clipboard: which kind of data, from which
 * folder, and with which side effects. Each test fills a CopyHarness with stored files, table rows
 * and settings, calls dxNavBar1CopyClipboardClick with a row, and reads the result from the fake
 * clipboard's list of writes. The harness also records the copyFromWithin flag at each clipboard
 * change and counts calls of the touch callback. Files must be written, and zipped where the
 * setting asks for it, before the click. The first test stands apart and checks the byte offsets
 * of the HTML clipboard block.
 */
#include "recall/CopyBack.h"

#include "capture/PictureCapture.h"
#include "capture/TextCapture.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/HtmlClipboardBlock.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <optional>

namespace {

// Copy back over fakes of the clipboard, the dialogs and the desktop, with a real working folder.
struct CopyHarness {
    QTemporaryDir home;
    // Built from home.path(), so home has to stay declared above it.
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    SettingsStore settings;
    FakeClipboard clipboard;
    FakeDialogs dialogs;
    FakeDesktopQueries desktop;
    // CopyBack raises this same variable through the reference it is given. Tests lower it by hand
    // between copies when they need to see it raised anew.
    bool copyFromWithin = false;
    QList<bool> flagAtEachWrite; // CopyFromWithin as the clipboard saw each write
    int touches = 0;
    // Optional because it can be built only in the constructor body, once the services are filled
    // in. Declared last, it is destroyed first, while the table, settings and fakes it was given
    // still exist.
    std::optional<CopyBack> copy;

    CopyHarness()
    {
        for (const QString& folder : {folders.workingFolder, folders.tempFolder, folders.copyBackFolder})
            QDir().mkpath(folder);
        CopyBack::Services services;
        services.clipboard = &clipboard;
        services.dialogs = &dialogs;
        services.desktop = &desktop;
        copy.emplace(table, settings, folders, services, copyFromWithin, [this] { ++touches; });
        // The lambda runs directly inside the changed signal, so it sees the flag as a clipboard
        // listener would at that moment. A flag raised only after the write would be recorded as
        // false.
        QObject::connect(&clipboard, &Clipboard::changed, [this] { flagAtEachWrite << copyFromWithin; });
    }

    // Returns the new item's row, which the tests pass to the click. The other fields of the item
    // keep their defaults.
    int Add(int contentType, const QString& caption, const QString& content)
    {
        ClipboardItem item;
        item.ContentType = contentType;
        item.Caption = caption;
        item.TheContent = content;
        return table.Append(item);
    }

    void WriteStored(const QString& name, const QByteArray& bytes) const
    {
        // The name may hold subfolders, as in album/day/one.txt, so the parent is made first. The
        // working folder is joined to the name without a separator and must end in a slash itself.
        QDir().mkpath(QFileInfo(folders.workingFolder + name).absolutePath());
        ASSERT_TRUE(WriteFileAtomically(folders.workingFolder + name, bytes));
    }

    // Needs at least one write: last() must not be called on an empty list.
    const FakeClipboardWrite& Last() const { return clipboard.writes().last(); }
};

QByteArray Png()
{
    // Width and height differ, so the later checks for 12 by 8 would also notice swapped sides.
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    return EncodePng(picture);
}

} // namespace

TEST(BuildHtmlClipboardBlock, OffsetsCountBytes)
{
    const QByteArray block = BuildHtmlClipboardBlock("<i>x</i>");
    ASSERT_EQ(QByteArray("<i>x</i>").size(), 8);
    // The header takes 13 + 20 + 18 + 24 + 22 = 97 bytes, the fragment 8 and the closing line
    // break 2, which makes 107. The offsets are padded to eight digits, so the header keeps its
    // length whatever the numbers are.
    EXPECT_EQ(block.size(), 107);
    EXPECT_EQ(block.left(97), QByteArray("Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000107\r\n"
                                         "StartFragment:00000097\r\nEndFragment:00000107\r\n"));
    EXPECT_EQ(block.mid(97), QByteArray("<i>x</i>\r\n"));

    // This text has 13 characters but 18 bytes in UTF-8, so the block must end at 97 + 18 + 2 =
    // 117. Counting characters would give 112 and cut the fragment short for whoever reads it.
    const QByteArray utf8 = QStringLiteral("<p>Łódź €</p>").toUtf8();
    const QByteArray wide = BuildHtmlClipboardBlock(utf8);
    EXPECT_EQ(wide.size(), 97 + utf8.size() + 2);
    EXPECT_TRUE(wide.contains("EndHTML:" + QByteArray::number(wide.size()).rightJustified(8, '0')));
    EXPECT_EQ(wide.mid(97, utf8.size()), utf8) << "the fragment starts at byte 97, whatever its letters";
}

TEST(CopyBack, TextLinksAndAddressesGoAsText)
{
    CopyHarness h;
    // Makes the folder that the last case uses as its caption. That case expects the path alone,
    // without the notes stored below it.
    QDir().mkpath(h.home.path() + QStringLiteral("/projects"));
    struct Case {
        const char* name;
        int contentType;
        QString caption;
        QString content;
        QString copied;
    };
    // Plain text comes from the content, with CRLF turned into LF and the final line break
    // dropped. The links and the folder path come from the caption, and the further lines of their
    // content are left out.
    const Case cases[] = {
        {"text keeps its own lines", ContentTypes::Text, QStringLiteral("first line"),
         QStringLiteral("first line\r\nsecond line\r\n"), QStringLiteral("first line\nsecond line")},
        {"a link goes as its caption", ContentTypes::Link, QStringLiteral("https://example.org/a"),
         QStringLiteral("https://example.org/a\r\nmore\r\n"), QStringLiteral("https://example.org/a")},
        {"an address too", ContentTypes::Link, QStringLiteral("ann@example.org"),
         QStringLiteral("ann@example.org\r\n"), QStringLiteral("ann@example.org")},
        {"a folder's path as caption", ContentTypes::Text, h.home.path() + QStringLiteral("/projects"),
         h.home.path() + QStringLiteral("/projects\r\nnotes below\r\n"), h.home.path() + QStringLiteral("/projects")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = h.Add(c.contentType, c.caption, c.content);
        // All cases share one harness, so the count is compared with its value just before the
        // click.
        const int touches = h.touches;
        EXPECT_EQ(h.copy->dxNavBar1CopyClipboardClick(row, false), CopyBack::Result::Copied);
        EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Text);
        EXPECT_EQ(h.Last().text, c.copied);
        EXPECT_FALSE(h.flagAtEachWrite.last()) << "text copies leave the flag down";
        EXPECT_EQ(h.touches, touches + 1);
        // Copying also makes the copied row the current one.
        EXPECT_EQ(h.table.CurrentRow(), row);
    }
}

TEST(CopyBack, HtmlRichTextAndTheirFlag)
{
    CopyHarness h;
    // The stored offsets are -1 and point nowhere, so the fragment has to be found by its
    // StartFragment and EndFragment marks.
    const int html = h.Add(ContentTypes::Html, QStringLiteral("Hello"),
                           QStringLiteral("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\n<html><body>\r\n"
                                          "<!--StartFragment--><b>Hello</b> world<!--EndFragment-->\r\n</body></html>"));
    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(html, false), CopyBack::Result::Copied);
    EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Html);
    // The stored header is not passed on: a new 97-byte one is built, and only the part between
    // the marks follows it.
    EXPECT_EQ(h.Last().bytes.mid(97), QByteArray("<b>Hello</b> world\r\n"));
    EXPECT_EQ(h.Last().text, QStringLiteral("Hello world"));
    EXPECT_TRUE(h.flagAtEachWrite.last());

    h.copyFromWithin = false;
    const int bodiless = h.Add(ContentTypes::Html, QStringLiteral("x"), QStringLiteral("<p>no body</p>"));
    h.copy->dxNavBar1CopyClipboardClick(bodiless, false);
    EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Text);
    EXPECT_TRUE(h.Last().text.isEmpty()) << "no body: only an empty text";

    // Lowered again so that the check below shows this copy raising the flag, not a leftover from
    // the HTML copy.
    h.copyFromWithin = false;
    // The first space after \b0 only ends the control word; the second is text, which gives "Bold
    // start". The check uses startsWith because \par may add a line break at the end.
    const int rich = h.Add(ContentTypes::RichText, QStringLiteral("Bold"), QStringLiteral("{\\rtf1\\ansi \\b Bold\\b0  start\\par}"));
    h.copy->dxNavBar1CopyClipboardClick(rich, false);
    EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Rtf);
    EXPECT_TRUE(h.Last().text.startsWith(QStringLiteral("Bold start")));
    EXPECT_TRUE(h.flagAtEachWrite.last());
}

// Nobody is asked: by default one copy offers the picture and its file together.
TEST(CopyBack, PictureOrFileDecision)
{
    enum class Goes { Picture, File, Both };
    // With recall set, the program in front decides and graphicsStore is not consulted: the third
    // case has store 1, which alone would mean a picture, yet expects the file because no name is
    // known. Without recall, 1 means picture, 2 means file, and other values such as 0 or 7 give
    // both.
    struct Case {
        const char* name;
        bool recall;
        QString foreground;
        int graphicsStore;
        Goes goes;
    };
    const Case cases[] = {
        {"quick menu, an editor in front", true, QStringLiteral("gimp"), 0, Goes::Picture},
        {"quick menu, the file manager in front", true, QStringLiteral("nautilus"), 0, Goes::File},
        {"quick menu, nothing known in front", true, QString(), 1, Goes::File},
        {"always as a picture", false, QString(), 1, Goes::Picture},
        {"always as a file", false, QString(), 2, Goes::File},
        {"image and file", false, QString(), 0, Goes::Both},
        {"an unknown value: image and file", false, QString(), 7, Goes::Both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case lets the checks below expect exactly one write and one
        // touch.
        CopyHarness h;
        h.WriteStored(QStringLiteral("image1.png"), Png());
        const int row = h.Add(ContentTypes::FirstOwnPicture, QStringLiteral("image1.png"), QStringLiteral("image1.png"));
        h.desktop.foregroundProcessName = c.foreground;
        h.settings.SetInteger(SettingKeys::GraphicsStore, c.graphicsStore);
        const CopyBack::Result result = h.copy->dxNavBar1CopyClipboardClick(row, c.recall);
        EXPECT_TRUE(h.dialogs.questions.isEmpty()) << h.dialogs.questions.join(u'|').toStdString();
        ASSERT_EQ(h.clipboard.writes().size(), 1);
        // Nothing is zipped here, so the file is offered straight from the working folder.
        const QStringList stored{h.folders.workingFolder + QStringLiteral("image1.png")};
        switch (c.goes) {
        case Goes::Picture:
            EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Picture);
            EXPECT_EQ(h.Last().picture.size(), QSize(12, 8));
            break;
        case Goes::File:
            EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::FileList);
            EXPECT_EQ(h.Last().paths, stored);
            break;
        case Goes::Both:
            EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::PictureAndFileList);
            EXPECT_EQ(h.Last().picture.size(), QSize(12, 8));
            EXPECT_EQ(h.Last().paths, stored);
            break;
        }
        EXPECT_TRUE(h.flagAtEachWrite.last()) << "raised before the write";
        EXPECT_EQ(result, CopyBack::Result::Copied);
        EXPECT_EQ(h.touches, 1);
    }
}

TEST(CopyBack, FilesAndFoldersGoAsFileListsByTheirKind)
{
    CopyHarness h;
    // An office file's preview shows neither of the two file texts: the kind decides.
    h.WriteStored(QStringLiteral("report.docx"), "PK fake");
    h.WriteStored(QStringLiteral("album/day/one.txt"), "one");
    // The content holds the path the file was copied from, but the clipboard must get the stored
    // copy, which is found by the caption.
    const int file = h.Add(ContentTypes::File, QStringLiteral("report.docx"), QStringLiteral("/home/a/report.docx"));
    const int folder = h.Add(ContentTypes::Folder, QStringLiteral("album"), QStringLiteral("/home/a/album"));
    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(file, false), CopyBack::Result::Copied);
    EXPECT_EQ(h.Last().paths, QStringList{h.folders.workingFolder + QStringLiteral("report.docx")});
    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(folder, false), CopyBack::Result::Copied);
    EXPECT_EQ(h.Last().paths, QStringList{h.folders.workingFolder + QStringLiteral("album")});

    // Missing: the clipboard stays as it was, the item is still stamped.
    const int gone = h.Add(ContentTypes::File, QStringLiteral("gone.txt"), QStringLiteral("/home/a/gone.txt"));
    // Taken after the two good copies, so the missing item must add nothing to it.
    const int writes = static_cast<int>(h.clipboard.writes().size());
    const int touches = h.touches;
    EXPECT_EQ(h.copy->dxNavBar1CopyClipboardClick(gone, false), CopyBack::Result::Missing);
    EXPECT_EQ(h.clipboard.writes().size(), writes);
    EXPECT_EQ(h.touches, touches + 1);
    // Whatever the copies before did to the flag, it must be down once a missing item has
    // returned: no write of our own follows that it could announce.
    EXPECT_FALSE(h.copyFromWithin);
}

TEST(CopyBack, ZippedFolderIsHandedOutAsAFullCopy)
{
    CopyHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    h.WriteStored(QStringLiteral("album/day/one.txt"), "one");
    // The stored form has to match the ZipFolder setting, so the folder is packed before the
    // click.
    ASSERT_TRUE(PackFolder(h.folders.workingFolder + QStringLiteral("album")));
    const int folder = h.Add(ContentTypes::Folder, QStringLiteral("album"), QStringLiteral("/home/a/album"));
    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(folder, false), CopyBack::Result::Copied);
    const QString handedOut = h.folders.copyBackFolder + QStringLiteral("album");
    EXPECT_EQ(h.Last().paths, QStringList{handedOut});
    QByteArray inner;
    // Reading a file two levels down shows that the whole tree was unpacked, not just the top
    // folder made.
    EXPECT_TRUE(ReadWholeFile(handedOut + QStringLiteral("/day/one.txt"), &inner));
    EXPECT_EQ(inner, QByteArray("one"));
}

// With zipped attachments the picture's file is handed out from the copy-back folder, beside
// the picture itself; the file handed out before makes room for it.
TEST(CopyBack, ZippedPictureGoesWithItsHandedOutFile)
{
    CopyHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    h.WriteStored(QStringLiteral("report.txt"), "the report");
    ASSERT_TRUE(ZipAndRemoveFile(h.folders.workingFolder + QStringLiteral("report.txt")));
    h.WriteStored(QStringLiteral("image1.png"), Png());
    ASSERT_TRUE(ZipAndRemoveFile(h.folders.workingFolder + QStringLiteral("image1.png")));
    const int file = h.Add(ContentTypes::File, QStringLiteral("report.txt"), QStringLiteral("/home/a/report.txt"));
    const int picture = h.Add(ContentTypes::FirstOwnPicture, QStringLiteral("image1.png"), QStringLiteral("image1.png"));

    // This copy puts report.txt into the copy-back folder, so the picture copy below has something
    // to clear away. Without it the final folder listing would prove nothing about the clearing.
    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(file, false), CopyBack::Result::Copied);
    ASSERT_EQ(h.Last().paths, QStringList{h.folders.copyBackFolder + QStringLiteral("report.txt")});

    ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(picture, false), CopyBack::Result::Copied);
    EXPECT_TRUE(h.dialogs.questions.isEmpty());
    EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::PictureAndFileList);
    EXPECT_EQ(h.Last().picture.size(), QSize(12, 8));
    EXPECT_EQ(h.Last().paths, QStringList{h.folders.copyBackFolder + QStringLiteral("image1.png")});
    // The file on disk must be a readable picture too, since a program that takes the file list
    // opens it by path.
    EXPECT_EQ(QImage(h.folders.copyBackFolder + QStringLiteral("image1.png")).size(), QSize(12, 8));
    // The exact listing fails if report.txt is still there or if an archive was left beside the
    // picture.
    EXPECT_EQ(QDir(h.folders.copyBackFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("image1.png")});
}

// Metafiles count as pictures by their name, but the program cannot decode them: they go out
// as their file, whatever way a picture would have gone, and nobody is asked.
TEST(CopyBack, UndecodablePicturesGoAsTheirFile)
{
    // The start of a placeable metafile and of an enhanced metafile: no picture reader takes them.
    const QByteArray wmf = QByteArray::fromHex("d7cdc69a0000000000002003e8030000000000004e6e");
    const QByteArray emf = QByteArray::fromHex("010000006c00000000000000000000002003000058020000") + QByteArray(60, '\0');
    struct Case {
        const char* name;
        const char* caption;
        QByteArray bytes;
        bool zipped;
        bool recall;
        // Passed as the click's third argument. ByRule leaves the decision to recall, the program
        // in front and the setting; Picture asks for the picture outright.
        CopyBack::PictureChoice choice;
        int graphicsStore;
    };
    // With a decodable image, each of these cases would put a picture on the clipboard, alone or
    // beside its file. Here they must all end in a plain file list.
    const Case cases[] = {
        {"asked for by rule", "drawing.wmf", wmf, false, false, CopyBack::PictureChoice::ByRule, 0},
        {"pictures as pictures", "chart.EMF", emf, false, false, CopyBack::PictureChoice::ByRule, 1},
        {"a picture wanted", "drawing.wmf", wmf, false, false, CopyBack::PictureChoice::Picture, 0},
        {"quick menu, an editor in front", "chart.emf", emf, false, true, CopyBack::PictureChoice::ByRule, 0},
        {"zipped", "drawing.wmf", wmf, true, false, CopyBack::PictureChoice::ByRule, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyHarness h;
        const QString caption = QString::fromUtf8(c.caption);
        h.WriteStored(caption, c.bytes);
        h.settings.SetBool(SettingKeys::ZipFolder, c.zipped);
        if (c.zipped) {
            ASSERT_TRUE(ZipAndRemoveFile(h.folders.workingFolder + caption));
        }
        h.settings.SetInteger(SettingKeys::GraphicsStore, c.graphicsStore);
        // Matters only to the recall case, where an editor in front would normally get the
        // picture.
        h.desktop.foregroundProcessName = QStringLiteral("gimp");
        const int row = h.Add(ContentTypes::FirstOwnPicture, caption, caption);
        // Guards the test itself: if the name did not make this a picture item, the picture path
        // would not be tried at all. The case "chart.EMF" shows that capital letters in the ending
        // count too.
        ASSERT_TRUE(IsPictureItem(h.table.Row(row)));

        // Starts as Missing, so a click that throws also fails the check for Copied below.
        CopyBack::Result result = CopyBack::Result::Missing;
        EXPECT_NO_THROW(result = h.copy->dxNavBar1CopyClipboardClick(row, c.recall, c.choice));
        EXPECT_EQ(result, CopyBack::Result::Copied);
        EXPECT_TRUE(h.dialogs.questions.isEmpty());
        ASSERT_EQ(h.clipboard.writes().size(), 1);
        EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::FileList);
        const QString handedOut = (c.zipped ? h.folders.copyBackFolder : h.folders.workingFolder) + caption;
        EXPECT_EQ(h.Last().paths, QStringList{handedOut});
        QByteArray bytes;
        EXPECT_TRUE(ReadWholeFile(handedOut, &bytes));
        // The bytes must come out as stored, also after the trip through the archive in the zipped
        // case.
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(h.flagAtEachWrite.last());
        EXPECT_EQ(h.touches, 1);
    }
}

// The text beside the HTML is the page's text as a browser shows it. The items are stored the way
// the watcher stores recorded copies; the expected texts are written from reading the fixtures.
TEST(CopyBack, HtmlGoesWithTheTextABrowserShows)
{
    struct Case {
        const char* name;
        QByteArray html; // a text/html target
        const char* text;
    };
    const auto fixture = [](const char* folder) {
        // Only %1 is replaced, because a single arg() fills the lowest numbered marker. The %2F
        // stays and is part of the fixture's file name; a second arg() would damage it.
        QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/%1/text%2Fhtml").arg(QLatin1String(folder)));
        // An unreadable fixture gives empty bytes, which the check at the start of the loop
        // reports.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Paragraphs are parted by an empty line, div blocks by one line break and table cells by a
    // tab, while a line break inside a paragraph becomes a space. The last text is split after
    // \x9F, and its d is written as \x64, because a hex escape swallows every hex digit that
    // follows it, and e and d are such digits.
    const Case cases[] = {
        {"entities and blocks", "<p>caf&#233;&nbsp;&amp; 5 &gt; 3</p><p>two\n lines</p>",
         "caf\xC3\xA9 & 5 > 3\n\ntwo lines"},
        {"a literal > keeps what comes before it", "<div>a -> b</div><div>c</div>", "a -> b\nc"},
        {"chromium page", fixture("chromium-page-selection"),
         "Heading\n\nThis paragraph follows the heading, with bold, an entity, caf\xC3\xA9 and 5 > 3.\n\n"
         "First item\nSecond item"},
        {"calc cells", fixture("calc-cells"), "Item\tQty\n\xC3\x84pfel\t3\nBirnen\t4.5"},
        {"writer document", fixture("writer-rich-selection"),
         "Writer Fixture\n\nPlain start, bold words, italic words and red coloured words.\n\n"
         "Viele Gr\xC3\xBC\xC3\x9F"
         "e aus \xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x80\x93 price 5 \xE2\x82\xAC."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.html.isEmpty());
        CopyHarness h;
        const QString block = QString::fromUtf8(HtmlClipboardBlockFromHtml(c.html));
        // Line ends are made CRLF throughout before storing, so the copy has to work from that
        // form and not from the raw HTML.
        const int row = h.Add(ContentTypes::Html, QStringLiteral("caption"), JoinLinesCrLf(SplitTextLines(block)));
        ASSERT_EQ(h.copy->dxNavBar1CopyClipboardClick(row, false), CopyBack::Result::Copied);
        EXPECT_EQ(h.Last().kind, FakeClipboardWrite::Kind::Html);
        EXPECT_EQ(h.Last().text, QString::fromUtf8(c.text));
    }
}
