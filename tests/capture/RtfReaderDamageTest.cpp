/*
 * Feeds damaged RTF to the reader and checks that it still succeeds and keeps the text it could
 * read. The table of hand-made cases fixes the exact text for one kind of damage each. The fuzz
 * test applies random edits to a real document and, since no exact text can be foretold, checks
 * properties that must hold for every mutant. Its generator starts from a fixed seed and runs on
 * from round to round, so a failing round can be run again.
 */
#include "capture/rtf/RtfReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextDocument>

#include <array>
#include <ostream>
#include <random>

namespace {

// EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void. A file
// that cannot be opened records a failure and yields an empty array, which the caller's header
// check then stops.
QByteArray ReadFixture(const char* relativePath)
{
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/") + QString::fromUtf8(relativePath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
    return file.readAll();
}

struct DamageCase {
    std::string name;
    // A byte array and not a C string, since some cases hold NUL bytes.
    QByteArray rtf;
    QString text; // what the reader still gives
};

void PrintTo(const DamageCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

std::vector<DamageCase> DamageCases()
{
    // 1000 extra levels are still read in the case before, while 2000 are ignored. The b behind
    // the closing braces must appear all the same, so the reader has to keep count of the levels
    // it ignores.
    const QByteArray deepOpen = QByteArray(2000, '{');
    const QByteArray deepClose = QByteArray(2000, '}');
    return {
        {"TruncatedInAControlWord", "{\\rtf1 abc\\pa", "abc"},
        {"TruncatedInAHexByte", "{\\rtf1 abc\\'e", "abc"},
        {"TruncatedAfterABackslash", "{\\rtf1 abc\\", "abc"},
        {"TruncatedInTheFallback", "{\\rtf1 abc\\u8364", "abc€"},
        {"BrokenHexByteIsDropped", "{\\rtf1 a\\'zz b}", "azz b"},
        {"ExtraClosingBraces", "{\\rtf1 a}}}}", "a"},
        {"TextAfterTheDocumentsEnd", "{\\rtf1 {a}}}} b}", "a"},
        {"MissingClosingBraces", "{\\rtf1 {\\b a{\\i b", "ab"},
        {"HeaderAlone", "{\\rtf1", ""},
        {"EmptyDocument", "{\\rtf1}", ""},
        {"UnknownControlWords", "{\\rtf1\\foo\\bar12 a\\baz-3 b}", "ab"},
        {"FontAndColourWithoutTables", "{\\rtf1\\f7\\cf9\\highlight3 a}", "a"},
        {"FontTableNeverClosed", "{\\rtf1{\\fonttbl{\\f0 Arial;}", ""},
        {"ColorTableWithoutSemicolons", "{\\rtf1{\\colortbl\\red9}\\cf0 a}", "a"},
        {"TrailingNul", QByteArray("{\\rtf1 a}\0", 10), "a"},
        {"NulInsideText", QByteArray("{\\rtf1 a\0b}", 11), "ab"},
        {"NegativeBinaryLength", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"BinaryLongerThanTheData", "{\\rtf1 a\\bin999999 bc}", "a"},
        {"HugeNumbers", "{\\rtf1\\fs99999999999999 a\\u99999999999999 ?b\\f-99999999999 c\\uc99999999999{}d}", "abcd"},
        {"FrameMarksCannotBeSmuggledIn", "{\\rtf1\\uc0 a\\u-560\\u-559\\u-4 b}", "ab"},
        {"NestingWithinTheLimitIsRead", "{\\rtf1 a" + QByteArray(1000, '{') + "c" + QByteArray(1000, '}') + "b}", "acb"},
        {"NestingBeyondTheLimitIsIgnored", "{\\rtf1 a" + deepOpen + "deep" + deepClose + "b}", "ab"},
        {"HundredThousandOpenGroups", "{\\rtf1 a" + QByteArray(100000, '{'), "a"},
        {"ManyBrokenEscapes", "{\\rtf1 " + QByteArray("\\'").repeated(100000) + "}", ""},
        {"ManyStarredGroups", "{\\rtf1 " + QByteArray("{\\*").repeated(50000) + "x", ""},
    };
}

class RtfDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(RtfDamageTest, KeepsWhatWasRead)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(GetParam().rtf, &document));
    EXPECT_EQ(document.toPlainText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfDamageTest, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& testCase) { return testCase.param.name; });

// Pieces that steer the reader into its rarer paths when dropped into a document.
constexpr std::array<const char*, 18> kPieces = {
    "{", "}", "\\", "\\'", "\\'f", "\\u-", "\\uc9 ", "\\bin", "\\*", ";", "\\par ", "99999999999",
    "{\\fonttbl", "{\\colortbl;", "{\\pict ", "{\\*\\ud ", "\\cell ", "\\u-10179 ",
};

// Takes the document by value, so the seed stays whole, and applies one to eight edits, each to
// the result of the one before.
QByteArray Mutate(QByteArray bytes, std::mt19937& random)
{
    // The first five bytes stay "{\rtf" so every mutant gets past the header check.
    const auto position = [&] {
        // Gives 5 up to and including the size: for 10 bytes, 5 + (0..5). No edit leaves fewer
        // than five bytes, so the divisor stays at least 1.
        return static_cast<qsizetype>(5 + random() % static_cast<unsigned>(bytes.size() - 4));
    };
    const int mutations = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < mutations; ++m) {
        const qsizetype at = std::min(position(), bytes.size());
        switch (random() % 5) {
        case 0:
            // The position may be the very end, where there is no byte to overwrite.
            if (at < bytes.size())
                bytes[at] = static_cast<char>(random() % 256);
            break;
        case 1: bytes.insert(at, kPieces[random() % kPieces.size()]); break;
        case 2: bytes.remove(at, static_cast<qsizetype>(random() % 64)); break;
        // Copies up to 255 bytes from elsewhere in the document, which can double a group or bring
        // in half of one.
        case 3: bytes.insert(at, bytes.mid(position(), static_cast<qsizetype>(random() % 256))); break;
        case 4: bytes.truncate(at); break;
        }
    }
    return bytes;
}

TEST(RtfReaderFuzzTest, MutatedWriterDocumentsNeverBreakTheReader)
{
    const QByteArray seed = ReadFixture("documents/sample.rtf");
    ASSERT_TRUE(seed.startsWith("{\\rtf1"));
    std::mt19937 random(20240611);
    // Counts the mutants that kept a known phrase. Without it, a reader that returned an empty
    // document each time would pass the checks inside the loop.
    int withText = 0;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray mutant = Mutate(seed, random);
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(mutant, &document)) << "round " << round;
        // Every character of the text comes from at least one byte of the input.
        const QString text = document.toPlainText();
        ASSERT_LE(text.size(), mutant.size()) << "round " << round;
        const QString caption = RtfCaption(mutant);
        ASSERT_EQ(caption, caption.trimmed());
        ASSERT_FALSE(caption.contains(u'\n'));
        withText += text.contains(QStringLiteral("Plain start")) ? 1 : 0;
    }
    // Damage before the text (an opened group, a cut) hides it, but a reader that gave up on any
    // damage would find it in hardly any mutant.
    EXPECT_GT(withText, 300);
}

} // namespace
