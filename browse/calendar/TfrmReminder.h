#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QPushButton;

// Asks when an item's reminder is due: "When:" with a date-time edit and "Now" and "Today".
class TfrmReminder : public QDialog {
    Q_OBJECT

public:
    explicit TfrmReminder(QWidget* parent = nullptr);

    // The dialog, translated, with the edit set to aWhen; the caller shows it and owns it.
    static TfrmReminder* CreateReminder(const QDateTime& aWhen, QWidget* parent = nullptr);

    QDateTimeEdit* deWhen = nullptr;
    QPushButton* btnNow = nullptr;
    QPushButton* btnToday = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
