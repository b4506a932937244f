/*
 * Keeps at most one wanted value per column, and turns the set into a row test or into lists of
 * values to pick from. Set checks a value's type and range before storing it under the column's
 * number, and RowFilter later relies on those checks when it unpacks the values. Choices collects
 * the distinct values of the table's rows in the types Set asks for, with ValueText giving the
 * label of the non-text ones.
 */
#include "browse/ColumnFilters.h"

#include "common/Translation.h"

#include <QSet>

#include <algorithm>
#include <optional>

QString YesNoText(bool value)
{
    return value ? Translate(QStringLiteral("Yes")) : Translate(QStringLiteral("No"));
}

// A number without a case is still told apart by its digits: the translated word, a space and the
// number, as in "Type 42".
QString ContentTypeName(int contentType)
{
    switch (contentType) {
    case ContentTypes::Text: return Translate(QStringLiteral("Text"));
    case ContentTypes::File: return Translate(QStringLiteral("File"));
    case ContentTypes::Folder: return Translate(QStringLiteral("Folder"));
    case ContentTypes::Picture: return Translate(QStringLiteral("Picture"));
    case ContentTypes::Link: return Translate(QStringLiteral("Link"));
    case ContentTypes::Html: return Translate(QStringLiteral("HTML"));
    case ContentTypes::RichText: return Translate(QStringLiteral("Rich Text"));
    default: break;
    }
    return Translate(QStringLiteral("Type")) + u' ' + QString::number(contentType);
}

namespace {

// Decides whether a column's value is handled as a string in Set, ValueText and Choices. A column
// added here also needs a case in TextOf and in RowFilter's switch.
bool IsTextColumn(ItemColumn column)
{
    return column == ItemColumn::Caption || column == ItemColumn::CopiedFrom
        || column == ItemColumn::ApplicationName || column == ItemColumn::Group;
}

// Returns a reference into the item, valid only as long as the item is. Columns without a case
// fall back to the caption, so call it for text columns only.
const QString& TextOf(const ClipboardItem& item, ItemColumn column)
{
    switch (column) {
    case ItemColumn::CopiedFrom: return item.CopiedFrom;
    case ItemColumn::ApplicationName: return item.ApplicationName;
    case ItemColumn::Group: return item.Group;
    default: return item.Caption;
    }
}

// The filters unpacked once, so testing a row is plain comparisons.
struct Conditions {
    // An empty optional means the column is not filtered. An optional holding an empty string is a
    // real condition: it matches items whose text is empty.
    std::optional<QString> caption;
    std::optional<QString> copiedFrom;
    std::optional<QString> applicationName;
    std::optional<QString> group;
    std::optional<int> contentType;
    std::optional<bool> favorite;
    std::optional<bool> isProtected;
    std::optional<TimeSpan> lastUsed;

    // The conditions are joined by "and". Texts have to be equal as a whole and in case, so "mail"
    // does not match "Mail".
    bool Matches(const ClipboardItem& item) const
    {
        return (!caption || item.Caption == *caption) && (!copiedFrom || item.CopiedFrom == *copiedFrom)
            && (!applicationName || item.ApplicationName == *applicationName)
            && (!group || item.Group == *group) && (!contentType || item.ContentType == *contentType)
            && (!favorite || item.Favorite == *favorite) && (!isProtected || item.Protected == *isProtected)
            && (!lastUsed || lastUsed->Contains(item.LastUsed));
    }
};

} // namespace

bool ColumnFilters::CanFilter(ItemColumn column)
{
    return IsTextColumn(column) || column == ItemColumn::ContentType || column == ItemColumn::Favorite
        || column == ItemColumn::Protected || column == ItemColumn::LastUsed;
}

// On false the column's earlier filter stays as it was. Clearing a column that has no filter still
// returns true.
bool ColumnFilters::Set(ItemColumn column, const QVariant& value)
{
    if (!CanFilter(column))
        return false;
    // An invalid QVariant clears the filter; one holding an empty string is valid and goes on to
    // be stored.
    if (!value.isValid()) {
        m_values.remove(static_cast<int>(column));
        return true;
    }
    // The stored type itself is compared, without conversion: the string "3" is refused for
    // ContentType although QVariant could turn it into a number.
    const int type = value.typeId();
    bool fits = false;
    if (IsTextColumn(column)) {
        fits = type == QMetaType::QString;
    } else if (column == ItemColumn::ContentType) {
        fits = type == QMetaType::Int && value.toInt() >= 0;
    } else if (column == ItemColumn::LastUsed) {
        // The number is later cast to PastPeriod, so the range check counts on the periods being
        // numbered from 0 without gaps: with five periods, 0 to 4 pass.
        fits = type == QMetaType::Int && value.toInt() >= 0 && value.toInt() < PastPeriods().size();
    } else {
        fits = type == QMetaType::Bool;
    }
    if (!fits)
        return false;
    m_values.insert(static_cast<int>(column), value);
    return true;
}

// Gives an invalid QVariant for a column without a filter, which is also what Set takes to clear
// one.
QVariant ColumnFilters::Value(ItemColumn column) const
{
    return m_values.value(static_cast<int>(column));
}

// Today is fixed into the LastUsed span here, so the filter has to be made again once the date
// changes.
ItemFilterProxy::RowFilter ColumnFilters::RowFilter(QDate today) const
{
    if (m_values.isEmpty())
        return {};
    Conditions conditions;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const QVariant& value = it.value();
        switch (static_cast<ItemColumn>(it.key())) {
        case ItemColumn::Caption: conditions.caption = value.toString(); break;
        case ItemColumn::CopiedFrom: conditions.copiedFrom = value.toString(); break;
        case ItemColumn::ApplicationName: conditions.applicationName = value.toString(); break;
        case ItemColumn::Group: conditions.group = value.toString(); break;
        case ItemColumn::ContentType: conditions.contentType = value.toInt(); break;
        case ItemColumn::Favorite: conditions.favorite = value.toBool(); break;
        case ItemColumn::Protected: conditions.isProtected = value.toBool(); break;
        case ItemColumn::LastUsed:
            conditions.lastUsed = PastPeriodSpan(static_cast<PastPeriod>(value.toInt()), today);
            break;
        default: break;
        }
    }
    // The lambda holds its own copy of the conditions. Later calls of Set do not reach a filter
    // already handed out, and it may outlive this object.
    return [conditions](const ClipboardItem& item) { return conditions.Matches(item); };
}

QString ColumnFilters::ValueText(ItemColumn column, const QVariant& value)
{
    if (IsTextColumn(column))
        return value.toString();
    switch (column) {
    case ItemColumn::ContentType: return ContentTypeName(value.toInt());
    case ItemColumn::Favorite:
    case ItemColumn::Protected: return YesNoText(value.toBool());
    case ItemColumn::LastUsed: return PastPeriodName(static_cast<PastPeriod>(value.toInt()));
    default: break;
    }
    return value.toString();
}

// An empty accept lets every row count. LastUsed offers its fixed list of periods, whatever the
// table holds; the other columns offer only values found in accepted rows.
QList<ColumnFilters::Choice> ColumnFilters::Choices(ItemColumn column, const ItemTable& table,
                                                    const std::function<bool(const ClipboardItem&)>& accept)
{
    QList<Choice> choices;
    if (column == ItemColumn::LastUsed) {
        for (const PastPeriod period : PastPeriods())
            choices.append({static_cast<int>(period), PastPeriodName(period)});
        return choices;
    }
    if (!CanFilter(column))
        return choices;

    if (IsTextColumn(column)) {
        QSet<QString> seen;
        QStringList texts;
        for (const ClipboardItem& item : table.Rows()) {
            if (accept && !accept(item))
                continue;
            const QString& text = TextOf(item, column);
            if (!seen.contains(text)) {
                seen.insert(text);
                texts.append(text);
            }
        }
        // Ignores case first, then lets the exact comparison settle ties, so texts differing only
        // in case get a fixed order: "banana", "apple", "Apple" become "Apple", "apple", "banana".
        std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a < b;
        });
        for (const QString& text : texts)
            choices.append({text, text});
        return choices;
    }

    // Flags share this set with content types as 0 and 1, so a column where no accepted row is a
    // favorite yields a single choice.
    QSet<int> numbers;
    for (const ClipboardItem& item : table.Rows()) {
        if (accept && !accept(item))
            continue;
        if (column == ItemColumn::ContentType)
            numbers.insert(item.ContentType);
        else
            numbers.insert(column == ItemColumn::Favorite ? item.Favorite : item.Protected);
    }
    // QSet has no order of its own; sorting puts "No" (0) before "Yes" (1).
    QList<int> sorted(numbers.cbegin(), numbers.cend());
    std::sort(sorted.begin(), sorted.end());
    for (const int number : sorted) {
        // Flags go back to bool, because Set refuses an int for Favorite and Protected.
        const QVariant value = column == ItemColumn::ContentType ? QVariant(number) : QVariant(number != 0);
        choices.append({value, ValueText(column, value)});
    }
    return choices;
}
