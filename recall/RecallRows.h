#pragma once

#include <vector>

class ItemTable;
class SettingsStore;

// The rows the quick menu and the sidebar list, in the order they list them.
struct RecallRows {
    std::vector<int> lastUsed;  // most recently used first, up to the count
    std::vector<int> mostUsed;  // most often used first, up to the count
    std::vector<int> favorites; // every favourite, in table order
};
// One walk over the table; ties in use time or use count keep table order.
RecallRows SelectRecallRows(const ItemTable& table, int lastUsedCount, int mostUsedCount);
// With the counts of the settings (LastUsedCount, MostUsedCount).
RecallRows SelectRecallRows(const ItemTable& table, const SettingsStore& settings);
