#pragma once

#include "store/ItemTable.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

// Setting and cancelling an item's reminder from the grid.
class ReminderCommands {
public:
    // Asks when the reminder is due, starting from initial; nothing when the user cancelled.
    using AskWhen = std::function<std::optional<QDateTime>(const QDateTime& initial)>;
    using Clock = std::function<QDateTime()>;

    // Without a clock the system's time is used.
    ReminderCommands(ItemTable& table, AskWhen askWhen, Clock clock = {});

    // A set reminder is cancelled at once (its date kept); otherwise the date is asked, starting
    // from the previous date or now plus 10 minutes, and the reminder is set on OK. Returns the
    // item's new WithReminder, or -1 when the row is gone.
    int ToggleReminder(int tableRow);

    // "Set/Cancel A Reminder" acts on one data row of the table view only.
    static bool CanToggle(bool tableViewShown, int selectedRows, bool groupRowInvolved);

    // The reminder dialog, shown modally.
    static std::optional<QDateTime> AskWithDialog(const QDateTime& initial, QWidget* parent);

private:
    ItemTable& m_table;
    AskWhen m_askWhen;
    Clock m_clock;
};
