#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads RTF as word processors put it on the clipboard into `document` (cleared first): text,
// paragraphs, line breaks, tabs, character formats (bold, italic, underline, strike-through,
// size, font family, colours, super- and subscript) and paragraph alignment. Table cells become
// tab-separated text, rows paragraphs; pictures, objects, headers, footers and footnotes are
// left out.
// Returns false, with the reason in `error`, only when the bytes are not RTF at all (they do not
// start with "{\rtf" after blanks). Damage is read leniently: whatever text came before it is
// kept, and no input makes the reader crash, hang or grow without bound.
bool ReadRtf(const QByteArray& rtf, QTextDocument* document, QString* error = nullptr);

// The plain text of the RTF; "" when it is not RTF.
QString RtfToPlainText(const QByteArray& rtf);

// The caption of a rich-text item: the first line with more than blanks, trimmed; "" when there
// is none or the bytes are not RTF. Callers cut it to the caption field's length.
QString RtfCaption(const QByteArray& rtf);
