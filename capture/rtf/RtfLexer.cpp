/*
 * Moves one position forward through the bytes and hands back a token per call. Next() deals with
 * line ends, braces and text runs itself and passes a backslash on to ReadControl(), which tells
 * hex bytes, symbols and words apart. Tokens hold views into the source and the lexer keeps only a
 * reference to it, so the byte array must outlive both and stay unchanged meanwhile.
 */
#include "capture/rtf/RtfLexer.h"

#include <algorithm>

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EndsText(char c)
{
    return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n';
}

} // namespace

RtfLexer::RtfLexer(const QByteArray& source, qsizetype start)
    : m_source(source)
    , m_position(std::clamp<qsizetype>(start, 0, source.size()))
{
}

RtfToken RtfLexer::Next()
{
    const qsizetype size = m_source.size();
    RtfToken token;
    for (;;) {
        while (m_position < size && (m_source[m_position] == '\r' || m_source[m_position] == '\n'))
            ++m_position;
        if (m_position >= size)
            return token;
        const char c = m_source[m_position];
        if (c == '{' || c == '}') {
            ++m_position;
            token.kind = c == '{' ? RtfToken::Kind::GroupStart : RtfToken::Kind::GroupEnd;
            return token;
        }
        if (c != '\\')
            break;
        // A broken escape yields no token; the loop (not recursion) goes on past it.
        if (ReadControl(token))
            return token;
    }
    // The byte here is no brace, backslash or line end, so the run has at least one byte and the
    // position moves on. A line end inside text splits it into two tokens.
    const qsizetype start = m_position;
    while (m_position < size && !EndsText(m_source[m_position]))
        ++m_position;
    token.kind = RtfToken::Kind::Text;
    token.text = std::string_view(m_source.constData() + start, static_cast<size_t>(m_position - start));
    return token;
}

void RtfLexer::SkipBytes(qint64 count)
{
    // Limiting the count to what is left before adding keeps the position within the source,
    // however large the count is.
    if (count > 0)
        m_position += static_cast<qsizetype>(std::min<qint64>(count, m_source.size() - m_position));
}

bool RtfLexer::ReadControl(RtfToken& token)
{
    const qsizetype size = m_source.size();
    ++m_position; // the backslash
    if (m_position >= size)
        return true; // a lone backslash at the very end: kind End
    const char first = m_source[m_position];
    if (!IsLetter(first)) {
        ++m_position;
        if (first == '\'') {
            // \'e9 gives 14 * 16 + 9 = 233. In \'4z only the 4 is dropped and z stays as text; in
            // \'zz both letters stay.
            const int high = HexDigit(m_position);
            const int low = high < 0 ? -1 : HexDigit(m_position + 1);
            if (high < 0 || low < 0) {
                // A broken escape stands for nothing; what follows is read as usual.
                m_position += high < 0 ? 0 : 1;
                return false;
            }
            m_position += 2;
            token.kind = RtfToken::Kind::HexByte;
            token.byte = static_cast<std::uint8_t>(high * 16 + low);
            return true;
        }
        token.kind = RtfToken::Kind::ControlSymbol;
        // A backslash before a line end is a paragraph mark; one kind of it is enough.
        token.byte = static_cast<std::uint8_t>(first == '\r' ? '\n' : first);
        return true;
    }
    const qsizetype start = m_position;
    while (m_position < size && IsLetter(m_source[m_position]))
        ++m_position;
    token.kind = RtfToken::Kind::ControlWord;
    token.text = std::string_view(m_source.constData() + start, static_cast<size_t>(m_position - start));
    // The minus belongs to the word only when a digit follows: \li-360 gives -360, while \b-x
    // leaves "-x" as text.
    const bool negative = m_position + 1 < size && m_source[m_position] == '-' && IsDigit(m_source[m_position + 1]);
    if (negative)
        ++m_position;
    if (m_position < size && IsDigit(m_source[m_position])) {
        qint64 value = 0;
        while (m_position < size && IsDigit(m_source[m_position])) {
            // Capping at each digit keeps the product far inside 64 bits and the result inside
            // int, while the loop still consumes the remaining digits so that none turn up as
            // text.
            value = std::min<qint64>(value * 10 + (m_source[m_position] - '0'), kRtfMaxParameter);
            ++m_position;
        }
        token.hasParameter = true;
        token.parameter = static_cast<int>(negative ? -value : value);
    }
    if (m_position < size && m_source[m_position] == ' ')
        ++m_position;
    return true;
}

int RtfLexer::HexDigit(qsizetype at) const
{
    if (at >= m_source.size())
        return -1;
    const char c = m_source[at];
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
