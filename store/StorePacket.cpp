#include "store/StorePacket.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringEncoder>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

// The source, the program and the group of a history repeat from item to item; a repeated
// value is decoded once and shared, which in a long history saves more than the table costs.
// The keys are views into the packet's bytes, which outlive the decoding.
class SharedTexts {
public:
    QString Share(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return {};
        const auto known = m_texts.constFind(utf8);
        if (known != m_texts.cend())
            return *known;
        const QString text = QString::fromUtf8(utf8);
        m_texts.insert(utf8, text);
        return text;
    }

private:
    QHash<QByteArrayView, QString> m_texts;
};

QString SharedOrPlain(SharedTexts* shared, QByteArrayView utf8)
{
    if (shared)
        return shared->Share(utf8);
    return utf8.isEmpty() ? QString() : QString::fromUtf8(utf8);
}

constexpr char kMagic[4] = {'T', 'K', 'I', 'S'};
constexpr std::uint16_t kMaxFields = 1024;
constexpr std::uint16_t kMaxFieldName = 256;
constexpr std::int64_t kNullTime = std::numeric_limits<std::int64_t>::min();
// Set in a text's length: the text is the first (length & ~flag) characters of the next field.
constexpr std::uint32_t kPrefixFlag = 0x80000000u;

bool IsKnownType(std::uint8_t type)
{
    return type >= static_cast<std::uint8_t>(FieldType::AutoInc)
        && type <= static_cast<std::uint8_t>(FieldType::Float);
}

// Appends to a byte buffer that grows geometrically; strings are encoded straight into it.
class PacketWriter {
public:
    explicit PacketWriter(qsizetype expected) { m_buffer.resize(std::max<qsizetype>(expected, 64)); }

    void Bytes(const void* data, qsizetype size)
    {
        char* at = Reserve(size);
        std::memcpy(at, data, static_cast<std::size_t>(size));
        m_size += size;
    }
    template <typename T>
    void Number(T value)
    {
        const T le = qToLittleEndian(value);
        Bytes(&le, sizeof le);
    }
    void Double(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Number<std::uint64_t>(bits);
    }
    // A text that is the start of the text written right after it is stored as a reference to
    // that start: a text item's caption is mostly the first line of its content.
    void TextOrPrefixOf(const QString& text, const QString& next)
    {
        if (!text.isEmpty() && text.size() < qsizetype(kPrefixFlag) && next.startsWith(text)) {
            Number<std::uint32_t>(kPrefixFlag | static_cast<std::uint32_t>(text.size()));
            return;
        }
        Text(text);
    }
    void Text(const QString& text)
    {
        const qsizetype lengthAt = m_size;
        Number<std::uint32_t>(0);
        if (text.isEmpty())
            return;
        char* start = Reserve(text.size() * 3);
        char* end = m_encoder.appendToBuffer(start, text);
        const auto length = static_cast<std::uint32_t>(end - start);
        m_size += length;
        const std::uint32_t le = qToLittleEndian(length);
        std::memcpy(m_buffer.data() + lengthAt, &le, sizeof le);
    }
    qsizetype Size() const { return m_size; }
    void PatchByte(qsizetype at, std::uint8_t value) { m_buffer[at] = static_cast<char>(value); }
    void PatchNumber(qsizetype at, std::uint32_t value)
    {
        const std::uint32_t le = qToLittleEndian(value);
        std::memcpy(m_buffer.data() + at, &le, sizeof le);
    }
    QByteArray Finish()
    {
        const auto crc = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef*>(m_buffer.constData()),
                    static_cast<z_size_t>(m_size)));
        Number<std::uint32_t>(crc);
        m_buffer.resize(m_size);
        return std::move(m_buffer);
    }

private:
    char* Reserve(qsizetype size)
    {
        if (m_size + size > m_buffer.size())
            m_buffer.resize(std::max(m_buffer.size() * 2, m_size + size));
        return m_buffer.data() + m_size;
    }

    QByteArray m_buffer;
    qsizetype m_size = 0;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

// Every read is checked against the end; the first failure sticks.
class PacketReader {
public:
    PacketReader(const char* data, qsizetype size)
        : m_at(data)
        , m_end(data + size)
    {
    }

    bool ok() const { return m_ok; }
    qsizetype Remaining() const { return m_end - m_at; }
    const char* Position() const { return m_at; }

    bool Bytes(void* out, qsizetype size)
    {
        if (!m_ok || Remaining() < size)
            return Fail();
        std::memcpy(out, m_at, static_cast<std::size_t>(size));
        m_at += size;
        return true;
    }
    template <typename T>
    T Number()
    {
        T value{};
        if (Bytes(&value, sizeof value))
            return qFromLittleEndian(value);
        return T{};
    }
    double Double()
    {
        const std::uint64_t bits = Number<std::uint64_t>();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text, or (with prefixLength set, text empty) a reference to the start of the next field.
    QString Text(std::uint32_t* prefixLength = nullptr)
    {
        const QByteArrayView utf8 = TextBytes(prefixLength);
        return utf8.isEmpty() ? QString() : QString::fromUtf8(utf8);
    }
    // The UTF-8 bytes of a text, as a view into the packet.
    QByteArrayView TextBytes(std::uint32_t* prefixLength = nullptr)
    {
        std::uint32_t length = Number<std::uint32_t>();
        if (prefixLength)
            *prefixLength = 0;
        if (m_ok && (length & kPrefixFlag)) {
            if (!prefixLength) {
                Fail();
                return {};
            }
            *prefixLength = length & ~kPrefixFlag;
            return {};
        }
        if (!m_ok || Remaining() < static_cast<qsizetype>(length)) {
            Fail();
            return {};
        }
        const char* start = m_at;
        m_at += length;
        return QByteArrayView(start, length);
    }
    bool Skip(qsizetype size)
    {
        if (!m_ok || size < 0 || Remaining() < size)
            return Fail();
        m_at += size;
        return true;
    }
    bool Fail()
    {
        m_ok = false;
        return false;
    }

private:
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

void WriteHeader(PacketWriter& writer, const std::vector<FieldDef>& fields, std::int32_t nextId,
                 std::size_t rowCount)
{
    writer.Bytes(kMagic, sizeof kMagic);
    writer.Number<std::uint16_t>(kStorePacketVersion);
    writer.Number<std::uint16_t>(static_cast<std::uint16_t>(fields.size()));
    for (const FieldDef& field : fields) {
        writer.Number<std::uint8_t>(static_cast<std::uint8_t>(field.type));
        writer.Number<std::uint32_t>(field.size);
        const QByteArray name = field.name.toUtf8();
        writer.Number<std::uint16_t>(static_cast<std::uint16_t>(name.size()));
        writer.Bytes(name.constData(), name.size());
    }
    writer.Number<std::int32_t>(nextId);
    writer.Number<std::uint32_t>(static_cast<std::uint32_t>(rowCount));
}

void WriteValue(PacketWriter& writer, FieldType type, const QVariant& value)
{
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer: writer.Number<std::int32_t>(value.toInt()); break;
    case FieldType::LargeInt: writer.Number<std::int64_t>(value.toLongLong()); break;
    case FieldType::DateTime:
        writer.Number<std::int64_t>(value.isNull() ? kNullTime : value.toLongLong());
        break;
    case FieldType::Float: writer.Double(value.toDouble()); break;
    case FieldType::Boolean: writer.Number<std::uint8_t>(value.toBool() ? 1 : 0); break;
    case FieldType::WideString:
    case FieldType::WideMemo: writer.Text(value.toString()); break;
    }
}

bool IsText(FieldType type)
{
    return type == FieldType::WideString || type == FieldType::WideMemo;
}

QVariant ReadValue(PacketReader& reader, FieldType type)
{
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer: return reader.Number<std::int32_t>();
    case FieldType::LargeInt: return QVariant::fromValue<qint64>(reader.Number<std::int64_t>());
    case FieldType::DateTime: {
        const std::int64_t time = reader.Number<std::int64_t>();
        return time == kNullTime ? QVariant() : QVariant::fromValue<qint64>(time);
    }
    case FieldType::Float: return reader.Double();
    case FieldType::Boolean: return reader.Number<std::uint8_t>() != 0;
    case FieldType::WideString:
    case FieldType::WideMemo: return reader.Text();
    }
    return {};
}

// One row in the packet's own schema; a text stored as the start of the next field is resolved.
void ReadRow(PacketReader& reader, const std::vector<FieldDef>& fields, std::vector<QVariant>& row)
{
    row.clear();
    row.reserve(fields.size());
    std::uint32_t pendingPrefix = 0;
    for (std::size_t f = 0; f < fields.size() && reader.ok(); ++f) {
        std::uint32_t prefix = 0;
        if (IsText(fields[f].type)) {
            row.emplace_back(reader.Text(&prefix));
        } else {
            row.push_back(ReadValue(reader, fields[f].type));
        }
        if (pendingPrefix) {
            const QString next = row.back().toString();
            if (!IsText(fields[f].type) || prefix || next.size() < qsizetype(pendingPrefix)) {
                reader.Fail();
                return;
            }
            row[f - 1] = next.left(pendingPrefix);
        }
        pendingPrefix = prefix;
    }
    if (pendingPrefix)
        reader.Fail();
}

// The smallest number of bytes one value of the type takes, to reject absurd row counts early.
qsizetype MinimumSize(FieldType type)
{
    switch (type) {
    case FieldType::Boolean: return 1;
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::WideString:
    case FieldType::WideMemo: return 4;
    case FieldType::LargeInt:
    case FieldType::DateTime:
    case FieldType::Float: return 8;
    }
    return 1;
}

int DeclaredIndex(const QString& name)
{
    const std::vector<FieldDef>& defs = ItemFieldDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

bool IsCompatibleSchema(const std::vector<FieldDef>& stored)
{
    const std::vector<FieldDef>& defs = ItemFieldDefs();
    if (stored.size() != defs.size())
        return false;
    for (const FieldDef& field : stored) {
        const int index = DeclaredIndex(field.name);
        if (index < 0)
            return false;
        const FieldDef& declared = defs[static_cast<std::size_t>(index)];
        if (declared.type != field.type || declared.size != field.size)
            return false;
    }
    return true;
}

namespace {

// One row of the item table's fields in declared order.
void WriteItemRow(PacketWriter& writer, const ClipboardItem& item)
{
    writer.Number<std::int32_t>(item.ID);
    writer.TextOrPrefixOf(item.Caption, item.TheContent);
    writer.Text(item.TheContent);
    writer.Number<std::int64_t>(item.LastUsed);
    writer.Text(item.CopiedFrom);
    writer.Text(item.Group);
    writer.Number<std::int32_t>(item.ContentType);
    writer.Number<std::uint8_t>(item.Protected ? 1 : 0);
    writer.Number<std::uint8_t>(item.Favorite ? 1 : 0);
    writer.Number<std::int64_t>(item.TimesUsed);
    writer.Text(item.ApplicationName);
    writer.Number<std::int64_t>(item.ReminderDate);
    writer.Double(item.ItemSize);
    writer.Number<std::int32_t>(item.WithReminder);
    writer.Number<std::int32_t>(item.EventType);
    writer.Text(item.Notes);
}

} // namespace

QByteArray EncodeItemPacket(const std::vector<ClipboardItem>& rows, std::int32_t nextId)
{
    qsizetype expected = 256;
    for (const ClipboardItem& item : rows)
        expected += 80 + item.Caption.size() + item.TheContent.size() + item.CopiedFrom.size();
    PacketWriter writer(expected);
    WriteHeader(writer, ItemFieldDefs(), nextId, rows.size());
    for (const ClipboardItem& item : rows)
        WriteItemRow(writer, item);
    return writer.Finish();
}

namespace {

// A record's kind byte is its kind XORed with a check byte of its length. A torn record always
// begins with a whole head, so a head that fails the check is damage, not a record cut short;
// without it a damaged length in the middle of the file would pass for the torn end.
std::uint8_t LengthCheck(std::uint32_t length)
{
    const std::uint32_t le = qToLittleEndian(length);
    return static_cast<std::uint8_t>(crc32_z(0, reinterpret_cast<const Bytef*>(&le), sizeof le) & 0xFFu);
}

QByteArray EncodeRecord(StoreRecordKind kind, qsizetype expected, const std::function<void(PacketWriter&)>& payload)
{
    PacketWriter writer(expected + 16);
    const qsizetype kindAt = writer.Size();
    writer.Number<std::uint8_t>(0);
    writer.Number<std::uint32_t>(0);
    payload(writer);
    const auto length = static_cast<std::uint32_t>(writer.Size() - kindAt - 5);
    const auto kindByte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) ^ LengthCheck(length));
    writer.PatchByte(kindAt, kindByte);
    writer.PatchNumber(kindAt + 1, length);
    return writer.Finish();
}

} // namespace

QByteArray EncodeUpsertRecord(const ClipboardItem& item, std::int32_t nextId)
{
    const qsizetype expected = 96 + (item.Caption.size() + item.TheContent.size() + item.Notes.size()) * 3;
    return EncodeRecord(StoreRecordKind::Upsert, expected, [&](PacketWriter& writer) {
        writer.Number<std::int32_t>(nextId);
        WriteItemRow(writer, item);
    });
}

QByteArray EncodeDeleteRecord(std::int32_t id, std::int32_t nextId)
{
    return EncodeRecord(StoreRecordKind::Delete, 8, [&](PacketWriter& writer) {
        writer.Number<std::int32_t>(nextId);
        writer.Number<std::int32_t>(id);
    });
}

QByteArray EncodePacketTable(const PacketTable& table)
{
    PacketWriter writer(4096);
    WriteHeader(writer, table.fields, table.nextId, table.rows.size());
    for (const std::vector<QVariant>& row : table.rows) {
        for (std::size_t f = 0; f < table.fields.size(); ++f)
            WriteValue(writer, table.fields[f].type, f < row.size() ? row[f] : QVariant());
    }
    return writer.Finish();
}

namespace {

constexpr qsizetype kCrcSize = 4;

struct PacketHeader {
    std::vector<FieldDef> fields;
    std::int32_t nextId = 1;
    std::uint32_t rowCount = 0;
    qsizetype minimumRow = 0;
};

// The header after the magic; a reader that ran short fails, anything else wrong sets why.
void ReadHeader(PacketReader& reader, PacketHeader* header, QString* why)
{
    const auto version = reader.Number<std::uint16_t>();
    if (reader.ok() && version != kStorePacketVersion) {
        *why = QStringLiteral("item store format %1 is not supported").arg(version);
        return;
    }
    const auto fieldCount = reader.Number<std::uint16_t>();
    if (reader.ok() && (fieldCount == 0 || fieldCount > kMaxFields)) {
        *why = QStringLiteral("the item store's field list is damaged");
        return;
    }
    for (std::uint16_t i = 0; i < fieldCount && reader.ok(); ++i) {
        const auto type = reader.Number<std::uint8_t>();
        const auto size = reader.Number<std::uint32_t>();
        const auto nameLength = reader.Number<std::uint16_t>();
        if (reader.ok() && (!IsKnownType(type) || nameLength == 0 || nameLength > kMaxFieldName)) {
            *why = QStringLiteral("the item store's field list is damaged");
            return;
        }
        QByteArray name(nameLength, Qt::Uninitialized);
        if (!reader.Bytes(name.data(), nameLength))
            return;
        header->fields.push_back({QString::fromUtf8(name), static_cast<FieldType>(type), size});
        header->minimumRow += MinimumSize(static_cast<FieldType>(type));
    }
    header->nextId = reader.Number<std::int32_t>();
    header->rowCount = reader.Number<std::uint32_t>();
}

// Reads rows of a packet whose fields are the item table's, in any stored order.
class ItemRowReader {
public:
    explicit ItemRowReader(const std::vector<FieldDef>& fields)
        : m_fields(fields)
        , m_inDeclaredOrder(fields == ItemFieldDefs())
    {
        // Declared field of each stored position, so stored order may differ from ours.
        for (const FieldDef& field : fields)
            m_target.push_back(static_cast<ItemField>(DeclaredIndex(field.name)));
    }

    // One row; the reader fails when it is damaged or cut short.
    void Read(PacketReader& reader, ClipboardItem& item, SharedTexts* shared)
    {
        if (!m_inDeclaredOrder) {
            ReadRow(reader, m_fields, m_values);
            for (std::size_t f = 0; f < m_values.size() && reader.ok(); ++f) {
                if (!m_values[f].isNull())
                    item.SetValue(m_target[f], m_values[f]);
            }
            return;
        }
        std::uint32_t captionPrefix = 0;
        item.ID = reader.Number<std::int32_t>();
        item.Caption = reader.Text(&captionPrefix);
        item.TheContent = reader.Text();
        if (captionPrefix) {
            if (item.TheContent.size() < qsizetype(captionPrefix)) {
                reader.Fail();
                return;
            }
            item.Caption = SharedStartOf(item.TheContent, captionPrefix);
        }
        item.LastUsed = reader.Number<std::int64_t>();
        item.CopiedFrom = SharedOrPlain(shared, reader.TextBytes());
        item.Group = SharedOrPlain(shared, reader.TextBytes());
        item.ContentType = reader.Number<std::int32_t>();
        item.Protected = reader.Number<std::uint8_t>() != 0;
        item.Favorite = reader.Number<std::uint8_t>() != 0;
        item.TimesUsed = reader.Number<std::int64_t>();
        item.ApplicationName = SharedOrPlain(shared, reader.TextBytes());
        item.ReminderDate = reader.Number<std::int64_t>();
        item.ItemSize = reader.Double();
        item.WithReminder = reader.Number<std::int32_t>();
        item.EventType = reader.Number<std::int32_t>();
        item.Notes = reader.Text();
    }

private:
    const std::vector<FieldDef>& m_fields;
    bool m_inDeclaredOrder;
    std::vector<ItemField> m_target;
    std::vector<QVariant> m_values;
};

// A window onto a packet that arrives in pieces: a read that runs short pulls more bytes and is
// tried again from its start, so only the bytes of the rows not yet read are held.
class PacketWindow {
public:
    explicit PacketWindow(const PacketSource& source)
        : m_source(source)
        , m_buffer(64 * 1024, Qt::Uninitialized)
    {
    }

    // Runs parse on the bytes held until it reads without running short; false when it still
    // runs short at the end of the packet.
    template <typename Parse>
    bool Read(Parse&& parse)
    {
        for (;;) {
            PacketReader reader(m_buffer.constData() + m_at, m_size - m_at);
            parse(reader);
            if (reader.ok()) {
                m_at = reader.Position() - m_buffer.constData();
                return true;
            }
            if (!Pull())
                return false;
        }
    }
    // True when every byte of the packet has been read.
    bool AtEnd() { return m_at == m_size && !Pull() && !m_readFailed; }
    bool ReadFailed() const { return m_readFailed; }
    qsizetype Consumed() const { return m_pulled - (m_size - m_at); }

private:
    bool Pull()
    {
        if (m_ended)
            return false;
        // Keep the unread bytes, at the front; a row longer than the buffer doubles it.
        if (m_at > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_at, static_cast<std::size_t>(m_size - m_at));
            m_size -= m_at;
            m_at = 0;
        }
        if (m_size == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
        const qsizetype got = m_source(m_buffer.data() + m_size, m_buffer.size() - m_size);
        if (got <= 0) {
            m_ended = true;
            m_readFailed = got < 0;
            return false;
        }
        m_size += got;
        m_pulled += got;
        return true;
    }

    const PacketSource& m_source;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qsizetype m_size = 0;
    qsizetype m_pulled = 0;
    bool m_ended = false;
    bool m_readFailed = false;
};

} // namespace

namespace {

// The header and rows after the magic; false with a reason when they are damaged or cut short.
bool ReadPacketBody(PacketReader& reader, DecodedPacket* out, QString* why)
{
    PacketHeader header;
    ReadHeader(reader, &header, why);
    if (!why->isEmpty())
        return false;
    if (!reader.ok()) {
        *why = QStringLiteral("the item store's field list is damaged");
        return false;
    }
    if (static_cast<qsizetype>(header.rowCount) > reader.Remaining() / header.minimumRow) {
        *why = QStringLiteral("the item store's row count is damaged");
        return false;
    }
    DecodedPacket packet;
    packet.fields = header.fields;
    packet.nextId = header.nextId;
    packet.compatible = IsCompatibleSchema(packet.fields);
    if (packet.compatible) {
        ItemRowReader rows(packet.fields);
        SharedTexts shared;
        packet.items.reserve(header.rowCount);
        for (std::uint32_t r = 0; r < header.rowCount && reader.ok(); ++r)
            rows.Read(reader, packet.items.emplace_back(), &shared);
    } else {
        packet.generic.fields = packet.fields;
        packet.generic.nextId = packet.nextId;
        packet.generic.rows.reserve(header.rowCount);
        for (std::uint32_t r = 0; r < header.rowCount && reader.ok(); ++r)
            ReadRow(reader, packet.fields, packet.generic.rows.emplace_back());
    }
    if (!reader.ok()) {
        *why = QStringLiteral("the item store ends in the middle of a row");
        return false;
    }
    *out = std::move(packet);
    return true;
}

bool HasMagic(QByteArrayView bytes)
{
    return bytes.size() >= static_cast<qsizetype>(sizeof kMagic) + kCrcSize
        && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

} // namespace

bool DecodeStorePacket(const QByteArray& bytes, DecodedPacket* out, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!HasMagic(bytes))
        return fail(QStringLiteral("not an item store"));

    const qsizetype bodySize = bytes.size() - kCrcSize;
    if (!StorePacketChecksumMatches(bytes))
        return fail(QStringLiteral("the item store is damaged (checksum mismatch)"));

    PacketReader reader(bytes.constData() + sizeof kMagic, bodySize - qsizetype(sizeof kMagic));
    DecodedPacket packet;
    QString why;
    if (!ReadPacketBody(reader, &packet, &why))
        return fail(why);
    if (reader.Remaining() != 0)
        return fail(QStringLiteral("the item store has bytes after its last row"));
    *out = std::move(packet);
    return true;
}

bool DecodeStorePacketPrefix(QByteArrayView bytes, DecodedPacket* out, qsizetype* packetSize, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!HasMagic(bytes))
        return fail(QStringLiteral("not an item store"));
    PacketReader reader(bytes.data() + sizeof kMagic, bytes.size() - qsizetype(sizeof kMagic));
    DecodedPacket packet;
    QString why;
    if (!ReadPacketBody(reader, &packet, &why))
        return fail(why);
    const qsizetype bodySize = reader.Position() - bytes.data();
    if (bytes.size() - bodySize < kCrcSize)
        return fail(QStringLiteral("the item store ends in the middle of a row"));
    if (StorePacketCrc(0, bytes.first(bodySize)) != qFromLittleEndian<std::uint32_t>(bytes.data() + bodySize))
        return fail(QStringLiteral("the item store is damaged (checksum mismatch)"));
    *packetSize = bodySize + kCrcSize;
    *out = std::move(packet);
    return true;
}

namespace {

constexpr qsizetype kRecordHead = 5; // kind and length

bool DecodeRecordPayload(std::uint8_t kind, QByteArrayView payload, ItemRowReader& rows, StoreChange* change)
{
    PacketReader reader(payload.data(), payload.size());
    switch (kind) {
    case static_cast<std::uint8_t>(StoreRecordKind::Upsert):
        change->kind = StoreRecordKind::Upsert;
        change->nextId = reader.Number<std::int32_t>();
        rows.Read(reader, change->item, nullptr);
        change->id = change->item.ID;
        break;
    case static_cast<std::uint8_t>(StoreRecordKind::Delete):
        change->kind = StoreRecordKind::Delete;
        change->nextId = reader.Number<std::int32_t>();
        change->id = reader.Number<std::int32_t>();
        break;
    default: return false;
    }
    return reader.ok() && reader.Remaining() == 0;
}

} // namespace

namespace {

bool IsRecordKind(std::uint8_t kind)
{
    return kind == static_cast<std::uint8_t>(StoreRecordKind::Upsert)
        || kind == static_cast<std::uint8_t>(StoreRecordKind::Delete);
}

std::uint32_t StoredNumber(QByteArrayView plain, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(plain.data() + at);
}

// The payload sizes records are written with: a deletion's is fixed; an upsert holds the next
// ID and a row: its ID, six texts (a length each, at least), four 8-byte and three 4-byte
// numbers and two flags.
constexpr qsizetype kDeletePayload = 8;
constexpr qsizetype kSmallestUpsertPayload = 4 + 4 + 4 * 6 + 8 * 4 + 4 * 3 + 2;

// A whole record at `at`, head and checksum sound; end gets where it ends. budget is what may
// still be checksummed: a search past damage must not take long whatever the bytes hold.
bool WholeRecordAt(QByteArrayView plain, qsizetype at, qsizetype* end, qsizetype* budget)
{
    const qsizetype left = plain.size() - at;
    if (left < kRecordHead + kCrcSize)
        return false;
    const std::uint32_t length = StoredNumber(plain, at + 1);
    const auto kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[at]) ^ LengthCheck(length));
    if (!IsRecordKind(kind) || length >= 0x80000000u || kRecordHead + qsizetype(length) + kCrcSize > left)
        return false;
    if (kind == static_cast<std::uint8_t>(StoreRecordKind::Delete) ? qsizetype(length) != kDeletePayload
                                                                    : qsizetype(length) < kSmallestUpsertPayload)
        return false;
    *budget -= qsizetype(length);
    if (*budget < 0
        || StorePacketCrc(0, plain.sliced(at, kRecordHead + qsizetype(length)))
               != StoredNumber(plain, at + kRecordHead + qsizetype(length)))
        return false;
    *end = at + kRecordHead + qsizetype(length) + kCrcSize;
    return true;
}

// Whether the record at `at` is whole when written with this head: its checksum matches.
bool WholeWithHead(QByteArrayView plain, qsizetype at, std::uint8_t kindByte, qsizetype length)
{
    if (length < 0 || plain.size() - at - kRecordHead - length < kCrcSize)
        return false;
    char head[kRecordHead];
    head[0] = static_cast<char>(kindByte);
    qToLittleEndian(static_cast<std::uint32_t>(length), head + 1);
    const std::uint32_t crc = StorePacketCrc(StorePacketCrc(0, QByteArrayView(head, kRecordHead)),
                                             plain.sliced(at + kRecordHead, length));
    return crc == StoredNumber(plain, at + kRecordHead + length);
}

// A record cut short and one whose head was damaged look alike: the head claims more bytes than
// follow, or the last record fails its checksum. A damaged head is found by mending it: the
// payload ends where its own encoding says, and a kind byte may have turned into the other
// kind; when the checksum matches the record so mended, the record is whole and its head is
// damaged (32 bits of check, not the kind's 8). end gets where it ends.
bool WholeRecordWithDamagedHead(QByteArrayView plain, qsizetype at, ItemRowReader& rows, qsizetype* end)
{
    const qsizetype left = plain.size() - at;
    const auto kindByte = static_cast<std::uint8_t>(plain[at]);
    const char* payload = plain.data() + at + kRecordHead;
    for (const StoreRecordKind kind : {StoreRecordKind::Upsert, StoreRecordKind::Delete}) {
        // The length as the payload says.
        PacketReader reader(payload, left - kRecordHead);
        reader.Number<std::int32_t>();
        if (kind == StoreRecordKind::Upsert) {
            ClipboardItem item;
            rows.Read(reader, item, nullptr);
        } else {
            reader.Number<std::int32_t>();
        }
        const qsizetype length = reader.Position() - payload;
        if (reader.ok() && (kindByte ^ LengthCheck(static_cast<std::uint32_t>(length))) == static_cast<std::uint8_t>(kind)
            && WholeWithHead(plain, at, kindByte, length)) {
            *end = at + kRecordHead + length + kCrcSize;
            return true;
        }
        // The kind as the length says.
        const std::uint32_t stored = StoredNumber(plain, at + 1);
        const auto mended = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) ^ LengthCheck(stored));
        if (mended != kindByte && stored < 0x80000000u && WholeWithHead(plain, at, mended, qsizetype(stored))) {
            *end = at + kRecordHead + qsizetype(stored) + kCrcSize;
            return true;
        }
    }
    return false;
}

// The whole records from `from` on, each found by its checksum, past any damage. Bytes made to
// look like many record heads end the search early: the count is then the least there are.
int WholeRecordsFrom(QByteArrayView plain, qsizetype from)
{
    int found = 0;
    qsizetype budget = 4 * (plain.size() - from) + 1024 * 1024;
    for (qsizetype at = from; at < plain.size() && budget >= 0;) {
        qsizetype end = 0;
        if (WholeRecordAt(plain, at, &end, &budget)) {
            ++found;
            at = end;
        } else {
            ++at;
        }
    }
    return found;
}

} // namespace

StoreRecordScan ScanStoreRecords(QByteArrayView plain)
{
    StoreRecordScan scan;
    ItemRowReader rows(ItemFieldDefs());
    const qsizetype size = plain.size();
    qsizetype at = 0;
    // The damaged record counts as one change; the whole ones after it are lost with it.
    const auto damaged = [&](qsizetype damagedEnd) {
        scan.damaged = true;
        scan.error = QStringLiteral("the item store's change records are damaged");
        scan.lostChanges = 1 + WholeRecordsFrom(plain, damagedEnd > at ? damagedEnd : at + 1);
    };
    while (at < size) {
        const qsizetype left = size - at;
        if (left < kRecordHead) {
            scan.tornTail = true;
            break;
        }
        const std::uint32_t length = StoredNumber(plain, at + 1);
        const auto kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[at]) ^ LengthCheck(length));
        // No record is written with a length of 2 GiB or more.
        if (!IsRecordKind(kind) || length >= 0x80000000u) {
            damaged(0);
            break;
        }
        const qsizetype whole = kRecordHead + qsizetype(length) + kCrcSize;
        const bool crcOk = whole <= left
            && StorePacketCrc(0, plain.sliced(at, kRecordHead + qsizetype(length)))
                   == StoredNumber(plain, at + kRecordHead + qsizetype(length));
        if (!crcOk && whole >= left) {
            qsizetype damagedEnd = 0;
            if (WholeRecordWithDamagedHead(plain, at, rows, &damagedEnd)) {
                damaged(damagedEnd);
                break;
            }
            // Cut short, or the last record failing its checksum: its write never ended.
            scan.tornTail = true;
            break;
        }
        StoreChange change;
        if (!crcOk || !DecodeRecordPayload(kind, plain.sliced(at + kRecordHead, length), rows, &change)) {
            damaged(0);
            break;
        }
        scan.changes.push_back(std::move(change));
        at += whole;
        scan.wholeBytes = at;
    }
    return scan;
}

std::uint16_t StorePacketVersionOf(QByteArrayView plain)
{
    if (plain.size() < qsizetype(sizeof kMagic) + 2 || std::memcmp(plain.data(), kMagic, sizeof kMagic) != 0)
        return 0;
    return qFromLittleEndian<std::uint16_t>(plain.data() + sizeof kMagic);
}

namespace {

StoreRowsStatus Failed(StoreRowsStatus status, const QString& why, QString* error)
{
    if (error)
        *error = why;
    return status;
}

// A read that ran out: the source failed, or the packet is shorter than it says.
StoreRowsStatus ShortOrDamaged(const PacketWindow& window, const QString& why, QString* error)
{
    return window.ReadFailed() ? Failed(StoreRowsStatus::ReadFailed, QStringLiteral("the item store could not be read"), error)
                               : Failed(StoreRowsStatus::Damaged, why, error);
}

// The start of a packet: the magic and the field list. Done, or why not.
StoreRowsStatus ReadPacketStart(PacketWindow& window, PacketHeader* header, QString* error)
{
    const auto fail = [&](StoreRowsStatus status, const QString& why) { return Failed(status, why, error); };
    const auto shortOrDamaged = [&](const QString& why) { return ShortOrDamaged(window, why, error); };
    char magic[sizeof kMagic] = {};
    if (!window.Read([&](PacketReader& reader) { reader.Bytes(magic, sizeof magic); })
        || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return shortOrDamaged(QStringLiteral("not an item store"));
    QString why;
    const bool headerRead = window.Read([&](PacketReader& reader) {
        *header = PacketHeader();
        why.clear();
        ReadHeader(reader, header, &why);
        if (!why.isEmpty())
            reader.Fail();
    });
    if (!why.isEmpty())
        return fail(StoreRowsStatus::Damaged, why);
    if (!headerRead)
        return shortOrDamaged(QStringLiteral("the item store's field list is damaged"));
    return StoreRowsStatus::Done;
}

} // namespace

StoreRowsStatus MeasureStorePacket(qsizetype fileSize, const PacketSource& source, qsizetype* bodySize,
                                   QString* error)
{
    const auto fail = [&](StoreRowsStatus status, const QString& why) { return Failed(status, why, error); };
    PacketWindow window(source);
    const auto shortOrDamaged = [&](const QString& why) { return ShortOrDamaged(window, why, error); };
    PacketHeader header;
    if (const StoreRowsStatus status = ReadPacketStart(window, &header, error); status != StoreRowsStatus::Done)
        return status;
    if (static_cast<qsizetype>(header.rowCount) > (fileSize - window.Consumed()) / header.minimumRow)
        return fail(StoreRowsStatus::Damaged, QStringLiteral("the item store's row count is damaged"));
    for (std::uint32_t r = 0; r < header.rowCount; ++r) {
        const bool read = window.Read([&](PacketReader& reader) {
            for (const FieldDef& field : header.fields) {
                if (!IsText(field.type)) {
                    reader.Skip(MinimumSize(field.type));
                    continue;
                }
                const auto length = reader.Number<std::uint32_t>();
                if (!(length & kPrefixFlag))
                    reader.Skip(static_cast<qsizetype>(length));
            }
        });
        if (!read)
            return shortOrDamaged(QStringLiteral("the item store ends in the middle of a row"));
    }
    *bodySize = window.Consumed();
    return StoreRowsStatus::Done;
}

bool StorePacketChecksumMatches(QByteArrayView packet)
{
    if (packet.size() < kCrcSize)
        return false;
    const qsizetype bodySize = packet.size() - kCrcSize;
    const std::uint32_t storedCrc = qFromLittleEndian<std::uint32_t>(packet.data() + bodySize);
    return StorePacketCrc(0, packet.first(bodySize)) == storedCrc;
}

std::uint32_t StorePacketCrc(std::uint32_t crc, QByteArrayView bytes)
{
    return static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

StoreRowsStatus DecodeStoreRows(qsizetype bodySize, const PacketSource& source,
                                const std::function<bool(const ClipboardItem&)>& onItem, QString* error)
{
    const auto fail = [&](StoreRowsStatus status, const QString& why) { return Failed(status, why, error); };
    PacketWindow window(source);
    const auto shortOrDamaged = [&](const QString& why) { return ShortOrDamaged(window, why, error); };
    PacketHeader header;
    if (const StoreRowsStatus status = ReadPacketStart(window, &header, error); status != StoreRowsStatus::Done)
        return status;
    if (static_cast<qsizetype>(header.rowCount) > (bodySize - window.Consumed()) / header.minimumRow)
        return fail(StoreRowsStatus::Damaged, QStringLiteral("the item store's row count is damaged"));
    if (!IsCompatibleSchema(header.fields))
        return fail(StoreRowsStatus::OtherFields, QStringLiteral("the item store was written with other fields"));

    ItemRowReader rows(header.fields);
    ClipboardItem item;
    for (std::uint32_t r = 0; r < header.rowCount; ++r) {
        const bool read = window.Read([&](PacketReader& reader) {
            item = ClipboardItem();
            rows.Read(reader, item, nullptr);
        });
        if (!read)
            return shortOrDamaged(QStringLiteral("the item store ends in the middle of a row"));
        if (!onItem(item))
            return StoreRowsStatus::Stopped;
    }
    if (!window.AtEnd())
        return shortOrDamaged(QStringLiteral("the item store has bytes after its last row"));
    return StoreRowsStatus::Done;
}
