#pragma once

// Reads an exported file back the way other programs do: .xlsx through openpyxl, .xls through
// xlrd, text through Python's csv reader (tab-separated), all under Debian's /usr/bin/python3.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ReadSheet {
    QString name;
    QList<QStringList> rows; // all rows, or with summary the first two and the last
    qint64 rowCount = 0;
    int nonTextCells = 0; // cells the reader took for numbers, formulas, dates ...
    // Beside rows, what the reader took each cell for: "s" text, "n" number, "d" date (its text
    // then "yyyy-MM-dd hh:mm:ss"), "" empty, "o" anything else.
    QList<QStringList> types;
};

struct ReadWorkbook {
    QList<ReadSheet> sheets;
    QString problem; // the reader's failure or warnings; empty when all went well
};

namespace export_read_back {

// openpyxl leaves the workbook's "_xHHHH_" character escapes as they are: decoded here as
// spreadsheet programs decode them.
inline const char* const kScript = R"PY(
import datetime, io, json, re, sys
path, kind, summary = sys.argv[1], sys.argv[2], sys.argv[3] == 'summary'
warnings = io.StringIO()
sheets = []
def add(name, rows, non_text, types=None):
    count = len(rows)
    types = types or []
    if summary and count > 3:
        rows = rows[:2] + rows[-1:]
        types = types[:2] + types[-1:]
    sheets.append({'name': name, 'rows': rows, 'rowCount': count, 'nonText': non_text, 'types': types})
def date_text(value):
    return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0).strftime('%Y-%m-%d %H:%M:%S')
if kind == 'xlsx':
    import openpyxl
    decode = lambda s: re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)
    book = openpyxl.load_workbook(open(path, 'rb'))  # whatever the file's name
    for sheet in book.worksheets:
        rows, non_text, types = [], 0, []
        for row in sheet.iter_rows():
            cells, kinds = [], []
            for cell in row:
                if cell.value is None:
                    cells.append('')
                    kinds.append('')
                    continue
                if cell.data_type != 's' or not isinstance(cell.value, str):
                    non_text += 1
                if isinstance(cell.value, datetime.datetime):
                    cells.append(date_text(cell.value))
                    kinds.append('d')
                    continue
                cells.append(decode(str(cell.value)))
                kinds.append('s' if isinstance(cell.value, str) else 'n' if isinstance(cell.value, (int, float)) else 'o')
            rows.append(cells)
            types.append(kinds)
        add(sheet.title, rows, non_text, types)
elif kind == 'xls':
    import xlrd
    book = xlrd.open_workbook(path, logfile=warnings)
    for sheet in book.sheets():
        rows, non_text, types = [], 0, []
        for r in range(sheet.nrows):
            cells, kinds = [], []
            for cell in sheet.row(r):
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    cells.append('')
                    kinds.append('')
                    continue
                if cell.ctype != xlrd.XL_CELL_TEXT:
                    non_text += 1
                if cell.ctype == xlrd.XL_CELL_DATE:
                    cells.append(date_text(xlrd.xldate_as_datetime(cell.value, book.datemode)))
                    kinds.append('d')
                    continue
                cells.append(str(cell.value))
                kinds.append('s' if cell.ctype == xlrd.XL_CELL_TEXT else 'n' if cell.ctype == xlrd.XL_CELL_NUMBER else 'o')
            rows.append(cells)
            types.append(kinds)
        add(sheet.name, rows, non_text, types)
else:
    import csv
    with open(path, newline='', encoding='utf-8') as f:
        add('', [row for row in csv.reader(f, delimiter='\t', quotechar='"', strict=True)], 0)
json.dump({'sheets': sheets, 'warnings': warnings.getvalue()}, sys.stdout)
)PY";

// Trailing empty cells and rows are not kept by every format: compare without them.
inline QStringList Trimmed(QStringList row)
{
    while (!row.isEmpty() && row.back().isEmpty())
        row.removeLast();
    return row;
}

inline QList<QStringList> Trimmed(const QList<QStringList>& rows)
{
    QList<QStringList> trimmed;
    for (const QStringList& row : rows)
        trimmed.append(Trimmed(row));
    while (!trimmed.isEmpty() && trimmed.back().isEmpty())
        trimmed.removeLast();
    return trimmed;
}

} // namespace export_read_back

// kind: "xlsx", "xls" or "txt".
inline ReadWorkbook ReadExport(const QString& path, const QString& kind, bool summary = false)
{
    ReadWorkbook book;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(export_read_back::kScript), path, kind,
                  summary ? QStringLiteral("summary") : QStringLiteral("all")});
    if (!python.waitForFinished(180000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        book.problem = QStringLiteral("reader failed: ") + QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    const QJsonObject answer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    book.problem = answer.value(QStringLiteral("warnings")).toString();
    for (const QJsonValue& sheetValue : answer.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject sheetObject = sheetValue.toObject();
        ReadSheet sheet;
        sheet.name = sheetObject.value(QStringLiteral("name")).toString();
        sheet.rowCount = sheetObject.value(QStringLiteral("rowCount")).toInteger();
        sheet.nonTextCells = sheetObject.value(QStringLiteral("nonText")).toInt();
        QList<QStringList> rows;
        for (const QJsonValue& rowValue : sheetObject.value(QStringLiteral("rows")).toArray()) {
            QStringList row;
            for (const QJsonValue& cell : rowValue.toArray())
                row.append(cell.toString());
            rows.append(row);
        }
        sheet.rows = export_read_back::Trimmed(rows);
        for (const QJsonValue& rowValue : sheetObject.value(QStringLiteral("types")).toArray()) {
            QStringList row;
            for (const QJsonValue& cell : rowValue.toArray())
                row.append(cell.toString());
            sheet.types.append(row);
        }
        book.sheets.append(sheet);
    }
    return book;
}
