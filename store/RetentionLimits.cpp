#include "store/RetentionLimits.h"

#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

bool DeleteFilesOf(const ClipboardItem& item, const SettingsStore& settings, const AppFolders& folders,
                   QString* error)
{
    return DeleteItemFiles(item.ContentType, item.Caption, folders.workingFolder,
                           settings.Bool(SettingKeys::ZipFolder), error);
}

// A row that may go, by its place in the removal order: least recently used first, ties in the
// table's order.
struct Candidate {
    ItemTime lastUsed;
    int row; // as the table was when the candidates were taken
};

bool GoesLater(const Candidate& a, const Candidate& b)
{
    return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.row > b.row;
}

} // namespace

bool ApplyStoreLimits(ItemTable& table, const SettingsStore& settings, const AppFolders& folders, QString* error)
{
    const qint64 limitItems = std::max<qint64>(0, settings.Integer(SettingKeys::LimitItems));
    const qint64 limitKB = std::max<qint64>(0, settings.Integer(SettingKeys::LimitKB));
    if (limitItems == 0 && limitKB == 0)
        return true;
    const auto within = [&] {
        if (limitItems > 0 && table.RowCount() >= limitItems)
            return false;
        return limitKB == 0 || FolderSizeKB(folders.workingFolder, limitKB) <= limitKB;
    };
    if (within())
        return true;
    // Protected rows never go: they are left out once here, rather than stepped over (and the
    // store measured again) in every round.
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        const ClipboardItem& item = table.Row(row);
        if (!item.Protected)
            candidates.push_back({item.LastUsed, row});
    }
    // Removal order without sorting the whole table: with only an item limit the number to go is
    // known and just those are picked out; with a size limit the oldest comes off a heap.
    const auto goesEarlier = [](const Candidate& a, const Candidate& b) { return GoesLater(b, a); };
    if (limitKB == 0) {
        const auto wanted = static_cast<std::size_t>(table.RowCount() - limitItems + 1);
        if (wanted < candidates.size()) {
            std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted),
                             candidates.end(), goesEarlier);
            candidates.resize(wanted);
        }
        // Kept as a heap all the same, so both limits share the loop below.
    }
    std::make_heap(candidates.begin(), candidates.end(), GoesLater);
    // Rows already deleted, as they were numbered when the candidates were taken (ascending):
    // a later row's number now is its old number less the deleted rows before it.
    std::vector<int> removed;
    while (!candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), GoesLater);
        const Candidate next = candidates.back();
        candidates.pop_back();
        const auto before = std::lower_bound(removed.begin(), removed.end(), next.row);
        const int row = next.row - static_cast<int>(before - removed.begin());
        if (!DeleteFilesOf(table.Row(row), settings, folders, error))
            return false;
        table.Delete(row);
        removed.insert(before, next.row);
        if (within())
            return true;
    }
    return true;
}

int PurgeOldItems(ItemTable& table, ItemStore& store, const SettingsStore& settings, const AppFolders& folders,
                  QString* error)
{
    const qint64 days = std::max<qint64>(0, settings.Integer(SettingKeys::OlderThanDays));
    if (days == 0)
        return 0;
    const ItemTime cutOff = QDateTime(QDate::currentDate().addDays(-days), QTime(0, 0)).toMSecsSinceEpoch();
    // Each old row's stored copy goes first, in the table's order; the rows whose copies went
    // are then deleted together in one pass, so a purge of many rows does not move the table's
    // rows once per deleted row. A copy that cannot be deleted stops the purge there.
    std::vector<int> gone;
    for (int row : table.RowsMatching({.favorite = std::nullopt, .lastUsedBefore = cutOff})) {
        const ClipboardItem& item = table.Row(row);
        if (item.Protected)
            continue;
        if (!DeleteFilesOf(item, settings, folders, error))
            break;
        gone.push_back(row);
    }
    StoreBatch batch(store); // one save for the whole purge
    table.DeleteRows(gone);
    return static_cast<int>(gone.size());
}
