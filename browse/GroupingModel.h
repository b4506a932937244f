#pragma once

#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/RelativeDates.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QHash>
#include <QPersistentModelIndex>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

// What sorts items into one group: a number (flags, kinds, Last Used groups) or a text.
struct GroupKey {
    qint64 number = 0;
    QString text;

    bool operator==(const GroupKey&) const = default;
};
size_t qHash(const GroupKey& key, size_t seed = 0) noexcept;

// The table view's tree over its filter proxy. Without a group column it shows the proxy's rows
// as they are; with one, the top level holds one row per distinct value of that column and each
// group row holds its items in the proxy's order.
//
// Grouped, a change in the proxy's rows is answered with a layout change that sorts every row
// again (a few milliseconds for 100,000 items); selections and open groups follow through the
// persistent indexes. Many changes at once (a new search removes rows range by range) are
// gathered: after the first one the regrouping waits until control is back in the event loop,
// or until Flush() is called. Meanwhile the records show no data.
class GroupingModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit GroupingModel(ItemFilterProxy& proxy, QObject* parent = nullptr);
    ~GroupingModel() override;

    ItemFilterProxy& Proxy() const { return m_proxy; }

    // Columns that can be grouped: all shown ones but the size and the copy count.
    static bool CanGroupBy(ItemColumn column);
    // Groups by the column, or shows the plain list with none. The model is reset. False when
    // the column cannot be grouped (nothing changes).
    bool SetGroupColumn(std::optional<ItemColumn> column);
    std::optional<ItemColumn> GroupColumn() const { return m_column; }
    bool IsGrouped() const { return m_column.has_value(); }

    // The day the Last Used groups count back from; a null date means the current date.
    void SetToday(QDate today);
    QDate Today() const;
    // Sorts every item into its group again (the day has changed).
    void Regroup();
    // Applies gathered changes now.
    void Flush();

    bool IsGroupRow(const QModelIndex& index) const;
    int GroupCount() const;
    QString GroupTitle(int group) const;
    GroupKey KeyOfGroup(int group) const;
    // The group row with that key; invalid when there is none.
    QModelIndex GroupIndex(const GroupKey& key) const;

    // The proxy row and item table row of a record; -1 for group rows.
    int ProxyRow(const QModelIndex& index) const;
    int TableRow(const QModelIndex& index) const;
    // Records in display order: groups in their order, each group's items in the proxy's.
    int RecordCount() const { return m_proxy.rowCount(); }
    int RecordIndex(const QModelIndex& index) const;
    QModelIndex RecordAt(int recordIndex, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Group {
        GroupKey key;
        QString folded;        // the text key case-folded once, for sorting the groups
        std::vector<int> rows; // proxy rows, ascending
        int row = 0;           // its own row at the top level
    };
    // A persistent index as it was before a layout change.
    struct SavedIndex {
        bool isGroup = false;
        GroupKey key;
        QPersistentModelIndex source;
        int column = 0;
    };

    Group* GroupOf(const QModelIndex& index) const;
    GroupKey KeyOf(const ClipboardItem& item) const;
    bool GroupLess(const Group& a, const Group& b) const;
    QString ValueText(const GroupKey& key) const;
    void Rebuild();

    void BeginLayoutChange();
    void FinishLayoutChange();
    void OnStructureAboutToChange();
    void OnStructureChanged();
    void OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void OnSourceAboutToReset();
    void OnSourceReset();

    ItemFilterProxy& m_proxy;
    std::optional<ItemColumn> m_column;
    QDate m_fixedToday;
    QDate m_groupedToday;
    std::optional<RelativeDates> m_dates;

    std::vector<std::unique_ptr<Group>> m_groups;
    QHash<GroupKey, Group*> m_groupByKey;
    std::vector<Group*> m_groupOfRow; // per proxy row
    std::vector<int> m_posOfRow;      // per proxy row: its row inside its group
    std::vector<int> m_firstRecord;   // per group: the record index of its first item

    // A layout change has been announced and waits for the regrouping.
    bool m_changing = false;
    QHash<QModelIndex, SavedIndex> m_saved;
    // Structure changes of the proxy since control was last in the event loop.
    int m_burst = 0;
    QTimer m_settleTimer;
};
