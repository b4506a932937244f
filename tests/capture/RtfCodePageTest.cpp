/*
 * Checks how bytes in RTF text become characters, from single bytes up to whole documents. The
 * built-in tables for 1250, 1251 and 1252 are held against hand-written samples and then against
 * Qt's converters. Further tests cover the step from a font's charset to a code page and the code
 * page numbers that are accepted. The last group sends complete RTF strings through
 * RtfToPlainText. Tests that need a Qt converter skip themselves when the build does not have it.
 */
#include "capture/rtf/RtfCodePage.h"
#include "capture/rtf/RtfReader.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <ostream>

namespace {

// One byte and the character it must give. A single char16_t is enough because the samples all lie
// below U+10000.
struct ByteCase {
    int codePage;
    unsigned char byte;
    char16_t character;
};

class RtfOwnCodePageTableTest : public testing::TestWithParam<ByteCase> {};

TEST_P(RtfOwnCodePageTableTest, DecodesTheByte)
{
    // Where char is signed, 0x80 and above turn negative here, so the decoder must treat the value
    // as unsigned before using it as an index.
    const char byte = static_cast<char>(GetParam().byte);
    EXPECT_EQ(RtfDecodeWithOwnTable(QByteArrayView(&byte, 1), GetParam().codePage), QString(QChar(GetParam().character)));
}

// Byte 0x81 has no character in 1252 and comes back as the control U+0081 instead of being
// dropped. In 1251, 0x41 is the Latin A and 0xC0 the Cyrillic letter that looks the same.
INSTANTIATE_TEST_SUITE_P(Samples, RtfOwnCodePageTableTest,
                         testing::Values(ByteCase{1252, 0x80, u'€'}, ByteCase{1252, 0x8A, u'Š'},
                                         ByteCase{1252, 0x96, u'–'}, ByteCase{1252, 0x9F, u'Ÿ'},
                                         ByteCase{1252, 0xE9, u'é'}, ByteCase{1252, 0x81, u'\u0081'},
                                         ByteCase{1250, 0x8C, u'Ś'}, ByteCase{1250, 0xA3, u'Ł'},
                                         ByteCase{1250, 0xB9, u'ą'}, ByteCase{1250, 0xF8, u'ř'},
                                         ByteCase{1250, 0xFF, u'˙'}, ByteCase{1251, 0x80, u'Ђ'},
                                         ByteCase{1251, 0xA8, u'Ё'}, ByteCase{1251, 0xB9, u'№'},
                                         ByteCase{1251, 0xC0, u'А'}, ByteCase{1251, 0xFF, u'я'},
                                         ByteCase{1251, 0x41, u'A'}));

class RtfOwnTableAgreesWithQtTest : public testing::TestWithParam<int> {};

// Where the Qt build carries the converter (ICU), the own table must say the same for every
// byte the code page defines.
TEST_P(RtfOwnTableAgreesWithQtTest, ForEveryDefinedByte)
{
    const int codePage = GetParam();
    // Comes before the skip, so the presence of the table is checked even where Qt has no
    // converter.
    ASSERT_TRUE(RtfHasOwnCodePageTable(codePage));
    QStringDecoder qt(("windows-" + QByteArray::number(codePage)).constData());
    if (!qt.isValid())
        GTEST_SKIP() << "this Qt has no converter for windows-" << codePage;
    int compared = 0;
    for (int value = 0x20; value <= 0xFF; ++value) {
        const char byte = static_cast<char>(value);
        // Each byte is decoded on its own; state left over from the one before must not affect it.
        qt.resetState();
        const QString expected = qt.decode(QByteArrayView(&byte, 1));
        // Also drops 0x7F, which is a control character.
        if (expected.size() != 1 || expected[0] == QChar::ReplacementCharacter || expected[0].category() == QChar::Other_Control)
            continue; // a byte the code page leaves undefined
        EXPECT_EQ(RtfDecodeWithOwnTable(QByteArrayView(&byte, 1), codePage), expected) << "byte " << value;
        ++compared;
    }
    // Guards against a loop that skips nearly everything and so passes without comparing. The
    // range has 224 values, so at most 23 may be skipped.
    EXPECT_GT(compared, 200);
}

INSTANTIATE_TEST_SUITE_P(CodePages, RtfOwnTableAgreesWithQtTest, testing::Values(1250, 1251, 1252));

TEST(RtfCodePageTest, CharsetsNameTheirCodePages)
{
    const std::pair<int, int> charsets[] = {
        {0, 1252},   {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
        {238, 1250}, {222, 874},  {128, 932},  {134, 936},  {129, 949},  {136, 950},
        {2, kRtfSymbolCodePage},  {1, 850},    {99, 850},
    };
    // The second argument is the fallback page. Charsets 1 and 99 return it, and the other rows
    // must not; 850 appears nowhere else in the table, so a wrong fallback shows.
    for (const auto& [charset, codePage] : charsets)
        EXPECT_EQ(RtfCodePageForCharset(charset, 850), codePage) << "charset " << charset;
}

TEST(RtfCodePageTest, UnknownCodePagesAreNotAccepted)
{
    EXPECT_TRUE(RtfIsKnownCodePage(1252));
    EXPECT_TRUE(RtfIsKnownCodePage(932));
    EXPECT_TRUE(RtfIsKnownCodePage(65001));
    EXPECT_FALSE(RtfIsKnownCodePage(0));
    EXPECT_FALSE(RtfIsKnownCodePage(12345));
    EXPECT_FALSE(RtfIsKnownCodePage(-1252));
}

// Text in a font of another script, decoded through Qt's converters.
struct ScriptCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* converter; // the Qt converter the case needs
    const char* rtf;
    const char* text;      // UTF-8
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ScriptCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(RtfScriptTest, DecodesTheFontsCodePage)
{
    if (!QStringDecoder(GetParam().converter).isValid())
        GTEST_SKIP() << "this Qt has no converter for " << GetParam().converter;
    EXPECT_EQ(RtfToPlainText(GetParam().rtf), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfScriptTest,
    testing::Values(
        ScriptCase{"Greek", "windows-1253", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial Greek;}}\\f0 \\'e1\\'e2}", "αβ"},
        ScriptCase{"Thai", "windows-874", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset222 Tahoma;}}\\f0 \\'a1}", "ก"},
        // Both bytes of a double-byte character arrive as separate \'hh escapes.
        ScriptCase{"Japanese", "Shift_JIS", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0\\'82\\'a2}", "あい"},
        ScriptCase{"Chinese", "GBK", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", "中文"},
        ScriptCase{"JapaneseFallbackOfUnicode", "Shift_JIS",
                   "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0\\uc2 \\u12354\\'82\\'a0x}", "あx"}),
    [](const testing::TestParamInfo<ScriptCase>& testCase) { return testCase.param.name; });

} // namespace
