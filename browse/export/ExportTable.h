#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a workbook cell holds besides its shown text: a number or a point in time goes as such,
// so that a spreadsheet can sum and sort it; a text file writes the shown text whatever it is.
struct ExportValue {
    enum class Kind { Text, Number, Decimal, Date };
    Kind kind = Kind::Text;
    // Number and Decimal (shown with two decimals): the value. Date: days since 1899-12-30 in
    // local time, the time of day as the fraction, as spreadsheets count dates.
    double number = 0;
};

// What an export writes: the shown view's visible columns as captions and its rows as the texts
// the grid shows, column by column. A row may hold fewer cells than there are captions; the
// missing ones are empty.
struct ExportTable {
    // The first sheet's name; further sheets of a long table add " (2)", " (3)", ...
    QString sheetName;
    // The first row of every sheet.
    QStringList captions;
    QList<QStringList> rows;
    // Beside rows, row by row and cell by cell; a row or cell left out is text.
    QList<QList<ExportValue>> values = {};
};

// One sheet as it is written: its name and its rows, the captions first; values beside rows as
// in ExportTable (none for the caption row).
struct ExportSheet {
    QString name;
    QList<QStringList> rows;
    QList<QList<ExportValue>> values = {};

    // The value of a cell, text when none was given.
    ExportValue Value(qsizetype row, qsizetype column) const
    {
        if (row >= values.size() || column >= values.at(row).size())
            return {};
        return values.at(row).at(column);
    }
};

// Cuts a cell's text to at most limit UTF-16 units without splitting a surrogate pair. True when
// it cut.
inline bool CutToLength(QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    qsizetype keep = limit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return true;
}
