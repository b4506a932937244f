#include "browse/calendar/ReminderCommands.h"

#include "browse/calendar/ReminderTexts.h"
#include "browse/calendar/TfrmReminder.h"

#include <QDateTimeEdit>
#include <QPointer>

ReminderCommands::ReminderCommands(ItemTable& table, AskWhen askWhen, Clock clock)
    : m_table(table)
    , m_askWhen(std::move(askWhen))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

int ReminderCommands::ToggleReminder(int tableRow)
{
    if (tableRow < 0 || tableRow >= m_table.RowCount())
        return -1;
    const ClipboardItem& item = m_table.Row(tableRow);
    const std::int32_t id = item.ID;
    if (item.WithReminder == kReminderOn) {
        m_table.Edit(tableRow, [](ClipboardItem& edited) { edited.WithReminder = 0; });
        return 0;
    }
    const QDateTime initial = item.ReminderDate != kZeroItemTime
        ? QDateTime::fromMSecsSinceEpoch(item.ReminderDate)
        : m_clock().addSecs(10 * 60);
    const std::optional<QDateTime> when = m_askWhen ? m_askWhen(initial) : std::nullopt;
    // The dialog runs its own event loop: the rows may have moved or the item may be gone.
    const int row = m_table.RowOfId(id);
    if (row < 0)
        return -1;
    if (when && when->isValid()) {
        const ItemTime date = when->toMSecsSinceEpoch();
        m_table.Edit(row, [date](ClipboardItem& edited) {
            edited.ReminderDate = date;
            edited.WithReminder = kReminderOn;
        });
        return kReminderOn;
    }
    if (m_table.Row(row).WithReminder != 0)
        m_table.Edit(row, [](ClipboardItem& edited) { edited.WithReminder = 0; });
    return 0;
}

bool ReminderCommands::CanToggle(bool tableViewShown, int selectedRows, bool groupRowInvolved)
{
    return tableViewShown && selectedRows == 1 && !groupRowInvolved;
}

std::optional<QDateTime> ReminderCommands::AskWithDialog(const QDateTime& initial, QWidget* parent)
{
    QPointer<TfrmReminder> dialog = TfrmReminder::CreateReminder(initial, parent);
    const int result = dialog->exec();
    std::optional<QDateTime> when;
    if (dialog && result == QDialog::Accepted)
        when = dialog->deWhen->dateTime();
    delete dialog.data();
    return when;
}
