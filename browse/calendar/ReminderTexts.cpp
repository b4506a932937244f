#include "browse/calendar/ReminderTexts.h"

#include "common/Translation.h"

#include <cmath>

bool HasReminder(const ClipboardItem& item)
{
    return item.WithReminder == kReminderOn && item.ReminderDate != kZeroItemTime;
}

QString ReminderHint(const ClipboardItem& item, const QDateTime& now, const QLocale& locale)
{
    if (!HasReminder(item))
        return Translate(QStringLiteral("No reminder for this item"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(item.ReminderDate).toLocalTime();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(when.time(), QLocale::LongFormat);
    // Thousands separators are wanted even where the locale leaves them out by default.
    QLocale numbers(locale);
    numbers.setNumberOptions(QLocale::DefaultNumberOptions);
    const double minutes = std::abs(static_cast<double>(item.ReminderDate - now.toMSecsSinceEpoch())) / 60000.0;
    text += QStringLiteral(" (") + numbers.toString(minutes, 'f', 2) + QLatin1Char(' ')
        + Translate(QStringLiteral("minute(s) remaining")) + QLatin1Char(')');
    return text;
}

QString ReminderDueText()
{
    return Translate(QStringLiteral("Now"));
}
