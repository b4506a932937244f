#include "app/fMain.h"
#include "browse/ResearchView.h"
#include "browse/calendar/ReminderService.h"
#include "browse/calendar/ReminderTexts.h"
#include "browse/calendar/ReminderWindow.h"
#include "browse/calendar/TfrmReminder.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "app/AppTestSupport.h"

namespace {

// A store of text items, each with the given reminder date (kZeroItemTime: none).
void WriteStore(const AppTestHome& test, const std::vector<std::pair<QString, ItemTime>>& items)
{
    ItemTable table;
    for (const auto& [caption, reminder] : items) {
        ClipboardItem item;
        item.Caption = caption;
        item.TheContent = caption;
        item.LastUsed = CurrentItemTime() - 60'000;
        item.ReminderDate = reminder;
        item.WithReminder = reminder == kZeroItemTime ? 0 : kReminderOn;
        table.Append(item);
    }
    ASSERT_TRUE(QDir().mkpath(test.DataFolder()));
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
}

std::unique_ptr<TfrmMain> OpenWindow(AppTestHome& test)
{
    auto window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), test.Services());
    EXPECT_TRUE(window->FormCreate());
    window->resize(1200, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

ClipboardItem SavedItem(const AppTestHome& test, int row)
{
    ItemTable reloaded;
    LoadItemStore(reloaded, test.DataFolder());
    return row < reloaded.RowCount() ? reloaded.Row(row) : ClipboardItem{};
}

} // namespace

TEST(ReminderWindowWiring, ARemindersDueWhileTheProgramWasOffShowsAtStartAndDismissIsSaved)
{
    AppTestHome test;
    WriteStore(test, {{QStringLiteral("pay the bill"), CurrentItemTime() - 3'600'000},
                      {QStringLiteral("next week"), CurrentItemTime() + 7 * 86'400'000LL},
                      {QStringLiteral("plain"), kZeroItemTime}});
    auto window = OpenWindow(test);
    ReminderWindow* reminders = window->RemindersWindow();
    ASSERT_NE(reminders, nullptr);
    ASSERT_TRUE(reminders->isVisible());
    ASSERT_EQ(reminders->lvReminders->topLevelItemCount(), 1);
    EXPECT_EQ(reminders->lvReminders->topLevelItem(0)->text(0), QStringLiteral("pay the bill"));
    EXPECT_EQ(reminders->lvReminders->topLevelItem(0)->text(1), QStringLiteral("Now"));

    reminders->btnDismiss->click();
    EXPECT_FALSE(reminders->isVisible());
    window->Store()->WaitForSaves();
    EXPECT_EQ(SavedItem(test, 0).WithReminder, 0);
    EXPECT_EQ(SavedItem(test, 1).WithReminder, kReminderOn);
}

TEST(ReminderWindowWiring, MenuEntryOnlyForOneRowOfTheTableView)
{
    AppTestHome test;
    WriteStore(test, {{QStringLiteral("one"), kZeroItemTime}, {QStringLiteral("two"), kZeroItemTime}});
    auto window = OpenWindow(test);
    QMenu* menu = window->Ui().pmItem;
    QAction* entry = window->Ui().SetCancelAReminder1;

    window->Browser().dxNavBar1DefaultClick(true);
    window->Browser().ShownView().FocusIndex(0);
    emit menu->aboutToShow();
    EXPECT_FALSE(entry->isEnabled()) << "the card view";

    window->Browser().dxNavBar1ResearchClick(true);
    ResearchView& view = window->Browser().Research();
    view.FocusIndex(0);
    emit menu->aboutToShow();
    EXPECT_TRUE(entry->isEnabled()) << "one row";

    view.Grid().selectAll();
    ASSERT_EQ(view.SelectedTableRows().size(), 2);
    emit menu->aboutToShow();
    EXPECT_FALSE(entry->isEnabled()) << "several rows";
}

TEST(ReminderWindowWiring, TheReminderCellSetsThroughTheDialogAndTheMenuEntryCancels)
{
    AppTestHome test;
    WriteStore(test, {{QStringLiteral("call back"), kZeroItemTime}});
    auto window = OpenWindow(test);
    window->Browser().dxNavBar1ResearchClick(true);
    ResearchView& view = window->Browser().Research();
    view.FocusIndex(0);
    const QDateTime inTwoDays = QDateTime::currentDateTime().addDays(2);
    const QDateTime chosenWhole(inTwoDays.date(), QTime(inTwoDays.time().hour(), inTwoDays.time().minute()));

    // The dialog is answered as soon as it is open.
    QDateTime offered;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmReminder*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        offered = dialog->deWhen->dateTime();
        dialog->deWhen->setDateTime(chosenWhole);
        dialog->btnOK->click();
    });
    answer.start(20);
    const QDateTime before = QDateTime::currentDateTime();
    emit window->Browser().reminderCellClicked(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ItemTableRef().Row(0).WithReminder == kReminderOn; }, 10000));
    // Offered: now plus ten minutes, to the minute the edit shows.
    EXPECT_GE(offered, before.addSecs(9 * 60));
    EXPECT_LE(offered, QDateTime::currentDateTime().addSecs(10 * 60));
    EXPECT_EQ(window->ItemTableRef().Row(0).ReminderDate, chosenWhole.toMSecsSinceEpoch());

    emit window->Ui().pmItem->aboutToShow();
    window->Ui().SetCancelAReminder1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ItemTableRef().Row(0).WithReminder == 0; }, 10000));
    EXPECT_EQ(window->ItemTableRef().Row(0).ReminderDate, chosenWhole.toMSecsSinceEpoch());
    window->Store()->WaitForSaves();
    EXPECT_EQ(SavedItem(test, 0).WithReminder, 0);
    EXPECT_EQ(SavedItem(test, 0).ReminderDate, chosenWhole.toMSecsSinceEpoch());
}
