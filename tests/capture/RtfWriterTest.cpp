/*
 * Checks the writer mostly by a round trip: a QTextDocument is written as RTF, read back with the
 * reader, and the copy is compared with the original. Since a mistake shared by writer and reader
 * would cancel out that way, many tests also look for exact pieces of the written bytes. RoundTrip
 * does both calls and requires pure ASCII output. The last tests start from HTML and from a word
 * processor's file instead of documents built with a cursor.
 */
#include "capture/rtf/RtfReader.h"
#include "capture/rtf/RtfWriter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

bool IsAscii(const QByteArray& bytes)
{
    // The cast matters where char is signed: a byte such as 0xC3 would then be negative, count as
    // below 0x80 and pass as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Writes `document` and reads the result back into `copy`.
void RoundTrip(const QTextDocument& document, QTextDocument* copy, QByteArray* written = nullptr)
{
    // The checks here do not stop the caller, which compares the copy afterwards in any case. What
    // the copy held before does not matter, as reading replaces it.
    const QByteArray rtf = WriteRtf(document);
    EXPECT_TRUE(IsAscii(rtf)) << rtf.toStdString();
    QString error;
    EXPECT_TRUE(ReadRtf(rtf, copy, &error)) << error.toStdString();
    // The bytes are handed out for tests that also check how something is written; the others
    // leave the pointer null.
    if (written)
        *written = rtf;
}

// The format of the first occurrence of `text` in the document.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text)
{
    // Finds the text whatever its case, so it has to be unique in that sense too. The format
    // returned is that of the last character of the match.
    const QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString() << " not in " << document.toPlainText().toStdString();
    return found.charFormat();
}

// --- Text -----------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* text;    // UTF-8; "\n" starts a paragraph
    const char* written; // what the RTF must hold for it
};

void PrintTo(const TextCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfWriterTextTest : public testing::TestWithParam<TextCase> {};

// Two checks are needed: the text that comes back, and the form it takes in the file.
TEST_P(RtfWriterTextTest, ReadsBackTheSameText)
{
    QTextDocument document;
    document.setPlainText(Utf8(GetParam().text));
    QTextDocument copy;
    QByteArray rtf;
    RoundTrip(document, &copy, &rtf);
    // toRawText() keeps line separators and no-break spaces as they are. toPlainText() would turn
    // them into line feeds and spaces, and a writer that lost them would still pass.
    EXPECT_EQ(copy.toRawText(), document.toRawText());
    EXPECT_EQ(copy.blockCount(), document.blockCount());
    // Guards the form that other programs will read, which the round trip alone cannot show.
    EXPECT_TRUE(rtf.contains(GetParam().written)) << rtf.toStdString();
}

const TextCase kTextCases[] = {
    {"Ascii", "Plain words, 42 of them.", " Plain words, 42 of them.}"},
    {"LatinAndPolishLetters", "Grüße aus Łódź – 5 €",
     "Gr\\u252?\\u223?e aus \\u321?\\u243?d\\u378? \\u8211? 5 \\u8364?"},
    {"Cjk", "漢字", "\\u28450?\\u23383?"},
    {"EmojiBeyondTheBmpIsASurrogatePair", "a😀b", "a\\u-10179?\\u-8704?b"},
    {"BackslashAndBraces", "C:\\dir {x} }{", "C:\\\\dir \\{x\\} \\}\\{"},
    {"Tab", "a\tb", "a\\tab b"},
    {"TabBeforeADigit", "\t1", "\\tab 1"},
    {"LineSeparator", "a\xE2\x80\xA8" "b", "a\\line b"},
    {"NonBreakingSpace", "5\xC2\xA0kg", "5\\~kg"},
    {"Paragraphs", "first\nsecond\nthird", "first\\par"},
    {"EmptyParagraphInside", "a\n\nb", "\\par"},
    {"LeadingAndDoubleSpaces", "  two  spaces", "  two  spaces"},
};

INSTANTIATE_TEST_SUITE_P(RtfWriterTexts, RtfWriterTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& testCase) { return testCase.param.name; });

TEST(RtfWriterTest, WritesTheHeaderAndNoStrayParagraph)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("one\ntwo"));
    const QByteArray rtf = WriteRtf(document);
    // Font 0 has to be in the table, because \deff0 names it as the default.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0")) << rtf.toStdString();
    // The empty first entry is the automatic colour, so real colours are numbered from 1.
    EXPECT_TRUE(rtf.contains("{\\colortbl ;")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\viewkind4\\uc1")) << rtf.toStdString();
    // \par ends a paragraph and \pard then clears its format, so nothing carries over into the
    // next one.
    EXPECT_TRUE(rtf.contains("one\\par\n\\pard")) << rtf.toStdString();
    // The last paragraph gets no \par, since some readers would show an empty paragraph after it.
    EXPECT_TRUE(rtf.endsWith(" two}")) << rtf.toStdString();
}

TEST(RtfWriterTest, EmptyDocumentReadsBackEmpty)
{
    const QTextDocument document;
    const QByteArray rtf = WriteRtf(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    EXPECT_TRUE(rtf.endsWith('}')) << rtf.toStdString();
    EXPECT_TRUE(IsAscii(rtf));
    QTextDocument copy;
    // Old content in the copy makes the check meaningful: the copy can be empty only if reading
    // replaced it.
    copy.setPlainText(QStringLiteral("old content"));
    ASSERT_TRUE(ReadRtf(rtf, &copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(RtfToPlainText(rtf), QString());
}

// --- Character formats ----------------------------------------------------------------------

struct FormatCase {
    const char* name;
    // Changes a fresh format, which the test then gives to the middle word.
    std::function<void(QTextCharFormat&)> apply;
    // A check of its own and not a comparison with the applied format, because some settings come
    // back in another form: pixels as points, quotes in a link encoded, a transparent background
    // as none.
    std::function<void(const QTextCharFormat&)> check;
};

void PrintTo(const FormatCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RtfWriterFormatTest : public testing::TestWithParam<FormatCase> {};

// The styled word keeps its format, and the plain words around it stay plain.
TEST_P(RtfWriterFormatTest, ReadsBackTheFormatOfItsTextOnly)
{
    // Puts the styled word between two plain ones, so that a format which starts too early or ends
    // too late shows up in a neighbour.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat styled;
    GetParam().apply(styled);
    // The plain format is passed explicitly; without it the text after the styled word would take
    // over its format from the cursor.
    cursor.insertText(QStringLiteral("before "), QTextCharFormat());
    cursor.insertText(QStringLiteral("styled"), styled);
    cursor.insertText(QStringLiteral(" after"), QTextCharFormat());

    QTextDocument copy;
    RoundTrip(document, &copy);
    ASSERT_EQ(copy.toPlainText(), QStringLiteral("before styled after"));
    GetParam().check(FormatOf(copy, QStringLiteral("styled")));

    const QTextCharFormat before = FormatOf(copy, QStringLiteral("before"));
    // The written file names a font and size for plain text too, so these two cannot be expected
    // to be unset. The words on both sides are compared with each other instead.
    for (const QTextCharFormat& plain : {before, FormatOf(copy, QStringLiteral("after"))}) {
        EXPECT_NE(plain.fontWeight(), QFont::Bold);
        EXPECT_FALSE(plain.fontItalic());
        EXPECT_FALSE(plain.fontUnderline());
        EXPECT_FALSE(plain.fontStrikeOut());
        EXPECT_EQ(plain.verticalAlignment(), QTextCharFormat::AlignNormal);
        EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_FALSE(plain.hasProperty(QTextFormat::BackgroundBrush));
        EXPECT_EQ(plain.fontFamilies(), before.fontFamilies());
        EXPECT_DOUBLE_EQ(plain.fontPointSize(), before.fontPointSize());
    }
}

// In the colour table this is \red192\green0\blue0, as 0xc0 is 192.
const QColor kDarkRed(0xc0, 0x00, 0x00);
const QColor kYellow(0xff, 0xff, 0x00);

// RTF has no pixel sizes: 32 pixels at 96 to the inch are 24 points. Sizes are stored in half
// points, so 18.5 points is exactly 37 and 17.5 is 35. A font name may hold a semicolon or braces,
// which have to be escaped because a bare semicolon ends the entry in the font table.
const FormatCase kFormatCases[] = {
    {"Bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.fontWeight(), QFont::Bold); }},
    {"Italic", [](QTextCharFormat& f) { f.setFontItalic(true); },
     [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontItalic()); }},
    {"Underline", [](QTextCharFormat& f) { f.setFontUnderline(true); },
     [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontUnderline()); }},
    {"Strike", [](QTextCharFormat& f) { f.setFontStrikeOut(true); },
     [](const QTextCharFormat& f) { EXPECT_TRUE(f.fontStrikeOut()); }},
    {"PointSize", [](QTextCharFormat& f) { f.setFontPointSize(18.5); },
     [](const QTextCharFormat& f) { EXPECT_DOUBLE_EQ(f.fontPointSize(), 18.5); }},
    {"PixelSizeBecomesPoints", [](QTextCharFormat& f) { f.setProperty(QTextFormat::FontPixelSize, 32); },
     [](const QTextCharFormat& f) { EXPECT_DOUBLE_EQ(f.fontPointSize(), 24.0); }},
    {"SizeStepsScaleTheDefaultSize", [](QTextCharFormat& f) { f.setProperty(QTextFormat::FontSizeAdjustment, 2); },
     [](const QTextCharFormat& f) { EXPECT_DOUBLE_EQ(f.fontPointSize(), 17.5); }},
    {"TextColour", [](QTextCharFormat& f) { f.setForeground(kDarkRed); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.foreground().color(), kDarkRed); }},
    {"BackgroundColour", [](QTextCharFormat& f) { f.setBackground(kYellow); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.background().color(), kYellow); }},
    {"TransparentBackgroundIsNone", [](QTextCharFormat& f) { f.setBackground(QColor(0, 0, 0, 0)); },
     [](const QTextCharFormat& f) { EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundBrush)); }},
    {"FontFamily", [](QTextCharFormat& f) { f.setFontFamilies({QStringLiteral("DejaVu Serif")}); },
     [](const QTextCharFormat& f) {
         EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Serif")});
     }},
    {"FontNameWithSemicolonAndUmlaut", [](QTextCharFormat& f) { f.setFontFamilies({Utf8("Ä; Font {1}")}); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{Utf8("Ä; Font {1}")}); }},
    {"Superscript", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSuperScript); }},
    {"Subscript", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSubScript); }},
    {"SmallCapitals", [](QTextCharFormat& f) { f.setFontCapitalization(QFont::SmallCaps); },
     [](const QTextCharFormat& f) { EXPECT_EQ(f.fontCapitalization(), QFont::SmallCaps); }},
    {"Link",
     [](QTextCharFormat& f) {
         f.setAnchor(true);
         f.setAnchorHref(QStringLiteral("https://example.com/a?b=\"1\""));
     },
     [](const QTextCharFormat& f) {
         EXPECT_TRUE(f.isAnchor());
         // The address stands in quotes inside the field instruction, where a quote of its own
         // would end it early. It therefore comes back as %22.
         EXPECT_EQ(f.anchorHref(), QStringLiteral("https://example.com/a?b=%221%22"));
     }},
    {"Everything",
     [](QTextCharFormat& f) {
         // Several formats on one word show that their control words do not cancel each other when
         // written in a row.
         f.setFontWeight(QFont::Bold);
         f.setFontItalic(true);
         f.setFontUnderline(true);
         f.setFontPointSize(9);
         f.setForeground(kDarkRed);
         f.setBackground(kYellow);
     },
     [](const QTextCharFormat& f) {
         EXPECT_EQ(f.fontWeight(), QFont::Bold);
         EXPECT_TRUE(f.fontItalic());
         EXPECT_TRUE(f.fontUnderline());
         EXPECT_DOUBLE_EQ(f.fontPointSize(), 9.0);
         EXPECT_EQ(f.foreground().color(), kDarkRed);
         EXPECT_EQ(f.background().color(), kYellow);
     }},
};

INSTANTIATE_TEST_SUITE_P(RtfWriterFormats, RtfWriterFormatTest, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& testCase) { return testCase.param.name; });

TEST(RtfWriterTest, ListsEachColourAndFontOnce)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red;
    red.setForeground(kDarkRed);
    red.setFontFamilies({QStringLiteral("Mono")});
    // Copies the red format, so that font and text colour are used again and just the background
    // is new.
    QTextCharFormat redOnYellow = red;
    redOnYellow.setBackground(kYellow);
    cursor.insertText(QStringLiteral("a"), red);
    cursor.insertText(QStringLiteral("b"), redOnYellow);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("c"), red);

    const QByteArray rtf = WriteRtf(document);
    // Text and background colours share one table. Red is used three times and yellow once, yet
    // the table has two entries behind the automatic one.
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red192\\green0\\blue0;\\red255\\green255\\blue0;}")) << rtf.toStdString();
    // The second brace closes the font table, so Mono is its last entry although three pieces of
    // text use it.
    EXPECT_TRUE(rtf.contains("{\\f1\\fnil\\fcharset0 Mono;}}")) << rtf.toStdString();
    // \plain comes first because it resets the character format; the font and colour written after
    // it then apply.
    EXPECT_TRUE(rtf.contains("\\plain\\f1") && rtf.contains("\\cf1 a")) << rtf.toStdString();
    // The indexes point into the table above: 1 is the red text, 2 the yellow behind it.
    EXPECT_TRUE(rtf.contains("\\cf1\\highlight2 b")) << rtf.toStdString();
}

// --- Paragraphs -----------------------------------------------------------------------------

class RtfWriterAlignmentTest : public testing::TestWithParam<Qt::Alignment> {};

TEST_P(RtfWriterAlignmentTest, ReadsBackTheAlignmentOfItsParagraphOnly)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat aligned;
    aligned.setAlignment(GetParam());
    cursor.setBlockFormat(aligned);
    cursor.insertText(QStringLiteral("aligned"));
    // The default format is passed explicitly, as a plain insertBlock() would continue the
    // alignment of the paragraph before.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("default"));

    QTextDocument copy;
    RoundTrip(document, &copy);
    ASSERT_EQ(copy.blockCount(), 2);
    EXPECT_EQ(copy.firstBlock().blockFormat().alignment(), GetParam());
    // An unset alignment reads as left, so the missing property is what proves that nothing was
    // carried over.
    EXPECT_FALSE(copy.lastBlock().blockFormat().hasProperty(QTextFormat::BlockAlignment));
}

INSTANTIATE_TEST_SUITE_P(RtfWriterAlignments, RtfWriterAlignmentTest,
                         testing::Values(Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify));

// A twip is a twentieth of a point, and a pixel at 96 to the inch is 0.75 points, which makes 15
// twips to the pixel. So 48 pixels become 720, and the hanging first line of -12 becomes -180.
TEST(RtfWriterTest, WritesIndentsAndSpacingInTwips)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat format;
    format.setLeftMargin(48);
    format.setRightMargin(24);
    format.setTextIndent(-12);
    format.setTopMargin(8);
    format.setBottomMargin(4);
    cursor.setBlockFormat(format);
    cursor.insertText(QStringLiteral("indented"));
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("flush"));

    const QByteArray rtf = WriteRtf(document);
    // The paragraph's control words must stand between \pard, which would clear them, and \plain,
    // which starts the character format.
    EXPECT_TRUE(rtf.contains("\\pard\\li720\\ri360\\fi-180\\sb120\\sa60\\plain")) << rtf.toStdString();
    // Margins of zero are not written, since \pard has already reset them.
    EXPECT_TRUE(rtf.contains("\\par\n\\pard\\plain")) << rtf.toStdString();
}

TEST(RtfWriterTest, ListItemsStartWithTheirLabel)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Intro"));
    cursor.insertBlock();
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("first"));
    cursor.insertBlock();
    // A new block continues the list it was opened in, so this one is the second item without
    // another call.
    cursor.insertText(QStringLiteral("second"));
    cursor.insertBlock();
    // Starts a second list on a block that was opened in the first one, so its numbering begins at
    // 1.
    cursor.createList(QTextListFormat::ListDecimal);
    cursor.insertText(QStringLiteral("counted"));

    QTextDocument copy;
    QByteArray rtf;
    RoundTrip(document, &copy, &rtf);
    // The labels come back as ordinary text followed by a tab; the comparison covers them as text
    // and does not expect lists in the copy.
    EXPECT_EQ(copy.toPlainText(), Utf8("Intro\n•\tfirst\n•\tsecond\n1.\tcounted"));
    // The text is indented by 600 twips, which is 40 pixels, Qt's default width of one indent
    // level. The first line starts 360 twips further left and leaves that room for the label.
    EXPECT_TRUE(rtf.contains("\\pard\\li600\\fi-360")) << rtf.toStdString();
}

// --- Documents from elsewhere ---------------------------------------------------------------

TEST(RtfWriterTest, DocumentFromHtmlReadsBack)
{
    // Qt's HTML import sets formats of its own, so this covers documents that were not built piece
    // by piece with a cursor.
    QTextDocument document;
    document.setHtml(QStringLiteral("<p align=center><b>Bold</b> <i>italic</i> <u>underlined</u> "
                                    "<span style=\"color:#c00000\">red</span></p><p>Second</p>"));
    QTextDocument copy;
    RoundTrip(document, &copy);
    EXPECT_EQ(copy.toPlainText(), QStringLiteral("Bold italic underlined red\nSecond"));
    EXPECT_EQ(copy.firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_NE(copy.lastBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(FormatOf(copy, QStringLiteral("Bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(copy, QStringLiteral("italic")).fontItalic());
    EXPECT_TRUE(FormatOf(copy, QStringLiteral("underlined")).fontUnderline());
    EXPECT_EQ(FormatOf(copy, QStringLiteral("red")).foreground().color(), kDarkRed);
    const QTextCharFormat second = FormatOf(copy, QStringLiteral("Second"));
    EXPECT_NE(second.fontWeight(), QFont::Bold);
    // The colour belongs to a span in the first paragraph and must not reach the second one.
    EXPECT_FALSE(second.hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfWriterTest, WordProcessorDocumentKeepsItsTextAndFormats)
{
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/documents/sample.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QTextDocument document;
    // From here the document read from the file is the source, so its text and formats pass
    // through the reader, the writer and the reader again.
    ASSERT_TRUE(ReadRtf(original, &document));

    const QByteArray rewritten = WriteRtf(document);
    EXPECT_TRUE(IsAscii(rewritten));
    const QString text = RtfToPlainText(original);
    // Makes sure the text is really there; two empty strings would satisfy the comparison that
    // follows.
    ASSERT_TRUE(text.contains(Utf8("Łódź")));
    EXPECT_EQ(RtfToPlainText(rewritten), text);

    QTextDocument copy;
    ASSERT_TRUE(ReadRtf(rewritten, &copy));
    EXPECT_EQ(FormatOf(copy, QStringLiteral("bold words")).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(copy, QStringLiteral("red coloured words")).foreground().color(), kDarkRed);
    const QTextCharFormat heading = FormatOf(copy, QStringLiteral("Writer Fixture"));
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 18.0);
    // Family and size must survive as well, which needs the font table to be rebuilt with the name
    // from the original file.
    EXPECT_EQ(heading.fontFamilies().toStringList(), QStringList{QStringLiteral("Liberation Serif")});
}

} // namespace
