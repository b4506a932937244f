#include "browse/export/ViewExport.h"

#include "browse/CardView.h"
#include "browse/ColumnFilters.h"
#include "browse/GroupingModel.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ResearchView.h"
#include "browse/TableLayout.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "store/LayoutFile.h"

#include <QHeaderView>
#include <QTreeView>

#include <array>

namespace {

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

std::optional<LayoutColumns> ReadLayoutColumns(const QByteArray& bytes)
{
    const std::optional<TableLayout> layout = ReadTableLayout(bytes);
    if (!layout)
        return std::nullopt;
    // Column by shown place.
    std::array<int, kItemColumnCount> atPlace{};
    for (int section = 0; section < kItemColumnCount; ++section)
        atPlace[static_cast<std::size_t>(layout->columns[static_cast<std::size_t>(section)].visual)] = section;
    LayoutColumns result;
    for (const int section : atPlace) {
        const auto column = static_cast<ItemColumn>(section);
        if (!layout->columns[static_cast<std::size_t>(section)].hidden && ResearchView::IsChoosable(column)
            && IsExportedColumn(column))
            result.columns.append(column);
    }
    result.sortColumn = layout->sortColumn;
    result.sortOrder = layout->sortOrder;
    return result;
}

LayoutColumns BuiltInLayoutColumns()
{
    LayoutColumns result;
    for (int section = 0; section < kItemColumnCount; ++section) {
        const auto column = static_cast<ItemColumn>(section);
        if (ResearchView::ShownAsBuilt(column) && IsExportedColumn(column))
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
