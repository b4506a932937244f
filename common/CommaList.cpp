/*
 * Stores a list of texts as one comma-separated line and reads it back. Writing quotes just the
 * entries that the reader would otherwise split or cut short. Reading is a single forward scan
 * that shares one position between the blank skipping, the quoted and the unquoted branch.
 */
#include "common/CommaList.h"

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

bool IsBlank(QChar c)
{
    // Code 0 is left out, so that skipping blanks stops at a NUL and the main loop can end there.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool NeedsQuotes(const QString& entry)
{
    // Code 0 is quoted too (unquoted it would end the text on reading), so every list survives a
    // round trip.
    for (QChar c : entry) {
        if (c.unicode() <= 32 || c == kQuote || c == kComma)
            return true;
    }
    return false;
}

QString Quoted(const QString& entry)
{
    QString out;
    out.reserve(entry.size() + 2);
    out += kQuote;
    for (QChar c : entry) {
        out += c;
        if (c == kQuote)
            out += kQuote;
    }
    out += kQuote;
    return out;
}

} // namespace

QString CommaListToText(const QStringList& entries)
{
    // A plain join would give the empty text here, which reads back as a list without entries.
    if (entries.size() == 1 && entries.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(entries.size());
    for (const QString& entry : entries)
        parts.append(NeedsQuotes(entry) ? Quoted(entry) : entry);
    return parts.join(kComma);
}

QStringList CommaListFromText(const QString& text)
{
    QStringList entries;
    const qsizetype end = text.size();
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < end && IsBlank(text[pos]))
            ++pos;
    };

    skipBlanks();
    // Each pass takes at least one character: an opening quote, an entry's text, or the comma
    // that ends an empty entry.
    while (pos < end && text[pos] != QChar(0)) {
        QString entry;
        if (text[pos] == kQuote) {
            ++pos;
            while (pos < end) {
                if (text[pos] == kQuote) {
                    // A doubled quote stands for one quote and the entry goes on; a single one
                    // closes it. The stored text "a""b" thus reads as a"b. If the closing quote is
                    // absent, the entry runs to the end of the text.
                    if (pos + 1 < end && text[pos + 1] == kQuote) {
                        entry += kQuote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                entry += text[pos++];
            }
        } else {
            const qsizetype start = pos;
            while (pos < end && text[pos].unicode() > 32 && text[pos] != kComma)
                ++pos;
            entry = text.mid(start, pos - start);
        }
        entries.append(entry);

        skipBlanks();
        // The comma is optional: after a closing quote or a blank, the next entry may start
        // directly.
        if (pos < end && text[pos] == kComma) {
            // The loop ends after a final comma, so the empty entry behind it is added here: "a,"
            // gives "a" and an empty text.
            if (pos + 1 == end)
                entries.append(QString());
            ++pos;
            skipBlanks();
        }
    }
    return entries;
}
