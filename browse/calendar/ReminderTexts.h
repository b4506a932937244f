#pragma once

#include "store/ItemTable.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The value of WithReminder that switches an item's reminder on; 0 is none.
inline constexpr int kReminderOn = 4;

// Whether the item carries a reminder that will (or did) fall due.
bool HasReminder(const ClipboardItem& item);

// The hint of the "Reminder" cell: "No reminder for this item", or the reminder's date-time
// (time left out at midnight) and the minutes between now and then, never negative.
QString ReminderHint(const ClipboardItem& item, const QDateTime& now, const QLocale& locale = QLocale());

// The text a fired reminder shows as its due time.
QString ReminderDueText();
