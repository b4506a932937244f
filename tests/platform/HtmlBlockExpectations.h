#pragma once

#include "platform/HtmlClipboardBlock.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <string>

// Checks of HTML clipboard blocks shared by the tests that build them and the tests that read
// them from the X clipboard.

// Reads the header by its fixed layout, independently of the code under test. Decoding as
// Latin-1 keeps one character per byte, so positions are byte offsets.
struct HtmlBlockHeader {
    bool matched = false;
    qsizetype size = 0;
    qsizetype startHtml = -1;
    qsizetype endHtml = -1;
    qsizetype startFragment = -1;
    qsizetype endFragment = -1;
    QString sourceUrl;
};

inline HtmlBlockHeader ParseHtmlBlockHeader(const QByteArray& block)
{
    static const QRegularExpression layout(QStringLiteral(
        "^Version:0\\.9\\r\\nStartHTML:(\\d{10})\\r\\nEndHTML:(\\d{10})\\r\\n"
        "StartFragment:(\\d{10})\\r\\nEndFragment:(\\d{10})\\r\\n(?:SourceURL:([^\\r\\n]*)\\r\\n)?"));
    const QRegularExpressionMatch match = layout.match(QString::fromLatin1(block));
    HtmlBlockHeader header;
    if (!match.hasMatch())
        return header;
    header.matched = true;
    header.size = match.capturedEnd(0);
    header.startHtml = match.captured(1).toLongLong();
    header.endHtml = match.captured(2).toLongLong();
    header.startFragment = match.captured(3).toLongLong();
    header.endFragment = match.captured(4).toLongLong();
    header.sourceUrl = QString::fromUtf8(match.captured(5).toLatin1());
    return header;
}

// Every block the program builds: the header's layout, each offset byte for byte, and the
// way back to the fragment.
inline void ExpectHtmlBlock(const QByteArray& block, const QByteArray& fragment, const QString& sourceUrl,
                            const QByteArray& htmlPart, const std::string& name)
{
    SCOPED_TRACE(name);
    const HtmlBlockHeader header = ParseHtmlBlockHeader(block);
    ASSERT_TRUE(header.matched) << block.left(200).toStdString();
    EXPECT_EQ(header.sourceUrl, sourceUrl);
    EXPECT_EQ(header.startHtml, header.size);
    ASSERT_LT(header.startHtml, block.size());
    EXPECT_EQ(block[header.startHtml], '<');
    EXPECT_EQ(header.endHtml, block.size());
    EXPECT_EQ(block.mid(header.startFragment, header.endFragment - header.startFragment), fragment);
    EXPECT_EQ(block.mid(header.startFragment - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(block.mid(header.endFragment, 18), "<!--EndFragment-->");
    if (!htmlPart.isNull()) {
        EXPECT_EQ(block.mid(header.startHtml), htmlPart);
    }
    EXPECT_FALSE(block.contains('\0'));
    EXPECT_TRUE(IsWellFormedHtmlClipboardBlock(block));
    EXPECT_EQ(HtmlClipboardFragment(block), fragment);
}

// The HTML part the program makes of a fragment.
inline QByteArray WrappedFragment(const QByteArray& fragment)
{
    return "<html><body>\r\n<!--StartFragment-->" + fragment + "<!--EndFragment-->\r\n</body></html>";
}
