#pragma once

#include "browse/export/ExportTable.h"

#include <QList>
#include <QString>

#include <functional>

// What an .xlsx sheet holds.
constexpr qsizetype kXlsxMaxRows = 1048576;
constexpr qsizetype kXlsxMaxColumns = 16384;
constexpr qsizetype kXlsxMaxCellChars = 32767;

// Makes a cell's text fit an .xlsx cell: a literal "_xHHHH_" gets its underscore escaped (it
// would read back as the character it names), a NUL or a lone surrogate goes as such an escape,
// and the text is cut where it would pass the cell limit. True when the text was changed; cut
// is set when characters were lost.
bool FitXlsxCell(QString& cell, bool* cut);

// Told the number of rows written so far, so that a progress bar can follow.
using XlsxRowsWritten = std::function<void(qint64 rowsWritten)>;
// Called during the long steps that write no rows, to let the window paint.
using XlsxKeepAlive = std::function<void()>;

// Writes the sheets as an .xlsx workbook to the file: cells with a number value as numbers
// (decimals as "0.00"), with a date value as dates ("yyyy-mm-dd hh:mm:ss"), every other
// non-empty cell as text (number format "@"), never as a formula or a number. The sheets must fit: names as Excel takes them,
// at most kXlsxMaxRows rows of kXlsxMaxColumns cells, texts made to fit by FitXlsxCell.
// The file is read back afterwards: the library does not notice a failed write to its temporary
// files (a full disk), which would leave a sheet cut short. False with the reason in error.
bool WriteXlsxWorkbook(const QString& path, const QList<ExportSheet>& sheets, const XlsxRowsWritten& rowsWritten,
                       const XlsxKeepAlive& keepAlive, QString* error);
