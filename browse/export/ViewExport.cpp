/*
 * Turns what a view shows, or stored items without any view, into the table that an export writes.
 * Each source first settles its columns and captions, then walks its records in order and finds
 * each one's row in the item table. From there they share AppendRow, which asks for the text and
 * the value of the same row and columns, so the two stay side by side. Without a view, the columns
 * and the sort order come from the saved grid layout, or the built-in columns are used when none
 * can be read.
 */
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

#include <QDateTime>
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

QList<ExportValue> ValuesOf(const ItemModel& model, int tableRow, const QList<ItemColumn>& columns)
{
    QList<ExportValue> values;
    values.reserve(columns.size());
    for (const ItemColumn column : columns)
        values.append(ExportCellValue(model, tableRow, column));
    return values;
}

// tableRow counts in the item table, not in a sorted or filtered view, so callers convert first.
void AppendRow(ExportTable& table, const ItemModel& model, int tableRow, const QList<ItemColumn>& columns)
{
    table.rows.append(RowOf(model, tableRow, columns));
    table.values.append(ValuesOf(model, tableRow, columns));
}

} // namespace

std::optional<double> SpreadsheetDate(ItemTime time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time).toLocalTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    // Spreadsheets count a 29 February 1900 that did not exist, so days counted from 1899-12-30
    // agree with theirs only from 1 March 1900, which is day 61.
    if (!local.isValid() || local.date() < QDate(1900, 3, 1))
        return std::nullopt;
    // Noon on 1 January 2024 gives 45292.5. The fraction comes from the clock time, so 18:00 is
    // 0.75 even on a day when the clocks change.
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

ExportValue ExportCellValue(const ItemModel& model, int tableRow, ItemColumn column)
{
    if (tableRow < 0 || tableRow >= model.Table().RowCount())
        return {};
    const ClipboardItem& item = model.Table().Row(tableRow);
    // A time that has no day number falls back to the text kind, so the cell is still written with
    // its shown text.
    const auto date = [](ItemTime time) {
        const std::optional<double> day = SpreadsheetDate(time);
        return day ? ExportValue{ExportValue::Kind::Date, *day} : ExportValue{};
    };
    switch (column) {
    case ItemColumn::ID: return {ExportValue::Kind::Number, double(item.ID)};
    case ItemColumn::TimesUsed: return {ExportValue::Kind::Number, double(item.TimesUsed)};
    case ItemColumn::ItemSize: return {ExportValue::Kind::Decimal, item.ItemSize};
    case ItemColumn::LastUsed: return date(item.LastUsed);
    // An unset reminder shows nothing and stays an empty cell.
    case ItemColumn::ReminderDate: return item.ReminderDate == kZeroItemTime ? ExportValue{} : date(item.ReminderDate);
    // The other columns go as text, among them ContentType, although its text is a number.
    default: return {};
    }
}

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
    // The bare number is exported here, not the model's display text.
    case ItemColumn::ContentType: return QString::number(item.ContentType);
    // The marks the grid draws as pictures; an unset one shows nothing.
    case ItemColumn::Protected: return item.Protected ? YesNoText(true) : QString();
    case ItemColumn::Favorite: return item.Favorite ? YesNoText(true) : QString();
    // Only 4 counts as set; other values leave the cell empty like an unset mark.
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
        // Places on screen are turned into column numbers, so the export follows columns the user
        // has moved. With column 3 dragged to the front, place 0 gives 3.
        const int section = header->logicalIndex(visual);
        if (section < 0 || section >= kItemColumnCount || header->isSectionHidden(section))
            continue;
        const auto column = static_cast<ItemColumn>(section);
        if (!IsExportedColumn(column))
            continue;
        // Column and caption are added together, after all the tests, so they cannot get out of
        // step.
        columns.append(column);
        table.captions.append(shown->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // Records in the order the grid shows them: groups in their order, each open.
    GroupingModel& grouping = view.Grouping();
    grouping.Flush();
    const ItemModel& model = view.Proxy().Items();
    const int records = grouping.RecordCount();
    table.rows.reserve(records);
    // A record's number is not its row: RecordAt leads to the grouping's row, and TableRow turns
    // that into the item table's.
    for (int record = 0; record < records; ++record)
        AppendRow(table, model, grouping.TableRow(grouping.RecordAt(record)), columns);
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
        AppendRow(table, model, proxy.TableRow(record), columns);
    return table;
}

ExportTable ItemViewExport(ItemView& view)
{
    if (auto* research = qobject_cast<ResearchView*>(&view))
        return TableViewExport(*research);
    if (auto* cards = qobject_cast<CardView*>(&view))
        return CardViewExport(*cards);
    // A view of another kind gives an empty table, with neither captions nor rows.
    return {};
}

std::optional<LayoutColumns> ReadLayoutColumns(const QByteArray& bytes)
{
    const std::optional<TableLayout> layout = ReadTableLayout(bytes);
    if (!layout)
        return std::nullopt;
    // Column by shown place.
    std::array<int, kItemColumnCount> atPlace{};
    // Turns the saved place of each column into the column at each place: places 2, 0, 1 for
    // columns 0, 1, 2 give the order 1, 2, 0. This relies on each saved place being used once and
    // lying below kItemColumnCount.
    for (int section = 0; section < kItemColumnCount; ++section)
        atPlace[static_cast<std::size_t>(layout->columns[static_cast<std::size_t>(section)].visual)] = section;
    LayoutColumns result;
    for (const int section : atPlace) {
        const auto column = static_cast<ItemColumn>(section);
        if (!layout->columns[static_cast<std::size_t>(section)].hidden && ResearchView::IsChoosable(column)
            && IsExportedColumn(column))
            result.columns.append(column);
    }
    // Taken over even when the sort column itself is hidden: the rows are still sorted by it.
    result.sortColumn = layout->sortColumn;
    result.sortOrder = layout->sortOrder;
    return result;
}

// No sorting is set here, so the result keeps the defaults of LayoutColumns.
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
    // Set before any cell is read, since ExportCellText takes its texts from this model.
    model.SetDateTimePattern(dateFormat, timeFormat);
    ExportTable table;
    table.sheetName = SheetName();
    for (const ItemColumn column : layout.columns)
        table.captions.append(ItemModel::ColumnTitle(column));
    table.rows.reserve(items.RowCount());
    // A negative sort column means unsorted: the rows go out in the item table's order.
    if (layout.sortColumn < 0) {
        for (int row = 0; row < items.RowCount(); ++row)
            AppendRow(table, model, row, layout.columns);
        return table;
    }
    // Sorted as the table view sorts, by the same proxy.
    ItemFilterProxy proxy(model);
    proxy.sort(layout.sortColumn, layout.sortOrder);
    for (int row = 0; row < proxy.rowCount(); ++row)
        AppendRow(table, model, proxy.TableRow(row), layout.columns);
    return table;
}

ExportTable StoredItemsExport(ItemTable& table, const QString& dataFolder, const SettingsStore& settings)
{
    std::optional<LayoutColumns> layout;
    // Having no saved layout and having one that cannot be read end the same way: layout stays
    // empty and the built-in columns are used.
    if (const std::optional<QByteArray> saved = RestoreGridLayout(dataFolder))
        layout = ReadLayoutColumns(*saved);
    return ItemTableExport(table, layout ? *layout : BuiltInLayoutColumns(), settings.String(SettingKeys::DateFormat),
                           settings.String(SettingKeys::TimeFormat));
}
