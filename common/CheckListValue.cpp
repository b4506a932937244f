/*
 * Turns check list states into one settings text and back. Length prefixes delimit the texts, so a
 * text may itself hold ";", ":" or digits without being escaped. Encoding gathers the two groups
 * in one pass and decoding reads them one after the other, both relying on the grayed group
 * standing before the separator.
 */
#include "common/CheckListValue.h"

namespace {

constexpr QChar kSeparator = u';';

void AppendLengthPrefixed(QString* out, const QString& text)
{
    *out += QString::number(text.size());
    *out += u':';
    *out += text;
}

// Reads "length:text" at *pos. False, with *pos unchanged, when the value is not well formed
// there (no digits, no ":", or a length that runs past the end).
bool ReadLengthPrefixed(const QString& value, qsizetype* pos, QString* text)
{
    const qsizetype end = value.size();
    qsizetype at = *pos;
    qsizetype length = 0;
    bool anyDigit = false;
    while (at < end && value[at] >= u'0' && value[at] <= u'9') {
        length = length * 10 + (value[at].unicode() - u'0');
        // With "99:ab" the value has 5 characters, so the first digit, 9, already ends the
        // reading.
        if (length > end)
            return false; // cannot fit; also keeps the number from overflowing
        anyDigit = true;
        ++at;
    }
    if (!anyDigit || at >= end || value[at] != u':')
        return false;
    ++at;
    // Compared with what is left after the colon: in "3:ab" two characters remain, so 3 is
    // refused. A length of 0 is valid and gives an empty text.
    if (length > end - at)
        return false;
    *text = value.mid(at, length);
    *pos = at + length;
    return true;
}

} // namespace

QString EncodeCheckListValue(const QList<CheckListEntry>& entries)
{
    QString value;
    QString ticked;
    bool anyTicked = false;
    for (const CheckListEntry& entry : entries) {
        // Unchecked entries match neither branch and leave no trace in the value.
        if (entry.state == CheckListState::Grayed) {
            AppendLengthPrefixed(&value, entry.text);
        } else if (entry.state == CheckListState::Checked) {
            AppendLengthPrefixed(&ticked, entry.text);
            anyTicked = true;
        }
    }
    if (anyTicked)
        value += kSeparator + ticked;
    return value;
}

CheckListSelection DecodeCheckListValue(const QString& value)
{
    CheckListSelection selection;
    qsizetype pos = 0;
    QString text;
    // A ";" counts as the separator only where an entry would start: "3:a;b;2:.c" gives grayed
    // "a;b" and ticked ".c", as the first ";" is consumed with its text.
    while (pos < value.size() && value[pos] != kSeparator) {
        if (!ReadLengthPrefixed(value, &pos, &text))
            return selection;
        selection.grayed.append(text);
    }
    if (pos >= value.size())
        return selection;
    ++pos; // the separator
    while (pos < value.size() && ReadLengthPrefixed(value, &pos, &text))
        selection.checked.append(text);
    return selection;
}

bool CheckListValueContains(const QString& value, const QString& text)
{
    return value.contains(QStringLiteral(":") + text);
}
