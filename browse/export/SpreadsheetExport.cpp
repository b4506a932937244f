/*
 * Writes a table of shown texts as tab-separated text, .xls or .xlsx and puts the result in the
 * target's place. ExportToFile follows links to the real target, picks the format's limits, splits
 * the table into sheets that fit them, has the format's writer fill a scratch file and renames
 * that over the target. What had to be cut or left out is gathered in Losses during the split and
 * becomes the notes in the result. One Pacer goes through the split and the writing to keep the
 * caller's callbacks going.
 */
#include "browse/export/SpreadsheetExport.h"

#include "browse/export/XlsWriter.h"
#include "browse/export/XlsxWriter.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kPaceMs = 30;
constexpr qsizetype kTextFlushBytes = 1 << 20;

// Calls the progress and the keep-responsive callbacks, not more often than every kPaceMs.
class Pacer {
public:
    // Both callbacks are kept by reference and must outlive the pacer. Either may be empty and is
    // then skipped.
    Pacer(const ExportProgress& progress, const ExportKeepResponsive& keepResponsive)
        : m_progress(progress)
        , m_keepResponsive(keepResponsive)
    {
        m_timer.start();
    }

    void SetTotal(qint64 total) { m_total = total; }

    // Calls out at once, whatever the timer says, so that the first and last reports are not lost
    // to the pace. Rows is the paced way in.
    void Report(qint64 done)
    {
        if (m_progress)
            m_progress(std::min(done, m_total), m_total);
        Alive();
    }

    void Rows(qint64 done)
    {
        if (m_timer.elapsed() >= kPaceMs)
            Report(done);
    }

    // For the steps that write no rows.
    void Pulse()
    {
        if (m_timer.elapsed() >= kPaceMs)
            Alive();
    }

    void Alive()
    {
        if (m_keepResponsive)
            m_keepResponsive();
        // Restarted after the callback, so the time it takes does not count towards the next
        // pause.
        m_timer.restart();
    }

private:
    const ExportProgress& m_progress;
    const ExportKeepResponsive& m_keepResponsive;
    qint64 m_total = 0;
    QElapsedTimer m_timer;
};

// "32,767": the notes are English texts.
QString Thousands(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

// What the written file lacks, gathered while the sheets are prepared.
struct Losses {
    qint64 cutCells = 0;
    qsizetype firstCutRow = -1; // -1: the caption row
    qsizetype firstCutColumn = 0;
    // The most left out of any one row, not a sum over the rows.
    qsizetype columnsLeftOut = 0;
    qsizetype maxColumns = 0;

    QStringList Notes(const QStringList& captions) const
    {
        QStringList notes;
        if (cutCells > 0) {
            // value() gives an empty text when a row is longer than the captions, and the note
            // then names the column by its number alone.
            const QString caption = captions.value(firstCutColumn);
            const QString column = caption.isEmpty()
                ? QStringLiteral("column %1").arg(firstCutColumn + 1)
                : QStringLiteral("column %1 (\"%2\")").arg(firstCutColumn + 1).arg(caption);
            const QString where = firstCutRow < 0 ? QStringLiteral("the caption row")
                                                  : QStringLiteral("row %1").arg(firstCutRow + 1);
            notes << QStringLiteral("%1 cell(s) longer than %2 characters were cut to that length; the first in %3, %4.")
                         .arg(cutCells)
                         .arg(Thousands(kExportMaxCellChars))
                         .arg(where, column);
        }
        if (columnsLeftOut > 0)
            notes << QStringLiteral("%1 column(s) beyond the %2 a sheet holds were left out.")
                         .arg(columnsLeftOut)
                         .arg(Thousands(maxColumns));
        return notes;
    }
};

// How a format holds the table: rows and columns a sheet takes, and how a cell's text is made
// to fit (true when the text was changed; cut set when characters were lost).
struct FormatRules {
    qsizetype rowsPerSheet = 0; // 0: no limit
    qsizetype maxColumns = 0;   // 0: no limit
    bool (*fitCell)(QString& cell, bool* cut) = nullptr;
};

bool CutToCellLimit(QString& cell, bool* cut)
{
    const bool changed = CutToLength(cell, kExportMaxCellChars);
    *cut = *cut || changed;
    return changed;
}

// A sheet name Excel accepts: none of []:*?/\ or control characters, no apostrophe at either
// end, 1 to 31 characters, not the reserved "History".
QString SheetBaseName(const QString& name)
{
    // Drops the characters that are not allowed and keeps the rest: "[Q1] a/b" becomes "Q1 ab".
    // The length is left to SheetName, which knows how much room the suffix needs.
    QString base;
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && !QStringLiteral("[]:*?/\\").contains(c))
            base += c;
    }
    base = base.trimmed();
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    // Trimmed again because a removed apostrophe may have had a space next to it.
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    if (base.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        base += u'_';
    return base;
}

QString SheetName(const QString& base, qsizetype index)
{
    const QString suffix = index == 0 ? QString() : QStringLiteral(" (%1)").arg(index + 1);
    // The base makes room for the suffix, so a long name loses its own end and not the sheet's
    // number: " (2)" takes four characters from it.
    QString name = base.left(kXlsMaxSheetNameChars - suffix.size());
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    // The cut can bring a space or an apostrophe to the end that was inside the name before.
    while (name.endsWith(u'\'') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Sheet");
    return name + suffix;
}

// Returns the row fitted to the format and leaves the table's own row as it was. rowIndex is the
// row's place in the whole table, not in its sheet, and -1 for the captions.
QStringList FitRow(const QStringList& row, qsizetype rowIndex, const FormatRules& rules, Losses& losses)
{
    QStringList fitted = row;
    // Columns go first, so that a long cell in a column left out is not also counted as cut.
    if (rules.maxColumns > 0 && fitted.size() > rules.maxColumns) {
        losses.columnsLeftOut = std::max(losses.columnsLeftOut, fitted.size() - rules.maxColumns);
        losses.maxColumns = rules.maxColumns;
        fitted.resize(rules.maxColumns);
    }
    if (!rules.fitCell)
        return fitted;
    for (qsizetype c = 0; c < fitted.size(); ++c) {
        QString cell = fitted.at(c);
        bool cut = false;
        if (!rules.fitCell(cell, &cut))
            continue;
        // Written back only when changed: an untouched row goes on sharing its data with the
        // table's instead of becoming a copy.
        fitted[c] = cell;
        // Counts each cut cell but keeps the place of the first one alone.
        if (cut && losses.cutCells++ == 0) {
            losses.firstCutRow = rowIndex;
            losses.firstCutColumn = c;
        }
    }
    return fitted;
}

// The table split into sheets of the format's size, each starting with the captions.
QList<ExportSheet> SplitIntoSheets(const ExportTable& table, const FormatRules& rules, Losses& losses,
                                   const std::function<void()>& pulse)
{
    // Fitted once for all sheets, so a cut caption counts once however often it is repeated.
    const QStringList captions = FitRow(table.captions, -1, rules, losses);
    const qsizetype captionRows = table.captions.isEmpty() ? 0 : 1;
    // At least one data row per sheet, or a limit of 1 used up by the captions would keep the loop
    // from moving on. A limit of 65,536 with captions leaves 65,535, so 70,000 rows make two
    // sheets, the second with 4,465 of them.
    const qsizetype dataRows =
        rules.rowsPerSheet > 0 ? std::max<qsizetype>(1, rules.rowsPerSheet - captionRows) : table.rows.size();
    const QString base = SheetBaseName(table.sheetName);
    QList<ExportSheet> sheets;
    qsizetype next = 0;
    // Runs at least once, so a table without rows still gives a sheet with its captions.
    do {
        ExportSheet sheet;
        sheet.name = SheetName(base, sheets.size());
        const qsizetype count = std::min(dataRows, table.rows.size() - next);
        sheet.rows.reserve(captionRows + count);
        if (captionRows)
            sheet.rows.append(captions);
        if (!table.values.isEmpty()) {
            sheet.values.reserve(captionRows + count);
            // An empty list stands beside the captions; without it each value would belong to the
            // row above its own.
            if (captionRows)
                sheet.values.append(QList<ExportValue>());
            for (qsizetype r = next; r < next + count; ++r)
                sheet.values.append(table.values.value(r));
        }
        for (qsizetype r = next; r < next + count; ++r) {
            sheet.rows.append(FitRow(table.rows.at(r), r, rules, losses));
            if (r % 4096 == 4095)
                pulse();
        }
        next += count;
        sheets.append(std::move(sheet));
    } while (next < table.rows.size());
    return sheets;
}

qint64 RowCount(const QList<ExportSheet>& sheets)
{
    qint64 rows = 0;
    for (const ExportSheet& sheet : sheets)
        rows += sheet.rows.size();
    return rows;
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// flush hands Qt's buffer to the system and fsync sends it on to the disk, in that order. Both
// come before the rename, or a crash could leave the target's name on a file without its content.
bool SyncToDisk(QFile& file, QString* error)
{
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        *error = file.error() != QFileDevice::NoError ? file.errorString() : SystemReason(errno);
        return false;
    }
    return true;
}

// A write cut short (a full disk) is tried again for the rest: that attempt says why.
bool WriteWhole(QFile& file, const QByteArray& bytes, QString* error)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as a failure too, or the loop would not end.
        if (written <= 0) {
            *error = file.errorString();
            return false;
        }
        done += written;
    }
    return true;
}

// Cells quoted the way spreadsheet programs read tab-separated text: a cell holding the
// separator, a line break or a quote goes in quotes, its quotes doubled.
void AppendTextCell(QByteArray& out, const QString& cell)
{
    // A cell reading 5" disk is written as "5"" disk". Commas need no quotes, since the separator
    // is a tab.
    const bool quote = std::any_of(cell.cbegin(), cell.cend(), [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || c == u'"';
    });
    if (!quote) {
        out += cell.toUtf8();
        return;
    }
    out += '"';
    out += QString(cell).replace(u'"', QLatin1String("\"\"")).toUtf8();
    out += '"';
}

bool WriteText(QFile& file, const QList<ExportSheet>& sheets, Pacer& pacer, QString* error)
{
    QByteArray out;
    out.reserve(kTextFlushBytes + 4096);
    qint64 rows = 0;
    for (const ExportSheet& sheet : sheets) {
        for (const QStringList& row : sheet.rows) {
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (c > 0)
                    out += '\t';
                AppendTextCell(out, row.at(c));
            }
            out += '\n';
            if (out.size() >= kTextFlushBytes) {
                if (!WriteWhole(file, out, error))
                    return false;
                // Keeps the reserved memory for the next round, which clear() would give back.
                out.resize(0);
            }
            pacer.Rows(++rows);
        }
    }
    return WriteWhole(file, out, error) && SyncToDisk(file, error);
}

bool WriteXls(QFile& file, const QList<ExportSheet>& sheets, Pacer& pacer, QString* error)
{
    return WriteXlsWorkbook(file, sheets, [&pacer](qint64 rows) { pacer.Rows(rows); }, error)
        && SyncToDisk(file, error);
}

// The file an export replaces: a link counts as the file it points to.
struct Target {
    QString path;
    QString error;
};

Target ResolveTarget(const QString& path)
{
    Target target;
    if (path.isEmpty()) {
        target.error = QStringLiteral("No file name was given for the export.");
        return target;
    }
    QString resolved = QFileInfo(path).absoluteFilePath();
    // Links are followed one at a time to their end, so the rename replaces the file and leaves
    // the links standing. A link to a name that does not exist yet gives that name, and the limit
    // of 40 ends a circle of links.
    for (int links = 0; QFileInfo(resolved).isSymLink(); ++links) {
        if (links == 40) {
            target.error = QStringLiteral("Cannot export to \"%1\": too many links.").arg(path);
            return target;
        }
        resolved = QFileInfo(resolved).symLinkTarget();
    }
    const QFileInfo info(resolved);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        target.error = QStringLiteral("Cannot export to \"%1\": the folder \"%2\" does not exist.").arg(path, folder);
        return target;
    }
    if (info.isDir()) {
        target.error = QStringLiteral("Cannot export to \"%1\": it is a folder.").arg(path);
        return target;
    }
    // Renaming over a device or a pipe would take it away; only files are replaced.
    if (info.exists() && !info.isFile()) {
        target.error = QStringLiteral("Cannot export to \"%1\": it is not a regular file.").arg(path);
        return target;
    }
    target.path = resolved;
    return target;
}

// The replaced file keeps its permissions; a new one gets the user's usual ones.
void GiveModeOf(const QString& target, const QString& scratch)
{
    // Needs the old file still in place, so it has to run before the rename. The mask keeps the
    // permission bits and drops the file type.
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) == 0)
        ::chmod(QFile::encodeName(scratch).constData(), old.st_mode & 07777);
    else
        GiveUserFileMode(scratch);
}

} // namespace

ExportFormat ExportFormatForPath(const QString& path)
{
    // Only the part after the last dot counts: "a.XLS" is a workbook, "a.xls.txt" a text file.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (extension == QLatin1String("xls"))
        return ExportFormat::Xls;
    return ExportFormat::Text;
}

ExportResult ExportToFile(const QString& path, const ExportTable& table, const ExportProgress& progress,
                          const ExportKeepResponsive& keepResponsive, const ExportLimits& limits)
{
    ExportResult result;
    const Target target = ResolveTarget(path);
    if (!target.error.isEmpty()) {
        result.error = target.error;
        return result;
    }

    // The name chosen decides the format, also when it is a link to a file named otherwise.
    const ExportFormat format = ExportFormatForPath(path);
    FormatRules rules;
    switch (format) {
    case ExportFormat::Xlsx:
        rules = {kXlsxMaxRows, kXlsxMaxColumns, FitXlsxCell};
        break;
    case ExportFormat::Xls:
        rules = {kXlsMaxRows, kXlsMaxColumns, CutToCellLimit};
        break;
    // The empty rules stay as they are: one sheet without limits, its cells written whole.
    case ExportFormat::Text:
        break;
    }
    if (format != ExportFormat::Text && limits.rowsPerSheet > 0)
        rules.rowsPerSheet = std::min(rules.rowsPerSheet, limits.rowsPerSheet);

    Pacer pacer(progress, keepResponsive);
    Losses losses;
    // The sheets are all made in memory before a file is created, which also gives the total that
    // progress is measured against.
    const QList<ExportSheet> sheets = SplitIntoSheets(table, rules, losses, [&pacer] { pacer.Pulse(); });
    const qint64 total = RowCount(sheets);
    pacer.SetTotal(total);
    pacer.Report(0);

    // Lies in the target's own folder because a rename cannot move a file to another file system.
    const QString scratch = FreeScratchPath(QFileInfo(target.path).absolutePath(), QStringLiteral(".part"));
    QFile file(scratch);
    // Created new, never through something that appeared at the name meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    QString error;
    bool written = false;
    switch (format) {
    case ExportFormat::Text:
        written = WriteText(file, sheets, pacer, &error);
        break;
    case ExportFormat::Xls:
        written = WriteXls(file, sheets, pacer, &error);
        break;
    case ExportFormat::Xlsx:
        // This writer takes a path and not the open file, so the handle is given up first. The
        // empty file stays and holds the name.
        file.close();
        written = WriteXlsxWorkbook(
            scratch, sheets, [&pacer](qint64 rows) { pacer.Rows(rows); }, [&pacer] { pacer.Pulse(); }, &error);
        break;
    }
    file.close();
    if (written) {
        GiveModeOf(target.path, scratch);
        // Replaces the target in one step: another program opening it gets the old file or the new
        // one, not a part of either.
        if (::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target.path).constData()) != 0) {
            error = SystemReason(errno);
            written = false;
        }
    }
    if (!written) {
        QFile::remove(scratch);
        result.error = QStringLiteral("Cannot write \"%1\": %2").arg(path, error);
        return result;
    }
    pacer.Report(total);
    result.ok = true;
    result.lost = losses.Notes(table.captions);
    return result;
}
