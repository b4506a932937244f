#include "store/ItemTable.h"

#include <QDateTime>

#include <algorithm>

ItemTime CurrentItemTime()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool IsFileItem(int contentType)
{
    return contentType == ContentTypes::File || contentType == ContentTypes::Picture
        || contentType > ContentTypes::RichText;
}

bool IsFolderItem(int contentType)
{
    return contentType == ContentTypes::Folder;
}

bool IsTextLikeItem(int contentType)
{
    return contentType == ContentTypes::Text || contentType == ContentTypes::Link
        || contentType == ContentTypes::Html || contentType == ContentTypes::RichText;
}

const std::vector<FieldDef>& ItemFieldDefs()
{
    static const std::vector<FieldDef> defs{
        {QStringLiteral("ID"), FieldType::AutoInc, 0},
        {QStringLiteral("Caption"), FieldType::WideString, 255},
        {QStringLiteral("TheContent"), FieldType::WideMemo, 0},
        {QStringLiteral("LastUsed"), FieldType::DateTime, 0},
        {QStringLiteral("CopiedFrom"), FieldType::WideString, 255},
        {QStringLiteral("Group"), FieldType::WideString, 50},
        {QStringLiteral("ContentType"), FieldType::Integer, 0},
        {QStringLiteral("Protected"), FieldType::Boolean, 0},
        {QStringLiteral("Favorite"), FieldType::Boolean, 0},
        {QStringLiteral("TimesUsed"), FieldType::LargeInt, 0},
        {QStringLiteral("ApplicationName"), FieldType::WideString, 100},
        {QStringLiteral("ReminderDate"), FieldType::DateTime, 0},
        {QStringLiteral("ItemSize"), FieldType::Float, 0},
        {QStringLiteral("WithReminder"), FieldType::Integer, 0},
        {QStringLiteral("EventType"), FieldType::Integer, 0},
        {QStringLiteral("Notes"), FieldType::WideString, 1000},
    };
    return defs;
}

QVariant ClipboardItem::Value(ItemField field) const
{
    switch (field) {
    case ItemField::ID: return ID;
    case ItemField::Caption: return Caption;
    case ItemField::TheContent: return TheContent;
    case ItemField::LastUsed: return QVariant::fromValue<qint64>(LastUsed);
    case ItemField::CopiedFrom: return CopiedFrom;
    case ItemField::Group: return Group;
    case ItemField::ContentType: return ContentType;
    case ItemField::Protected: return Protected;
    case ItemField::Favorite: return Favorite;
    case ItemField::TimesUsed: return QVariant::fromValue<qint64>(TimesUsed);
    case ItemField::ApplicationName: return ApplicationName;
    case ItemField::ReminderDate: return QVariant::fromValue<qint64>(ReminderDate);
    case ItemField::ItemSize: return ItemSize;
    case ItemField::WithReminder: return WithReminder;
    case ItemField::EventType: return EventType;
    case ItemField::Notes: return Notes;
    }
    return {};
}

namespace {

bool ToInt32(const QVariant& value, std::int32_t* out)
{
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool ToInt64(const QVariant& value, std::int64_t* out)
{
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (ok)
        *out = v;
    return ok;
}

bool ToText(const QVariant& value, QString* out, int maxLength)
{
    if (!value.canConvert<QString>())
        return false;
    *out = value.toString();
    if (maxLength > 0 && out->size() > maxLength)
        out->truncate(maxLength);
    return true;
}

} // namespace

bool ClipboardItem::SetValue(ItemField field, const QVariant& value)
{
    const FieldDef& def = ItemFieldDefs()[static_cast<std::size_t>(field)];
    const int maxLength = static_cast<int>(def.size);
    switch (field) {
    case ItemField::ID: return ToInt32(value, &ID);
    case ItemField::Caption: return ToText(value, &Caption, maxLength);
    case ItemField::TheContent: return ToText(value, &TheContent, 0);
    case ItemField::LastUsed: return ToInt64(value, &LastUsed);
    case ItemField::CopiedFrom: return ToText(value, &CopiedFrom, maxLength);
    case ItemField::Group: return ToText(value, &Group, maxLength);
    case ItemField::ContentType: return ToInt32(value, &ContentType);
    case ItemField::Protected: Protected = value.toBool(); return true;
    case ItemField::Favorite: Favorite = value.toBool(); return true;
    case ItemField::TimesUsed: return ToInt64(value, &TimesUsed);
    case ItemField::ApplicationName: return ToText(value, &ApplicationName, maxLength);
    case ItemField::ReminderDate: return ToInt64(value, &ReminderDate);
    case ItemField::ItemSize: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok)
            ItemSize = v;
        return ok;
    }
    case ItemField::WithReminder: return ToInt32(value, &WithReminder);
    case ItemField::EventType: return ToInt32(value, &EventType);
    case ItemField::Notes: return ToText(value, &Notes, maxLength);
    }
    return false;
}

bool ItemFilter::Matches(const ClipboardItem& item) const
{
    if (favorite && item.Favorite != *favorite)
        return false;
    if (lastUsedBefore && !(item.LastUsed < *lastUsedBefore))
        return false;
    return true;
}

ItemTable::ItemTable(QObject* parent)
    : QObject(parent)
{
}

void ItemTable::SetCurrentRow(int row)
{
    if (m_rows.empty())
        row = -1;
    else
        row = std::clamp(row, 0, RowCount() - 1);
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}

const ClipboardItem* ItemTable::Current() const
{
    return m_currentRow >= 0 ? &m_rows[static_cast<std::size_t>(m_currentRow)] : nullptr;
}

int ItemTable::RowOfId(std::int32_t id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].ID == id)
            return static_cast<int>(i);
    }
    return -1;
}

QString SharedStartOf(const QString& whole, qsizetype length)
{
    if (length >= whole.size())
        return whole;
    QString::DataPointer shared = whole.data_ptr();
    // Characters that no string owns (QString::fromRawData) are copied as usual.
    if (length <= 0 || !shared.d_ptr())
        return whole.left(length);
    shared.size = length;
    return QString(std::move(shared));
}

void ShareCaptionWithContent(ClipboardItem& item)
{
    if (!item.Caption.isEmpty() && !item.Caption.isSharedWith(item.TheContent)
        && item.TheContent.startsWith(item.Caption))
        item.Caption = SharedStartOf(item.TheContent, item.Caption.size());
}

int ItemTable::Append(ClipboardItem item)
{
    item.ID = m_nextId++;
    ShareCaptionWithContent(item);
    emit rowAboutToBeInserted(RowCount());
    m_contentLengths.push_back(item.TheContent.size());
    m_totalItemSize += item.ItemSize;
    m_rows.push_back(std::move(item));
    const int row = RowCount() - 1;
    emit rowInserted(row);
    SetCurrentRow(row);
    emit afterPost(row);
    return row;
}

void ItemTable::Edit(int row, const std::function<void(ClipboardItem&)>& change)
{
    ClipboardItem& item = m_rows[static_cast<std::size_t>(row)];
    const std::int32_t id = item.ID;
    m_totalItemSize -= item.ItemSize;
    change(item);
    item.ID = id;
    m_totalItemSize += item.ItemSize;
    m_contentLengths[static_cast<std::size_t>(row)] = item.TheContent.size();
    emit rowChanged(row);
    emit afterPost(row);
}

void ItemTable::Delete(int row)
{
    emit rowAboutToBeRemoved(row);
    m_totalItemSize -= m_rows[static_cast<std::size_t>(row)].ItemSize;
    m_rows.erase(m_rows.begin() + row);
    m_contentLengths.erase(m_contentLengths.begin() + row);
    if (m_rows.empty())
        m_totalItemSize = 0;
    emit rowRemoved(row);
    // The row after the deleted one becomes current (it now has the deleted row's number).
    int next = m_currentRow > row ? m_currentRow - 1 : m_currentRow;
    next = m_rows.empty() ? -1 : std::clamp(next, 0, RowCount() - 1);
    m_currentRow = next;
    emit currentRowChanged(next);
    emit afterDelete();
}

void ItemTable::DeleteRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return row < 0 || row >= RowCount(); }),
               rows.end());
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        Delete(rows.front());
        return;
    }
    emit aboutToReset();
    // One pass that keeps the other rows in order: erasing one at a time would move the rows
    // behind each deleted one again and again.
    std::size_t kept = 0;
    std::size_t next = 0;
    int removedBeforeCurrent = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (next < rows.size() && static_cast<int>(i) == rows[next]) {
            ++next;
            if (static_cast<int>(i) < m_currentRow)
                ++removedBeforeCurrent;
            continue;
        }
        if (kept != i)
            m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    m_rows.resize(kept);
    RecountRows();
    // The current row keeps its item; when that item went, the row after it takes its place, as
    // Delete does for one row.
    const int current = m_currentRow - removedBeforeCurrent;
    m_currentRow = m_rows.empty() ? -1 : std::clamp(current, 0, RowCount() - 1);
    emit tableReset();
    emit currentRowChanged(m_currentRow);
    emit afterDelete();
}

void ItemTable::Reset(std::vector<ClipboardItem> rows, std::int32_t nextId)
{
    emit aboutToReset();
    m_rows = std::move(rows);
    RecountRows();
    std::int32_t maxId = 0;
    for (const ClipboardItem& item : m_rows)
        maxId = std::max(maxId, item.ID);
    m_nextId = std::max(nextId, maxId + 1);
    m_currentRow = m_rows.empty() ? -1 : 0;
    emit tableReset();
    emit currentRowChanged(m_currentRow);
}

void ItemTable::RecountRows()
{
    m_contentLengths.clear();
    m_contentLengths.reserve(m_rows.size());
    m_totalItemSize = 0;
    for (const ClipboardItem& item : m_rows) {
        m_contentLengths.push_back(item.TheContent.size());
        m_totalItemSize += item.ItemSize;
    }
}

std::vector<int> ItemTable::RowsMatching(const ItemFilter& filter) const
{
    std::vector<int> rows;
    rows.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (filter.Matches(m_rows[i]))
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

std::vector<int> ItemTable::RowsInOrder(ItemIndex index, const ItemFilter& filter) const
{
    std::vector<int> rows = RowsMatching(filter);
    const auto item = [this](int row) -> const ClipboardItem& { return Row(row); };
    switch (index) {
    case ItemIndex::CheckLimits:
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return item(a).LastUsed < item(b).LastUsed; });
        break;
    case ItemIndex::LastUsed:
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return item(a).LastUsed > item(b).LastUsed; });
        break;
    case ItemIndex::MostUsed:
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return item(a).TimesUsed > item(b).TimesUsed; });
        break;
    }
    return rows;
}

bool FindByContent(ItemTable& table, const QString& text)
{
    const std::vector<qsizetype>& lengths = table.ContentLengths();
    const qsizetype length = text.size();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Length first: most rows differ in length, which rules them out without touching them.
        if (lengths[i] == length && table.Row(static_cast<int>(i)).TheContent == text) {
            table.SetCurrentRow(static_cast<int>(i));
            return true;
        }
    }
    return false;
}
