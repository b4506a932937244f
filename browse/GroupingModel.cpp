/*
 * Turns the proxy's flat rows into either the same flat list or a two-level tree of groups and
 * their records. Rebuild() derives the whole tree from the proxy in one pass, and the lookups
 * between model index, proxy row, table row and record number read the tables it fills. Signals
 * from the proxy drive the rest: ungrouped row changes are passed straight on, while grouped ones
 * become a layout change that BeginLayoutChange() opens and FinishLayoutChange() closes. Between
 * those two calls the old groups stay in place, m_changing is set and the records answer no data.
 * A record's index carries a pointer to its group, so such indexes hold only until the next
 * rebuild unless they are persistent.
 */
#include "browse/GroupingModel.h"

#include "browse/ColumnFilters.h"
#include "browse/RelativeDates.h"
#include "common/Translation.h"

#include <QLocale>

#include <algorithm>

namespace {

// Structure changes answered at once before the rest of a burst waits for the event loop: a
// capture or a delete regroups immediately, a new search over 100,000 rows, which the proxy
// applies range by range, regroups once more at the end.
constexpr int kPromptChanges = 1;

// Above this many changed rows, views are told per group rather than per row.
constexpr int kRowWiseChanges = 64;

// Tells which half of GroupKey a column uses, and has to agree with KeyOf(). A column that fills
// only the number but is missing here would be compared by its unset text, so its groups would all
// tie and have no defined order.
bool IsNumberColumn(ItemColumn column)
{
    switch (column) {
    case ItemColumn::TheImage:
    case ItemColumn::ContentType:
    case ItemColumn::Protected:
    case ItemColumn::Favorite:
    case ItemColumn::WithReminder:
    case ItemColumn::LastUsed: return true;
    default: return false;
    }
}

} // namespace

// Covers the same two fields as operator==, so equal keys get equal hashes, as QHash requires.
size_t qHash(const GroupKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.number, key.text);
}

GroupingModel::GroupingModel(ItemFilterProxy& proxy, QObject* parent)
    : QAbstractItemModel(parent)
    , m_proxy(proxy)
{
    // A single shot with interval 0 fires once control is back in the event loop. That ends the
    // burst: the counter starts again and a layout change still pending is finished.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        m_burst = 0;
        Flush();
    });

    connect(&proxy, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& sourceParent, int first, int last) {
                if (sourceParent.isValid())
                    return;
                // The matching rowsInserted handler asks IsGrouped() again, so the group column
                // must stay the same between the two signals. Otherwise a begin call would be left
                // without its end call. The removal pair below relies on the same rule.
                if (IsGrouped())
                    OnStructureAboutToChange();
                else
                    beginInsertRows(QModelIndex(), first, last);
            });
    connect(&proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& sourceParent) {
        if (sourceParent.isValid())
            return;
        if (IsGrouped())
            OnStructureChanged();
        else
            endInsertRows();
    });
    connect(&proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& sourceParent, int first, int last) {
                if (sourceParent.isValid())
                    return;
                if (IsGrouped())
                    OnStructureAboutToChange();
                else
                    beginRemoveRows(QModelIndex(), first, last);
            });
    connect(&proxy, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& sourceParent) {
        if (sourceParent.isValid())
            return;
        if (IsGrouped())
            OnStructureChanged();
        else
            endRemoveRows();
    });
    // The proxy does not move rows itself; should it, a layout change covers it.
    connect(&proxy, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { BeginLayoutChange(); });
    connect(&proxy, &QAbstractItemModel::rowsMoved, this, [this] { FinishLayoutChange(); });
    // If a burst is already pending, the begin call does nothing and the finish call completes
    // that earlier change, so the two merge into one regrouping.
    connect(&proxy, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { BeginLayoutChange(); });
    connect(&proxy, &QAbstractItemModel::layoutChanged, this, [this] { FinishLayoutChange(); });
    connect(&proxy, &QAbstractItemModel::modelAboutToBeReset, this, &GroupingModel::OnSourceAboutToReset);
    connect(&proxy, &QAbstractItemModel::modelReset, this, &GroupingModel::OnSourceReset);
    connect(&proxy, &QAbstractItemModel::dataChanged, this, &GroupingModel::OnSourceDataChanged);
    connect(&proxy, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

GroupingModel::~GroupingModel() = default;

// Columns not listed count as groupable. A new column therefore needs its own case in KeyOf(), or
// all its items would share the default key and land in one group.
bool GroupingModel::CanGroupBy(ItemColumn column)
{
    switch (column) {
    case ItemColumn::ID:
    case ItemColumn::ReminderDate:
    case ItemColumn::ItemSize:
    case ItemColumn::TimesUsed: return false;
    default: return true;
    }
}

bool GroupingModel::SetGroupColumn(std::optional<ItemColumn> column)
{
    if (column && !CanGroupBy(*column))
        return false;
    // Choosing the current column again skips the reset, which would cost the views their
    // selection and open groups.
    if (column == m_column)
        return true;
    // A pending layout change was announced for the old column and has to be finished with it. Its
    // persistent indexes still point into the groups that Rebuild() is about to destroy.
    Flush();
    beginResetModel();
    m_column = column;
    Rebuild();
    endResetModel();
    return true;
}

// Regroups only when grouped by Last Used and the day differs from the one the groups were built
// for. With groups built for 5 March, setting 5 March again does nothing and setting 6 March
// regroups.
void GroupingModel::SetToday(QDate today)
{
    m_fixedToday = today;
    if (m_column == ItemColumn::LastUsed && Today() != m_groupedToday)
        Regroup();
}

QDate GroupingModel::Today() const
{
    return m_fixedToday.isValid() ? m_fixedToday : QDate::currentDate();
}

// Uses a layout change rather than a reset, so persistent indexes survive. If a change is already
// pending, the begin call is a no-op and this simply finishes it.
void GroupingModel::Regroup()
{
    if (!IsGrouped())
        return;
    BeginLayoutChange();
    FinishLayoutChange();
}

// Leaves m_burst as it is, so further changes in the same pass of the event loop are gathered
// again and wait for the timer.
void GroupingModel::Flush()
{
    if (m_changing)
        FinishLayoutChange();
}

// Needs a group column, since it dereferences m_column. Only the half of the key that the column
// uses is set; the other keeps its default, so it cannot split a group. Texts are taken exactly:
// "Word" and "word" make two groups.
GroupKey GroupingModel::KeyOf(const ClipboardItem& item) const
{
    GroupKey key;
    switch (*m_column) {
    case ItemColumn::TheImage:
    case ItemColumn::ContentType: key.number = item.ContentType; break;
    case ItemColumn::Protected: key.number = item.Protected ? 1 : 0; break;
    case ItemColumn::Favorite: key.number = item.Favorite ? 1 : 0; break;
    // Only the value 4 shows the reminder mark; anything else reads as no reminder.
    case ItemColumn::WithReminder: key.number = item.WithReminder == 4 ? 1 : 0; break;
    case ItemColumn::LastUsed: key.number = m_dates ? m_dates->GroupOf(item.LastUsed) : 0; break;
    case ItemColumn::Caption: key.text = item.Caption; break;
    case ItemColumn::CopiedFrom: key.text = item.CopiedFrom; break;
    case ItemColumn::ApplicationName: key.text = item.ApplicationName; break;
    case ItemColumn::Group: key.text = item.Group; break;
    case ItemColumn::Notes: key.text = item.Notes; break;
    default: break;
    }
    return key;
}

// Distinct keys never tie here, so the order is the same on every rebuild although std::sort is
// not stable. For example "apple", "Banana" and "Apple" sort as "Apple", "apple", "Banana": the
// first two fold to the same text, and the plain comparison puts the capital first.
bool GroupingModel::GroupLess(const Group& a, const Group& b) const
{
    if (IsNumberColumn(*m_column))
        return a.key.number < b.key.number;
    // As the column sorts, without regard to case; case decides only between otherwise equal
    // texts.
    const int order = a.folded.compare(b.folded);
    return order != 0 ? order < 0 : a.key.text < b.key.text;
}

// The reverse of KeyOf() for display. Last Used names come from the same m_dates that assigned the
// numbers, so a title fits its group even after the day has changed.
QString GroupingModel::ValueText(const GroupKey& key) const
{
    switch (*m_column) {
    case ItemColumn::TheImage:
    case ItemColumn::ContentType: return ContentTypeName(static_cast<int>(key.number));
    case ItemColumn::Protected:
    case ItemColumn::Favorite:
    case ItemColumn::WithReminder: return YesNoText(key.number != 0);
    case ItemColumn::LastUsed: return m_dates ? m_dates->GroupName(static_cast<int>(key.number)) : QString();
    default: return key.text;
    }
}

// Discards all groups and builds them again from the proxy's current rows. It emits nothing
// itself, so callers must wrap it in a reset or a layout change. Every Group pointer held in an
// ordinary index is stale afterwards.
void GroupingModel::Rebuild()
{
    m_groups.clear();
    m_groupByKey.clear();
    m_groupOfRow.clear();
    m_posOfRow.clear();
    m_firstRecord.clear();
    m_dates.reset();
    if (!m_column)
        return;
    // SetToday() compares against this day to see whether the groups are out of date.
    m_groupedToday = Today();
    if (*m_column == ItemColumn::LastUsed)
        m_dates.emplace(m_groupedToday);

    const int count = m_proxy.rowCount();
    if (count == 0)
        return;
    const ItemTable& table = m_proxy.Items().Table();
    m_groupOfRow.resize(static_cast<std::size_t>(count), nullptr);
    m_posOfRow.resize(static_cast<std::size_t>(count), 0);
    for (int row = 0; row < count; ++row) {
        const int tableRow = m_proxy.TableRow(row);
        // A proxy row without a table row joins no group. Its m_groupOfRow entry stays null, which
        // is why readers of that table test the pointer.
        if (tableRow < 0 || tableRow >= table.RowCount())
            continue;
        const GroupKey key = KeyOf(table.Row(tableRow));
        // For a new key the lookup inserts a null pointer, which the block below fills. The
        // reference is used only within this pass, because the next insertion may move the hash's
        // entries. The groups themselves are allocated one by one, so their addresses survive
        // growing and sorting m_groups.
        Group*& group = m_groupByKey[key];
        if (!group) {
            m_groups.push_back(std::make_unique<Group>());
            group = m_groups.back().get();
            group->key = key;
            group->folded = key.text.toCaseFolded();
        }
        // Read before the push, the size is the position this row is about to take.
        m_posOfRow[static_cast<std::size_t>(row)] = static_cast<int>(group->rows.size());
        group->rows.push_back(row);
        m_groupOfRow[static_cast<std::size_t>(row)] = group;
    }
    std::sort(m_groups.begin(), m_groups.end(),
              [this](const std::unique_ptr<Group>& a, const std::unique_ptr<Group>& b) { return GroupLess(*a, *b); });
    // Row numbers and record offsets depend on the final order, so they are set after the sort. If
    // proxy rows 0, 1, 2 have the texts B, A, B, group A holds {1} and group B holds {0, 2}. A
    // gets row 0 and first record 0, B gets row 1 and first record 1, and m_posOfRow is {0, 0, 1}.
    m_firstRecord.reserve(m_groups.size());
    int records = 0;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        m_groups[i]->row = static_cast<int>(i);
        m_firstRecord.push_back(records);
        records += static_cast<int>(m_groups[i]->rows.size());
    }
}

// Has to run before the proxy's rows change, while the groups still describe them. Repeated calls
// are ignored until the change is finished, so the state saved is that from before the first
// change of a burst.
void GroupingModel::BeginLayoutChange()
{
    if (m_changing)
        return;
    m_changing = true;
    emit layoutAboutToBeChanged();
    // Every persistent index is remembered by what it shows: a group by its key, a record by a
    // persistent index of the proxy, which the proxy keeps right through its own changes.
    m_saved.clear();
    // Read only after the signal, because listeners may create persistent indexes of their own in
    // answer to it, and those must be saved too.
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& index : persistent) {
        SavedIndex saved;
        saved.column = index.column();
        if (IsGroupRow(index)) {
            saved.isGroup = true;
            saved.key = m_groups[static_cast<std::size_t>(index.row())]->key;
        } else {
            const int proxyRow = ProxyRow(index);
            if (proxyRow >= 0)
                saved.source = QPersistentModelIndex(m_proxy.index(proxyRow, index.column()));
        }
        m_saved.insert(index, saved);
    }
}

// Rebuilds the groups, points every persistent index at its new place and only then announces the
// new layout. Without a pending change it does nothing, so the timer and Flush() may call it
// freely.
void GroupingModel::FinishLayoutChange()
{
    if (!m_changing)
        return;
    // The old groups stay alive until the persistent indexes that point at them are moved on.
    std::vector<std::unique_ptr<Group>> oldGroups = std::move(m_groups);
    // As the old groups are still allocated, no new group can reuse an old address, and old and
    // new indexes cannot be mistaken for each other.
    Rebuild();
    // Cleared before layoutChanged goes out, so that views reading the model in answer to it get
    // data again.
    m_changing = false;

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        QModelIndex target;
        // Indexes made while the change was pending cannot be traced and are let go.
        const auto saved = m_saved.constFind(index);
        if (saved != m_saved.cend()) {
            if (saved->isGroup) {
                // A group whose last item has gone has no entry under its key. The target then
                // stays invalid and the persistent index is dropped.
                if (const Group* group = m_groupByKey.value(saved->key))
                    target = createIndex(group->row, saved->column, nullptr);
            } else if (saved->source.isValid()) {
                // The proxy's persistent index has followed its row, so this is the current row.
                // Had the row been removed, the index would be invalid and the record let go.
                const int proxyRow = saved->source.row();
                if (!IsGrouped()) {
                    target = createIndex(proxyRow, saved->column, nullptr);
                } else if (proxyRow < static_cast<int>(m_groupOfRow.size())) {
                    Group* group = m_groupOfRow[static_cast<std::size_t>(proxyRow)];
                    if (group)
                        target = createIndex(m_posOfRow[static_cast<std::size_t>(proxyRow)], saved->column, group);
                }
            }
        }
        // Invalid targets are appended too, because the two lists are matched by position.
        to.append(target);
    }
    changePersistentIndexList(from, to);
    m_saved.clear();
    emit layoutChanged();
}

// Counts the change and opens the layout change. If three ranges are removed in a row, the first
// regroups at once in OnStructureChanged(); the second opens another change, the third joins it,
// and the timer finishes both together. That makes two regroupings instead of three.
void GroupingModel::OnStructureAboutToChange()
{
    ++m_burst;
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
    BeginLayoutChange();
}

void GroupingModel::OnStructureChanged()
{
    if (m_burst <= kPromptChanges)
        FinishLayoutChange();
}

// Ungrouped, the range is passed on as it is. Grouped, it first checks whether an item now belongs
// elsewhere and regroups if so; otherwise it translates the range into the tree's indexes.
void GroupingModel::OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles)
{
    if (!topLeft.isValid() || topLeft.parent().isValid() || m_changing)
        return; // a pending regrouping reads every row anyway
    const int first = topLeft.row();
    const int last = bottomRight.row();
    const int left = topLeft.column();
    const int right = bottomRight.column();
    if (!IsGrouped()) {
        emit dataChanged(index(first, left), index(last, right), roles);
        return;
    }

    // Does the change reach the values the groups are made of?
    const bool valuesChanged = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)
        || roles.contains(ValueRole) || roles.contains(SortRole);
    auto covers = [left, right](ItemColumn column) {
        const int at = static_cast<int>(column);
        return at >= left && at <= right;
    };
    const ItemColumn column = *m_column;
    bool keyColumnChanged = covers(column);
    // Both columns are grouped by the item's ContentType, so a change reported for either one can
    // move an item.
    if (column == ItemColumn::TheImage || column == ItemColumn::ContentType)
        keyColumnChanged = covers(ItemColumn::TheImage) || covers(ItemColumn::ContentType);
    if (valuesChanged && keyColumnChanged) {
        const ItemTable& table = m_proxy.Items().Table();
        for (int row = first; row <= last && row < static_cast<int>(m_groupOfRow.size()); ++row) {
            const Group* group = m_groupOfRow[static_cast<std::size_t>(row)];
            const int tableRow = m_proxy.TableRow(row);
            // An edit that leaves the key alone needs no regrouping. The first row that no longer
            // fits settles it: all rows are sorted again, and the layout change makes a separate
            // dataChanged unnecessary.
            if (!group || tableRow < 0 || KeyOf(table.Row(tableRow)) != group->key) {
                Regroup();
                return;
            }
        }
    }

    // Neighbouring proxy rows may lie in different groups, and one dataChanged can only span rows
    // of a single parent, so each row is reported alone. Rows 0 to 63 give a difference of 63 and
    // still go this way; rows 0 to 64 do not.
    if (last - first < kRowWiseChanges) {
        for (int row = first; row <= last && row < static_cast<int>(m_groupOfRow.size()); ++row) {
            Group* group = m_groupOfRow[static_cast<std::size_t>(row)];
            const int at = m_posOfRow[static_cast<std::size_t>(row)];
            if (group)
                emit dataChanged(createIndex(at, left, group), createIndex(at, right, group), roles);
        }
        return;
    }
    // Reports each group in full, including rows outside the changed range. Views may refresh more
    // than needed, but the number of signals is bound by the groups instead of the rows.
    for (const std::unique_ptr<Group>& group : m_groups) {
        const int size = static_cast<int>(group->rows.size());
        if (size > 0)
            emit dataChanged(createIndex(0, left, group.get()), createIndex(size - 1, right, group.get()), roles);
    }
}

void GroupingModel::OnSourceAboutToReset()
{
    // A layout change must not stay open across a reset, so it is finished while the proxy still
    // has its old rows.
    Flush();
    beginResetModel();
}

void GroupingModel::OnSourceReset()
{
    Rebuild();
    endResetModel();
}

// Null for group rows and for every index of the ungrouped list; only a record inside a group
// carries its group. Pass only valid indexes of this model, as the pointer is cast unchecked.
GroupingModel::Group* GroupingModel::GroupOf(const QModelIndex& index) const
{
    return static_cast<Group*>(index.internalPointer());
}

// A null pointer alone does not mark a group row, because ungrouped records have one as well,
// hence the test of IsGrouped().
bool GroupingModel::IsGroupRow(const QModelIndex& index) const
{
    return IsGrouped() && index.isValid() && index.model() == this && !GroupOf(index)
        && index.row() < static_cast<int>(m_groups.size());
}

int GroupingModel::GroupCount() const
{
    return static_cast<int>(m_groups.size());
}

// Out of range gives the default key, which equals the real key of a "No" group, so check the
// range first where that matters.
GroupKey GroupingModel::KeyOfGroup(int group) const
{
    if (group < 0 || group >= GroupCount())
        return {};
    return m_groups[static_cast<std::size_t>(group)]->key;
}

QModelIndex GroupingModel::GroupIndex(const GroupKey& key) const
{
    const Group* group = m_groupByKey.value(key);
    return group ? createIndex(group->row, 0, nullptr) : QModelIndex();
}

QString GroupingModel::GroupTitle(int group) const
{
    if (!IsGrouped() || group < 0 || group >= GroupCount())
        return QString();
    const Group& which = *m_groups[static_cast<std::size_t>(group)];
    QString name = ItemModel::ColumnTitle(*m_column);
    // Both columns group by kind, so they share one caption instead of using their own.
    if (*m_column == ItemColumn::TheImage || *m_column == ItemColumn::ContentType)
        name = Translate(QStringLiteral("Type"));
    QLocale locale;
    // Drops number options inherited from the default locale, such as omitted group separators. In
    // an English locale 1234 items then read "(1,234 Items)".
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return name + QStringLiteral(": ") + ValueText(which.key) + QStringLiteral("  (")
        + locale.toString(static_cast<qlonglong>(which.rows.size())) + u' ' + Translate(QStringLiteral("Items"))
        + u')';
}

// Also -1 for an index of another model or a row beyond its group. Without grouping, the model's
// row is the proxy's row.
int GroupingModel::ProxyRow(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!IsGrouped())
        return index.row();
    const Group* group = GroupOf(index);
    if (!group || index.row() >= static_cast<int>(group->rows.size()))
        return -1;
    return group->rows[static_cast<std::size_t>(index.row())];
}

int GroupingModel::TableRow(const QModelIndex& index) const
{
    const int proxyRow = ProxyRow(index);
    return proxyRow < 0 ? -1 : m_proxy.TableRow(proxyRow);
}

// Adds the row inside the group to the group's first record. With groups of 3 and 2 items
// m_firstRecord is {0, 3}, so the second item of the second group is record 3 + 1 = 4.
int GroupingModel::RecordIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!IsGrouped())
        return index.row();
    const Group* group = GroupOf(index);
    if (!group)
        return -1;
    return m_firstRecord[static_cast<std::size_t>(group->row)] + index.row();
}

QModelIndex GroupingModel::RecordAt(int recordIndex, int column) const
{
    if (recordIndex < 0 || recordIndex >= RecordCount())
        return QModelIndex();
    if (!IsGrouped())
        return index(recordIndex, column);
    // Finds the first group that starts after the record; the one before it holds the record. With
    // {0, 3}, record 2 stops at the entry 3 and gives group 0, row 2, while record 4 runs to the
    // end and gives group 1, row 1.
    const auto after = std::upper_bound(m_firstRecord.cbegin(), m_firstRecord.cend(), recordIndex);
    if (after == m_firstRecord.cbegin())
        return QModelIndex();
    const auto group = static_cast<std::size_t>(after - m_firstRecord.cbegin() - 1);
    const int row = recordIndex - m_firstRecord[group];
    // RecordCount() comes from the proxy and can exceed what the groups hold, for instance while a
    // regrouping is pending.
    if (row >= static_cast<int>(m_groups[group]->rows.size()))
        return QModelIndex();
    return createIndex(row, column, m_groups[group].get());
}

// Top-level indexes get a null pointer and records get their group's, which is what GroupOf() and
// parent() read back. Its bounds must match rowCount().
QModelIndex GroupingModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kItemColumnCount)
        return QModelIndex();
    if (!IsGrouped()) {
        if (parent.isValid() || row >= m_proxy.rowCount())
            return QModelIndex();
        return createIndex(row, column, nullptr);
    }
    if (!parent.isValid()) {
        if (row >= GroupCount())
            return QModelIndex();
        return createIndex(row, column, nullptr);
    }
    // Only a group's first column holds its items.
    if (!IsGroupRow(parent) || parent.column() != 0)
        return QModelIndex();
    Group* group = m_groups[static_cast<std::size_t>(parent.row())].get();
    if (row >= static_cast<int>(group->rows.size()))
        return QModelIndex();
    return createIndex(row, column, group);
}

// The parent is given in column 0, the only column under which index() and rowCount() offer
// children.
QModelIndex GroupingModel::parent(const QModelIndex& child) const
{
    if (!IsGrouped() || !child.isValid())
        return QModelIndex();
    const Group* group = GroupOf(child);
    return group ? createIndex(group->row, 0, nullptr) : QModelIndex();
}

// During a pending change in grouped mode this still counts the old groups, matching the layout
// the views were last told about.
int GroupingModel::rowCount(const QModelIndex& parent) const
{
    if (!IsGrouped())
        return parent.isValid() ? 0 : m_proxy.rowCount();
    if (!parent.isValid())
        return GroupCount();
    if (!IsGroupRow(parent) || parent.column() != 0)
        return 0;
    return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())]->rows.size());
}

int GroupingModel::columnCount(const QModelIndex&) const
{
    return kItemColumnCount;
}

bool GroupingModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant GroupingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    // Group rows are answered even while a change is pending, since their titles come from the old
    // groups, which are kept until the rebuild.
    if (IsGroupRow(index)) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return GroupTitle(index.row());
        return QVariant();
    }
    if (m_changing)
        return QVariant(); // the rows are being sorted again; nothing is shown meanwhile
    const int proxyRow = ProxyRow(index);
    if (proxyRow < 0)
        return QVariant();
    return m_proxy.data(m_proxy.index(proxyRow, index.column()), role);
}

bool GroupingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // While a change is pending the stored proxy rows may no longer match the proxy, so a write
    // could reach the wrong item.
    if (m_changing || IsGroupRow(index))
        return false;
    const int proxyRow = ProxyRow(index);
    if (proxyRow < 0)
        return false;
    return m_proxy.setData(m_proxy.index(proxyRow, index.column()), value, role);
}

Qt::ItemFlags GroupingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (IsGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int proxyRow = ProxyRow(index);
    if (proxyRow < 0)
        return Qt::NoItemFlags;
    // Tells tree views that records are leaves, so they need not ask for children.
    return m_proxy.flags(m_proxy.index(proxyRow, index.column())) | Qt::ItemNeverHasChildren;
}

QVariant GroupingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns match the proxy's one to one, so the section needs no translation.
    return m_proxy.headerData(section, orientation, role);
}

// Only the proxy sorts. Its layout signals come back to this model and reorder the records inside
// the groups; the groups themselves keep the ascending order of GroupLess().
void GroupingModel::sort(int column, Qt::SortOrder order)
{
    m_proxy.sort(column, order);
}
