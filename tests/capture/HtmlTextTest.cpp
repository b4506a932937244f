/*
 * Runs HtmlInnerText over two tables and compares the plain text it returns. The first table holds
 * short inline snippets, each aimed at one rule such as entities, whitespace or block breaks. The
 * second names fixture folders whose recorded clipboard bytes go through FixtureHtml before
 * conversion. Expected texts are UTF-8 byte escapes turned into QString at the point of
 * comparison, and the folder or case name is printed with a mismatch.
 */
#include "capture/HtmlText.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Returns an empty string when the fixture cannot be opened, so a caller has to test for that
// before it compares anything.
QString FixtureHtml(const char* folder)
{
    // One arg() call replaces just the lowest-numbered marker, so %1 becomes the folder while
    // "%2F" stays literally in the file name. A second arg() call here would consume the "%2".
    QFile file(QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/%1/text%2Fhtml").arg(QLatin1String(folder)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Cuts at the first NUL and leaves the length alone when there is none.
    bytes.truncate(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')); // Writer ends it with a NUL
    return QString::fromUtf8(bytes);
}

} // namespace

TEST(HtmlText, InnerTextIsWhatABrowserShows)
{
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    };
    // A hex escape swallows all hex digits that follow it, which is why "\xA0" and "b" are
    // separate literals. Numeric references 128 to 159 follow windows-1252: 150 is byte 0x96, the
    // en dash U+2013. References are decoded once, so "&amp;amp;" gives "&amp;". Paragraphs are
    // parted by a blank line, but divisions and headings by a single line break, and no break is
    // left at the end of the text.
    const Case cases[] = {
        {"non-breaking space becomes a space", "a&nbsp;b&nbsp;&nbsp;c", "a b  c"},
        {"raw non-breaking space too", "a\xC2\xA0"
                                       "b",
         "a b"},
        {"decimal reference", "caf&#233;", "caf\xC3\xA9"},
        {"hexadecimal reference", "caf&#xE9; &#X20AC;", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"reference above U+FFFF", "&#128512;", "\xF0\x9F\x98\x80"},
        {"invalid reference", "&#0;x", "\xEF\xBF\xBDx"},
        {"windows-1252 range", "&#150;", "\xE2\x80\x93"},
        {"named entities", "&lt;tag&gt; &quot;q&quot; &apos;a&apos; &amp;amp; &eacute;&euro;&mdash;&hellip;&Omega;",
         "<tag> \"q\" 'a' &amp; \xC3\xA9\xE2\x82\xAC\xE2\x80\x94\xE2\x80\xA6\xCE\xA9"},
        {"unknown entity and lone ampersand stay", "AT&T &bogus; a & b", "AT&T &bogus; a & b"},
        {"paragraphs", "<p>a</p><p>b</p>", "a\n\nb"},
        {"literal greater-than", "5 > 3", "5 > 3"},
        {"literal greater-than after a tag", "<p>x</p>5 > 3 <b>bold</b>", "x\n\n5 > 3 bold"},
        {"literal less-than", "a < b and c <3", "a < b and c <3"},
        {"source line wraps collapse", "<p>one\n  two\r\n\tthree</p>", "one two three"},
        {"spaces at line ends go", "<div>  a  </div>  <div> b </div>", "a\nb"},
        {"inline elements join", "<b>bold</b> <i>italic</i><span>joined</span>", "bold italicjoined"},
        {"headings and divisions", "<h1>Title</h1><div>One</div><DIV class=\"x\">Two</DIV><h6>End</h6>",
         "Title\nOne\nTwo\nEnd"},
        {"breaks", "one<br>two<br/>three<BR >four", "one\ntwo\nthree\nfour"},
        {"list items", "<ul>\n<li>first</li>\n<li>second</li>\n</ul>after", "first\nsecond\nafter"},
        {"table cells and rows", "<table><tr><td>a</td> <td>b</td></tr>\n<tr><th>c</th><td> d</td></tr></table>",
         "a\tb\nc\td"},
        {"script, style and comments dropped",
         "<style>p { color: red }</style><script>if (a < b) x = '</p>';</script>shown<!-- hidden -->!", "shown!"},
        {"head dropped", "<html><head><title>T</title><meta charset=\"utf-8\"></head><body>Body</body></html>", "Body"},
        {"attributes with > and entities", "<a title=\"a > b\" href='x?a=1&amp;b=2'>link</a>", "link"},
        {"preformatted text kept", "<pre>\n  indented\n    more</pre>after", "indented\n    more\nafter"},
        {"tag cut at the end", "text <span class=\"x", "text"},
        {"fragment comments", "<!--StartFragment--><b>Hello</b> world<!--EndFragment-->", "Hello world"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlInnerText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.name;
}

// Real copies: the expected text is what the page shows, written down from reading the fixture.
TEST(HtmlText, InnerTextOfRecordedCopies)
{
    struct Case {
        const char* folder;
        const char* text;
    };
    // The split before "e" and the "\x64" for the letter d are again there to end a hex escape in
    // time.
    const Case cases[] = {
        {"writer-rich-selection",
         "Writer Fixture\n\nPlain start, bold words, italic words and red coloured words.\n\n"
         "Viele Gr\xC3\xBC\xC3\x9F"
         "e aus \xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x80\x93 price 5 \xE2\x82\xAC."},
        {"calc-cells", "Item\tQty\n\xC3\x84pfel\t3\nBirnen\t4.5"},
        {"chromium-page-selection",
         "Heading\n\nThis paragraph follows the heading, with bold, an entity, caf\xC3\xA9 and 5 > 3.\n\n"
         "First item\nSecond item"},
        {"firefox-page-selection",
         "Clipboard Test Heading\n\nThis paragraph has bold text, italic text and a link to example.com. "
         "Viele Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln!\n\nFirst item\nSecond item with \xE2\x82\xAC sign\nThird item"},
    };
    for (const Case& c : cases) {
        const QString html = FixtureHtml(c.folder);
        // Stops the whole test at an unreadable fixture, which would otherwise show up as a
        // misleading text mismatch.
        ASSERT_FALSE(html.isEmpty()) << c.folder;
        EXPECT_EQ(HtmlInnerText(html), QString::fromUtf8(c.text)) << c.folder;
    }
}
