#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Times of the item table are milliseconds since 1970-01-01 UTC: cheap to store, compare and
// sort; views turn them into local date-times when they show them.
using ItemTime = std::int64_t;

// The "no reminder" date-time: 30 December 1899 00:00 (UTC).
inline constexpr ItemTime kZeroItemTime = -2209161600000LL;

ItemTime CurrentItemTime();

// Kinds of items; the code is also the index of the item's picture in the type image list.
namespace ContentTypes {
inline constexpr int Text = 0;
inline constexpr int File = 1;
inline constexpr int Folder = 2;
inline constexpr int Picture = 3;
inline constexpr int Link = 4;
inline constexpr int Html = 5;
inline constexpr int RichText = 6;
inline constexpr int FirstOwnPicture = 7;
} // namespace ContentTypes

// File and picture items own a stored copy of a file; 2 is a folder; 0, 4, 5 and 6 are text-like.
bool IsFileItem(int contentType);
bool IsFolderItem(int contentType);
bool IsTextLikeItem(int contentType);

// The fields of the item table, in their stored order.
enum class ItemField {
    ID,
    Caption,
    TheContent,
    LastUsed,
    CopiedFrom,
    Group,
    ContentType,
    Protected,
    Favorite,
    TimesUsed,
    ApplicationName,
    ReminderDate,
    ItemSize,
    WithReminder,
    EventType,
    Notes,
};
inline constexpr int kItemFieldCount = 16;

enum class FieldType : std::uint8_t {
    AutoInc = 1,    // 32-bit, given by the table
    WideString = 2, // text with a maximum length in characters
    WideMemo = 3,   // unbounded text
    DateTime = 4,   // ItemTime
    Integer = 5,    // 32-bit
    Boolean = 6,
    LargeInt = 7,   // 64-bit
    Float = 8,      // 64-bit
};

struct FieldDef {
    QString name;
    FieldType type;
    std::uint32_t size; // characters for WideString, 0 otherwise

    bool operator==(const FieldDef&) const = default;
};

// The declared fields of the item table, in order.
const std::vector<FieldDef>& ItemFieldDefs();

struct ClipboardItem {
    std::int32_t ID = 0;
    QString Caption;
    QString TheContent;
    ItemTime LastUsed = 0;
    QString CopiedFrom;
    QString Group;
    std::int32_t ContentType = 0;
    bool Protected = false;
    bool Favorite = false;
    std::int64_t TimesUsed = 0;
    QString ApplicationName;
    ItemTime ReminderDate = kZeroItemTime;
    double ItemSize = 0;
    std::int32_t WithReminder = 0;
    std::int32_t EventType = 0;
    QString Notes;

    // Field access by position, for conversions between schemas.
    QVariant Value(ItemField field) const;
    // Converts the value to the field's type; false when it cannot be converted.
    bool SetValue(ItemField field, const QVariant& value);

    bool operator==(const ClipboardItem&) const = default;
};

// Named orders over the rows; ties keep append order.
enum class ItemIndex {
    CheckLimits, // "checklimits": LastUsed ascending, oldest first
    LastUsed,    // "lastused": LastUsed descending
    MostUsed,    // "mostused": TimesUsed descending
};

// Row filters; unset members do not filter.
struct ItemFilter {
    std::optional<bool> favorite;
    std::optional<ItemTime> lastUsedBefore;

    bool Matches(const ClipboardItem& item) const;
};

// The in-memory item table: rows in append order, an auto-increment ID, a current row, and
// signals that let views and the store file follow every change as it happens.
class ItemTable : public QObject {
    Q_OBJECT

public:
    explicit ItemTable(QObject* parent = nullptr);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const ClipboardItem& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    const std::vector<ClipboardItem>& Rows() const { return m_rows; }
    // TheContent's length per row, kept beside the rows: a search for a content compares
    // lengths in one small array instead of touching every row.
    const std::vector<qsizetype>& ContentLengths() const { return m_contentLengths; }
    // The sum of every row's ItemSize, kept up to date with each change.
    double TotalItemSize() const { return m_totalItemSize; }

    // The current row, -1 when the table is empty.
    int CurrentRow() const { return m_currentRow; }
    void SetCurrentRow(int row);
    const ClipboardItem* Current() const;

    int RowOfId(std::int32_t id) const;
    std::int32_t NextId() const { return m_nextId; }

    // Appends the item under a new ID, makes it current and posts it. Returns its row.
    int Append(ClipboardItem item);
    // Changes one row and posts it (the ID cannot change).
    void Edit(int row, const std::function<void(ClipboardItem&)>& change);
    // Deletes one row; the current row moves to the next row, or the last one.
    void Delete(int row);
    // Deletes many rows in one pass (row numbers as they are now, in any order); views are told
    // by a reset and the store by one afterDelete. The current row follows its item, or moves
    // to the row after the last deleted one before it.
    void DeleteRows(std::vector<int> rows);

    // Replaces every row at once (loading, conversion); posts nothing.
    void Reset(std::vector<ClipboardItem> rows, std::int32_t nextId);

    // Row numbers in the order of the index, only rows that pass the filter.
    std::vector<int> RowsInOrder(ItemIndex index, const ItemFilter& filter = {}) const;
    std::vector<int> RowsMatching(const ItemFilter& filter) const;

signals:
    // Views that mirror the rows are told before and after every change of their number.
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void aboutToReset();
    void rowInserted(int row);
    void rowChanged(int row);
    void rowRemoved(int row);
    void tableReset();
    void currentRowChanged(int row);
    // A row was appended or changed; the store file follows.
    void afterPost(int row);
    void afterDelete();

private:
    // After the rows changed wholesale.
    void RecountRows();

    std::vector<ClipboardItem> m_rows;
    std::vector<qsizetype> m_contentLengths; // parallel to m_rows
    double m_totalItemSize = 0;
    std::int32_t m_nextId = 1;
    int m_currentRow = -1;
};

// The first `length` characters of whole, sharing its characters instead of copying them: a text
// item's caption is mostly the start of its content, and in a long history separate copies would
// cost as much as the contents themselves. Like any string over shared characters, the result is
// not followed by a terminating zero; everything here reads strings by their size.
QString SharedStartOf(const QString& whole, qsizetype length);

// The caption shares the content's characters when it is the content's start.
void ShareCaptionWithContent(ClipboardItem& item);

// Positions the table on the first row, in append order, whose TheContent equals the text
// exactly (case and line breaks included); otherwise the current row stays. Returns the hit.
bool FindByContent(ItemTable& table, const QString& text);
