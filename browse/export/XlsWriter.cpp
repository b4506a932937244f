#include "browse/export/XlsWriter.h"

#include "browse/export/CompoundFile.h"

#include <QHash>
#include <QIODevice>
#include <QSysInfo>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Record types of BIFF8.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kFormat = 0x041E;

// A record's body holds at most this many bytes; longer data goes on in CONTINUE records.
constexpr qsizetype kMaxRecordData = 8224;

// The fifteen style formats every workbook carries, then the cell formats: text, number,
// number with two decimals, date.
constexpr int kStyleFormats = 15;
constexpr std::uint16_t kCellFormat = kStyleFormats;
constexpr std::uint16_t kNumberCellFormat = kStyleFormats + 1;
constexpr std::uint16_t kDecimalCellFormat = kStyleFormats + 2;
constexpr std::uint16_t kDateCellFormat = kStyleFormats + 3;
// The built-in number formats "@" (a cell the user edits later stays text), general and "0.00".
constexpr std::uint16_t kTextNumberFormat = 49;
constexpr std::uint16_t kGeneralNumberFormat = 0;
constexpr std::uint16_t kDecimalNumberFormat = 2;
// The first number format a workbook defines itself: dates in one form every locale reads alike.
constexpr std::uint16_t kDateNumberFormat = 164;
constexpr const char* kDateFormatText = "yyyy-mm-dd hh:mm:ss";

// The sizes of a sheet's fixed records, each with its 4-byte record header.
constexpr qint64 kSheetBofSize = 4 + 16;
constexpr qint64 kDimensionsSize = 4 + 14;
constexpr qint64 kWindow2Size = 4 + 18;
constexpr qint64 kEofSize = 4;
constexpr qint64 kLabelSstSize = 4 + 10;
constexpr qint64 kNumberSize = 4 + 14;

constexpr qsizetype kFlushBytes = 1 << 18;

void Put8(QByteArray& out, std::uint8_t value)
{
    out.append(char(value));
}

void Patch32(QByteArray& out, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

void PutDouble(QByteArray& out, double value)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

std::uint16_t CellFormatOf(ExportValue::Kind kind)
{
    switch (kind) {
    case ExportValue::Kind::Number: return kNumberCellFormat;
    case ExportValue::Kind::Decimal: return kDecimalCellFormat;
    case ExportValue::Kind::Date: return kDateCellFormat;
    case ExportValue::Kind::Text: break;
    }
    return kCellFormat;
}

void Record(QByteArray& out, std::uint16_t type, const QByteArray& body)
{
    Put16(out, type);
    Put16(out, static_cast<std::uint16_t>(body.size()));
    out.append(body);
}

bool IsWide(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// Text as BIFF8 stores it: Latin-1 when every character fits ("compressed"), else UTF-16LE.
void PutChars(QByteArray& out, const QString& text, qsizetype from, qsizetype count, bool wide)
{
    if (!wide) {
        const qsizetype start = out.size();
        out.resize(start + count);
        char* bytes = out.data() + start;
        const QChar* chars = text.constData() + from;
        for (qsizetype i = 0; i < count; ++i)
            bytes[i] = char(chars[i].unicode());
        return;
    }
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(reinterpret_cast<const char*>(text.utf16() + from), count * 2);
    } else {
        for (qsizetype i = from; i < from + count; ++i)
            Put16(out, text.at(i).unicode());
    }
}

// A name as a short Unicode string: a count byte, the encoding byte, the characters.
void PutShortString(QByteArray& out, const QString& text)
{
    const bool wide = IsWide(text);
    Put8(out, static_cast<std::uint8_t>(text.size()));
    Put8(out, wide ? 1 : 0);
    PutChars(out, text, 0, text.size(), wide);
}

QByteArray BofBody(std::uint16_t substream)
{
    QByteArray body;
    Put16(body, 0x0600); // BIFF8
    Put16(body, substream);
    Put16(body, 0x0DBB); // build
    Put16(body, 0x07CC); // year
    Put32(body, 0);      // file history
    Put32(body, 0x0006); // lowest version that can read it: BIFF8
    return body;
}

// The shared string table: every distinct text once, split over CONTINUE records where it
// outgrows one. A text's count and encoding byte never straddle two records; where its
// characters go on in the next record, that record starts with the encoding byte again.
class SstWriter {
public:
    explicit SstWriter(QByteArray& out)
        : m_out(out)
    {
    }

    void Begin(std::uint32_t total, std::uint32_t unique, std::uint32_t stringsPerBucket)
    {
        m_stringsPerBucket = stringsPerBucket;
        StartRecord(kSst);
        Put32(m_out, total);
        Put32(m_out, unique);
    }

    void Add(const QString& text)
    {
        const bool wide = IsWide(text);
        const qsizetype charBytes = wide ? 2 : 1;
        if (Room() < 3 + charBytes)
            StartRecord(kContinue);
        if (m_added++ % m_stringsPerBucket == 0)
            m_buckets.push_back({static_cast<std::uint32_t>(m_out.size()),
                                 static_cast<std::uint16_t>(m_out.size() - m_recordStart)});
        Put16(m_out, static_cast<std::uint16_t>(text.size()));
        Put8(m_out, wide ? 1 : 0);
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype fit = Room() / charBytes;
            if (fit == 0) {
                StartRecord(kContinue);
                Put8(m_out, wide ? 1 : 0);
                continue;
            }
            const qsizetype take = std::min(fit, text.size() - done);
            PutChars(m_out, text, done, take, wide);
            done += take;
        }
    }

    // Closes the table and adds the index readers use to find every n-th text quickly.
    void End()
    {
        CloseRecord();
        QByteArray body;
        Put16(body, static_cast<std::uint16_t>(m_stringsPerBucket));
        for (const Bucket& bucket : m_buckets) {
            Put32(body, bucket.streamPosition);
            Put16(body, bucket.recordOffset);
            Put16(body, 0);
        }
        Record(m_out, kExtSst, body);
    }

private:
    struct Bucket {
        std::uint32_t streamPosition;
        std::uint16_t recordOffset;
    };

    qsizetype Room() const { return kMaxRecordData - (m_out.size() - m_recordStart - 4); }

    void StartRecord(std::uint16_t type)
    {
        CloseRecord();
        m_recordStart = m_out.size();
        Put16(m_out, type);
        Put16(m_out, 0);
        m_open = true;
    }

    void CloseRecord()
    {
        if (!m_open)
            return;
        const auto length = static_cast<std::uint16_t>(m_out.size() - m_recordStart - 4);
        m_out[m_recordStart + 2] = char(length & 0xFF);
        m_out[m_recordStart + 3] = char(length >> 8);
        m_open = false;
    }

    QByteArray& m_out;
    qsizetype m_recordStart = 0;
    bool m_open = false;
    std::uint32_t m_stringsPerBucket = 8;
    std::uint32_t m_added = 0;
    std::vector<Bucket> m_buckets;
};

// The workbook's own records before the sheets: fonts, formats, the sheets' names and where
// they start (patched in once the sizes are known), and the shared strings.
QByteArray WorkbookGlobals(const QList<ExportSheet>& sheets, const QList<QString>& texts, std::uint32_t cellCount,
                           std::vector<qsizetype>* sheetOffsetFields, const std::function<void()>& pulse)
{
    QByteArray out;
    Record(out, kBof, BofBody(0x0005));
    {
        QByteArray body;
        Put16(body, 1200); // UTF-16
        Record(out, kCodePage, body);
    }
    {
        QByteArray body;
        Put16(body, 0);      // left
        Put16(body, 0);      // top
        Put16(body, 0x3000); // width
        Put16(body, 0x2000); // height
        Put16(body, 0x0038); // scroll bars and sheet tabs shown
        Put16(body, 0);      // active sheet
        Put16(body, 0);      // first tab shown
        Put16(body, 1);      // sheets selected
        Put16(body, 600);    // tab bar width, per mille
        Record(out, kWindow1, body);
    }
    // Four fonts: index 4 is never used by readers, so these are all a workbook needs.
    for (int i = 0; i < 4; ++i) {
        QByteArray body;
        Put16(body, 200); // 10 points, in twips
        Put16(body, 0);
        Put16(body, 0x7FFF); // automatic colour
        Put16(body, 400);    // normal weight
        Put16(body, 0);
        Put8(body, 0);
        Put8(body, 0);
        Put8(body, 0);
        Put8(body, 0);
        PutShortString(body, QStringLiteral("Arial"));
        Record(out, kFont, body);
    }
    {
        const QString text = QString::fromLatin1(kDateFormatText);
        QByteArray body;
        Put16(body, kDateNumberFormat);
        Put16(body, static_cast<std::uint16_t>(text.size()));
        Put8(body, 0); // Latin-1 characters
        PutChars(body, text, 0, text.size(), false);
        Record(out, kFormat, body);
    }
    const std::uint16_t cellNumberFormats[] = {kTextNumberFormat, kGeneralNumberFormat, kDecimalNumberFormat,
                                               kDateNumberFormat};
    for (int i = 0; i < kStyleFormats + int(std::size(cellNumberFormats)); ++i) {
        const bool isStyle = i < kStyleFormats;
        QByteArray body;
        Put16(body, 0);                                                     // font
        Put16(body, isStyle ? 0 : cellNumberFormats[i - kStyleFormats]);    // number format
        Put16(body, isStyle ? 0xFFF5 : 0x0001);           // locked; a style, or a cell of style 0
        Put8(body, 0x20);                                 // general, bottom aligned
        Put8(body, 0);                                    // no rotation
        Put8(body, 0);                                    // no indent
        Put8(body, isStyle ? 0 : 0x04);                   // a cell's own number format
        Put32(body, 0);                                   // no borders
        Put32(body, 0);
        Put16(body, 64 | (65 << 7));                      // window text on window background
        Record(out, kXf, body);
    }
    {
        QByteArray body;
        Put16(body, 0x8000); // built-in style of format 0
        Put8(body, 0);       // "Normal"
        Put8(body, 0xFF);
        Record(out, kStyle, body);
    }
    for (const ExportSheet& sheet : sheets) {
        QByteArray body;
        sheetOffsetFields->push_back(out.size() + 4);
        Put32(body, 0); // patched: where the sheet's BOF lies in the stream
        Put8(body, 0);  // visible
        Put8(body, 0);  // worksheet
        PutShortString(body, sheet.name);
        Record(out, kBoundSheet, body);
    }
    SstWriter sst(out);
    const auto unique = static_cast<std::uint32_t>(texts.size());
    sst.Begin(cellCount, unique, std::max<std::uint32_t>(8, (unique + 127) / 128));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        sst.Add(texts.at(i));
        if (i % 4096 == 4095)
            pulse();
    }
    sst.End();
    Record(out, kEof, QByteArray());
    return out;
}

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool CheckFits(const QList<ExportSheet>& sheets, QString* error)
{
    if (sheets.isEmpty())
        return Fail(error, QStringLiteral("A workbook needs at least one sheet."));
    for (const ExportSheet& sheet : sheets) {
        if (sheet.name.isEmpty() || sheet.name.size() > kXlsMaxSheetNameChars)
            return Fail(error, QStringLiteral("The sheet name \"%1\" does not fit an .xls file.").arg(sheet.name));
        if (sheet.rows.size() > kXlsMaxRows)
            return Fail(error, QStringLiteral("The sheet \"%1\" has more rows than an .xls sheet holds.").arg(sheet.name));
        for (const QStringList& row : sheet.rows) {
            if (row.size() > kXlsMaxColumns)
                return Fail(error,
                            QStringLiteral("The sheet \"%1\" has more columns than an .xls sheet holds.").arg(sheet.name));
            for (const QString& cell : row) {
                if (cell.size() > kXlsMaxCellChars)
                    return Fail(error, QStringLiteral("A cell of the sheet \"%1\" is longer than an .xls cell holds.")
                                           .arg(sheet.name));
            }
        }
    }
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (sheets[i].name.compare(sheets[j].name, Qt::CaseInsensitive) == 0)
                return Fail(error, QStringLiteral("Two sheets are named \"%1\".").arg(sheets[i].name));
        }
    }
    return true;
}

} // namespace

bool WriteXlsWorkbook(QIODevice& device, const QList<ExportSheet>& sheets, const XlsRowsWritten& rowsWritten,
                      QString* error)
{
    if (!CheckFits(sheets, error))
        return false;
    const auto tell = [&rowsWritten](qint64 rows) {
        if (rowsWritten)
            rowsWritten(rows);
    };

    // First pass: every distinct text gets its place in the shared table; the cells refer to it.
    QHash<QString, std::uint32_t> textIndex;
    QList<QString> texts;
    std::vector<std::uint32_t> cellTexts;
    std::vector<qint64> sheetSizes;
    qint64 rowsSeen = 0;
    for (const ExportSheet& sheet : sheets) {
        qint64 cells = 0;
        qint64 numbers = 0;
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QString& cell = row.at(c);
                if (sheet.Value(r, c).kind != ExportValue::Kind::Text) {
                    ++numbers;
                    continue;
                }
                if (cell.isEmpty())
                    continue;
                const auto found = textIndex.constFind(cell);
                if (found != textIndex.cend()) {
                    cellTexts.push_back(*found);
                } else {
                    const auto index = static_cast<std::uint32_t>(texts.size());
                    textIndex.insert(cell, index);
                    texts.append(cell);
                    cellTexts.push_back(index);
                }
                ++cells;
            }
            if (++rowsSeen % 1024 == 0)
                tell(0);
        }
        sheetSizes.push_back(kSheetBofSize + kDimensionsSize + kWindow2Size + cells * kLabelSstSize
                             + numbers * kNumberSize + kEofSize);
    }
    textIndex.clear();

    std::vector<qsizetype> offsetFields;
    QByteArray globals = WorkbookGlobals(sheets, texts, static_cast<std::uint32_t>(cellTexts.size()), &offsetFields,
                                         [&tell] { tell(0); });
    texts.clear();
    std::uint64_t streamSize = std::uint64_t(globals.size());
    for (std::size_t i = 0; i < sheetSizes.size(); ++i) {
        if (streamSize <= CompoundFileWriter::kMaxStreamSize)
            Patch32(globals, offsetFields[i], static_cast<std::uint32_t>(streamSize));
        streamSize += std::uint64_t(sheetSizes[i]);
    }

    CompoundFileWriter file(device, QStringLiteral("Workbook"), streamSize);
    if (!file.Begin() || !file.Write(globals))
        return Fail(error, file.error());
    globals.clear();

    // Second pass: the sheets, row by row, each cell a reference into the shared table.
    QByteArray out;
    out.reserve(kFlushBytes + kMaxRecordData);
    std::size_t nextText = 0;
    qint64 rowsDone = 0;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const ExportSheet& sheet = sheets[s];
        Record(out, kBof, BofBody(0x0010));
        qsizetype columns = 0;
        for (const QStringList& row : sheet.rows)
            columns = std::max(columns, row.size());
        {
            QByteArray body;
            Put32(body, 0);
            Put32(body, static_cast<std::uint32_t>(sheet.rows.size())); // one past the last row
            Put16(body, 0);
            Put16(body, static_cast<std::uint16_t>(columns)); // one past the last column
            Put16(body, 0);
            Record(out, kDimensions, body);
        }
        {
            QByteArray body;
            // Grid lines, headers, zeros, automatic grid colour, outline symbols; the first
            // sheet is the selected and shown one.
            Put16(body, s == 0 ? 0x06B6 : 0x00B6);
            Put16(body, 0); // first row shown
            Put16(body, 0); // first column shown
            Put16(body, 64);
            Put16(body, 0);
            Put16(body, 0);
            Put16(body, 0);
            Put32(body, 0);
            Record(out, kWindow2, body);
        }
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows[r];
            for (qsizetype c = 0; c < row.size(); ++c) {
                const ExportValue value = sheet.Value(r, c);
                if (value.kind != ExportValue::Kind::Text) {
                    Put16(out, kNumber);
                    Put16(out, 14);
                    Put16(out, static_cast<std::uint16_t>(r));
                    Put16(out, static_cast<std::uint16_t>(c));
                    Put16(out, CellFormatOf(value.kind));
                    PutDouble(out, value.number);
                    continue;
                }
                if (row[c].isEmpty())
                    continue;
                Put16(out, kLabelSst);
                Put16(out, 10);
                Put16(out, static_cast<std::uint16_t>(r));
                Put16(out, static_cast<std::uint16_t>(c));
                Put16(out, kCellFormat);
                Put32(out, cellTexts[nextText++]);
            }
            if (out.size() >= kFlushBytes) {
                if (!file.Write(out))
                    return Fail(error, file.error());
                out.resize(0);
            }
            tell(++rowsDone);
        }
        Record(out, kEof, QByteArray());
    }
    if (!file.Write(out) || !file.Finish())
        return Fail(error, file.error());
    return true;
}
