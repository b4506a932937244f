#include "browse/calendar/CalendarEntries.h"

#include "capture/TextCapture.h"
#include "common/FileUtils.h"
#include "platform/DesktopOpener.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

int SlotOnDay(ItemTime at, QDate day)
{
    // Local time of day rather than an offset from midnight, so days with a clock change
    // still put every entry at the hour it shows.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(at);
    if (local.date() != day)
        return -1;
    const QTime time = local.time();
    return (time.hour() * 60 + time.minute()) / kSlotMinutes;
}

std::vector<CalendarEntry> EntriesOnDay(const ItemTable& table, QDate day)
{
    std::vector<CalendarEntry> entries;
    if (!day.isValid())
        return entries;
    // A day is at most 25 hours long; a cheap bound check first spares the local-time
    // conversion for the many rows of other days.
    const ItemTime first = day.startOfDay().toMSecsSinceEpoch() - 3600'000;
    const ItemTime last = day.addDays(1).startOfDay().toMSecsSinceEpoch() + 3600'000;
    for (const ClipboardItem& item : table.Rows()) {
        if (item.LastUsed < first || item.LastUsed >= last)
            continue;
        const int slot = SlotOnDay(item.LastUsed, day);
        if (slot < 0)
            continue;
        entries.push_back({item.ID, item.LastUsed, slot, item.Caption, item.ContentType});
    }
    std::sort(entries.begin(), entries.end(), [](const CalendarEntry& a, const CalendarEntry& b) {
        return a.at != b.at ? a.at < b.at : a.id < b.id;
    });
    return entries;
}

bool CanOpenFromCalendar(int contentType)
{
    return contentType >= ContentTypes::File && contentType <= ContentTypes::Link;
}

namespace {

bool IsAddress(const QString& lowerCaption)
{
    for (const char* prefix : {"ftp://", "https://", "http://", "www."}) {
        if (lowerCaption.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

void OpenCalendarItem(const ClipboardItem& item, const QString& filePath, DesktopOpener& opener)
{
    if (!filePath.isEmpty() && IsTextFile(filePath) && !opener.HasOpenCommand(filePath)) {
        opener.OpenAsText(filePath);
        return;
    }
    const QString lower = item.Caption.toLower();
    if (IsAddress(lower)) {
        // A bare "www." address names no scheme; the browser needs one.
        const QString address = lower.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + item.Caption
                                                                          : item.Caption;
        opener.Open(QUrl(address));
    } else if (IsEmailAddress(item.Caption)) {
        opener.Open(QUrl(QStringLiteral("mailto:") + item.Caption));
    } else if (!filePath.isEmpty()) {
        opener.Open(QUrl::fromLocalFile(filePath));
    }
}
