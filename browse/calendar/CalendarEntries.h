#pragma once

#include "store/ItemTable.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

class DesktopOpener;

// One item as the day view shows it: a zero-length entry at its LastUsed time.
struct CalendarEntry {
    std::int32_t id = 0;
    ItemTime at = 0;
    int slot = 0; // the 5-minute row of the day it falls in
    QString caption;
    int contentType = 0;
};

inline constexpr int kSlotMinutes = 5;
inline constexpr int kSlotsPerDay = 24 * 60 / kSlotMinutes;

// The 5-minute row of the local day that a time falls in, or -1 when it is not on that day.
int SlotOnDay(ItemTime at, QDate day);

// The entries of every item last used on the local day, in time order (ties by ID).
std::vector<CalendarEntry> EntriesOnDay(const ItemTable& table, QDate day);

// Only files, folders, pictures and links can be opened from the day view.
bool CanOpenFromCalendar(int contentType);

// Opens the item as the day view's "Open File/Folder/URL" does. filePath is the item's file as it
// lies on disk (unpacked from its archive when needed), empty when it has none. A text file of a
// type nothing opens goes to the text editor as one argument; a caption that is an address opens
// as one ("www." gains "http://"); an e-mail address opens a new mail; else the file opens.
void OpenCalendarItem(const ClipboardItem& item, const QString& filePath, DesktopOpener& opener);
