#pragma once

#include "browse/ColumnFilters.h"
#include "browse/ItemModel.h"

#include <QByteArray>

#include <array>
#include <optional>

// The table view's layout as it is saved: per column, in ItemColumn order, where it is shown,
// how wide (0 for a hidden one: it comes back at the width it had) and whether it is hidden;
// then the sorting, the grouping and the column filters.
struct TableLayout {
    struct Column {
        int visual = 0;
        int width = 0;
        bool hidden = false;
    };
    std::array<Column, kItemColumnCount> columns{};
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::optional<ItemColumn> group;
    ColumnFilters filters;
    // The format the layout was read in; 1 from before every column could be resized (the
    // columns then fixed kept their designed width). Always written in the newest one.
    int version = 2;
};

QByteArray WriteTableLayout(const TableLayout& layout);
// Everything is read and checked: empty when the bytes are not a whole layout of this table
// (every shown place taken once, widths, sorting, grouping and filters that the view can take).
std::optional<TableLayout> ReadTableLayout(const QByteArray& bytes);
