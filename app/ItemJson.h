#pragma once

#include "store/ItemTable.h"

#include <QByteArray>
#include <QString>

// A time of the item table as ISO 8601 in UTC, with milliseconds ("2026-12-15T03:04:05.000Z").
QString ItemTimeToIso(ItemTime time);

// The rows as a JSON array, one object per row in table order, keys named as the fields.
QByteArray ItemTableToJson(const ItemTable& table);
