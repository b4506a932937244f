/*
 * Pulls readable text out of zip-based office documents, using libzip for the archive and a
 * streaming XML reader for the parts. OfficeDocumentText picks a reader by extension, opens the
 * archive and lends it the handle; the reader follows relationship files to its parts, loads each
 * one whole through ReadPart and turns elements into lines. Failure travels upwards as nullopt, so
 * the caller gets a text or nothing, with no reason given. No state outlives a call: the archive
 * is opened for one call and discarded at its end.
 */
#include "browse/preview/OfficeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A part bigger than this is not read: a small archive can claim a huge part.
constexpr zip_uint64_t kMaxPartBytes = 32u * 1024u * 1024u;

// Discarding closes the archive without writing anything back, which suits one opened read-only.
// unique_ptr calls this only for a handle that is not null.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

ZipArchive OpenZip(const QString& path)
{
    // A missing file has size 0 here too, so both cases end as null before libzip is asked.
    if (QFileInfo(path).size() <= 0)
        return nullptr;
    int code = 0;
    return ZipArchive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
}

// Gives the unpacked bytes of one entry. An entry of zero bytes is a success with an empty array;
// nullopt stands for an entry that is absent, of unknown size, over the limit or damaged.
std::optional<QByteArray> ReadPart(zip_t* archive, const QString& name)
{
    const QByteArray entry = name.toUtf8();
    zip_stat_t info;
    zip_stat_init(&info);
    // With flags 0 the name has to match exactly, letter case included.
    if (zip_stat(archive, entry.constData(), 0, &info) != 0)
        return std::nullopt;
    // The size field means something only when its bit in valid is set, so an entry without it is
    // refused rather than read blindly. The size is that of the unpacked data.
    if ((info.valid & ZIP_STAT_SIZE) == 0 || info.size > kMaxPartBytes)
        return std::nullopt;
    zip_file_t* file = zip_fopen(archive, entry.constData(), 0);
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t read = zip_fread(file, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        // The stored size may lie; the limit holds whatever it says.
        if (static_cast<zip_uint64_t>(bytes.size()) + static_cast<zip_uint64_t>(read) > kMaxPartBytes) {
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<qsizetype>(read));
    }
    // Both ways out of the loop pass here, which is why an error sets a flag and breaks instead of
    // returning with the entry still open.
    zip_fclose(file);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// The relationship id of an element, whatever the prefix of the relationships namespace.
QString RelationshipId(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        // A slide entry carries two attributes with the local name "id": its own number, in no
        // namespace, and the relationship id behind a prefix. The namespace test picks the second;
        // the plain number would match no relationship.
        if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString();
    }
    return {};
}

// Ids are unique within one relationship file only, so the lists of two parts must not be mixed.
struct Relationship {
    QString id;
    QString type;
    QString part; // resolved to a name inside the archive
};

// The internal relationships of a part ("" for the package's own).
std::optional<std::vector<Relationship>> ReadRelationships(zip_t* archive, const QString& partName)
{
    // For "xl/workbook.xml" the folder is "xl/" and the file name "workbook.xml", so the entry
    // read is "xl/_rels/workbook.xml.rels".
    const QFileInfo part(partName);
    const QString folder = part.path() == QLatin1String(".") ? QString() : part.path() + u'/';
    const std::optional<QByteArray> xml = ReadPart(archive, folder + QStringLiteral("_rels/") + part.fileName()
                                                        + QStringLiteral(".rels"));
    // The callers differ on this result: WordText goes on with its default part name, while the
    // workbook and presentation readers give up.
    if (!xml)
        return std::nullopt;
    std::vector<Relationship> relationships;
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // An external target lies outside the archive, a hyperlink for instance, and could never
        // be read as a part.
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        // Targets are relative to the owning part's folder: with "xl/" the target
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and cleanPath folds any
        // "../" steps. A leading slash means the archive's root and is cut off, because entry
        // names start without one.
        const QString target = attributes.value(QLatin1String("Target")).toString();
        relationships.push_back({attributes.value(QLatin1String("Id")).toString(),
                                 attributes.value(QLatin1String("Type")).toString(),
                                 target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(folder + target)});
    }
    // A parse error also makes atEnd() true, so only this test tells a damaged part from a
    // finished one. The same holds for the other reading loops here.
    if (reader.hasError())
        return std::nullopt;
    return relationships;
}

// An empty result means that the id is unknown; callers then leave out that sheet or slide.
QString PartOfId(const std::vector<Relationship>& relationships, const QString& id)
{
    for (const Relationship& relationship : relationships) {
        if (relationship.id == id)
            return relationship.part;
    }
    return {};
}

// Paragraph text of an XML part: text elements appended, tab and break elements as such, a new
// line at the end of each paragraph element. Every name is a local name.
struct ParagraphNames {
    // A QLatin1String only points at its characters, so these four must come from literals or
    // other storage that outlives the call.
    QLatin1String paragraph;
    QLatin1String text;
    QLatin1String tab;
    QLatin1String lineBreak;
};

std::optional<QStringList> ReadParagraphs(const QByteArray& xml, const ParagraphNames& names)
{
    QStringList paragraphs;
    QString current;
    bool inParagraph = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == names.paragraph) {
                inParagraph = true;
                // Starting afresh also drops text that stood between two paragraphs.
                current.clear();
            } else if (name == names.text) {
                // A paragraph is usually split into runs, so the pieces are appended: "Hel" and
                // "lo" give "Hello". The call moves the reader past the element's end tag, and
                // child elements are read along instead of raising an error.
                current += reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == names.tab) {
                current += u'\t';
            } else if (name == names.lineBreak) {
                current += u'\n';
            }
        } else if (reader.isEndElement() && reader.name() == names.paragraph && inParagraph) {
            // A paragraph without text adds an empty string, which keeps the document's blank
            // lines.
            paragraphs << current;
            inParagraph = false;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return paragraphs;
}

// Only the main part is read, so headers, footers and notes, which Word keeps in parts of their
// own, do not appear.
std::optional<QString> WordText(zip_t* archive)
{
    // The main part is found through the package relationships; the usual name otherwise.
    QString mainPart = QStringLiteral("word/document.xml");
    if (const auto rels = ReadRelationships(archive, QString())) {
        for (const Relationship& relationship : *rels) {
            // The type is a long URI whose beginning differs between the transitional and the
            // strict form of the format; its last segment is the same in both.
            if (relationship.type.endsWith(QLatin1String("/officeDocument")))
                mainPart = relationship.part;
        }
    }
    const std::optional<QByteArray> xml = ReadPart(archive, mainPart);
    if (!xml)
        return std::nullopt;
    const auto paragraphs = ReadParagraphs(
        *xml, {QLatin1String("p"), QLatin1String("t"), QLatin1String("tab"), QLatin1String("br")});
    if (!paragraphs)
        return std::nullopt;
    return paragraphs->join(u'\n');
}

// Cells of type "s" hold an index into this list, so each si element must add exactly one string,
// an empty one too, or the later indexes would point at the wrong text.
std::optional<QStringList> SharedStrings(zip_t* archive)
{
    QStringList strings;
    const std::optional<QByteArray> xml = ReadPart(archive, QStringLiteral("xl/sharedStrings.xml"));
    if (!xml)
        return strings; // a workbook of numbers only has none
    // An si element holds either one t or several formatted runs with a t each; their pieces are
    // joined here.
    QString current;
    int depthInPhonetic = 0;
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("si"))
                current.clear();
            else if (reader.name() == QLatin1String("rPh"))
                ++depthInPhonetic; // reading aids, not part of the text
            else if (reader.name() == QLatin1String("t") && depthInPhonetic == 0)
                current += reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("si"))
                strings << current;
            else if (reader.name() == QLatin1String("rPh"))
                --depthInPhonetic;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return strings;
}

// Zero-based column of a cell reference such as "AB12"; -1 without letters.
int ColumnOf(QStringView reference)
{
    // Letters count as digits from 1 to 26 in base 26: "AB" gives 1, then 1 * 26 + 2 = 28, and the
    // zero-based result is 27.
    int column = 0;
    qsizetype letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = column * 26 + (u - u'A' + 1);
        // 16384 is the last column of an Excel sheet, XFD. Leaving here also keeps a long run of
        // letters from overflowing the number, and bounds the empty cells that SheetRows may have
        // to insert.
        if (column > 16384)
            return -1;
        ++letters;
    }
    return letters == 0 ? -1 : column - 1;
}

// Makes one line of each row element. Rows that the part leaves out are not filled in, so a line's
// position need not be its row number.
std::optional<QStringList> SheetRows(const QByteArray& xml, const QStringList& shared)
{
    QStringList rows;
    QStringList cells;
    // These three describe the cell being read: they are set at its start tag, changed by the
    // value elements inside, and used at its end tag.
    QString cellType;
    int cellColumn = -1;
    QString cellText;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("row")) {
                cells.clear();
            } else if (name == QLatin1String("c")) {
                cellType = reader.attributes().value(QLatin1String("t")).toString();
                // Without a reference the column is -1, and the cell simply follows the one before
                // it.
                cellColumn = ColumnOf(reader.attributes().value(QLatin1String("r")));
                cellText.clear();
            } else if (name == QLatin1String("v")) {
                const QString value = reader.readElementText();
                if (cellType == QLatin1String("s")) {
                    bool ok = false;
                    const int index = value.trimmed().toInt(&ok);
                    // A damaged file can name an index outside the table; such a cell stays empty.
                    cellText = ok && index >= 0 && index < shared.size() ? shared[index] : QString();
                } else if (cellType == QLatin1String("b")) {
                    cellText = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else {
                    // Other values appear as stored. Number formats are not read, so a date shows
                    // as its serial number.
                    cellText = value;
                }
            } else if (name == QLatin1String("t") && cellType == QLatin1String("inlineStr")) {
                cellText += reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (reader.isEndElement()) {
            const auto name = reader.name();
            // With only A1 and D1 stored, D1 has column 3 while one cell is held, so two empty
            // cells go in first and its text lands at index 3.
            if (name == QLatin1String("c")) {
                // Empty cells are not stored: the reference says where this one belongs.
                while (cellColumn > cells.size())
                    cells << QString();
                cells << cellText;
            } else if (name == QLatin1String("row")) {
                rows << cells.join(u'\t');
            }
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return rows;
}

// Goes from the workbook's sheet list by relationship id to the worksheet parts, so the sheets
// come in the order of that list and not of their part names.
std::optional<QString> WorkbookText(zip_t* archive)
{
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbook = ReadPart(archive, workbookPart);
    const auto rels = ReadRelationships(archive, workbookPart);
    const auto shared = SharedStrings(archive);
    // An absent string table passes this test, as SharedStrings then returns an empty list; one
    // that cannot be parsed does not.
    if (!workbook || !rels || !shared)
        return std::nullopt;

    std::vector<std::pair<QString, QString>> sheets; // name, part
    QXmlStreamReader reader(*workbook);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("sheet")) {
            const QString part = PartOfId(*rels, RelationshipId(reader.attributes()));
            if (!part.isEmpty())
                sheets.emplace_back(reader.attributes().value(QLatin1String("name")).toString(), part);
        }
    }
    if (reader.hasError() || sheets.empty())
        return std::nullopt;

    QStringList lines;
    for (const auto& [name, part] : sheets) {
        const std::optional<QByteArray> xml = ReadPart(archive, part);
        if (!xml)
            continue; // a chart sheet or a missing part: the other sheets still show
        const auto rows = SheetRows(*xml, *shared);
        if (!rows)
            return std::nullopt;
        // The count is that of the sheets listed, so one readable sheet out of two still gets its
        // name. The blank line is tied to earlier lines, so the text never starts with one.
        if (sheets.size() > 1) {
            if (!lines.isEmpty())
                lines << QString();
            lines << name;
        }
        lines << *rows;
    }
    return lines.join(u'\n');
}

// Stricter than WorkbookText: one unreadable slide fails the whole document. A presentation
// without slides, however, gives an empty text and not nullopt.
std::optional<QString> PresentationText(zip_t* archive)
{
    const QString presentationPart = QStringLiteral("ppt/presentation.xml");
    const std::optional<QByteArray> presentation = ReadPart(archive, presentationPart);
    const auto rels = ReadRelationships(archive, presentationPart);
    if (!presentation || !rels)
        return std::nullopt;

    QStringList slides;
    QXmlStreamReader reader(*presentation);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("sldId")) {
            const QString part = PartOfId(*rels, RelationshipId(reader.attributes()));
            if (!part.isEmpty())
                slides << part;
        }
    }
    if (reader.hasError())
        return std::nullopt;

    QStringList lines;
    for (const QString& part : slides) {
        const std::optional<QByteArray> xml = ReadPart(archive, part);
        if (!xml)
            return std::nullopt;
        // Slides use the same local names as Word for paragraph, text and break, only in another
        // namespace, so ReadParagraphs serves both.
        const auto paragraphs = ReadParagraphs(
            *xml, {QLatin1String("p"), QLatin1String("t"), QLatin1String("tab"), QLatin1String("br")});
        if (!paragraphs)
            return std::nullopt;
        if (!lines.isEmpty())
            lines << QString();
        lines << *paragraphs;
    }
    return lines.join(u'\n');
}

} // namespace

std::optional<QString> OfficeDocumentText(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    using Reader = std::optional<QString> (*)(zip_t*);
    // The extension is settled before the file is touched, so an unsupported one costs no disk
    // access.
    Reader reader = nullptr;
    if (extension == QLatin1String("docx"))
        reader = WordText;
    else if (extension == QLatin1String("xlsx"))
        reader = WorkbookText;
    else if (extension == QLatin1String("pptx"))
        reader = PresentationText;
    else
        return std::nullopt;
    const ZipArchive archive = OpenZip(path);
    if (!archive)
        return std::nullopt;
    // The reader only borrows the handle; the archive is discarded after the result has been made.
    return reader(archive.get());
}

bool IsZipArchive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes gives a shorter array, which equals neither signature.
    const QByteArray start = file.read(4);
    return start == QByteArrayLiteral("PK\x03\x04") || start == QByteArrayLiteral("PK\x05\x06");
}

std::optional<QStringList> ZipEntryNames(const QString& path)
{
    const ZipArchive archive = OpenZip(path);
    if (!archive)
        return std::nullopt;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return std::nullopt;
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries whose name cannot be had are skipped, so the list may be shorter than the count.
        // The characters belong to the archive and are copied into the QString while it is still
        // open.
        if (const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0))
            names << QString::fromUtf8(name);
    }
    return names;
}
