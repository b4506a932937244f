/*
 * Checks the item table from the outside: each test fills an ItemTable, changes it through its own
 * methods, then compares rows, IDs, the current row and the signals sent. Row numbers shift when
 * rows are deleted while IDs stay with their items, so the two are checked apart. FindByContent
 * reports a hit by moving the current row, which is why the tests read CurrentRow() after a
 * search. The later tests cover state that must keep step with the rows: captions sharing
 * characters with their content, the kept content lengths and the total size.
 */
#include "store/ItemTable.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(ItemTable, AppendGivesIncreasingIdsAndMakesTheRowCurrent)
{
    ItemTable table;
    QSignalSpy posted(&table, &ItemTable::afterPost);
    EXPECT_EQ(table.CurrentRow(), -1);
    EXPECT_EQ(table.Append(TextItem(QStringLiteral("a"))), 0);
    EXPECT_EQ(table.Append(TextItem(QStringLiteral("b"))), 1);
    // Append returned the row, counted from 0, while IDs count from 1, so row 0 holds ID 1.
    EXPECT_EQ(table.Row(0).ID, 1);
    EXPECT_EQ(table.Row(1).ID, 2);
    EXPECT_EQ(table.CurrentRow(), 1);
    EXPECT_EQ(posted.count(), 2);

    table.Edit(0, [](ClipboardItem& item) {
        item.ID = 99; // the key cannot be changed by an edit
        item.TimesUsed = 5;
    });
    EXPECT_EQ(table.Row(0).ID, 1);
    EXPECT_EQ(table.Row(0).TimesUsed, 5);
    // Edit posts once, as each Append did: two appends and one edit make three signals.
    EXPECT_EQ(posted.count(), 3);
}

TEST(ItemTable, DeleteKeepsIdsAndMovesTheCurrentRow)
{
    ItemTable table;
    for (const char* text : {"a", "b", "c"})
        table.Append(TextItem(QString::fromLatin1(text)));
    QSignalSpy deleted(&table, &ItemTable::afterDelete);
    table.SetCurrentRow(1);
    table.Delete(1);
    EXPECT_EQ(deleted.count(), 1);
    ASSERT_EQ(table.RowCount(), 2);
    // Deleting the current row leaves the number 1 in place, and "c" has moved up into it. The
    // next Delete(1) removes the last row, so the current row has to step back to 0, which is "a".
    EXPECT_EQ(table.Current()->TheContent, QStringLiteral("c"));
    table.Delete(1);
    EXPECT_EQ(table.Current()->TheContent, QStringLiteral("a"));
    table.Delete(0);
    EXPECT_EQ(table.CurrentRow(), -1);
    // A deleted ID is never given again.
    table.Append(TextItem(QStringLiteral("d")));
    // IDs 1 to 3 went to "a", "b" and "c", so the new row gets 4 although the table was empty and
    // its row number is 0 again.
    EXPECT_EQ(table.Row(0).ID, 4);
}

TEST(ItemTable, IndexesOrderRowsAndTiesKeepAppendOrder)
{
    ItemTable table;
    struct Row {
        const char* text;
        ItemTime lastUsed;
        std::int64_t timesUsed;
        bool favorite;
    };
    const Row rows[] = {
        {"r0", 300, 1, false}, {"r1", 100, 5, true}, {"r2", 300, 5, false},
        {"r3", 200, 0, true},  {"r4", 100, 1, false},
    };
    for (const Row& row : rows) {
        ClipboardItem item = TextItem(QString::fromLatin1(row.text), row.lastUsed);
        item.TimesUsed = row.timesUsed;
        item.Favorite = row.favorite;
        table.Append(item);
    }
    // Oldest use first: 100 for r1 and r4, 200 for r3, 300 for r0 and r2. Equal times stay in row
    // order.
    EXPECT_EQ(table.RowsInOrder(ItemIndex::CheckLimits), (std::vector<int>{1, 4, 3, 0, 2}));
    // Newest use first, but ties still run upwards, so this is not simply the CheckLimits order
    // reversed: 0 comes before 2, and 1 before 4.
    EXPECT_EQ(table.RowsInOrder(ItemIndex::LastUsed), (std::vector<int>{0, 2, 3, 1, 4}));
    // Counts fall 5, 5, 1, 1, 0. Row 1 comes before row 2 although it was used longer ago, so the
    // time of last use does not break ties.
    EXPECT_EQ(table.RowsInOrder(ItemIndex::MostUsed), (std::vector<int>{1, 2, 0, 4, 3}));
    // The filter drops rows without disturbing the index order; nullopt leaves a condition out.
    EXPECT_EQ(table.RowsInOrder(ItemIndex::MostUsed, {.favorite = true, .lastUsedBefore = std::nullopt}), (std::vector<int>{1, 3}));
    // The bound is exclusive: r3, used at exactly 200, is left out. Below, 301 lets every row
    // through, so the favorite flag alone decides.
    EXPECT_EQ(table.RowsMatching({.favorite = std::nullopt, .lastUsedBefore = 200}), (std::vector<int>{1, 4}));
    EXPECT_EQ(table.RowsMatching({.favorite = false, .lastUsedBefore = 301}), (std::vector<int>{0, 2, 4}));
}

TEST(ItemTable, FindByContentIsExactAboutCaseAndLineBreaks)
{
    ItemTable table;
    table.Append(TextItem(QStringLiteral("Hello\r\n")));
    table.Append(TextItem(QStringLiteral("other")));
    table.Append(TextItem(QStringLiteral("Hello\r\n"))); // a later duplicate is not the hit
    // Row 1 matches none of the searched texts, so both a wrong move on a miss and the right move
    // to row 0 on the hit can be seen.
    table.SetCurrentRow(1);

    struct Case {
        QString text;
        bool found;
    };
    // Each miss differs from "Hello\r\n" in one way: letter case, no line break, a bare line feed,
    // a doubled line break, or no text at all.
    const Case misses[] = {
        {QStringLiteral("hello\r\n"), false},
        {QStringLiteral("Hello"), false},
        {QStringLiteral("Hello\n"), false},
        {QStringLiteral("Hello\r\n\r\n"), false},
        {QString(), false},
    };
    for (const Case& c : misses) {
        EXPECT_EQ(FindByContent(table, c.text), c.found) << c.text.toStdString();
        EXPECT_EQ(table.CurrentRow(), 1) << "a miss keeps the current row";
    }
    EXPECT_TRUE(FindByContent(table, QStringLiteral("Hello\r\n")));
    EXPECT_EQ(table.CurrentRow(), 0);
}

TEST(ItemTable, ItemKindsByContentType)
{
    struct Case {
        int code;
        bool file;
        bool folder;
        bool textLike;
    };
    // In each case exactly one of the three answers is true. Code 42, far outside 0 to 7, still
    // counts as a file, so the file test is more than a short list of codes.
    const Case cases[] = {
        {0, false, false, true}, {1, true, false, false}, {2, false, true, false},
        {3, true, false, false}, {4, false, false, true}, {5, false, false, true},
        {6, false, false, true}, {7, true, false, false}, {42, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFileItem(c.code), c.file) << c.code;
        EXPECT_EQ(IsFolderItem(c.code), c.folder) << c.code;
        EXPECT_EQ(IsTextLikeItem(c.code), c.textLike) << c.code;
    }
}

TEST(ItemTable, DeleteRowsRemovesManyInOnePass)
{
    struct Case {
        const char* name;
        std::vector<int> rows;
        int currentBefore;
        QString remaining;      // contents left, in order
        QString currentAfter;   // "" for no row
    };
    // The row lists may be unsorted, repeat a row or name rows that do not exist. In the second
    // case {4, 1, 1, 3} removes b, d and e; the current row was d, and the next kept row after it
    // is f. In the third no kept row follows f, so the current row falls back to the last one
    // left, d. When the current row survives, it is followed by content: d moves from row 3 to row
    // 1 in the first case.
    const Case cases[] = {
        {"current row kept", {0, 2, 4}, 3, QStringLiteral("bdf"), QStringLiteral("d")},
        {"current row deleted: the next kept row", {4, 1, 1, 3}, 3, QStringLiteral("acf"), QStringLiteral("f")},
        {"last rows deleted with the current one", {4, 5}, 5, QStringLiteral("abcd"), QStringLiteral("d")},
        {"every row", {5, 4, 3, 2, 1, 0}, 2, QString(), QString()},
        {"rows out of range are ignored", {-1, 1, 6, 40}, 0, QStringLiteral("acdef"), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemTable table;
        // A new table hands out IDs 1 to 6 here, so a letter's distance from 'a' plus 1 is its ID:
        // d has 4, whichever row it ends up in.
        for (const char* text : {"a", "b", "c", "d", "e", "f"})
            table.Append(TextItem(QString::fromLatin1(text)));
        table.SetCurrentRow(c.currentBefore);
        QSignalSpy deleted(&table, &ItemTable::afterDelete);
        table.DeleteRows(c.rows);
        QString remaining;
        for (const ClipboardItem& item : table.Rows())
            remaining += item.TheContent;
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_EQ(deleted.count(), 1) << "the store is told once";
        // Current() gives null once no row is left, as in the "every row" case, so it is tested
        // before use.
        EXPECT_EQ(table.Current() ? table.Current()->TheContent : QString(), c.currentAfter);
        // IDs stay with their rows.
        for (const ClipboardItem& item : table.Rows())
            EXPECT_EQ(item.ID, item.TheContent.at(0).unicode() - 'a' + 1);
    }
    ItemTable table;
    table.Append(TextItem(QStringLiteral("a")));
    QSignalSpy deleted(&table, &ItemTable::afterDelete);
    table.DeleteRows({});
    EXPECT_EQ(deleted.count(), 0) << "nothing to delete, nothing told";
}

TEST(ItemTable, ACaptionThatStartsTheContentSharesItsCharactersAndStaysItsOwn)
{
    // Built at run time: a literal's characters belong to no string.
    const QString content = QStringLiteral("first line of a copied text") + QStringLiteral("\r\nsecond line");
    struct Case {
        qsizetype length;
        bool shared;
    };
    // An empty start shares nothing. 27 is the length of the whole first line, and a length 4 past
    // the end is cut to the full content, just as left() does.
    for (const Case& c : {Case{0, false}, Case{5, true}, Case{27, true}, Case{content.size(), true},
                          Case{content.size() + 4, true}}) {
        const QString start = SharedStartOf(content, c.length);
        EXPECT_EQ(start, content.left(c.length)) << c.length;
        EXPECT_EQ(start.isSharedWith(content), c.shared) << c.length;
    }
    // fromRawData wraps the array without copying it, so the array must outlive the string; static
    // storage sees to that. Only the text is compared for such a string, not whether it is shared.
    static const char16_t raw[] = u"characters nobody owns";
    const QString unowned = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 22);
    EXPECT_EQ(SharedStartOf(unowned, 10), QStringLiteral("characters"));

    // Either string changed afterwards leaves the other as it was.
    ItemTable table;
    ClipboardItem item = TextItem(content);
    // This literal has storage of its own, so the sharing asserted after Append can only have been
    // set up by the table.
    item.Caption = QStringLiteral("first line of a copied text");
    table.Append(item);
    ASSERT_TRUE(table.Row(0).Caption.isSharedWith(table.Row(0).TheContent));
    // Overwriting the first five characters in place would turn the caption into "FIRST line
    // of..." if the content did not first detach from the shared characters.
    table.Edit(0, [](ClipboardItem& row) {
        row.TheContent.replace(0, 5, QStringLiteral("FIRST"));
        row.TheContent.append(QStringLiteral(" and more"));
    });
    EXPECT_EQ(table.Row(0).Caption, QStringLiteral("first line of a copied text"));
    // The other way round: the content lets go first, and the caption must keep its characters and
    // still be able to grow.
    table.Edit(0, [](ClipboardItem& row) {
        row.TheContent = QString();
        row.Caption.append(QStringLiteral(" (edited)"));
    });
    EXPECT_EQ(table.Row(0).Caption, QStringLiteral("first line of a copied text (edited)"));
}

TEST(ItemTable, KeptLengthsAndTotalSizeFollowEveryKindOfChange)
{
    ItemTable table;
    const auto text = [](const QString& content, double size) {
        ClipboardItem item;
        item.TheContent = content;
        item.ItemSize = size;
        return item;
    };
    // Recounts lengths and sizes from the rows and compares them with what the table keeps, so a
    // change that misses one of the kept values shows up at the named step.
    const auto expectConsistent = [&table](const char* step) {
        std::vector<qsizetype> lengths;
        double total = 0;
        for (const ClipboardItem& item : table.Rows()) {
            lengths.push_back(item.TheContent.size());
            total += item.ItemSize;
        }
        EXPECT_EQ(table.ContentLengths(), lengths) << step;
        EXPECT_DOUBLE_EQ(table.TotalItemSize(), total) << step;
    };

    // Gives "a", "bb" up to "ffffff" with sizes 0.5 to 5.5, a total of 18. No two lengths are
    // equal, so a length kept for the wrong row is noticed.
    for (int n = 0; n < 6; ++n)
        table.Append(text(QString(n + 1, QChar(char16_t(u'a' + n))), n + 0.5));
    expectConsistent("appended");
    // Row 2 goes from length 3 to 20 and from size 2.5 to 7.25, which makes the total 22.75.
    table.Edit(2, [](ClipboardItem& item) {
        item.TheContent = QStringLiteral("a longer content now");
        item.ItemSize = 7.25;
    });
    expectConsistent("edited");
    // The edited content is found at its new length, the old one no longer.
    EXPECT_TRUE(FindByContent(table, QStringLiteral("a longer content now")));
    EXPECT_EQ(table.CurrentRow(), 2);
    EXPECT_FALSE(FindByContent(table, QStringLiteral("ccc")));
    table.Delete(0);
    expectConsistent("deleted one");
    EXPECT_TRUE(FindByContent(table, QStringLiteral("ffffff")));
    EXPECT_EQ(table.CurrentRow(), 4);
    // Removes "bb" and "eeeee", leaving sizes 7.25, 3.5 and 5.5, a total of 16.25.
    table.DeleteRows({0, 3});
    expectConsistent("deleted several");
    std::vector<ClipboardItem> replaced{text(QStringLiteral("xy"), 2), text(QStringLiteral("z"), 1)};
    table.Reset(std::move(replaced), 1);
    expectConsistent("reset");
    EXPECT_TRUE(FindByContent(table, QStringLiteral("z")));
    while (table.RowCount() > 0)
        table.Delete(0);
    expectConsistent("emptied");
    // Stricter than the check before it, which allows a small rounding difference. The sizes 2 and
    // 1 are exact in binary, so even a running total comes back to exactly zero.
    EXPECT_EQ(table.TotalItemSize(), 0.0);
}
