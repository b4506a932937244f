#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;
class ItemTable;
class ReminderService;

// The window of due reminders: one line per item (its caption and the due text "Now"), with
// "Dismiss", "Dismiss All" and "Snooze". It shows itself when reminders fall due and hides when
// none is left.
class ReminderWindow : public QDialog {
    Q_OBJECT

public:
    ReminderWindow(ReminderService& service, const ItemTable& table, QWidget* parent = nullptr);

    // Snooze times offered, in minutes.
    static const QList<int>& SnoozeMinutes();

    QTreeWidget* lvReminders = nullptr;
    QPushButton* btnDismiss = nullptr;
    QPushButton* btnDismissAll = nullptr;
    QComboBox* cbSnoozeTime = nullptr;
    QPushButton* btnSnooze = nullptr;

private:
    void Fill();
    // The IDs of the chosen lines (the first line when none is chosen).
    QList<std::int32_t> ChosenIds() const;

    ReminderService& m_service;
    const ItemTable& m_table;
};
