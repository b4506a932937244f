#pragma once

#include <QString>

struct ClipboardItem;

// Writes the page of an HTML item (its TheContent holds the clipboard's HTML block: header lines
// with StartHTML and EndHTML, then the HTML) as a UTF-8 file with a byte-order mark, for the web
// view: data folder + "hItem.html", or "hItem1.html" when that one cannot be written. Returns the
// path written.
//
// With both offsets present the document is the text from character StartHTML (counted from 1)
// up to character EndHTML, trimmed; otherwise the whole text. The fragment comments go, and the
// first "<html>" gets a head saying the page is UTF-8.
//
// Throws std::runtime_error when an offset line holds no number, or when neither file can be
// written.
QString BuildItemHtmlDocument(const ClipboardItem& item, const QString& dataFolder);
