#include "browse/GroupingModel.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/RelativeDates.h"
#include "browse/BrowseTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>

namespace {

ClipboardItem Item(const QString& caption, const QString& copiedFrom = QString(), ItemTime lastUsed = 0)
{
    return DatedItem(caption, copiedFrom, lastUsed, 1);
}

// The group rows once gathered changes are applied.
QStringList GroupTitles(GroupingModel& model)
{
    model.Flush();
    QStringList titles;
    for (int group = 0; group < model.rowCount(); ++group)
        titles << model.index(group, static_cast<int>(ItemColumn::Caption)).data().toString();
    return titles;
}

QStringList Captions(GroupingModel& model, const QModelIndex& parent = QModelIndex())
{
    model.Flush();
    QStringList captions;
    for (int row = 0; row < model.rowCount(parent); ++row)
        captions << model.index(row, static_cast<int>(ItemColumn::Caption), parent).data().toString();
    return captions;
}

struct Fixture {
    ItemTable table;
    ItemModel model{table, nullptr};
    ItemFilterProxy proxy{model};
    GroupingModel grouping{proxy};
};

} // namespace

TEST(GroupingModel, FlatModeMirrorsTheProxyLive)
{
    Fixture f;
    QAbstractItemModelTester tester(&f.grouping, QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.table.Append(Item(QStringLiteral("banana")));
    f.table.Append(Item(QStringLiteral("apple")));
    f.table.Append(Item(QStringLiteral("cherry")));
    EXPECT_EQ(Captions(f.grouping), (QStringList{"banana", "apple", "cherry"}));
    EXPECT_FALSE(f.grouping.IsGroupRow(f.grouping.index(0, 0)));
    EXPECT_EQ(f.grouping.TableRow(f.grouping.index(2, 0)), 2);

    const QPersistentModelIndex apple = f.grouping.index(1, static_cast<int>(ItemColumn::Caption));
    f.grouping.sort(static_cast<int>(ItemColumn::Caption), Qt::DescendingOrder);
    EXPECT_EQ(Captions(f.grouping), (QStringList{"cherry", "banana", "apple"}));
    EXPECT_EQ(apple.data().toString(), QStringLiteral("apple")) << "a selection follows its row through a sort";
    EXPECT_EQ(f.grouping.RecordIndex(apple), 2);

    QSignalSpy changes(&f.grouping, &QAbstractItemModel::dataChanged);
    f.table.Edit(1, [](ClipboardItem& item) { item.Notes = QStringLiteral("noted"); });
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().at(0).value<QModelIndex>().row(), apple.row());
    EXPECT_EQ(f.grouping.index(apple.row(), static_cast<int>(ItemColumn::Notes)).data().toString(),
              QStringLiteral("noted"));

    f.table.Delete(0);
    EXPECT_EQ(Captions(f.grouping), (QStringList{"cherry", "apple"}));
    f.proxy.SetSearch(QStringLiteral("app"));
    EXPECT_EQ(Captions(f.grouping), (QStringList{"apple"}));
    f.table.Reset({Item(QStringLiteral("apple pie")), Item(QStringLiteral("plum"))}, 10);
    EXPECT_EQ(Captions(f.grouping), (QStringList{"apple pie"}));
}

TEST(GroupingModel, GroupedModeFollowsAppendsEditsAndDeletes)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    Fixture f;
    f.table.Append(Item(QStringLiteral("a"), QStringLiteral("Terminal")));
    f.table.Append(Item(QStringLiteral("b"), QStringLiteral("Editor")));
    f.table.Append(Item(QStringLiteral("c"), QStringLiteral("Terminal")));
    QAbstractItemModelTester tester(&f.grouping, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(f.grouping.SetGroupColumn(ItemColumn::CopiedFrom));
    EXPECT_EQ(GroupTitles(f.grouping),
              (QStringList{"Copied From: Editor  (1 Items)", "Copied From: Terminal  (2 Items)"}));
    const QModelIndex terminal = f.grouping.index(1, 0);
    EXPECT_TRUE(f.grouping.IsGroupRow(terminal));
    EXPECT_EQ(Captions(f.grouping, terminal), (QStringList{"a", "c"}));
    EXPECT_EQ(f.grouping.TableRow(terminal), -1);
    const QPersistentModelIndex c = f.grouping.index(1, static_cast<int>(ItemColumn::Caption), terminal);
    EXPECT_EQ(f.grouping.RecordIndex(c), 2);
    EXPECT_EQ(f.grouping.TableRow(c), 2);

    // A new value makes its own group, in order, at once.
    f.table.Append(Item(QStringLiteral("d"), QStringLiteral("Browser")));
    EXPECT_EQ(f.grouping.rowCount(), 3);
    EXPECT_EQ(GroupTitles(f.grouping), (QStringList{"Copied From: Browser  (1 Items)", "Copied From: Editor  (1 Items)",
                                                    "Copied From: Terminal  (2 Items)"}));
    EXPECT_EQ(c.data().toString(), QStringLiteral("c"));

    // A changed value moves the item; the persistent index of another item stays with it.
    f.table.Edit(0, [](ClipboardItem& item) { item.CopiedFrom = QStringLiteral("Editor"); });
    EXPECT_EQ(GroupTitles(f.grouping), (QStringList{"Copied From: Browser  (1 Items)", "Copied From: Editor  (2 Items)",
                                                    "Copied From: Terminal  (1 Items)"}));
    EXPECT_EQ(Captions(f.grouping, f.grouping.index(1, 0)), (QStringList{"a", "b"}));
    EXPECT_EQ(c.data().toString(), QStringLiteral("c"));
    EXPECT_EQ(c.parent().row(), 2);

    // An emptied group goes.
    f.table.Delete(3);
    EXPECT_EQ(GroupTitles(f.grouping),
              (QStringList{"Copied From: Editor  (2 Items)", "Copied From: Terminal  (1 Items)"}));

    // The search narrows the groups.
    f.proxy.SetSearch(QStringLiteral("c"));
    f.grouping.Flush();
    EXPECT_EQ(GroupTitles(f.grouping), (QStringList{"Copied From: Terminal  (1 Items)"}));
    f.proxy.SetSearch(QString());
    f.grouping.Flush();

    // Many changes in a row are gathered and applied once the event loop runs.
    QCoreApplication::processEvents();
    for (int i = 0; i < 12; ++i)
        f.table.Append(Item(QStringLiteral("n%1").arg(i), QStringLiteral("Notepad")));
    EXPECT_EQ(f.grouping.rowCount(f.grouping.index(1, 0)), 1) << "the first one shows at once, the rest wait";
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grouping.rowCount(f.grouping.index(1, 0)), 12);
    EXPECT_EQ(GroupTitles(f.grouping), (QStringList{"Copied From: Editor  (2 Items)",
                                                    "Copied From: Notepad  (12 Items)",
                                                    "Copied From: Terminal  (1 Items)"}));
    EXPECT_EQ(c.data().toString(), QStringLiteral("c"));

    ASSERT_TRUE(f.grouping.SetGroupColumn(std::nullopt));
    EXPECT_EQ(f.grouping.rowCount(), f.table.RowCount());
    EXPECT_FALSE(f.grouping.SetGroupColumn(ItemColumn::ItemSize));
    EXPECT_FALSE(f.grouping.SetGroupColumn(ItemColumn::TimesUsed));
    EXPECT_FALSE(f.grouping.IsGrouped());
}

TEST(GroupingModel, GroupTitlesNameEachGroupsOwnValue)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        ItemColumn column;
        QStringList titles;
    };
    const Case cases[] = {
        {ItemColumn::Protected, {"Protected: No  (2 Items)", "Protected: Yes  (1 Items)"}},
        {ItemColumn::Favorite, {"Favorite: No  (1 Items)", "Favorite: Yes  (2 Items)"}},
        {ItemColumn::ContentType, {"Type: Text  (2 Items)", "Type: Link  (1 Items)"}},
        {ItemColumn::Group, {"Group: home  (1 Items)", "Group: Work  (2 Items)"}},
    };
    Fixture f;
    ClipboardItem first = Item(QStringLiteral("kept"));
    first.Protected = true;
    first.Group = QStringLiteral("Work");
    ClipboardItem second = Item(QStringLiteral("starred"));
    second.Favorite = true;
    second.Group = QStringLiteral("home");
    second.ContentType = ContentTypes::Link;
    ClipboardItem third = Item(QStringLiteral("both"));
    third.Favorite = true;
    third.Group = QStringLiteral("Work");
    f.table.Append(first);
    f.table.Append(second);
    f.table.Append(third);
    for (const Case& c : cases) {
        ASSERT_TRUE(f.grouping.SetGroupColumn(c.column));
        EXPECT_EQ(GroupTitles(f.grouping), c.titles) << static_cast<int>(c.column);
        // Every item sits under the group of its own value.
        for (int group = 0; group < f.grouping.rowCount(); ++group) {
            const QModelIndex parent = f.grouping.index(group, 0);
            const QVariant first_value = f.grouping.index(0, static_cast<int>(c.column), parent).data(ValueRole);
            for (int row = 0; row < f.grouping.rowCount(parent); ++row) {
                EXPECT_EQ(f.grouping.index(row, static_cast<int>(c.column), parent).data(ValueRole), first_value);
            }
        }
    }

    ClipboardItem many = Item(QStringLiteral("x"), QStringLiteral("Terminal"));
    std::vector<ClipboardItem> rows(1234, many);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].ID = static_cast<std::int32_t>(i + 1);
    f.table.Reset(rows, 2000);
    ASSERT_TRUE(f.grouping.SetGroupColumn(ItemColumn::CopiedFrom));
    EXPECT_EQ(GroupTitles(f.grouping), (QStringList{"Copied From: Terminal  (1,234 Items)"}));
}

TEST(GroupingModel, LastUsedGroupsRunNewestFirstAndMoveWithTheDay)
{
    LocaleScope british(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Fixture f;
    f.grouping.SetToday(kToday);
    f.table.Append(Item(QStringLiteral("old"), QString(), Noon(QDate(2024, 5, 1))));
    f.table.Append(Item(QStringLiteral("monday"), QString(), Noon(QDate(2026, 3, 16))));
    f.table.Append(Item(QStringLiteral("now"), QString(), Noon(kToday)));
    f.table.Append(Item(QStringLiteral("yesterday"), QString(), Noon(kToday.addDays(-1))));
    f.table.Append(Item(QStringLiteral("tomorrow"), QString(), Noon(kToday.addDays(1))));
    f.table.Append(Item(QStringLiteral("last week"), QString(), Noon(QDate(2026, 3, 10))));
    QAbstractItemModelTester tester(&f.grouping, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(f.grouping.SetGroupColumn(ItemColumn::LastUsed));
    EXPECT_EQ(GroupTitles(f.grouping),
              (QStringList{"Last Used: Today  (2 Items)", "Last Used: Yesterday  (1 Items)",
                           "Last Used: Monday  (1 Items)", "Last Used: Last Week  (1 Items)",
                           "Last Used: Older  (1 Items)"}));
    EXPECT_EQ(Captions(f.grouping, f.grouping.index(0, 0)), (QStringList{"now", "tomorrow"}))
        << "a time ahead of the clock counts as today";

    f.grouping.SetToday(kToday.addDays(1));
    EXPECT_EQ(GroupTitles(f.grouping),
              (QStringList{"Last Used: Today  (1 Items)", "Last Used: Yesterday  (1 Items)",
                           "Last Used: Tuesday  (1 Items)", "Last Used: Monday  (1 Items)",
                           "Last Used: Last Week  (1 Items)", "Last Used: Older  (1 Items)"}));
}

TEST(RelativeDates, GroupsCountBackFromToday)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QDate today;
        const QLocale* locale;
        QDate day;
        const char* group;
    };
    const QDate monday(2026, 3, 30);   // a week's first day in Britain
    const QDate saturday(2026, 3, 21); // Americans started this week on Sunday the 15th
    const Case cases[] = {
        {kToday, &british, QDate(2026, 3, 25), "Today"},
        {kToday, &british, kToday, "Today"},
        {kToday, &british, QDate(2026, 3, 17), "Yesterday"},
        {kToday, &british, QDate(2026, 3, 16), "Monday"},
        {kToday, &british, QDate(2026, 3, 15), "Last Week"},
        {kToday, &british, QDate(2026, 3, 9), "Last Week"},
        {kToday, &british, QDate(2026, 3, 8), "Two Weeks Ago"},
        {kToday, &british, QDate(2026, 3, 2), "Two Weeks Ago"}, // the first day of the week before last
        {kToday, &british, QDate(2026, 3, 1), "Three Weeks Ago"},
        {kToday, &british, QDate(2026, 2, 23), "Three Weeks Ago"},
        {kToday, &british, QDate(2026, 2, 22), "Last Month"},
        {kToday, &british, QDate(2026, 2, 1), "Last Month"},
        {kToday, &british, QDate(2026, 1, 31), "Earlier This Year"},
        {kToday, &british, QDate(2026, 1, 1), "Earlier This Year"},
        {kToday, &british, QDate(2025, 12, 31), "Older"},
        {monday, &british, QDate(2026, 3, 29), "Yesterday"},
        {monday, &british, QDate(2026, 3, 28), "Last Week"},
        {monday, &british, QDate(2026, 3, 22), "Two Weeks Ago"},
        {monday, &british, QDate(2026, 3, 16), "Two Weeks Ago"},
        {monday, &british, QDate(2026, 3, 15), "Three Weeks Ago"},
        {monday, &british, QDate(2026, 3, 9), "Three Weeks Ago"},
        {monday, &british, QDate(2026, 3, 8), "Earlier This Month"},
        {monday, &british, QDate(2026, 3, 1), "Earlier This Month"},
        {monday, &british, QDate(2026, 2, 28), "Last Month"},
        {saturday, &american, QDate(2026, 3, 19), "Thursday"},
        {saturday, &american, QDate(2026, 3, 15), "Sunday"},
        {saturday, &american, QDate(2026, 3, 14), "Last Week"},
        {saturday, &american, QDate(2026, 3, 1), "Two Weeks Ago"}, // a Sunday
        {saturday, &american, QDate(2026, 2, 28), "Three Weeks Ago"},
        {saturday, &british, QDate(2026, 3, 16), "Monday"},
        {saturday, &british, QDate(2026, 3, 15), "Last Week"},
        {QDate(2026, 1, 2), &british, QDate(2025, 12, 29), "Monday"},
        {QDate(2026, 1, 2), &british, QDate(2025, 12, 28), "Last Week"},
        {QDate(2026, 1, 2), &british, QDate(2025, 12, 1), "Last Month"},
        {QDate(2026, 1, 2), &british, QDate(2025, 11, 30), "Older"},
    };
    for (const Case& c : cases) {
        const RelativeDates dates(c.today, *c.locale);
        const int group = dates.GroupOf(Noon(c.day));
        EXPECT_EQ(dates.GroupName(group), QString::fromUtf8(c.group))
            << c.today.toString(Qt::ISODate).toStdString() << " " << c.day.toString(Qt::ISODate).toStdString();
        // The first and the last moment of the day fall in the same group.
        EXPECT_EQ(dates.GroupOf(StartOfDay(c.day)), group);
        EXPECT_EQ(dates.GroupOf(StartOfDay(c.day.addDays(1)) - 1), group);
    }

    // Going back in time never returns to a newer group.
    const RelativeDates dates(kToday, british);
    int previous = dates.GroupOf(Noon(kToday.addDays(3)));
    for (int back = -2; back < 800; ++back) {
        const int group = dates.GroupOf(Noon(kToday.addDays(-back)));
        EXPECT_GE(group, previous) << back;
        previous = group;
    }
}

TEST(RelativeDates, FilterPeriodsLieInThePast)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    QStringList names;
    for (const PastPeriod period : PastPeriods())
        names << PastPeriodName(period);
    EXPECT_EQ(names, (QStringList{"Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month",
                                  "This Year", "Last Year", "Older"}));

    struct Case {
        PastPeriod period;
        QDate inside;
        QDate outside;
    };
    const Case cases[] = {
        {PastPeriod::Today, kToday, kToday.addDays(-1)},
        {PastPeriod::Yesterday, QDate(2026, 3, 17), kToday},
        {PastPeriod::ThisWeek, QDate(2026, 3, 16), QDate(2026, 3, 15)},
        {PastPeriod::LastWeek, QDate(2026, 3, 9), QDate(2026, 3, 16)},
        {PastPeriod::LastWeek, QDate(2026, 3, 15), QDate(2026, 3, 8)},
        {PastPeriod::ThisMonth, QDate(2026, 3, 1), QDate(2026, 2, 28)},
        {PastPeriod::LastMonth, QDate(2026, 2, 1), QDate(2026, 3, 1)},
        {PastPeriod::ThisYear, QDate(2026, 1, 1), QDate(2025, 12, 31)},
        {PastPeriod::LastYear, QDate(2025, 1, 1), QDate(2026, 1, 1)},
        {PastPeriod::LastYear, QDate(2025, 12, 31), QDate(2024, 12, 31)},
        {PastPeriod::Older, QDate(2024, 12, 31), QDate(2025, 1, 1)},
    };
    for (const Case& c : cases) {
        const TimeSpan span = PastPeriodSpan(c.period, kToday, british);
        EXPECT_TRUE(span.Contains(Noon(c.inside))) << PastPeriodName(c.period).toStdString();
        EXPECT_FALSE(span.Contains(Noon(c.outside))) << PastPeriodName(c.period).toStdString();
    }
    const ItemTime tomorrow = StartOfDay(kToday.addDays(1));
    for (const PastPeriod period : PastPeriods()) {
        EXPECT_LT(PastPeriodSpan(period, kToday, british).from, tomorrow)
            << PastPeriodName(period).toStdString() << " must not start in the future";
    }
    EXPECT_TRUE(PastPeriodSpan(PastPeriod::Today, kToday, british).Contains(tomorrow + 3600'000));
}
