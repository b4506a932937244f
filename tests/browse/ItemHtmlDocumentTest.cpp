/*
 * Checks the page BuildItemHtmlDocument writes for an HTML item: which part of the item's content
 * is used, what replaces its html tag, and which file name is taken. Contents are either literal
 * text or blocks made by HtmlClipboardBlockFromHtml or LowerCaseBlock, wrapped into an item by
 * HtmlItem. Each test builds its own PreviewHome, and the pages go to its data folder, so blocked
 * names in one test do not reach another.
 */
#include "browse/preview/ItemHtmlDocument.h"
#include "platform/HtmlClipboardBlock.h"

#include "browse/PreviewTestSupport.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Takes the place of the first lower-case <html> of a content, so every expected page below is put
// together around it.
const QString kHead = QStringLiteral(
    "<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" /></head>");

ClipboardItem HtmlItem(const QString& content)
{
    return PreviewItem(QStringLiteral("page"), ContentTypes::Html, content);
}

// A block with lower-case header names and offsets worked out here.
QString LowerCaseBlock(const QString& html)
{
    const QString header = QStringLiteral("version:0.9\r\nstarthtml:%1\r\nendhtml:%2\r\n");
    // The header holds its own length, so it is measured first with zeros. Padding to ten digits
    // keeps that length the same once the real offsets are in: 13 + 22 + 20 = 55, so a
    // 27-character page starts at 55 and ends at 82. Characters stand for bytes here, which holds
    // for ASCII HTML.
    const qsizetype start = header.arg(0, 10, 10, QLatin1Char('0')).arg(0, 10, 10, QLatin1Char('0')).size();
    return header.arg(start, 10, 10, QLatin1Char('0')).arg(start + html.size(), 10, 10, QLatin1Char('0')) + html;
}

} // namespace

TEST(ItemHtmlDocument, PageFromTheBlock)
{
    struct Case {
        const char* name;
        QString content;
        QString page;
    };
    // A page from the whole text keeps the header lines and ends in a line break; one cut by
    // offsets has neither. In "Grüße aus Łódź €" UTF-8 needs 7 bytes more than there are
    // characters, so an end counted in bytes lies 7 past the text and has to be clamped.
    const Case cases[] = {
        {"offsets of -1: the whole text",
         QStringLiteral("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\n<html><body>\r\n<!--StartFragment--><b>Hi</b>"
                        "<!--EndFragment-->\r\n</body></html>"),
         QStringLiteral("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\n") + kHead
             + QStringLiteral("<body><b>Hi</b></body></html>\r\n")},
        {"offsets: only the HTML, trimmed",
         QString::fromUtf8(HtmlClipboardBlockFromHtml("<b>Hi</b>", QStringLiteral("https://example.org/"))),
         kHead + QStringLiteral("<body><b>Hi</b></body></html>")},
        {"non-ASCII HTML: the end counted in bytes lies past the text, which ends it",
         QString::fromUtf8(HtmlClipboardBlockFromHtml("<p>Grüße aus Łódź €</p>")),
         kHead + QStringLiteral("<body><p>Grüße aus Łódź €</p></body></html>")},
        {"non-ASCII in the header: offsets are bytes of the block",
         QString::fromUtf8(HtmlClipboardBlockFromHtml("<p>Köln</p>", QStringLiteral("https://example.org/größe/straße"))),
         kHead + QStringLiteral("<body><p>Köln</p></body></html>")},
        {"header names in any case",
         LowerCaseBlock(QStringLiteral("<html><body>x</body></html>")),
         kHead + QStringLiteral("<body>x</body></html>")},
        {"only the first <html>, in that very spelling",
         QStringLiteral("<HTML><body><html>x</html><html></body></HTML>"),
         QStringLiteral("<HTML><body>") + kHead + QStringLiteral("x</html><html></body></HTML>\r\n")},
        {"one offset missing: the whole text",
         QStringLiteral("StartHTML:0000000005\r\n<html>y</html>"),
         QStringLiteral("StartHTML:0000000005\r\n") + kHead + QStringLiteral("y</html>\r\n")},
    };
    PreviewHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = BuildItemHtmlDocument(HtmlItem(c.content), home.folders.dataFolder);
        EXPECT_EQ(path, home.folders.dataFolder + QStringLiteral("hItem.html"));
        const QByteArray bytes = FileBytes(path);
        // Fatal, because the comparison below drops three bytes on the assumption that they are
        // the mark.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark";
        EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), c.page);
    }
}

TEST(ItemHtmlDocument, OffsetThatIsNoNumberThrows)
{
    PreviewHome home;
    // Both offsets are present here, but one is not a number, once as letters and once as nothing
    // at all. That is an error, unlike an absent offset, which falls back to the whole text.
    for (const QString& content : {QStringLiteral("Version:0.9\r\nStartHTML:abc\r\nEndHTML:0000000100\r\n<html>"),
                                   QStringLiteral("Version:0.9\r\nStartHTML:0000000040\r\nEndHTML:\r\n<html>")}) {
        SCOPED_TRACE(content.toStdString());
        EXPECT_THROW(BuildItemHtmlDocument(HtmlItem(content), home.folders.dataFolder), std::runtime_error);
    }
}

TEST(ItemHtmlDocument, SecondNameWhenTheFirstCannotBeWrittenThenThrows)
{
    PreviewHome home;
    const QString& data = home.folders.dataFolder;
    const ClipboardItem item = HtmlItem(QStringLiteral("<html><body>z</body></html>"));

    // A folder of the same name blocks writing the file whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("hItem.html")));
    const QString path = BuildItemHtmlDocument(item, data);
    EXPECT_EQ(path, data + QStringLiteral("hItem1.html"));
    EXPECT_EQ(FileBytes(path), QByteArray("\xEF\xBB\xBF") + (kHead + QStringLiteral("<body>z</body></html>\r\n")).toUtf8());

    // The page just written must go first, or no folder could take its name. With both names
    // blocked there is no third to try.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("hItem1.html")));
    EXPECT_THROW(BuildItemHtmlDocument(item, data), std::runtime_error);
}
