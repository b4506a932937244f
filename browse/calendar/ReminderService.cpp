#include "browse/calendar/ReminderService.h"

#include "browse/calendar/ReminderTexts.h"

#include <algorithm>

ReminderService::ReminderService(ItemTable& table, Clock clock, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderService::Check);
    // A reminder set, moved or cancelled in the grid counts from the next check, which comes as
    // soon as anything changed.
    auto changed = [this] {
        if (m_started)
            m_timer.start(0);
    };
    connect(&m_table, &ItemTable::rowChanged, this, changed);
    connect(&m_table, &ItemTable::rowRemoved, this, changed);
    connect(&m_table, &ItemTable::tableReset, this, changed);
}

void ReminderService::Start()
{
    m_started = true;
    Check();
}

void ReminderService::Check()
{
    const ItemTime now = m_clock().toMSecsSinceEpoch();
    bool changed = false;
    // Reported items that no longer are due leave the list.
    for (qsizetype i = m_due.size() - 1; i >= 0; --i) {
        const int row = m_table.RowOfId(m_due[i]);
        if (row < 0 || !HasReminder(m_table.Row(row)) || m_table.Row(row).ReminderDate > now) {
            m_due.removeAt(i);
            changed = true;
        }
    }
    std::vector<std::pair<ItemTime, std::int32_t>> fresh;
    for (const ClipboardItem& item : m_table.Rows()) {
        if (HasReminder(item) && item.ReminderDate <= now && !m_due.contains(item.ID))
            fresh.emplace_back(item.ReminderDate, item.ID);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const auto& entry : fresh)
        m_due.append(entry.second);
    if (!fresh.empty())
        changed = true;
    if (m_started)
        PlanNextCheck();
    if (changed)
        emit dueChanged();
}

void ReminderService::PlanNextCheck()
{
    const ItemTime now = m_clock().toMSecsSinceEpoch();
    ItemTime wait = kLongestWaitMs;
    for (const ClipboardItem& item : m_table.Rows()) {
        if (HasReminder(item) && item.ReminderDate > now)
            wait = std::min(wait, item.ReminderDate - now);
    }
    m_timer.start(static_cast<int>(wait));
}

bool ReminderService::RemoveDue(std::int32_t id)
{
    return m_due.removeOne(id);
}

void ReminderService::Dismiss(std::int32_t id)
{
    const int row = m_table.RowOfId(id);
    if (row >= 0 && m_table.Row(row).WithReminder != 0)
        m_table.Edit(row, [](ClipboardItem& item) { item.WithReminder = 0; });
    if (RemoveDue(id))
        emit dueChanged();
}

void ReminderService::DismissAll()
{
    const QList<std::int32_t> due = m_due;
    for (const std::int32_t id : due) {
        const int row = m_table.RowOfId(id);
        if (row >= 0 && m_table.Row(row).WithReminder != 0)
            m_table.Edit(row, [](ClipboardItem& item) { item.WithReminder = 0; });
    }
    m_due.clear();
    if (!due.isEmpty())
        emit dueChanged();
}

void ReminderService::Snooze(std::int32_t id, int minutes)
{
    const int row = m_table.RowOfId(id);
    if (row >= 0) {
        const ItemTime date = m_clock().toMSecsSinceEpoch() + static_cast<ItemTime>(std::max(1, minutes)) * 60000;
        m_table.Edit(row, [date](ClipboardItem& item) {
            item.ReminderDate = date;
            item.WithReminder = kReminderOn;
        });
    }
    if (RemoveDue(id))
        emit dueChanged();
    if (m_started)
        PlanNextCheck();
}
