#pragma once

#include "browse/export/ExportTable.h"

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// What an .xls sheet holds.
constexpr qsizetype kXlsMaxRows = 65536;
constexpr qsizetype kXlsMaxColumns = 256;
constexpr qsizetype kXlsMaxCellChars = 32767;
constexpr qsizetype kXlsMaxSheetNameChars = 31;

// Told the number of rows written so far as the writing goes on (0 while the texts are still
// being gathered), so that a progress bar can follow and the window can be kept responsive.
using XlsRowsWritten = std::function<void(qint64 rowsWritten)>;

// Writes the sheets as an .xls workbook (BIFF8 records in a compound file) to the device. A cell
// with a number or date value is a NUMBER cell (dates formatted "yyyy-mm-dd hh:mm:ss"); every
// other non-empty cell is a text cell, whatever it looks like ("=1+2" stays a text); empty text
// cells are left out. The sheets must fit the format: 1 to 31 characters of a unique name, at most
// kXlsMaxRows rows of at most kXlsMaxColumns cells of at most kXlsMaxCellChars characters each;
// cutting is the caller's. False with the reason in error when the sheets do not fit or the
// device fails.
bool WriteXlsWorkbook(QIODevice& device, const QList<ExportSheet>& sheets, const XlsRowsWritten& rowsWritten,
                      QString* error);
