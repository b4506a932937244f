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

bool RemoveItem(ItemTable& table, std::int32_t id, const SettingsStore& settings, const AppFolders& folders,
                QString* error)
{
    const int row = table.RowOfId(id);
    if (row < 0)
        return true;
    const ClipboardItem& item = table.Row(row);
    if (!DeleteItemFiles(item.ContentType, item.Caption, folders.workingFolder,
                         settings.Bool(SettingKeys::ZipFolder), error))
        return false;
    table.Delete(row);
    return true;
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
    // Least recently used first; ties keep the table's order.
    std::vector<std::int32_t> order;
    for (int row : table.RowsInOrder(ItemIndex::CheckLimits))
        order.push_back(table.Row(row).ID);
    for (const std::int32_t id : order) {
        if (within())
            return true;
        const int row = table.RowOfId(id);
        if (row < 0 || table.Row(row).Protected)
            continue;
        if (!RemoveItem(table, id, settings, folders, error))
            return false;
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
    std::vector<std::int32_t> old;
    for (int row : table.RowsMatching({.favorite = std::nullopt, .lastUsedBefore = cutOff})) {
        if (!table.Row(row).Protected)
            old.push_back(table.Row(row).ID);
    }
    int removed = 0;
    StoreBatch batch(store); // one save for the whole purge
    for (const std::int32_t id : old) {
        if (!RemoveItem(table, id, settings, folders, error))
            break;
        ++removed;
    }
    return removed;
}
