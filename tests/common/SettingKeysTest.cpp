/*
 * Pins down the table behind the settings: the default texts, which keys are computed or
 * protected, and how a protected key is looked up. The tests first compare default texts, then
 * walk the whole table, and last read defaults through an empty SettingsStore, where no stored
 * value can hide them.
 */
#include "common/CheckListValue.h"
#include "common/CommaList.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(SettingKeysTest, ExtensionDefaultsComeFromTheBuiltInList)
{
    // A check-list value starts with a semicolon, and each ticked item is its length, a colon and
    // the item: ".3ds" gives "4:.3ds" and ".c" gives "2:.c". A wrong length would shift the
    // reading of what follows.
    EXPECT_EQ(SettingDefaultText(SettingKeys::SelectedExtensions),
              ";4:.3ds4:.asm4:.asp5:.aspx4:.bas4:.bmp2:.c4:.cls4:.cpp4:.css4:.dfm4:.doc5:.docx"
              "4:.dwf4:.dwg4:.dwt4:.dxf4:.frm4:.gif4:.htm5:.html4:.ini5:.jpeg4:.jpg3:.js4:.jsp"
              "4:.pas4:.php3:.pl4:.png4:.ppt5:.pptx3:.py3:.rb5:.shtm6:.shtml4:.txt4:.wmf4:.xls"
              "5:.xlsx4:.xml");
    const QString extensions = SettingDefaultText(SettingKeys::ExtensionsList);
    EXPECT_EQ(extensions,
              ".3ds,.asm,.asp,.aspx,.bas,.bmp,.c,.cls,.cpp,.css,.dfm,.doc,.docx,.dwf,.dwg,.dwt,"
              ".dxf,.frm,.gif,.htm,.html,.ini,.jpeg,.jpg,.js,.jsp,.pas,.php,.pl,.png,.ppt,.pptx,"
              ".py,.rb,.shtm,.shtml,.txt,.wmf,.xls,.xlsx,.xml");
    EXPECT_EQ(CommaListFromText(extensions), BuiltInExtensions());
}

TEST(SettingKeysTest, TableIsConsistent)
{
    QSet<QString> seen;
    QStringList computed;
    QStringList protectedKeys;
    for (const SettingKey& key : SettingKeys::kAll) {
        // Keys are found without regard to case, so two entries that differ only in case would
        // hide one another; the lower-cased id makes them collide here.
        const QString id = (key.Section() + u'/' + key.Name()).toLower();
        EXPECT_FALSE(seen.contains(id)) << "twice: " << id.toStdString();
        seen.insert(id);
        if (key.IsComputed())
            computed.append(key.Name());
        if (key.isProtected)
            protectedKeys.append(key.Name());
        // A computed key has no fixed default to parse. The skip comes after both lists are
        // filled, so a computed key that is also protected would still be reported.
        if (key.IsComputed())
            continue;
        // Every fixed default must read back through its own type.
        const QString text = SettingDefaultText(key);
        if (key.type == SettingType::Integer) {
            EXPECT_TRUE(ParseSettingInteger(text).has_value()) << key.Name().toStdString();
        }
        // Stricter than reading, which takes other numbers as true too: a default must have the
        // form that WriteBool produces.
        if (key.type == SettingType::Bool) {
            EXPECT_TRUE(text == "0" || text == "1") << key.Name().toStdString();
        }
    }
    // Both lists follow table order, so moving an entry can fail these checks as well as adding
    // one.
    EXPECT_EQ(computed,
              QStringList({"CurrentWorkingFolder", "WorkingFolders", "SidebarLocation", "Left", "Top"}));
    EXPECT_EQ(protectedKeys, QStringList({"AccessToken", "Pass"}));
}

TEST(SettingKeysTest, ProtectedKeysAreFoundWithoutRegardToCase)
{
    // The result is compared by address: the lookup returns the table entry itself, not a copy.
    EXPECT_EQ(FindProtectedKey("email", "PASS"), &SettingKeys::EmailPass);
    EXPECT_EQ(FindProtectedKey("General Settings", "accesstoken"), &SettingKeys::AccessToken);
    // Section and name must match together. "Pass" is protected under Email only, and Email/Email
    // is a known key but no secret, so both give null.
    EXPECT_EQ(FindProtectedKey("General Settings", "Pass"), nullptr);
    EXPECT_EQ(FindProtectedKey("Email", "Email"), nullptr);
}

TEST(SettingKeysTest, EmptyStoreReadsTheTableDefaults)
{
    const SettingsStore store;
    EXPECT_EQ(store.String(SettingKeys::Language), "English");
    EXPECT_EQ(store.String(SettingKeys::HotKey), "++");
    EXPECT_EQ(store.String(SettingKeys::TimeFormat), "hh:nn");
    EXPECT_EQ(store.Integer(SettingKeys::MainSplitterVertical), 450);
    EXPECT_EQ(store.Integer(SettingKeys::EmailPort), 25);
    EXPECT_EQ(store.Integer(SettingKeys::SidebarTransparency), 200);
    EXPECT_TRUE(store.Bool(SettingKeys::VellumkeepActive));
    EXPECT_FALSE(store.Bool(SettingKeys::ZipFolder));
    EXPECT_EQ(store.List(SettingKeys::ExtensionsList), BuiltInExtensions());
    // An empty default text reads as a list without items, not as a list holding one empty item.
    EXPECT_TRUE(store.List(SettingKeys::Groups).isEmpty());
    EXPECT_TRUE(CheckListValueContains(store.String(SettingKeys::SelectedExtensions), ".xlsx"));
    EXPECT_EQ(store.String(SettingKeys::SelectedFolders), "");
}

} // namespace
