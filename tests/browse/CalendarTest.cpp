/*
 * Checks the calendar form on a real item table: which items a day shows and in which five-minute
 * row, what the month navigator does to the day, and how selection, the popup commands and the
 * opening of an item work. Most tests add items through the fixture, build the form with Open()
 * and read the outcome from the form or from a log its callbacks fill. Effects that may arrive
 * through the event loop are awaited with the QTRY macros. The last test covers the view that puts
 * the calendar in place of the grid and takes it away again.
 */
#include "browse/calendar/CalendarEntries.h"
#include "browse/calendar/CalendarView.h"
#include "browse/calendar/TfrmCalendar.h"
#include "platform/fake/FakeDesktopOpener.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A Wednesday, a work day.
const QDate kDay(2026, 3, 11);

// The hour and minute are read as local time, the zone QDateTime takes when none is given.
ItemTime At(QDate day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second)).toMSecsSinceEpoch();
}

// Records what the calendar asks of the main window.
struct CallbackLog {
    QList<std::int32_t> copied;
    // One inner list for each call, so one call with two ids differs from two calls with one.
    QList<QList<std::int32_t>> deleted;
    QList<std::int32_t> opened;
    // Filled later than the selection change itself, so tests wait for it with QTRY_COMPARE.
    QList<std::int32_t> shown;
    // The last value tells whether something is selected now.
    QList<bool> selectionChanges;

    // The lambdas hold this log by its address, so it must stay in place and outlive the form that
    // gets them. They are matched to the struct's members by position, and copy, open and show
    // have the same signature: swapping two of those would still compile.
    TfrmCalendar::Callbacks Callbacks()
    {
        return {[this](std::int32_t id) { copied << id; },
                [this](const QList<std::int32_t>& ids) { deleted << ids; },
                [this](std::int32_t id) { opened << id; },
                [this](std::int32_t id) { shown << id; },
                [this](bool any) { selectionChanges << any; }};
    }
};

class CalendarTest : public ::testing::Test {
protected:
    // Returns the ID read back from the stored row, because the local item was never given one.
    std::int32_t Add(const QString& caption, ItemTime lastUsed, int contentType = ContentTypes::Text)
    {
        ClipboardItem item;
        item.Caption = caption;
        item.TheContent = caption;
        item.LastUsed = lastUsed;
        item.ContentType = contentType;
        return table.Row(table.Append(item)).ID;
    }

    // Sets a fixed day, so the tests do not hang on the date they run. The form is built but not
    // shown; tests that click or look at what is in sight call show() themselves.
    TfrmCalendar& Open()
    {
        calendar = std::make_unique<TfrmCalendar>(table, &images, log.Callbacks());
        // A day has 288 five-minute rows, far more than fit in this height, so evening entries
        // need scrolling.
        calendar->resize(900, 600);
        calendar->SetDay(kDay);
        return *calendar;
    }

    // Members are destroyed in reverse order, so the calendar goes before the table, the images
    // and the log it was given.
    ItemTable table;
    TypeImageList images;
    CallbackLog log;
    std::unique_ptr<TfrmCalendar> calendar;
};

TEST_F(CalendarTest, EntriesSitAtTheirLastUsedTimeOnTheShownDay)
{
    struct Case {
        int hour, minute, second;
        int slot;
    };
    // The slot is hour * 12 + minute / 5 with the rest dropped: 10:07:30 gives 120 + 1 = 121,
    // 10:09:59 falls in the same row, and 23:59:59 gives 276 + 11 = 287, the last row of the day.
    const Case cases[] = {{0, 0, 0, 0}, {10, 7, 30, 121}, {10, 9, 59, 121}, {12, 0, 0, 144}, {23, 59, 59, 287}};
    QList<std::int32_t> ids;
    for (const Case& c : cases)
        ids << Add(QStringLiteral("at %1:%2").arg(c.hour).arg(c.minute), At(kDay, c.hour, c.minute, c.second));
    const std::int32_t yesterday = Add(QStringLiteral("yesterday"), At(kDay.addDays(-1), 10, 7));
    // Midnight already belongs to the next day, so this entry must be missing although it comes
    // one second after the last case.
    const std::int32_t tomorrow = Add(QStringLiteral("tomorrow"), At(kDay.addDays(1), 0, 0));

    TfrmCalendar& shown = Open();
    EXPECT_EQ(shown.IndexOfId(yesterday), -1);
    EXPECT_EQ(shown.IndexOfId(tomorrow), -1);
    // Stops the test on a wrong count, as the loop below indexes the entries.
    ASSERT_EQ(shown.Entries().size(), std::size(cases));
    const CalendarDayGrid& grid = *shown.Grid();
    for (int i = 0; i < ids.size(); ++i) {
        const int index = shown.IndexOfId(ids[i]);
        ASSERT_EQ(index, i) << "entries are in time order";
        EXPECT_EQ(shown.Entries()[static_cast<std::size_t>(index)].slot, cases[i].slot);
    }
    // Two entries of one 5-minute row stack in it, and the rows after it move down.
    const int first = shown.IndexOfId(ids[1]);
    const int second = shown.IndexOfId(ids[2]);
    EXPECT_EQ(grid.EntryRect(first).top(), grid.SlotTop(121));
    EXPECT_EQ(grid.EntryRect(second).top(), grid.SlotTop(121) + grid.RowHeight());
    // Row 121 holds two entries and is two row heights tall, which pushes row 122 down. Row 0
    // holds one entry and keeps the plain height.
    EXPECT_EQ(grid.SlotTop(122), grid.SlotTop(121) + 2 * grid.RowHeight());
    EXPECT_EQ(grid.SlotTop(1) - grid.SlotTop(0), grid.RowHeight());

    // The navigator shows another day.
    shown.Navigator()->setSelectedDate(kDay.addDays(-1));
    EXPECT_EQ(shown.Day(), kDay.addDays(-1));
    ASSERT_EQ(shown.Entries().size(), 1u);
    EXPECT_EQ(shown.Entries()[0].id, yesterday);
    EXPECT_EQ(shown.Entries()[0].slot, 121);
}

TEST_F(CalendarTest, NavigatorShowsThreeMonthsAroundTheDay)
{
    TfrmCalendar& shown = Open();
    // Reduces each month page to its first day, so that year and month are compared together.
    const auto shownMonths = [&] {
        QList<QDate> months;
        for (const QCalendarWidget* month : shown.NavigatorMonths())
            months << QDate(month->yearShown(), month->monthShown(), 1);
        return months;
    };
    ASSERT_EQ(shown.NavigatorMonths().size(), TfrmCalendar::kNavigatorMonths);
    const QList<QDate> start = shownMonths();
    EXPECT_EQ(start.first(), QDate(2026, 3, 1));
    EXPECT_EQ(start, (QList<QDate>{QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 5, 1)}));

    // A day in sight keeps the pages; one beyond them brings its month to the top.
    shown.SetDay(QDate(2026, 5, 20));
    EXPECT_EQ(shownMonths(), start);
    // November lies outside March to May, so the pages start again from it and the third one runs
    // into the next year.
    shown.SetDay(QDate(2026, 11, 2));
    EXPECT_EQ(shownMonths(), (QList<QDate>{QDate(2026, 11, 1), QDate(2026, 12, 1), QDate(2027, 1, 1)}));
    // Turning the first month's page turns the others.
    shown.Navigator()->setCurrentPage(2025, 12);
    EXPECT_EQ(shownMonths(), (QList<QDate>{QDate(2025, 12, 1), QDate(2026, 1, 1), QDate(2026, 2, 1)}));
    // Turning pages picks no day: the shown day stays even though its month is no longer in sight.
    EXPECT_EQ(shown.Day(), QDate(2026, 11, 2));
    // A date picked in a lower month is shown.
    QCalendarWidget* second = shown.NavigatorMonths()[1];
    // Emitting the signal stands for a click on a day of the second page, January 2026. That month
    // is already in sight, so the pages still start at December 2025.
    emit second->clicked(QDate(2026, 1, 15));
    EXPECT_EQ(shown.Day(), QDate(2026, 1, 15));
    EXPECT_EQ(shownMonths().first(), QDate(2025, 12, 1));
}

TEST_F(CalendarTest, OpensAtTheDaysFirstEntry)
{
    const std::int32_t late = Add(QStringLiteral("late"), At(kDay, 20, 0));
    Add(QStringLiteral("later"), At(kDay, 22, 0));
    TfrmCalendar& shown = Open();
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    const CalendarDayGrid& grid = *shown.Grid();
    // EntryRect counts from the top of the whole day; taking off the scroll position turns it into
    // viewport coordinates, which EntryAt expects.
    const QRect inSight = grid.EntryRect(shown.IndexOfId(late)).translated(0, -grid.verticalScrollBar()->value());
    EXPECT_TRUE(grid.viewport()->rect().contains(inSight)) << inSight.top();
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid.EntryAt(inSight.center()), shown.IndexOfId(late));
    // The same height but within the ruler at the left: no entry is hit there.
    EXPECT_EQ(grid.EntryAt(QPoint(grid.RulerWidth() / 2, inSight.center().y())), -1);
}

TEST_F(CalendarTest, FollowsTheTableAsItChanges)
{
    const std::int32_t id = Add(QStringLiteral("moved"), At(kDay, 9, 0));
    TfrmCalendar& shown = Open();
    ASSERT_EQ(shown.IndexOfId(id), 0);
    shown.SelectEntries({id});
    // Used again on another day: the entry leaves this day and the selection.
    table.Edit(table.RowOfId(id), [](ClipboardItem& item) { item.LastUsed = At(kDay.addDays(2), 9, 0); });
    // Runs the event loop until the entry is gone, so the form may follow the table a little after
    // the edit.
    QTRY_COMPARE(shown.IndexOfId(id), -1);
    EXPECT_TRUE(shown.SelectedIds().isEmpty());
    const std::int32_t added = Add(QStringLiteral("new"), At(kDay, 15, 42));
    QTRY_COMPARE(shown.IndexOfId(added), 0);
    // 15:42 is row 180 + 42 / 5 = 188.
    EXPECT_EQ(shown.Entries()[0].slot, 15 * 12 + 8);
}

TEST_F(CalendarTest, SelectingSeveralEntriesKeepsTheFirst)
{
    const std::int32_t a = Add(QStringLiteral("a"), At(kDay, 8, 0));
    const std::int32_t b = Add(QStringLiteral("b"), At(kDay, 8, 1));
    const std::int32_t c = Add(QStringLiteral("c"), At(kDay, 9, 30));
    TfrmCalendar& shown = Open();

    // First means first in the given list, not earliest in the day: a is a minute earlier, yet b
    // is kept.
    shown.SelectEntries({b, a});
    EXPECT_EQ(shown.SelectedIds(), QList<std::int32_t>{b});
    ASSERT_FALSE(log.selectionChanges.isEmpty());
    EXPECT_TRUE(log.selectionChanges.last());
    // The main window's grid follows only after the selection change is over.
    EXPECT_TRUE(log.shown.isEmpty());
    QTRY_COMPARE(log.shown, QList<std::int32_t>{b});

    // An item that is not on the day is never selected.
    shown.SelectEntries({4711, c});
    // No item has the ID 4711; it is skipped, and c counts as the first.
    EXPECT_EQ(shown.SelectedIds(), QList<std::int32_t>{c});

    shown.SelectEntries({});
    EXPECT_TRUE(shown.SelectedIds().isEmpty());
    EXPECT_FALSE(log.selectionChanges.last());

    // With the mouse: a click selects, a Ctrl+click on another entry keeps the first.
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    CalendarDayGrid& grid = *shown.Grid();
    // Scrolls before it works out the point, because the scroll position is part of that sum. The
    // click goes to the viewport, where a scroll area takes its mouse events.
    const auto click = [&](std::int32_t id, Qt::KeyboardModifiers modifiers) {
        const int index = shown.IndexOfId(id);
        grid.EnsureVisible(index);
        const QPoint centre = grid.EntryRect(index).center() - QPoint(0, grid.verticalScrollBar()->value());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, centre);
    };
    click(a, Qt::NoModifier);
    EXPECT_EQ(shown.SelectedIds(), QList<std::int32_t>{a});
    // Ctrl would add c to the selection; cutting it back to the first entry leaves a.
    click(c, Qt::ControlModifier);
    EXPECT_EQ(shown.SelectedIds(), QList<std::int32_t>{a});
    click(c, Qt::NoModifier);
    EXPECT_EQ(shown.SelectedIds(), QList<std::int32_t>{c});
    QTRY_COMPARE(log.shown.last(), c);
}

TEST_F(CalendarTest, PopupEntriesAreEnabledByKind)
{
    struct Case {
        int contentType;
        bool canOpen;
    };
    // Pairs a content type with whether its entry can be opened; the popup and CanOpenFromCalendar
    // must give the same answer for it.
    const Case cases[] = {{ContentTypes::Text, false},    {ContentTypes::File, true},   {ContentTypes::Folder, true},
                          {ContentTypes::Picture, true},  {ContentTypes::Link, true},   {ContentTypes::Html, false},
                          {ContentTypes::RichText, false}, {ContentTypes::FirstOwnPicture, false}, {12, false}};
    QList<std::int32_t> ids;
    int minute = 0;
    for (const Case& c : cases)
        ids << Add(QStringLiteral("kind %1").arg(c.contentType), At(kDay, 14, minute++), c.contentType);
    TfrmCalendar& shown = Open();

    // Nothing selected: nothing to act on.
    shown.PreparePopup();
    EXPECT_FALSE(shown.CopyAction()->isEnabled());
    EXPECT_FALSE(shown.DeleteAction()->isEnabled());
    EXPECT_FALSE(shown.OpenAction()->isEnabled());

    for (int i = 0; i < ids.size(); ++i) {
        // The popup is prepared again after each selection, so the states checked belong to the
        // entry selected now.
        shown.SelectEntries({ids[i]});
        QMenu* menu = shown.PreparePopup();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(shown.CopyAction()->isEnabled()) << cases[i].contentType;
        EXPECT_TRUE(shown.DeleteAction()->isEnabled()) << cases[i].contentType;
        EXPECT_EQ(shown.OpenAction()->isEnabled(), cases[i].canOpen) << cases[i].contentType;
        EXPECT_EQ(CanOpenFromCalendar(cases[i].contentType), cases[i].canOpen) << cases[i].contentType;
        // A disabled entry does nothing even when triggered.
        shown.OpenAction()->trigger();
        // The log grows over the whole loop, but the ids differ, so a hit can come from this entry
        // alone.
        EXPECT_EQ(log.opened.contains(ids[i]), cases[i].canOpen) << cases[i].contentType;
    }
    EXPECT_EQ(shown.CopyAction()->text(), QStringLiteral("Copy To Clipboard"));
    EXPECT_EQ(shown.DeleteAction()->text(), QStringLiteral("Delete Selected"));
    EXPECT_EQ(shown.OpenAction()->text(), QStringLiteral("Open File/Folder/URL"));
}

TEST_F(CalendarTest, CommandsActOnTheSelectedEntryNotTheGridsRow)
{
    const std::int32_t entry = Add(QStringLiteral("in the calendar"), At(kDay, 11, 0), ContentTypes::Link);
    const std::int32_t elsewhere = Add(QStringLiteral("current in the grid"), At(kDay.addDays(-30), 11, 0));
    TfrmCalendar& shown = Open();
    // The table's current row is an item 30 days earlier. A command that went by the current row
    // would report this item instead of the selected entry.
    table.SetCurrentRow(table.RowOfId(elsewhere));
    shown.SelectEntries({entry});
    shown.PreparePopup();

    // The callback records the deletion without touching the table, so the entry is still there
    // for the two commands after it.
    shown.DeleteAction()->trigger();
    shown.CopyAction()->trigger();
    shown.OpenAction()->trigger();
    EXPECT_EQ(log.deleted, QList<QList<std::int32_t>>{{entry}});
    EXPECT_EQ(log.copied, QList<std::int32_t>{entry});
    EXPECT_EQ(log.opened, QList<std::int32_t>{entry});
    EXPECT_EQ(table.Current()->ID, elsewhere);
}

TEST_F(CalendarTest, OpenTakesTheLinkTheMailOrTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A name a shell line would split and run.
    const QString textFile = folder.filePath(QStringLiteral("notes; rm -rf x $(id).cfg"));
    {
        // The inner block closes the file, which writes its contents out before the file is used.
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words\n");
    }
    const QString openable = folder.filePath(QStringLiteral("letter.txt"));
    {
        QFile file(openable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("dear reader\n");
    }

    struct Case {
        const char* name;
        QString caption;
        QString path;
        // Empty when the opener must not be asked for a URL.
        QUrl opened;
        QString openedAsText;
    };
    const Case cases[] = {
        {"www link in capitals", QStringLiteral("WWW.Example.com/Page"), {},
         QUrl(QStringLiteral("http://WWW.Example.com/Page")), {}},
        {"https link as written", QStringLiteral("HTTPS://example.org/A?b=1"), {},
         QUrl(QStringLiteral("HTTPS://example.org/A?b=1")), {}},
        {"ftp link", QStringLiteral("ftp://files.example.net/x"), {},
         QUrl(QStringLiteral("ftp://files.example.net/x")), {}},
        {"e-mail", QStringLiteral("someone@example.com"), {}, QUrl(QStringLiteral("mailto:someone@example.com")), {}},
        {"text file nothing opens", QStringLiteral("notes; rm -rf x $(id).cfg"), textFile, {}, textFile},
        {"file with an application", QStringLiteral("letter.txt"), openable, QUrl::fromLocalFile(openable), {}},
        {"nothing to open", QStringLiteral("just words"), {}, {}, {}},
    };
    for (const Case& c : cases) {
        FakeDesktopOpener opener;
        // The opener knows an application for the .txt file alone; the .cfg file has none and must
        // be opened as text.
        opener.pathsWithOpenCommand << openable;
        ClipboardItem item;
        item.Caption = c.caption;
        // The type is Link in all the cases, even for the files and the address, so the different
        // outcomes come from the caption and the path.
        item.ContentType = ContentTypes::Link;
        OpenCalendarItem(item, c.path, opener);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opener.opened.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(opener.opened.size(), 1) << c.name;
            EXPECT_EQ(opener.opened.first(), c.opened) << c.name;
        }
        // An empty expectation means an empty list, so a case that opened a URL must not open a
        // text as well.
        EXPECT_EQ(opener.openedAsText, c.openedAsText.isEmpty() ? QStringList() : QStringList{c.openedAsText})
            << c.name;
    }
    // The address keeps its own letters after the added scheme.
    FakeDesktopOpener opener;
    ClipboardItem link;
    link.Caption = QStringLiteral("WWW.Example.com/Page");
    OpenCalendarItem(link, {}, opener);
    ASSERT_EQ(opener.opened.size(), 1);
    const QString opened = opener.opened.first().toString();
    EXPECT_TRUE(opened.startsWith(QLatin1String("http://"))) << opened.toStdString();
    // The path is compared because QUrl turns the host to lower case but leaves the letters of the
    // path as they are.
    EXPECT_EQ(opener.opened.first().path(), QStringLiteral("/Page"));
}

TEST_F(CalendarTest, WwwLinkEntryOpensThroughTheCallbackWithHttp)
{
    const std::int32_t id = Add(QStringLiteral("WWW.Example.com/Page"), At(kDay, 16, 20), ContentTypes::Link);
    FakeDesktopOpener opener;
    // The form takes its callbacks when it is built, so this test makes its own instead of calling
    // Open(). The other callbacks still write to the log.
    TfrmCalendar::Callbacks callbacks = log.Callbacks();
    callbacks.openItem = [&](std::int32_t opened) { OpenCalendarItem(table.Row(table.RowOfId(opened)), {}, opener); };
    TfrmCalendar shown(table, &images, callbacks);
    shown.SetDay(kDay);
    shown.SelectEntries({id});
    shown.PreparePopup();
    ASSERT_TRUE(shown.OpenAction()->isEnabled());
    shown.OpenAction()->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("http://WWW.Example.com/Page")));
}

TEST_F(CalendarTest, ViewKeepsOneCalendarOverTheGridArea)
{
    // No day is set in this test, so the item is dated now to fall on the day the calendar starts
    // with.
    Add(QStringLiteral("today"), QDateTime::currentMSecsSinceEpoch());
    // The grid area: its first page is the grid the calendar stands in place of.
    QStackedWidget area;
    // The stacked widget becomes its parent and deletes it.
    auto* cards = new QWidget;
    area.addWidget(cards);
    area.resize(700, 500);
    CalendarView view(table, &images, &area, log.Callbacks());
    EXPECT_FALSE(view.IsShown());
    view.Show();
    ASSERT_TRUE(view.IsShown());
    TfrmCalendar* first = view.Calendar();
    // A second Show() keeps the existing form instead of building another.
    view.Show();
    EXPECT_EQ(view.Calendar(), first);
    EXPECT_EQ(first->parentWidget(), &area);
    EXPECT_EQ(first->geometry(), area.rect());
    EXPECT_EQ(first->Entries().size(), 1u);
    // A child widget counts as visible only once its window is shown, so the visibility checks
    // come after this.
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(cards->isVisible()) << "shown in place of the grid";
    area.resize(800, 400);
    QTRY_COMPARE(first->geometry(), area.rect());
    view.Free();
    EXPECT_FALSE(view.IsShown());
    EXPECT_TRUE(cards->isVisible()) << "the grid is back";
    view.Show();
    EXPECT_TRUE(view.IsShown());
    EXPECT_FALSE(cards->isVisible());
    // Closing the calendar frees it as well, and the grid comes back.
    view.Calendar()->close();
    // The form may be freed after close() has returned, hence the wait.
    QTRY_VERIFY(!view.IsShown());
    EXPECT_TRUE(cards->isVisible());
}

} // namespace
