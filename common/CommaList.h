#pragma once

#include <QString>
#include <QStringList>

// A list of texts kept in one settings value (ExtensionsList, Groups, AppsNotToStore, ...).
//
// Writing joins the entries with ","; an entry holding a double quote, a comma or any character
// up to code 32 is put in double quotes with inner quotes doubled. One empty entry is written as
// "" and an empty list as the empty text.
QString CommaListToText(const QStringList& entries);

// Reading skips blanks and control characters around entries; an unquoted entry ends at a comma
// or at any character up to code 32, so "a b,c" gives three entries. A comma at the very end
// adds one empty entry. A NUL character outside quotes ends the text.
QStringList CommaListFromText(const QString& text);
