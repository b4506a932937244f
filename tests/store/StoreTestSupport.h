#pragma once

#include "store/ItemTable.h"

#include <QString>

// A text item as the capture would store it.
inline ClipboardItem TextItem(const QString& text, ItemTime lastUsed = 1'700'000'000'000LL)
{
    ClipboardItem item;
    item.Caption = text.left(255);
    item.TheContent = text;
    item.LastUsed = lastUsed;
    item.CopiedFrom = QStringLiteral("Terminal");
    item.ApplicationName = QStringLiteral("xterm");
    item.ItemSize = text.size() * 2 / 1024.0;
    return item;
}
