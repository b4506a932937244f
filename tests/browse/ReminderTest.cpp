/*
 * Tests reminders on clipboard items, from setting one to being told about it. ReminderCommands
 * switches a row's reminder on or off and asks for the date, ReminderService watches the table for
 * dates that have been reached, and ReminderWindow lists what is due and offers to dismiss or
 * snooze it. They work on a shared ItemTable whose changes the harness's ItemStore saves, so
 * several checks read both the table and the file. Most tests use a clock they move by hand and
 * call the service's check themselves instead of waiting for its timer.
 */
#include "browse/BrowseTestSupport.h"
#include "browse/ItemModel.h"
#include "browse/calendar/ReminderCommands.h"
#include "browse/calendar/ReminderService.h"
#include "browse/calendar/ReminderTexts.h"
#include "browse/calendar/ReminderWindow.h"
#include "browse/calendar/TfrmReminder.h"
#include "common/AppFolders.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

const QDateTime kStart(QDate(2026, 3, 18), QTime(12, 0));

// The defaults give an item without a reminder; kZeroItemTime stands for a date that was never
// set.
ClipboardItem TextItem(const QString& caption, std::int32_t withReminder = 0, ItemTime reminderDate = kZeroItemTime)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = caption;
    item.LastUsed = kStart.toMSecsSinceEpoch();
    item.WithReminder = withReminder;
    item.ReminderDate = reminderDate;
    return item;
}

// The items under the IDs 1, 2, ... in their order.
std::vector<ClipboardItem> Numbered(std::vector<ClipboardItem> items)
{
    // IDs are one above the row index, so row 0 has ID 1. The second argument of the Reset calls
    // below is one above the highest ID in the table.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].ID = static_cast<std::int32_t>(i + 1);
    return items;
}

// Item times are milliseconds since the epoch, so a minute is 60000.
ItemTime At(const QDateTime& time)
{
    return time.toMSecsSinceEpoch();
}

// An item table saved to a store file in a temporary home, with a clock the test moves.
struct ReminderHarness {
    // The order of the members matters: the folders are built from the temporary home, and the
    // store from the table and the folders. Destruction runs backwards, so the directory is
    // removed last.
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    ItemStore store{table, folders.dataFolder};
    QDateTime now = kStart;

    // The temporary directory starts empty, so the data folder has to be made before anything is
    // saved.
    ReminderHarness() { QDir().mkpath(folders.dataFolder); }

    ReminderService::Clock Clock()
    {
        // The time is read at each call, so moving now takes effect at once. The function points
        // to this harness, which has to outlive whatever holds it; the tests therefore declare it
        // first.
        return [this] { return now; };
    }

    // Loads the file into a table of its own, so the answer shows what is on disk and not what the
    // test's table holds. A row past the end gives a default item.
    ClipboardItem Saved(int row) const
    {
        ItemTable reloaded;
        const StoreLoadResult result = LoadItemStore(reloaded, folders.dataFolder);
        EXPECT_EQ(result.status, StoreLoadStatus::Loaded) << result.error.toStdString();
        return row < reloaded.RowCount() ? reloaded.Row(row) : ClipboardItem{};
    }
};

// The reminder dialog replaced by a recorded answer.
struct FakeAsk {
    // No value stands for Cancel in the dialog.
    std::optional<QDateTime> answer;
    QList<QDateTime> asked;

    // The answer is read when the question is asked, so a test can change it between two toggles.
    ReminderCommands::AskWhen Function()
    {
        return [this](const QDateTime& initial) {
            asked.append(initial);
            return answer;
        };
    }
};

} // namespace

TEST(ReminderToggle, SetOffersNowPlusTenThenCancelsWithoutDialogAndOffersThePreviousDate)
{
    ReminderHarness h;
    h.table.Reset(Numbered({TextItem("a"), TextItem("b")}), 3);
    FakeAsk ask;
    ReminderCommands commands(h.table, ask.Function(), h.Clock());
    const QDateTime chosen = kStart.addSecs(90 * 60);
    ask.answer = chosen;

    // ToggleReminder returns the flag the row ends up with, or -1 when the row does not exist or
    // its item has gone.
    EXPECT_EQ(commands.ToggleReminder(1), kReminderOn);
    ASSERT_EQ(ask.asked.size(), 1);
    // The item has no earlier date, so the offer is now plus ten minutes, 12:10 here.
    EXPECT_EQ(ask.asked[0], kStart.addSecs(10 * 60));
    EXPECT_EQ(h.table.Row(1).WithReminder, kReminderOn);
    EXPECT_EQ(h.table.Row(1).ReminderDate, At(chosen));
    EXPECT_EQ(h.table.Row(0).WithReminder, 0);
    // Nothing is flushed between the toggle and this reload, so the change has to be on disk when
    // ToggleReminder returns.
    EXPECT_EQ(h.Saved(1).WithReminder, kReminderOn);
    EXPECT_EQ(h.Saved(1).ReminderDate, At(chosen));
    const QString hint = ReminderHint(h.table.Row(1), kStart, QLocale::c());
    EXPECT_TRUE(hint.endsWith(QStringLiteral(" (90.00 minute(s) remaining)"))) << hint.toStdString();

    // Cancelling asks nothing and keeps the date.
    EXPECT_EQ(commands.ToggleReminder(1), 0);
    EXPECT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(h.table.Row(1).WithReminder, 0);
    EXPECT_EQ(h.table.Row(1).ReminderDate, At(chosen));
    EXPECT_EQ(h.Saved(1).WithReminder, 0);
    EXPECT_EQ(ReminderHint(h.table.Row(1), kStart), QStringLiteral("No reminder for this item"));

    // Setting it again starts from the previous date.
    ask.answer = std::nullopt;
    EXPECT_EQ(commands.ToggleReminder(1), 0);
    ASSERT_EQ(ask.asked.size(), 2);
    EXPECT_EQ(ask.asked[1], chosen);
}

TEST(ReminderToggle, CancelInTheDialogLeavesNoReminderAndTheDateUnchanged)
{
    ReminderHarness h;
    const ItemTime previous = At(kStart.addDays(-2));
    // A stray value other than 4 counts as no reminder and is cleared as well.
    h.table.Reset(Numbered({TextItem("a", 0, previous), TextItem("b", 1, previous)}), 3);
    FakeAsk ask;
    ReminderCommands commands(h.table, ask.Function(), h.Clock());
    // Row 1 has flag 1, yet it is asked about just like row 0, and cancelling resets it to 0.
    for (int row : {0, 1}) {
        EXPECT_EQ(commands.ToggleReminder(row), 0);
        EXPECT_EQ(h.table.Row(row).WithReminder, 0);
        EXPECT_EQ(h.table.Row(row).ReminderDate, previous);
    }
    EXPECT_EQ(ask.asked.size(), 2);
    // With two rows, 2 is the first index past the end.
    EXPECT_EQ(commands.ToggleReminder(2), -1);
    EXPECT_EQ(commands.ToggleReminder(-1), -1);
}

TEST(ReminderToggle, AnItemDeletedWhileTheDialogIsOpenIsLeftAlone)
{
    ReminderHarness h;
    h.table.Reset(Numbered({TextItem("a"), TextItem("b")}), 3);
    // The answer arrives after the table has been refilled: row 0 still exists but now holds the
    // item with ID 9. The row index alone would put the reminder on the wrong item, so the command
    // has to notice that its own item has gone.
    ReminderCommands commands(h.table, [&h](const QDateTime& initial) -> std::optional<QDateTime> {
        ClipboardItem other = TextItem("c");
        other.ID = 9;
        h.table.Reset({other}, 10);
        return initial;
    }, h.Clock());
    EXPECT_EQ(commands.ToggleReminder(0), -1);
    ASSERT_EQ(h.table.RowCount(), 1);
    EXPECT_EQ(h.table.Row(0).WithReminder, 0);
}

TEST(ReminderToggle, TheDialogStartsAtTheGivenTimeAndAnswersOnlyOnOk)
{
    const QDateTime initial = kStart.addSecs(10 * 60);
    // The caller owns the dialog that CreateReminder returns.
    std::unique_ptr<TfrmReminder> dialog(TfrmReminder::CreateReminder(initial));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reminder"));
    EXPECT_EQ(dialog->deWhen->dateTime(), initial);
    // Today replaces the date and keeps the time of day.
    dialog->btnToday->click();
    EXPECT_EQ(dialog->deWhen->date(), QDate::currentDate());
    EXPECT_EQ(dialog->deWhen->time(), initial.time());
    // The dialog is not running, so the buttons just set its result and both can be tried on one
    // dialog.
    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(ReminderToggle, TheDialogShowsTheYearInFullInEveryLocale)
{
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale::c()}) {
        LocaleScope scope(locale);
        const QDateTime initial(QDate(2031, 5, 4), QTime(9, 30));
        std::unique_ptr<TfrmReminder> dialog(TfrmReminder::CreateReminder(initial));
        // Short date formats of some locales show two digits of the year, which would turn 2031
        // into 31.
        EXPECT_TRUE(dialog->deWhen->displayFormat().contains(QStringLiteral("yyyy"))) << locale.name().toStdString();
        EXPECT_TRUE(dialog->deWhen->text().contains(QStringLiteral("2031"))) << dialog->deWhen->text().toStdString();
        EXPECT_EQ(dialog->deWhen->dateTime(), initial) << locale.name().toStdString();
    }
}

TEST(ReminderToggle, TheCommandWorksOnOneDataRowOfTheTableViewOnly)
{
    struct Case {
        const char* name;
        bool tableView;
        int rows;
        bool groupRow;
        bool enabled;
    };
    // The first case meets all three conditions, and each of the others breaks exactly one of
    // them.
    const Case cases[] = {
        {"one row in the table view", true, 1, false, true},
        {"several rows", true, 2, false, false},
        {"no row", true, 0, false, false},
        {"a group row involved", true, 1, true, false},
        {"the card view", false, 1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReminderCommands::CanToggle(c.tableView, c.rows, c.groupRow), c.enabled) << c.name;
}

TEST(ReminderHint, ShowsTheDateAndTheMinutesEitherWayWithoutASign)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime midnight(QDate(2026, 3, 19), QTime(0, 0));
    struct Case {
        const char* name;
        QDateTime reminder;
        QString minutes;
    };
    // The minutes are the distance from 12:00 with two decimals: 90 seconds give 1.50, and 1234
    // minutes and 30 seconds give 1,234.50 with the locale's group separator. Midnight is twelve
    // hours away, which gives 720.00.
    const Case cases[] = {
        {"ahead", kStart.addSecs(5 * 60), QStringLiteral("5.00")},
        {"overdue", kStart.addSecs(-5 * 60), QStringLiteral("5.00")},
        {"seconds count", kStart.addSecs(-90), QStringLiteral("1.50")},
        {"thousands", kStart.addSecs(1234 * 60 + 30), QStringLiteral("1,234.50")},
        {"midnight", midnight, QStringLiteral("720.00")},
    };
    for (const Case& c : cases) {
        const QString hint = ReminderHint(TextItem("a", kReminderOn, At(c.reminder)), kStart, british);
        EXPECT_TRUE(hint.startsWith(british.toString(c.reminder.date(), QLocale::ShortFormat))) << c.name;
        EXPECT_TRUE(hint.endsWith(QStringLiteral(" (") + c.minutes + QStringLiteral(" minute(s) remaining)")))
            << c.name << ": " << hint.toStdString();
        // This can serve as a check for the sign because the British short date is written with
        // slashes.
        EXPECT_FALSE(hint.contains(QLatin1Char('-'))) << c.name;
    }
    // At midnight only the date shows.
    EXPECT_EQ(ReminderHint(TextItem("a", kReminderOn, At(midnight)), kStart, british),
              QStringLiteral("19/03/2026 (720.00 minute(s) remaining)"));
    const QString withTime = ReminderHint(TextItem("a", kReminderOn, At(kStart.addSecs(5 * 60))), kStart, british);
    EXPECT_TRUE(withTime.startsWith(QStringLiteral("18/03/2026 12:05:00"))) << withTime.toStdString();
}

TEST(ReminderHint, NoReminderWhenTheFlagIsOffOrTheDateWasNeverSet)
{
    const ItemTime date = At(kStart.addSecs(600));
    // Both conditions are needed: the flag has to equal kReminderOn, so 1 does not count, and the
    // date has to be set.
    for (const ClipboardItem& item : {TextItem("off", 0, date), TextItem("never set", kReminderOn),
                                      TextItem("other flag", 1, date)})
        EXPECT_EQ(ReminderHint(item, kStart), QStringLiteral("No reminder for this item")) << item.Caption.toStdString();
}

TEST(ReminderHint, TheReminderColumnGivesItAsTheCellHint)
{
    ItemTable table;
    // The model is given no clock, so the date lies a day after the current moment and just the
    // end of the hint is compared.
    table.Reset(Numbered({TextItem("none"), TextItem("set", kReminderOn, At(QDateTime::currentDateTime().addDays(1)))}), 3);
    ItemModel model(table, nullptr);
    const int column = static_cast<int>(ItemColumn::WithReminder);
    EXPECT_EQ(model.data(model.index(0, column), Qt::ToolTipRole).toString(),
              QStringLiteral("No reminder for this item"));
    EXPECT_TRUE(model.data(model.index(1, column), Qt::ToolTipRole).toString().endsWith(
        QStringLiteral("minute(s) remaining)")));
}

TEST(ReminderService, FiresAtTheDueTimeAndPlansTheNextCheck)
{
    ReminderHarness h;
    h.table.Reset(Numbered({TextItem("soon", kReminderOn, At(kStart.addSecs(30))),
                   TextItem("later", kReminderOn, At(kStart.addSecs(3600))),
                   TextItem("off", 0, At(kStart.addSecs(-60))), TextItem("never set", kReminderOn)}),
                  5);
    ReminderService service(h.table, h.Clock());
    QSignalSpy due(&service, &ReminderService::dueChanged);
    // Start makes a first check and sets the timer. The item whose flag is off must stay out
    // although its date has passed, and so must the one without a date.
    service.Start();
    EXPECT_TRUE(service.DueIds().isEmpty());
    EXPECT_EQ(due.count(), 0);
    ASSERT_TRUE(service.CheckTimer().isActive());
    // The soonest reminder is 30 seconds away, which is less than the longest wait, so it sets the
    // interval.
    EXPECT_EQ(service.CheckTimer().interval(), 30 * 1000);

    h.now = kStart.addSecs(30);
    // A date equal to now is already due. The check is called directly, because the test moved its
    // own clock and not the real one that drives the timer.
    service.Check();
    EXPECT_EQ(service.DueIds(), QList<std::int32_t>({1}));
    EXPECT_EQ(due.count(), 1);
    // Nothing is closer than the once-a-minute check now.
    EXPECT_EQ(service.CheckTimer().interval(), ReminderService::kLongestWaitMs);
    // A reported reminder is reported once.
    service.Check();
    EXPECT_EQ(due.count(), 1);

    // The machine slept past the second one: the next check finds it.
    h.now = kStart.addDays(1);
    service.Check();
    EXPECT_EQ(service.DueIds(), QList<std::int32_t>({1, 2}));

    // Cancelled in the grid meanwhile: it leaves the due list.
    h.table.Edit(0, [](ClipboardItem& item) { item.WithReminder = 0; });
    // The edit went straight to the table, past the service, and this check brings the due list
    // back in line with it.
    service.Check();
    EXPECT_EQ(service.DueIds(), QList<std::int32_t>({2}));
}

TEST(ReminderService, RemindersDueWhileTheProgramWasOffFireAtStartOldestFirst)
{
    ReminderHarness h;
    h.table.Reset(Numbered({TextItem("yesterday", kReminderOn, At(kStart.addDays(-1))),
                   TextItem("last week", kReminderOn, At(kStart.addDays(-7))), TextItem("plain")}),
                  4);
    ReminderService service(h.table, h.Clock());
    QSignalSpy due(&service, &ReminderService::dueChanged);
    service.Start();
    // The list is ordered by date, not by row or ID: ID 2 was due a week ago and ID 1 yesterday.
    // Both are announced with one signal.
    EXPECT_EQ(service.DueIds(), QList<std::int32_t>({2, 1}));
    EXPECT_EQ(due.count(), 1);
}

TEST(ReminderService, DismissClearsTheFlagAndSnoozeMovesTheDateBothSaved)
{
    ReminderHarness h;
    const ItemTime dueAt = At(kStart.addSecs(-60));
    h.table.Reset(Numbered({TextItem("a", kReminderOn, dueAt), TextItem("b", kReminderOn, dueAt),
                   TextItem("c", kReminderOn, dueAt)}),
                  4);
    ReminderService service(h.table, h.Clock());
    service.Start();
    ASSERT_EQ(service.DueIds().size(), 3);

    // Dismiss and Snooze take an ID, not a row, so this is the item in row 0.
    service.Dismiss(1);
    EXPECT_EQ(h.table.Row(0).WithReminder, 0);
    EXPECT_EQ(h.table.Row(0).ReminderDate, dueAt);
    EXPECT_EQ(h.Saved(0).WithReminder, 0);

    struct Case {
        int minutes;
        int expectedMinutes;
    };
    // Snoozing counts from now and not from the old date. Zero minutes are raised to one, so the
    // item does not come straight back.
    for (const Case c : {Case{10, 10}, Case{0, 1}}) {
        const int row = c.minutes == 10 ? 1 : 2;
        service.Snooze(h.table.Row(row).ID, c.minutes);
        EXPECT_EQ(h.table.Row(row).WithReminder, kReminderOn);
        EXPECT_EQ(h.table.Row(row).ReminderDate, At(h.now) + c.expectedMinutes * 60000LL);
        EXPECT_EQ(h.Saved(row).ReminderDate, At(h.now) + c.expectedMinutes * 60000LL);
    }
    EXPECT_TRUE(service.DueIds().isEmpty());
    // ID 3 comes first, at 12:01, so the next check is one minute away.
    EXPECT_EQ(service.CheckTimer().interval(), 60 * 1000);

    // The snoozed one comes back when its new time is reached.
    h.now = h.now.addSecs(10 * 60);
    service.Check();
    // At 12:10 both are due, ID 3 since 12:01 and ID 2 just now, so the older one leads.
    EXPECT_EQ(service.DueIds(), QList<std::int32_t>({3, 2}));
    service.DismissAll();
    EXPECT_TRUE(service.DueIds().isEmpty());
    EXPECT_EQ(h.Saved(1).WithReminder, 0);
    EXPECT_EQ(h.Saved(2).WithReminder, 0);
}

TEST(ReminderWindow, ShowsDueItemsWithNowAndHidesWhenDismissed)
{
    ReminderHarness h;
    h.table.Reset(Numbered({TextItem("call back", kReminderOn, At(kStart.addSecs(-60))), TextItem("plain")}), 3);
    ReminderService service(h.table, h.Clock());
    // The window is made before Start, so it is there when the first due items are announced.
    ReminderWindow window(service, h.table);
    EXPECT_FALSE(window.isVisible());
    service.Start();
    ASSERT_TRUE(window.isVisible());
    ASSERT_EQ(window.lvReminders->topLevelItemCount(), 1);
    EXPECT_EQ(window.lvReminders->topLevelItem(0)->text(0), QStringLiteral("call back"));
    EXPECT_EQ(window.lvReminders->topLevelItem(0)->text(1), QStringLiteral("Now"));

    // The test selects nothing, so the button has to work on the entry that the window offers by
    // itself.
    window.btnDismiss->click();
    EXPECT_EQ(h.table.Row(0).WithReminder, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.lvReminders->topLevelItemCount(), 0);
}

TEST(ReminderWindow, SnoozeUsesTheChosenTime)
{
    ReminderHarness h;
    // The date equals the starting time, which already counts as due.
    h.table.Reset(Numbered({TextItem("call back", kReminderOn, At(kStart))}), 2);
    ReminderService service(h.table, h.Clock());
    ReminderWindow window(service, h.table);
    service.Start();
    ASSERT_TRUE(window.isVisible());
    // The entries of the box follow the order of SnoozeMinutes, so the position of 15 in that list
    // is the index to choose.
    window.cbSnoozeTime->setCurrentIndex(static_cast<int>(ReminderWindow::SnoozeMinutes().indexOf(15)));
    window.btnSnooze->click();
    EXPECT_EQ(h.table.Row(0).WithReminder, kReminderOn);
    EXPECT_EQ(h.table.Row(0).ReminderDate, At(kStart.addSecs(15 * 60)));
    EXPECT_FALSE(window.isVisible());
}
