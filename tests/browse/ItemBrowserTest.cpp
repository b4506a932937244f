/*
 * Drives an ItemBrowser through its click handlers on a temporary home folder and checks the
 * focused row, the preview, the settings and the layout file. BrowserHarness owns the item table,
 * the settings, the actions and the two stacked widgets the browser works on, and each test builds
 * its own. Calling Start again stands for a restart: the browser is rebuilt while the table, the
 * settings object, the actions and the folder stay. Positions in a view differ from rows in the
 * table, so the tests go through FocusedTableRow or the proxy to find the item behind a position.
 */
#include "browse/CardView.h"
#include "browse/GroupingModel.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemFilterProxy.h"
#include "browse/preview/PreviewPane.h"
#include "browse/ResearchView.h"
#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "store/LayoutFile.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// The size of lastUsed alone sets the newest-first order: with 1000, 3000 and 2000 for the
// harness's rows 0, 1 and 2, the card view lists rows 1, 2, 0. The application is the same for
// each item made here, so a test that filters on it has to edit a row first.
ClipboardItem TextItem(std::int32_t id, const QString& caption, const QString& content, ItemTime lastUsed)
{
    ClipboardItem item;
    item.ID = id;
    item.Caption = caption;
    item.TheContent = content;
    item.LastUsed = lastUsed;
    item.CopiedFrom = QStringLiteral("Editor");
    item.ApplicationName = QStringLiteral("gedit");
    item.ContentType = ContentTypes::Text;
    return item;
}

// The browsing of a main window on a temporary app home.
struct BrowserHarness {
    // Declared first: the folders are built from its path, and the directory is removed after the
    // other members are gone.
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    TypeImageList typeImages;
    SettingsStore settings;
    QAction detach{nullptr};
    QAction saveLayout{nullptr};
    QAction defaultLayout{nullptr};
    QStackedWidget grid;
    QStackedWidget preview;
    // Declared after the table, the settings, the actions and the two stacks it is given, so it is
    // destroyed before them.
    std::unique_ptr<ItemBrowser> browser;
    // Counts commandsChanged from the preview, which the tests take as the sign of a load. Start
    // does not reset it, so tests compare it with a value they read earlier.
    int reloads = 0;

    BrowserHarness()
    {
        QDir().mkpath(folders.tempFolder);
        QDir().mkpath(folders.versionsFolder);
        // The lambda captures this and reads the folder when it is called, so a harness must stay
        // where it was built.
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        // Every item has its own ID, as in a real store: the preview tells items apart by it.
        table.Reset({TextItem(1, QStringLiteral("alpha notes"), QStringLiteral("alpha notes\r\nabc hidden below\r\n"),
                              1000),
                     TextItem(2, QStringLiteral("beta abc"), QStringLiteral("beta abc\r\n"), 3000),
                     TextItem(3, QStringLiteral("gamma"), QStringLiteral("gamma\r\n"), 2000)},
                    4);
        Start();
    }

    // A new browser on the same home, as after a restart.
    void Start()
    {
        // The old browser has to go first. Assigning the new one alone would build it while the
        // old one is still attached to the same stacks and actions.
        browser.reset();
        BrowserActions actions;
        actions.detach = &detach;
        actions.saveLayout = &saveLayout;
        actions.defaultLayout = &defaultLayout;
        browser = std::make_unique<ItemBrowser>(table, typeImages, settings, folders, nullptr, actions, &grid, &preview);
        // Connected before the layout and the start view are set up, so loads during start-up are
        // counted too.
        QObject::connect(&browser->Preview(), &PreviewPane::commandsChanged, [this] { ++reloads; });
        browser->RestoreLayoutFromFile();
        browser->ShowStartView();
    }

    QString Shown() const { return browser->Preview().ShownText(); }
};

} // namespace

TEST(ItemBrowser, SearchMatchesCaptionsNotContentAndBlankClears)
{
    BrowserHarness h;
    // Button 0 searches for the text, button 1 clears. "ABC" finds "beta abc", so case is ignored;
    // "alpha notes" has "abc" in its second content line and must still not match.
    h.browser->beFilterPropertiesButtonClick(0, QStringLiteral("ABC"));
    EXPECT_EQ(h.browser->ShownView().RecordCount(), 1) << "content below the caption is not searched";
    EXPECT_EQ(h.table.Row(h.browser->ShownView().FocusedTableRow()).Caption, QStringLiteral("beta abc"));
    EXPECT_TRUE(h.Shown().contains(QStringLiteral("beta abc")));

    h.browser->beFilterPropertiesButtonClick(0, QStringLiteral("nothing like it"));
    EXPECT_EQ(h.browser->ShownView().RecordCount(), 0);
    EXPECT_EQ(h.browser->Preview().CurrentViewer(), PreviewPane::Viewer::None) << "no match, no preview";

    h.browser->beFilterPropertiesButtonClick(0, QStringLiteral("   "));
    EXPECT_EQ(h.browser->ShownView().RecordCount(), 3) << "a blank search clears";
    EXPECT_TRUE(h.browser->SearchText().isEmpty());
    // The blank search ran with the card view shown; the table view must have dropped the search
    // as well.
    h.browser->dxNavBar1ResearchClick(true);
    EXPECT_EQ(h.browser->ShownView().RecordCount(), 3) << "both views searched alike";
}

TEST(ItemBrowser, SwitchingViewsRecordsTheChoiceOnce)
{
    BrowserHarness h;
    // The folder path ends with its separator, so the file name is appended directly.
    const QString settingsFile = h.folders.dataFolder + QLatin1String(kSettingsFileName);
    EXPECT_EQ(h.browser->ShownLevel(), ItemBrowser::Level::Default);
    EXPECT_FALSE(h.saveLayout.isEnabled());
    EXPECT_FALSE(QFile::exists(settingsFile)) << "the start-up choice is not written";

    h.browser->dxNavBar1ResearchClick(true);
    // The setting holds 1 for the research view and 2 for the default view. The layout actions are
    // enabled with the first and disabled with the second.
    EXPECT_EQ(h.settings.Integer(SettingKeys::ActiveLevel), 1);
    EXPECT_TRUE(LoadSettingsText(settingsFile).contains(QStringLiteral("ActiveLevel=1")));
    EXPECT_TRUE(h.saveLayout.isEnabled());
    EXPECT_TRUE(h.defaultLayout.isEnabled());

    // Research again while shown: nothing is written.
    QFile::remove(settingsFile);
    h.browser->dxNavBar1ResearchClick(true);
    EXPECT_FALSE(QFile::exists(settingsFile));

    h.browser->dxNavBar1DefaultClick(true);
    EXPECT_EQ(h.settings.Integer(SettingKeys::ActiveLevel), 2);
    EXPECT_FALSE(h.saveLayout.isEnabled());

    // The last view chosen was the default one, so the research view can come up after Start just
    // because of this stored value.
    h.settings.SetInteger(SettingKeys::ActiveLevel, 1);
    h.Start();
    EXPECT_EQ(h.browser->ShownLevel(), ItemBrowser::Level::Research);
}

TEST(ItemBrowser, PreviewReloadsOnlyForAnotherRecord)
{
    BrowserHarness h;
    ItemView& view = h.browser->ShownView();
    ASSERT_EQ(view.FocusedIndex(), 0);
    // The load at start-up is already in the counter, so the checks below count from here.
    const int reloadsAtStart = h.reloads;
    EXPECT_TRUE(h.Shown().contains(QStringLiteral("beta abc"))) << "newest first in the card view";

    // CellClick takes the row in the table, not the position in the view: "beta abc" is at
    // position 0 but in row 1.
    h.browser->CellClick(view.FocusedTableRow(), -1);
    EXPECT_EQ(h.reloads, reloadsAtStart) << "the shown record is not loaded again";

    view.FocusIndex(1);
    h.browser->CellClick(view.FocusedTableRow(), -1);
    EXPECT_EQ(h.reloads, reloadsAtStart + 1);
    EXPECT_TRUE(h.Shown().contains(QStringLiteral("gamma")));

    h.browser->fCurrentSelectedRow = -1; // a search, a delete or a copy back asks for a reload
    // The focus has not moved since the click before, so the reset to -1 alone causes this second
    // load.
    h.browser->CellClick(view.FocusedTableRow(), -1);
    EXPECT_EQ(h.reloads, reloadsAtStart + 2);
}

TEST(ItemBrowser, LayoutIsSavedAndTheDefaultSurvivesARestart)
{
    BrowserHarness h;
    h.browser->dxNavBar1ResearchClick(true);
    QHeaderView* header = h.browser->Research().findChild<QTreeView*>()->header();
    // The column's enum value serves directly as the section number in the header.
    const int notes = static_cast<int>(ItemColumn::Notes);
    const int builtInWidth = header->sectionSize(notes);
    header->resizeSection(notes, builtInWidth + 77);
    // The spy records just the signals sent after it was made, so it comes before the save.
    QSignalSpy messages(h.browser.get(), &ItemBrowser::statusMessage);
    h.browser->dxNavBar1SaveLayoutClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().first().toString(), QStringLiteral("Data layout was saved"));
    ASSERT_TRUE(RestoreGridLayout(h.folders.dataFolder).has_value());

    h.Start();
    // Start destroyed the view this pointer belonged to, so the header is looked up again before
    // it is used.
    header = h.browser->Research().findChild<QTreeView*>()->header();
    EXPECT_EQ(header->sectionSize(notes), builtInWidth + 77);

    h.browser->dxNavBar1DefaultLayoutClick();
    // The default layout takes effect at once on the header already in use; the restart below
    // shows that the widened layout saved earlier does not come back.
    EXPECT_EQ(header->sectionSize(notes), builtInWidth);
    h.Start();
    header = h.browser->Research().findChild<QTreeView*>()->header();
    EXPECT_EQ(header->sectionSize(notes), builtInWidth) << "the built-in layout after a restart";
}

// The order chosen by a click on a column's title stays when another view was shown meanwhile,
// and after a restart: it is saved with the layout.
TEST(ItemBrowser, HeaderClickSortSurvivesAViewSwitchAndARestart)
{
    BrowserHarness h;
    // The click below goes to a real position in the header, so the widget needs a size and must
    // be on screen with the caption column in sight.
    h.grid.resize(1000, 400);
    h.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.grid));
    h.browser->dxNavBar1ResearchClick(true);
    const int caption = static_cast<int>(ItemColumn::Caption);
    auto clickCaption = [&h, caption] {
        // Looked up at each click, since the view is replaced by every Start in the loop.
        QHeaderView* header = h.browser->Research().Grid().header();
        // Aims at the middle of the title, because a press near its edge would resize the column
        // instead. A section starting at 100 and 200 wide is clicked at x = 200.
        const QPoint centre(header->sectionViewportPosition(caption) + header->sectionSize(caption) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    };
    // Lists the captions in the order shown: each view row is mapped through the proxy to its
    // table row, and the caption is read there.
    auto captions = [&h] {
        QStringList list;
        ItemView& view = h.browser->ShownView();
        for (int row = 0; row < view.RecordCount(); ++row)
            list << h.table.Row(view.Proxy().TableRow(row)).Caption;
        return list;
    };
    const QStringList ascending{"alpha notes", "beta abc", "gamma"};
    const QStringList descending{"gamma", "beta abc", "alpha notes"};
    const struct {
        Qt::SortOrder order;
        QStringList captions;
    } steps[] = {{Qt::AscendingOrder, ascending}, {Qt::DescendingOrder, descending}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.order);
        // The first click sorts ascending. The second one gives descending because the column is
        // still sorted ascending after the restart in between; had the order been lost, it would
        // give ascending again.
        clickCaption();
        ASSERT_EQ(h.browser->Research().Proxy().sortColumn(), caption);
        ASSERT_EQ(h.browser->Research().Proxy().sortOrder(), step.order);

        h.browser->dxNavBar1DefaultClick(true);
        h.browser->dxNavBar1ResearchClick(true);
        EXPECT_EQ(h.browser->Research().Proxy().sortColumn(), caption);
        EXPECT_EQ(captions(), step.captions) << "after a view switch";

        h.Start();
        ASSERT_EQ(h.browser->ShownLevel(), ItemBrowser::Level::Research);
        EXPECT_EQ(h.browser->Research().Proxy().sortColumn(), caption);
        EXPECT_EQ(h.browser->Research().Proxy().sortOrder(), step.order);
        // The arrow in the title has to agree with the proxy's order, not just the rows.
        EXPECT_EQ(h.browser->Research().Grid().header()->sortIndicatorSection(), caption);
        EXPECT_EQ(captions(), step.captions) << "after a restart";
    }
}

// A column filter leaves the focus on its item while it is shown; else the first record is
// focused, and the preview shows whichever item has the focus.
TEST(ItemBrowser, ColumnFilterKeepsTheFocusAndThePreviewFollows)
{
    BrowserHarness h;
    // Row 2 is "gamma". Under "vim" it is hidden by the "gedit" filter below, while the focused
    // "beta abc" stays.
    h.table.Edit(2, [](ClipboardItem& item) { item.ApplicationName = QStringLiteral("vim"); });
    h.browser->dxNavBar1ResearchClick(true);
    ResearchView& view = h.browser->Research();
    // Table order: "alpha notes", "beta abc", "gamma".
    view.FocusIndex(1);
    h.browser->ShowFocusedItem();
    ASSERT_TRUE(h.Shown().contains(QStringLiteral("beta abc")));

    // ShowFocusedItem is not called after a filter: the preview has to follow by itself.
    ASSERT_TRUE(view.SetColumnFilter(ItemColumn::ApplicationName, QStringLiteral("gedit")));
    EXPECT_EQ(h.table.Row(view.FocusedTableRow()).Caption, QStringLiteral("beta abc"));
    EXPECT_TRUE(h.Shown().contains(QStringLiteral("beta abc")));
    view.ClearColumnFilters();
    EXPECT_EQ(h.table.Row(view.FocusedTableRow()).Caption, QStringLiteral("beta abc"));

    // The first record goes; the one that takes its place is shown, not the one filtered out.
    view.FocusIndex(0);
    h.browser->ShowFocusedItem();
    ASSERT_TRUE(h.Shown().contains(QStringLiteral("alpha notes")));
    // This hides the focused "alpha notes", so the focus falls to the one record left, table row 2
    // with ID 3.
    ASSERT_TRUE(view.SetColumnFilter(ItemColumn::Caption, QStringLiteral("gamma")));
    EXPECT_EQ(h.table.Row(view.FocusedTableRow()).Caption, QStringLiteral("gamma"));
    EXPECT_EQ(h.browser->ShownItemId(), 3);
    EXPECT_TRUE(h.Shown().contains(QStringLiteral("gamma")));

    ASSERT_TRUE(view.SetColumnFilter(ItemColumn::Caption, QStringLiteral("nothing")));
    EXPECT_EQ(h.browser->Preview().CurrentViewer(), PreviewPane::Viewer::None) << "no record, no preview";
}

TEST(ItemBrowser, PreviewFollowsTheFocusedItemWhenATouchResortsTheRows)
{
    for (const bool tableView : {false, true}) {
        BrowserHarness h;
        if (tableView) {
            h.browser->dxNavBar1ResearchClick(true);
            // The table view starts in table order. Sorted this way it matches the card view, so
            // the same positions name the same items in both passes.
            h.browser->Research().Grid().sortByColumn(static_cast<int>(ItemColumn::LastUsed), Qt::DescendingOrder);
        }
        ItemView& view = h.browser->ShownView();
        auto focusedId = [&h, &view] { return h.table.Row(view.FocusedTableRow()).ID; };
        // Newest first: "beta abc", "gamma", "alpha notes"; the last one is clicked.
        view.FocusIndex(2);
        h.browser->CellClick(view.FocusedTableRow(), -1);
        ASSERT_EQ(h.table.Row(view.FocusedTableRow()).Caption, QStringLiteral("alpha notes"));
        ASSERT_EQ(h.browser->Preview().ShownItem().ID, focusedId());

        // It is used again: it moves to the top, and the focus goes with it.
        const int alpha = view.FocusedTableRow();
        // 9000 exceeds the newest time, 3000, so "alpha notes" moves from position 2 to 0.
        h.table.Edit(alpha, [](ClipboardItem& item) { item.LastUsed = 9000; });
        // Lets pending events run before the new order is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(view.FocusedIndex(), 0) << tableView;
        // Sorting changes the position in the view but not the row in the table.
        ASSERT_EQ(view.FocusedTableRow(), alpha) << tableView;

        // The record now at the place clicked before is another item: it is shown.
        view.FocusIndex(2);
        // The order is now "alpha notes", "beta abc", "gamma". Position 2 was clicked before, so
        // comparing positions would wrongly find nothing to load; the table row went from 0 to 2.
        h.browser->CellClick(view.FocusedTableRow(), -1);
        EXPECT_EQ(h.table.Row(view.FocusedTableRow()).Caption, QStringLiteral("gamma")) << tableView;
        EXPECT_EQ(h.browser->Preview().ShownItem().ID, focusedId()) << tableView;
        EXPECT_EQ(h.browser->ShownItemId(), focusedId()) << tableView;
        EXPECT_TRUE(h.Shown().contains(QStringLiteral("gamma"))) << tableView;

        // Back on the same item at its new place: not loaded again.
        const int reloads = h.reloads;
        h.browser->CellClick(view.FocusedTableRow(), -1);
        EXPECT_EQ(h.reloads, reloads) << tableView;
    }
}

TEST(ItemBrowser, SearchAndClearReplaceTheTableViewsColumnFilters)
{
    struct Case {
        const char* name;
        bool tableShown;
        int button;
        const char* text;
        const char* firstCaption; // the focused and shown record afterwards
        int records;              // in the table view
    };
    const Case cases[] = {
        {"search", true, 0, "abc", "beta abc", 1},
        {"clear", true, 1, "", "alpha notes", 3},
        {"blank search", true, 0, "   ", "alpha notes", 3},
        {"search from the card view", false, 0, "abc", "beta abc", 1},
        {"clear from the card view", false, 1, "", "beta abc", 3},
    };
    // After a clear, the first record depends on the view shown: "alpha notes" in table order,
    // "beta abc" when the newest comes first.
    for (const Case& c : cases) {
        BrowserHarness h;
        h.browser->dxNavBar1ResearchClick(true);
        ResearchView& table = h.browser->Research();
        // This filter must not outlive the search: "abc" combined with "gamma" would leave no
        // record, where one is expected.
        ASSERT_TRUE(table.SetColumnFilter(ItemColumn::Caption, QStringLiteral("gamma"))) << c.name;
        ASSERT_EQ(table.RecordCount(), 1) << c.name;
        if (!c.tableShown)
            h.browser->dxNavBar1DefaultClick(true);

        h.browser->beFilterPropertiesButtonClick(c.button, QString::fromUtf8(c.text));
        EXPECT_FALSE(table.ColumnFilter(ItemColumn::Caption).isValid()) << c.name;
        ItemView& shown = h.browser->ShownView();
        ASSERT_GE(shown.FocusedTableRow(), 0) << c.name;
        EXPECT_EQ(h.table.Row(shown.FocusedTableRow()).Caption, QString::fromUtf8(c.firstCaption)) << c.name;
        EXPECT_TRUE(h.Shown().contains(QString::fromUtf8(c.firstCaption))) << c.name;
        // Column filters belong to the table view, so its record count is read there even when the
        // search came from the card view.
        h.browser->dxNavBar1ResearchClick(true);
        EXPECT_EQ(table.RecordCount(), c.records) << c.name;
    }
}

TEST(ItemBrowser, DeselectingSkippedRecordsAlsoLetsGroupRowsGo)
{
    for (const bool tableView : {false, true}) {
        BrowserHarness h;
        if (tableView) {
            h.browser->dxNavBar1ResearchClick(true);
            // The captions all differ, so each group holds one record.
            ASSERT_TRUE(h.browser->Research().GroupBy(ItemColumn::Caption));
        }
        ItemView& view = h.browser->ShownView();
        view.FocusIndex(0);
        const int focused = view.FocusedTableRow();
        // Holds the table row at each view position. The card view gives {1, 2, 0}, so deselecting
        // the first and last entries below leaves row 2.
        QList<int> all{focused};
        for (int index = 1; index < view.RecordCount(); ++index) {
            view.FocusIndex(index);
            all.append(view.FocusedTableRow());
        }
        // Everything selected, and in the table view a group row as well.
        for (int index = 0; index < view.RecordCount(); ++index) {
            if (tableView) {
                GroupingModel& grouping = h.browser->Research().Grouping();
                h.browser->Research().Grid().selectionModel()->select(
                    grouping.RecordAt(index), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            } else {
                QListView& list = h.browser->Cards().List();
                list.selectionModel()->select(list.model()->index(index, list.modelColumn()),
                                              QItemSelectionModel::Select);
            }
        }
        if (tableView) {
            // The index without a parent is the first group row; the records were selected through
            // RecordAt.
            h.browser->Research().Grid().selectionModel()->select(
                h.browser->Research().Grouping().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            ASSERT_TRUE(view.SelectionHasGroupRow());
        }
        ASSERT_EQ(view.SelectedTableRows().size(), 3) << tableView;

        // The middle record stays selected, so the group row must be dropped although the
        // selection is not emptied.
        view.Deselect({all[0], all[2]});
        EXPECT_EQ(view.SelectedTableRows(), (QList<int>{all[1]})) << tableView;
        EXPECT_FALSE(view.SelectionHasGroupRow()) << tableView;
    }
}

TEST(ItemBrowser, AMinimisedWindowFillsThePreviewWhenRestored)
{
    for (const bool tableView : {false, true}) {
        // Made first, gone last: the harness's widgets leave it before it goes.
        QWidget window;
        BrowserHarness h;
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(&h.grid);
        layout->addWidget(&h.preview);
        // Low enough that the 63 records made below do not fit, so scrolling matters.
        window.resize(900, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (tableView)
            h.browser->dxNavBar1ResearchClick(true);
        ItemView& view = h.browser->ShownView();
        // Enough rows that the newest is out of sight once the view scrolled to the bottom.
        for (int i = 0; i < 60; ++i)
            h.table.Append(TextItem(10 + i, QStringLiteral("filler %1").arg(i), QStringLiteral("filler"), 100 + i));
        QCoreApplication::processEvents();
        // The fillers have times 100 to 159, older than the harness's three items, so the last
        // card is "filler 0", far from the top where the new copy will go.
        view.FocusIndex(view.RecordCount() - 1);
        h.browser->ShowFocusedItem();
        const std::int32_t shownBefore = h.browser->ShownItemId();

        window.setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        // A copy comes in (the cards focus it), or the table view's focus moves to the top.
        h.table.Append(TextItem(0, QStringLiteral("copied while minimised"), QStringLiteral("while minimised"), 9000));
        // The new item's time of 9000 puts it at the top of the cards. The table view is moved by
        // hand so that both passes change the focus while minimised.
        if (tableView) {
            view.FocusIndex(0);
            h.browser->ShowFocusedItem();
        } else {
            h.browser->FocusAfterCapture();
        }
        // From here the focus and the preview differ on purpose: the focus has moved on, while the
        // preview keeps its item until the window is back.
        const std::int32_t focused = h.table.Row(view.FocusedTableRow()).ID;
        ASSERT_NE(focused, shownBefore) << tableView;
        EXPECT_EQ(h.browser->ShownItemId(), shownBefore) << tableView << ": the preview waits";

        window.setWindowState(Qt::WindowNoState);
        // The change of window state arrives as an event, and the preview catches up when it is
        // handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(h.browser->ShownItemId(), focused) << tableView;
        EXPECT_EQ(h.browser->Preview().ShownItem().ID, focused) << tableView;
        // The view was scrolled to its end before, so restoring has to scroll the focused record
        // into sight as well as load it.
        EXPECT_TRUE(view.IsInSight()) << tableView;
    }
}
