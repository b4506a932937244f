#include "browse/export/ViewExport.h"

#include "browse/CardView.h"
#include "browse/ColumnFilters.h"
#include "browse/GroupingModel.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ResearchView.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "store/LayoutFile.h"

#include <QDataStream>
#include <QHeaderView>
#include <QTreeView>

#include <array>

namespace {

// The layout bytes the table view writes (ResearchView::SaveLayout): a header, then per column
// in ItemColumn order its shown place, width and whether hidden, then the sorting.
constexpr quint32 kLayoutMagic = 0x544B5256; // "TKRV"
constexpr quint32 kLayoutVersion = 1;

// The table view's columns shown as built, in ItemColumn order.
constexpr std::array<bool, kItemColumnCount> kShownAsBuilt = {
    false, // ID
    true,  // TheImage
    false, // ContentType
    true,  // Protected
    true,  // Caption
    true,  // CopiedFrom
    true,  // ApplicationName
    true,  // LastUsed
    true,  // Group
    true,  // ItemSize
    true,  // WithReminder
    false, // ReminderDate
    true,  // Favorite
    true,  // TimesUsed
    true,  // Notes
};

// Columns the user can show in the table view; the others stay hidden whatever a layout says.
bool IsChoosable(ItemColumn column)
{
    return column != ItemColumn::ID && column != ItemColumn::ReminderDate;
}

// The card view's captioned rows in their order, with the captions the cards show.
struct CardRow {
    ItemColumn column;
    const char* caption;
};
constexpr CardRow kCardRows[] = {
    {ItemColumn::Favorite, "Favorite"},   {ItemColumn::Protected, "Protected"},
    {ItemColumn::ItemSize, "Size (KB)"},  {ItemColumn::Caption, "Caption"},
    {ItemColumn::CopiedFrom, "From"},     {ItemColumn::ApplicationName, "Appl'"},
    {ItemColumn::LastUsed, "When"},       {ItemColumn::Group, "Group"},
    {ItemColumn::Notes, "Notes"},
};

QString SheetName()
{
    return QStringLiteral("Tuck.in");
}

QStringList RowOf(const ItemModel& model, int tableRow, const QList<ItemColumn>& columns)
{
    QStringList cells;
    cells.reserve(columns.size());
    for (const ItemColumn column : columns)
        cells.append(ExportCellText(model, tableRow, column));
    return cells;
}

} // namespace

bool IsExportedColumn(ItemColumn column)
{
    return column != ItemColumn::TheImage;
}

QString ExportCellText(const ItemModel& model, int tableRow, ItemColumn column)
{
    if (tableRow < 0 || tableRow >= model.Table().RowCount())
        return QString();
    const ClipboardItem& item = model.Table().Row(tableRow);
    switch (column) {
    case ItemColumn::TheImage: return QString();
    case ItemColumn::ContentType: return QString::number(item.ContentType);
    // The marks the grid draws as pictures; an unset one shows nothing.
    case ItemColumn::Protected: return item.Protected ? YesNoText(true) : QString();
    case ItemColumn::Favorite: return item.Favorite ? YesNoText(true) : QString();
    case ItemColumn::WithReminder: return item.WithReminder == 4 ? YesNoText(true) : QString();
    default: break;
    }
    return model.data(model.index(tableRow, static_cast<int>(column)), Qt::DisplayRole).toString();
}

ExportTable TableViewExport(ResearchView& view)
{
    ExportTable table;
    table.sheetName = SheetName();
    const QHeaderView* header = view.Grid().header();
    const QAbstractItemModel* shown = view.Grid().model();
    QList<ItemColumn> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (section < 0 || section >= kItemColumnCount || header->isSectionHidden(section))
            continue;
        const auto column = static_cast<ItemColumn>(section);
        if (!IsExportedColumn(column))
            continue;
        columns.append(column);
        table.captions.append(shown->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // Records in the order the grid shows them: groups in their order, each open.
    GroupingModel& grouping = view.Grouping();
    grouping.Flush();
    const ItemModel& model = view.Proxy().Items();
    const int records = grouping.RecordCount();
    table.rows.reserve(records);
    for (int record = 0; record < records; ++record)
        table.rows.append(RowOf(model, grouping.TableRow(grouping.RecordAt(record)), columns));
    return table;
}

ExportTable CardViewExport(CardView& view)
{
    ExportTable table;
    table.sheetName = SheetName();
    QList<ItemColumn> columns;
    for (const CardRow& row : kCardRows) {
        columns.append(row.column);
        table.captions.append(Translate(QString::fromLatin1(row.caption)));
    }
    ItemFilterProxy& proxy = view.Proxy();
    const ItemModel& model = proxy.Items();
    const int records = proxy.rowCount();
    table.rows.reserve(records);
    for (int record = 0; record < records; ++record)
        table.rows.append(RowOf(model, proxy.TableRow(record), columns));
    return table;
}

ExportTable ItemViewExport(ItemView& view)
{
    if (auto* research = qobject_cast<ResearchView*>(&view))
        return TableViewExport(*research);
    if (auto* cards = qobject_cast<CardView*>(&view))
        return CardViewExport(*cards);
    return {};
}

std::optional<LayoutColumns> ReadLayoutColumns(const QByteArray& layout)
{
    QDataStream in(layout);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    qint32 columnCount = 0;
    in >> magic >> version >> columnCount;
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version != kLayoutVersion
        || columnCount != kItemColumnCount)
        return std::nullopt;
    // Column by shown place; each place is taken once, as the view checks when it restores.
    std::array<int, kItemColumnCount> atPlace;
    atPlace.fill(-1);
    std::array<bool, kItemColumnCount> hidden{};
    for (int section = 0; section < kItemColumnCount; ++section) {
        qint32 visual = 0;
        qint32 width = 0;
        bool isHidden = false;
        in >> visual >> width >> isHidden;
        if (in.status() != QDataStream::Ok || visual < 0 || visual >= kItemColumnCount
            || atPlace[static_cast<std::size_t>(visual)] >= 0 || width < 0 || width > 10000)
            return std::nullopt;
        atPlace[static_cast<std::size_t>(visual)] = section;
        hidden[static_cast<std::size_t>(section)] = isHidden;
    }
    qint32 sortColumn = -1;
    qint32 sortOrder = 0;
    in >> sortColumn >> sortOrder;
    if (in.status() != QDataStream::Ok || sortColumn < -1 || sortColumn >= kItemColumnCount
        || (sortOrder != Qt::AscendingOrder && sortOrder != Qt::DescendingOrder))
        return std::nullopt;
    LayoutColumns result;
    for (const int section : atPlace) {
        const auto column = static_cast<ItemColumn>(section);
        if (!hidden[static_cast<std::size_t>(section)] && IsChoosable(column) && IsExportedColumn(column))
            result.columns.append(column);
    }
    result.sortColumn = sortColumn;
    result.sortOrder = static_cast<Qt::SortOrder>(sortOrder);
    return result;
}

LayoutColumns BuiltInLayoutColumns()
{
    LayoutColumns result;
    for (int section = 0; section < kItemColumnCount; ++section) {
        const auto column = static_cast<ItemColumn>(section);
        if (kShownAsBuilt[static_cast<std::size_t>(section)] && IsExportedColumn(column))
            result.columns.append(column);
    }
    return result;
}

ExportTable ItemTableExport(ItemTable& items, const LayoutColumns& layout, const QString& dateFormat,
                            const QString& timeFormat)
{
    ItemModel model(items, nullptr);
    model.SetDateTimePattern(dateFormat, timeFormat);
    ExportTable table;
    table.sheetName = SheetName();
    for (const ItemColumn column : layout.columns)
        table.captions.append(ItemModel::ColumnTitle(column));
    table.rows.reserve(items.RowCount());
    if (layout.sortColumn < 0) {
        for (int row = 0; row < items.RowCount(); ++row)
            table.rows.append(RowOf(model, row, layout.columns));
        return table;
    }
    // Sorted as the table view sorts, by the same proxy.
    ItemFilterProxy proxy(model);
    proxy.sort(layout.sortColumn, layout.sortOrder);
    for (int row = 0; row < proxy.rowCount(); ++row)
        table.rows.append(RowOf(model, proxy.TableRow(row), layout.columns));
    return table;
}

ExportTable StoredItemsExport(ItemTable& table, const QString& dataFolder, const SettingsStore& settings)
{
    std::optional<LayoutColumns> layout;
    if (const std::optional<QByteArray> saved = RestoreGridLayout(dataFolder))
        layout = ReadLayoutColumns(*saved);
    return ItemTableExport(table, layout ? *layout : BuiltInLayoutColumns(), settings.String(SettingKeys::DateFormat),
                           settings.String(SettingKeys::TimeFormat));
}
