/*
 * Checks the comma separated text form of a string list in both directions. CommaListToText quotes
 * an entry where the reader would otherwise split or lose it, and CommaListFromText is more
 * lenient, also taking blanks as separators and accepting unfinished quotes. The round trip test
 * ties the two together: whatever the writer leaves unquoted must come back unchanged.
 */
#include "common/CommaList.h"

#include <gtest/gtest.h>

namespace {

struct WriteCase {
    const char* name;
    QStringList entries;
    QString text;
};

TEST(CommaListTest, WritesEntriesQuotingOnlyWhereNeeded)
{
    // A lone empty entry has to be written as two quotes, because empty text already means an
    // empty list. Among other entries the commas show the gap, so it stays bare.
    const WriteCase cases[] = {
        {"empty list", {}, ""},
        {"one empty entry", {""}, "\"\""},
        {"plain entries", {".txt", "C:/x", "a;b"}, ".txt,C:/x,a;b"},
        {"space", {"a b", "c"}, "\"a b\",c"},
        {"comma", {"a,b"}, "\"a,b\""},
        {"quotes doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {"control character", {QStringLiteral("a\tb")}, "\"a\tb\""},
        {"empty entries among others", {"", "a", ""}, ",a,"},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(CommaListToText(c.entries), c.text) << c.name;
}

struct ReadCase {
    const char* name;
    QString text;
    QStringList entries;
};

TEST(CommaListTest, ReadsEntriesSplittingAtCommasAndBlanks)
{
    // A closing quote ends its entry even without a comma, so the text after it starts a new one.
    // A comma as the last character adds an empty entry, but the same comma followed by blanks
    // does not.
    const ReadCase cases[] = {
        {"empty text", "", {}},
        {"only blanks", "  \t ", {}},
        {"unquoted space splits", "a b,c", {"a", "b", "c"}},
        {"blanks around entries", "  a ,\t b  ", {"a", "b"}},
        {"comma at the very end", "a,", {"a", ""}},
        {"comma followed by blanks only", "a, ", {"a"}},
        {"empty entries", ",,", {"", "", ""}},
        {"quoted with doubled quotes", "\"x \"\"y\"\"\",z", {"x \"y\"", "z"}},
        {"unterminated quote runs to the end", "\"ab, c", {"ab, c"}},
        {"text right after a closing quote", "\"ab\"cd,e", {"ab", "cd", "e"}},
        {"NUL ends the text", QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c"), {"a", "b"}},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(CommaListFromText(c.text), c.entries) << c.name;
}

TEST(CommaListTest, AnyListSurvivesARoundTrip)
{
    // An unquoted NUL would end the text on reading, so the NUL entry comes back only if the
    // writer quotes it.
    const QStringList lists[] = {
        {},
        {""},
        {"", ""},
        {"", "a", ""},
        {"\"", "\"\"", "a\"b", "\"quoted\""},
        {",", " ", "a, b", " lead", "trail "},
        {QStringLiteral("line\r\nbreak"), QStringLiteral("tab\t"), QString(QChar(0)), QStringLiteral("é ü")},
        {"/home/user/My Folder/", "/tmp/x/"},
    };
    for (const QStringList& list : lists) {
        const QString text = CommaListToText(list);
        EXPECT_EQ(CommaListFromText(text), list) << text.toStdString();
    }
}

} // namespace
