/*
 * Pins down the text form of a check list: entries written as length, colon and text, the grayed
 * ones first, then a semicolon and the ticked ones. EncodeCheckListValue writes that form,
 * DecodeCheckListValue reads it back into a grayed and a checked list, and CheckListValueContains
 * searches the encoded text directly. Unticked entries leave no trace in the text, so a round trip
 * drops them.
 */
#include "common/CheckListValue.h"

#include <gtest/gtest.h>

namespace {

using State = CheckListState;

struct EncodeCase {
    const char* name;
    QList<CheckListEntry> entries;
    QString value;
};

TEST(CheckListValueTest, EncodesGrayedThenTickedEntries)
{
    const EncodeCase cases[] = {
        {"nothing ticked", {{".c", State::Unchecked}, {".txt", State::Unchecked}}, ""},
        {"empty list", {}, ""},
        {"two ticked", {{".c", State::Checked}, {".h", State::Unchecked}, {".txt", State::Checked}},
         ";2:.c4:.txt"},
        {"grayed only, no separator", {{"ab", State::Grayed}, {"c", State::Unchecked}}, "2:ab"},
        {"grayed come first whatever the order",
         {{"x", State::Checked}, {"ab", State::Grayed}, {"yz", State::Checked}}, "2:ab;1:x2:yz"},
        {"length of a long text", {{QString(12, u'a'), State::Checked}}, ";12:" + QString(12, u'a')},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(EncodeCheckListValue(c.entries), c.value) << c.name;
}

TEST(CheckListValueTest, DecodeReturnsWhatWasEncoded)
{
    // Texts that look like the format itself must not confuse the reader.
    const QList<CheckListEntry> entries = {
        {"12:", State::Grayed},       {";", State::Checked}, {"3:abc", State::Checked},
        {"", State::Checked},         {"/home/a b/", State::Unchecked},
        {"/tmp/;x/", State::Checked},
    };
    // The list encodes to 3:12:;1:;5:3:abc0:8:/tmp/;x/ and the reader takes as many characters as
    // the length says, so digits, colons and semicolons inside a text are not read as format. The
    // empty text survives as 0: and the unticked path is in neither list.
    const CheckListSelection selection = DecodeCheckListValue(EncodeCheckListValue(entries));
    EXPECT_EQ(selection.grayed, QStringList({"12:"}));
    EXPECT_EQ(selection.checked, QStringList({";", "3:abc", "", "/tmp/;x/"}));
}

struct MalformedCase {
    const char* name;
    QString value;
    QStringList grayed;
    QStringList checked;
};

TEST(CheckListValueTest, DecodeKeepsTheWellFormedPartOfADamagedValue)
{
    // Decoding stops at the first entry it cannot read and keeps what came before. In ;2:.c9:.txt
    // the length 9 exceeds the four characters left, so .c alone is kept; in 2:abX;1:x the stray X
    // also costs the ticked part after it.
    const MalformedCase cases[] = {
        {"empty", "", {}, {}},
        {"separator only", ";", {}, {}},
        {"no length", "x", {}, {}},
        {"no colon", ";12", {}, {}},
        {"length past the end", ";2:.c9:.txt", {}, {".c"}},
        {"huge length", ";99999999999999999999999:a", {}, {}},
        {"negative length", ";-1:a", {}, {}},
        {"bare colon", ":", {}, {}},
        {"damaged grayed part", "2:abX;1:x", {"ab"}, {}},
        {"garbage after ticked", ";1:xzz", {}, {"x"}},
    };
    for (const MalformedCase& c : cases) {
        const CheckListSelection selection = DecodeCheckListValue(c.value);
        EXPECT_EQ(selection.grayed, c.grayed) << c.name;
        EXPECT_EQ(selection.checked, c.checked) << c.name;
    }
}

TEST(CheckListValueTest, ContainsLooksForColonAndText)
{
    const QString value = ";2:.c4:.txt";
    EXPECT_TRUE(CheckListValueContains(value, ".c"));
    EXPECT_TRUE(CheckListValueContains(value, ".txt"));
    // A prefix of a ticked text counts too: the membership test is a plain search.
    EXPECT_TRUE(CheckListValueContains(value, ".tx"));
    EXPECT_FALSE(CheckListValueContains(value, ".doc"));
    // A match needs a colon right before the text, and :txt: occurs nowhere in the value.
    EXPECT_FALSE(CheckListValueContains(value, "txt:"));
    EXPECT_FALSE(CheckListValueContains("", ".c"));
}

} // namespace
