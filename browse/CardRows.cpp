/*
 * Answers rowCount, columnCount and index from two cached counts, and maps the other calls to the
 * source cell with the same row and column. The constructor relays the source's signals in pairs:
 * the "about to" signal opens the change here, the finished one refreshes the counts and closes
 * it. The source is held by reference, so it has to outlive this model's use.
 */
#include "browse/CardRows.h"

CardRows::CardRows(QAbstractItemModel& source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    Recount();
    // Only top-level rows exist in the source: a parent is never valid.
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    // Count first, then end: endInsertRows makes views ask for the new rows, and index() refuses
    // rows beyond m_rows. With 3 rows and two appended, index(4, 0) is valid only once Recount has
    // raised m_rows to 5.
    connect(&m_source, &QAbstractItemModel::rowsInserted, this, [this] {
        Recount();
        endInsertRows();
    });
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    // Until this point m_rows keeps the old count, so listeners to the "about to" signal can still
    // make indexes of the leaving rows.
    connect(&m_source, &QAbstractItemModel::rowsRemoved, this, [this] {
        Recount();
        endRemoveRows();
    });
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                // The destination is numbered as before the move, which beginMoveRows expects too:
                // row 0 moved behind row 2 arrives as 3.
                beginMoveRows({}, first, last, {}, destination);
            });
    connect(&m_source, &QAbstractItemModel::rowsMoved, this, [this] {
        Recount();
        endMoveRows();
    });
    // Column changes are passed on as a full reset, so views drop their selection and persistent
    // indexes.
    connect(&m_source, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::columnsInserted, this, [this] {
        Recount();
        endResetModel();
    });
    connect(&m_source, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::columnsRemoved, this, [this] {
        Recount();
        endResetModel();
    });
    connect(&m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::modelReset, this, [this] {
        Recount();
        endResetModel();
    });
    connect(&m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (topLeft.isValid() && bottomRight.isValid())
                    emit dataChanged(index(topLeft.row(), topLeft.column()),
                                     index(bottomRight.row(), bottomRight.column()), roles);
            });
    connect(&m_source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                // Emitted before the list is taken, because listeners such as selection models
                // make persistent indexes in answer to it, and those have to be carried over as
                // well.
                emit layoutAboutToBeChanged({}, hint);
                m_layoutBefore = persistentIndexList();
                m_layoutSource.clear();
                m_layoutSource.reserve(m_layoutBefore.size());
                for (const QModelIndex& ours : m_layoutBefore)
                    m_layoutSource.append(QPersistentModelIndex(SourceIndex(ours)));
            });
    connect(&m_source, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                Recount();
                QModelIndexList after;
                after.reserve(m_layoutSource.size());
                // A vanished cell still adds an invalid index, since changePersistentIndexList
                // pairs both lists by position. An index on row 2 whose source cell moved to row 0
                // becomes row 0.
                for (const QPersistentModelIndex& cell : m_layoutSource)
                    after.append(cell.isValid() ? index(cell.row(), cell.column()) : QModelIndex());
                changePersistentIndexList(m_layoutBefore, after);
                m_layoutBefore.clear();
                m_layoutSource.clear();
                emit layoutChanged({}, hint);
            });
}

void CardRows::Recount()
{
    m_rows = m_source.rowCount();
    m_columns = m_source.columnCount();
}

int CardRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CardRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QModelIndex CardRows::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return {};
    return createIndex(row, column);
}

QModelIndex CardRows::SourceIndex(const QModelIndex& index) const
{
    return index.isValid() ? m_source.index(index.row(), index.column()) : QModelIndex();
}

QVariant CardRows::data(const QModelIndex& index, int role) const
{
    return SourceIndex(index).data(role);
}

// Emits no dataChanged itself; views hear of an edit through the source's own signal, relayed by
// the constructor.
bool CardRows::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = SourceIndex(index);
    return source.isValid() && m_source.setData(source, value, role);
}

Qt::ItemFlags CardRows::flags(const QModelIndex& index) const
{
    const QModelIndex source = SourceIndex(index);
    return source.isValid() ? m_source.flags(source) : Qt::NoItemFlags;
}
