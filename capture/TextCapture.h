#pragma once

#include <QString>
#include <QStringList>

// How copied text is classified and what an item's caption and source are made of.

// The lines joined again with CR LF after every line (the last one included).
QString JoinLinesCrLf(const QStringList& lines);
// The stored form of copied text: its lines as copied (indentation kept), joined with CR LF
// after each, without the line breaks that ended the copy; empty for a text of blanks only.
QString NormalizeCopiedText(const QString& text);

// A text that begins, at its very first character, with "ftp://", "https://", "http://" or
// "www." (letter case counts).
bool IsLink(const QString& text);

// An address as a whole: local part "@" domain, only ASCII letters, digits, "-", "." and "_";
// a name followed by the address in angle brackets counts.
bool IsEmailAddress(const QString& text);

// Text of an HTML text: tags and everything before a stray ">" dropped, line breaks for <br>,
// the five basic entities decoded, trimmed.
QString HtmlToText(const QString& html);

// A stored text as it goes back on the clipboard: Linux programs expect LF line ends, and a
// break after the last line would run a command pasted into a terminal.
QString PlainTextForClipboard(const QString& content);

// The first line of the text of the body of an HTML item, cut to 255 characters; empty when the
// block has no line beginning "<html" or no visible text.
QString HtmlCaption(const QStringList& lines);

// The SourceURL of the HTML block's header; empty when there is none (the caller then takes the
// foreground window's title).
QString HtmlSourceUrlFromHeader(const QStringList& lines);

// A caption or other single line cut to the field's 255 characters.
inline constexpr qsizetype kCaptionLength = 255;
