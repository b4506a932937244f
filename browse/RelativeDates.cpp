/*
 * Turns local calendar days into time boundaries for the Last Used groups and the Last Used
 * filter. The RelativeDates constructor lists the group starts newest first, and GroupOf walks
 * that list to the first start a time reaches. PastPeriodSpan works out a from/until pair for one
 * period instead. Both use WeekStartOf and StartOfDay, so for the same day and locale they agree
 * on where weeks and days begin.
 */
#include "browse/RelativeDates.h"

#include "common/Translation.h"

#include <QDateTime>

namespace {

// Steps back to the nearest first day of the week, the day itself included. With Sunday first (7)
// and a Wednesday (3), (3 - 7 + 7) % 7 gives 3 days back. Adding 7 keeps the remainder from going
// negative.
QDate WeekStartOf(QDate day, const QLocale& locale)
{
    const int first = static_cast<int>(locale.firstDayOfWeek());
    const int back = (day.dayOfWeek() - first + 7) % 7;
    return day.addDays(-back);
}

} // namespace

ItemTime StartOfDay(QDate day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

RelativeDates::RelativeDates(QDate today, const QLocale& locale)
    : m_today(today)
    , m_weekStart(WeekStartOf(today, locale))
    , m_locale(locale)
{
    // Each group starts on a day; one that would not start before the previous one is empty
    // (yesterday may already lie in last week, three weeks ago in last month) and is left out.
    QDate last;
    auto add = [this, &last](QDate start, int group) {
        if (last.isValid() && start >= last)
            return;
        m_starts.emplace_back(StartOfDay(start), group);
        last = start;
    };
    add(today, DateGroups::Today);
    add(today.addDays(-1), DateGroups::Yesterday);
    for (int back = DateGroups::FirstWeekday; back <= DateGroups::LastWeekday; ++back) {
        const QDate day = today.addDays(-back);
        // With weeks from Monday and today a Thursday, Tuesday (2) and Monday (3) get groups, and
        // Sunday (4) ends the loop.
        if (day < m_weekStart)
            break;
        add(day, back);
    }
    add(m_weekStart.addDays(-7), DateGroups::LastWeek);
    add(m_weekStart.addDays(-14), DateGroups::TwoWeeksAgo);
    add(m_weekStart.addDays(-21), DateGroups::ThreeWeeksAgo);
    const QDate monthStart(today.year(), today.month(), 1);
    // On the 10th with the week starting on the 8th, last week already starts on the 1st, so this
    // group is left out.
    add(monthStart, DateGroups::EarlierThisMonth);
    add(monthStart.addMonths(-1), DateGroups::LastMonth);
    // Left out in January and February, when last month starts on or before 1 January.
    add(QDate(today.year(), 1, 1), DateGroups::EarlierThisYear);
    // The lowest possible start takes whatever the other groups did not, so a time always finds a
    // group.
    m_starts.emplace_back(std::numeric_limits<ItemTime>::min(), DateGroups::Older);
}

int RelativeDates::GroupOf(ItemTime time) const
{
    for (const auto& [start, group] : m_starts) {
        if (time >= start)
            return group;
    }
    return DateGroups::Older;
}

QString RelativeDates::GroupName(int group) const
{
    switch (group) {
    case DateGroups::Today: return Translate(QStringLiteral("Today"));
    case DateGroups::Yesterday: return Translate(QStringLiteral("Yesterday"));
    case DateGroups::LastWeek: return Translate(QStringLiteral("Last Week"));
    case DateGroups::TwoWeeksAgo: return Translate(QStringLiteral("Two Weeks Ago"));
    case DateGroups::ThreeWeeksAgo: return Translate(QStringLiteral("Three Weeks Ago"));
    case DateGroups::EarlierThisMonth: return Translate(QStringLiteral("Earlier This Month"));
    case DateGroups::LastMonth: return Translate(QStringLiteral("Last Month"));
    case DateGroups::EarlierThisYear: return Translate(QStringLiteral("Earlier This Year"));
    case DateGroups::Older: return Translate(QStringLiteral("Older"));
    default: break;
    }
    // The group number is the number of days back: seen from a Friday, group 2 is Wednesday.
    if (group >= DateGroups::FirstWeekday && group <= DateGroups::LastWeekday)
        return m_locale.dayName(m_today.addDays(-group).dayOfWeek());
    return QString();
}

QList<PastPeriod> PastPeriods()
{
    return {PastPeriod::Today,     PastPeriod::Yesterday, PastPeriod::ThisWeek,
            PastPeriod::LastWeek,  PastPeriod::ThisMonth, PastPeriod::LastMonth,
            PastPeriod::ThisYear,  PastPeriod::LastYear,  PastPeriod::Older};
}

QString PastPeriodName(PastPeriod period)
{
    switch (period) {
    case PastPeriod::Today: return Translate(QStringLiteral("Today"));
    case PastPeriod::Yesterday: return Translate(QStringLiteral("Yesterday"));
    case PastPeriod::ThisWeek: return Translate(QStringLiteral("This Week"));
    case PastPeriod::LastWeek: return Translate(QStringLiteral("Last Week"));
    case PastPeriod::ThisMonth: return Translate(QStringLiteral("This Month"));
    case PastPeriod::LastMonth: return Translate(QStringLiteral("Last Month"));
    case PastPeriod::ThisYear: return Translate(QStringLiteral("This Year"));
    case PastPeriod::LastYear: return Translate(QStringLiteral("Last Year"));
    case PastPeriod::Older: return Translate(QStringLiteral("Older"));
    }
    return QString();
}

// Unlike the groups, periods may overlap: yesterday can also lie in this week and this month. A
// bound left unset keeps TimeSpan's default, the lowest or highest time.
TimeSpan PastPeriodSpan(PastPeriod period, QDate today, const QLocale& locale)
{
    const QDate weekStart = WeekStartOf(today, locale);
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate yearStart(today.year(), 1, 1);
    TimeSpan span;
    switch (period) {
    case PastPeriod::Today:
        span.from = StartOfDay(today);
        break;
    case PastPeriod::Yesterday:
        span.from = StartOfDay(today.addDays(-1));
        span.until = StartOfDay(today);
        break;
    case PastPeriod::ThisWeek:
        span.from = StartOfDay(weekStart);
        break;
    case PastPeriod::LastWeek:
        span.from = StartOfDay(weekStart.addDays(-7));
        span.until = StartOfDay(weekStart);
        break;
    case PastPeriod::ThisMonth:
        span.from = StartOfDay(monthStart);
        break;
    case PastPeriod::LastMonth:
        span.from = StartOfDay(monthStart.addMonths(-1));
        span.until = StartOfDay(monthStart);
        break;
    case PastPeriod::ThisYear:
        span.from = StartOfDay(yearStart);
        break;
    case PastPeriod::LastYear:
        span.from = StartOfDay(yearStart.addYears(-1));
        span.until = StartOfDay(yearStart);
        break;
    case PastPeriod::Older:
        // Ends where last year begins, so no time falls between the two: seen from 2025, that is 1
        // January 2024.
        span.until = StartOfDay(yearStart.addYears(-1));
        break;
    }
    return span;
}
