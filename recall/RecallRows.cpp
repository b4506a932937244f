#include "recall/RecallRows.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "store/ItemTable.h"

#include <algorithm>
#include <cstdint>

namespace {

// Keeps the first `count` rows by a key, largest first, while the rows pass in table order: a
// row enters only when its key beats the last one kept, so equal keys keep table order. The
// lists are short and the table may be long, so nothing but the head is ever sorted.
class TopRows {
public:
    explicit TopRows(int count)
        : m_count(static_cast<std::size_t>(std::max(count, 0)))
    {
        m_rows.reserve(m_count + 1);
    }

    void Offer(int row, std::int64_t key)
    {
        if (m_count == 0 || (m_rows.size() == m_count && key <= m_rows.back().key))
            return;
        const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), key,
                                         [](std::int64_t k, const Entry& e) { return k > e.key; });
        m_rows.insert(at, Entry{key, row});
        if (m_rows.size() > m_count)
            m_rows.pop_back();
    }

    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        rows.reserve(m_rows.size());
        for (const Entry& entry : m_rows)
            rows.push_back(entry.row);
        return rows;
    }

private:
    struct Entry {
        std::int64_t key;
        int row;
    };
    std::size_t m_count;
    std::vector<Entry> m_rows;
};

} // namespace

RecallRows SelectRecallRows(const ItemTable& table, int lastUsedCount, int mostUsedCount)
{
    // One walk over the table fills all three lists.
    TopRows lastUsed(lastUsedCount);
    TopRows mostUsed(mostUsedCount);
    RecallRows rows;
    const std::vector<ClipboardItem>& items = table.Rows();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ClipboardItem& item = items[i];
        const int row = static_cast<int>(i);
        lastUsed.Offer(row, item.LastUsed);
        mostUsed.Offer(row, item.TimesUsed);
        if (item.Favorite)
            rows.favorites.push_back(row);
    }
    rows.lastUsed = lastUsed.Rows();
    rows.mostUsed = mostUsed.Rows();
    return rows;
}

RecallRows SelectRecallRows(const ItemTable& table, const SettingsStore& settings)
{
    // A count beyond the table lists the whole table; clamping first keeps the cast exact.
    const auto count = [&](const SettingKey& key) {
        return static_cast<int>(std::clamp<qint64>(settings.Integer(key), 0, table.RowCount()));
    };
    return SelectRecallRows(table, count(SettingKeys::LastUsedCount), count(SettingKeys::MostUsedCount));
}
