#pragma once

#include <QString>

class ItemStore;
class ItemTable;
class SettingsStore;
struct AppFolders;

// Makes room before a new item is appended: while the store holds LimitItems items or more, or
// the working folder occupies more than LimitKB, the least recently used unprotected item goes,
// with its stored copy. False with the reason when a stored copy cannot be deleted; the items
// removed before it stay removed.
bool ApplyStoreLimits(ItemTable& table, const SettingsStore& settings, const AppFolders& folders,
                      QString* error = nullptr);

// At start-up: removes every unprotected item last used before today 00:00 minus
// OlderThanDays days, with its stored copy, and saves the store once. Returns how many went.
int PurgeOldItems(ItemTable& table, ItemStore& store, const SettingsStore& settings, const AppFolders& folders,
                  QString* error = nullptr);
