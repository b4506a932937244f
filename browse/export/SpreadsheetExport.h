#pragma once

#include "browse/export/ExportTable.h"

#include <QString>
#include <QStringList>

#include <functional>

// The file formats an export writes, chosen by the file name.
enum class ExportFormat { Xlsx, Xls, Text };

// By the file's lower-cased extension: ".xlsx" and ".xls" give workbooks, anything else
// (".txt", ".csv", none) a text file.
ExportFormat ExportFormatForPath(const QString& path);

struct ExportResult {
    // The file was written (replacing any file of that name).
    bool ok = false;
    // Why the file was not written; the file that stood there is unchanged.
    QString error;
    // What the written file lacks: cells cut to the format's length, columns left out.
    QStringList lost;

    // Written, and every cell of the table written whole.
    bool Succeeded() const { return ok && lost.isEmpty(); }
};

// Told how many rows (counting each sheet's caption row) are written out of how many.
using ExportProgress = std::function<void(qint64 done, qint64 total)>;
// Called every few dozen milliseconds during the export, to let the window paint.
using ExportKeepResponsive = std::function<void()>;

// The rows a sheet holds, including its caption row; 0 keeps the format's own limit (.xls
// 65,536, .xlsx 1,048,576). A smaller limit lets the splitting be seen on small tables.
struct ExportLimits {
    qsizetype rowsPerSheet = 0;
};

// Longer cells are cut to this many characters in a workbook.
constexpr qsizetype kExportMaxCellChars = 32767;

// Writes the table to the file in the format its extension chooses. A workbook cell with a
// number or date value (ExportValue) is written as a number or a date cell; every other cell as
// text, never as a formula or a number, whatever it looks like. Rows beyond a sheet's limit go to further sheets, each
// starting with the captions again. In a text file cells are separated by tabs and rows end with
// a line feed (UTF-8, no byte-order mark); a cell holding a tab, a line break or a double quote
// is put in double quotes, its own quotes doubled, as spreadsheet programs read it.
// The file is written beside the target under a temporary name and renamed over the target only
// when complete; on failure the temporary file is removed and a file already at the path stays
// as it was. A path that is a link writes the file the link points to.
ExportResult ExportToFile(const QString& path, const ExportTable& table, const ExportProgress& progress = {},
                          const ExportKeepResponsive& keepResponsive = {}, const ExportLimits& limits = {});
