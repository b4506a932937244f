/*
 * Exercises SettingsStore in memory, without files: parsing lines, reading and writing by section
 * and key, typed access through the key table, and the protection of secrets. Two pairs of calls
 * matter. SetFromLines and ToLines carry values as they are, while SetFromFileLines opens secrets
 * and ToFileLines seals them with the object given to SetDataProtection. Most tests fill a store
 * from a few lines, change or read it, and compare the resulting lines, which shows order and
 * spelling as well as values.
 */
#include "common/SettingsStore.h"

#include "platform/fake/FakeDataProtection.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QString kGeneral = "General Settings";

// Loads through SetFromLines, so the values are taken without any attempt to unprotect them.
SettingsStore StoreFrom(const QStringList& lines)
{
    SettingsStore store;
    store.SetFromLines(lines);
    return store;
}

// A line is split at its first "=", so Formula reads "a=b=c". Of the two Language lines the
// earlier one wins. An empty value counts as present and does not give way to the default.
TEST(SettingsStoreTest, ReadStringFindsTheFirstMatchIgnoringCase)
{
    const SettingsStore store = StoreFrom({
        "[General Settings]",
        "Language=Deutsch",
        "Formula=a=b=c",
        "Empty=",
        "language=Second",
    });
    EXPECT_EQ(store.ReadString("general settings", "LANGUAGE", "x"), "Deutsch");
    EXPECT_EQ(store.ReadString(kGeneral, "Formula", "x"), "a=b=c");
    EXPECT_EQ(store.ReadString(kGeneral, "Empty", "x"), "");
    EXPECT_TRUE(store.ValueExists(kGeneral, "Empty"));
    EXPECT_EQ(store.ReadString(kGeneral, "Missing", "fallback"), "fallback");
    EXPECT_FALSE(store.ValueExists(kGeneral, "Missing"));
    // The key exists, but in another section; a lookup does not go on searching elsewhere.
    EXPECT_EQ(store.ReadString("Email", "Language", "fallback"), "fallback");
}

TEST(SettingsStoreTest, WriteStringReplacesInPlaceOrAppends)
{
    SettingsStore store = StoreFrom({"[Email]", "Name=Ann", "Email=old@example.com", "Port=25"});
    // Found despite the different case. The line stays between Name and Port and keeps the
    // spelling it had, so only the value changes.
    store.WriteString("EMAIL", "email", "new@example.com");
    // A new key goes to the end of its section, and a new section to the end of the store. The
    // blank line after each section comes from ToLines; the input had none.
    store.WriteString("Email", "Server", "smtp.example.com");
    store.WriteString("Application Position", "Left", "10");
    EXPECT_EQ(store.ToLines(), QStringList({
                                   "[Email]",
                                   "Name=Ann",
                                   "Email=new@example.com",
                                   "Port=25",
                                   "Server=smtp.example.com",
                                   "",
                                   "[Application Position]",
                                   "Left=10",
                                   "",
                               }));
}

TEST(SettingsStoreTest, WritesIntegersAndBoolsAsDecimalText)
{
    SettingsStore store;
    // The lowest 64-bit value has no positive counterpart in that type, so code that writes the
    // digits of a negated number would fail on it.
    store.WriteInteger(kGeneral, "Big", std::numeric_limits<qint64>::min());
    store.WriteInteger(kGeneral, "Small", -5);
    store.WriteBool(kGeneral, "On", true);
    store.WriteBool(kGeneral, "Off", false);
    EXPECT_EQ(store.ToLines(), QStringList({"[General Settings]", "Big=-9223372036854775808",
                                            "Small=-5", "On=1", "Off=0", ""}));
    EXPECT_EQ(store.ReadInteger(kGeneral, "Big", 0), std::numeric_limits<qint64>::min());
}

// A text and the number it should give.
struct IntegerCase {
    const char* text;
    std::optional<qint64> value; // nullopt: not a number, the default is read
};

// Decimal text must fit a signed 64-bit number: 9223372036854775807 is accepted and one more is
// not. Hex is read as a 64-bit pattern, so sixteen F digits give -1, while a longer number is
// refused. A sign may precede "$" but not "0x", so "-$10" is -16 and "-0x10" is no number. The
// whole text must be used up, which rules out "12abc" and "1.5".
TEST(SettingsStoreTest, ReadIntegerAcceptsDecimalAndBothHexForms)
{
    const IntegerCase cases[] = {
        {"10", 10},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$10", 16},
        {"-$10", -16},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"0x1FFFFFFFFFFFFFFFF", std::nullopt},
        {"0x", std::nullopt},
        {"0x-1", std::nullopt},
        {"-0x10", std::nullopt},
        {"$", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"true", std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        const SettingsStore store = StoreFrom({"[S]", QStringLiteral("K=") + c.text});
        // None of the valid cases equals 4242, so reading it can only mean that the default was
        // used.
        EXPECT_EQ(store.ReadInteger("S", "K", 4242), c.value.value_or(4242)) << c.text;
        // Asks the parser directly as well, since the store's answer cannot tell a refused text
        // from a stored 4242.
        EXPECT_EQ(ParseSettingInteger(c.text), c.value) << c.text;
    }
}

// Holds the result under both defaults, because only a text that is no number gives different
// ones.
struct BoolCase {
    const char* text;
    bool withDefaultTrue;
    bool withDefaultFalse;
};

// Any number but zero is true, so "2" and "-1" are. Words are not numbers and leave the default in
// force: "false" reads as true when the default is true.
TEST(SettingsStoreTest, ReadBoolIsReadIntegerNotZero)
{
    const BoolCase cases[] = {
        {"1", true, true},       {"0", false, false},   {"2", true, true},
        {"-1", true, true},      {"0x0", false, false}, {"$0", false, false},
        {"true", true, false},   {"false", true, false}, {"", true, false},
    };
    for (const BoolCase& c : cases) {
        const SettingsStore store = StoreFrom({"[S]", QStringLiteral("B=") + c.text});
        EXPECT_EQ(store.ReadBool("S", "B", true), c.withDefaultTrue) << c.text;
        EXPECT_EQ(store.ReadBool("S", "B", false), c.withDefaultFalse) << c.text;
    }
    // A missing section or key behaves like unreadable text: the default comes back.
    const SettingsStore empty;
    EXPECT_TRUE(empty.ReadBool("S", "B", true));
    EXPECT_FALSE(empty.ReadBool("S", "B", false));
}

TEST(SettingsStoreTest, SetFromLinesAppliesTheReadingRules)
{
    // Spaces and tabs are trimmed around lines, section names, keys and values, but "Ann Lee"
    // keeps its inner space. Comments, blank lines and anything before the first section are
    // dropped. A line without "=" is kept so that saving does not lose it.
    const SettingsStore store = StoreFrom({
        "Orphan=dropped before any section",
        "  [ General Settings ]  ",
        "; a comment",
        "",
        QStringLiteral("\tConfirmExit = 1 \t"),
        "a line without equals",
        "   ; an indented comment",
        "[Email]",
        "Name =  Ann Lee ",
        "[General Settings]",
        "ConfirmExit=0",
        "[]",
    });
    // A repeated section stays separate instead of being merged with the first, and "[]" is a
    // section with an empty name.
    EXPECT_EQ(store.SectionNames(), QStringList({"General Settings", "Email", "General Settings", ""}));
    EXPECT_EQ(store.ToLines(), QStringList({
                                   "[General Settings]",
                                   "ConfirmExit=1",
                                   "a line without equals",
                                   "",
                                   "[Email]",
                                   "Name=Ann Lee",
                                   "",
                                   "[General Settings]",
                                   "ConfirmExit=0",
                                   "",
                                   "[]",
                                   "",
                               }));
    // Lookups reach only the first section of a name; a line without "=" is no key.
    EXPECT_TRUE(store.Bool(SettingKeys::ConfirmExit));
    // The line was kept for writing, yet a lookup by its full text finds nothing.
    EXPECT_EQ(store.ReadString(kGeneral, "a line without equals", "none"), "none");
    EXPECT_EQ(store.ReadString(kGeneral, "Orphan", "none"), "none");
}

TEST(SettingsStoreTest, SetFromLinesEmptiesTheStoreFirst)
{
    SettingsStore store = StoreFrom({"[A]", "x=1"});
    store.SetFromLines({"[B]", "y=2"});
    EXPECT_EQ(store.ToLines(), QStringList({"[B]", "y=2", ""}));
    // Loading no lines at all also clears the store; it is not taken as nothing to do.
    store.SetFromLines({});
    EXPECT_TRUE(store.ToLines().isEmpty());
}

// Reading uses the first match, so erasing only "k=1" would bring "K=3" to light. Both go. The
// second [S] section keeps its k=4, which lookups do not reach, so the key counts as gone.
TEST(SettingsStoreTest, EraseKeyRemovesEveryLineOfTheKeyInTheFirstSection)
{
    SettingsStore store = StoreFrom({"[S]", "k=1", "other=2", "K=3", "[S]", "k=4"});
    store.EraseKey("s", "k");
    EXPECT_FALSE(store.ValueExists("S", "k"));
    EXPECT_EQ(store.ToLines(), QStringList({"[S]", "other=2", "", "[S]", "k=4", ""}));
    store.EraseKey("Missing", "k"); // nothing to do, no new section either
    EXPECT_EQ(store.SectionNames(), QStringList({"S", "S"}));
}

// Writes through the table and reads back through plain names, so the section, name and text form
// of each key are checked too. EmailAddress, for instance, is stored as "Email" in section
// "Email".
TEST(SettingsStoreTest, TypedAccessUsesTheKeyTable)
{
    SettingsStore store;
    store.SetInteger(SettingKeys::LastUsedCount, 25);
    store.SetBool(SettingKeys::ShowSidebar, true);
    store.SetList(SettingKeys::Groups, {"Work", "Home stuff"});
    store.SetString(SettingKeys::EmailAddress, "ann@example.com");
    EXPECT_EQ(store.ReadString("General Settings", "LastUsedCount", ""), "25");
    // Items are joined by commas, and one containing a space is put in quotes so that it reads
    // back as a single item.
    EXPECT_EQ(store.ReadString("General Settings", "Groups", ""), "Work,\"Home stuff\"");
    EXPECT_EQ(store.ReadString("Email", "Email", ""), "ann@example.com");
    EXPECT_EQ(store.Integer(SettingKeys::LastUsedCount), 25);
    EXPECT_TRUE(store.Bool(SettingKeys::ShowSidebar));
    EXPECT_EQ(store.List(SettingKeys::Groups), QStringList({"Work", "Home stuff"}));
}

// Computed keys have no fixed default in the table, so each read passes its own. It is used only
// while nothing is stored: once Left is -40, the 123 no longer counts.
TEST(SettingsStoreTest, ComputedDefaultsComeFromTheCaller)
{
    SettingsStore store;
    EXPECT_EQ(store.Integer(SettingKeys::Left, 123), 123);
    EXPECT_EQ(store.String(SettingKeys::CurrentWorkingFolder, "/home/a/data/"), "/home/a/data/");
    EXPECT_EQ(store.List(SettingKeys::WorkingFolders, {"/home/a/data/"}), QStringList({"/home/a/data/"}));
    store.SetInteger(SettingKeys::Left, -40);
    store.SetList(SettingKeys::WorkingFolders, {});
    EXPECT_EQ(store.Integer(SettingKeys::Left, 123), -40);
    // A stored empty list is a list, not a missing key.
    EXPECT_TRUE(store.List(SettingKeys::WorkingFolders, {"/home/a/data/"}).isEmpty());
}

#ifndef QT_NO_DEBUG
// Covers both misuses, which are stopped by assertions that exist only in debug builds, hence the
// condition around the test.
TEST(SettingsStoreDeathTest, ComputedKeyWithoutItsDefaultIsAProgrammingError)
{
    // In this style the death test runs in a freshly started process rather than a plain fork,
    // which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SettingsStore store;
    // The empty pattern accepts any error output; only the death itself is checked.
    EXPECT_DEATH(store.Integer(SettingKeys::Top), "");
    // The reverse mistake: LastUsedCount has a default in the table, so passing another is
    // refused.
    EXPECT_DEATH(store.Integer(SettingKeys::LastUsedCount, 3), "");
}
#endif

// Each test gets a new fake, so setting it to fail in one test does not affect the next.
class ProtectedValuesTest : public ::testing::Test {
protected:
    FakeDataProtection m_protection;
};

TEST_F(ProtectedValuesTest, FileLinesHoldOnlyProtectedForms)
{
    SettingsStore store;
    store.SetDataProtection(&m_protection);
    store.SetString(SettingKeys::EmailPass, "s3cret pw");
    store.SetString(SettingKeys::AccessToken, "tok-123");
    store.SetString(SettingKeys::EmailServer, "smtp.example.com");
    store.SetString(SettingKeys::AccessTokenExpiration, "");
    // Taken before ToFileLines so that the comparison further down shows the store still holds the
    // clear values: sealing applies to the returned lines, not to the store.
    const QStringList plainLines = store.ToLines();

    const QStringList fileLines = store.ToFileLines();
    const QString joined = fileLines.join(u'\n');
    EXPECT_FALSE(joined.contains("s3cret")) << joined.toStdString();
    EXPECT_FALSE(joined.contains("tok-123"));
    EXPECT_TRUE(fileLines.contains("Pass=" + m_protection.Protect("s3cret pw")));
    EXPECT_TRUE(fileLines.contains("AccessToken=" + m_protection.Protect("tok-123")));
    EXPECT_TRUE(fileLines.contains("Server=smtp.example.com"));
    EXPECT_EQ(store.ToLines(), plainLines);

    SettingsStore loaded;
    loaded.SetDataProtection(&m_protection);
    loaded.SetFromFileLines(fileLines);
    // Loading reverses the sealing completely, with the same lines in the same order.
    EXPECT_EQ(loaded.ToLines(), plainLines);
}

TEST_F(ProtectedValuesTest, ValueThatCannotBeUnprotectedIsTakenAsIs)
{
    SettingsStore store;
    store.SetDataProtection(&m_protection);
    // A password typed into the file by hand is not in protected form; it is used as it stands and
    // sealed by the next save. An empty value stays empty rather than becoming the protected form
    // of nothing.
    store.SetFromFileLines({"[Email]", "Pass=typed in clear", "[General Settings]", "AccessToken="});
    EXPECT_EQ(store.String(SettingKeys::EmailPass), "typed in clear");
    EXPECT_EQ(store.String(SettingKeys::AccessToken), "");
    const QStringList saved = store.ToFileLines();
    EXPECT_TRUE(saved.contains("Pass=" + m_protection.Protect("typed in clear")));
    EXPECT_TRUE(saved.contains("AccessToken="));
}

TEST_F(ProtectedValuesTest, KeysAndRepeatedSectionsMatchWithoutRegardToCase)
{
    SettingsStore store;
    store.SetDataProtection(&m_protection);
    // Lookups stop at the first Email section, but sealing must go through all lines: the password
    // in the second one would otherwise reach the file in clear.
    store.SetFromLines({"[email]", "PASS=one", "[EMAIL]", "pass=two", "[Other]", "Pass=three"});
    const QString joined = store.ToFileLines().join(u'\n');
    EXPECT_FALSE(joined.contains("one"));
    EXPECT_FALSE(joined.contains("two"));
    // Only Email/Pass and General Settings/AccessToken are secrets.
    EXPECT_TRUE(joined.contains("Pass=three"));
}

// With no protection object, or one that fails, the password is left out of the file rather than
// written in clear. The key stays with an empty value, and the store keeps the password for use.
TEST_F(ProtectedValuesTest, WithoutWorkingProtectionTheValueIsWrittenEmpty)
{
    SettingsStore store;
    store.SetString(SettingKeys::EmailPass, "pw");
    EXPECT_TRUE(store.ToFileLines().contains("Pass="));

    m_protection.failing = true;
    store.SetDataProtection(&m_protection);
    EXPECT_TRUE(store.ToFileLines().contains("Pass="));
    EXPECT_EQ(store.String(SettingKeys::EmailPass), "pw");
}

// A stored secret that cannot be unprotected now (the key cannot be read, or there is no
// protection at all) is written back exactly as read by an unrelated save; a value the user sets
// meanwhile is never written in clear.
TEST_F(ProtectedValuesTest, ASecretThatCannotBeUnprotectedIsWrittenBackAsRead)
{
    // Sealed by the working fake, so both values are genuine protected texts that the failing fake
    // below cannot open.
    const QString sealedPass = m_protection.Protect("mail pw");
    const QString sealedToken = m_protection.Protect("token");
    const QStringList file{"[Email]", "Pass=" + sealedPass, "Server=smtp.example.com",
                           "[General Settings]", "AccessToken=" + sealedToken};
    // The two ways in which a secret cannot be opened; they must behave alike.
    struct Case {
        const char* name;
        bool protection; // with a protection object, one that fails
    };
    for (const Case c : {Case{"the key cannot be read", true}, Case{"no protection object", false}}) {
        FakeDataProtection failing;
        failing.failing = true;
        SettingsStore store;
        if (c.protection)
            store.SetDataProtection(&failing);
        store.SetFromFileLines(file);
        // Stands for a change elsewhere in the settings. It must not make the store forget the
        // sealed texts it was loaded with.
        store.SetBool(SettingKeys::StartMinimize, true);

        QStringList saved = store.ToFileLines();
        EXPECT_TRUE(saved.contains("Pass=" + sealedPass)) << c.name << ": " << saved.join(u'|').toStdString();
        EXPECT_TRUE(saved.contains("AccessToken=" + sealedToken)) << c.name;
        // Once the key is back, the very same text opens.
        SettingsStore later;
        later.SetDataProtection(&m_protection);
        later.SetFromFileLines(saved);
        EXPECT_EQ(later.String(SettingKeys::EmailPass), "mail pw") << c.name;

        // The user types a new password while the key still cannot be read.
        store.SetString(SettingKeys::EmailPass, "typed anew");
        saved = store.ToFileLines();
        EXPECT_TRUE(saved.contains("Pass=")) << c.name;
        EXPECT_FALSE(saved.join(u'|').contains("typed anew")) << c.name;
        EXPECT_TRUE(saved.contains("AccessToken=" + sealedToken)) << c.name << ": the other secret stays";
    }
}

// The store cannot open the value without an object, so a read returns the protected text itself,
// not an empty string.
TEST_F(ProtectedValuesTest, WithoutProtectionObjectLoadedValuesStayAsStored)
{
    SettingsStore store;
    store.SetFromFileLines({"[Email]", "Pass=" + m_protection.Protect("pw")});
    EXPECT_EQ(store.String(SettingKeys::EmailPass), m_protection.Protect("pw"));
}

} // namespace
