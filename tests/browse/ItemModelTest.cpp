/*
 * Exercises the path from ItemTable through ItemModel to ItemFilterProxy. The table owns the rows
 * and announces changes, the model turns them into cells and Qt signals, and the proxy searches
 * and sorts on top. Tests change the table directly and then read the model or proxy, so a missed
 * signal shows up as a stale answer. MatchesSearch, the rule for the search text, is also tested
 * by itself.
 */
#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QPixmap>
#include <QSignalSpy>

namespace {

// The content is the caption plus a line break, so a caption is also the first line of its
// content. LastUsed is in milliseconds since the epoch.
ClipboardItem Item(const QString& caption, ItemTime lastUsed = 1'700'000'000'000LL)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = caption + QStringLiteral("\r\n");
    item.LastUsed = lastUsed;
    item.ItemSize = 1234.5;
    return item;
}

QVariant Cell(const ItemModel& model, int row, ItemColumn column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, static_cast<int>(column)), role);
}

} // namespace

TEST(ItemModel, FollowsTheTableLiveAndPassesTheTester)
{
    ItemTable table;
    TypeImageList pictures;
    ItemModel model(table, &pictures);
    // The tester listens to the model's signals from here on and aborts the run at the first
    // breach of Qt's model rules, so it has to exist before the first row is added.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    table.Append(Item(QStringLiteral("first")));
    table.Append(Item(QStringLiteral("second")));
    table.Append(Item(QStringLiteral("third")));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(model, 1, ItemColumn::Caption).toString(), QStringLiteral("second"));
    EXPECT_EQ(Cell(model, 2, ItemColumn::Caption, IdRole).toInt(), table.Row(2).ID);

    table.Edit(1, [](ClipboardItem& item) { item.TimesUsed = 5; });
    EXPECT_EQ(Cell(model, 1, ItemColumn::TimesUsed).toLongLong(), 5);
    ASSERT_FALSE(changes.isEmpty());
    // The first argument of dataChanged is the top-left index of the changed range.
    EXPECT_EQ(changes.last().at(0).value<QModelIndex>().row(), 1) << "only the edited row";

    table.Delete(0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Cell(model, 0, ItemColumn::Caption).toString(), QStringLiteral("second"));
    // Rows must come and go through insert and remove signals, since a reset makes views drop
    // their selection and current row.
    EXPECT_EQ(resets.size(), 0) << "no reset for a single change";

    table.Reset({Item(QStringLiteral("only"))}, 10);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(resets.size(), 1);
}

TEST(ItemModel, DisplayTextsAndPictures)
{
    ItemTable table;
    TypeImageList pictures;
    ItemModel model(table, &pictures);
    ClipboardItem item = Item(QStringLiteral("shown"));
    item.ContentType = ContentTypes::Link;
    item.Favorite = true;
    // Built in local time, so the expected texts hold in any time zone. Day 4, month 3, hour 5 and
    // minute 6 all differ, so a swapped field cannot pass unnoticed.
    item.LastUsed = QDateTime(QDate(2026, 3, 4), QTime(5, 6)).toMSecsSinceEpoch();
    table.Append(item);

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Cell(model, 0, ItemColumn::ItemSize).toString(), QStringLiteral("1,234.50"));
    EXPECT_EQ(Cell(model, 0, ItemColumn::LastUsed).toString(), QStringLiteral("04/03/2026 05:06"));
    // In these patterns mm is the month and nn the minutes, whereas Qt's own formats use MM and
    // mm. Handed to Qt unchanged, "yyyy-mm-dd" would put the minutes in the middle: 2026-06-04.
    model.SetDateTimePattern(QStringLiteral("yyyy-mm-dd"), QStringLiteral("h:nn ampm"));
    EXPECT_EQ(Cell(model, 0, ItemColumn::LastUsed).toString(), QStringLiteral("2026-03-04 5:06 AM"));
    model.SetDateTimePattern(QStringLiteral("mm/dd/yyyy"), QStringLiteral("hh:nn"));
    EXPECT_EQ(Cell(model, 0, ItemColumn::LastUsed).toString(), QStringLiteral("03/04/2026 05:06"));

    const QPixmap picture = Cell(model, 0, ItemColumn::TheImage, Qt::DecorationRole).value<QPixmap>();
    // A pixmap may hold its pixels in another format than the source image, and QImage counts
    // images of different formats as unequal, so the expected one is converted first.
    EXPECT_EQ(picture.toImage(), pictures.Image(ContentTypes::Link).convertToFormat(picture.toImage().format()));
    EXPECT_FALSE(Cell(model, 0, ItemColumn::Favorite, Qt::DecorationRole).isNull());
    EXPECT_TRUE(Cell(model, 0, ItemColumn::Protected, Qt::DecorationRole).isNull());
    // Sorting needs the raw time: as text, "04/03/2026" would come before "05/01/2025".
    EXPECT_EQ(Cell(model, 0, ItemColumn::LastUsed, SortRole).toLongLong(), item.LastUsed);
}

TEST(ItemModel, OnlyGroupAndNotesAreEditable)
{
    ItemTable table;
    ItemModel model(table, nullptr);
    table.Append(Item(QStringLiteral("edit me")));
    QSignalSpy posts(&table, &ItemTable::afterPost);
    // Flags and setData are checked together for each column, so a cell that offers an editor also
    // accepts the result, and the others refuse a write made past the flags.
    for (int column = 0; column < kItemColumnCount; ++column) {
        const auto which = static_cast<ItemColumn>(column);
        const bool editable = which == ItemColumn::Group || which == ItemColumn::Notes;
        EXPECT_EQ(model.flags(model.index(0, column)).testFlag(Qt::ItemIsEditable), editable) << column;
        EXPECT_EQ(model.setData(model.index(0, column), QStringLiteral("x")), editable) << column;
    }
    // One post for Group and one for Notes; the refused writes must not post anything.
    EXPECT_EQ(posts.size(), 2);
    // A group that is too long is cut to kGroupMaxLength and still counts as accepted.
    EXPECT_TRUE(model.setData(model.index(0, static_cast<int>(ItemColumn::Group)), QString(80, u'g')));
    EXPECT_EQ(table.Row(0).Group.size(), kGroupMaxLength);
    EXPECT_EQ(table.Row(0).Notes, QStringLiteral("x"));
}

TEST(ItemSearch, MatchesFourFieldsOnlyWithoutRegardToCase)
{
    ClipboardItem item;
    item.Caption = QStringLiteral("Quarterly numbers");
    item.TheContent = QStringLiteral("Quarterly numbers\r\nsecret abc line\r\n");
    item.ApplicationName = QStringLiteral("libreoffice");
    item.CopiedFrom = QStringLiteral("Budget.ods - LibreOffice Calc");
    item.Notes = QStringLiteral("for Ann");
    struct Case {
        const char* text;
        bool matches;
    };
    // "abc" stands only in the content, which is not searched. "%" matches any run of characters
    // but keeps the order, so "qua%num" finds "Quarterly numbers" and "num%qua" does not. Blanks
    // count too: two after "Quarterly" find nothing.
    const Case cases[] = {
        {"NUMBERS", true},    {"office", true},   {"budget.ODS", true}, {"ann", true},
        {"abc", false},       {"qua%num", true},  {"num%qua", false},   {"%", true},
        {"", true},           {"Quarterly  ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesSearch(item, QString::fromUtf8(c.text)), c.matches) << c.text;
}

TEST(ItemSearch, ProxyFiltersAndSortsFromTheTable)
{
    ItemTable table;
    ItemModel model(table, nullptr);
    ItemFilterProxy proxy(model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The times 3, 1 and 2 are milliseconds within the same minute, so their display texts are
    // equal and just the raw values can put them in order.
    table.Append(Item(QStringLiteral("banana"), 3));
    table.Append(Item(QStringLiteral("apple"), 1));
    table.Append(Item(QStringLiteral("cherry"), 2));
    proxy.sort(static_cast<int>(ItemColumn::LastUsed), Qt::DescendingOrder);
    // Newest first gives banana, cherry, apple, which are table rows 0, 2 and 1.
    EXPECT_EQ(proxy.TableRow(0), 0);
    EXPECT_EQ(proxy.TableRow(1), 2);
    EXPECT_EQ(proxy.ProxyRow(1), 2);
    proxy.SetSearch(QStringLiteral("AN"));
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.TableRow(0), 0);
    table.Append(Item(QStringLiteral("mango"), 9));
    EXPECT_EQ(proxy.rowCount(), 2) << "a capture that matches shows at once";
    // "mango" is table row 3 and has the latest time, so it goes in ahead of "banana" without
    // another call to sort.
    EXPECT_EQ(proxy.TableRow(0), 3);
    proxy.SetSearch(QString());
    EXPECT_EQ(proxy.rowCount(), 4);
}
