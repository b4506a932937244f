#include "browse/TableLayout.h"

#include "browse/GroupingModel.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 kLayoutMagic = 0x544B5256; // "TKRV"
// 2: every column can be resized; in a layout of version 1 some were fixed at their width.
constexpr quint32 kLayoutVersion = 2;
constexpr quint32 kOldestLayoutVersion = 1;
constexpr qint32 kMaxWidth = 10000;

} // namespace

QByteArray WriteTableLayout(const TableLayout& layout)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kLayoutMagic << kLayoutVersion << qint32(kItemColumnCount);
    for (const TableLayout::Column& column : layout.columns)
        out << qint32(column.visual) << qint32(column.width) << column.hidden;
    const QMap<int, QVariant>& filters = layout.filters.Values();
    out << qint32(layout.sortColumn) << qint32(layout.sortOrder)
        << qint32(layout.group ? static_cast<int>(*layout.group) : -1) << qint32(filters.size());
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        out << qint32(it.key()) << it.value();
    return bytes;
}

std::optional<TableLayout> ReadTableLayout(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    qint32 columnCount = 0;
    in >> magic >> version >> columnCount;
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version < kOldestLayoutVersion
        || version > kLayoutVersion
        || columnCount != kItemColumnCount)
        return std::nullopt;
    TableLayout layout;
    layout.version = static_cast<int>(version);
    std::array<bool, kItemColumnCount> placeTaken{};
    for (TableLayout::Column& column : layout.columns) {
        qint32 visual = 0;
        qint32 width = 0;
        in >> visual >> width >> column.hidden;
        if (in.status() != QDataStream::Ok || visual < 0 || visual >= kItemColumnCount
            || placeTaken[static_cast<std::size_t>(visual)] || width < 0 || width > kMaxWidth)
            return std::nullopt;
        placeTaken[static_cast<std::size_t>(visual)] = true;
        column.visual = visual;
        column.width = width;
    }
    qint32 sortColumn = -1;
    qint32 sortOrder = 0;
    qint32 groupColumn = -1;
    qint32 filterCount = 0;
    in >> sortColumn >> sortOrder >> groupColumn >> filterCount;
    if (in.status() != QDataStream::Ok || sortColumn < -1 || sortColumn >= kItemColumnCount
        || (sortOrder != Qt::AscendingOrder && sortOrder != Qt::DescendingOrder) || groupColumn < -1
        || groupColumn >= kItemColumnCount
        || (groupColumn >= 0 && !GroupingModel::CanGroupBy(static_cast<ItemColumn>(groupColumn))) || filterCount < 0
        || filterCount > kItemColumnCount)
        return std::nullopt;
    layout.sortColumn = sortColumn;
    layout.sortOrder = static_cast<Qt::SortOrder>(sortOrder);
    if (groupColumn >= 0)
        layout.group = static_cast<ItemColumn>(groupColumn);
    for (qint32 i = 0; i < filterCount; ++i) {
        qint32 column = -1;
        QVariant value;
        in >> column >> value;
        if (in.status() != QDataStream::Ok || column < 0 || column >= kItemColumnCount || !value.isValid()
            || !layout.filters.Set(static_cast<ItemColumn>(column), value))
            return std::nullopt;
    }
    if (!in.atEnd())
        return std::nullopt;
    return layout;
}
