/*
 * Shows a ResearchView over a small in-memory item table and drives it through its own calls, its
 * header and grid, and simulated keys and mouse. The checks then look at the rows shown, the
 * focus, the signals sent, the footer labels and the saved layout bytes. Two numberings run
 * through the cases: a record's row in the item table, and its position among the records the view
 * shows, which changes with sorting, searching and grouping. The layout cases carry their own
 * reader and writer of the saved byte format, so a change to that format has to be made here as
 * well. Menus and dialogs run their own event loops, so the code that answers them is queued
 * before they open.
 */
#include "browse/GroupingModel.h"
#include "browse/ItemModel.h"
#include "browse/RelativeDates.h"
#include "browse/BrowseTestSupport.h"
#include "browse/ResearchView.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDataStream>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// The enum value serves both as the column of a model index and as the header's logical section.
// It stays the same when the user drags a column elsewhere; only the header's visual index
// changes.
constexpr int Col(ItemColumn column)
{
    return static_cast<int>(column);
}

// Items built here without a date of their own count as used on kToday: once a view has been given
// SetToday(kToday), they fall under Today. Tests that need another day overwrite LastUsed
// afterwards.
ClipboardItem Item(const QString& caption, const QString& copiedFrom = QString(), double size = 1)
{
    return DatedItem(caption, copiedFrom, 0, size);
}

// The member order matters: the model is built from the table and the address of the pictures, so
// both must exist before it and outlive it. Tests declare the fixture before their views, so the
// views are destroyed first.
struct Fixture {
    ItemTable table;
    TypeImageList pictures;
    ItemModel model{table, &pictures};

    // Several views can be made from one fixture; they share its model and table but keep separate
    // layouts. The fixed size and the wait for the window give later geometry checks and mouse
    // clicks real positions. The wait is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<ResearchView> ShownView()
    {
        auto view = std::make_unique<ResearchView>(model);
        view->resize(1200, 500);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

// The item table rows the view shows, in its order.
QList<int> ShownRows(ResearchView& view)
{
    QList<int> rows;
    // The proxy is read rather than the grid's model, which gains group rows when grouping is on.
    // The same helper therefore serves plain and grouped views.
    for (int row = 0; row < view.Proxy().rowCount(); ++row)
        rows << view.Proxy().TableRow(row);
    return rows;
}

QStringList GroupTitles(GroupingModel& grouping)
{
    // Flush comes before the counting, so that regrouping still pending after a table change shows
    // in the titles.
    grouping.Flush();
    QStringList titles;
    for (int group = 0; group < grouping.GroupCount(); ++group)
        titles << grouping.GroupTitle(group);
    return titles;
}

// One column's part of a saved layout. The position in the list is the logical column and `visual`
// is the place it is shown at, so a moved Notes column keeps its entry and changes only this
// number.
struct SavedColumn {
    qint32 visual = 0;
    qint32 width = 0;
    bool hidden = false;
};

// A saved layout taken apart, with the fields in the order they have in the bytes. A sortColumn of
// -1 stands for the table's own order.
struct LayoutParts {
    quint32 magic = 0;
    quint32 version = 0;
    QList<SavedColumn> columns;
    qint32 sortColumn = -1;
    qint32 sortOrder = 0;
    qint32 groupColumn = -1;
    // Pairs of a column number and its filter value. The value's type depends on the column: a
    // bool for Favorite, text for Copied From, a number for the period of Last Used.
    QList<QPair<qint32, QVariant>> filters;
};

// Writes whatever it is given without checking it, which lets tests build layouts with a chosen
// defect. The stream version must match the one the view uses, because the encoding of the
// QVariant filter values depends on it.
QByteArray Write(const LayoutParts& parts)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // The count is cast because a QList size is 64 bits wide on 64-bit platforms; streamed as it
    // is, it would take eight bytes instead of four and shift everything after it.
    out << parts.magic << parts.version << qint32(parts.columns.size());
    for (const SavedColumn& column : parts.columns)
        out << column.visual << column.width << column.hidden;
    out << parts.sortColumn << parts.sortOrder << parts.groupColumn << qint32(parts.filters.size());
    for (const auto& [column, value] : parts.filters)
        out << column << value;
    return bytes;
}

// The mirror of Write: the same order and the same stream version. It doesn't look at the stream's
// status or the counts, so it is meant for bytes that SaveLayout or BuiltInLayout produced, not
// for damaged ones.
LayoutParts Read(const QByteArray& bytes)
{
    LayoutParts parts;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    // Used twice, first for the number of columns and then for the number of filters.
    qint32 count = 0;
    in >> parts.magic >> parts.version >> count;
    for (qint32 i = 0; i < count; ++i) {
        SavedColumn column;
        in >> column.visual >> column.width >> column.hidden;
        parts.columns.append(column);
    }
    in >> parts.sortColumn >> parts.sortOrder >> parts.groupColumn >> count;
    for (qint32 i = 0; i < count; ++i) {
        qint32 column = 0;
        QVariant value;
        in >> column >> value;
        parts.filters.append({column, value});
    }
    return parts;
}

// A double click as the window system delivers it: press, release, and a second press that
// arrives as the double click.
void DoubleClick(QWidget* widget, const QPoint& point)
{
    // The click goes to the native window, so the point is mapped from the widget to its top-level
    // window. The window handle exists only once the widget's window has been created, so the view
    // must have been shown before.
    QWindow* window = widget->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), point));
}

} // namespace

// Holds a new view against a table of what each column should look like. The widths are lower
// limits worked out from the running style and fonts, not fixed pixel numbers, so the test holds
// on machines with other fonts.
TEST(ResearchView, ColumnsAsDesigned)
{
    Fixture f;
    // The line break is there for the row height check further down: row 0 must stay 28 pixels
    // high although its caption has two lines.
    f.table.Append(Item(QStringLiteral("first\nof two lines")));
    f.table.Append(Item(QStringLiteral("second")));
    f.table.Append(Item(QStringLiteral("third")));
    auto view = f.ShownView();
    QTreeView& grid = view->Grid();
    QHeaderView* header = grid.header();
    // Every column starts wide enough for its title (with the sort mark) and a usual value at
    // the default font, and every one can be resized.
    const QString lastUsed = f.model.FormatTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58)).toMSecsSinceEpoch());
    // `title` is both the expected header text and the text measured for the smallest width;
    // `shown` is the state in a new view, and `choosable` is what IsChoosable must answer.
    struct Expected {
        ItemColumn column;
        const char* title;
        bool shown;
        QString sample; // a usual value; empty for pictures and marks
        bool choosable;
    };
    // The time and size samples come from the model's own formatting, so they are measured in the
    // form the cells show.
    const Expected columns[] = {
        {ItemColumn::ID, "ID", false, QStringLiteral("123456"), false},
        {ItemColumn::TheImage, "", true, QString(), true},
        {ItemColumn::ContentType, "*", false, QString(), true},
        {ItemColumn::Protected, "Protected", true, QString(), true},
        {ItemColumn::Caption, "Caption", true, QStringLiteral("Minutes of the weekly meeting"), true},
        {ItemColumn::CopiedFrom, "Copied From", true, QStringLiteral("Budget 2027.ods - Calc"), true},
        {ItemColumn::ApplicationName, "Application Name", true, QStringLiteral("text-editor"), true},
        {ItemColumn::LastUsed, "Last Used", true, lastUsed, true},
        {ItemColumn::Group, "Group", true, QStringLiteral("Household"), true},
        {ItemColumn::ItemSize, "Size (KB)", true, ItemModel::FormatSize(12345.67), true},
        {ItemColumn::WithReminder, "Reminder", true, QString(), true},
        {ItemColumn::ReminderDate, "ReminderDate", false, lastUsed, false},
        {ItemColumn::Favorite, "Favorite", true, QString(), true},
        {ItemColumn::TimesUsed, "Times Copied", true, QStringLiteral("1234"), true},
        {ItemColumn::Notes, "Notes", true, QStringLiteral("Call back before Friday"), true},
    };
    // A title needs a margin on both sides plus the sort mark; a cell needs the focus frame margin
    // plus one pixel on both sides. With a header margin of 4 and a mark of 16, a title 60 pixels
    // wide needs 60 + 8 + 16 = 84.
    QStyle* style = header->style();
    const int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int sortMark = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int cellMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    auto titleWidth = [&](const char* title) {
        return header->fontMetrics().horizontalAdvance(QString::fromUtf8(title)) + 2 * headerMargin + sortMark;
    };
    for (const Expected& c : columns) {
        const int section = Col(c.column);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(grid.model()->headerData(section, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(header->visualIndex(section), section);
        EXPECT_EQ(header->isSectionHidden(section), !c.shown);
        // The header reports a size of 0 for a hidden section, so widths can be checked only for
        // the shown columns.
        if (c.shown) {
            EXPECT_GE(header->sectionSize(section), titleWidth(c.title));
            if (!c.sample.isEmpty()) {
                EXPECT_GE(header->sectionSize(section), grid.fontMetrics().horizontalAdvance(c.sample) + 2 * cellMargin)
                    << c.sample.toStdString();
            }
        }
        EXPECT_EQ(header->sectionResizeMode(section), QHeaderView::Interactive);
        EXPECT_EQ(ResearchView::IsChoosable(c.column), c.choosable);
    }
    // Content Type starts hidden, so its width can be measured only after it has been switched on.
    view->SetColumnVisible(ItemColumn::ContentType, true);
    EXPECT_GE(header->sectionSize(Col(ItemColumn::ContentType)), titleWidth("*"));
    // ID and ReminderDate aren't choosable, so asking for them is ignored and they stay hidden.
    view->SetColumnVisible(ItemColumn::ID, true);
    view->SetColumnVisible(ItemColumn::ReminderDate, true);
    EXPECT_TRUE(header->isSectionHidden(Col(ItemColumn::ID)));
    EXPECT_TRUE(header->isSectionHidden(Col(ItemColumn::ReminderDate)));

    // Rows one line high, selected whole and several at a time, in the table's order.
    EXPECT_EQ(grid.visualRect(grid.model()->index(0, Col(ItemColumn::Caption))).height(), 28);
    // The ID column is hidden, so the current index must not rest on it, or keyboard focus would
    // sit in a cell nobody sees.
    view->FocusIndex(1);
    EXPECT_EQ(grid.currentIndex().column(), Col(ItemColumn::TheImage)) << "the focus goes to a shown column";
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid.uniformRowHeights());
    EXPECT_FALSE(grid.wordWrap());
    EXPECT_EQ(ShownRows(*view), (QList<int>{0, 1, 2}));
    // The inactive colours must equal the active ones, so that a selection looks the same when the
    // window loses the focus.
    const QPalette colours = grid.palette();
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight),
              colours.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(colours.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
}

// The two items captioned "b" are table rows 0 and 2, and they keep that order in both directions.
// Descending gives 3, 0, 2, 1; simply reversing the ascending order would give 3, 2, 0, 1. Sorting
// by column -1 removes the sort and brings back the table's order.
TEST(ResearchView, SortingKeepsTableOrderAmongEqualValues)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("x")));
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("y")));
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("z")));
    f.table.Append(Item(QStringLiteral("c"), QStringLiteral("w")));
    auto view = f.ShownView();
    view->Grid().sortByColumn(Col(ItemColumn::Caption), Qt::AscendingOrder);
    EXPECT_EQ(ShownRows(*view), (QList<int>{1, 0, 2, 3}));
    view->Grid().sortByColumn(Col(ItemColumn::Caption), Qt::DescendingOrder);
    EXPECT_EQ(ShownRows(*view), (QList<int>{3, 0, 2, 1}));
    view->Grid().sortByColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(ShownRows(*view), (QList<int>{0, 1, 2, 3}));
}

// Changes something of each kind a layout holds (width, place, visibility, sorting, grouping and a
// filter), loads the result into a second view, and then takes that view back to the built-in
// layout.
TEST(ResearchView, LayoutRoundTrip)
{
    Fixture f;
    // Even rows come from Editor and odd ones from Terminal, rows 0 and 3 are favourites, and row
    // i was used i days before kToday. With the favourites filter and newest first, rows 0 and 3
    // remain, one in each group.
    for (int i = 0; i < 6; ++i) {
        const QString from = i % 2 ? QStringLiteral("Terminal") : QStringLiteral("Editor");
        ClipboardItem item = Item(QStringLiteral("item %1").arg(i), from);
        item.Favorite = i % 3 == 0;
        item.LastUsed = Noon(kToday.addDays(-i));
        f.table.Append(item);
    }
    auto view = f.ShownView();
    QHeaderView* header = view->Grid().header();
    header->resizeSection(Col(ItemColumn::Caption), 150);
    // moveSection works with visual positions, so the logical Notes column is translated first.
    header->moveSection(header->visualIndex(Col(ItemColumn::Notes)), 2);
    view->SetColumnVisible(ItemColumn::Group, false);
    view->SetColumnVisible(ItemColumn::ContentType, true);
    view->Grid().sortByColumn(Col(ItemColumn::LastUsed), Qt::DescendingOrder);
    ASSERT_TRUE(view->GroupBy(ItemColumn::CopiedFrom));
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Favorite, true));
    const QByteArray saved = view->SaveLayout();

    // The second view shares the model but none of the first view's changes: its current layout
    // equals the built-in one. The changed view must also still report the same built-in layout.
    auto other = f.ShownView();
    EXPECT_EQ(other->BuiltInLayout(), other->SaveLayout());
    EXPECT_EQ(other->BuiltInLayout(), view->BuiltInLayout());
    QSignalSpy changed(other.get(), &ItemView::filterOrGroupingChanged);
    ASSERT_TRUE(other->RestoreLayout(saved));
    QHeaderView* restored = other->Grid().header();
    EXPECT_EQ(restored->sectionSize(Col(ItemColumn::Caption)), 150);
    EXPECT_EQ(restored->visualIndex(Col(ItemColumn::Notes)), 2);
    EXPECT_FALSE(other->IsColumnVisible(ItemColumn::Group));
    EXPECT_TRUE(other->IsColumnVisible(ItemColumn::ContentType));
    EXPECT_EQ(restored->sectionResizeMode(Col(ItemColumn::LastUsed)), QHeaderView::Interactive);
    EXPECT_EQ(other->Proxy().sortColumn(), Col(ItemColumn::LastUsed));
    EXPECT_EQ(other->Proxy().sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(restored->sortIndicatorSection(), Col(ItemColumn::LastUsed));
    EXPECT_EQ(other->GroupColumn(), ItemColumn::CopiedFrom);
    EXPECT_EQ(other->ColumnFilter(ItemColumn::Favorite), QVariant(true));
    EXPECT_EQ(ShownRows(*other), (QList<int>{0, 3})) << "favourites only, newest first";
    EXPECT_FALSE(changed.isEmpty());
    // Comparing the bytes also covers what the separate checks above leave out, such as the widths
    // and places of the other columns.
    EXPECT_EQ(other->SaveLayout(), saved);

    // Loading the built-in layout must also undo what it doesn't mention by value: the grouping
    // becomes empty, the filter becomes an invalid QVariant and the sort column goes back to -1.
    ASSERT_TRUE(other->RestoreLayout(other->BuiltInLayout()));
    EXPECT_EQ(restored->sectionSize(Col(ItemColumn::Caption)),
              Read(other->BuiltInLayout()).columns[Col(ItemColumn::Caption)].width);
    EXPECT_EQ(restored->visualIndex(Col(ItemColumn::Notes)), Col(ItemColumn::Notes));
    EXPECT_TRUE(other->IsColumnVisible(ItemColumn::Group));
    EXPECT_FALSE(other->IsColumnVisible(ItemColumn::ContentType));
    EXPECT_FALSE(other->GroupColumn().has_value());
    EXPECT_FALSE(other->ColumnFilter(ItemColumn::Favorite).isValid());
    EXPECT_EQ(other->Proxy().sortColumn(), -1);
    EXPECT_EQ(ShownRows(*other), (QList<int>{0, 1, 2, 3, 4, 5}));
}

// Layouts saved before every column could be resized still load: the widths columns were
// fixed at, or built with, grow to what a new view starts with; widths the user chose stay.
TEST(ResearchView, OlderLayoutsLoadWithTheirCutWidthsWidened)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("one"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("two"), QStringLiteral("Terminal")));
    auto view = f.ShownView();
    const LayoutParts built = Read(view->BuiltInLayout());
    EXPECT_EQ(built.version, 2U);
    // The old layout is made from a current one by changing the version and the widths, so it is
    // sound in everything else and a failed load points to the version handling.
    LayoutParts old = built;
    old.version = 1;
    // One width for each column in logical order; the loop below reads kItemColumnCount of them,
    // so a new column needs an entry here.
    const int oldWidths[] = {40, 31, 31, 60, 71, 108, 104, 110, 76, 55, 68, 100, 60, 94, 200};
    for (int section = 0; section < kItemColumnCount; ++section)
        old.columns[section].width = oldWidths[section];
    // This differs from the 108 in the list above, and that difference is what marks the width as
    // the user's own.
    old.columns[Col(ItemColumn::CopiedFrom)].width = 150; // chosen by the user
    // The sorting must come over from the old version too: "one" and "two" in descending order
    // give rows 1 and 0.
    old.sortColumn = Col(ItemColumn::Caption);
    old.sortOrder = Qt::DescendingOrder;

    auto other = f.ShownView();
    ASSERT_TRUE(other->RestoreLayout(Write(old)));
    const QHeaderView* header = other->Grid().header();
    // The expected width is exactly that of a new view, not merely something wider than the old
    // one.
    for (const ItemColumn column : {ItemColumn::Caption, ItemColumn::ApplicationName, ItemColumn::LastUsed,
                                    ItemColumn::Protected, ItemColumn::TimesUsed}) {
        EXPECT_EQ(header->sectionSize(Col(column)), built.columns[Col(column)].width) << Col(column);
        EXPECT_EQ(header->sectionResizeMode(Col(column)), QHeaderView::Interactive);
    }
    EXPECT_EQ(header->sectionSize(Col(ItemColumn::CopiedFrom)), 150);
    EXPECT_EQ(other->Proxy().sortColumn(), Col(ItemColumn::Caption));
    EXPECT_EQ(other->Proxy().sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ShownRows(*other), (QList<int>{1, 0}));
    EXPECT_EQ(Read(other->SaveLayout()).version, 2U) << "written in the newest format";

    // In the newest format a narrow width is the user's own and stays.
    LayoutParts narrow = built;
    // The version decides, not the number: a width of 60 for Protected was widened above when it
    // came from version 1, while the 60 set here in version 2 is kept.
    narrow.columns[Col(ItemColumn::LastUsed)].width = 60;
    ASSERT_TRUE(other->RestoreLayout(Write(narrow)));
    EXPECT_EQ(header->sectionSize(Col(ItemColumn::LastUsed)), 60);
}

// Whether the start of the column's title shows the filter mark (in the highlight colour).
bool HeaderMarked(ResearchView& view, ItemColumn column)
{
    QHeaderView* header = view.Grid().header();
    // The viewport is painted into an image and its pixels are searched. The image is in device
    // pixels, so the logical positions below are multiplied by the ratio: at a ratio of 2, x = 10
    // reads image column 20.
    const QImage shot = header->viewport()->grab().toImage();
    const QColor mark = header->palette().color(QPalette::Highlight);
    // This position takes moved columns and horizontal scrolling into account, so the search
    // starts where the title is now painted.
    const int left = header->sectionViewportPosition(Col(column));
    // Only the first 16 logical pixels of the title are searched, and the colour must match
    // exactly. A mark painted further right, or only in blended edge pixels, wouldn't be found.
    for (int x = left; x < left + 16; ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()) == mark)
                return true;
        }
    }
    return false;
}

// A column filter keeps the focused item while it is shown, and says that it is on.
TEST(ResearchView, ColumnFilterKeepsTheFocusedItemAndShowsAMark)
{
    Fixture f;
    for (const auto& [caption, from] : {std::pair{"a", "Editor"}, std::pair{"b", "Terminal"}, std::pair{"c", "Editor"},
                                        std::pair{"d", "Editor"}})
        f.table.Append(Item(QString::fromLatin1(caption), QString::fromLatin1(from)));
    // The whole sequence runs once plain and once grouped with the same expected rows, so grouping
    // must not change how a filter treats the focus.
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        auto view = f.ShownView();
        if (grouped) {
            ASSERT_TRUE(view->GroupBy(ItemColumn::Group));
        }
        auto* mark = view->findChild<QLabel*>(QStringLiteral("footerFilter"));
        ASSERT_NE(mark, nullptr);
        EXPECT_FALSE(mark->isVisible());
        // Each of the four filter calls below must send one signal, ClearColumnFilters included,
        // although it removes two filters at once.
        QSignalSpy changed(view.get(), &ItemView::filterChanged);

        // Table row 3 is "d" from Editor. The first filter hides only row 1, so "d" moves from the
        // fourth place to the third while its table row stays 3; the focus must follow the item
        // and not the place.
        view->FocusIndex(3);
        ASSERT_EQ(view->FocusedTableRow(), 3);
        ASSERT_TRUE(view->SetColumnFilter(ItemColumn::CopiedFrom, QStringLiteral("Editor")));
        EXPECT_EQ(view->FocusedTableRow(), 3) << "the focused item is still shown";
        EXPECT_EQ(view->SelectedTableRows(), (QList<int>{3}));
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(mark->isVisible());
        EXPECT_TRUE(mark->text().contains(QStringLiteral("Copied From = Editor"))) << mark->text().toStdString();
        EXPECT_TRUE(HeaderMarked(*view, ItemColumn::CopiedFrom));
        EXPECT_FALSE(HeaderMarked(*view, ItemColumn::Caption));

        // Filters on different columns add up: Editor together with the caption "c" leaves table
        // row 2 alone.
        ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Caption, QStringLiteral("c")));
        EXPECT_EQ(view->FocusedTableRow(), 2) << "the focused item went: the first record takes the focus";
        EXPECT_TRUE(mark->text().contains(QStringLiteral("Caption = c"))) << mark->text().toStdString();

        // No item has this caption, yet the filter is accepted; a value doesn't have to be among
        // those present. With nothing shown, the focused row is -1.
        ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Caption, QStringLiteral("zzz")));
        EXPECT_EQ(view->RecordCount(), 0);
        EXPECT_EQ(view->FocusedTableRow(), -1);

        view->ClearColumnFilters();
        EXPECT_EQ(view->RecordCount(), 4);
        // The focus must come back to some record once there are records again; which one is left
        // open.
        EXPECT_GE(view->FocusedTableRow(), 0);
        EXPECT_FALSE(mark->isVisible());
        EXPECT_EQ(changed.size(), 4);
    }
}

// Enter does what a double click does; Ctrl+C asks for the focused record to be copied back.
TEST(ResearchView, EnterAndCopyKeysActOnTheFocusedRecord)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Terminal")));
    auto view = f.ShownView();
    QTreeView& grid = view->Grid();
    // The signals are written down as text, so one comparison checks which came, in which order
    // and with which row.
    QStringList log;
    QObject::connect(view.get(), &ItemView::recordDoubleClicked,
                     [&log](int row) { log << QStringLiteral("double %1").arg(row); });
    QObject::connect(view.get(), &ItemView::copyPressed, [&log](int row) { log << QStringLiteral("copy %1").arg(row); });
    view->FocusIndex(1);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Return);
    // The keypad's Enter is a different key code and carries the keypad modifier, so it is tried
    // apart from Return.
    QTest::keyClick(&grid, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(log, (QStringList{"double 1", "double 1", "copy 1"}));

    // On a group row Enter opens and closes it, and there is nothing to copy.
    ASSERT_TRUE(view->GroupBy(ItemColumn::CopiedFrom));
    // Closing the groups leaves the focus on a group row, which the next line makes sure of before
    // the keys are tried.
    view->CollapseGroups();
    ASSERT_TRUE(view->FocusedIsGroupRow());
    log.clear();
    // QTreeView keeps the open state by the index in the first column, while the current index may
    // be in another one.
    const QModelIndex group = grid.currentIndex().siblingAtColumn(0);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_TRUE(grid.isExpanded(group));
    // The log was cleared before Return was pressed, so an empty log here also shows that Return
    // on a group row sends no double click.
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
}

// A longer date and time pattern widens Last Used to hold it; the same pattern again leaves a
// width the user chose.
TEST(ResearchView, LastUsedGrowsWithALongerTimePattern)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("one")));
    auto view = f.ShownView();
    QTreeView& grid = view->Grid();
    const int section = Col(ItemColumn::LastUsed);
    const int before = grid.header()->sectionSize(section);
    f.model.SetDateTimePattern(QStringLiteral("dddd, d mmmm yyyy"), QStringLiteral("hh:nn:ss ampm"));
    view->FitTimeColumns();
    // 30 September 2026 is a Wednesday, so in English the pattern gives the longest weekday and
    // the longest month, with two digits in the day, hour, minute and second.
    const QString longest =
        f.model.FormatTime(QDateTime(QDate(2026, 9, 30), QTime(23, 58, 58)).toMSecsSinceEpoch());
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    EXPECT_GT(grid.header()->sectionSize(section), before);
    EXPECT_GE(grid.header()->sectionSize(section), grid.fontMetrics().horizontalAdvance(longest) + 2 * margin)
        << longest.toStdString();

    // 50 is far below the fitted width, so a second fitting that ignored the unchanged pattern
    // would be noticed.
    grid.header()->resizeSection(section, 50);
    view->FitTimeColumns();
    EXPECT_EQ(grid.header()->sectionSize(section), 50);
}

// A layout is taken whole or not at all: for each damaged one RestoreLayout must return false and
// leave the view as it was. So everything has to be checked before anything is applied.
TEST(ResearchView, GarbageLayoutIsRefused)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("one"), QStringLiteral("Editor")));
    auto view = f.ShownView();
    // A width and a grouping that aren't the built-in ones make a half-applied layout, or a fall
    // back to the built-in layout, visible in the saved bytes.
    view->Grid().header()->resizeSection(Col(ItemColumn::Caption), 140);
    ASSERT_TRUE(view->GroupBy(ItemColumn::Group));
    const QByteArray before = view->SaveLayout();
    const LayoutParts valid = Read(before);

    // Each call starts from a fresh copy of the valid layout, so the changes don't add up from
    // case to case.
    auto with = [&valid](const std::function<void(LayoutParts&)>& change) {
        LayoutParts parts = valid;
        change(parts);
        return Write(parts);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The bytes stay well formed in most cases and only a value is wrong. resize(3) shortens the
    // list and its written count together. Visual places must be distinct and below
    // kItemColumnCount, so that value itself is one too high. Size can be neither grouped by nor
    // filtered on, Favorite takes a bool and not the text "yes", and 42 is not a period of Last
    // Used.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArrayLiteral("not a layout at all, just some text")},
        {"wrong magic", with([](LayoutParts& p) { p.magic ^= 1; })},
        {"newer version", with([](LayoutParts& p) { p.version += 1; })},
        {"cut short", before.left(before.size() / 2)},
        {"trailing bytes", before + QByteArrayLiteral("\x01")},
        {"columns of another table", with([](LayoutParts& p) { p.columns.resize(3); })},
        {"two columns in one place", with([](LayoutParts& p) { p.columns[4].visual = p.columns[5].visual; })},
        {"column beyond the end", with([](LayoutParts& p) { p.columns[4].visual = kItemColumnCount; })},
        {"negative width", with([](LayoutParts& p) { p.columns[4].width = -5; })},
        {"sort column out of range", with([](LayoutParts& p) { p.sortColumn = 99; })},
        {"sort order out of range", with([](LayoutParts& p) { p.sortOrder = 7; })},
        {"grouped by size", with([](LayoutParts& p) { p.groupColumn = Col(ItemColumn::ItemSize); })},
        {"filter of the wrong kind",
         with([](LayoutParts& p) { p.filters = {{Col(ItemColumn::Favorite), QStringLiteral("yes")}}; })},
        {"filter on a column without one",
         with([](LayoutParts& p) { p.filters = {{Col(ItemColumn::ItemSize), 1.0}}; })},
        {"future period", with([](LayoutParts& p) { p.filters = {{Col(ItemColumn::LastUsed), 42}}; })},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(view->RestoreLayout(c.bytes)) << c.what;
        // Checked after every case, because a refusal that had already changed something would
        // otherwise spoil the cases after it unnoticed.
        EXPECT_EQ(view->SaveLayout(), before) << c.what;
    }
    // The same writer with sound values is taken, so each refusal above is for its one defect.
    EXPECT_TRUE(view->RestoreLayout(with([](LayoutParts& p) {
        p.groupColumn = Col(ItemColumn::CopiedFrom);
        p.filters = {{Col(ItemColumn::CopiedFrom), QStringLiteral("Editor")}};
    })));
    EXPECT_EQ(view->GroupColumn(), ItemColumn::CopiedFrom);
}

TEST(ResearchView, FooterCountsAndSumsShownRecords)
{
    // The footer writes numbers in the current locale, and the expected texts have the American
    // comma for thousands and point for decimals. The scope is declared first, so it outlives the
    // fixture and the view.
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    Fixture f;
    // These sizes are multiples of a quarter, which a double holds exactly, so the sums don't
    // depend on rounding.
    f.table.Append(Item(QStringLiteral("alpha"), QString(), 1000.25));
    f.table.Append(Item(QStringLiteral("beta"), QString(), 234.25));
    f.table.Append(Item(QStringLiteral("alphabet"), QString(), 12.5));
    auto view = f.ShownView();
    // An action and the two footer texts expected right after it.
    struct Step {
        std::function<void()> act;
        const char* count;
        const char* size;
    };
    // Each step builds on the state the earlier ones left. 1000.25 + 234.25 + 12.5 gives 1,247.00;
    // searching "alpha" drops "beta" and leaves 1,012.75; adding the caption filter "beta" leaves
    // nothing, and clearing the search brings 234.25 back. Adding 0.5 gives 1,247.50, the edit of
    // row 0 adds 1,000, and deleting row 1 takes 234.25 away. The last step replaces the table
    // with 1,234 items of 10.
    const Step steps[] = {
        {[] {}, "3 Items", "1,247.00"},
        {[&view] { view->Proxy().SetSearch(QStringLiteral("alpha")); }, "2 Items", "1,012.75"},
        {[&view] { view->SetColumnFilter(ItemColumn::Caption, QStringLiteral("beta")); }, "0 Items", "0.00"},
        {[&view] { view->Proxy().SetSearch(QString()); }, "1 Items", "234.25"},
        {[&view] { view->ClearColumnFilters(); }, "3 Items", "1,247.00"},
        {[&f] { f.table.Append(Item(QStringLiteral("gamma"), QString(), 0.5)); }, "4 Items", "1,247.50"},
        {[&f] { f.table.Edit(0, [](ClipboardItem& item) { item.ItemSize = 2000.25; }); }, "4 Items", "2,247.50"},
        {[&f] { f.table.Delete(1); }, "3 Items", "2,013.25"},
        {[&f] { f.table.Reset(std::vector<ClipboardItem>(1234, Item(QStringLiteral("x"), QString(), 10)), 2000); },
         "1,234 Items", "12,340.00"},
    };
    for (const Step& step : steps) {
        step.act();
        // No events are processed between the action and these checks, so the texts must be right
        // as soon as the call returns.
        EXPECT_EQ(view->FooterCountText(), QString::fromUtf8(step.count));
        EXPECT_EQ(view->FooterSizeText(), QString::fromUtf8(step.size));
    }

    // The labels sit under their columns and follow them.
    QTreeView& grid = view->Grid();
    QHeaderView* header = grid.header();
    // The labels are found by object name, so renaming them in the view breaks this lookup.
    const auto* count = view->findChild<QLabel*>(QStringLiteral("footerCount"));
    const auto* size = view->findChild<QLabel*>(QStringLiteral("footerSize"));
    ASSERT_TRUE(count && size);
    EXPECT_EQ(count->text(), view->FooterCountText());
    // Section positions are relative to the grid's viewport, while the labels are placed in the
    // view; both are brought to the view's coordinates before they are compared.
    auto columnLeft = [&](ItemColumn column) {
        return grid.viewport()->mapTo(view.get(), QPoint(header->sectionViewportPosition(Col(column)), 0)).x();
    };
    // The count lines up with the left edge of Caption, and the size with the right edge of the
    // size column.
    auto check = [&] {
        EXPECT_EQ(count->mapTo(view.get(), QPoint(0, 0)).x(), columnLeft(ItemColumn::Caption));
        EXPECT_EQ(size->mapTo(view.get(), QPoint(size->width(), 0)).x(),
                  columnLeft(ItemColumn::ItemSize) + header->sectionSize(Col(ItemColumn::ItemSize)));
        EXPECT_TRUE(count->isVisible());
    };
    check();
    // Widening the picture column pushes the columns to its right along, and the move below takes
    // the size column to another place altogether; the labels must follow both.
    header->resizeSection(Col(ItemColumn::TheImage), 90);
    check();
    header->moveSection(header->visualIndex(Col(ItemColumn::ItemSize)), 1);
    check();
}

// Covers three things in turn: which cells may be edited, the editor for Group with its list and
// its length limit, and the plain text editor for Notes.
TEST(ResearchView, OnlyGroupAndNotesEditInPlace)
{
    Fixture f;
    ClipboardItem first = Item(QStringLiteral("first"));
    first.Group = QStringLiteral("Old");
    // Set so that the last check can show that the attempt to edit this cell changed nothing.
    first.Protected = true;
    first.WithReminder = 4;
    f.table.Append(first);
    auto view = f.ShownView();
    view->SetGroupNames({QStringLiteral("Work"), QStringLiteral("Home")});
    QTreeView& grid = view->Grid();
    QAbstractItemModel* model = grid.model();
    for (int column = 0; column < kItemColumnCount; ++column) {
        const bool editable = column == Col(ItemColumn::Group) || column == Col(ItemColumn::Notes);
        EXPECT_EQ(model->flags(model->index(0, column)).testFlag(Qt::ItemIsEditable), editable) << column;
    }
    QSignalSpy edited(view.get(), &ItemView::groupEdited);
    // Editors are created as children of the viewport, so finding neither a line edit nor a combo
    // box there means that none was opened.
    for (const ItemColumn column : {ItemColumn::Protected, ItemColumn::WithReminder, ItemColumn::Caption}) {
        grid.edit(model->index(0, Col(column)));
        EXPECT_EQ(grid.viewport()->findChild<QLineEdit*>(), nullptr) << Col(column);
        EXPECT_EQ(grid.viewport()->findChild<QComboBox*>(), nullptr) << Col(column);
    }

    // A name picked from the list is taken at once.
    const QModelIndex group = model->index(0, Col(ItemColumn::Group));
    // The list holds the names from SetGroupNames in the order given. The item's own group, "Old",
    // isn't among them, so the editor has to be editable to show it.
    grid.edit(group);
    auto* combo = grid.viewport()->findChild<QComboBox*>(QStringLiteral("groupEditor"));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Work"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Home"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Old"));
    EXPECT_EQ(combo->lineEdit()->maxLength(), kGroupMaxLength);
    // Setting the index in code changes the text but doesn't send `activated`, which Qt keeps for
    // a choice by the user. The test sends it itself, and the table must have the new name before
    // any event is processed.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(f.table.Row(0).Group, QStringLiteral("Home"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("Home"));
    QCoreApplication::processEvents();
    // A closed editor is deleted later through a posted event, which processEvents alone may leave
    // waiting. Without this line findChild could still return the old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.viewport()->findChild<QComboBox*>(), nullptr) << "the editor closes";

    // A new name typed and confirmed, cut to the longest a group may be.
    grid.edit(group);
    // Looked up again, because the earlier editor has been deleted and the old pointer must not be
    // used.
    combo = grid.viewport()->findChild<QComboBox*>(QStringLiteral("groupEditor"));
    ASSERT_NE(combo, nullptr);
    // Selecting everything lets the typing replace the present name instead of adding to it.
    combo->lineEdit()->selectAll();
    // 60 letters must be at least kGroupMaxLength, or the limit wouldn't be reached and the
    // expected text would be longer than what was typed.
    QTest::keyClicks(combo->lineEdit(), QString(60, u'g'));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.table.Row(0).Group, QString(kGroupMaxLength, u'g'));
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(edited.at(1).at(0).toString(), QString(kGroupMaxLength, u'g'));
    // The combo box contains a line edit of its own. It has to be gone before the Notes editor is
    // looked up, because that search takes the first QLineEdit below the viewport.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    grid.edit(model->index(0, Col(ItemColumn::Notes)));
    auto* notes = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(notes, nullptr);
    QTest::keyClicks(notes, QStringLiteral("call back"));
    QTest::keyClick(notes, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.table.Row(0).Notes, QStringLiteral("call back"));
    EXPECT_EQ(edited.size(), 2) << "only Group edits tell the window";
    EXPECT_TRUE(f.table.Row(0).Protected);
}

// The view reports what was pressed and leaves the action to whoever listens. The log compares
// whole sequences, so an extra, missing or misplaced signal fails the test.
TEST(ResearchView, KeysAndMouseTellTheWindow)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Terminal")));
    f.table.Append(Item(QStringLiteral("c"), QStringLiteral("Terminal")));
    auto view = f.ShownView();
    QTreeView& grid = view->Grid();
    QAbstractItemModel* model = grid.model();
    QStringList log;
    QObject::connect(view.get(), &ItemView::mousePressed, [&log] { log << QStringLiteral("press"); });
    QObject::connect(view.get(), &ItemView::cellClicked,
                     [&log](int row, int column) { log << QStringLiteral("cell %1 %2").arg(row).arg(column); });
    QObject::connect(view.get(), &ItemView::groupRowPressed, [&log] { log << QStringLiteral("group"); });
    QObject::connect(view.get(), &ItemView::contextMenuWanted, [&log] { log << QStringLiteral("menu"); });
    QObject::connect(view.get(), &ItemView::deletePressed, [&log] { log << QStringLiteral("delete"); });
    QObject::connect(view.get(), &ItemView::upDownReleased, [&log] { log << QStringLiteral("updown"); });
    QObject::connect(view.get(), &ItemView::recordDoubleClicked,
                     [&log](int row) { log << QStringLiteral("double %1").arg(row); });
    // Gives the middle of a cell in viewport coordinates. `parent` is needed for a record inside a
    // group; without it, in a grouped view, `row` counts the groups. The cell must be scrolled
    // into view for a click there to reach it.
    auto centre = [&](int row, ItemColumn column, const QModelIndex& parent = QModelIndex()) {
        return grid.visualRect(model->index(row, Col(column), parent)).center();
    };
    const QString caption = QString::number(Col(ItemColumn::Caption));

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, ItemColumn::Caption));
    EXPECT_EQ(log, (QStringList{"press", "cell 1 " + caption}));
    EXPECT_EQ(view->FocusedTableRow(), 1);
    EXPECT_EQ(view->SelectedTableRows(), (QList<int>{1}));

    log.clear();
    // Delete only sends the signal: the table still has three rows and the focus stays where it
    // was.
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(log, (QStringList{"delete"}));
    EXPECT_EQ(f.table.RowCount(), 3);
    EXPECT_EQ(view->FocusedTableRow(), 1) << "Delete does nothing else";

    log.clear();
    // The press moves the focus from row 1 to row 0 and the release sends the signal, so a
    // listener already sees the new focus.
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(log, (QStringList{"updown"}));
    EXPECT_EQ(view->FocusedTableRow(), 0);

    log.clear();
    // The menu signal comes last, after the clicked cell has been reported.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(2, ItemColumn::Caption));
    EXPECT_EQ(log, (QStringList{"press", "cell 2 " + caption, "menu"}));

    log.clear();
    DoubleClick(grid.viewport(), centre(0, ItemColumn::Caption));
    // Only the double click is counted, because the presses it is made of log entries of their
    // own.
    EXPECT_EQ(log.count(QStringLiteral("double 0")), 1) << log.join(u',').toStdString();

    log.clear();
    // Notes is the last column and may lie outside the window, so it is scrolled into view before
    // the click.
    grid.scrollTo(model->index(0, Col(ItemColumn::Notes)));
    DoubleClick(grid.viewport(), centre(0, ItemColumn::Notes));
    EXPECT_FALSE(log.contains(QStringLiteral("double 0"))) << "a double click on Notes edits it";
    EXPECT_NE(grid.viewport()->findChild<QLineEdit*>(), nullptr);
    // Escape closes the editor without storing anything, and the deferred deletion then removes it
    // from the viewport.
    QTest::keyClick(grid.viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The scroll position goes back to the start, because the clicks below rely on it, above all
    // the one 5 pixels from the left edge.
    grid.horizontalScrollBar()->setValue(0);

    ASSERT_TRUE(view->GroupBy(ItemColumn::CopiedFrom));
    log.clear();
    // With grouping on, top-level row 0 is the Editor group and not a record. So there is no cell
    // signal, the focused index and row are -1, and the selection holds no table rows.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, ItemColumn::Caption));
    EXPECT_EQ(log, (QStringList{"press", "group"}));
    EXPECT_TRUE(view->FocusedIsGroupRow());
    EXPECT_EQ(view->FocusedIndex(), -1);
    EXPECT_EQ(view->FocusedTableRow(), -1);
    EXPECT_TRUE(view->SelectedTableRows().isEmpty());

    // The mark at the start of a group row opens and closes it.
    const QModelIndex terminal = model->index(1, 0);
    ASSERT_TRUE(grid.isExpanded(terminal));
    // Taken once and used for both clicks: closing a group removes only rows below it, so its own
    // row doesn't move.
    const QRect row = grid.visualRect(terminal.siblingAtColumn(Col(ItemColumn::Caption)));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, row.center().y()));
    EXPECT_FALSE(grid.isExpanded(terminal));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, row.center().y()));
    EXPECT_TRUE(grid.isExpanded(terminal));

    log.clear();
    // The second record under Terminal is "c", table row 2. The signal carries that row and not
    // the 1 it has inside its group.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, ItemColumn::Caption, terminal));
    EXPECT_EQ(log, (QStringList{"press", "cell 2 " + caption}));
    EXPECT_EQ(view->FocusedIndex(), 2);
}

// Checks the translation between a record's place in the view and its table row, in both
// directions, as the order and the number of records change.
TEST(ResearchView, FocusFollowsSortingSearchAndGrouping)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Terminal")));
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("c"), QStringLiteral("Terminal")));
    f.table.Append(Item(QStringLiteral("ab"), QStringLiteral("Editor")));
    auto view = f.ShownView();
    // `index` counts the shown records from the top, leaving out group rows; `tableRow` is the row
    // of the same item in the table.
    struct Focus {
        int index;
        int tableRow;
    };
    // Focuses each place in turn. The record must also become the whole selection, so nothing
    // stays selected from the one before.
    auto expectFocus = [&view](std::initializer_list<Focus> focuses) {
        for (const Focus& focus : focuses) {
            view->FocusIndex(focus.index);
            EXPECT_EQ(view->FocusedIndex(), focus.index);
            EXPECT_EQ(view->FocusedTableRow(), focus.tableRow) << focus.index;
            EXPECT_EQ(view->SelectedTableRows(), (QList<int>{focus.tableRow}));
            EXPECT_FALSE(view->FocusedIsGroupRow());
        }
    };
    EXPECT_EQ(view->RecordCount(), 4);
    expectFocus({{0, 0}, {3, 3}});
    view->Grid().sortByColumn(Col(ItemColumn::Caption), Qt::AscendingOrder);
    // In the order a, ab, b, c the table rows are 1, 3, 0, 2.
    expectFocus({{0, 1}, {1, 3}, {2, 0}, {3, 2}});
    view->Proxy().SetSearch(QStringLiteral("b"));
    EXPECT_EQ(view->RecordCount(), 2);
    // The search keeps "ab" and "b", still sorted, so place 0 is table row 3 and place 1 is table
    // row 0.
    expectFocus({{0, 3}, {1, 0}});
    view->Proxy().SetSearch(QString());

    ASSERT_TRUE(view->GroupBy(ItemColumn::CopiedFrom));
    EXPECT_EQ(view->RecordCount(), 4) << "group rows are not records";
    // Editor holds a and ab, Terminal holds b and c. The places run on from one group to the next,
    // so the first record under Terminal is 2 and not 0.
    expectFocus({{0, 1}, {1, 3}, {2, 0}, {3, 2}});

    // Several selected records come in view order; a closed group opens for its record.
    view->FocusIndex(3);
    GroupingModel& grouping = view->Grouping();
    // Select without Clear adds the first record to the last one, which is already selected. Table
    // row 2 was selected first, yet the result is 1, 2, because the list follows the view and not
    // the order of selecting.
    view->Grid().selectionModel()->select(grouping.RecordAt(0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->SelectedTableRows(), (QList<int>{1, 2}));
    const QModelIndex terminal = grouping.index(1, 0);
    // Record 2 is the first one under Terminal, which is closed here, so focusing it has to open
    // the group again.
    view->Grid().collapse(terminal);
    view->FocusIndex(2);
    EXPECT_TRUE(view->Grid().isExpanded(terminal));
    EXPECT_EQ(view->FocusedTableRow(), 0);
}

TEST(ResearchView, ColumnFiltersCombineWithTheSearch)
{
    // The locale decides the first day of the week, Monday here, and with it which days fall in
    // this week and the last.
    LocaleScope british(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Fixture f;
    // The four items differ on purpose: the pie is an Editor favourite from today, the apple a
    // Terminal item from yesterday, the banana an Editor favourite from the year before, and the
    // cherry has no origin but a group.
    ClipboardItem pie = Item(QStringLiteral("apple pie"), QStringLiteral("Editor"));
    pie.Favorite = true;
    ClipboardItem apple = Item(QStringLiteral("apple"), QStringLiteral("Terminal"));
    apple.LastUsed = Noon(kToday.addDays(-1));
    ClipboardItem banana = Item(QStringLiteral("banana"), QStringLiteral("Editor"));
    banana.Favorite = true;
    banana.LastUsed = Noon(QDate(2025, 6, 1));
    ClipboardItem cherry = Item(QStringLiteral("cherry"));
    cherry.Group = QStringLiteral("Work");
    for (const ClipboardItem& item : {pie, apple, banana, cherry})
        f.table.Append(item);
    auto view = f.ShownView();
    // Fixes the day the periods are counted from, so the results don't depend on the clock.
    view->SetToday(kToday);
    QSignalSpy changed(view.get(), &ItemView::filterChanged);
    auto texts = [&view](ItemColumn column) {
        QStringList list;
        for (const ColumnFilters::Choice& choice : view->FilterChoices(column))
            list << choice.text;
        return list;
    };

    // The empty choice stands for the cherry, which has no origin. For Last Used all nine periods
    // are listed, even those without an item.
    EXPECT_EQ(texts(ItemColumn::CopiedFrom), (QStringList{"", "Editor", "Terminal"}));
    EXPECT_EQ(texts(ItemColumn::Favorite), (QStringList{"No", "Yes"}));
    EXPECT_EQ(texts(ItemColumn::LastUsed), (QStringList{"Today", "Yesterday", "This Week", "Last Week", "This Month",
                                                        "Last Month", "This Year", "Last Year", "Older"}));

    // Both favourites come from Editor, so Terminal and the empty choice disappear from the other
    // column's list.
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Favorite, true));
    EXPECT_EQ(ShownRows(*view), (QList<int>{0, 2}));
    EXPECT_EQ(texts(ItemColumn::CopiedFrom), (QStringList{"Editor"})) << "choices follow the other filters";
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::CopiedFrom, QStringLiteral("Editor")));
    view->Proxy().SetSearch(QStringLiteral("apple"));
    EXPECT_EQ(ShownRows(*view), (QList<int>{0}));
    // The search counts for the choices too: of the Editor items only the pie matches "apple", and
    // it is a favourite, so "No" isn't offered.
    EXPECT_EQ(texts(ItemColumn::Favorite), (QStringList{"Yes"}));
    view->Proxy().SetSearch(QString());
    // A period is passed as its number. The banana is the one item that meets this filter together
    // with the two already set.
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::LastUsed, static_cast<int>(PastPeriod::LastYear)));
    EXPECT_EQ(ShownRows(*view), (QList<int>{2}));
    // An invalid QVariant takes away that column's filter and leaves the others alone.
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Favorite, QVariant()));
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::CopiedFrom, QVariant()));
    // Periods overlap: the items used today and the one from yesterday all count as this week.
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::LastUsed, static_cast<int>(PastPeriod::ThisWeek)));
    EXPECT_EQ(ShownRows(*view), (QList<int>{0, 1, 3}));
    ASSERT_TRUE(view->SetColumnFilter(ItemColumn::Group, QStringLiteral("Work")));
    EXPECT_EQ(ShownRows(*view), (QList<int>{3}));
    // One signal for each of the seven accepted filter calls, including the two that removed a
    // filter; the changes of the search don't count here.
    EXPECT_EQ(changed.size(), 7);

    // Refusals change nothing and tell nothing.
    EXPECT_FALSE(view->SetColumnFilter(ItemColumn::ItemSize, 1.0));
    EXPECT_FALSE(view->SetColumnFilter(ItemColumn::Favorite, QStringLiteral("yes")));
    EXPECT_FALSE(view->SetColumnFilter(ItemColumn::LastUsed, 42));
    EXPECT_EQ(changed.size(), 7);
    EXPECT_EQ(ShownRows(*view), (QList<int>{3}));

    view->ClearColumnFilters();
    EXPECT_EQ(ShownRows(*view), (QList<int>{0, 1, 2, 3}));
    // Two filters were still set, on Last Used and Group, and removing them together sends one
    // signal.
    EXPECT_EQ(changed.size(), 8);
}

// A group's open or closed state belongs to the group and not to its position, and it must survive
// rows being added.
TEST(ResearchView, GroupsOpenAndFollowNewItems)
{
    LocaleScope british(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Fixture f;
    ClipboardItem old = Item(QStringLiteral("old"));
    old.LastUsed = Noon(QDate(2020, 1, 1));
    f.table.Append(Item(QStringLiteral("now")));
    f.table.Append(old);
    auto view = f.ShownView();
    view->SetToday(kToday);
    QSignalSpy changed(view.get(), &ItemView::filterOrGroupingChanged);
    ASSERT_TRUE(view->GroupBy(ItemColumn::LastUsed));
    EXPECT_EQ(changed.size(), 1);
    // Size and Times Copied can't be grouped by. A refused call leaves the grouping by Last Used
    // in place and sends no signal, which the final count of two confirms.
    EXPECT_FALSE(view->GroupBy(ItemColumn::ItemSize));
    EXPECT_FALSE(view->GroupBy(ItemColumn::TimesUsed));
    EXPECT_EQ(view->GroupColumn(), ItemColumn::LastUsed);
    GroupingModel& grouping = view->Grouping();
    QTreeView& grid = view->Grid();
    EXPECT_EQ(GroupTitles(grouping), (QStringList{"Last Used: Today  (1 Items)", "Last Used: Older  (1 Items)"}));
    for (int group = 0; group < grouping.GroupCount(); ++group) {
        EXPECT_TRUE(grid.isExpanded(grouping.index(group, 0))) << group;
    }

    // Closes Older, which is the second group at this point.
    grid.collapse(grouping.index(1, 0));
    ClipboardItem lastWeek = Item(QStringLiteral("last week"));
    // This day falls in the week before kToday's, so a new group appears between Today and Older
    // and moves Older from index 1 to index 2.
    lastWeek.LastUsed = Noon(QDate(2026, 3, 12));
    f.table.Append(lastWeek);
    f.table.Append(Item(QStringLiteral("again")));
    // This call also flushes the grouping model, so the indexes used below fit the new groups.
    EXPECT_EQ(GroupTitles(grouping), (QStringList{"Last Used: Today  (2 Items)", "Last Used: Last Week  (1 Items)",
                                                  "Last Used: Older  (1 Items)"}));
    EXPECT_TRUE(grid.isExpanded(grouping.index(0, 0)));
    EXPECT_TRUE(grid.isExpanded(grouping.index(1, 0))) << "a new group shows open";
    EXPECT_FALSE(grid.isExpanded(grouping.index(2, 0))) << "a closed group stays closed";

    ASSERT_TRUE(view->GroupBy(std::nullopt));
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(changed.size(), 2);
}

namespace {

// Opens the header's menu over a column and hands the open menu to `use`, which must close it.
void WithHeaderMenu(ResearchView& view, ItemColumn column, const std::function<void(QMenu&)>& use)
{
    QHeaderView* header = view.Grid().header();
    const QPoint point(header->sectionViewportPosition(Col(column)) + header->sectionSize(Col(column)) / 2,
                       header->height() / 2);
    bool used = false;
    // The menu runs its own event loop while it is open and the emit below returns only after it
    // closes, so the timer has to be set first. References to `use` and `used` are good for the
    // same reason. A failed ASSERT leaves only this lambda, and `used` then stays false and fails
    // the check at the end.
    QTimer::singleShot(0, &view, [&use, &used] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        used = true;
        use(*menu);
        // A menu left open would keep the emit below from returning and the test would hang.
        if (menu->isVisible())
            menu->close();
    });
    // Sends the header's signal directly instead of clicking, so this relies on the view listening
    // to customContextMenuRequested.
    emit header->customContextMenuRequested(point);
    EXPECT_TRUE(used);
}

// Compares the whole text and looks only at the menu's own entries; a submenu has to be passed in
// itself. Returns null if there is no such entry, which one test uses to show that an entry is
// absent.
QAction* Entry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

TEST(ResearchView, HeaderMenuGroupsFiltersAndChoosesColumns)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Terminal")));
    auto view = f.ShownView();

    // For Size the two refusals look different: the grouping entry is there but disabled, while
    // the filter entry is missing. Nothing is grouped yet, so there is nothing to remove either.
    WithHeaderMenu(*view, ItemColumn::ItemSize, [](QMenu& menu) {
        ASSERT_NE(Entry(menu, QStringLiteral("Group by this column")), nullptr);
        EXPECT_FALSE(Entry(menu, QStringLiteral("Group by this column"))->isEnabled());
        EXPECT_FALSE(Entry(menu, QStringLiteral("Remove grouping"))->isEnabled());
        EXPECT_EQ(Entry(menu, QStringLiteral("Filter…")), nullptr);
    });

    WithHeaderMenu(*view, ItemColumn::CopiedFrom, [](QMenu& menu) {
        QAction* group = Entry(menu, QStringLiteral("Group by this column"));
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isEnabled());
        group->trigger();
    });
    EXPECT_EQ(view->GroupColumn(), ItemColumn::CopiedFrom);

    // The filter lists "(All)" and the column's values; the one picked filters.
    QStringList listed;
    WithHeaderMenu(*view, ItemColumn::CopiedFrom, [&view, &listed](QMenu& menu) {
        QAction* filter = Entry(menu, QStringLiteral("Filter…"));
        ASSERT_NE(filter, nullptr);
        // The menu is closed first, because the entry opens a modal dialog and the menu would
        // otherwise still be open behind it.
        menu.close();
        // Set before the trigger, which returns only after the dialog has closed; the lambda runs
        // inside the dialog's event loop, reads the list and accepts.
        QTimer::singleShot(0, view.get(), [&listed] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            for (int row = 0; row < list->count(); ++row)
                listed << list->item(row)->text();
            // Row 0 is "(All)", so row 2 is the second value, Terminal.
            list->setCurrentRow(2);
            dialog->accept();
        });
        filter->trigger();
    });
    EXPECT_EQ(listed, (QStringList{"(All)", "Editor", "Terminal"}));
    EXPECT_EQ(view->ColumnFilter(ItemColumn::CopiedFrom), QVariant(QStringLiteral("Terminal")));
    EXPECT_EQ(ShownRows(*view), (QList<int>{1}));

    // The column chooser offers every column but ID and ReminderDate.
    QStringList offered;
    WithHeaderMenu(*view, ItemColumn::Caption, [&offered](QMenu& menu) {
        QAction* columns = Entry(menu, QStringLiteral("Columns"));
        ASSERT_TRUE(columns && columns->menu());
        for (QAction* entry : columns->menu()->actions()) {
            offered << entry->text();
            EXPECT_TRUE(entry->isCheckable());
        }
        QAction* notes = Entry(*columns->menu(), QStringLiteral("Notes"));
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->isChecked());
        // Triggering a checked entry unchecks it, which hides the column; the check after the menu
        // has closed confirms it.
        notes->trigger();
        // The grouping chosen in the earlier menu is still on, so this entry is now enabled.
        QAction* ungroup = Entry(menu, QStringLiteral("Remove grouping"));
        ASSERT_NE(ungroup, nullptr);
        EXPECT_TRUE(ungroup->isEnabled());
    });
    // The picture and content type columns have names here that differ from their header titles,
    // which are empty and "*": a chooser entry has to be readable.
    EXPECT_EQ(offered, (QStringList{"Image", "Content Type", "Protected", "Caption", "Copied From",
                                    "Application Name", "Last Used", "Group", "Size (KB)", "Reminder", "Favorite",
                                    "Times Copied", "Notes"}));
    EXPECT_FALSE(view->IsColumnVisible(ItemColumn::Notes));
}

TEST(ResearchView, CollapseGroupsClosesThemAllUntilOpenedAgain)
{
    Fixture f;
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Terminal")));
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Editor")));
    auto view = f.ShownView();
    ASSERT_TRUE(view->GroupBy(ItemColumn::CopiedFrom));
    // Record 1 is under Terminal, the second group. Closing the groups must take the focus to the
    // first group row, not to the row of the group the record was in.
    view->FocusIndex(1);
    GroupingModel& grouping = view->Grouping();
    QTreeView& grid = view->Grid();
    view->CollapseGroups();
    for (int group = 0; group < grouping.GroupCount(); ++group) {
        EXPECT_FALSE(grid.isExpanded(grouping.index(group, 0))) << group;
    }
    EXPECT_TRUE(view->FocusedIsGroupRow());
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(view->SelectionHasGroupRow());

    // They stay closed when the rows change; a new group shows open.
    f.table.Append(Item(QStringLiteral("c"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("d"), QStringLiteral("Browser")));
    grouping.Flush();
    ASSERT_EQ(GroupTitles(grouping).size(), 3);
    // Found by its key and not by position, since a new group may move the others along.
    const QModelIndex browser = grouping.GroupIndex(GroupKey{0, QStringLiteral("Browser")});
    for (int group = 0; group < grouping.GroupCount(); ++group) {
        const QModelIndex index = grouping.index(group, 0);
        EXPECT_EQ(grid.isExpanded(index), index == browser) << grouping.GroupTitle(group).toStdString();
    }
    // Focusing a record opens its group.
    view->FocusIndex(view->RecordCount() - 1);
    EXPECT_FALSE(view->FocusedIsGroupRow());
    EXPECT_TRUE(grid.isExpanded(view->Grid().currentIndex().parent()));
}
