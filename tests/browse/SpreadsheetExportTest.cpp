/*
 * Writes tables with ExportToFile() and reads the files back, so the checks rest on what a reader
 * finds and not on what the writer reports. Expected() turns a table into the rows a reader should
 * return, and ReadExport() supplies the actual ones. The tests on ExportFormats run once for xlsx,
 * xls and text, with the file extension choosing the format. The text format often takes a branch
 * of its own, because it has neither sheets nor their limits. The plain tests cover the choice of
 * format, refused targets and the size limits of single formats.
 */
#include "browse/export/SpreadsheetExport.h"

#include "browse/ExportReadBack.h"
#include "support/FileBytes.h"
#include "support/FileModes.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <utility>

namespace {

// The first word fits into Latin-1 while the check mark and the last two characters do not, so the
// string cannot be stored with one byte per character.
const QString kGreeting = QStringLiteral("Grüße ✓ 日本");

// The result serves both as file extension and as the kind passed to ReadExport(), so the two
// cannot drift apart. Text leaves the switch and shares the final return.
QString FormatKind(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Xls:
        return QStringLiteral("xls");
    case ExportFormat::Text:
        break;
    }
    return QStringLiteral("txt");
}

// What a reader should find: the captions, then the rows, without trailing empty cells.
QList<QStringList> Expected(const QStringList& captions, const QList<QStringList>& rows)
{
    // Without captions no row is added for them, so an empty table gives an empty list and not one
    // empty row.
    QList<QStringList> all;
    if (!captions.isEmpty())
        all.append(captions);
    all.append(rows);
    // Trailing empty cells may be missing from a file, so the expected rows lose them too before
    // they are compared.
    return export_read_back::Trimmed(all);
}

QList<QStringList> Expected(const ExportTable& table)
{
    return Expected(table.captions, table.rows);
}

// Hidden and system entries are listed as well, so a temporary file left beside the target makes
// the comparison fail.
QStringList Folder(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A failed ASSERT leaves just this helper; the calling test goes on with its failure recorded. The
// file is closed, and so written out, when the function returns.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Holds no typed values, so its cells are all texts. That includes "=1+2", which a writer could
// mistake for a formula.
ExportTable SmallTable()
{
    ExportTable table;
    table.sheetName = QStringLiteral("Items");
    table.captions = {QStringLiteral("Caption"), QStringLiteral("Type")};
    table.rows = {{kGreeting, QStringLiteral("Text")}, {QStringLiteral("=1+2"), QStringLiteral("Link")}};
    return table;
}

// Cells that catch writers out: non-ASCII text, texts longer than a record in either encoding,
// formula and number look-alikes, empty cells and rows, separators and quotes, escapes, a
// surrogate pair, a row shorter than the captions.
ExportTable TrickyTable()
{
    ExportTable table;
    table.sheetName = QStringLiteral("Clipboard");
    table.captions = {QStringLiteral("Caption"), kGreeting, QStringLiteral("Type"), QString(),
                      QStringLiteral("Last")};
    QString latin;
    // Every character here fits into one byte, so at least 9000 characters make at least 9000
    // bytes, more than the 8224 an xls record holds.
    for (int i = 0; latin.size() < 9000; ++i)
        latin += QStringLiteral("line %1 é; ").arg(i);
    // These need two bytes each: 5003 characters make 10006 bytes, again past one record. The
    // ending shows that the tail was not lost.
    const QString wide = QString(5000, QChar(0x65E5)) + QStringLiteral("end");
    // "_x0041_" is how xlsx writes an escaped "A", so it reads back unchanged only if the writer
    // escapes its underscore. The empty row must keep its place, which the row after it makes
    // visible. That last row ends in two empty cells, which Expected() drops.
    table.rows = {
        {kGreeting, QStringLiteral("=SUM(A1:A2)"), QStringLiteral("+49 170"), QStringLiteral("-3"), QStringLiteral("@home")},
        {latin, wide, QString(), QStringLiteral("0123"), QStringLiteral("1e5")},
        {QStringLiteral("tab\there"), QStringLiteral("line\nbreak"), QStringLiteral("carriage\r\nreturn"),
         QStringLiteral("quote \"x\" in"), QStringLiteral("\"starts with a quote")},
        {QStringLiteral("_x0041_ and _X00e9_ literally"), QStringLiteral("emoji \U0001F600"),
         QStringLiteral("  spaces  "), QStringLiteral("'apostrophe"), QStringLiteral("TRUE")},
        {QStringLiteral("a short row")},
        {},
        {QString(), QString(), QStringLiteral("after an empty row"), QString(), QString()},
    };
    return table;
}

// Supplies a temporary folder of its own to a test, removed with its contents afterwards, and file
// names that match the format under test.
class ExportFormats : public testing::TestWithParam<ExportFormat> {
protected:
    QString Path(const QString& name) const { return m_folder.filePath(name + u'.' + FormatKind(GetParam())); }
    QString Kind() const { return FormatKind(GetParam()); }

    QTemporaryDir m_folder;
};

// Makes the format part of the test's name. Such names must be unique and hold only letters and
// digits, which the three kinds do.
std::string FormatName(const testing::TestParamInfo<ExportFormat>& info)
{
    return FormatKind(info.param).toStdString();
}

} // namespace

TEST(SpreadsheetExport, ChoosesTheFormatByTheLowerCasedExtension)
{
    struct Case {
        const char* name;
        ExportFormat format;
        // The first bytes of the written file. They show that the content follows the chosen
        // format, which the extension and the enum value alone would not.
        QByteArray start;
    };
    const Case cases[] = {
        {"export.xlsx", ExportFormat::Xlsx, QByteArray("PK\x03\x04")},
        {"EXPORT.XLSX", ExportFormat::Xlsx, QByteArray("PK\x03\x04")},
        {"old.xls.xlsx", ExportFormat::Xlsx, QByteArray("PK\x03\x04")},
        {"export.xls", ExportFormat::Xls, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")},
        {"Export.Xls", ExportFormat::Xls, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")},
        {"export.txt", ExportFormat::Text, QByteArray("Caption\tType\n")},
        {"export.csv", ExportFormat::Text, QByteArray("Caption\tType\n")},
        {"export", ExportFormat::Text, QByteArray("Caption\tType\n")},
        {"export.xlsx.txt", ExportFormat::Text, QByteArray("Caption\tType\n")},
    };
    QTemporaryDir folder;
    const ExportTable table = SmallTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // The last extension counts: "old.xls.xlsx" is xlsx and "export.xlsx.txt" is text. An
        // unknown or absent extension falls back to text as well.
        EXPECT_EQ(ExportFormatForPath(path), c.format);
        const ExportResult result = ExportToFile(path, table);
        ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();
        EXPECT_TRUE(FileBytes(path).startsWith(c.start));
        // Small workbooks lie in the compound file's mini stream, larger ones in its sectors.
        const ReadWorkbook book = ReadExport(path, FormatKind(c.format));
        EXPECT_EQ(book.problem, QString());
        ASSERT_EQ(book.sheets.size(), 1);
        EXPECT_EQ(book.sheets[0].rows, Expected(table));
    }
}

TEST_P(ExportFormats, CellsReadBackAsWrittenAndAsText)
{
    const ExportTable table = TrickyTable();
    const QString path = Path(QStringLiteral("tricky"));
    const ExportResult result = ExportToFile(path, table);
    // The two checks differ: ok says that a file was written, while Succeeded() also requires that
    // nothing was cut or left out. Here both must hold.
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.Succeeded()) << result.lost.join(u'\n').toStdString();

    const ReadWorkbook book = ReadExport(path, Kind());
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 1);
    if (GetParam() != ExportFormat::Text) {
        EXPECT_EQ(book.sheets[0].name, QStringLiteral("Clipboard"));
    }
    // Texts such as "0123", "1e5", "TRUE" and "=SUM(A1:A2)" must not have become numbers, truth
    // values or formulas.
    EXPECT_EQ(book.sheets[0].nonTextCells, 0);
    const QList<QStringList> expected = Expected(table);
    // The sizes must agree before the loop indexes both lists. Comparing row by row then names the
    // row that differs.
    ASSERT_EQ(book.sheets[0].rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        EXPECT_EQ(book.sheets[0].rows[r], expected[r]) << "row " << r;
}

// Sizes and counts go as numbers and times as dates, so a spreadsheet sums and sorts them; the
// text file keeps the shown texts. Serial 45658 is 2025-01-01.
TEST_P(ExportFormats, NumberAndDateValuesReadBackAsNumbersAndDates)
{
    using V = ExportValue::Kind;
    // The whole part counts days and the fraction is the time of day: 7:05:30 is 25530 seconds,
    // and 25530 / 86400 is about 0.2955.
    const double morning = 45658 + (7 * 3600 + 5 * 60 + 30) / 86400.0;
    ExportTable table;
    table.sheetName = QStringLiteral("Items");
    table.captions = {QStringLiteral("Caption"), QStringLiteral("Size (KB)"), QStringLiteral("Times Copied"),
                      QStringLiteral("Last Used"), QStringLiteral("ReminderDate")};
    // The shown dates stop at the minute and use two different styles. A cell that reads back with
    // its 30 seconds must therefore come from the value and not from parsing this text.
    table.rows = {
        {QStringLiteral("first"), QStringLiteral("1,234.50"), QStringLiteral("3"), QStringLiteral("1/1/2025 7:05 AM"),
         QString()},
        {QStringLiteral("12"), QStringLiteral("0.25"), QStringLiteral("0"), QStringLiteral("31/12/2024 23:59"),
         QStringLiteral("1/1/2025 12:00 PM")},
    };
    // Lies beside the rows, cell for cell, and an empty entry means that the text is used. The
    // first row has four entries for five columns, so a missing entry must count as text too. In
    // the second, 86340 seconds is 23:59 and .5 is noon.
    table.values = {
        {{}, {V::Decimal, 1234.5}, {V::Number, 3}, {V::Date, morning}},
        {{}, {V::Decimal, 0.25}, {V::Number, 0}, {V::Date, 45657 + 86340 / 86400.0}, {V::Date, 45658.5}},
    };
    const QString path = Path(QStringLiteral("values"));
    const ExportResult result = ExportToFile(path, table);
    ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();
    const ReadWorkbook book = ReadExport(path, Kind());
    ASSERT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 1);
    const ReadSheet& sheet = book.sheets[0];
    if (GetParam() == ExportFormat::Text) {
        EXPECT_EQ(sheet.rows, Expected(table)) << "a text file holds the shown texts";
        return;
    }
    ASSERT_EQ(sheet.rows.size(), 3);
    ASSERT_GE(sheet.types.size(), 3);
    EXPECT_EQ(sheet.rows[0], table.captions);
    EXPECT_EQ(sheet.types[0], QStringList(5, QStringLiteral("s")));
    // The fifth cell of this row is empty and a file may leave it out, so only the first four
    // types are compared.
    EXPECT_EQ(sheet.types[1].mid(0, 4), QStringList({"s", "n", "n", "d"}));
    EXPECT_EQ(sheet.types[2], QStringList({"s", "n", "n", "d", "d"})) << "a number-like text stays a text";
    EXPECT_EQ(sheet.rows[1][0], QStringLiteral("first"));
    EXPECT_EQ(sheet.rows[2][0], QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(sheet.rows[1][1].toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(sheet.rows[2][1].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(sheet.rows[1][2].toDouble(), 3);
    EXPECT_DOUBLE_EQ(sheet.rows[2][2].toDouble(), 0);
    EXPECT_EQ(sheet.rows[1][3], QStringLiteral("2025-01-01 07:05:30"));
    EXPECT_EQ(sheet.rows[2][3], QStringLiteral("2024-12-31 23:59:00"));
    EXPECT_EQ(sheet.rows[2][4], QStringLiteral("2025-01-01 12:00:00"));
    EXPECT_EQ(sheet.rows[1].size(), 4) << "an empty text cell stays empty";
    // Three in the first row, a size, a count and a date, and four in the second, which also has a
    // reminder date.
    EXPECT_EQ(sheet.nonTextCells, 7);
}

// The default table has no name, captions or rows. A workbook still needs one sheet with a name,
// so "Sheet" is used.
TEST_P(ExportFormats, EmptyTableGivesOneEmptySheet)
{
    const QString path = Path(QStringLiteral("empty"));
    const ExportResult result = ExportToFile(path, ExportTable());
    ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();
    const ReadWorkbook book = ReadExport(path, Kind());
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 1);
    EXPECT_TRUE(book.sheets[0].rows.isEmpty());
    if (GetParam() != ExportFormat::Text) {
        EXPECT_EQ(book.sheets[0].name, QStringLiteral("Sheet"));
    }
}

TEST_P(ExportFormats, CutsCellsLongerThan32767CharactersAndSaysSo)
{
    // Exactly at the limit, so this cell must come through whole and must not be counted as cut.
    const QString exact(32767, u'e');
    const QString longer = QString(40000, u'x');
    // The cut would fall between the two halves of a surrogate pair: the pair goes whole.
    const QString pairAtTheCut = QString(32766, u'a') + QStringLiteral("\U0001F600b");
    // The third text has 32766 letters, a pair of two units and a "b", 32769 units in total. A
    // plain cut at 32767 would keep half of the pair, so the cell ends at 32766.
    ExportTable table;
    table.sheetName = QStringLiteral("Long");
    table.captions = {QStringLiteral("Name"), QStringLiteral("Text")};
    table.rows = {{QStringLiteral("exact"), exact}, {QStringLiteral("longer"), longer}, {QStringLiteral("pair"), pairAtTheCut}};

    const QString path = Path(QStringLiteral("long"));
    const ExportResult result = ExportToFile(path, table);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const ReadWorkbook book = ReadExport(path, Kind());
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 1);

    if (GetParam() == ExportFormat::Text) {
        // A text file holds any length: nothing is cut.
        EXPECT_TRUE(result.Succeeded());
        EXPECT_EQ(book.sheets[0].rows, Expected(table));
        return;
    }
    // The file was written, yet the result does not count as a full success, because text was
    // lost.
    EXPECT_FALSE(result.Succeeded());
    // Both cut cells share one message that gives their number and the place of the first. Rows
    // are counted from 1 without the captions: "exact" is row 1 and "longer" is row 2.
    ASSERT_EQ(result.lost.size(), 1);
    EXPECT_TRUE(result.lost[0].contains(QStringLiteral("2 cell(s)"))) << result.lost[0].toStdString();
    EXPECT_TRUE(result.lost[0].contains(QStringLiteral("32,767"))) << result.lost[0].toStdString();
    EXPECT_TRUE(result.lost[0].contains(QStringLiteral("row 2, column 2 (\"Text\")"))) << result.lost[0].toStdString();
    EXPECT_EQ(book.sheets[0].rows,
              Expected(table.captions, {{QStringLiteral("exact"), exact},
                                        {QStringLiteral("longer"), longer.left(32767)},
                                        {QStringLiteral("pair"), pairAtTheCut.left(32766)}}));
}

TEST_P(ExportFormats, RowsBeyondTheLimitGoToFurtherSheetsWithTheCaptions)
{
    ExportTable table;
    // Without its four forbidden characters the name has 28 characters. Adding " (2)" would make
    // 32, one more than allowed, so the further sheets lose the "y" of "today".
    table.sheetName = QStringLiteral("Clip/board: [all] items of today");
    table.captions = {QStringLiteral("Caption"), QStringLiteral("Type")};
    // Seven rows at three to a sheet give sheets of 3, 3 and 1.
    for (int i = 1; i <= 7; ++i)
        table.rows.append({QStringLiteral("row %1").arg(i), QStringLiteral("Text")});

    const QString path = Path(QStringLiteral("split"));
    // Four rows a sheet: the captions and three rows.
    const ExportResult result = ExportToFile(path, table, {}, {}, ExportLimits {4});
    ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();
    const ReadWorkbook book = ReadExport(path, Kind());
    EXPECT_EQ(book.problem, QString());

    if (GetParam() == ExportFormat::Text) {
        ASSERT_EQ(book.sheets.size(), 1);
        EXPECT_EQ(book.sheets[0].rows, Expected(table));
        return;
    }
    // Excel's sheet names hold none of []:*?/\ and at most 31 characters, the number included.
    const QStringList names = {QStringLiteral("Clipboard all items of today"), QStringLiteral("Clipboard all items of toda (2)"),
                               QStringLiteral("Clipboard all items of toda (3)")};
    ASSERT_EQ(book.sheets.size(), 3);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(book.sheets[s].name, names[s]);
        // For the last sheet mid(6, 3) finds a single row, so the same expression serves the
        // shorter sheet.
        EXPECT_EQ(book.sheets[s].rows, Expected(table.captions, table.rows.mid(s * 3, 3))) << "sheet " << s;
    }
}

TEST_P(ExportFormats, ReportsProgressUpToTheEnd)
{
    ExportTable table = SmallTable();
    for (int i = 0; i < 8; ++i)
        table.rows.append({QStringLiteral("row %1").arg(i), QStringLiteral("Text")});
    QList<std::pair<qint64, qint64>> reports;
    int responsive = 0;
    // The small limit makes the workbooks split, so the repeated caption rows have to be part of
    // the total.
    const ExportResult result = ExportToFile(
        Path(QStringLiteral("progress")), table, [&reports](qint64 done, qint64 total) { reports.append({done, total}); },
        [&responsive] { ++responsive; }, ExportLimits {4});
    ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();

    // Ten rows, three to a sheet under the captions: four sheets, fourteen rows in all; a text
    // file has one caption row.
    const qint64 total = GetParam() == ExportFormat::Text ? 11 : 14;
    ASSERT_GE(reports.size(), 2);
    // The first report already carries the final total, so it must be worked out before the first
    // row is written.
    EXPECT_EQ(reports.front(), std::make_pair(qint64(0), total));
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    // Progress may stand still between two reports but must not go back, and the total must not
    // change on the way.
    for (qsizetype i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_EQ(reports[i].second, total);
    }
    // Just a lower bound, because how often the callback runs is up to the writer.
    EXPECT_GE(responsive, 2);
}

TEST_P(ExportFormats, ReplacesAnExistingFileKeepingItsMode)
{
    const QString path = Path(QStringLiteral("existing"));
    // The mode is set explicitly, so the result does not depend on the umask of the test run.
    MakeFileWithMode(path, 0640, "old content");
    const ExportTable table = SmallTable();
    const ExportResult result = ExportToFile(path, table);
    ASSERT_TRUE(result.Succeeded()) << result.error.toStdString();
    EXPECT_EQ(ModeOf(path), 0640);
    // The target must be the one entry left, with no temporary file beside it.
    EXPECT_EQ(Folder(m_folder.path()), QStringList {QFileInfo(path).fileName()});
    const ReadWorkbook book = ReadExport(path, Kind());
    ASSERT_EQ(book.sheets.size(), 1);
    EXPECT_EQ(book.sheets[0].rows, Expected(table));
}

TEST_P(ExportFormats, LeavesTheExistingFileWhenWritingFails)
{
    const QString path = Path(QStringLiteral("kept"));
    WriteFile(path, "old content");
    // Texts that do not compress, more than the file size limit below holds.
    ExportTable table;
    table.captions = {QStringLiteral("Caption")};
    // The fixed seed gives the same table in every run.
    QRandomGenerator random(18);
    // Each cell holds two random 64-bit numbers, 16 bytes of information. With 16000 cells that is
    // 256000 bytes even after perfect compression, well above the limit of 65536.
    for (int r = 0; r < 4000; ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row.append(QString::number(random.generate64(), 36) + QString::number(random.generate64(), 36));
        table.rows.append(row);
    }

    ExportResult result;
    {
        // The limit object lives just for the export and is gone before the checks, so reading
        // back and reporting run after its scope has ended.
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.set());
        result = ExportToFile(path, table);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
    // The reason is told: the system's own words, or what the check of the written file found.
    EXPECT_TRUE(result.error.contains(QStringLiteral("File too large")) || result.error.contains(QStringLiteral("incomplete")))
        << result.error.toStdString();
    // The old content must survive whole and no partial file may remain, so a failed export leaves
    // the folder as it was.
    EXPECT_EQ(FileBytes(path), QByteArray("old content"));
    EXPECT_EQ(Folder(m_folder.path()), QStringList {QFileInfo(path).fileName()});
}

TEST_P(ExportFormats, WritesTheFileALinkPointsTo)
{
    // The link's name chooses the format.
    const QString real = m_folder.filePath(QStringLiteral("real.data"));
    // The target's own name, "real.data", would mean text. Reading it back as the link's kind
    // therefore shows which of the two names was used.
    const QString link = Path(QStringLiteral("link"));
    WriteFile(real, "old content");
    ASSERT_TRUE(QFile::link(real, link));
    const ExportTable table = SmallTable();
    ASSERT_TRUE(ExportToFile(link, table).Succeeded());
    // Replacing the path itself would turn the link into an ordinary file and leave the old
    // content in the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    const ReadWorkbook book = ReadExport(real, Kind());
    ASSERT_EQ(book.sheets.size(), 1);
    EXPECT_EQ(book.sheets[0].rows, Expected(table));
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFormats,
                         testing::Values(ExportFormat::Xlsx, ExportFormat::Xls, ExportFormat::Text), FormatName);

TEST(SpreadsheetExport, RefusesTargetsItCannotReplace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.xlsx")));
    struct Case {
        const char* what;
        QString path;
        QString error;
    };
    // The four targets fail for different reasons, and each error must name its own. The first
    // also has to say which folder is missing.
    const Case cases[] = {
        {"a missing folder", folder.filePath(QStringLiteral("missing/export.xlsx")),
         QStringLiteral("the folder \"%1\" does not exist").arg(folder.filePath(QStringLiteral("missing")))},
        {"a folder", folder.filePath(QStringLiteral("taken.xlsx")), QStringLiteral("it is a folder")},
        {"a device", QStringLiteral("/dev/null"), QStringLiteral("not a regular file")},
        {"no name", QString(), QStringLiteral("No file name")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExportResult result = ExportToFile(c.path, SmallTable());
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
    }
    // A refusal must not create anything: the missing folder stays missing and no partial file
    // appears.
    EXPECT_EQ(Folder(folder.path()), QStringList {QStringLiteral("taken.xlsx")});
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
}

TEST(SpreadsheetExport, ColumnsBeyondASheetsWidthAreLeftOutAndSaidSo)
{
    struct Case {
        const char* name;
        int columns;
        int kept;
    };
    // An xls sheet has 256 columns and an xlsx sheet 16384, so 44 columns are left out in the
    // first case and 6 in the second.
    const Case cases[] = {{"wide.xls", 300, 256}, {"wide.xlsx", 16390, 16384}};
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTable table;
        for (int i = 0; i < c.columns; ++i)
            table.captions.append(QStringLiteral("c%1").arg(i));
        // The one row repeats the captions, so the same expected list shows that captions and rows
        // are cut at the same column.
        table.rows = {table.captions};
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        const ExportResult result = ExportToFile(path, table);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // The columns are reported in one message, and not once for the captions and again for the
        // row.
        ASSERT_EQ(result.lost.size(), 1);
        EXPECT_TRUE(result.lost[0].startsWith(QStringLiteral("%1 column(s)").arg(c.columns - c.kept)))
            << result.lost[0].toStdString();
        const ReadWorkbook book = ReadExport(path, FormatKind(ExportFormatForPath(path)));
        ASSERT_EQ(book.sheets.size(), 1);
        const QStringList kept = table.captions.mid(0, c.kept);
        EXPECT_EQ(book.sheets[0].rows, QList<QStringList>({kept, kept}));
    }
}

TEST(SpreadsheetExport, XlsSheetHoldsAtMost65536RowsWithTheCaptions)
{
    QTemporaryDir folder;
    ExportTable table;
    table.sheetName = QStringLiteral("Items");
    table.captions = {QStringLiteral("Caption")};
    // With the captions this makes 65537 rows, one more than a sheet holds. The first sheet takes
    // the captions and r1 to r65535, and r65536 goes to a second sheet under captions of its own.
    for (int i = 1; i <= 65536; ++i)
        table.rows.append({QStringLiteral("r%1").arg(i)});
    const QString path = folder.filePath(QStringLiteral("full.xls"));
    ASSERT_TRUE(ExportToFile(path, table).Succeeded());

    const ReadWorkbook book = ReadExport(path, QStringLiteral("xls"), true);
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 2);
    // The count covers the whole sheet, while the rows returned with the last argument set to true
    // are compared as just the first two and the last.
    EXPECT_EQ(book.sheets[0].rowCount, 65536);
    EXPECT_EQ(book.sheets[0].rows, QList<QStringList>({{QStringLiteral("Caption")}, {QStringLiteral("r1")}, {QStringLiteral("r65535")}}));
    EXPECT_EQ(book.sheets[1].name, QStringLiteral("Items (2)"));
    EXPECT_EQ(book.sheets[1].rows, QList<QStringList>({{QStringLiteral("Caption")}, {QStringLiteral("r65536")}}));
}

TEST(SpreadsheetExport, XlsxEscapesStayWithinTheCellLimit)
{
    // Every "_x0041_" is written with its underscore escaped, which makes the stored text longer
    // than the text: the cut falls where the stored text reaches the limit.
    QString escapes;
    // Stops at 4286 repeats, or 30002 characters. That fits the limit as plain text, but at 13
    // stored characters each the escaped form needs 55718, so the cut comes from the escapes
    // alone.
    while (escapes.size() < 30000)
        escapes += QStringLiteral("_x0041_");
    ExportTable table;
    // XML cannot hold a NUL character, so it has to be stored as an escape and turned back on
    // reading.
    const QString withNul = QStringLiteral("nul") + QChar(0) + QStringLiteral("inside");
    table.rows = {{escapes, withNul}};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("escapes.xlsx"));
    const ExportResult result = ExportToFile(path, table);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // One loss, for the long cell; the escaped NUL does not count as lost text.
    EXPECT_EQ(result.lost.size(), 1);
    const ReadWorkbook book = ReadExport(path, QStringLiteral("xlsx"));
    ASSERT_EQ(book.sheets.size(), 1);
    ASSERT_EQ(book.sheets[0].rows.size(), 1);
    ASSERT_EQ(book.sheets[0].rows[0].size(), 2);
    // The cut must not fall inside an escape, or the reader would find a fragment of one. 32760 +
    // 7 is exactly 32767, so the text read back has 2520 * 7 + 1 = 17641 characters and ends with
    // a whole underscore.
    const QString read = book.sheets[0].rows[0][0];
    EXPECT_TRUE(escapes.startsWith(read));
    // 32,767 characters hold 2,520 escaped "_x0041_" of 13 characters each (32,760), then the
    // next escaped underscore, "_x005F_".
    EXPECT_EQ(read.size(), 2520 * 7 + 1);
    EXPECT_EQ(book.sheets[0].rows[0][1], withNul);
}
