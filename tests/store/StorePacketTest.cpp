#include "store/StorePacket.h"

#include <gtest/gtest.h>

// A caption that starts the content is stored once; every pairing must come back exactly.
TEST(StorePacket, CaptionsAndContentsComeBackExactly)
{
    struct Case {
        QString caption;
        QString content;
    };
    const Case cases[] = {
        {QStringLiteral("first line"), QStringLiteral("first line\r\nsecond\r\n")},
        {QStringLiteral("whole"), QStringLiteral("whole")},
        {QString(), QStringLiteral("no caption")},
        {QStringLiteral("no content"), QString()},
        {QStringLiteral("Grüße 𝄞"), QStringLiteral("Grüße 𝄞 and more")},
        {QStringLiteral("other"), QStringLiteral("content that does not start with it")},
        {QStringLiteral("longer than content"), QStringLiteral("longer")},
    };
    std::vector<ClipboardItem> rows;
    for (const Case& c : cases) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = static_cast<std::int32_t>(rows.size());
        item.Caption = c.caption;
        item.TheContent = c.content;
    }
    const QByteArray packet = EncodeItemPacket(rows, 100);
    DecodedPacket decoded;
    QString error;
    ASSERT_TRUE(DecodeStorePacket(packet, &decoded, &error)) << error.toStdString();
    ASSERT_TRUE(decoded.compatible);
    EXPECT_EQ(decoded.nextId, 100);
    ASSERT_EQ(decoded.items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(decoded.items[i].Caption, rows[i].Caption) << i;
        EXPECT_EQ(decoded.items[i].TheContent, rows[i].TheContent) << i;
        // In memory too: a caption read back as the content's start holds no characters of its own.
        const bool isStart = !rows[i].Caption.isEmpty() && rows[i].TheContent.startsWith(rows[i].Caption);
        EXPECT_EQ(decoded.items[i].Caption.isSharedWith(decoded.items[i].TheContent), isStart) << i;
    }
    // Stored once: a caption that starts the content costs less than another of the same length.
    ClipboardItem shared;
    shared.TheContent = QString(10000, QLatin1Char('a'));
    shared.Caption = shared.TheContent.left(255);
    ClipboardItem separate = shared;
    separate.Caption = QString(255, QLatin1Char('b'));
    EXPECT_LT(EncodeItemPacket({shared}, 2).size() + 200, EncodeItemPacket({separate}, 2).size());
}
