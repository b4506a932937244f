// The sidebar and the quick menu in the main window: a sidebar preview loads its own item while
// the main preview shows another, a double click brings the row into the grid and the main
// preview, and `menu` opens full lists without a hotkey.
#include "app/fMain.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemView.h"
#include "browse/preview/PreviewPane.h"
#include "browse/preview/TfrmPreview.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeGlobalHotKey.h"
#include "recall/QuickRecall.h"
#include "recall/TfrmSideBar.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "app/AppTestSupport.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Failures print the text, not its bytes.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Viewer = PreviewPane::Viewer;

// Kept different from every previewed item's content, so a sidebar preview that merely copied the
// main preview would be noticed.
constexpr const char kMainText[] = "the main preview shows this text";

// Type and content have defaults, so a caption alone describes an empty text item.
struct StoredItem {
    QString caption;
    int contentType = ContentTypes::Text;
    QString content;
};

// A home whose store holds the items as favourites, the first one oldest; the main window of
// it, with the sidebar on.
class SidebarWindow {
public:
    // Writes the store file and the settings first and creates the window last, since it loads
    // both at its start. The hotKey pointer is handed on without being owned, so the caller's
    // object has to outlive this one; without one, the window runs with a null hotkey service.
    explicit SidebarWindow(const std::vector<StoredItem>& items, const std::function<void(SettingsStore&)>& settings = {},
                           GlobalHotKey* hotKey = nullptr)
    {
        ItemTable table;
        // The first item is dated 3'600'000 back and each further one 60'000 later, so item 0 gets
        // start and item 1 start + 60'000. Up to 60 items all lie in the past and have distinct,
        // rising times, which makes the order by last use predictable.
        const ItemTime start = CurrentItemTime() - 3'600'000;
        for (std::size_t i = 0; i < items.size(); ++i) {
            ClipboardItem item;
            item.Caption = items[i].caption;
            item.ContentType = items[i].contentType;
            item.TheContent = items[i].content;
            item.Favorite = true;
            item.LastUsed = start + static_cast<ItemTime>(i) * 60'000;
            table.Append(item);
        }
        EXPECT_TRUE(QDir().mkpath(test.DataFolder()));
        QString error;
        EXPECT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
        SettingsStore stored;
        stored.SetBool(SettingKeys::ShowSidebar, true);
        stored.SetBool(SettingKeys::StartWizard, false);
        // Calling an empty std::function would throw, hence the check. The caller's settings come
        // after the two defaults above and can override them, as the menu test does to turn the
        // sidebar off.
        if (settings)
            settings(stored);
        EXPECT_TRUE(SaveSettings(test.DataFolder(), stored));

        PlatformServices services = test.Services();
        services.hotKey = hotKey;
        window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), services);
        // A constructor cannot end the test with a fatal assertion, so the result is kept and each
        // test asserts it before using the window.
        created = window->FormCreate();
    }
    // Sidebar previews are top-level widgets, so they are deleted by hand, while the main window
    // still exists. One left over would be counted in the next round of a loop, where exactly one
    // preview is expected. Previews() returns a list of its own, so deleting widgets does not
    // disturb the iteration.
    ~SidebarWindow()
    {
        for (QWidget* preview : Previews())
            delete preview;
    }

    // Ends in a slash, so callers append a file name directly.
    QString WorkingFolder() const { return test.Path() + QStringLiteral("data/"); }
    // Gives the row in the item table, not the position in the grid, and the first match if a
    // caption occurs twice. It returns -1 when there is none.
    int RowOf(const QString& caption) const
    {
        for (int row = 0; row < window->ItemTableRef().RowCount(); ++row) {
            if (window->ItemTableRef().Row(row).Caption == caption)
                return row;
        }
        return -1;
    }
    // Null as long as the window has no recall object, so tests assert the result before using it.
    TfrmSideBar* Sidebar() const { return window->Recall() ? window->Recall()->Sidebar() : nullptr; }
    // The centre of the favourites' entry of that caption, in its viewport; (-1, -1) when none.
    static QPoint EntryCentre(const TfrmSideBar& bar, const QString& caption)
    {
        QListWidget* list = bar.lvFavs();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == caption)
                return list->visualItemRect(list->item(i)).center();
        }
        return {-1, -1};
    }
    // Searches the application's top-level widgets and keeps those that are a TfrmPreview and also
    // carry the sidebar's tag; the type alone would let in preview windows opened in another way.
    static std::vector<TfrmPreview*> Previews()
    {
        std::vector<TfrmPreview*> previews;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<TfrmPreview*>(widget);
            if (preview && preview->property(kSidebarPreviewTagProperty).toInt() == kSidebarPreviewTag)
                previews.push_back(preview);
        }
        return previews;
    }

    // The home is declared before the window, so the window is destroyed first, while the folders
    // it works in still belong to a living object.
    AppTestHome test;
    std::unique_ptr<TfrmMain> window;
    bool created = false;
};

// One kind of item with its preparation and its check. The store step runs once the window exists
// and before the entry is pressed; the expect step runs on the preview that the press opened.
struct PreviewCase {
    const char* name;
    StoredItem item;
    // Puts the item's file into the working folder; may be empty.
    std::function<void(const QString& workingFolder)> store;
    // Holds when the window's pane shows the item's own content.
    std::function<void(const TfrmPreview& window)> expect;
    // Files are kept zipped (ZipFolder).
    bool zipped = false;
};

// Returns nothing because ASSERT_TRUE needs a void function; a failure ends only this helper, not
// the calling test. The QFile closes at the end of the scope, which flushes the bytes before a
// preview reads them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// An unreadable file gives empty bytes, so the caller's search for a text in it fails instead of
// stopping here.
QByteArray FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text, rich text and HTML items carry their content themselves. For a picture, file or folder the
// content is empty and the caption is the name in the working folder, so the store step must
// create exactly that name.
const PreviewCase kPreviewCases[] = {
    {"text",
     {QStringLiteral("Shopping list"), ContentTypes::Text, QStringLiteral("eggs, milk and bread")},
     {},
     [](const TfrmPreview& window) {
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Text);
         EXPECT_EQ(window.Pane().ShownText(), QStringLiteral("eggs, milk and bread"));
     }},
    {"rich text",
     {QStringLiteral("Styled words"), ContentTypes::RichText, QStringLiteral("{\\rtf1\\ansi {\\b styled} words}")},
     {},
     [](const TfrmPreview& window) {
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Text);
         // The searched words run across the end of the bold group. The source has a closing brace
         // between them, so the match succeeds only on rendered text, not on raw RTF.
         EXPECT_TRUE(window.Pane().ShownText().contains(QStringLiteral("styled words")))
             << window.Pane().ShownText().toStdString();
     }},
    {"HTML",
     {QStringLiteral("Own page"), ContentTypes::Html,
      QStringLiteral("<html><head><title>The own page</title></head><body>own words</body></html>")},
     {},
     [](const TfrmPreview& window) {
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Web);
         // For the web viewer the check reads the page file in the preview's own data folder.
         // Finding the title there shows that this window wrote its own page.
         const QByteArray page = FileText(window.OwnFolders().dataFolder + QStringLiteral("hItem.html"));
         EXPECT_TRUE(page.contains("The own page")) << page.toStdString();
     }},
    {"picture",
     {QStringLiteral("shot.png"), ContentTypes::Picture, QString()},
     [](const QString& working) {
         // The size and the plain colour identify the picture. PNG is lossless, so the pixel can
         // be compared exactly.
         QImage picture(64, 48, QImage::Format_RGB32);
         picture.fill(Qt::green);
         ASSERT_TRUE(picture.save(working + QStringLiteral("shot.png")));
     },
     [](const TfrmPreview& window) {
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Picture);
         EXPECT_EQ(window.Pane().ShownPicture().size(), QSize(64, 48));
         EXPECT_EQ(window.Pane().ShownPicture().pixelColor(3, 3), QColor(Qt::green));
     }},
    {"file",
     {QStringLiteral("notes.txt"), ContentTypes::File, QString()},
     [](const QString& working) { WriteFile(working + QStringLiteral("notes.txt"), "words of the own file\n"); },
     [](const TfrmPreview& window) {
         // The file is read in the background, so the text is compared only once reading has
         // ended, or after 15 seconds at most.
         EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Pane().ReadingTextFile(); }, 15000));
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Text);
         EXPECT_TRUE(window.Pane().ShownText().contains(QStringLiteral("words of the own file")))
             << window.Pane().ShownText().toStdString();
     }},
    {"folder",
     {QStringLiteral("Project"), ContentTypes::Folder, QString()},
     [](const QString& working) {
         // Creates both levels at once; opening a file for writing does not create the folders
         // above it.
         ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("Project/src")));
         WriteFile(working + QStringLiteral("Project/src/main.cpp"), "int main() {}\n");
     },
     [](const TfrmPreview& window) { EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Tree); }},
    {"zipped file",
     {QStringLiteral("kept.txt"), ContentTypes::File, QString()},
     [](const QString& working) {
         WriteFile(working + QStringLiteral("kept.txt"), "words of the zipped file\n");
         // Leaves only the archive in the working folder, so the words can appear in the preview
         // only if it unpacks the item. The true at the end of this case turns ZipFolder on for
         // the window.
         ASSERT_TRUE(ZipAndRemoveFile(working + QStringLiteral("kept.txt")));
     },
     [](const TfrmPreview& window) {
         EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Pane().ReadingTextFile(); }, 15000));
         EXPECT_EQ(window.Pane().CurrentViewer(), Viewer::Text);
         EXPECT_TRUE(window.Pane().ShownText().contains(QStringLiteral("words of the zipped file")))
             << window.Pane().ShownText().toStdString();
         // Unpacked into the window's own folder, which the main preview's reloads leave alone.
         EXPECT_EQ(window.Pane().ItemFolder(), window.OwnFolders().tempFolder);
     },
     true},
};

} // namespace

// Each case gets a window and a home of its own, so neither files nor previews carry over from one
// kind of item to the next.
TEST(SidebarRecall, APressedEntrysPreviewShowsThatItemWhileTheMainPreviewShowsAnother)
{
    for (const PreviewCase& c : kPreviewCases) {
        SCOPED_TRACE(c.name);
        SidebarWindow h({{QStringLiteral("main item"), ContentTypes::Text, QString::fromLatin1(kMainText)}, c.item},
                        [&c](SettingsStore& settings) { settings.SetBool(SettingKeys::ZipFolder, c.zipped); });
        ASSERT_TRUE(h.created);
        if (c.store)
            c.store(h.WorkingFolder());
        TfrmSideBar* bar = h.Sidebar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(h.window->Browser().FocusTableRow(h.RowOf(QStringLiteral("main item"))));
        PreviewPane& mainPane = h.window->Browser().Preview();
        // Establishes that the main preview really shows its own text before the press; otherwise
        // the comparisons after it would prove nothing.
        ASSERT_EQ(mainPane.ShownText(), QString::fromLatin1(kMainText));

        const QPoint entry = SidebarWindow::EntryCentre(*bar, c.item.caption);
        ASSERT_NE(entry, QPoint(-1, -1));
        // Only a press, with no release: the preview must already be there while the button is
        // held down. It is looked up right away, without waiting.
        QTest::mousePress(bar->lvFavs()->viewport(), Qt::LeftButton, {}, entry);
        const std::vector<TfrmPreview*> previews = SidebarWindow::Previews();
        ASSERT_EQ(previews.size(), 1u);
        const TfrmPreview& preview = *previews.front();
        EXPECT_EQ(preview.windowTitle(), c.item.caption);
        EXPECT_EQ(preview.Pane().ShownItem().Caption, c.item.caption);
        // Some of these checks wait and process events meanwhile, so the main preview is compared
        // once more afterwards.
        c.expect(preview);
        EXPECT_NE(preview.Pane().ShownText(), QString::fromLatin1(kMainText)) << "not a copy of the main preview";

        // The main preview goes on showing its own item.
        EXPECT_EQ(mainPane.ShownItem().Caption, QStringLiteral("main item"));
        EXPECT_EQ(mainPane.ShownText(), QString::fromLatin1(kMainText));
    }
}

// The double click is tried with two values of DoubleClickOption. Both must move the focus and the
// preview to the recalled item; they differ only in whether the text is then open for editing.
TEST(SidebarRecall, ADoubleClickFocusesTheRowInTheGridAndTheMainPreview)
{
    struct Case {
        int option;
        PreviewPane::EditMode editing;
    };
    // 2 does nothing else; 1 opens the text for editing in the main preview.
    for (const Case c : {Case{2, PreviewPane::EditMode::None}, Case{1, PreviewPane::EditMode::OpenEdit}}) {
        SCOPED_TRACE(c.option);
        // The main item is the newest: the first row, which a cleared search would focus.
        SidebarWindow h({{QStringLiteral("recalled item"), ContentTypes::Text, QStringLiteral("the recalled words")},
                         {QStringLiteral("main item"), ContentTypes::Text, QString::fromLatin1(kMainText)}},
                        [&c](SettingsStore& settings) { settings.SetInteger(SettingKeys::DoubleClickOption, c.option); });
        ASSERT_TRUE(h.created);
        TfrmSideBar* bar = h.Sidebar();
        ASSERT_NE(bar, nullptr);
        // Both are rows of the item table, the same numbering FocusTableRow and FocusedTableRow
        // use, so they can be compared whatever order the grid shows.
        const int mainRow = h.RowOf(QStringLiteral("main item"));
        const int recalledRow = h.RowOf(QStringLiteral("recalled item"));
        ASSERT_TRUE(h.window->Browser().FocusTableRow(mainRow));
        ItemView& view = h.window->Browser().ShownView();
        PreviewPane& mainPane = h.window->Browser().Preview();
        ASSERT_EQ(mainPane.ShownText(), QString::fromLatin1(kMainText));

        const QPoint entry = SidebarWindow::EntryCentre(*bar, QStringLiteral("recalled item"));
        ASSERT_NE(entry, QPoint(-1, -1));
        QWidget* viewport = bar->lvFavs()->viewport();
        // The first click selects the entry, as the first half of a real double click does.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, entry);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, entry);

        EXPECT_EQ(view.FocusedTableRow(), recalledRow);
        // The selection must be exactly this one row; the main item, focused before, may not stay
        // selected beside it.
        EXPECT_EQ(view.SelectedTableRows(), QList<int>{recalledRow});
        EXPECT_EQ(mainPane.ShownItem().Caption, QStringLiteral("recalled item"));
        EXPECT_EQ(mainPane.ShownText(), QStringLiteral("the recalled words"));
        EXPECT_EQ(mainPane.Editing(), c.editing);
    }
}

TEST(SidebarRecall, TheMenuRequestOpensFullListsWithoutAHotKey)
{
    struct Case {
        const char* name;
        const char* hotKey;
    };
    // No combination named, and one another program holds.
    for (const Case c : {Case{"none named", ""}, Case{"taken", "CTRL+SHIFT+V"}}) {
        SCOPED_TRACE(c.name);
        // Declared before the window that gets its address, so it is destroyed after it.
        FakeGlobalHotKey hotKey;
        // Refuses every combination, as if another program held it. In the first case the setting
        // is empty, so both rounds start with no hotkey registered.
        hotKey.taken = [](int, int) { return true; };
        SidebarWindow h({{QStringLiteral("older words"), ContentTypes::Text, QStringLiteral("older words")},
                         {QStringLiteral("newer words"), ContentTypes::Text, QStringLiteral("newer words")}},
                        [&c](SettingsStore& settings) {
                            settings.SetBool(SettingKeys::ShowSidebar, false);
                            settings.SetString(SettingKeys::HotKey, QString::fromLatin1(c.hotKey));
                        },
                        &hotKey);
        ASSERT_TRUE(h.created);
        ASSERT_FALSE(hotKey.registered);

        // With the sidebar off and no hotkey registered, neither of them is there to open the
        // menu, so the request has to work by itself.
        EXPECT_EQ(h.window->HandleRequest(QStringLiteral("menu")), QStringLiteral("ok"));
        QuickRecall* recall = h.window->Recall();
        ASSERT_NE(recall, nullptr);
        QuickMenu& menu = recall->Menu();
        // The answer does not prove that the menu is on screen yet, so its visibility is waited
        // for before the lists are read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.pmHK()->isVisible(); }, 15000));
        QStringList lastUsed;
        for (const QAction* action : menu.LastUsed1()->actions())
            lastUsed << action->text();
        // Last used runs from newest to oldest, so the second stored item comes first. Only the
        // first two entries are compared, and mid() simply returns fewer if the list is shorter,
        // which then fails the comparison.
        EXPECT_EQ(lastUsed.mid(0, 2), (QStringList{QStringLiteral("newer words"), QStringLiteral("older words")}));
        QStringList favorites;
        for (const QAction* action : menu.Favorites1()->actions())
            favorites << action->text();
        // The order of the favourites is not tested, only that both items are among them.
        EXPECT_TRUE(favorites.contains(QStringLiteral("older words")) && favorites.contains(QStringLiteral("newer words")))
            << favorites.join(u',').toStdString();
        // Closes the popup before its window is destroyed and the next round opens a menu of its
        // own.
        menu.pmHK()->close();
    }
}
