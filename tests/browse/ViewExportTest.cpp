/*
 * Checks that exporting the item views gives the columns, order and texts that are on screen, and
 * that the files written from them read back correctly. A small in-memory table feeds an item
 * model; a research or card view over it is turned into an export table of captions and rows,
 * which the tests compare directly or write to a workbook and read back. The same table is also
 * exported from a saved layout without a view and must match. The last tests drive the browser's
 * export command with a faked file chooser, dialogs and messages, so success, cancelling and
 * failure can be told apart.
 */
#include "browse/BrowseTestSupport.h"
#include "browse/CardView.h"
#include "browse/ExportReadBack.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemModel.h"
#include "browse/ResearchView.h"
#include "browse/export/SpreadsheetExport.h"
#include "browse/export/ViewExport.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "store/LayoutFile.h"
#include "store/TypeImageList.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

namespace {

// Order matters here: exports are compared with the list as a whole, and the command test below
// reads the caption from cell 1 because "Caption" stands second.
const QStringList kBuiltInCaptions{"Protected", "Caption",  "Copied From", "Application Name",
                                   "Last Used", "Group",    "Size (KB)",   "Reminder",
                                   "Favorite",  "Times Copied", "Notes"};

// Times are counted back from kToday at noon, so a larger daysAgo means an older item. The size is
// 1.5 for each, which is why the tests can expect FormatSize(1.5).
ClipboardItem Item(std::int32_t id, const QString& caption, const QString& copiedFrom, int daysAgo)
{
    ClipboardItem item = DatedItem(caption, copiedFrom, Noon(kToday.addDays(-daysAgo)), 1.5);
    item.ID = id;
    item.ContentType = ContentTypes::Text;
    return item;
}

// Four items whose table order, date order and source groups all differ.
struct Items {
    ItemTable table;
    TypeImageList pictures;
    // The model is built on the table and the pictures, so both must be declared above it: members
    // are constructed in this order and destroyed in reverse.
    ItemModel model{table, &pictures};

    Items()
    {
        // The one item with marks and notes. Its reminder value 4 has to come out as "Yes", and
        // its note looks like a formula so that the tests can see it stay a text.
        ClipboardItem marked = Item(2, QStringLiteral("beta abc"), QStringLiteral("Writer"), 0);
        marked.Favorite = true;
        marked.WithReminder = 4;
        marked.Notes = QStringLiteral("=SUM(A1:A2)");
        table.Reset({Item(1, QStringLiteral("alpha"), QStringLiteral("Browser"), 2), marked,
                     Item(3, QStringLiteral("gamma abc"), QStringLiteral("Browser"), 1),
                     Item(4, QStringLiteral("delta"), QStringLiteral("Writer"), 3)},
                    5);
    }
};

// Gives -1 when the table has no such caption, which callers have to check before indexing a row.
int CaptionColumn(const ExportTable& table)
{
    return static_cast<int>(table.captions.indexOf(QStringLiteral("Caption")));
}

// A missing caption column or a row that is too short gives "?" instead of an index out of range,
// so the comparison fails with a readable list.
QStringList CaptionsOfRows(const ExportTable& table)
{
    const int column = CaptionColumn(table);
    QStringList captions;
    for (const QStringList& row : table.rows)
        captions << (column >= 0 && column < row.size() ? row[column] : QStringLiteral("?"));
    return captions;
}

} // namespace

TEST(ViewExport, TableViewExportsTheSearchedRowsWithTheShownTexts)
{
    Items items;
    ResearchView view(items.model);
    ExportTable table = TableViewExport(view);
    EXPECT_EQ(table.captions, kBuiltInCaptions) << "the picture column is left out";
    // Asserted, not just expected, because the next line indexes row 1 and would run past the end
    // of a shorter list.
    ASSERT_EQ(table.rows.size(), 4);
    // Without a sort the rows keep table order, so row 1 is the marked item.
    const QStringList marked = table.rows[1];
    EXPECT_EQ(marked[table.captions.indexOf("Caption")], QStringLiteral("beta abc"));
    EXPECT_EQ(marked[table.captions.indexOf("Favorite")], QStringLiteral("Yes"));
    EXPECT_EQ(marked[table.captions.indexOf("Reminder")], QStringLiteral("Yes"));
    EXPECT_EQ(marked[table.captions.indexOf("Protected")], QString()) << "an unset mark is empty";
    EXPECT_EQ(marked[table.captions.indexOf("Notes")], QStringLiteral("=SUM(A1:A2)"));
    EXPECT_EQ(marked[table.captions.indexOf("Size (KB)")], items.model.FormatSize(1.5));
    EXPECT_EQ(marked[table.captions.indexOf("Last Used")], items.model.FormatTime(Noon(kToday)));

    // The upper-case search must find the lower-case "abc" in two captions; the export follows the
    // proxy, not the whole table.
    view.Proxy().SetSearch(QStringLiteral("ABC"));
    table = TableViewExport(view);
    EXPECT_EQ(CaptionsOfRows(table), QStringList({"beta abc", "gamma abc"}));

    view.Proxy().SetSearch(QStringLiteral("no such thing"));
    table = TableViewExport(view);
    EXPECT_TRUE(table.rows.isEmpty());
    EXPECT_EQ(table.captions, kBuiltInCaptions) << "an empty view still has its captions";
}

TEST(ViewExport, GroupedViewExportsEveryRecordInShownOrderWithoutGroupRows)
{
    Items items;
    ResearchView view(items.model);
    ASSERT_TRUE(view.GroupBy(ItemColumn::CopiedFrom));
    // Sorting works inside the groups. Browser holds alpha (2 days old) and gamma abc (1 day),
    // Writer holds delta (3 days) and beta abc (today), so a plain date sort would put delta first
    // instead of third.
    view.Grid().sortByColumn(static_cast<int>(ItemColumn::LastUsed), Qt::AscendingOrder);
    // Closed groups are exported open.
    view.CollapseGroups();
    const ExportTable table = TableViewExport(view);
    // Browser before Writer; inside each group oldest first.
    EXPECT_EQ(CaptionsOfRows(table), QStringList({"alpha", "gamma abc", "delta", "beta abc"}));

    // The filter is added while grouping and sorting stay in force, so the Writer rows must keep
    // their oldest-first order.
    ASSERT_TRUE(view.SetColumnFilter(ItemColumn::CopiedFrom, QStringLiteral("Writer")));
    EXPECT_EQ(CaptionsOfRows(TableViewExport(view)), QStringList({"delta", "beta abc"})) << "column filters honoured";
}

TEST(ViewExport, HiddenColumnsAreLeftOutAndMovedOnesKeepTheirPlace)
{
    Items items;
    ResearchView view(items.model);
    view.SetColumnVisible(ItemColumn::Notes, false);
    view.SetColumnVisible(ItemColumn::TimesUsed, false);
    view.SetColumnVisible(ItemColumn::ContentType, true);
    QHeaderView* header = view.Grid().header();
    // moveSection takes visual positions, while the column enum is a logical index, so it has to
    // go through visualIndex first. Position 0 puts Group in front of all the others.
    header->moveSection(header->visualIndex(static_cast<int>(ItemColumn::Group)), 0);
    const ExportTable table = TableViewExport(view);
    EXPECT_EQ(table.captions, QStringList({"Group", "*", "Protected", "Caption", "Copied From", "Application Name",
                                           "Last Used", "Size (KB)", "Reminder", "Favorite"}));
    ASSERT_EQ(table.rows.size(), 4);
    // With Group moved to the front, the shown kind column "*" is cell 1 and the caption is cell
    // 3.
    EXPECT_EQ(table.rows[0][1], QString::number(ContentTypes::Text)) << "the kind as its number";
    EXPECT_EQ(table.rows[0][3], QStringLiteral("alpha"));
}

TEST(ViewExport, CardViewExportsItsRowsNewestFirst)
{
    Items items;
    CardView view(items.model);
    ExportTable table = CardViewExport(view);
    // The card view has its own captions and order, so the cell numbers below differ from the
    // table view's: 0 is Favorite, 4 is From and 8 is Notes.
    EXPECT_EQ(table.captions,
              QStringList({"Favorite", "Protected", "Size (KB)", "Caption", "From", "Appl'", "When", "Group", "Notes"}));
    // By age in days this is 0, 1, 2, 3, although no sort was asked for; the table order would
    // start with alpha.
    EXPECT_EQ(CaptionsOfRows(table), QStringList({"beta abc", "gamma abc", "alpha", "delta"}));
    EXPECT_EQ(table.rows[0][0], QStringLiteral("Yes"));
    EXPECT_EQ(table.rows[0][4], QStringLiteral("Writer"));
    EXPECT_EQ(table.rows[0][8], QStringLiteral("=SUM(A1:A2)"));

    view.Proxy().SetSearch(QStringLiteral("abc"));
    // Goes through the general entry point this time, which must give the card view's searched
    // rows just the same.
    table = ItemViewExport(view);
    EXPECT_EQ(CaptionsOfRows(table), QStringList({"beta abc", "gamma abc"}));
}

// The command line reads the saved layout without a view: it must see what the view shows.
TEST(ViewExport, SavedLayoutGivesTheTableViewsColumnsWithoutWidgets)
{
    Items items;
    ResearchView view(items.model);
    const std::optional<LayoutColumns> builtIn = ReadLayoutColumns(view.BuiltInLayout());
    ASSERT_TRUE(builtIn.has_value());
    EXPECT_EQ(builtIn->columns, BuiltInLayoutColumns().columns);
    // -1 stands for no sort column, so the rows stay in table order.
    EXPECT_EQ(builtIn->sortColumn, -1);
    const QString dateFormat = QStringLiteral("yyyy-mm-dd");
    const QString timeFormat = QStringLiteral("h:nn ampm");
    // The view takes its date texts from the model, while the export without a view gets the
    // patterns as arguments. Both need the same ones before the rows can be compared.
    items.model.SetDateTimePattern(dateFormat, timeFormat);
    const ExportTable asBuilt = TableViewExport(view);
    const ExportTable offline = ItemTableExport(items.table, BuiltInLayoutColumns(), dateFormat, timeFormat);
    EXPECT_EQ(offline.captions, asBuilt.captions);
    EXPECT_EQ(offline.rows, asBuilt.rows);

    // Changes what a layout has to carry: a hidden column, one shown in addition, a moved one and
    // a descending sort. Both exports below must reflect all four.
    view.SetColumnVisible(ItemColumn::Caption, false);
    view.SetColumnVisible(ItemColumn::ContentType, true);
    QHeaderView* header = view.Grid().header();
    header->moveSection(header->visualIndex(static_cast<int>(ItemColumn::Notes)), 1);
    view.Grid().sortByColumn(static_cast<int>(ItemColumn::CopiedFrom), Qt::DescendingOrder);
    const std::optional<LayoutColumns> saved = ReadLayoutColumns(view.SaveLayout());
    ASSERT_TRUE(saved.has_value());
    const ExportTable shown = TableViewExport(view);
    // Starts from the bare item table, so the column order and the sort can only come from the
    // saved layout.
    const ExportTable fromLayout = ItemTableExport(items.table, *saved, dateFormat, timeFormat);
    EXPECT_EQ(fromLayout.captions, shown.captions);
    EXPECT_EQ(fromLayout.rows, shown.rows);

    // Through the layout file of a data folder, and back to the built-in columns without one.
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    SettingsStore settings;
    // The stored export reads its patterns from the settings. They must equal those given to the
    // model above, or the date texts would differ from the view's rows.
    settings.SetString(SettingKeys::DateFormat, dateFormat);
    settings.SetString(SettingKeys::TimeFormat, timeFormat);
    // No layout has been saved in this folder yet, so the built-in columns are used.
    EXPECT_EQ(StoredItemsExport(items.table, folders.dataFolder, settings).rows, asBuilt.rows);
    ASSERT_TRUE(SaveGridLayout(folders.dataFolder, view.SaveLayout()));
    EXPECT_EQ(StoredItemsExport(items.table, folders.dataFolder, settings).rows, shown.rows);
    // Saving does not check the bytes, so this succeeds; it is the later read that refuses them
    // and falls back to the built-in columns.
    ASSERT_TRUE(SaveGridLayout(folders.dataFolder, QByteArray("not a layout")));
    EXPECT_EQ(StoredItemsExport(items.table, folders.dataFolder, settings).captions, asBuilt.captions);
}

// A workbook sums the sizes and counts and sorts by the dates: they go as numbers and dates, in
// both workbook formats, while captions and notes stay texts.
TEST(ViewExport, SizesCountsAndDatesGoAsNumbersAndDates)
{
    Items items;
    items.table.Edit(0, [](ClipboardItem& item) {
        item.TimesUsed = 7;
        item.ItemSize = 1234.5;
        // The seconds matter: the text pattern "hh:nn" used below has none, so reading 07:05:30
        // back shows that the cell was filled from the time itself and not from the shown text.
        item.LastUsed = QDateTime(QDate(2026, 3, 16), QTime(7, 5, 30)).toMSecsSinceEpoch();
        item.ReminderDate = QDateTime(QDate(2026, 4, 1), QTime(9, 30)).toMSecsSinceEpoch();
    });
    LayoutColumns layout;
    layout.columns = {ItemColumn::ID,       ItemColumn::Caption,   ItemColumn::LastUsed, ItemColumn::ItemSize,
                      ItemColumn::TimesUsed, ItemColumn::ReminderDate, ItemColumn::Notes};
    const ExportTable table = ItemTableExport(items.table, layout, QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:nn"));
    // The typed values run parallel to the shown texts, one entry for each row.
    ASSERT_EQ(table.values.size(), table.rows.size());
    QTemporaryDir folder;
    for (const char* kind : {"xlsx", "xls"}) {
        SCOPED_TRACE(kind);
        const QString path = folder.filePath(QStringLiteral("items.") + QLatin1String(kind));
        // The ending of the path is all that tells the writer which of the two formats to use.
        ASSERT_TRUE(ExportToFile(path, table).Succeeded());
        const ReadWorkbook book = ReadExport(path, QLatin1String(kind));
        ASSERT_TRUE(book.problem.isEmpty()) << book.problem.toStdString();
        ASSERT_EQ(book.sheets.size(), 1);
        const ReadSheet& sheet = book.sheets[0];
        // One more than the items, for the caption row; item row 0 is therefore sheet row 1.
        ASSERT_EQ(sheet.rows.size(), 1 + items.table.RowCount());
        for (int row = 0; row < items.table.RowCount(); ++row) {
            SCOPED_TRACE(row);
            const ClipboardItem& item = items.table.Row(row);
            const QStringList& cells = sheet.rows[row + 1];
            const QStringList& types = sheet.types[row + 1];
            // Guards the indexing below, which reads types up to 6 and, in each row, cells up to
            // 4.
            ASSERT_GE(types.size(), 7);
            ASSERT_GE(cells.size(), 5);
            const bool reminder = item.ReminderDate != kZeroItemTime;
            // "n" is a number, "s" a text and "d" a date. An item without a reminder date must
            // leave its cell without a type, not hold a zero date.
            EXPECT_EQ(types.mid(0, 6), QStringList({"n", "s", "d", "n", "n", reminder ? "d" : ""}));
            EXPECT_DOUBLE_EQ(cells[0].toDouble(), item.ID);
            EXPECT_EQ(cells[1], item.Caption);
            EXPECT_EQ(cells[2], QDateTime::fromMSecsSinceEpoch(item.LastUsed).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            EXPECT_DOUBLE_EQ(cells[3].toDouble(), item.ItemSize);
            EXPECT_DOUBLE_EQ(cells[4].toDouble(), double(item.TimesUsed));
            if (reminder) {
                EXPECT_EQ(cells[5], QStringLiteral("2026-04-01 09:30:00"));
            }
            EXPECT_EQ(types[6], item.Notes.isEmpty() ? QString() : QStringLiteral("s"));
        }
        // Sheet row 1 is the edited item and row 2 the marked one. value() gives an empty string
        // for a missing cell, so a short row fails the check instead of crashing.
        EXPECT_EQ(sheet.rows[1].value(2), QStringLiteral("2026-03-16 07:05:30"));
        EXPECT_EQ(sheet.rows[2].value(6), QStringLiteral("=SUM(A1:A2)")) << "a formula-like note stays a text";
    }
}

TEST(ViewExport, DamagedLayoutsAreRefused)
{
    Items items;
    ResearchView view(items.model);
    // Each damaged case is derived from a real saved layout, so only the one change can be the
    // reason for refusing it.
    const QByteArray good = view.SaveLayout();
    // With a header of 12 bytes and 9 for a column, three columns end at byte 39, so the 40 bytes
    // of "cut short" stop inside the fourth.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(40)},
        {"another magic", QByteArray(1, 'X') + good.mid(1)},
        {"two columns at one place", [&good] {
             QByteArray bytes = good;
             // The second column's place (after magic, version, count and the first column).
             const int second = 12 + 9;
             for (int i = 0; i < 4; ++i)
                 bytes[second + i] = good[12 + i];
             return bytes;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadLayoutColumns(c.bytes).has_value()) << c.name;
}

namespace {

// The browsing of a main window with the export command's action and recorded message boxes.
struct ExportBrowser {
    // Declared before folders, whose initializer reads its path. The browser stands below the
    // objects it is given, so it is destroyed before them.
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    Items items;
    SettingsStore settings;
    FakeDialogs dialogs;
    RecordingMessageSink messages;
    QAction exportExcel{nullptr};
    QStackedWidget grid;
    QStackedWidget preview;
    std::unique_ptr<ItemBrowser> browser;
    // The path the faked file dialog returns; empty means the user cancelled.
    QString target;

    ExportBrowser()
    {
        QDir().mkpath(folders.tempFolder);
        QDir().mkpath(folders.versionsFolder);
        // Captures this, as the file chooser below does, so the object must stay where it was
        // built.
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        BrowserActions actions;
        actions.exportExcel = &exportExcel;
        browser = std::make_unique<ItemBrowser>(items.table, items.pictures, settings, folders, &dialogs, actions,
                                                &grid, &preview);
        // Reads target at the time of the call, so a test can set a new path before each export.
        browser->SetExportFileChooser([this] { return target; });
        browser->ShowStartView();
    }
};

} // namespace

TEST(ViewExport, ExportCommandWritesTheShownViewAndSaysSo)
{
    ExportBrowser b;
    EXPECT_TRUE(b.exportExcel.isEnabled()) << "enabled in Default";
    // The command follows the view in front: it goes off when the grid view is replaced and comes
    // back once Research is opened.
    b.browser->GridViewReplaced();
    EXPECT_FALSE(b.exportExcel.isEnabled()) << "disabled in Logbook and Wizard";
    b.browser->dxNavBar1ResearchClick(true);
    EXPECT_TRUE(b.exportExcel.isEnabled()) << "enabled in Research";

    b.browser->beFilterPropertiesButtonClick(0, QStringLiteral("abc"));
    // The ending is in capitals on purpose; it must still be taken as xlsx.
    b.target = b.home.path() + QStringLiteral("/shown.XLSX");
    b.browser->dxNavBar1ExporToExcelClick();
    EXPECT_EQ(b.dialogs.informations, QStringList({"Export succeeded"}));
    EXPECT_TRUE(b.messages.messages().isEmpty()) << b.messages.messages().join(u'\n').toStdString();
    const ReadWorkbook book = ReadExport(b.target, QStringLiteral("xlsx"));
    ASSERT_TRUE(book.problem.isEmpty()) << book.problem.toStdString();
    ASSERT_EQ(book.sheets.size(), 1);
    // The caption row and the two items that match "abc"; alpha and delta are filtered out.
    ASSERT_EQ(book.sheets[0].rows.size(), 3);
    EXPECT_EQ(book.sheets[0].rows[0], kBuiltInCaptions);
    EXPECT_EQ(book.sheets[0].rows[1][1], QStringLiteral("beta abc"));
    EXPECT_EQ(book.sheets[0].rows[2][1], QStringLiteral("gamma abc"));
    // Last Used, the size and the times copied of the two rows are dates and numbers; the
    // notes' "=SUM(...)" stays a text.
    EXPECT_EQ(book.sheets[0].nonTextCells, 6);
    const qsizetype notes = kBuiltInCaptions.indexOf(QStringLiteral("Notes"));
    EXPECT_EQ(book.sheets[0].rows[1].value(notes), QStringLiteral("=SUM(A1:A2)"));
    EXPECT_EQ(book.sheets[0].types[1].value(notes), QStringLiteral("s"));

    // A cancelled dialog does nothing.
    b.target.clear();
    b.browser->dxNavBar1ExporToExcelClick();
    // Still the one message from the first export, so cancelling added none.
    EXPECT_EQ(b.dialogs.informations.size(), 1);
}

TEST(ViewExport, ExportCommandShowsTheErrorOrWhatWasLostInstead)
{
    ExportBrowser b;
    // A folder that does not exist: nothing is written, the reason is shown.
    b.target = b.home.path() + QStringLiteral("/missing/items.xlsx");
    b.browser->dxNavBar1ExporToExcelClick();
    EXPECT_TRUE(b.dialogs.informations.isEmpty());
    ASSERT_EQ(b.messages.messages().size(), 1);
    // The message has to name the file, so the user can see which path failed.
    EXPECT_TRUE(b.messages.messages()[0].contains(b.target)) << b.messages.messages()[0].toStdString();
    EXPECT_FALSE(QFile::exists(b.target));

    // A cell longer than a workbook holds: the file is written, its notes shown.
    b.items.table.Edit(0, [](ClipboardItem& item) { item.Notes = QString(kExportMaxCellChars + 10, u'n'); });
    b.target = b.home.path() + QStringLiteral("/cut.xlsx");
    b.browser->dxNavBar1ExporToExcelClick();
    EXPECT_TRUE(b.dialogs.informations.isEmpty()) << "not \"Export succeeded\"";
    // The sink keeps earlier messages: the first is from the missing folder, the second from this
    // export.
    ASSERT_EQ(b.messages.messages().size(), 2);
    EXPECT_FALSE(b.messages.messages()[1].isEmpty());
    EXPECT_TRUE(QFile::exists(b.target));
}
