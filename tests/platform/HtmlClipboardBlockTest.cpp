/*
 * Checks how HTML from the clipboard becomes a block with a header of byte offsets, and how header
 * and fragment are read back from such a block. Inputs are hand-written tables, blocks with
 * counted offsets and recorded clipboard data from disk. Most results go through ExpectHtmlBlock,
 * which parses the header with its own regular expression and so does not rely on the reader being
 * tested. Two rules recur: a block that is already well formed comes back unchanged, and text
 * whose offsets do not fit is treated as plain HTML.
 */
#include "platform/HtmlClipboardBlock.h"

#include "platform/x11/ClipboardTargets.h"
#include "platform/HtmlBlockExpectations.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// Loads one clipboard target of a recording. The target's slash is stored as %2F, so text/html is
// the file text%2Fhtml in the recording's directory; the copy of target is needed because replace
// works in place. A missing file is reported with ADD_FAILURE, since the ASSERT macros cannot be
// used in a function that returns a value, and the test then goes on with empty bytes.
QByteArray Recording(const QString& name, const QString& target)
{
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/") + name + QLatin1Char('/')
               + QString(target).replace(QLatin1Char('/'), QLatin1String("%2F")));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing recording " << file.fileName().toStdString();
        return {};
    }
    return file.readAll();
}

// Makes a new encoder for each call, because one that is reused would write the byte-order mark
// only the first time.
QByteArray Encoded(QStringEncoder::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

// Copies up to the first NUL, so inputs that contain one are built with an explicit length
// instead.
QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

// One input and what its block must hold. expectedUrl is separate from sourceUrl because the two
// can differ: only the first line of a given address is used, and an address already in the
// input's own header wins over the given one.
struct BuildCase {
    const char* name;
    QByteArray input;
    QString sourceUrl;
    QByteArray fragment;
    QByteArray htmlPart;
    QString expectedUrl;
};

TEST(HtmlClipboardBlockTest, BuildsTheBlockWithExactOffsets)
{
    const QString text = QStringLiteral("<p>Grüße €</p>");
    const QByteArray textUtf8 = text.toUtf8();
    // The header has the right layout but its offsets 1 to 4 point into the header itself, so the
    // block has to be rebuilt around its fragment with new numbers.
    const QByteArray keptBlock = "Version:0.9\r\nStartHTML:0000000001\r\nEndHTML:0000000002\r\n"
                                 "StartFragment:0000000003\r\nEndFragment:0000000004\r\n"
                                 "SourceURL:https://old.example/\r\n"
                                 + WrappedFragment("<b>kept</b>");
    // A bare fragment gets html and body tags around it, while a document keeps its own markup and
    // only gains the two marker comments inside its body. The > in data-x="a>b" is quoted and must
    // not end the body tag, or the fragment would begin in the middle of the attribute. Where
    // </body> is missing, the end marker goes before </html>, or at the very end if that is
    // missing too.
    const BuildCase cases[] = {
        {"fragment", Utf8("<b>bold</b> and <i>Grüße</i>"), {}, Utf8("<b>bold</b> and <i>Grüße</i>"),
         WrappedFragment(Utf8("<b>bold</b> and <i>Grüße</i>")), {}},
        {"fragment with a source URL", "<p>x</p>", QStringLiteral("https://example.com/a?b=1&c=ü"),
         "<p>x</p>", WrappedFragment("<p>x</p>"), QStringLiteral("https://example.com/a?b=1&c=ü")},
        {"only the first line of the source URL", "<p>x</p>",
         QStringLiteral("https://example.com/\r\nPage title"), "<p>x</p>", WrappedFragment("<p>x</p>"),
         QStringLiteral("https://example.com/")},
        {"document with attributes on html and body",
         Utf8("<!DOCTYPE html>\n<html lang=\"de\"><head><title>T</title></head>"
              "<body class=\"main\" data-x=\"a>b\">Text <b>ü</b></body></html>\n"),
         {}, Utf8("Text <b>ü</b>"),
         Utf8("<!DOCTYPE html>\n<html lang=\"de\"><head><title>T</title></head>"
              "<body class=\"main\" data-x=\"a>b\"><!--StartFragment-->Text <b>ü</b>"
              "<!--EndFragment--></body></html>\n"),
         {}},
        {"upper-case tags", "<HTML><HEAD></HEAD><BODY BGCOLOR=white>\r\nText\r\n</BODY></HTML>", {},
         "\r\nText\r\n",
         "<HTML><HEAD></HEAD><BODY BGCOLOR=white><!--StartFragment-->\r\nText\r\n"
         "<!--EndFragment--></BODY></HTML>",
         {}},
        {"document without a closing body tag", "<html><body><p>Text</p></html>", {}, "<p>Text</p>",
         "<html><body><!--StartFragment--><p>Text</p><!--EndFragment--></html>", {}},
        {"document without closing tags", "<html><body><p>Text</p>", {}, "<p>Text</p>",
         "<html><body><!--StartFragment--><p>Text</p><!--EndFragment-->", {}},
        {"tag names are matched whole", "<bodyguard>x</bodyguard><htmlx>", {},
         "<bodyguard>x</bodyguard><htmlx>", WrappedFragment("<bodyguard>x</bodyguard><htmlx>"), {}},
        {"UTF-16LE with byte-order mark", Encoded(QStringEncoder::Utf16LE, text), {}, textUtf8,
         WrappedFragment(textUtf8), {}},
        {"UTF-16BE with byte-order mark", Encoded(QStringEncoder::Utf16BE, text), {}, textUtf8,
         WrappedFragment(textUtf8), {}},
        {"UTF-16 ends at a NUL character",
         Encoded(QStringEncoder::Utf16LE, text) + QByteArray("\0\0j\0", 4), {}, textUtf8,
         WrappedFragment(textUtf8), {}},
        {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBF" + textUtf8, {}, textUtf8, WrappedFragment(textUtf8), {}},
        {"trailing NUL and what follows it", QByteArray("<p>x</p>\0junk", 13), {}, "<p>x</p>",
         WrappedFragment("<p>x</p>"), {}},
        {"block with wrong offsets is renumbered, keeping its source URL", keptBlock,
         QStringLiteral("https://new.example/"), "<b>kept</b>", WrappedFragment("<b>kept</b>"),
         QStringLiteral("https://old.example/")},
        // Only a header that places the HTML makes a block; other text is kept whole as HTML.
        {"text with a header but no offsets is a fragment",
         "Version:0.9\r\nStartHTML:none\r\n<p>a</p>", {}, "Version:0.9\r\nStartHTML:none\r\n<p>a</p>",
         WrappedFragment("Version:0.9\r\nStartHTML:none\r\n<p>a</p>"), {}},
        {"release notes beginning with Version: are a fragment",
         "Version: 2.0 is out<br>StartHTML: 5<br><b>EndHTML</b>: 900", {},
         "Version: 2.0 is out<br>StartHTML: 5<br><b>EndHTML</b>: 900",
         WrappedFragment("Version: 2.0 is out<br>StartHTML: 5<br><b>EndHTML</b>: 900"), {}},
        {"offsets past the end are no block", "Version:0.9\r\nStartHTML:40\r\nEndHTML:4000\r\n<p>a</p>", {},
         "Version:0.9\r\nStartHTML:40\r\nEndHTML:4000\r\n<p>a</p>",
         WrappedFragment("Version:0.9\r\nStartHTML:40\r\nEndHTML:4000\r\n<p>a</p>"), {}},
    };
    // A fatal check inside ExpectHtmlBlock returns from that helper only, so the remaining cases
    // still run; the case name in its trace tells them apart.
    for (const BuildCase& c : cases) {
        ExpectHtmlBlock(HtmlClipboardBlockFromHtml(c.input, c.sourceUrl), c.fragment, c.expectedUrl,
                    c.htmlPart, c.name);
    }
}

TEST(HtmlClipboardBlockTest, KeepsAWellFormedBlockAsItIs)
{
    // Eight-digit numbers as Windows programs write them, computed by hand.
    const QByteArray windowsBlock = "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000176\r\n"
                                    "StartFragment:00000131\r\nEndFragment:00000142\r\n"
                                    + WrappedFragment("<b>kept</b>");
    // The header lines take 13 + 20 + 18 + 24 + 22 = 97 bytes, where the HTML starts. Then
    // <html><body> with its line break (14) and the start marker (20) put the fragment at 131, its
    // 11 bytes end at 142, and the end marker (18) and closing tags (16) bring the total to 176.
    ASSERT_EQ(windowsBlock.size(), 176);
    EXPECT_TRUE(IsWellFormedHtmlClipboardBlock(windowsBlock));
    // A well-formed block is returned before the given address plays a part: it has no SourceURL
    // line and gains none.
    EXPECT_EQ(HtmlClipboardBlockFromHtml(windowsBlock, QStringLiteral("https://x.example/")), windowsBlock);
    // The trailing NUL is cut off first and does not count against EndHTML.
    EXPECT_EQ(HtmlClipboardBlockFromHtml(windowsBlock + '\0'), windowsBlock);
    EXPECT_EQ(HtmlClipboardFragment(windowsBlock), "<b>kept</b>");

    // Feeding the program's own output back must not wrap it a second time or drop its address.
    const QByteArray ownBlock = HtmlClipboardBlockFromHtml("<i>once</i>", QStringLiteral("https://a.example/"));
    EXPECT_EQ(HtmlClipboardBlockFromHtml(ownBlock), ownBlock);
}

struct FragmentCase {
    const char* name;
    QByteArray block;
    QByteArray fragment;
};

TEST(HtmlClipboardBlockTest, FragmentFallsBackWhenTheOffsetsDoNotFit)
{
    // In the second row the header is 74 bytes long and <p>x</p> fills 74 to 82; EndFragment 999
    // is past the end, so the HTML part is the answer and the comment after it is left out. In the
    // last row the text ends at 81, where the NULs begin, so EndFragment 84 no longer fits and the
    // HTML part from 73 to 81 is used. With no usable offsets at all, the header lines come back
    // as part of the text.
    const FragmentCase cases[] = {
        {"no block at all", "<p>plain</p>", "<p>plain</p>"},
        {"fragment past the end, HTML part fits",
         "Version:0.9\r\nStartHTML:74\r\nEndHTML:82\r\nStartFragment:75\r\nEndFragment:999\r\n<p>x</p><!--x-->",
         "<p>x</p>"},
        {"no usable offsets: no block, the text itself",
         "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nSourceURL:https://a.example/\r\n<p>x</p>",
         "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nSourceURL:https://a.example/\r\n<p>x</p>"},
        {"the NUL ends the block", QByteArray("Version:0.9\r\nStartHTML:73\r\nEndHTML:81\r\n"
                                              "StartFragment:73\r\nEndFragment:84\r\n<p>x</p>\0\0\0", 84),
         "<p>x</p>"},
    };
    for (const FragmentCase& c : cases)
        EXPECT_EQ(HtmlClipboardFragment(c.block), c.fragment) << c.name;
}

TEST(HtmlClipboardBlockTest, ReadsTheHeaderOfABlock)
{
    // Keys match in any case, a line may end in LF alone, and spaces around the address are
    // trimmed. The numbers are returned as written, even with the end before the start; a value
    // that is no number and a line that is absent both give -1. The five lines take 13 + 21 + 12 +
    // 17 + 33 = 96 bytes, which is headerSize and the position of <html>.
    const auto header = ReadHtmlClipboardHeader(
        "Version:1.0\r\nstarthtml:0000000088\nEndHTML:12\r\nStartFragment:x\r\nSourceURL: https://a.example/p \r\n<html>");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->startHtml, 88);
    EXPECT_EQ(header->endHtml, 12);
    EXPECT_EQ(header->startFragment, -1);
    EXPECT_EQ(header->endFragment, -1);
    EXPECT_EQ(header->sourceUrl, QStringLiteral("https://a.example/p"));
    EXPECT_EQ(header->headerSize, 96);
    // The header must stand at the very start; a Version line further on does not count.
    EXPECT_FALSE(ReadHtmlClipboardHeader("<html>Version:0.9"));
}

TEST(HtmlClipboardBlockTest, LinesLikeHeaderLinesBeforeADocumentStayInItsHtml)
{
    // htmlPart is the input with the two markers added. It serves both as the expected HTML part
    // and as the input of HtmlClipboardBlockFromPart.
    struct DocumentCase {
        const char* name;
        QByteArray input;
        QByteArray htmlPart;
        QByteArray fragment;
    };
    const DocumentCase cases[] = {
        {"note lines before the document", "Note: draft\r\nTo: team\r\n<html><body><p>x</p></body></html>",
         "Note: draft\r\nTo: team\r\n<html><body><!--StartFragment--><p>x</p><!--EndFragment--></body></html>",
         "<p>x</p>"},
        {"a broken block is kept whole as a document",
         "Version:0.9\r\nStartHTML:40\r\nEndHTML:4000\r\n<html><body><p>x</p></body></html>",
         "Version:0.9\r\nStartHTML:40\r\nEndHTML:4000\r\n<html><body><!--StartFragment--><p>x</p>"
         "<!--EndFragment--></body></html>",
         "<p>x</p>"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways of building must give the same HTML part: one places the markers itself, the
        // other receives them already in place.
        for (const QByteArray& block : {HtmlClipboardBlockFromHtml(c.input), HtmlClipboardBlockFromPart(c.htmlPart)}) {
            const HtmlBlockHeader expected = ParseHtmlBlockHeader(block);
            ASSERT_TRUE(expected.matched) << block.toStdString();
            EXPECT_EQ(block.mid(expected.startHtml), c.htmlPart);
            const auto header = ReadHtmlClipboardHeader(block);
            ASSERT_TRUE(header);
            // The reader has to stop where the real header ends, although the lines that follow
            // look like more of it. In the second case it would otherwise run into StartHTML:40
            // and EndHTML:4000, which belong to the HTML.
            EXPECT_EQ(header->headerSize, expected.size);
            EXPECT_EQ(header->startHtml, expected.startHtml);
            EXPECT_EQ(header->endHtml, block.size());
            EXPECT_TRUE(IsWellFormedHtmlClipboardBlock(block));
            EXPECT_EQ(HtmlClipboardFragment(block), c.fragment);
            EXPECT_EQ(HtmlClipboardBlockFromHtml(block), block);
        }
    }
}

TEST(HtmlClipboardBlockTest, FirefoxSelectionIsAFragmentWithItsPageAddress)
{
    const QByteArray html = Recording(QStringLiteral("firefox-page-selection"), QStringLiteral("text/html"));
    // The address comes from a second target of the same recording, as the HTML target is passed
    // on without one.
    const QString url = SourceUrlFromMozUrlPriv(
        Recording(QStringLiteral("firefox-page-selection"), QStringLiteral("text/x-moz-url-priv")));
    ASSERT_EQ(url, QStringLiteral("file:///home/u/docs/src/page.html"));
    ASSERT_TRUE(html.startsWith("<meta http-equiv=\"content-type\""));
    // The meta line stays in the fragment: the selection has no <html> of its own.
    ExpectHtmlBlock(HtmlClipboardBlockFromHtml(html, url), html, url, WrappedFragment(html), "firefox");
}

TEST(HtmlClipboardBlockTest, OfficeDocumentsKeepTheirMarkup)
{
    // Only the two ends of the expected fragment are spelled out; the line breaks in them count,
    // since text directly after the body tag already belongs to the fragment.
    struct RecordingCase {
        const char* name;
        QByteArray fragmentStart;
        QByteArray fragmentEnd;
    };
    const RecordingCase cases[] = {
        {"writer-rich-selection", "<h1 class=\"western\">\nWriter Fixture</h1>",
         Utf8("price 5 €.</p>\n")},
        {"calc-cells", "\n<table cellspacing=\"0\" border=\"0\">", "</table>\n"},
    };
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray html = Recording(QString::fromLatin1(c.name), QStringLiteral("text/html"));
        const QByteArray block = HtmlClipboardBlockFromHtml(html);
        const HtmlBlockHeader header = ParseHtmlBlockHeader(block);
        const QByteArray fragment = block.mid(header.startFragment, header.endFragment - header.startFragment);
        EXPECT_TRUE(fragment.startsWith(c.fragmentStart)) << fragment.left(60).toStdString();
        EXPECT_TRUE(fragment.endsWith(c.fragmentEnd)) << fragment.right(60).toStdString();
        // The fragment was cut out of the block itself, so the real check on where it lies is the
        // pair of comparisons above; this call adds the header, the markers and the reader. The
        // null HTML part skips that comparison, which follows below.
        ExpectHtmlBlock(block, fragment, {}, {}, c.name);
        // The document is kept byte for byte apart from the two comments (and Writer's NUL).
        if (html.endsWith('\0'))
            html.chop(1);
        // Taking the markers out again must give back the recording, which shows that nothing else
        // was inserted or lost. The copy is not const because replace changes it in place.
        QByteArray htmlPart = block.mid(header.startHtml);
        EXPECT_EQ(htmlPart.replace("<!--StartFragment-->", "").replace("<!--EndFragment-->", ""), html);
    }
}

} // namespace
