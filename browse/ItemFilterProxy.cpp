#include "browse/ItemFilterProxy.h"

#include <QStringView>

namespace {

// "%" + text + "%" with "%" as any run: every piece must occur, in order.
bool MatchesPattern(const QString& value, const QList<QStringView>& pieces)
{
    qsizetype from = 0;
    for (const QStringView& piece : pieces) {
        const qsizetype at = QStringView(value).indexOf(piece, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        from = at + piece.size();
    }
    return true;
}

template <typename T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool MatchesSearch(const ClipboardItem& item, const QString& text)
{
    if (text.isEmpty())
        return true;
    QList<QStringView> pieces;
    for (const QStringView piece : QStringView(text).split(u'%', Qt::SkipEmptyParts))
        pieces << piece;
    if (pieces.isEmpty())
        return true; // "%" alone matches any text
    return MatchesPattern(item.Caption, pieces) || MatchesPattern(item.ApplicationName, pieces)
        || MatchesPattern(item.CopiedFrom, pieces) || MatchesPattern(item.Notes, pieces);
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
    return MatchesSearch(item, m_search) && (!m_rowFilter || m_rowFilter(item));
}

bool ItemFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const ItemTable& table = m_model.Table();
    if (left.row() >= table.RowCount() || right.row() >= table.RowCount())
        return left.row() < right.row();
    const int order = CompareItems(table.Row(left.row()), table.Row(right.row()), static_cast<ItemColumn>(left.column()));
    // Equal values keep the table's order.
    return order != 0 ? order < 0 : left.row() < right.row();
}
