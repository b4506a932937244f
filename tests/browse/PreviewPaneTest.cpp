/*
 * Hands clipboard items to a preview pane and checks which viewer comes up, what it shows and
 * which signals are sent. The pane tests work on a PaneHome, a program home in a temporary folder:
 * they put files into its working, versions or temporary folder, change settings if needed, and
 * only then call ShowItem, directly or through ShowFile. Results are read from the pane's getters,
 * from child widgets found by object name and from the recording dialogs. Stored text files are
 * read in the background, so WaitForTextFile has to come between showing such a file and comparing
 * what was read from it. The folder tree filler and the media page writer are also called
 * directly, without a pane.
 */
#include "browse/preview/FolderTree.h"
#include "browse/preview/PlayablePage.h"
#include "browse/preview/webview/MediaPage.h"
#include "browse/preview/PreviewPane.h"
#include "common/SettingKeys.h"
#include "store/AttachmentArchives.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <optional>
#include <stdexcept>

namespace {

using Viewer = PreviewPane::Viewer;

// Gives the bytes of a zip archive holding the named files, each with its own name as content. The
// bytes are read before the scratch folder goes out of scope and is deleted. Any failure gives an
// empty array, which the callers must check, or they would store an empty file and test something
// else.
QByteArray PackedFiles(const QStringList& names)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("packed"));
    for (const QString& name : names)
        PreviewHome::Write(folder + u'/' + name, name.toUtf8());
    if (!PackFolder(folder))
        return {};
    // PackFolder puts the archive beside the folder and adds a suffix to its name, so "packed"
    // becomes "packed-Folder.zip".
    QFile archive(folder + QStringLiteral("-Folder.zip"));
    return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
}

} // namespace

TEST(PreviewPane, ControlsAndTheirStartingState)
{
    PaneHome home;
    // PaneHome's accessors and the picture test look widgets up by these object names, so renaming
    // one in the pane gives them a null pointer.
    for (const char* name : {"mClipboardItemContent", "imgClipboardItem", "tvItem", "gbVersions", "lvVersions"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(home.pane.findChild<QWidget*>(QString::fromLatin1(name)), nullptr);
    }
    EXPECT_EQ(home.VersionsBox()->height(), 120);
    EXPECT_TRUE(home.Text()->isReadOnly());
    // With this off, a clicked web link is not passed to the system browser; the pane reports it
    // through linkActivated instead.
    EXPECT_FALSE(home.Text()->openExternalLinks());
    EXPECT_EQ(home.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(home.Tree()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::None);
    EXPECT_EQ(home.pane.WebView(), nullptr) << "the web view is made when first needed";
}

// Both the name's ending and the bytes decide the outcome: the same docx bytes are readable as
// report.docx but not as old.doc, while a zip under the unknown ending .dat is still recognised
// and listed.
TEST(PreviewPane, StoredFilesShownByKind)
{
    const QByteArray docx = FixtureBytes(QStringLiteral("documents/sample.docx"));
    const QByteArray xlsx = FixtureBytes(QStringLiteral("documents/sample.xlsx"));
    const QByteArray zip = PackedFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_FALSE(docx.isEmpty());
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_FALSE(zip.isEmpty());
    const QString cannot = QStringLiteral("Cannot preview this file");

    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The blob has its zero byte at index 500, behind 500 plain letters, so looking at only the
    // first 500 bytes would take it for text. The marked file loses its three byte UTF-8 mark, and
    // C3 A4 becomes "ä". The wide file is a UTF-16 mark, FF FE, and two characters of two bytes
    // each. Arrays with a zero inside are given a length, because a plain literal would end at the
    // first zero. Documents and sheets come without the "File Content:" heading.
    const Case cases[] = {
        {"notes.cfg", "alpha\nbeta", QStringLiteral("File Content:\nalpha\nbeta")},
        {"blob.cfg", QByteArray(500, 'a') + QByteArray(1, '\0') + "tail", cannot},
        {"marked.cfg", "\xEF\xBB\xBF\xC3\xA4rger", QStringLiteral("File Content:\närger")},
        {"wide.txt", QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("File Content:\nhi")},
        {"report.docx", docx,
         QStringLiteral("Writer Fixture\nPlain start, bold words, italic words and red coloured words.\n"
                        "Viele Grüße aus Łódź – price 5 €.")},
        {"sheet.xlsx", xlsx, QStringLiteral("Item\tQty\nÄpfel\t3\nBirnen\t4.5")},
        {"old.doc", docx, cannot},
        {"torn.xlsx", xlsx.left(100), cannot},
        {"bundle.dat", zip, QStringLiteral("File Content:\na.txt\nb.txt")},
        {"strange.bin", QByteArray("\x01\x02\x00\x03", 4), cannot},
    };
    // One pane serves all rows, so each row also checks that nothing of the row before stays
    // behind.
    PaneHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        home.Stored(name, c.bytes);
        home.ShowFile(name);
        home.WaitForTextFile();
        // A file that cannot be previewed also uses the text viewer, with the message as its text;
        // Viewer::None is for items with nothing to show.
        EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
        EXPECT_EQ(home.pane.ShownText(), c.text);
        EXPECT_EQ(home.pane.ItemFolder(), home.folders.workingFolder);
    }
}

// The same bytes take two ways: as a stored file they are read in the background and get the "File
// Content:" heading, as an item's own content they are shown at once without it.
TEST(PreviewPane, RichTextFileAndItem)
{
    PaneHome home;
    const QByteArray rtf = FixtureBytes(QStringLiteral("documents/sample.rtf"));
    ASSERT_FALSE(rtf.isEmpty());

    home.Stored(QStringLiteral("letter.rtf"), rtf);
    home.ShowFile(QStringLiteral("letter.rtf"));
    home.WaitForTextFile();
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
    EXPECT_TRUE(home.pane.ShownText().startsWith(QStringLiteral("File Content:\nWriter Fixture\n")))
        << home.pane.ShownText().toStdString();
    EXPECT_FALSE(home.pane.ShownText().contains(QLatin1String("\\rtf"))) << "read, not shown as source";

    home.pane.ShowItem(PreviewItem(QStringLiteral("Writer Fixture"), ContentTypes::RichText, QString::fromUtf8(rtf)));
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
    EXPECT_TRUE(home.pane.ShownText().startsWith(QStringLiteral("Writer Fixture\n")));
    EXPECT_TRUE(home.pane.ShownText().contains(QStringLiteral("Viele Grüße aus Łódź – price 5 €.")));
    // Rich text keeps its own line breaks and scrolls sideways, unlike plain text items, which
    // wrap at the widget's width and hide that scroll bar.
    EXPECT_EQ(home.Text()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(home.Text()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(PreviewPane, TextItemWithClickableLinksInTheSetSize)
{
    PaneHome home;
    home.settings.SetInteger(SettingKeys::ClippedTextSize, 17);
    // ApplyTextSize carries the stored setting into the viewer's font. It is called once before a
    // text is shown and again at the end, when 17 becomes 9 with the text already in place.
    home.pane.ApplyTextSize();
    EXPECT_EQ(home.Text()->font().pointSize(), 17);

    const QString content = QStringLiteral("Visit www.example.org. Or write to ann@example.com, or not.");
    home.pane.ShowItem(PreviewItem(QStringLiteral("Visit"), ContentTypes::Text, content));
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
    EXPECT_EQ(home.pane.ShownText(), content);
    EXPECT_EQ(home.Text()->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(home.Text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QTextDocument* document = home.Text()->document();
    // Gives the link address of the character at a position, or an empty string if it is not part
    // of a link. A cursor reports the format of the character before it, so position 0 is read
    // with the cursor at 1.
    const auto hrefAt = [&](qsizetype position) {
        QTextCursor cursor(document);
        cursor.setPosition(static_cast<int>(position) + 1); // the format left of the cursor
        return cursor.charFormat().anchorHref();
    };
    const qsizetype site = content.indexOf(QLatin1String("www."));
    const qsizetype mail = content.indexOf(QLatin1String("ann@"));
    EXPECT_EQ(hrefAt(site), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(hrefAt(site + 14), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(hrefAt(site + 15), QString()) << "the full stop is not part of the address";
    EXPECT_EQ(hrefAt(mail), QStringLiteral("mailto:ann@example.com"));
    EXPECT_EQ(hrefAt(0), QString());

    home.pane.resize(500, 300);
    home.pane.show();
    // The text must be laid out in a visible window before cursorRect can give a point worth
    // clicking.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));
    QUrl clicked;
    QObject::connect(&home.pane, &PreviewPane::linkActivated, [&](const QUrl& url) { clicked = url; });
    QTextCursor onLink(document);
    // Three characters in, the cursor stands between "www" and the dot, with link text on both
    // sides, so a click on its centre lands on the link. The rectangle is in viewport coordinates,
    // which is why the viewport gets the click.
    onLink.setPosition(static_cast<int>(site) + 3);
    const QPoint point = home.Text()->cursorRect(onLink).center();
    QTest::mouseClick(home.Text()->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked, QUrl(QStringLiteral("http://www.example.org")));

    home.settings.SetInteger(SettingKeys::ClippedTextSize, 9);
    home.pane.ApplyTextSize();
    EXPECT_EQ(home.Text()->font().pointSize(), 9);
}

TEST(PreviewPane, AHugeTextShowsItsBeginningAndIsEditedWhole)
{
    PaneHome home;
    QString content;
    // Whole numbered lines are added until the text is over twice the preview limit, so no two
    // lines are alike and the end lies far outside the part shown.
    for (int line = 0; content.size() <= 2 * PreviewPane::kPreviewTextChars; ++line)
        content += QStringLiteral("line %1 of a long text\n").arg(line);
    content += QStringLiteral("the last line");
    home.pane.ShowItem(PreviewItem(QStringLiteral("line 0"), ContentTypes::Text, content));
    const QString shown = home.pane.ShownText();
    // Only the beginning is fixed to the limit: the shown text may run somewhat past it, as long
    // as it stays shorter than the item and leaves out the last line.
    EXPECT_TRUE(shown.startsWith(content.left(PreviewPane::kPreviewTextChars)));
    EXPECT_LT(shown.size(), content.size());
    EXPECT_FALSE(shown.contains(QStringLiteral("the last line")));

    // Editing and saving must never cut the item.
    home.pane.BeginEditing(PreviewPane::EditMode::OpenEdit);
    // The edited text has to come from the item, not from the viewer, which holds only the
    // beginning. Otherwise saving would drop the rest.
    EXPECT_EQ(home.pane.EditedText(), content);
    home.pane.EndEditing();

    // A short text after it is shown whole, and edited as shown.
    home.pane.ShowItem(PreviewItem(QStringLiteral("short"), ContentTypes::Text, QStringLiteral("short text")));
    home.pane.BeginEditing(PreviewPane::EditMode::OpenEdit);
    // Fails if the whole text kept for the long item were still handed out for the next one.
    EXPECT_EQ(home.pane.EditedText(), QStringLiteral("short text"));
}

TEST(PreviewPane, FolderItemShowsAnExpandedTree)
{
    PaneHome home;
    // The name is joined on without a slash, which relies on the folder strings ending in one. The
    // same holds for the other paths built this way.
    MakeProjectFolder(home.folders.workingFolder + QStringLiteral("Project"));

    home.ShowFile(QStringLiteral("Project"), ContentTypes::Folder);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Tree);
    // Folders come before files and both are in name order, although MakeProjectFolder writes
    // b.txt before a.txt and zeta before Alpha.
    EXPECT_EQ(Describe(*home.Tree()), kProjectTree);
    // Comparing the whole list also proves that the popup came up exactly once.
    EXPECT_EQ(home.dialogs.progressAlerts, QStringList{QStringLiteral("Scanning folder...")});
    EXPECT_FALSE(home.dialogs.progressOpen);
    EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane));

    // A text item named like a stored folder shows the folder too.
    home.settings.SetBool(SettingKeys::ShowProgressPopup, false);
    // The fake dialogs keep adding to their list, so the first popup must be cleared before the
    // absence of a second can be checked.
    home.dialogs.progressAlerts.clear();
    home.ShowFile(QStringLiteral("Project"), ContentTypes::Text);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Tree);
    EXPECT_EQ(Describe(*home.Tree()), kProjectTree);
    EXPECT_TRUE(home.dialogs.progressAlerts.isEmpty()) << "no popup when the setting is off";
}

// Filling works in chunks and asks a callback whether to go on. The chunk size must not change the
// result, and a callback that answers false ends the filling with a false return.
TEST(FolderTree, SameTreeWhateverTheChunksAndStopsWhenAsked)
{
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("Project"));
    MakeProjectFolder(project);
    const QIcon folderIcon(QPixmap::fromImage(TypeImageList().Image(ContentTypes::Folder)));

    // The project has 8 nodes: chunks of 1 and 3 are smaller than that, and 10000 is never
    // reached.
    for (const int chunk : {1, 3, 10000}) {
        SCOPED_TRACE(chunk);
        QTreeWidget tree;
        ASSERT_TRUE(FillFolderTree(&tree, project, QStringLiteral("Project"), folderIcon, [] { return true; }, chunk));
        // Describe adds "+" only to expanded nodes, so the tree has to be expanded before it can
        // match the expected lines.
        tree.expandAll();
        EXPECT_EQ(Describe(tree), kProjectTree);
    }

    QTreeWidget stopped;
    bool asked = false;
    EXPECT_FALSE(FillFolderTree(&stopped, project, QStringLiteral("Project"), folderIcon, [&] {
        asked = true;
        return false;
    }, 1));
    EXPECT_TRUE(asked);
    // The list is searched for a whole line, so the text needs the indent of its depth: three
    // levels down, at two spaces each, makes six. A bare "deep.txt" would never be found, and the
    // check would pass even for a full tree.
    EXPECT_FALSE(Describe(stopped).contains(QStringLiteral("      deep.txt")));

    QTreeWidget copy;
    QTreeWidget source;
    ASSERT_TRUE(FillFolderTree(&source, project, QStringLiteral("Project"), folderIcon, [] { return true; }));
    // The source is never expanded here, so the "+" marks in the copy come from CopyFolderTree
    // itself.
    CopyFolderTree(source, &copy);
    EXPECT_EQ(Describe(copy), kProjectTree) << "copied fully expanded";
}

TEST(PreviewPane, PictureFitsTheRoomAndIsNeverEnlarged)
{
    PaneHome home;
    // At 1600 pixels the picture is wider than the first pane of 400 and narrower than the second
    // of 2400, so one file tests both the shrinking and the upper limit.
    QImage wide(1600, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(home.folders.workingFolder + QStringLiteral("wide.png")));
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(home.folders.workingFolder + QStringLiteral("small.bmp")));
    home.Stored(QStringLiteral("drawing.wmf"), "not a picture Qt can read");

    home.pane.resize(400, 300);
    home.pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home.pane));
    auto* label = home.Child<QLabel>("imgClipboardItem");
    auto* area = home.Child<QScrollArea>("sbClipboardItemPicture");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(area, nullptr);

    home.ShowFile(QStringLiteral("wide.png"), ContentTypes::Picture);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Picture);
    // The pane keeps the picture in full size and only the label holds a scaled copy. This lets it
    // grow back to 1600 after having been shrunk.
    EXPECT_EQ(home.pane.ShownPicture().size(), wide.size());
    // The viewer gets its size once the layout has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->pixmap().width() == area->viewport()->width(); }, 5000))
        << "fitted to the width: " << label->pixmap().width() << " for " << area->viewport()->width();
    // A width of 390 gives 97 in whole numbers where the exact height is 97.5; the tolerance of 1
    // takes up such rounding.
    EXPECT_NEAR(label->pixmap().height(), label->pixmap().width() / 4, 1) << "aspect kept";
    EXPECT_LT(label->pixmap().width(), wide.width());

    home.pane.resize(2400, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->viewport()->width() > wide.width(); }, 5000));
    EXPECT_EQ(label->pixmap().size(), wide.size()) << "room to spare: its own size, no larger";

    home.ShowFile(QStringLiteral("small.bmp"), ContentTypes::Picture);
    EXPECT_EQ(label->pixmap().size(), small.size());

    home.ShowFile(QStringLiteral("drawing.wmf"), ContentTypes::Picture);
    // A picture that Qt cannot load falls back to the text viewer and its message, even though the
    // item is of the picture type.
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
    EXPECT_EQ(home.pane.ShownText(), QStringLiteral("Cannot preview this file"));
}

TEST(PreviewPane, VersionsOfAStoredFile)
{
    PaneHome home;
    home.Stored(QStringLiteral("report.txt"), "now");
    home.Stored(QStringLiteral("memo.txt"), "memo");
    // An earlier version is named with a number, a semicolon and the file's name. The one for
    // other.txt must stay out of the list of report.txt.
    PreviewHome::Write(home.folders.versionsFolder + QStringLiteral("0;report.txt"), "before");
    PreviewHome::Write(home.folders.versionsFolder + QStringLiteral("1;report.txt"), "long before");
    PreviewHome::Write(home.folders.versionsFolder + QStringLiteral("0;other.txt"), "other");

    home.ShowFile(QStringLiteral("report.txt"));
    QListWidget* versions = home.Versions();
    EXPECT_TRUE(home.VersionsBox()->isVisibleTo(&home.pane));
    EXPECT_EQ(home.VersionsBox()->title(), QStringLiteral("Versions for: report.txt"));
    QStringList entries;
    for (int i = 0; i < versions->count(); ++i)
        entries << versions->item(i)->text();
    // The current file comes first, in bold, followed by the versions in the order of their
    // numbers.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("report.txt"), QStringLiteral("0;report.txt"),
                                    QStringLiteral("1;report.txt")}));
    EXPECT_TRUE(versions->item(0)->font().bold());
    EXPECT_FALSE(versions->item(0)->icon().isNull());
    EXPECT_FALSE(versions->item(1)->font().bold());
    // Each entry carries its full path as user data, since its text alone does not tell the
    // working folder from the versions folder.
    EXPECT_EQ(versions->item(2)->data(Qt::UserRole).toString(),
              home.folders.versionsFolder + QStringLiteral("1;report.txt"));

    // A click shows that version's content; a double click opens only earlier versions.
    QSignalSpy opened(&home.pane, &PreviewPane::openFileWanted);
    // The signals are sent by hand instead of clicking with the mouse, so the pane need not be on
    // screen.
    emit versions->itemClicked(versions->item(1));
    home.WaitForTextFile();
    // The line break in front matters: "long before" also ends in "before", but with a space ahead
    // of it.
    EXPECT_TRUE(home.pane.ShownText().endsWith(QStringLiteral("\nbefore")));
    EXPECT_FALSE(home.pane.ShownText().contains(QStringLiteral("long before")));
    emit versions->itemDoubleClicked(versions->item(0));
    EXPECT_TRUE(opened.isEmpty()) << "the current file is not opened";
    emit versions->itemDoubleClicked(versions->item(2));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), home.folders.versionsFolder + QStringLiteral("1;report.txt"));

    home.ShowFile(QStringLiteral("memo.txt"));
    EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane)) << "only the current copy";
    home.pane.ShowItem(PreviewItem(QStringLiteral("report"), ContentTypes::Text, QStringLiteral("report")));
    EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane));
    EXPECT_EQ(versions->count(), 0);
}

// With the setting on, an item that exists only as an archive is unpacked into the temporary
// folder, which then becomes the item's folder. That folder is emptied before each unpacking, so
// it holds just the item shown last.
TEST(PreviewPane, ZippedItemsAreUnpackedIntoTheTemporaryFolder)
{
    PaneHome home;
    const QString& working = home.folders.workingFolder;
    const QString& temp = home.folders.tempFolder;
    PreviewHome::Write(working + QStringLiteral("Album/cover.png"), "png");
    PreviewHome::Write(working + QStringLiteral("Album/disc1/track.mp3"), "mp3");
    ASSERT_TRUE(PackFolder(working + QStringLiteral("Album")));
    home.Stored(QStringLiteral("memo.txt"), "zipped memo");
    ASSERT_TRUE(ZipAndRemoveFile(working + QStringLiteral("memo.txt")));
    // PackFolder removes the folder it packed. If it were still there, the pane could show it
    // without opening the archive.
    ASSERT_FALSE(QFileInfo::exists(working + QStringLiteral("Album")));
    PreviewHome::Write(temp + QStringLiteral("leftover.txt"), "old");

    home.settings.SetBool(SettingKeys::ZipFolder, true);
    home.ShowFile(QStringLiteral("Album"), ContentTypes::Folder);
    EXPECT_EQ(home.pane.ItemFolder(), temp);
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("leftover.txt"))) << "the temporary folder is emptied";
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("Album/disc1/track.mp3")));
    EXPECT_EQ(Describe(*home.Tree()), (QStringList{QStringLiteral("Album/+"), QStringLiteral("  disc1/+"),
                                                    QStringLiteral("    track.mp3"), QStringLiteral("  cover.png")}));

    home.ShowFile(QStringLiteral("memo.txt"));
    home.WaitForTextFile();
    EXPECT_EQ(home.pane.ItemFolder(), temp);
    EXPECT_EQ(home.pane.ShownText(), QStringLiteral("File Content:\nzipped memo"));
    // Unpacking the memo has cleared away the album of the step before, so paths into the
    // temporary folder do not outlive the next zipped item.
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("Album")));

    home.settings.SetBool(SettingKeys::ZipFolder, false);
    home.ShowFile(QStringLiteral("Album"), ContentTypes::Folder);
    EXPECT_EQ(home.pane.ItemFolder(), working);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::None) << "archives are only opened with the setting on";
}

// ShowItem lets the error out to its caller, but first it has to bring the pane back to order: no
// busy cursor, commands sent, no viewer chosen.
TEST(PreviewPane, ArchiveThatCannotBeUnpackedThrowsAfterRestoring)
{
    PaneHome home;
    home.settings.SetBool(SettingKeys::ZipFolder, true);
    home.Stored(QStringLiteral("broken.txt-File.zip"), "this is no archive");
    // Stays empty until the signal arrives, which tells "never sent" apart from "sent with every
    // command off".
    std::optional<PreviewCommands> commands;
    QObject::connect(&home.pane, &PreviewPane::commandsChanged, [&](const PreviewCommands& c) { commands = c; });

    try {
        home.ShowFile(QStringLiteral("broken.txt"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("broken.txt-File.zip"))) << error.what();
    }
    // The override cursor belongs to the whole application, so one left behind would stay busy
    // after this pane is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
    EXPECT_TRUE(commands.has_value()) << "the commands are still sent";
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::None);
}

// Captions are joined to folder paths, so one with a slash, or one that is "." or "..", could lead
// to another folder. Such a caption must lead to no file, folder, archive or version list, and the
// item falls back to its own text or to nothing.
TEST(PreviewPane, CaptionThatIsNotOneNameNeverBecomesAPath)
{
    PaneHome home;
    home.settings.SetBool(SettingKeys::ZipFolder, true);
    const QString& working = home.folders.workingFolder;
    home.Stored(QStringLiteral("sub/inner.txt"), "stored file");
    // Opening these would fail: a look-up would show as an exception.
    home.Stored(QStringLiteral("sub/inner.txt-File.zip"), "no archive");
    // This is the archive name that the caption ".." would give with the folder suffix added. Its
    // content cannot be unpacked, so trying it would throw.
    home.Stored(QStringLiteral("..-Folder.zip"), "no archive");

    struct Case {
        const char* caption;
        int contentType;
        Viewer viewer;
    };
    // The first two rows share a caption for which a file really exists. As a text item it shows
    // its typed content, and as a file item it shows nothing.
    const Case cases[] = {
        {"sub/inner.txt", ContentTypes::Text, Viewer::Text}, // its own text, not the file's
        {"sub/inner.txt", ContentTypes::File, Viewer::None},
        {"..", ContentTypes::Folder, Viewer::None},
        {".", ContentTypes::Folder, Viewer::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromLatin1(c.caption);
        // The content is passed in because PreviewItem would otherwise use the caption as content,
        // and the item's own text could not be told from its name.
        EXPECT_NO_THROW(home.pane.ShowItem(PreviewItem(caption, c.contentType, QStringLiteral("typed text"))));
        EXPECT_EQ(home.pane.CurrentViewer(), c.viewer);
        EXPECT_EQ(home.pane.ItemFolder(), working);
        EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane));
        if (c.viewer == Viewer::Text) {
            EXPECT_EQ(home.pane.ShownText(), QStringLiteral("typed text"));
        }
    }
}

TEST(PreviewPane, CommandsAndTheEmailComposerPlace)
{
    struct Case {
        const char* caption;
        int contentType;
        PreviewCommands commands;
        Viewer viewer;
    };
    // A bare address and one with a display name both bring up the composer place and switch one
    // of the three commands off. A file item without a stored file shows nothing but keeps all
    // three.
    const Case cases[] = {
        {"hello", ContentTypes::Text, {true, true, true}, Viewer::Text},
        {"ann@example.com", ContentTypes::Text, {true, false, true}, Viewer::Email},
        {"Ann <ann@example.com>", ContentTypes::Text, {true, false, true}, Viewer::Email},
        {"nothing stored", ContentTypes::File, {true, true, true}, Viewer::None},
    };
    PaneHome home;
    std::optional<PreviewCommands> sent;
    QObject::connect(&home.pane, &PreviewPane::commandsChanged, [&](const PreviewCommands& c) { sent = c; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Without this, the commands of the row before would pass for a fresh signal.
        sent.reset();
        const QString caption = QString::fromLatin1(c.caption);
        home.pane.ShowItem(PreviewItem(caption, c.contentType));
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->deleteCopySave, c.commands.deleteCopySave);
        EXPECT_EQ(sent->detach, c.commands.detach);
        EXPECT_EQ(sent->openEdit, c.commands.openEdit);
        EXPECT_EQ(home.pane.CurrentViewer(), c.viewer);
        if (c.viewer == Viewer::Email) {
            auto* stack = home.Child<QStackedWidget>("pnlPreviewViewers");
            EXPECT_EQ(stack->currentWidget(), home.pane.EmailComposerSlot());
            bool showsAddress = false;
            // The address may stand in any label of the slot, but the label's text must equal the
            // whole caption, display name included.
            for (const QLabel* label : home.pane.EmailComposerSlot()->findChildren<QLabel*>())
                showsAddress = showsAddress || label->text() == caption;
            EXPECT_TRUE(showsAddress);
            const auto* send = home.pane.EmailComposerSlot()->findChild<QPushButton*>();
            ASSERT_NE(send, nullptr);
            EXPECT_FALSE(send->isEnabled());
        }
    }
}

TEST(PreviewPane, PlayablePageEmbedsTheEscapedFile)
{
    const QString head = QStringLiteral("<html><body><div align=\"center\"><br/><br/>\r\n");
    const QString tail = QStringLiteral("\r\n</div></body></html>\r\n");
    const auto player = [](const QString& source) {
        return QStringLiteral("<embed LOOP=\"false\" autostart=\"false\" name=\"RAOCXplayer\" src=\"") + source
            + QStringLiteral("\" type=\"application/x-mplayer2\" ShowControls=\"1\" ShowStatusBar=\"1\" "
                             "AutoSize=\"true\" EnableContextMenu=\"0\" DisplaySize=\"0\" "
                             "pluginspage=\"https://www.videolan.org/vlc/\"></embed>");
    };
    struct Case {
        QString path;
        QString middle;
    };
    // Two encodings follow each other. As a URL, the space, quotes and angle brackets become %20,
    // %22, %3C and %3E; the apostrophe and ampersand may stay in a URL and are then escaped for
    // HTML as &#39; and &amp;. The ending is compared with its case: anim.swf gets the short tag
    // and ANIM.SWF the player.
    const Case cases[] = {
        {QStringLiteral("/media/my \"clip\" 1.mp3"), player(QStringLiteral("file:///media/my%20%22clip%22%201.mp3"))},
        {QStringLiteral("/media/it's & <co>.wav"), player(QStringLiteral("file:///media/it&#39;s%20&amp;%20%3Cco%3E.wav"))},
        {QStringLiteral("/media/anim.swf"),
         QStringLiteral("<EMBED SRC=\"file:///media/anim.swf\" autostart=\"FALSE\"><br/><br/>")},
        {QStringLiteral("/media/ANIM.SWF"), player(QStringLiteral("file:///media/ANIM.SWF"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(PlayablePageHtml(c.path), head + c.middle + tail);
    }
}

TEST(PreviewPane, MediaPlaysInThePaneAndItsPageIsWritten)
{
    // Has to run before the pane is made, because the backend is chosen from the environment when
    // the first player is created.
    PreferFfmpegMediaBackend();
    PaneHome home;
    const QString name = QStringLiteral("my \"clip\" 1.mp3");
    // 64 zero bytes are no sound at all, so the media viewer must have been chosen by the name's
    // ending.
    const QString path = home.Stored(name, QByteArray(64, '\0'));
    home.ShowFile(name);
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Media);
    EXPECT_EQ(home.pane.MediaFile(), path);
    QFile page(home.folders.dataFolder + QStringLiteral("playable.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The page is written to the data folder even though the pane plays the file itself, and it
    // must match the generated HTML byte for byte in UTF-8.
    EXPECT_EQ(page.readAll(), PlayablePageHtml(path).toUtf8());
    EXPECT_EQ(home.pane.WebView(), nullptr) << "media do not need the web view";

    home.pane.ClearPreview();
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::None);
    EXPECT_EQ(home.pane.MediaFile(), QString()) << "playing stopped";
}

TEST(PreviewPane, ClearPreviewEmptiesEveryViewer)
{
    PaneHome home;
    home.Stored(QStringLiteral("report.txt"), "now");
    PreviewHome::Write(home.folders.versionsFolder + QStringLiteral("0;report.txt"), "before");
    home.ShowFile(QStringLiteral("report.txt"));
    ASSERT_TRUE(home.VersionsBox()->isVisibleTo(&home.pane));
    // There is no wait for the reader here: the pane must hold some text as soon as ShowFile
    // returns, and the clearing may come while the file is still being read.
    ASSERT_FALSE(home.pane.ShownText().isEmpty());

    home.pane.ClearPreview();
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::None);
    EXPECT_EQ(home.pane.ShownText(), QString());
    EXPECT_FALSE(home.VersionsBox()->isVisibleTo(&home.pane));
    EXPECT_EQ(home.Versions()->count(), 0);
    EXPECT_TRUE(home.pane.ShownPicture().isNull());
    EXPECT_EQ(home.Tree()->topLevelItemCount(), 0);
}

TEST(PreviewPane, ProgressPopupsNameTheirWork)
{
    const QByteArray zip = PackedFiles({QStringLiteral("a.txt")});
    ASSERT_FALSE(zip.isEmpty());
    struct Case {
        const char* caption;
        int contentType;
        QByteArray stored; // written as the item's file when not empty
        QString popup;
    };
    // The zip counts as a folder scan because its contents are listed, and the plain file as
    // loading content. The link points at the local machine, so no outside network is needed.
    const Case cases[] = {
        {"bundle.dat", ContentTypes::File, zip, QStringLiteral("Scanning folder...")},
        {"notes.cfg", ContentTypes::File, "some notes", QStringLiteral("Loading file's content...")},
        {"http://127.0.0.1:9/", ContentTypes::Link, {}, QStringLiteral("Loading site...")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new home for each row gives it an empty list of popups and an empty working folder.
        PaneHome home;
        home.settings.SetBool(SettingKeys::LoadWebPages, true); // a link's site loads on selection
        const QString caption = QString::fromLatin1(c.caption);
        if (!c.stored.isEmpty())
            home.Stored(caption, c.stored);
        home.ShowFile(caption, c.contentType);
        // Returns at once for the link, as no text file is being read.
        home.WaitForTextFile();
        EXPECT_EQ(home.dialogs.progressAlerts, QStringList{c.popup});
    }
}

TEST(PreviewPane, MediaIsOfferedNotStarted)
{
    PreferFfmpegMediaBackend();
    PaneHome home;
    // A second of silence as a plain PCM wave file.
    QByteArray wave;
    // Wave files store numbers with the low byte first: 8000 is 0x1F40 and is written as 40 1F 00
    // 00.
    const auto add32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wave += char((v >> (8 * i)) & 0xFF); };
    const auto add16 = [&](quint16 v) { wave += char(v & 0xFF); wave += char(v >> 8); };
    const quint32 samples = 8000;
    wave += "RIFF";
    // This size leaves out the first 8 bytes of the file: 36 remaining header bytes and 8000
    // samples of 2 bytes give 16036, in a file of 16044.
    add32(36 + samples * 2);
    wave += "WAVEfmt ";
    // The format block is 16 bytes long: plain PCM, one channel, 8000 samples a second, 16000
    // bytes a second, 2 bytes a sample and 16 bits. The rates must agree with each other, so
    // changing one means changing the others.
    add32(16);
    add16(1);
    add16(1);
    add32(8000);
    add32(16000);
    add16(2);
    add16(16);
    wave += "data";
    add32(samples * 2);
    wave += QByteArray(samples * 2, '\0');
    const QString path = home.Stored(QStringLiteral("chime.wav"), wave);

    home.ShowFile(QStringLiteral("chime.wav"));
    ASSERT_EQ(home.pane.CurrentViewer(), Viewer::Media);
    EXPECT_EQ(home.pane.MediaFile(), path) << "ready to play";
    auto* media = home.pane.findChild<MediaPage*>();
    ASSERT_NE(media, nullptr);
    // Waits for something that must not happen, so a passing run always takes the full two
    // seconds. The state is polled all along, so a start is noticed even if the one second of
    // sound is over before the time is up.
    EXPECT_FALSE(QTest::qWaitFor([&] { return media->Player()->playbackState() == QMediaPlayer::PlayingState; }, 2000))
        << "it started by itself";
    EXPECT_EQ(home.pane.findChild<QPushButton*>(QStringLiteral("btnPlayPause"))->text(), QStringLiteral("Play"));
}

TEST(PreviewPane, FoldersNamedByItems)
{
    PaneHome home;
    // A folder item whose archive is gone says so.
    home.settings.SetBool(SettingKeys::ZipFolder, true);
    try {
        // Neither the folder nor its archive exists. With the setting on this is an error naming
        // the archive looked for, not an empty preview.
        home.ShowFile(QStringLiteral("Gone"), ContentTypes::Folder);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("Gone-Folder.zip"))) << error.what();
    }
    home.settings.SetBool(SettingKeys::ZipFolder, false);

    // A text that is the full path of a folder anywhere shows that folder's tree.
    QTemporaryDir elsewhere;
    const QString project = elsewhere.filePath(QStringLiteral("Project"));
    MakeProjectFolder(project);
    home.pane.ShowItem(PreviewItem(project, ContentTypes::Text));
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Tree);
    QStringList expected = kProjectTree;
    // The top node carries the item's caption, here the full path, so only the first expected line
    // differs. The shared list is copied first and stays as it is.
    expected.first() = project + QStringLiteral("/+");
    EXPECT_EQ(Describe(*home.Tree()), expected);

    // A path of no folder stays a text.
    home.pane.ShowItem(PreviewItem(project + QStringLiteral("/a.txt"), ContentTypes::Text));
    // The path leads to a file that does exist, which shows that only folders are looked up this
    // way.
    EXPECT_EQ(home.pane.CurrentViewer(), Viewer::Text);
}
