/*
 * Checks the xls writer mostly by round trip: sheets are written to a temporary file, read back
 * with the export reader and compared with what went in. The raw bytes are looked at only for what
 * the read-back does not show, namely which container parts the file header counts. The refusal
 * and progress tests write to a memory buffer instead, since they need just its size or the
 * numbers given to the callback. The tests share no state, and each makes its own folder or
 * buffer.
 */
#include "browse/export/XlsWriter.h"

#include "browse/ExportReadBack.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// A little-endian field of the compound file's header.
std::uint32_t HeaderField(const QByteArray& file, int offset)
{
    // Built from the highest byte down: the bytes 01 02 00 00 give 0, 0, 2 and then 0x0201. The
    // cast to an unsigned byte matters, as a plain char of 0x80 or more may be negative and would
    // spread its sign over the value.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(file.at(offset + i));
    return value;
}

// Offsets of two sector counts in the header. The tests ask only whether a count is zero, that is,
// whether the file has that part at all.
constexpr int kMiniFatSectorsField = 64;
constexpr int kDifatSectorsField = 72;

// A failure to open or write comes back as the problem text of a workbook without sheets, so the
// caller checks one field whichever step failed.
ReadWorkbook WriteAndRead(const QString& path, const QList<ExportSheet>& sheets)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {{}, QStringLiteral("cannot create ") + path};
    QString error;
    if (!WriteXlsWorkbook(file, sheets, {}, &error))
        return {{}, error};
    // Closed before reading, as bytes still in the QFile's buffer would be missing from the file
    // the reader opens by its path.
    file.close();
    return ReadExport(path, QStringLiteral("xls"));
}

// Texts of every length around a record's 8,224 bytes, Latin-1 and wide, so that their starts
// and the cuts between records fall on odd and even offsets; some repeated.
QList<QStringList> TextsAroundRecordLimits()
{
    QList<QStringList> rows;
    // The first cell grows by one character a row and so shifts where the next texts start. The
    // second has 8201 + 3i characters and first passes 8,224 at i = 8 with 8,225. The third takes
    // two bytes a character and reaches 8,224 bytes at i = 12, with 4,112 characters.
    for (int i = 0; i < 40; ++i) {
        const QChar latin(u'a' + i % 26);
        const QChar wide(0x4E00 + i);
        rows.append({QString(i + 1, latin), QString(8200 + i * 3, latin) + QStringLiteral("é"),
                     QString(4100 + i, wide), QStringLiteral("same text")});
    }
    rows.append({QString(kXlsMaxCellChars, QChar(0x3042)), QString(kXlsMaxCellChars, u'z')});
    return rows;
}

} // namespace

TEST(XlsWriter, TextsSpanContinueRecordsReadBackWhole)
{
    QTemporaryDir folder;
    const QList<QStringList> rows = TextsAroundRecordLimits();
    const ReadWorkbook book = WriteAndRead(folder.filePath(QStringLiteral("long.xls")), {{QStringLiteral("Long"), rows}});
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), 1);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("Long"));
    EXPECT_EQ(book.sheets[0].nonTextCells, 0);
    ASSERT_EQ(book.sheets[0].rows.size(), rows.size());
    // Comparing inside EXPECT_TRUE keeps a failure down to the row number, where EXPECT_EQ would
    // print texts of thousands of characters.
    for (qsizetype r = 0; r < rows.size(); ++r)
        EXPECT_TRUE(book.sheets[0].rows[r] == rows[r]) << "row " << r;
}

TEST(XlsWriter, SmallAndLargeWorkbooksUseTheRightContainerParts)
{
    struct Case {
        const char* what;
        QList<QStringList> rows;
        bool miniStream;
        bool difat;
    };
    // Over 7 MB the allocation table needs more than the 109 sectors the header lists.
    QList<QStringList> large;
    // 280 texts of over 30,000 characters make at least 8.4 million bytes, while 109 table sectors
    // of 128 entries cover 109 x 128 x 512 = 7,143,424. The leading number keeps the texts
    // different, since the letters repeat after 26 rows and equal texts could be stored once.
    for (int i = 0; i < 280; ++i)
        large.append({QString::number(i) + QString(30000, QChar(u'A' + i % 26))});
    // The middle case has to land between two limits: too large for the mini stream, too small for
    // the extra sector list. The case names also become file names, so they must differ and hold
    // no slash.
    const Case cases[] = {
        {"one short cell", {{QStringLiteral("x")}}, true, false},
        {"a few hundred cells", QList<QStringList>(300, {QStringLiteral("cell text")}), false, false},
        {"over 7 MB", large, false, true},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(QString::fromLatin1(c.what) + QStringLiteral(".xls"));
        const ReadWorkbook book = WriteAndRead(path, {{QStringLiteral("Sheet"), c.rows}});
        EXPECT_EQ(book.problem, QString());
        ASSERT_EQ(book.sheets.size(), 1);
        EXPECT_TRUE(book.sheets[0].rows == c.rows);
        const QByteArray bytes = FileBytes(path);
        // Stops on a file without a full header, because HeaderField reads as far as byte 75.
        ASSERT_GE(bytes.size(), 512);
        EXPECT_EQ(bytes.size() % 512, 0);
        EXPECT_EQ(HeaderField(bytes, kMiniFatSectorsField) != 0, c.miniStream);
        EXPECT_EQ(HeaderField(bytes, kDifatSectorsField) != 0, c.difat);
    }
}

TEST(XlsWriter, SeveralSheetsKeepTheirNamesAndRows)
{
    // The rows hold gaps on purpose: an empty first cell, a sheet without rows, a row without
    // cells and an empty cell between two filled ones.
    const QList<ExportSheet> sheets = {
        {QStringLiteral("First"), {{QStringLiteral("a1"), QStringLiteral("b1")}, {QStringLiteral("a2")}}},
        {QStringLiteral("Zweite Übersicht"), {{QString(), QStringLiteral("only b")}}},
        {QStringLiteral("日本"), {}},
        {QStringLiteral("Last"), {{QStringLiteral("a1")}, {}, {QStringLiteral("a3"), QString(), QStringLiteral("c3")}}},
    };
    QTemporaryDir folder;
    const ReadWorkbook book = WriteAndRead(folder.filePath(QStringLiteral("sheets.xls")), sheets);
    EXPECT_EQ(book.problem, QString());
    ASSERT_EQ(book.sheets.size(), sheets.size());
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        EXPECT_EQ(book.sheets[s].name, sheets[s].name);
        EXPECT_TRUE(book.sheets[s].rows == export_read_back::Trimmed(sheets[s].rows)) << "sheet " << s;
    }
}

TEST(XlsWriter, RefusesSheetsThatDoNotFitAndWritesNothing)
{
    const QStringList wideRow(kXlsMaxColumns + 1, QStringLiteral("x"));
    struct Case {
        const char* what;
        QList<ExportSheet> sheets;
    };
    // The sizes are one past their limits, so moving a limit by one shows here. The row case has
    // only empty rows, so the row count alone must be enough to refuse it, and the sheet names
    // clash although their letter case differs.
    const Case cases[] = {
        {"no sheet", {}},
        {"an empty name", {{QString(), {}}}},
        {"a name of 32 characters", {{QString(32, u'n'), {}}}},
        {"two sheets of one name", {{QStringLiteral("Items"), {}}, {QStringLiteral("ITEMS"), {}}}},
        {"too many rows", {{QStringLiteral("Rows"), QList<QStringList>(kXlsMaxRows + 1)}}},
        {"too many columns", {{QStringLiteral("Columns"), {wideRow}}}},
        {"a cell too long", {{QStringLiteral("Cell"), {{QString(kXlsMaxCellChars + 1, u'c')}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_FALSE(WriteXlsWorkbook(buffer, c.sheets, {}, &error));
        EXPECT_FALSE(error.isEmpty());
        // An empty buffer means that the sheets were checked before the first byte went out.
        EXPECT_EQ(buffer.size(), 0);
    }
}

TEST(XlsWriter, TellsTheRowsWrittenInOrder)
{
    QList<qint64> told;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QList<ExportSheet> sheets = {{QStringLiteral("A"), QList<QStringList>(3, {QStringLiteral("x")})},
                                       {QStringLiteral("B"), QList<QStringList>(2, {QStringLiteral("y")})}};
    QString error;
    ASSERT_TRUE(WriteXlsWorkbook(buffer, sheets, [&told](qint64 rows) { told.append(rows); }, &error))
        << error.toStdString();
    told.removeAll(0); // the texts being gathered
    // The count runs on across sheets: three rows of A give 1, 2, 3, and B goes on with 4 and 5
    // instead of starting again.
    EXPECT_EQ(told, QList<qint64>({1, 2, 3, 4, 5}));
}
