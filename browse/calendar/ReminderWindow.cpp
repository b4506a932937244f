/*
 * Lists the reminders that are due and passes the user's choice back to the reminder service. The
 * window keeps no list of its own: each dueChanged signal makes Fill rebuild the lines from the
 * service's due IDs and the table's captions, then show or hide the window. The buttons read item
 * IDs off the lines through ChosenIds and call the service, and the lines change when dueChanged
 * arrives again.
 */
#include "browse/calendar/ReminderWindow.h"

#include "browse/calendar/ReminderService.h"
#include "browse/calendar/ReminderTexts.h"
#include "common/Translation.h"
#include "store/ItemTable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString SnoozeText(int minutes)
{
    // The singular texts carry no number to fill in.
    const auto text = [](int count, const char* one, const char* many) {
        return count == 1 ? Translate(QString::fromLatin1(one)) : Translate(QString::fromLatin1(many)).arg(count);
    };
    // The largest unit is tried first, because whole days also divide by 60: 1440 gives "1 day"
    // rather than "24 hours". 120 falls through to "2 hours", and 90 to "90 minutes".
    if (minutes % (24 * 60) == 0)
        return text(minutes / (24 * 60), "1 day", "%1 days");
    if (minutes % 60 == 0)
        return text(minutes / 60, "1 hour", "%1 hours");
    return text(minutes, "1 minute", "%1 minutes");
}

} // namespace

const QList<int>& ReminderWindow::SnoozeMinutes()
{
    static const QList<int> minutes{1, 5, 10, 15, 30, 60, 120, 240, 24 * 60};
    return minutes;
}

ReminderWindow::ReminderWindow(ReminderService& service, const ItemTable& table, QWidget* parent)
    : QDialog(parent, Qt::Window)
    , m_service(service)
    , m_table(table)
{
    setObjectName(QStringLiteral("frmReminders"));
    setWindowTitle(Translate(QStringLiteral("Reminder")));
    auto* layout = new QVBoxLayout(this);
    lvReminders = new QTreeWidget(this);
    lvReminders->setObjectName(QStringLiteral("lvReminders"));
    lvReminders->setRootIsDecorated(false);
    lvReminders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvReminders->setHeaderLabels({Translate(QStringLiteral("Subject")), Translate(QStringLiteral("Due In"))});
    lvReminders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(lvReminders);

    auto* buttons = new QHBoxLayout;
    btnDismissAll = new QPushButton(Translate(QStringLiteral("Dismiss All")), this);
    btnDismiss = new QPushButton(Translate(QStringLiteral("Dismiss")), this);
    buttons->addWidget(btnDismissAll);
    buttons->addStretch();
    buttons->addWidget(btnDismiss);
    layout->addLayout(buttons);

    auto* snooze = new QHBoxLayout;
    snooze->addWidget(new QLabel(Translate(QStringLiteral("Click Snooze to be reminded again in:")), this));
    cbSnoozeTime = new QComboBox(this);
    for (const int minutes : SnoozeMinutes())
        cbSnoozeTime->addItem(SnoozeText(minutes), minutes);
    // 5 has to stay in SnoozeMinutes(). Without it indexOf gives -1, the box starts with nothing
    // chosen, and Snooze would pass 0 minutes.
    cbSnoozeTime->setCurrentIndex(static_cast<int>(SnoozeMinutes().indexOf(5)));
    btnSnooze = new QPushButton(Translate(QStringLiteral("Snooze")), this);
    snooze->addWidget(cbSnoozeTime, 1);
    snooze->addWidget(btnSnooze);
    layout->addLayout(snooze);
    resize(420, 260);

    connect(btnDismissAll, &QPushButton::clicked, this, [this] { m_service.DismissAll(); });
    // ChosenIds returns a list of plain IDs, so the loop stays valid even if a dueChanged signal
    // makes Fill delete the lines halfway through.
    connect(btnDismiss, &QPushButton::clicked, this, [this] {
        for (const std::int32_t id : ChosenIds())
            m_service.Dismiss(id);
    });
    connect(btnSnooze, &QPushButton::clicked, this, [this] {
        const int minutes = cbSnoozeTime->currentData().toInt();
        for (const std::int32_t id : ChosenIds())
            m_service.Snooze(id, minutes);
    });
    connect(&m_service, &ReminderService::dueChanged, this, &ReminderWindow::Fill);
}

void ReminderWindow::Fill()
{
    lvReminders->clear();
    for (const std::int32_t id : m_service.DueIds()) {
        const int row = m_table.RowOfId(id);
        // A due ID whose item has no row in the table gets no line.
        if (row < 0)
            continue;
        auto* line = new QTreeWidgetItem(lvReminders, {m_table.Row(row).Caption, ReminderDueText()});
        line->setData(0, Qt::UserRole, id);
    }
    if (lvReminders->topLevelItemCount() == 0) {
        hide();
        return;
    }
    // Clearing the tree dropped the selection, so the first line becomes current again.
    lvReminders->setCurrentItem(lvReminders->topLevelItem(0));
    // A window already in sight is refilled without being raised again.
    if (!isVisible()) {
        show();
        raise();
    }
}

QList<std::int32_t> ReminderWindow::ChosenIds() const
{
    QList<std::int32_t> ids;
    for (const QTreeWidgetItem* line : lvReminders->selectedItems())
        ids.append(line->data(0, Qt::UserRole).toInt());
    // With no line selected the buttons act on the first line; an empty list gives no IDs, and the
    // handlers then do nothing.
    if (ids.isEmpty() && lvReminders->topLevelItemCount() > 0)
        ids.append(lvReminders->topLevelItem(0)->data(0, Qt::UserRole).toInt());
    return ids;
}
