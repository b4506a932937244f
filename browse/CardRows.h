#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>

// The card list's model: the rows and columns of the cards' proxy, row for row, with indexes
// that cost nothing to make. A list view asks its model for an index of every row each time it
// lays itself out, which happens after every new item; the proxy answers each such question
// with a look-up of its mapping, and with 100,000 items that look-up was most of a capture's
// time. Data, flags and edits go to the proxy.
class CardRows final : public QAbstractTableModel {
public:
    explicit CardRows(QAbstractItemModel& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QModelIndex SourceIndex(const QModelIndex& index) const;
    void Recount();

    QAbstractItemModel& m_source;
    int m_rows = 0;
    int m_columns = 0;
    // Across a change of the source's layout: our persistent indexes and the source's cells
    // they stood for, which the source moves with its rows.
    QModelIndexList m_layoutBefore;
    QList<QPersistentModelIndex> m_layoutSource;
};
