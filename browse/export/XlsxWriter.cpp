/*
 * Writes export sheets to an .xlsx file through libxlsxwriter, then reads the result back with
 * libzip to see that it is complete. WriteXlsxWorkbook writes row by row, counts the cells of each
 * sheet, closes the workbook on a second thread and hands the counts to CheckWrittenWorkbook,
 * which compares them with the cells found in the archive. FitXlsxCell is a separate step that
 * cuts and escapes one text in place. The writer does not call it, so texts must have been through
 * it beforehand.
 */
#include "browse/export/XlsxWriter.h"

#include <QByteArrayMatcher>
#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

// The built-in number formats "@" (a cell the user edits later stays text) and "0.00".
constexpr int kTextNumberFormat = 49;
constexpr int kDecimalNumberFormat = 2;
// Dates in one form every locale reads alike; the user can pick another in the spreadsheet.
constexpr const char* kDateNumberFormat = "yyyy-mm-dd hh:mm:ss";
// The longest the closing loop waits between two keepAlive calls.
constexpr std::chrono::milliseconds kAlivePause(30);
constexpr qsizetype kReadChunk = 1 << 16;

// Returns false whatever the input, so a caller can report and leave in one statement; error may
// be null.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the seven characters from at have the form _xHHHH_, which a spreadsheet reads as one
// escaped character. With "_x0041_" and at 0, the last index looked at is 6, so a shorter rest is
// refused before any character is read.
bool LooksEscaped(const QString& text, qsizetype at)
{
    if (at + 6 >= text.size() || text.at(at) != u'_' || (text.at(at + 1) != u'x' && text.at(at + 1) != u'X')
        || text.at(at + 6) != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text.at(i)))
            return false;
    }
    return true;
}

// A high surrogate needs a low one right after it and a low one needs a high one right before it;
// at either end of the text the partner is missing.
bool IsLoneSurrogate(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate())
        return at + 1 >= text.size() || !text.at(at + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return at == 0 || !text.at(at - 1).isHighSurrogate();
    return false;
}

// NUL cannot pass the library's C strings, a lone surrogate cannot be UTF-8; the library escapes
// the other control characters itself.
bool NeedsEscape(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    return c == u'\0' || (c == u'_' && LooksEscaped(text, at)) || (c.isSurrogate() && IsLoneSurrogate(text, at));
}

// Characters as the library counts them: a surrogate pair is one.
qsizetype CodePoints(QStringView text)
{
    // Starts from the UTF-16 units and takes one off for each pair: "a" followed by one emoji is 3
    // units and counts as 2.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            --count;
    }
    return count;
}

// The root element's name of an XML part, from its first bytes.
QByteArray RootElement(const QByteArray& start)
{
    // Skips the XML declaration, comments and a doctype, which start with "<?" or "<!", and stops
    // at the first real tag. The result is empty when the given bytes hold no such tag, which the
    // caller treats as a broken part.
    qsizetype at = 0;
    for (;;) {
        at = start.indexOf('<', at);
        if (at < 0 || at + 1 >= start.size())
            return QByteArray();
        if (start.at(at + 1) != '?' && start.at(at + 1) != '!')
            break;
        ++at;
    }
    qsizetype end = at + 1;
    while (end < start.size() && !QByteArrayView(" \t\r\n/>").contains(start.at(end)))
        ++end;
    return start.mid(at + 1, end - at - 1);
}

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Reads every part of the written file: each must inflate with a matching checksum and end with
// its root element's closing tag, and each sheet must hold the cells written to it.
bool CheckWrittenWorkbook(const QString& path, const std::vector<qint64>& cellsPerSheet,
                          const XlsxKeepAlive& keepAlive, QString* error)
{
    const QString incomplete = QStringLiteral("The written workbook is incomplete (%1); the disk may be full.");
    int code = 0;
    const std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        return Fail(error, incomplete.arg(QStringLiteral("not a readable archive")));

    // Cell texts cannot imitate this pattern, because a "<" in XML character data has to be
    // escaped.
    const QByteArrayMatcher cellStart(QByteArrayLiteral("<c r=\""));
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // -1 stands for a sheet part not met yet, so a missing part fails the comparison at the end
    // even when its sheet has no cells.
    std::vector<qint64> cellsFound(cellsPerSheet.size(), -1);
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (zip_int64_t e = 0; e < entries; ++e) {
        const auto index = static_cast<zip_uint64_t>(e);
        const QByteArray name = zip_get_name(archive.get(), index, 0);
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        int sheet = -1;
        if (name.startsWith("xl/worksheets/sheet")) {
            bool numbered = false;
            // The prefix is 19 characters and ".xml" is 4: "xl/worksheets/sheet12.xml" leaves
            // "12", which becomes index 11.
            sheet = name.mid(19, name.size() - 19 - 4).toInt(&numbered) - 1;
            if (!numbered || sheet < 0 || sheet >= int(cellsPerSheet.size()))
                sheet = -1;
        }
        const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), index, 0));
        if (!file)
            return Fail(error, incomplete.arg(QString::fromUtf8(name)));
        QByteArray start;
        QByteArray tail;
        QByteArray carry;
        qint64 cells = 0;
        for (;;) {
            // Reading has to go on to the end of the part, since libzip can compare the checksum
            // only then; a mismatch arrives as a negative result.
            const zip_int64_t read = zip_fread(file.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (read < 0)
                return Fail(error, incomplete.arg(QString::fromUtf8(name)));
            if (read == 0)
                break;
            const QByteArrayView data(buffer.constData(), qsizetype(read));
            if (start.isEmpty())
                start = data.first(std::min<qsizetype>(data.size(), 512)).toByteArray();
            if (sheet >= 0) {
                // A cell's start may straddle two chunks: the few bytes before the cut go along.
                QByteArray scanned = carry;
                scanned.append(data);
                for (qsizetype at = cellStart.indexIn(scanned); at >= 0; at = cellStart.indexIn(scanned, at + 1))
                    ++cells;
                // One byte less than the pattern, so the carried bytes can complete a match in the
                // next chunk but never hold a whole one, and no cell is counted twice.
                carry = scanned.right(cellStart.pattern().size() - 1);
            }
            tail.append(data);
            // Keeps the end of the part across chunks, so a closing tag split between two reads is
            // still seen whole.
            tail = tail.right(64);
            if (keepAlive)
                keepAlive();
        }
        const QByteArray root = RootElement(start);
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + '>'))
            return Fail(error, incomplete.arg(QString::fromUtf8(name)));
        if (sheet >= 0)
            cellsFound[std::size_t(sheet)] = cells;
    }
    for (std::size_t s = 0; s < cellsPerSheet.size(); ++s) {
        if (cellsFound[s] != cellsPerSheet[s])
            return Fail(error, incomplete.arg(QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1)));
    }
    return true;
}

} // namespace

// Returns whether the text changed, by cutting or by escaping. cut is only ever set, never
// cleared, so one flag can gather the result over many cells; the caller initialises it. Apply
// this once per text: a second pass would take its own "_x0000_" for literal text and escape the
// underscore again.
bool FitXlsxCell(QString& cell, bool* cut)
{
    const bool changed = CutToLength(cell, kXlsxMaxCellChars);
    *cut = *cut || changed;
    qsizetype first = 0;
    while (first < cell.size() && !NeedsEscape(cell, first))
        ++first;
    if (first == cell.size())
        return changed;
    // The library checks its limit on the escaped text: cut there when escapes make it longer.
    QString escaped = cell.left(first);
    qsizetype characters = CodePoints(escaped);
    for (qsizetype i = first; i < cell.size(); ++i) {
        QString piece;
        // Each escape is seven characters long: NUL becomes "_x0000_", and the underscore of a
        // literal "_x0041_" becomes "_x005F_", giving "_x005F_x0041_", so it is shown as typed.
        if (NeedsEscape(cell, i))
            piece = QStringLiteral("_x%1_").arg(QString::number(cell.at(i).unicode(), 16).toUpper().rightJustified(4, u'0'));
        else if (cell.at(i).isHighSurrogate())
            piece = cell.mid(i++, 2);
        else
            piece = cell.at(i);
        const qsizetype pieceCharacters = CodePoints(piece);
        // A piece goes in whole or not at all, so neither an escape nor a surrogate pair is split
        // at the limit. With six characters left, a seven-character escape ends the text.
        if (characters + pieceCharacters > kXlsxMaxCellChars) {
            *cut = true;
            break;
        }
        escaped += piece;
        characters += pieceCharacters;
    }
    cell = escaped;
    return true;
}

bool WriteXlsxWorkbook(const QString& path, const QList<ExportSheet>& sheets, const XlsxRowsWritten& rowsWritten,
                       const XlsxKeepAlive& keepAlive, QString* error)
{
    // Rows go to the library's temporary files as they are written, so a large table is not held
    // twice in memory; the cells are then inline texts.
    lxw_workbook_options options {};
    // In this mode the library lets go of a row once a later one is started, so cells have to be
    // written in rising row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new_opt(fileName.constData(), &options);
    if (!workbook)
        return Fail(error, QStringLiteral("The workbook could not be started."));
    lxw_format* textFormat = workbook_add_format(workbook);
    format_set_num_format_index(textFormat, kTextNumberFormat);
    lxw_format* decimalFormat = workbook_add_format(workbook);
    format_set_num_format_index(decimalFormat, kDecimalNumberFormat);
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, kDateNumberFormat);

    QString failure;
    std::vector<qint64> cellsPerSheet;
    qint64 rowsDone = 0;
    for (const ExportSheet& sheet : sheets) {
        const QByteArray name = sheet.name.toUtf8();
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.constData());
        // The library refuses a sheet name that is invalid or already used.
        if (!worksheet) {
            failure = QStringLiteral("The sheet \"%1\" could not be added.").arg(sheet.name);
            break;
        }
        qint64 cells = 0;
        for (qsizetype r = 0; r < sheet.rows.size() && failure.isEmpty(); ++r) {
            const QStringList& row = sheet.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const ExportValue value = sheet.Value(r, c);
                const auto at = static_cast<lxw_row_t>(r);
                const auto column = static_cast<lxw_col_t>(c);
                lxw_error written = LXW_NO_ERROR;
                if (value.kind != ExportValue::Kind::Text) {
                    // Plain numbers get no format of their own and show in the workbook's default
                    // one.
                    lxw_format* format = value.kind == ExportValue::Kind::Date  ? dateFormat
                        : value.kind == ExportValue::Kind::Decimal            ? decimalFormat
                                                                               : nullptr;
                    written = worksheet_write_number(worksheet, at, column, value.number, format);
                } else if (row.at(c).isEmpty()) {
                    // Skipped before the count below, since an empty text puts no cell into the
                    // sheet.
                    continue;
                } else {
                    const QByteArray text = row.at(c).toUtf8();
                    written = worksheet_write_string(worksheet, at, column, text.constData(), textFormat);
                }
                if (written != LXW_NO_ERROR) {
                    // The first failure ends this row, and the tests on failure then end the row
                    // and sheet loops.
                    failure = QString::fromUtf8(lxw_strerror(written));
                    break;
                }
                // Has to match the cells in the file exactly, because CheckWrittenWorkbook accepts
                // neither fewer nor more.
                ++cells;
            }
            if (rowsWritten)
                rowsWritten(++rowsDone);
        }
        cellsPerSheet.push_back(cells);
        if (!failure.isEmpty())
            break;
    }

    // Closing packs the sheets into the file, the longest step: it runs aside while the window
    // is kept alive. It also frees the workbook, so it runs after a failure too.
    std::future<lxw_error> closing = std::async(std::launch::async, [workbook] { return workbook_close(workbook); });
    // keepAlive runs on the calling thread while the other one owns the workbook, so nothing here
    // may touch the workbook or its formats from now on.
    while (closing.wait_for(kAlivePause) != std::future_status::ready) {
        if (keepAlive)
            keepAlive();
    }
    const lxw_error closed = closing.get();
    // An earlier failure is kept, as it is nearer the cause than an error from closing.
    if (failure.isEmpty() && closed != LXW_NO_ERROR)
        failure = QString::fromUtf8(lxw_strerror(closed));
    if (!failure.isEmpty())
        return Fail(error, failure);
    // Reached only when every write and the closing reported success, so cellsPerSheet has one
    // entry for each sheet, in the order of the parts' numbers.
    return CheckWrittenWorkbook(path, cellsPerSheet, keepAlive, error);
}
