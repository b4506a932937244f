#pragma once

#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/RelativeDates.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// "Yes" or "No" in the user's language.
QString YesNoText(bool value);
// The name of an item kind: the built-in kinds by name, pictures of captured files by number.
QString ContentTypeName(int contentType);

// The per-column value filters of the table view: each filtered column must hold one value.
// Texts are compared exactly, flags and kinds by value, and Last Used by one of the past periods.
class ColumnFilters {
public:
    static bool CanFilter(ItemColumn column);

    // Sets the value the column must hold; a null value clears the column's filter. False when the
    // column cannot be filtered or the value is not of the column's kind (nothing changes):
    // a QString for texts, an int for ContentType, a bool for flags, a PastPeriod as int for
    // Last Used.
    bool Set(ItemColumn column, const QVariant& value);
    QVariant Value(ItemColumn column) const;
    void Clear() { m_values.clear(); }
    bool IsEmpty() const { return m_values.isEmpty(); }
    // Column (as int) to value.
    const QMap<int, QVariant>& Values() const { return m_values; }

    // The condition for the proxy, Last Used periods seen from today; empty with no filter.
    ItemFilterProxy::RowFilter RowFilter(QDate today) const;

    struct Choice {
        QVariant value;
        QString text;
    };
    // What the column can be filtered by: its distinct values among the items that pass
    // `accept`, in the column's sort order; for Last Used the past periods.
    static QList<Choice> Choices(ItemColumn column, const ItemTable& table,
                                 const std::function<bool(const ClipboardItem&)>& accept);
    // The text a value is listed with.
    static QString ValueText(ItemColumn column, const QVariant& value);

    bool operator==(const ColumnFilters&) const = default;

private:
    QMap<int, QVariant> m_values;
};
