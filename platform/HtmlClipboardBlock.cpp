#include "platform/HtmlClipboardBlock.h"

#include <QStringDecoder>

namespace {

constexpr char kStartComment[] = "<!--StartFragment-->";
constexpr char kEndComment[] = "<!--EndFragment-->";
constexpr qsizetype kStartCommentSize = qsizetype(sizeof kStartComment - 1);
constexpr qsizetype kOffsetDigits = 10;

QString DecodeUtf16(const QByteArray& bytes, QStringDecoder::Encoding encoding)
{
    // The BOM is two bytes; the text ends at the first NUL code unit, not at a NUL byte, since
    // every ASCII character has one.
    qsizetype end = 2;
    while (end + 1 < bytes.size() && (bytes[end] != '\0' || bytes[end + 1] != '\0'))
        end += 2;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder(QByteArrayView(bytes).sliced(2, end - 2));
}

bool IsTagNameEnd(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Where "<name" or "</name" (closing) starts in the lower-cased text, from `from` on; -1 if none.
qsizetype FindTag(const QByteArray& lower, const char* name, qsizetype from, bool closing = false)
{
    const QByteArray opening = QByteArray(closing ? "</" : "<") + name;
    for (qsizetype at = lower.indexOf(opening, from); at >= 0; at = lower.indexOf(opening, at + 1)) {
        const qsizetype after = at + opening.size();
        if (after == lower.size() || IsTagNameEnd(lower[after]))
            return at;
    }
    return -1;
}

// The last "</name" in the lower-cased text at or after `from`; -1 if none.
qsizetype FindLastClosingTag(const QByteArray& lower, const char* name, qsizetype from)
{
    qsizetype found = -1;
    for (qsizetype at = FindTag(lower, name, from, true); at >= 0; at = FindTag(lower, name, at + 1, true))
        found = at;
    return found;
}

// The offset right after the '>' that closes the tag starting at `tagStart`, skipping quoted
// attribute values (they may hold '>'); the text's end when the tag is never closed.
qsizetype TagEnd(const QByteArray& html, qsizetype tagStart)
{
    char quote = '\0';
    for (qsizetype at = tagStart; at < html.size(); ++at) {
        const char c = html[at];
        if (quote != '\0') {
            if (c == quote)
                quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at + 1;
        }
    }
    return html.size();
}

QByteArray Offset(qsizetype value)
{
    return QByteArray::number(value).rightJustified(kOffsetDigits, '0');
}

QByteArray SourceUrlLine(const QString& url)
{
    const QString firstLine = url.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0).trimmed();
    if (firstLine.isEmpty())
        return {};
    return "SourceURL:" + firstLine.toUtf8() + "\r\n";
}

// Puts the header in front of the HTML part; the fragment offsets are relative to the part.
QByteArray Assemble(const QByteArray& htmlPart, qsizetype fragmentStart, qsizetype fragmentEnd,
                    const QString& sourceUrl)
{
    const QByteArray urlLine = SourceUrlLine(sourceUrl);
    // Every number has a fixed width, so the header's size is known before its numbers are.
    const QByteArray sample = "Version:0.9\r\nStartHTML:" + Offset(0) + "\r\nEndHTML:" + Offset(0)
        + "\r\nStartFragment:" + Offset(0) + "\r\nEndFragment:" + Offset(0) + "\r\n";
    const qsizetype headerSize = sample.size() + urlLine.size();
    QByteArray block;
    block.reserve(headerSize + htmlPart.size());
    block += "Version:0.9\r\nStartHTML:" + Offset(headerSize);
    block += "\r\nEndHTML:" + Offset(headerSize + htmlPart.size());
    block += "\r\nStartFragment:" + Offset(headerSize + fragmentStart);
    block += "\r\nEndFragment:" + Offset(headerSize + fragmentEnd) + "\r\n";
    block += urlLine;
    block += htmlPart;
    return block;
}

QByteArray BlockFromMarkup(const QByteArray& html, const QString& sourceUrl)
{
    const QByteArray lower = html.toLower();
    const qsizetype htmlTag = FindTag(lower, "html", 0);
    const qsizetype bodyTag = FindTag(lower, "body", htmlTag < 0 ? 0 : htmlTag);
    if (htmlTag < 0 && bodyTag < 0) {
        const QByteArray prefix = QByteArray("<html><body>\r\n") + kStartComment;
        const QByteArray htmlPart = prefix + html + kEndComment + "\r\n</body></html>";
        return Assemble(htmlPart, prefix.size(), prefix.size() + html.size(), sourceUrl);
    }

    // A whole document: the fragment is the body's content.
    qsizetype start = 0;
    if (bodyTag >= 0) {
        start = TagEnd(html, bodyTag);
    } else {
        const qsizetype headEnd = FindTag(lower, "head", htmlTag, true);
        start = TagEnd(html, headEnd >= 0 ? headEnd : htmlTag);
    }
    qsizetype end = FindLastClosingTag(lower, "body", start);
    if (end < 0)
        end = FindLastClosingTag(lower, "html", start);
    if (end < 0)
        end = html.size();
    const QByteArray htmlPart = html.left(start) + kStartComment + html.mid(start, end - start)
        + kEndComment + html.mid(end);
    return Assemble(htmlPart, start + kStartCommentSize, end + kStartCommentSize, sourceUrl);
}

// A block whose offsets do not fit: keep its HTML part and its SourceURL, renumber.
QByteArray RebuildBlock(const QByteArray& block, const HtmlClipboardHeader& header,
                        const QString& sourceUrl)
{
    const QByteArray htmlPart = block.mid(header.headerSize);
    const QString url = header.sourceUrl.isEmpty() ? sourceUrl : header.sourceUrl;
    if (!htmlPart.contains(kStartComment))
        return BlockFromMarkup(htmlPart, url);
    return HtmlClipboardBlockFromPart(htmlPart, url);
}

QByteArray UpToNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

bool IsHeaderKey(QByteArrayView key)
{
    if (key.isEmpty())
        return false;
    for (const char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

qsizetype ReadOffset(QByteArrayView value)
{
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok, 10);
    return ok && number >= 0 ? qsizetype(number) : -1;
}

} // namespace

QString DecodeHtmlTarget(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUtf16(bytes, QStringDecoder::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeUtf16(bytes, QStringDecoder::Utf16BE);
    QByteArray text = UpToNul(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return QString::fromUtf8(text);
}

std::optional<HtmlClipboardHeader> ReadHtmlClipboardHeader(const QByteArray& block)
{
    if (!block.startsWith("Version:"))
        return std::nullopt;
    HtmlClipboardHeader header;
    qsizetype at = 0;
    while (at < block.size()) {
        qsizetype lineEnd = block.indexOf('\n', at);
        const qsizetype next = lineEnd < 0 ? block.size() : lineEnd + 1;
        if (lineEnd < 0)
            lineEnd = block.size();
        QByteArrayView line = QByteArrayView(block).sliced(at, lineEnd - at);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !IsHeaderKey(line.first(colon)))
            break;
        const QByteArray key = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1);
        if (key == "starthtml")
            header.startHtml = ReadOffset(value);
        else if (key == "endhtml")
            header.endHtml = ReadOffset(value);
        else if (key == "startfragment")
            header.startFragment = ReadOffset(value);
        else if (key == "endfragment")
            header.endFragment = ReadOffset(value);
        else if (key == "sourceurl")
            header.sourceUrl = QString::fromUtf8(value).trimmed();
        at = next;
        // The header ends where it says the HTML begins: a document whose first lines look
        // like header lines ("Note: ...") keeps them as HTML.
        if (at == header.startHtml)
            break;
    }
    header.headerSize = at;
    // Text that merely begins with "Version:" (a release note, say) is no block: a block's
    // header says where its HTML lies, inside the text.
    const auto inside = [&](qsizetype offset) { return offset >= 0 && offset <= block.size(); };
    if (!inside(header.startHtml) || !inside(header.endHtml))
        return std::nullopt;
    return header;
}

bool IsWellFormedHtmlClipboardBlock(const QByteArray& block)
{
    const auto header = ReadHtmlClipboardHeader(block);
    return header && header->startHtml == header->headerSize
        && header->startHtml <= header->startFragment
        && header->startFragment <= header->endFragment
        && header->endFragment <= header->endHtml && header->endHtml == block.size();
}

QByteArray HtmlClipboardBlockFromHtml(const QByteArray& htmlTarget, const QString& sourceUrl)
{
    const QByteArray html = DecodeHtmlTarget(htmlTarget).toUtf8();
    if (const auto header = ReadHtmlClipboardHeader(html)) {
        if (IsWellFormedHtmlClipboardBlock(html))
            return html;
        return RebuildBlock(html, *header, sourceUrl);
    }
    return BlockFromMarkup(html, sourceUrl);
}

QByteArray HtmlClipboardBlockFromPart(const QByteArray& htmlPart, const QString& sourceUrl)
{
    const qsizetype startComment = htmlPart.indexOf(kStartComment);
    const qsizetype endComment = startComment < 0 ? -1 : htmlPart.indexOf(kEndComment, startComment);
    if (endComment < 0)
        return Assemble(htmlPart, 0, htmlPart.size(), sourceUrl);
    return Assemble(htmlPart, startComment + kStartCommentSize, endComment, sourceUrl);
}

QByteArray HtmlClipboardFragment(const QByteArray& block)
{
    const QByteArray text = UpToNul(block);
    const auto header = ReadHtmlClipboardHeader(text);
    if (!header)
        return text;
    const auto fits = [&](qsizetype start, qsizetype end) {
        return header->headerSize <= start && start <= end && end <= text.size();
    };
    if (fits(header->startFragment, header->endFragment))
        return text.mid(header->startFragment, header->endFragment - header->startFragment);
    if (fits(header->startHtml, header->endHtml))
        return text.mid(header->startHtml, header->endHtml - header->startHtml);
    if (header->headerSize < text.size())
        return text.mid(header->headerSize);
    return text;
}
