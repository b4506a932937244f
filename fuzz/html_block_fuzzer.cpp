#include "FuzzSupport.h"

#include "platform/HtmlClipboardBlock.h"

// Feeds bytes as a stored HTML block and as a text/html target from another program; what the
// program builds from foreign HTML must always be a block it can read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QString url = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));

    if (const auto header = ReadHtmlClipboardHeader(bytes)) {
        FUZZ_CHECK(header->startHtml >= 0 && header->startHtml <= bytes.size());
        FUZZ_CHECK(header->endHtml >= 0 && header->endHtml <= bytes.size());
    }
    IsWellFormedHtmlClipboardBlock(bytes);
    HtmlClipboardFragment(bytes);
    DecodeHtmlTarget(bytes);

    const QByteArray fromHtml = HtmlClipboardBlockFromHtml(bytes, url);
    FUZZ_CHECK(IsWellFormedHtmlClipboardBlock(fromHtml));
    HtmlClipboardFragment(fromHtml);

    const QByteArray fromPart = HtmlClipboardBlockFromPart(bytes, url);
    FUZZ_CHECK(ReadHtmlClipboardHeader(fromPart).has_value());
    HtmlClipboardFragment(fromPart);
    return 0;
}
