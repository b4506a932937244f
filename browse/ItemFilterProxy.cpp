#include "browse/ItemFilterProxy.h"

#include <QStringView>

namespace {

template <typename T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

SearchPattern::SearchPattern(const QString& text)
{
    for (const QStringView piece : QStringView(text).split(u'%', Qt::SkipEmptyParts))
        m_pieces << QStringMatcher(piece.toString(), Qt::CaseInsensitive); // the matcher keeps its own copy
    // An empty text, or "%" alone, matches any item.
    m_matchesAll = m_pieces.isEmpty();
}

bool SearchPattern::Matches(const QString& value) const
{
    // "%" + text + "%" with "%" as any run: every piece must occur, in order.
    qsizetype from = 0;
    for (const QStringMatcher& piece : m_pieces) {
        const qsizetype at = piece.indexIn(value, from);
        if (at < 0)
            return false;
        from = at + piece.pattern().size();
    }
    return true;
}

bool SearchPattern::Matches(const ClipboardItem& item) const
{
    return m_matchesAll || Matches(item.Caption) || Matches(item.ApplicationName) || Matches(item.CopiedFrom)
        || Matches(item.Notes);
}

bool MatchesSearch(const ClipboardItem& item, const QString& text)
{
    return SearchPattern(text).Matches(item);
}

int CompareItems(const ClipboardItem& a, const ClipboardItem& b, ItemColumn column)
{
    switch (column) {
    case ItemColumn::ID: return Order(a.ID, b.ID);
    case ItemColumn::TheImage:
    case ItemColumn::ContentType: return Order(a.ContentType, b.ContentType);
    case ItemColumn::Protected: return Order(a.Protected, b.Protected);
    case ItemColumn::Caption: return a.Caption.compare(b.Caption, Qt::CaseInsensitive);
    case ItemColumn::CopiedFrom: return a.CopiedFrom.compare(b.CopiedFrom, Qt::CaseInsensitive);
    case ItemColumn::ApplicationName: return a.ApplicationName.compare(b.ApplicationName, Qt::CaseInsensitive);
    case ItemColumn::LastUsed: return Order(a.LastUsed, b.LastUsed);
    case ItemColumn::Group: return a.Group.compare(b.Group, Qt::CaseInsensitive);
    case ItemColumn::ItemSize: return Order(a.ItemSize, b.ItemSize);
    case ItemColumn::WithReminder: return Order(a.WithReminder, b.WithReminder);
    case ItemColumn::ReminderDate: return Order(a.ReminderDate, b.ReminderDate);
    case ItemColumn::Favorite: return Order(a.Favorite, b.Favorite);
    case ItemColumn::TimesUsed: return Order(a.TimesUsed, b.TimesUsed);
    case ItemColumn::Notes: return a.Notes.compare(b.Notes, Qt::CaseInsensitive);
    }
    return 0;
}

ItemFilterProxy::ItemFilterProxy(ItemModel& model, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_model(model)
{
    setSourceModel(&model);
    setDynamicSortFilter(true);
    setSortRole(SortRole);
}

void ItemFilterProxy::SetSearch(const QString& text)
{
    if (text == m_search)
        return;
    m_search = text;
    m_pattern = SearchPattern(text);
    invalidateFilter();
}

void ItemFilterProxy::SetRowFilter(RowFilter filter)
{
    m_rowFilter = std::move(filter);
    invalidateFilter();
}

int ItemFilterProxy::TableRow(int proxyRow) const
{
    if (proxyRow < 0 || proxyRow >= rowCount())
        return -1;
    return mapToSource(index(proxyRow, 0)).row();
}

int ItemFilterProxy::ProxyRow(int tableRow) const
{
    if (tableRow < 0 || tableRow >= m_model.rowCount())
        return -1;
    return mapFromSource(m_model.index(tableRow, 0)).row();
}

bool ItemFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const ItemTable& table = m_model.Table();
    if (sourceRow < 0 || sourceRow >= table.RowCount())
        return false;
    const ClipboardItem& item = table.Row(sourceRow);
    return m_pattern.Matches(item) && (!m_rowFilter || m_rowFilter(item));
}

bool ItemFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const ItemTable& table = m_model.Table();
    if (left.row() >= table.RowCount() || right.row() >= table.RowCount())
        return left.row() < right.row();
    const int order = CompareItems(table.Row(left.row()), table.Row(right.row()), static_cast<ItemColumn>(left.column()));
    if (order != 0)
        return order < 0;
    // Equal values keep the table's order whichever way the column is sorted; a descending sort
    // asks with the sides swapped.
    return sortOrder() == Qt::DescendingOrder ? left.row() > right.row() : left.row() < right.row();
}
