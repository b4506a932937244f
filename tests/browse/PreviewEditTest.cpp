/*
 * Covers what the preview hands over for editing: the text of an item, its rich text document, and
 * the file an outside program opens. Text goes through ShowItem, BeginEditing, the edited text or
 * document, and EndEditing. Files go through FileForOpening, which returns a path or an empty
 * string with an error. The point throughout is that editing works on the item's real content,
 * without the preview's additions or its short-lived copies.
 */
#include "browse/preview/PreviewPane.h"
#include "capture/rtf/RtfWriter.h"
#include "common/SettingKeys.h"
#include "store/AttachmentArchives.h"

#include "browse/PreviewTestSupport.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

namespace {

using Viewer = PreviewPane::Viewer;
using EditMode = PreviewPane::EditMode;

} // namespace

TEST(PreviewEdit, TextItemsShowAndEditTheirOwnContentWhateverFileHasTheirName)
{
    PaneHome home;
    // The file shares its name with the captions below but has other words, so text taken from the
    // wrong source is recognised.
    home.Stored(QStringLiteral("todo.txt"), "the file's own text");
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 todo.txt\\par buy milk\\par}");

    struct Case {
        const char* name;
        int contentType;
        QString content;
        QString shown;
    };
    const Case cases[] = {
        {"text", ContentTypes::Text, QStringLiteral("todo.txt\r\nbuy milk\r\n"), QStringLiteral("todo.txt\nbuy milk")},
        {"rich text", ContentTypes::RichText, rtf, QStringLiteral("todo.txt\nbuy milk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.pane.ShowItem(PreviewItem(QStringLiteral("todo.txt"), c.contentType, c.content));
        // Gives a file read, had one been started by mistake, the time to replace the text before
        // it is checked.
        home.WaitForTextFile();
        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
        EXPECT_EQ(home.pane.ShownText().trimmed(), c.shown.trimmed());
        EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane));

        home.pane.BeginEditing(EditMode::OpenEdit);
        home.WaitForTextFile();
        EXPECT_FALSE(home.pane.EditedText().contains(QLatin1String("the file's own text")));
        EXPECT_EQ(home.pane.EditedText().trimmed(), c.shown.trimmed());
        // Ends the editing before the next case shows another item in the same pane.
        home.pane.EndEditing();
    }

    // A file item of that name shows the file.
    home.ShowFile(QStringLiteral("todo.txt"));
    home.WaitForTextFile();
    // The heading marks text that was read from a file; the items above are shown without it.
    EXPECT_EQ(home.pane.ShownText(), QStringLiteral("File Content:\nthe file's own text"));
}

TEST(PreviewEdit, EditedRichTextGetsNoLinkMarks)
{
    PaneHome home;
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 See https://example.org/page for more.\\par}");
    // The source has neither a link field nor a colour, so either one in the saved text could only
    // have been added on the way.
    ASSERT_FALSE(rtf.contains(QLatin1String("HYPERLINK")));
    ASSERT_FALSE(rtf.contains(QLatin1String("\\red")));
    home.pane.ShowItem(PreviewItem(QStringLiteral("See"), ContentTypes::RichText, rtf));

    // Shown as a link...
    QTextCursor onLink(home.Text()->document());
    onLink.setPosition(static_cast<int>(home.pane.ShownText().indexOf(QLatin1String("example"))));
    EXPECT_EQ(onLink.charFormat().anchorHref(), QStringLiteral("https://example.org/page"));

    // ... but saved as the text the item holds, with the typing in it.
    home.pane.BeginEditing(EditMode::OpenEdit);
    // The pane hands out its document as const; the cast lets the test type into the very document
    // that is saved.
    QTextCursor typing(const_cast<QTextDocument*>(home.pane.EditedDocument()));
    typing.movePosition(QTextCursor::End);
    typing.insertText(QStringLiteral(" Typed."));
    // Typing has to mark the document as modified, even when it comes through a cursor and not the
    // keyboard.
    ASSERT_TRUE(home.pane.EditedDocument()->isModified());
    const QByteArray saved = WriteRtf(*home.pane.EditedDocument());
    EXPECT_FALSE(saved.contains("HYPERLINK")) << saved.constData();
    EXPECT_FALSE(saved.contains("\\red")) << "no colour: " << saved.constData();
    // Underlining is part of how a link looks, so it must not reach the saved text any more than
    // the link or its colour.
    EXPECT_FALSE(saved.contains("\\ul")) << saved.constData();
    EXPECT_TRUE(saved.contains("https://example.org/page for more. Typed.")) << saved.constData();
}

TEST(PreviewEdit, ZippedItemsOpenFromAFolderTheNextReloadLeavesAlone)
{
    PaneHome home;
    const QString& working = home.folders.workingFolder;
    home.Stored(QStringLiteral("memo.txt"), "zipped memo");
    // Removes the plain file, so the memo can be reached through its archive alone.
    ASSERT_TRUE(ZipAndRemoveFile(working + QStringLiteral("memo.txt")));
    PreviewHome::Write(working + QStringLiteral("Album/cover.png"), "png");
    ASSERT_TRUE(PackFolder(working + QStringLiteral("Album")));
    home.Stored(QStringLiteral("plain.txt"), "plain");
    home.settings.SetBool(SettingKeys::ZipFolder, true);

    struct Case {
        const char* caption;
        int contentType;
        const char* inside; // a file of the opened copy and its bytes
        QByteArray bytes;
    };
    // The opened path is the file itself for the memo, hence the empty inside, and the unpacked
    // folder for the album, where the cover is looked up.
    const Case cases[] = {
        {"memo.txt", ContentTypes::File, "", "zipped memo"},
        {"Album", ContentTypes::Folder, "/cover.png", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const ClipboardItem item = PreviewItem(QString::fromLatin1(c.caption), c.contentType);
        home.pane.ShowItem(item);
        QString error;
        // Showing the item has unpacked it into the temp folder already, but that copy goes with
        // the next reload, so opening needs one elsewhere.
        const QString opened = home.pane.FileForOpening(item, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_FALSE(opened.startsWith(home.folders.tempFolder)) << opened.toStdString();
        EXPECT_NE(opened, working + QString::fromLatin1(c.caption)) << "the archive stays the stored copy";
        // The copy keeps the item's own name, without the archive's ending.
        EXPECT_TRUE(opened.endsWith(u'/' + QString::fromLatin1(c.caption))) << opened.toStdString();

        // The editor still has its file after the preview moved on.
        home.ShowFile(QStringLiteral("plain.txt"));
        // Read after another item was shown, which is when a copy in the preview's temp folder
        // would be lost.
        EXPECT_EQ(FileBytes(opened + QString::fromLatin1(c.inside)), c.bytes);
    }

    // A plain stored copy opens where it is; a broken archive says why.
    const ClipboardItem plain = PreviewItem(QStringLiteral("plain.txt"), ContentTypes::File);
    EXPECT_EQ(home.pane.FileForOpening(plain), working + QStringLiteral("plain.txt"));
    // A zipped file is stored under its name plus "-File.zip", so this is taken as the archive of
    // broken.txt. The result is an empty path, and the message names the archive.
    home.Stored(QStringLiteral("broken.txt-File.zip"), "no archive");
    QString error;
    EXPECT_EQ(home.pane.FileForOpening(PreviewItem(QStringLiteral("broken.txt"), ContentTypes::File), &error), QString());
    EXPECT_TRUE(error.contains(QLatin1String("broken.txt-File.zip"))) << error.toStdString();
}
