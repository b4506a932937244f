#pragma once

#include "store/ItemTable.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <limits>
#include <utility>
#include <vector>

// The Last Used groups of the table view, newest first. Values 2 to 6 stand for a weekday earlier
// this week and count the days back from today.
namespace DateGroups {
inline constexpr int Today = 0;
inline constexpr int Yesterday = 1;
inline constexpr int FirstWeekday = 2;
inline constexpr int LastWeekday = 6;
inline constexpr int LastWeek = 7;
inline constexpr int TwoWeeksAgo = 8;
inline constexpr int ThreeWeeksAgo = 9;
inline constexpr int EarlierThisMonth = 10;
inline constexpr int LastMonth = 11;
inline constexpr int EarlierThisYear = 12;
inline constexpr int Older = 13;
} // namespace DateGroups

// Sorts times into the Last Used groups as seen from one local day. The day boundaries are
// worked out once, so sorting a time is a few comparisons and no calendar arithmetic.
class RelativeDates {
public:
    // Weeks start on the locale's first day of the week.
    explicit RelativeDates(QDate today, const QLocale& locale = QLocale());

    QDate Today() const { return m_today; }
    QDate WeekStart() const { return m_weekStart; }

    // The group of a time; a time after today counts as today.
    int GroupOf(ItemTime time) const;
    // "Today", "Yesterday", a weekday name, "Last Week", ... in the user's language.
    QString GroupName(int group) const;

private:
    QDate m_today;
    QDate m_weekStart;
    QLocale m_locale;
    // Where each group starts, newest first; a time belongs to the first group it reaches.
    std::vector<std::pair<ItemTime, int>> m_starts;
};

// The first moment of a local day as an item time.
ItemTime StartOfDay(QDate day);

// The choices of the Last Used filter. Every one lies in the past (today being the newest), so
// the filter never offers a period still to come.
enum class PastPeriod { Today, Yesterday, ThisWeek, LastWeek, ThisMonth, LastMonth, ThisYear, LastYear, Older };

// The periods in the order the filter lists them.
QList<PastPeriod> PastPeriods();
QString PastPeriodName(PastPeriod period);

// The stretch of time a period covers: from included, until excluded.
struct TimeSpan {
    ItemTime from = std::numeric_limits<ItemTime>::min();
    ItemTime until = std::numeric_limits<ItemTime>::max();

    bool Contains(ItemTime time) const { return time >= from && time < until; }
};

// The span of a period seen from today. Periods that reach today run on without end, so an item
// stamped a little ahead (another machine's clock) still counts as today.
TimeSpan PastPeriodSpan(PastPeriod period, QDate today, const QLocale& locale = QLocale());
