/*
 * Checks what the reader makes of intact RTF: text, character and paragraph formats, captions, and
 * the refusal of other input. Recordings from Writer and Calc are compared with the plain text
 * those programs gave for the same selection, while tables of short hand-made strings pin down one
 * rule per row. A row's name becomes the name of its test, and the TEST_P body runs once for each
 * row. Text and caption rows compare strings directly; format checks read into a QTextDocument and
 * look up a word with FormatOf.
 */
#include "capture/rtf/RtfReader.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <ostream>

namespace {

// A failed open is recorded, but the function still returns, with an empty array. Callers
// therefore check the content or compare it with a known text before they rely on it.
QByteArray ReadFixture(const char* relativePath)
{
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/") + QString::fromUtf8(relativePath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
    return file.readAll();
}

// The expected strings are UTF-8 literals; going through this function keeps their accented
// letters, symbols and emoji whole.
QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The format of the first occurrence of `text` in the document.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text)
{
    // The search ignores case by default, so the wanted text must be unique in the document
    // whatever its case. The cursor it returns has the match selected and stands at its end, so
    // charFormat() gives the format of the last matched character.
    const QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString() << " not in " << document.toPlainText().toStdString();
    return found.charFormat();
}

// --- What LibreOffice Writer writes ---------------------------------------------------------

struct WriterSource {
    // Ends up in the test's name, where GoogleTest accepts letters, digits and underscores.
    const char* name;
    const char* path;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// one as the struct. Without it a failure message would show the struct's raw bytes.
void PrintTo(const WriterSource& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Reads one recording before each test. Every test gets its own fixture object, so no document is
// shared between tests.
class WriterRtfTest : public testing::TestWithParam<WriterSource> {
protected:
    void SetUp() override
    {
        m_rtf = ReadFixture(GetParam().path);
        // A fatal failure here keeps the test body from running, so the tests can take a filled
        // document for granted.
        ASSERT_TRUE(ReadRtf(m_rtf, &m_document));
    }

    // Kept next to the document because RtfToPlainText and RtfCaption start from the bytes, not
    // from a QTextDocument.
    QByteArray m_rtf;
    QTextDocument m_document;
};

TEST_P(WriterRtfTest, GivesTheDocumentsTextWithEveryCharacter)
{
    // What Writer itself put on the clipboard as UTF-8 text for the same selection.
    const QString expected = QString::fromUtf8(ReadFixture("clipboard/writer-rich-selection/text%2Fplain;charset=utf-8"));
    // Pins the recording itself first. Otherwise an empty or changed text file could agree with an
    // equally wrong result of the reader.
    ASSERT_EQ(expected, Utf8("Writer Fixture\nPlain start, bold words, italic words and red coloured words.\n"
                             "Viele Grüße aus Łódź – price 5 €."));
    EXPECT_EQ(m_document.toPlainText(), expected);
    // The text must be the same whether it is taken from the document or straight from the bytes.
    EXPECT_EQ(RtfToPlainText(m_rtf), expected);
    // The heading is the first paragraph, so the caption ends where the body text begins.
    EXPECT_EQ(RtfCaption(m_rtf), QStringLiteral("Writer Fixture"));
}

TEST_P(WriterRtfTest, CarriesTheWordFormats)
{
    const QTextCharFormat heading = FormatOf(m_document, QStringLiteral("Writer Fixture"));
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    // RTF states sizes in half points, so 18 points stand in the source as \fs36.
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 18.0);

    const QTextCharFormat plain = FormatOf(m_document, QStringLiteral("Plain start"));
    EXPECT_NE(plain.fontWeight(), QFont::Bold);
    EXPECT_FALSE(plain.fontItalic());
    // An unset foreground also reports black as its colour, so only the missing property shows
    // that the text has the automatic colour and not an explicit black.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12.0);
    // The family is compared as a whole list, so a second, invented fallback family would fail
    // too.
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("Liberation Serif")});

    const QTextCharFormat bold = FormatOf(m_document, QStringLiteral("bold words"));
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_FALSE(bold.fontItalic());

    const QTextCharFormat italic = FormatOf(m_document, QStringLiteral("italic words"));
    EXPECT_TRUE(italic.fontItalic());
    EXPECT_NE(italic.fontWeight(), QFont::Bold);

    const QTextCharFormat red = FormatOf(m_document, QStringLiteral("red coloured words"));
    // The full colour is compared, which shows that the index in the text was resolved through the
    // document's colour table.
    EXPECT_EQ(red.foreground().color(), QColor(0xc0, 0x00, 0x00));
    EXPECT_NE(red.fontWeight(), QFont::Bold);
}

// Both recordings hold the same text and formats, so each test runs on the saved file and on the
// clipboard copy with the same expectations. The clipboard files are named after their MIME type,
// with the slash written as %2F.
INSTANTIATE_TEST_SUITE_P(Recordings, WriterRtfTest,
                         testing::Values(WriterSource{"SavedDocument", "documents/sample.rtf"},
                                         WriterSource{"ClipboardCopy", "clipboard/writer-rich-selection/text%2Frtf"}),
                         [](const testing::TestParamInfo<WriterSource>& testCase) { return testCase.param.name; });

TEST(RtfReaderTest, ClipboardCopyEndingInNulReadsLikeTheSavedFile)
{
    const QByteArray copy = ReadFixture("clipboard/writer-rich-selection/text%2Frtf");
    // Makes sure that the recording still has the trailing NUL this test is about; without it the
    // comparisons below would prove nothing.
    ASSERT_TRUE(copy.endsWith('\0'));
    EXPECT_EQ(RtfToPlainText(copy), RtfToPlainText(ReadFixture("documents/sample.rtf")));
    // The same bytes with the NUL cut off must read alike, so the NUL neither adds a character nor
    // ends the reading early.
    EXPECT_EQ(RtfToPlainText(copy.chopped(1)), RtfToPlainText(copy));
}

// --- What LibreOffice Calc writes -----------------------------------------------------------

TEST(RtfReaderTest, CalcCellsBecomeTabSeparatedRows)
{
    const QByteArray rtf = ReadFixture("clipboard/calc-cells/text%2Frtf");
    // This header has no version digit after \rtf, so the reader must not insist on \rtf1.
    ASSERT_TRUE(rtf.startsWith("{\\rtf\\ansi"));
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, &document));
    // Calc's own plain text of the copy ends every row, the last one too, with a line feed.
    const QString calcText = QString::fromUtf8(ReadFixture("clipboard/calc-cells/text%2Fplain;charset=utf-8"));
    // The document separates its rows with line feeds but has none after the last row, so one is
    // added before comparing.
    EXPECT_EQ(document.toPlainText() + u'\n', calcText);
    EXPECT_TRUE(document.toPlainText().contains(Utf8("Äpfel")));
    EXPECT_EQ(FormatOf(document, QStringLiteral("Qty")).fontWeight(), QFont::Bold);
    // The header cell is bold and the data cell is not, so the bold of one cell must not run on
    // into the next rows.
    EXPECT_NE(FormatOf(document, Utf8("Äpfel")).fontWeight(), QFont::Bold);
    // The caption is the whole first row. Trimming touches its ends only, so the tab between the
    // two cells stays.
    EXPECT_EQ(RtfCaption(rtf), QStringLiteral("Item\tQty"));
}

// --- Hand-made text cases -------------------------------------------------------------------

struct TextCase {
    const char* name;
    // A C string ends at its first NUL, so rows with NUL bytes cannot be written in this table.
    const char* rtf;
    const char* text; // UTF-8
};

void PrintTo(const TextCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfTextTest : public testing::TestWithParam<TextCase> {};

// Paragraph and row ends are expected as line feeds, cell ends as tabs. Content that is not body
// text, such as font tables, pictures and field instructions, must leave no trace between the
// letters around it.
TEST_P(RtfTextTest, GivesThePlainText)
{
    EXPECT_EQ(RtfToPlainText(GetParam().rtf), Utf8(GetParam().text));
}

const TextCase kTextCases[] = {
    // \uN and its fallback characters
    {"UnicodeSkipsOneFallbackByDefault", "{\\rtf1 a\\u8364?b}", "a€b"},
    {"UnicodeWithUc0SkipsNothing", "{\\rtf1\\uc0 \\u8364 b}", "€b"},
    {"UnicodeWithUc2SkipsTwoHexBytes", "{\\rtf1\\uc2 \\u8364\\'80\\'80b}", "€b"},
    {"UnicodeFallbackMayBeAControlWord", "{\\rtf1 \\u8220\\ldblquote x}", "“x"},
    {"NegativeUnicodeIsAbove32767", "{\\rtf1 \\u-10916?}", "한"},
    {"SurrogatePairCombines", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
    {"LoneSurrogateIsReplaced", "{\\rtf1 a\\u-10179?b}", "a\xEF\xBF\xBD" "b"},
    {"UcIsScopedToItsGroup", "{\\rtf1 {\\uc2 \\u8364 xy}\\u8364 xy}", "€€y"},
    {"GroupEndStopsTheFallback", "{\\rtf1\\uc3 {\\u8364 a}bc}", "€bc"},
    // code pages
    {"HexByteIn1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
    {"HexByteIn1251", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", "й"},
    {"MissingCodePageMeans1252", "{\\rtf\\ansi \\'c4pfel}", "Äpfel"},
    {"UnknownCodePageMeans1252", "{\\rtf1\\ansi\\ansicpg12345 \\'e9}", "é"},
    {"FontCharsetOverridesTheCodePage",
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f0 \\'e9 \\f1 \\'e9}", "é й"},
    {"DefaultFontsCharsetApplies", "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset238 Arial CE;}}\\'b9}", "ą"},
    {"SymbolFontBulletIsABullet", "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\f1 \\'b7}}", "•"},
    {"Utf8CodePage", "{\\rtf1\\ansi\\ansicpg65001 \\'c3\\'a9t\\'c3\\'a9}", "été"},
    // breaks and special characters
    {"TabIsATab", "{\\rtf1 a\\tab b}", "a\tb"},
    {"ParAndSectStartParagraphs", "{\\rtf1 a\\par b\\sect c}", "a\nb\nc"},
    {"LastParLeavesNoEmptyParagraph", "{\\rtf1 a\\par}", "a"},
    {"TwoParsMakeAnEmptyParagraph", "{\\rtf1 a\\par\\par b}", "a\n\nb"},
    {"BackslashBeforeLineEndIsPar", "{\\rtf1 a\\\nb\\\r\nc}", "a\nb\nc"},
    {"SourceLineEndsAreNotText", "{\\rtf1 ab\r\ncd\ne}", "abcde"},
    {"ControlWordEatsOneSpace", "{\\rtf1\\b bold\\b0  x}", "bold x"},
    {"SpecialCharacterWords",
     "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”"},
    {"EscapedBracesAndBackslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
    {"OptionalHyphenIsDropped", "{\\rtf1 hy\\-phen}", "hyphen"},
    {"NonBreakingHyphen", "{\\rtf1 a\\_b}", "a‑b"},
    {"TableCellsAndRows", "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row\\trowd c\\cell\\cell d\\cell\\row}",
     "a\tb\nc\t\td"},
    {"ListLabelIsKept", "{\\rtf1{\\listtext\\'95\\tab}Item\\par}", "•\tItem"},
    {"BlankListLabelIsDropped", "{\\rtf1{\\listtext\\pard\\plain \\tab}Heading\\par}", "Heading"},
    // destinations that are not text
    {"UnknownStarredGroupIsSkipped", "{\\rtf1{\\*\\unknown hidden {nested}}shown}", "shown"},
    {"UnknownWordKeepsItsGroupsText", "{\\rtf1 {\\foo kept}}", "kept"},
    {"FontTableDoesNotLeak", "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}\\f1 Flat Font;}text}", "text"},
    {"ColorTableDoesNotLeak", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}text}", "text"},
    {"StylesheetDoesNotLeak", "{\\rtf1{\\stylesheet{\\s0 Normal;}}text}", "text"},
    {"InfoTitleDoesNotLeak", "{\\rtf1{\\info{\\title Secret title}{\\author Me}}text}", "text"},
    {"PictureHexDoesNotLeak", "{\\rtf1 a{\\pict\\pngblip\\picw10 89504e470d0a}b}", "ab"},
    {"PictureBinaryIsPassedOver", "{\\rtf1 a{\\pict\\bin4 }}{x}b}", "ab"},
    {"ShapesAndTheirPicturesAreSkipped",
     "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn x}{\\sv y}}}}{\\*\\shppict{\\pict 00}}{\\nonshppict{\\pict 00}}b}", "ab"},
    {"ObjectIsSkipped", "{\\rtf1 a{\\object\\objemb{\\*\\objdata 0102}{\\result r}}b}", "ab"},
    {"HeadersFootersAndFootnotesAreSkipped",
     "{\\rtf1 a{\\header head}{\\footerl foot}{\\footnote note}b}", "ab"},
    {"FieldInstructionSkippedResultKept",
     "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://example.com\"}{\\fldrslt example}} now}",
     "see example now"},
    {"BookmarksAndGeneratorAreSkipped",
     "{\\rtf1{\\*\\generator Writer;}a{\\*\\bkmkstart m}b{\\*\\bkmkend m}c}", "abc"},
    {"LibreOfficePageStylesAreSkipped", "{\\rtf1{\\*\\pgdsctbl{\\pgdsc0 Default Page Style;}}text}", "text"},
    {"HiddenTextIsLeftOut", "{\\rtf1 a{\\v hidden}b}", "ab"},
    {"UnicodeAlternativeReplacesTheAnsiOne", "{\\rtf1 {\\upr{ansi}{\\*\\ud{\\u8364 ?}}}}", "€"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& testCase) { return testCase.param.name; });

// Looks at the text of the blocks, because toPlainText() would turn the line separator into a line
// feed and the no-break space into a plain space, and both differences would be lost.
TEST(RtfReaderTest, LineIsALineSeparatorAndParABlock)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1 a\\line b\\par c\\~d}", &document));
    // \line stays inside its paragraph, so only \par adds a block.
    EXPECT_EQ(document.blockCount(), 2);
    EXPECT_EQ(document.firstBlock().text(), QStringLiteral("a") + QChar(QChar::LineSeparator) + u'b');
    EXPECT_EQ(document.lastBlock().text(), QStringLiteral("c") + QChar(QChar::Nbsp) + u'd');
}

// --- Formats --------------------------------------------------------------------------------

TEST(RtfReaderTest, GroupsRestoreTheFormatAroundThem)
{
    QTextDocument document;
    // A group starts with the format around it and gives it back at its closing brace. So c is
    // bold and italic, d after the inner brace is bold only, and e after the outer brace is plain
    // again.
    ASSERT_TRUE(ReadRtf("{\\rtf1 a{\\b b{\\i c}d}e}", &document));
    ASSERT_EQ(document.toPlainText(), QStringLiteral("abcde"));
    struct Expected {
        const char* text;
        bool bold;
        bool italic;
    };
    for (const Expected& expected : {Expected{"a", false, false}, Expected{"b", true, false}, Expected{"c", true, true},
                                     Expected{"d", true, false}, Expected{"e", false, false}}) {
        // Each letter occurs once in the text, so the search cannot land in another group.
        const QTextCharFormat format = FormatOf(document, QString::fromLatin1(expected.text));
        EXPECT_EQ(format.fontWeight() == QFont::Bold, expected.bold) << expected.text;
        EXPECT_EQ(format.fontItalic(), expected.italic) << expected.text;
    }
}

struct FormatCase {
    const char* name;
    const char* body; // formats the one "x" of the document
    // Returns a verdict instead of expecting by itself, so the test can hold one EXPECT for all
    // rows; a failure is told apart by the row's name.
    std::function<bool(const QTextCharFormat&)> holds;
};

void PrintTo(const FormatCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(RtfFormatTest, FormatsTheText)
{
    // Gives every row the same tables. Font 0 is Arial, the default, and font 1 is Courier New.
    // The lone semicolon at the start of the colour table is entry 0, the automatic colour, which
    // makes red 1 and blue 2. The space after \f0 ends that control word and is not text.
    const QByteArray rtf = QByteArray("{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fmodern Courier New;}}"
                                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\f0 ")
                           + GetParam().body + '}';
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, &document));
    // The header and the field instructions are not text, so the x of the row's body is the one
    // found, even where a link address contains an x as well.
    EXPECT_TRUE(GetParam().holds(FormatOf(document, QStringLiteral("x"))));
}

// Entries 1 and 2 of the colour table that the test puts before each body; a change there has to
// be made here too.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Sizes count half points: \fs21 is 10.5 points, and the cap of 1638 points equals \fs3276. An
// index without an entry, such as \f9 or \cf77, leaves the property unset rather than keeping the
// font or colour in force before it. \cf0 likewise removes the colour, where an explicit black
// would be wrong.
const FormatCase kFormatCases[] = {
    {"Underline", "\\ul x", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    {"UnderlineNone", "\\ul\\ulnone x", [](const QTextCharFormat& f) { return !f.fontUnderline(); }},
    {"UnderlineZero", "\\ul\\ul0 x", [](const QTextCharFormat& f) { return !f.fontUnderline(); }},
    {"DoubleUnderline", "\\uldb x", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    {"Strike", "\\strike x", [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
    {"BoldZero", "\\b\\b0 x", [](const QTextCharFormat& f) { return f.fontWeight() != QFont::Bold; }},
    {"SizeInHalfPoints", "\\fs21 x", [](const QTextCharFormat& f) { return f.fontPointSize() == 10.5; }},
    {"HugeSizeIsCapped", "\\fs99999999999999 x", [](const QTextCharFormat& f) { return f.fontPointSize() == 1638.0; }},
    {"DefaultFontFromTable", "x",
     [](const QTextCharFormat& f) { return f.fontFamilies().toStringList() == QStringList{"Arial"}; }},
    {"FontFromTable", "\\f1 x",
     [](const QTextCharFormat& f) { return f.fontFamilies().toStringList() == QStringList{"Courier New"}; }},
    {"UnknownFontSetsNoFamily", "\\f9 x", [](const QTextCharFormat& f) { return !f.hasProperty(QTextFormat::FontFamilies); }},
    {"Foreground", "\\cf2 x", [](const QTextCharFormat& f) { return f.foreground().color() == kBlue; }},
    {"ForegroundZeroIsAutomatic", "\\cf1\\cf0 x",
     [](const QTextCharFormat& f) { return !f.hasProperty(QTextFormat::ForegroundBrush); }},
    {"ForegroundBeyondTableIsAutomatic", "\\cf77 x",
     [](const QTextCharFormat& f) { return !f.hasProperty(QTextFormat::ForegroundBrush); }},
    {"Highlight", "\\highlight1 x", [](const QTextCharFormat& f) { return f.background().color() == kRed; }},
    {"Background", "\\cb2 x", [](const QTextCharFormat& f) { return f.background().color() == kBlue; }},
    {"PlainResets", "\\b\\i\\ul\\strike\\cf1\\cb2\\fs40\\f1\\super\\plain x",
     [](const QTextCharFormat& f) {
         // \plain does not leave everything unset: size and family go back to 12 points and the
         // default font of the header, while the colours lose their properties altogether.
         return f.fontWeight() != QFont::Bold && !f.fontItalic() && !f.fontUnderline() && !f.fontStrikeOut()
                && !f.hasProperty(QTextFormat::ForegroundBrush) && !f.hasProperty(QTextFormat::BackgroundBrush)
                && f.fontPointSize() == 12.0 && f.fontFamilies().toStringList() == QStringList{"Arial"}
                && f.verticalAlignment() == QTextCharFormat::AlignNormal;
     }},
    {"Superscript", "\\super x", [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
    {"Subscript", "\\sub x", [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
    {"NoSuperSub", "\\sub\\nosupersub x",
     [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignNormal; }},
    {"HyperlinkFieldResult", "{\\field{\\*\\fldinst { HYPERLINK \"https://example.com/a?b=1\" }}{\\fldrslt x}}",
     [](const QTextCharFormat& f) { return f.isAnchor() && f.anchorHref() == "https://example.com/a?b=1"; }},
    {"OtherFieldIsNoLink", "{\\field{\\*\\fldinst PAGE}{\\fldrslt x}}",
     [](const QTextCharFormat& f) { return !f.isAnchor(); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfFormatTest, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& testCase) { return testCase.param.name; });

// \par alone carries the paragraph format on, and \pard clears it. The source makes four
// paragraphs: centred, unset, right and justified.
TEST(RtfReaderTest, ParagraphAlignmentEndsWithPard)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1\\pard\\qc a\\par\\pard b\\par b\\qr\\par\\pard\\qj d}", &document));
    ASSERT_EQ(document.blockCount(), 4);
    EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
    // Checks for the property because alignment() answers left for a paragraph that has none,
    // which would hide a written alignment.
    EXPECT_FALSE(document.findBlockByNumber(1).blockFormat().hasProperty(QTextFormat::BlockAlignment));
    // An alignment given anywhere in a paragraph is that paragraph's.
    EXPECT_EQ(document.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignRight);
    EXPECT_EQ(document.findBlockByNumber(3).blockFormat().alignment(), Qt::AlignJustify);
}

// --- Captions and what is not RTF -----------------------------------------------------------

struct CaptionCase {
    const char* name;
    const char* rtf;
    const char* caption;
};

void PrintTo(const CaptionCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfCaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(RtfCaptionTest, IsTheFirstLineWithText)
{
    // QString treats null and empty as equal, so the rows that expect an empty caption do not
    // settle which of the two is returned.
    EXPECT_EQ(RtfCaption(GetParam().rtf), Utf8(GetParam().caption));
}

// Lines that are empty after trimming are passed over, and \line ends a caption just as \par does.
// Blanks before the opening brace are allowed. Input that is not RTF gives the same empty caption
// as RTF without text, so a caller cannot tell the two apart by it.
const CaptionCase kCaptionCases[] = {
    {"SkipsBlankLinesAndTrims", "{\\rtf1 \\par   \\par \\tab  Title  \\par second\\par}", "Title"},
    {"StopsAtALineBreak", "{\\rtf1 first\\line second}", "first"},
    {"BlanksBeforeTheDocument", " \r\n\t{\\rtf1 text}", "text"},
    {"OnlyBlankLines", "{\\rtf1 \\par \\tab \\par  }", ""},
    {"NothingButTables", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}}", ""},
    {"PlainTextIsNoRtf", "Title\nmore", ""},
    {"EmptyInput", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfCaptionTest, testing::ValuesIn(kCaptionCases),
                         [](const testing::TestParamInfo<CaptionCase>& testCase) { return testCase.param.name; });

// Leading blanks are accepted, but the first thing after them must be {\rtf. The inputs miss that
// in different ways: nothing at all, no backslash, another control word, or other text before the
// brace.
TEST(RtfReaderTest, RejectsWhatIsNotRtfAndClearsTheDocument)
{
    for (const QByteArray& notRtf : {QByteArray(), QByteArray("plain text"), QByteArray("  {rtf1 a}"),
                                     QByteArray("{\\rtx1 a}"), QByteArray("x{\\rtf1 a}"),
                                     QByteArray("<html><body>{\\rtf1}</body></html>")}) {
        // Starts with content, so that the emptiness checked below must come from the failed read.
        QTextDocument document(QStringLiteral("old content"));
        QString error;
        EXPECT_FALSE(ReadRtf(notRtf, &document, &error)) << notRtf.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(document.isEmpty());
        // The shortcut has no error to report, so a refusal shows there as an empty string.
        EXPECT_EQ(RtfToPlainText(notRtf), QString());
    }
}

TEST(RtfReaderTest, ReplacesTheDocumentsContentAndClearsTheError)
{
    QTextDocument document(QStringLiteral("old content"));
    // A message left from an earlier call must not survive a successful one, or a caller that
    // checks the text of the error would see a failure.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(ReadRtf("{\\rtf1 new}", &document, &error));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("new"));
    EXPECT_TRUE(error.isEmpty());
    // Loading must not be an undo step; otherwise undo could bring the old content back.
    EXPECT_FALSE(document.isUndoAvailable());
}

} // namespace
