#pragma once

#include <QByteArray>

class QTextDocument;

// Writes `document` as RTF 1 for other programs to paste: paragraphs with their alignment,
// indents and spacing, and per stretch of text bold, italic, underline, strike-through, size,
// font family, text and background colours, super- and subscript, capitals and links.
// List items become indented paragraphs starting with their label ("•" or their number);
// pictures and other embedded objects are left out.
// The result is 7-bit ASCII: every character beyond it is a \uN with "?" for readers that do
// not know \u, characters beyond U+FFFF as their two UTF-16 halves.
QByteArray WriteRtf(const QTextDocument& document);
