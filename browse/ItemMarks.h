#pragma once

#include <QPixmap>

// The small marks of the item views: a padlock for protected items, a star for favourites, a
// bell for items with a reminder.
enum class ItemMark { Protected, Favorite, Reminder };

// The mark drawn at the given size (square, transparent background); made once per size.
QPixmap ItemMarkPicture(ItemMark mark, int size = 16);
