#include "capture/TextCapture.h"

#include "common/SettingsFile.h"

#include <QRegularExpression>

QString JoinLinesCrLf(const QStringList& lines)
{
    QString joined;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    joined.reserve(size);
    for (const QString& line : lines) {
        joined += line;
        joined += QLatin1String("\r\n");
    }
    return joined;
}

QString NormalizeCopiedText(const QString& text)
{
    // Emptiness is decided on the trimmed text; what is kept is the text as copied (indentation
    // and trailing blanks are part of a code snippet), with uniform line ends and no break after
    // the last line, so a copy with a final newline is the same item as one without.
    if (text.trimmed().isEmpty())
        return {};
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n'))
        --end;
    return JoinLinesCrLf(SplitTextLines(text.left(end)));
}

bool IsLink(const QString& text)
{
    for (const char* prefix : {"ftp://", "https://", "http://", "www."}) {
        if (text.startsWith(QLatin1String(prefix), Qt::CaseSensitive))
            return true;
    }
    return false;
}

namespace {

bool IsAddressCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')
        || (u >= u'a' && u <= u'z');
}

bool OnlyAddressCharacters(QStringView text)
{
    for (QChar c : text) {
        if (!IsAddressCharacter(c))
            return false;
    }
    return true;
}

} // namespace

bool IsEmailAddress(const QString& text)
{
    QString address = text;
    if (address.endsWith(u'>')) {
        address.chop(1);
        const qsizetype open = address.indexOf(u'<');
        if (open >= 0)
            address = address.sliced(open + 1);
    }
    const qsizetype at = address.indexOf(u'@');
    if (at < 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    const QStringView domain = QStringView(address).sliced(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(u'.');
    // Counting from 1, the first "." stands no later than length - 2: two characters follow it.
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    return OnlyAddressCharacters(local) && OnlyAddressCharacters(domain);
}

QString HtmlToText(const QString& html)
{
    QString text = html;
    text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("<br/>"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("<br />"), QStringLiteral("\r\n"));

    QString out;
    out.reserve(text.size());
    bool inTag = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            inTag = true;
            continue;
        }
        if (c == u'>') {
            if (inTag)
                inTag = false;
            else
                out.clear(); // what came before was the tail of a cut-off tag
            continue;
        }
        if (inTag)
            continue;
        if (c == u'\t' && i + 1 < text.size() && (text[i + 1] == u'\t' || text[i + 1] == u'<'))
            continue;
        out += c;
    }
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out.trimmed();
}

QString HtmlCaption(const QStringList& lines)
{
    qsizetype first = 0;
    while (first < lines.size() && !lines[first].left(5).toLower().startsWith(QLatin1String("<html")))
        ++first;
    if (first == lines.size())
        return {};
    QString body = lines.mid(first).join(QStringLiteral("\r\n"));
    const qsizetype bodyAt = body.toLower().indexOf(QLatin1String("<body"));
    if (bodyAt >= 0)
        body = body.sliced(bodyAt);
    // Block elements end a line, as a browser shows them: a heading followed by a paragraph
    // is two lines, not one.
    static const QRegularExpression blockTag(QStringLiteral("<(/?)(p|div|h[1-6]|li|tr|br)\\b[^<>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    body.replace(blockTag, QStringLiteral("\r\n<\\1\\2>\r\n"));
    const QString text = HtmlToText(body).trimmed();
    if (text.isEmpty())
        return {};
    const QStringList textLines = SplitTextLines(text);
    return textLines.isEmpty() ? QString() : textLines.first().left(kCaptionLength);
}

QString HtmlSourceUrlFromHeader(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.startsWith(u'<'))
            break;
        if (line.toLower().contains(QLatin1String("sourceurl:")))
            return line.mid(10);
    }
    return {};
}

QString PlainTextForClipboard(const QString& content)
{
    QString text = content;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}
