#pragma once

#include <QString>

// The text a browser gives for a piece of HTML as its inner text: what other programs get as the
// plain text beside HTML.
// - Source white space (line wraps included) collapses to one space, and none stays at the
//   start or end of a line; inside <pre> it is kept as written.
// - Block elements (div, h1-h6, li, ul, table, pre, blockquote ...) stand on lines of their
//   own; a paragraph has a blank line before and after it; <br> breaks the line; table cells
//   are separated by a tab and rows by a line break.
// - Named entities (&nbsp; &eacute; &euro; ...) and numeric ones (&#233; &#xE9;) are decoded;
//   a non-breaking space, written either way, becomes a plain space.
// - script, style, title, template, noscript and textarea content, the head and comments are
//   dropped; a "<" or ">" that opens or closes no tag is text.
// Lines end in LF; the result is trimmed.
QString HtmlInnerText(const QString& html);

