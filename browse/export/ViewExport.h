#pragma once

#include "browse/ItemModel.h"
#include "browse/export/ExportTable.h"

#include <QByteArray>
#include <QList>

#include <optional>

class CardView;
class ItemView;
class ResearchView;
class SettingsStore;

// The text an exported cell holds for a column: the grid's display text, a mark column as
// "Yes" (in the user's language) or empty, ContentType as its number. Picture-only columns
// (TheImage) are never exported.
QString ExportCellText(const ItemModel& model, int tableRow, ItemColumn column);
// What a workbook takes that cell for: the size (two decimals), the times copied and the ID as
// numbers, the last use and a set reminder as dates; every other column as its text.
ExportValue ExportCellValue(const ItemModel& model, int tableRow, ItemColumn column);
// Days since 1899-12-30 in local time with the time of day as the fraction, as spreadsheets
// count dates; none before 1900-03-01, where they count a day that never was.
std::optional<double> SpreadsheetDate(ItemTime time);
bool IsExportedColumn(ItemColumn column);

// The table view as the user sees it: its visible columns in their shown order with their
// captions, and every record that passes the search and the column filters, in the shown sort
// order, groups expanded (group rows are not exported).
ExportTable TableViewExport(ResearchView& view);
// The card view: its captioned rows, one export row per card, newest first, search honoured.
ExportTable CardViewExport(CardView& view);
// Whichever of the two the view is.
ExportTable ItemViewExport(ItemView& view);

// The exported columns of a saved table view layout: its visible columns in their shown order,
// and its sorting (column -1 for the table's own order). Empty when the bytes are not a layout.
struct LayoutColumns {
    QList<ItemColumn> columns;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};
std::optional<LayoutColumns> ReadLayoutColumns(const QByteArray& layout);
// The table view's columns as built, in the table's own order.
LayoutColumns BuiltInLayoutColumns();

// Every item of the table with the table view's saved layout of the data folder (its columns,
// their order and its sorting; no search, no filters, no groups), or the built-in columns when
// there is no layout file or it does not read. LastUsed is written in the settings' pattern.
// Needs no widgets, so it runs without a display.
ExportTable StoredItemsExport(ItemTable& table, const QString& dataFolder, const SettingsStore& settings);
// The same on given columns.
ExportTable ItemTableExport(ItemTable& table, const LayoutColumns& layout, const QString& dateFormat,
                            const QString& timeFormat);
