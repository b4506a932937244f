#include "recall/HotKeySetting.h"

#include "platform/fake/FakeGlobalHotKey.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

struct HotKeyCase {
    const char* text;
    int modifiers;
    int keyCode;
    bool valid;
};

// Modifiers: ALT 1, CTRL 2, SHIFT 4. Key codes: F1 0x70 ... F12 0x7B, letters and digits their
// character codes.
constexpr HotKeyCase kHotKeyCases[] = {
    {"CTRL+ALT+F5", 3, 0x74, true},
    {"SHIFT++Q", 4, 0x51, true},
    {"CTRL+SHIFT+7", 6, 0x37, true},
    {"CTRL+SHIFT+V", 6, 0x56, true},
    {"ALT++F1", 1, 0x70, true},
    {"++F12", 0, 0x7B, true},
    {"CTRL++0", 2, 0x30, true},
    {"++", 0, 0, false},
    {"CTRL+ALT+", 3, 0, false},
    {"CTRL+ALT+f5", 3, 0, false},
    {"CTRL+ALT+F13", 3, 'F', true}, // not a function key: its first character counts
    {"CTRL+META+Z", 2, 'Z', true},  // an unknown modifier counts 0
    {"CTRL+ALT+#", 3, 0, false},
    {"", 0, 0, false},
    {"Q", 0, 'Q', true}, // no "+": both modifiers empty, the whole text is the key
};

TEST(HotKeySettingTest, ParsesTheSettingsText)
{
    for (const HotKeyCase& c : kHotKeyCases) {
        SCOPED_TRACE(c.text);
        const HotKeyCombination combination = ParseHotKey(QString::fromLatin1(c.text));
        EXPECT_EQ(combination.modifiers, c.modifiers);
        EXPECT_EQ(combination.keyCode, c.keyCode);
        EXPECT_EQ(combination.valid, c.valid);
    }
}

TEST(HotKeySettingTest, ModifierAndKeyValues)
{
    EXPECT_EQ(HotKeyModifierValue(QStringLiteral("ALT")), 1);
    EXPECT_EQ(HotKeyModifierValue(QStringLiteral("CTRL")), 2);
    EXPECT_EQ(HotKeyModifierValue(QStringLiteral("SHIFT")), 4);
    EXPECT_EQ(HotKeyModifierValue(QStringLiteral("ctrl")), 0);
    EXPECT_EQ(HotKeyModifierValue(QString()), 0);
    for (int f = 1; f <= 12; ++f)
        EXPECT_EQ(HotKeyKeyCode(QStringLiteral("F%1").arg(f)), 0x6F + f) << f;
    EXPECT_EQ(HotKeyKeyCode(QStringLiteral("A")), 0x41);
    EXPECT_EQ(HotKeyKeyCode(QStringLiteral("9")), 0x39);
    EXPECT_EQ(HotKeyKeyCode(QStringLiteral("a")), 0);
    EXPECT_EQ(HotKeyKeyCode(QString()), 0);
}

TEST(HotKeySettingTest, RegistrationReplacesThePreviousHotKey)
{
    FakeGlobalHotKey hotKey;
    EXPECT_TRUE(RegisterHotKeySetting(hotKey, QStringLiteral("CTRL+ALT+F5")));
    ASSERT_TRUE(hotKey.registered);
    EXPECT_EQ(hotKey.combination.modifiers, 3);
    EXPECT_EQ(hotKey.combination.keyCode, 0x74);

    // Values that name no hotkey leave none: the previous one is gone too.
    for (const char* none : {"++", "CTRL+ALT+", "CTRL+ALT+f5"}) {
        SCOPED_TRACE(none);
        ASSERT_TRUE(RegisterHotKeySetting(hotKey, QStringLiteral("SHIFT++Q")));
        ASSERT_TRUE(hotKey.registered);
        const int registrations = hotKey.registerCalls;
        EXPECT_FALSE(RegisterHotKeySetting(hotKey, QString::fromLatin1(none)));
        EXPECT_FALSE(hotKey.registered);
        EXPECT_EQ(hotKey.registerCalls, registrations);
    }
}

TEST(HotKeySettingTest, TakenCombinationGivesNoHotKey)
{
    FakeGlobalHotKey hotKey;
    hotKey.taken = [](int modifiers, int keyCode) { return modifiers == 6 && keyCode == 'V'; };
    ASSERT_TRUE(RegisterHotKeySetting(hotKey, QStringLiteral("CTRL+ALT+F5")));
    EXPECT_FALSE(RegisterHotKeySetting(hotKey, QStringLiteral("CTRL+SHIFT+V")));
    EXPECT_FALSE(hotKey.registered);
    QSignalSpy activated(&hotKey, &GlobalHotKey::activated);
    hotKey.Press();
    EXPECT_EQ(activated.count(), 0);
}

} // namespace
