#pragma once

#include "browse/ItemModel.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringMatcher>

#include <functional>

// True when the item's Caption, ApplicationName, CopiedFrom or Notes matches "%" + text + "%"
// without regard to case, "%" standing for any run of characters. The item's content beyond its
// caption is never searched. An empty text matches everything.
bool MatchesSearch(const ClipboardItem& item, const QString& text);

// The search text made ready once, for matching many items.
class SearchPattern {
public:
    explicit SearchPattern(const QString& text = QString());
    bool IsEmpty() const { return m_matchesAll; }
    bool Matches(const ClipboardItem& item) const;

private:
    bool Matches(const QString& value) const;

    QList<QStringMatcher> m_pieces;
    bool m_matchesAll = true;
};

// One view's window on the item model: the search, an optional filter of the view's own, and
// sorting. Sorting and filtering read the item table directly, so 100,000 rows stay quick.
class ItemFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ItemFilterProxy(ItemModel& model, QObject* parent = nullptr);

    // The search text as typed; empty switches the search off.
    void SetSearch(const QString& text);
    const QString& Search() const { return m_search; }

    // A further condition of the view (per-column filters of the table view); empty for none.
    using RowFilter = std::function<bool(const ClipboardItem&)>;
    void SetRowFilter(RowFilter filter);
    bool HasRowFilter() const { return static_cast<bool>(m_rowFilter); }

    // The item table row of a proxy row; -1 when out of range.
    int TableRow(int proxyRow) const;
    // The proxy row showing the item table row; -1 when it is filtered out.
    int ProxyRow(int tableRow) const;

    ItemModel& Items() const { return m_model; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    ItemModel& m_model;
    QString m_search;
    SearchPattern m_pattern;
    RowFilter m_rowFilter;
};

// Orders two items by a column's value, as the views sort: texts by their display text without
// regard to case, numbers and times by value. Negative, zero or positive.
int CompareItems(const ClipboardItem& a, const ClipboardItem& b, ItemColumn column);
