/*
 * Checks the text rules a capture relies on: recognising links and mail addresses, turning HTML
 * into plain text, choosing a caption and a source URL from an HTML block, and normalising copied
 * text. The tests call plain functions on fixed inputs and share no state, so they can run in any
 * order. Larger groups of inputs sit in tables, and a row's text or name is streamed into the
 * failure message because all rows share one check. The recorded copies go through the same steps
 * as a real capture: HTML is wrapped into a block, split into lines, then given a caption.
 */
#include "capture/TextCapture.h"

#include "common/SettingsFile.h"
#include "platform/HtmlClipboardBlock.h"

#include <gtest/gtest.h>

#include <QFile>

// The prefix must stand at the very first character and match by case, so one leading blank or a
// capital "W" is enough to refuse a link.
TEST(TextCapture, LinksBeginWithTheirPrefixInLowerCase)
{
    struct Case {
        const char* text;
        bool link;
    };
    const Case cases[] = {
        {"https://example.org/a", true}, {"http://x", true},        {"ftp://files.example.org", true},
        {"www.example.org", true},       {"HTTPS://example.org", false}, {"Www.example.org", false},
        {" https://example.org", false}, {"see https://example.org", false}, {"mailto:a@b.cd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLink(QString::fromUtf8(c.text)), c.link) << c.text;
}

// Two separate limits apply to the domain: at least 5 characters in all and at least two after its
// first ".". So "exam.p" fails with 6 characters because one follows the ".", while ".example"
// passes with 8 and 7. A name before an address in angle brackets is accepted, but words around a
// bare address are not.
TEST(TextCapture, AddressesAreWholeAsciiAddresses)
{
    struct Case {
        const char* text;
        bool address;
    };
    const Case cases[] = {
        {"ann@example.org", true},
        {"Ann Smith <ann.smith@example.org>", true},
        {"<ann@example.org>", true},
        {"a_b-c.d@sub.example.co", true},
        {"ann@ex.o", false},                   // domain shorter than 5 characters... "ex.o" is 4
        {"ann@ab.cd", true},                   // 5 characters: the shortest domain taken
        {"ann@a.cd", false},                   // 4 characters, though two follow its "."
        {"ann@exam.p", false},                 // one character after the first "."
        {"ann@example", false},                // no "."
        {"@example.org", false},               // no local part
        {"ann@@example.org", false},           // a second "@"
        {"jürgen@example.org", false},         // non-ASCII letter
        {"write to ann@example.org today", false},
        {"ann@exa.mple.org", true},
        {"ann@.example", true},                // the rules only count characters after the first "."
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEmailAddress(QString::fromUtf8(c.text)), c.address) << c.text;
}

// Entities are decoded once, after tags are gone: "&lt;tag&gt;" survives as visible text, and
// "&amp;amp;" ends as "&amp;" rather than "&". In the tab row, the pair shrinks to one tab and the
// single tab disappears.
TEST(TextCapture, HtmlToTextDropsTagsStrayTailsAndDecodesEntities)
{
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello world"},
        {"one<br>two<br/>three<br />four", "one\r\ntwo\r\nthree\r\nfour"},
        {"ss=\"x\">Visible <i>text</i>", "Visible text"}, // a fragment cut inside a tag
        {"&lt;tag&gt; &quot;q&quot; &apos;a&apos; &amp;amp;", "<tag> \"q\" 'a' &amp;"},
        {"a\t\tb\t<i>c</i>", "a\tbc"},
        {"   <div>  padded  </div>  ", "padded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

// Without a line holding "<html", in either case, there is no caption, even if visible text
// follows the header. Table cells do not end a line, hence "ab" for a row of two. The "<pre>" and
// "<link>" row guards against matching "<p" or "<li" as mere prefixes, which would cut the caption
// at "code".
TEST(TextCapture, HtmlCaptionIsTheFirstLineOfTheBody)
{
    struct Case {
        const char* name;
        QStringList lines;
        QString caption;
    };
    const QString longLine(300, u'x');
    const Case cases[] = {
        {"fragment block",
         {"Version:0.9", "StartHTML:0000000105", "<html><body>", "<!--StartFragment--><p>First line</p>",
          "<p>Second</p><!--EndFragment-->", "</body></html>"},
         QStringLiteral("First line")},
        {"head is skipped", {"<HTML><head><title>Title</title></head>", "<body><p>Body text</p></body></html>"},
         QStringLiteral("Body text")},
        {"no <html line", {"Version:0.9", "<p>orphan</p>"}, QString()},
        {"no visible text", {"<html><body><img src=x></body></html>"}, QString()},
        {"stray > before the text", {"<html>", "<body>", "le=\"x\">Caption here</span>", "</body></html>"},
         QStringLiteral("Caption here")},
        {"cut at 255", {"<html><body>" + longLine + "</body></html>"}, longLine.left(255)},
        // Block elements end a line before the first one is taken.
        {"heading and paragraph on one line",
         {"<html><body><h1 style=\"color: red\">Heading</h1><p>This paragraph follows.</p></body></html>"},
         QStringLiteral("Heading")},
        {"divisions", {"<html><body><DIV>One</DIV><div class=\"x\">Two</div></body></html>"}, QStringLiteral("One")},
        {"list items", {"<html><body><ul><li>first</li><li>second</li></ul></body></html>"}, QStringLiteral("first")},
        {"table rows", {"<html><body><table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table></body></html>"},
         QStringLiteral("ab")},
        {"inline elements stay on the line", {"<html><body><pre>code</pre> and <b>bold</b> <link>x</body></html>"},
         QStringLiteral("code and bold x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlCaption(c.lines), c.caption) << c.name;
}

// Real copies, stored as the watcher stores text/html: the caption is the first line the page
// shows, written down from reading the fixture. Calc writes each cell on a source line of its own.
TEST(TextCapture, HtmlCaptionOfRecordedCopies)
{
    struct Case {
        const char* folder;
        const char* caption;
    };
    const Case cases[] = {
        {"writer-rich-selection", "Writer Fixture"},
        {"calc-cells", "Item"},
        {"chromium-page-selection", "Heading"},
        {"firefox-page-selection", "Clipboard Test Heading"},
    };
    for (const Case& c : cases) {
        // arg() replaces the lowest-numbered marker, here %1, so the "%2F" in the file name stays
        // as it is. A second arg() call would overwrite it.
        QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/%1/text%2Fhtml").arg(QLatin1String(c.folder)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.folder;
        const QString block = QString::fromUtf8(HtmlClipboardBlockFromHtml(file.readAll()));
        EXPECT_EQ(HtmlCaption(SplitTextLines(block)), QString::fromUtf8(c.caption)) << c.folder;
    }
}

// The search ends at the HTML itself, so a page containing a "SourceURL:" line cannot supply the
// address. The key matches in any case.
TEST(TextCapture, SourceUrlComesFromTheHeaderOnly)
{
    EXPECT_EQ(HtmlSourceUrlFromHeader({"Version:0.9", "SourceURL:https://example.org/page", "<html>"}),
              QStringLiteral("https://example.org/page"));
    EXPECT_EQ(HtmlSourceUrlFromHeader({"Version:0.9", "sourceurl:https://x.org", "<html>"}),
              QStringLiteral("https://x.org"));
    EXPECT_EQ(HtmlSourceUrlFromHeader({"<html>", "SourceURL:https://late.org"}), QString());
    EXPECT_EQ(HtmlSourceUrlFromHeader({"Version:0.9", "SourceURL:", "<html>"}), QString());
}

TEST(TextCapture, CopiedTextKeepsItsBlanksWithCrLfAfterEveryLine)
{
    EXPECT_EQ(NormalizeCopiedText(QStringLiteral("  word  ")), QStringLiteral("  word  \r\n"));
    // LF, CR and CRLF each count as one line end, and the empty line after "d" is dropped.
    EXPECT_EQ(NormalizeCopiedText(QStringLiteral("a\nb\rc\r\nd\n\n")), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
    EXPECT_EQ(NormalizeCopiedText(QStringLiteral(" \n\t ")), QString());
}
