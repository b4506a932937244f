#pragma once

#include "store/ItemTable.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// Watches every item whose reminder is on and reports it due once its ReminderDate is reached.
// Dismissing switches the reminder off, snoozing moves its date; both go through the item table,
// so the store saves them.
//
// The check runs at start, at the next due time and at least once a minute, each time against the
// wall clock: a reminder that fell due while the program was off or the machine slept is
// reported at start or within a minute of waking.
class ReminderService : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Without a clock the system's time is used.
    explicit ReminderService(ItemTable& table, Clock clock = {}, QObject* parent = nullptr);

    // The first check, then the timer.
    void Start();
    // Reports every reminder that is due and not yet reported; drops reported ones that were
    // cancelled or moved to the future meanwhile. Plans the next check.
    void Check();

    // IDs of the due items, in the order they fell due.
    const QList<std::int32_t>& DueIds() const { return m_due; }

    void Dismiss(std::int32_t id);
    void DismissAll();
    // The new date is now plus the snooze time (at least one minute).
    void Snooze(std::int32_t id, int minutes);

    // The timer of the next check; tests fire it themselves.
    QTimer& CheckTimer() { return m_timer; }

    // The longest wait between two checks.
    static constexpr int kLongestWaitMs = 60 * 1000;

signals:
    // The due list changed (new due items, or items dismissed, snoozed or cancelled).
    void dueChanged();

private:
    void PlanNextCheck();
    bool RemoveDue(std::int32_t id);

    ItemTable& m_table;
    Clock m_clock;
    QTimer m_timer;
    QList<std::int32_t> m_due;
    bool m_started = false;
};
