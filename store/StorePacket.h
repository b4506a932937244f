#pragma once

#include "store/ItemTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

// The item table's file format before enciphering: a versioned binary packet that carries its
// own field list (name, type, size), so a store written with another set of fields can be
// converted by field name. Little-endian throughout:
//   "TKIS" | u16 version | u16 field count | fields | i32 next ID | u32 row count | rows | u32 CRC-32
//   field:  u8 type | u32 size | u16 name length | name (UTF-8)
//   values: Integer/AutoInc i32, LargeInt i64, Float f64, Boolean u8, DateTime i64 (ItemTime),
//           WideString/WideMemo u32 byte length + UTF-8; a length with the top bit set
//           instead says the text is the first (length & 0x7FFFFFFF) characters of the next
//           field's text (a text item's caption is the start of its content)
// The CRC covers every byte before it, so damage anywhere is found instead of yielding rows.
//
// In the store file the packet may be followed by change records, each enciphered as the
// continuation of the same stream, so one change costs a few bytes instead of the whole table:
//   record: u8 kind | u32 length | payload | u32 CRC-32 of kind, length and payload
//           kind: 1 upsert or 2 delete, XORed with the low byte of the CRC-32 of the length
//   upsert: i32 next ID | one row in the packet's encoding of the item table's fields, declared order
//   delete: i32 next ID | i32 ID
// A damaged head is told from a record cut short by more than the kind's 8 bits: the payload
// ends where its own encoding says, and the record mended (that length, or the other kind)
// passes its 32-bit checksum, which a torn one does not.

inline constexpr std::uint16_t kStorePacketVersion = 1;

// A table in the packet's own schema, one QVariant per field and row.
struct PacketTable {
    std::vector<FieldDef> fields;
    std::vector<std::vector<QVariant>> rows;
    std::int32_t nextId = 1;
};

struct DecodedPacket {
    std::vector<FieldDef> fields;
    std::int32_t nextId = 1;
    // Whether the packet's fields match the item table's by name, type and size.
    bool compatible = false;
    std::vector<ClipboardItem> items;   // filled when compatible
    PacketTable generic;                 // filled otherwise
};

// Encodes rows of the item table with its declared fields.
QByteArray EncodeItemPacket(const std::vector<ClipboardItem>& rows, std::int32_t nextId);

// Encodes a table of any fields (used for conversions and by tests that write older stores).
QByteArray EncodePacketTable(const PacketTable& table);

// Checks every read; false with a reason for anything that is not a whole, undamaged packet.
bool DecodeStorePacket(const QByteArray& bytes, DecodedPacket* out, QString* error);

// True when the stored fields match the item table's: the same count, and for each stored field
// a declared field of the same name with the same type and size.
bool IsCompatibleSchema(const std::vector<FieldDef>& stored);

// The packet's last four bytes are the CRC-32 of the bytes before them.
bool StorePacketChecksumMatches(QByteArrayView packet);
// The CRC-32 continued over more bytes (start with 0).
std::uint32_t StorePacketCrc(std::uint32_t crc, QByteArrayView bytes);

// Hands over the deciphered packet piece by piece, without its checksum: copies up to max bytes
// into `into` and returns how many, 0 at the end, -1 when reading failed.
using PacketSource = std::function<qsizetype(char* into, qsizetype max)>;

enum class StoreRowsStatus {
    Done,        // every row was handed on
    Stopped,     // the receiver asked to stop
    OtherFields, // the packet is of another schema: nothing was handed on
    Damaged,     // error says why
    ReadFailed,
};

// Decodes a packet of the item table's fields one row at a time, holding only a window of its
// bytes, and hands each row to onItem (which returns false to stop). The caller has checked the
// checksum already, so no row of a damaged packet is ever handed on. bodySize is the packet's
// size without the checksum.
StoreRowsStatus DecodeStoreRows(qsizetype bodySize, const PacketSource& source,
                                const std::function<bool(const ClipboardItem&)>& onItem, QString* error);

// Decodes the packet at the start of bytes, which may go on with change records; packetSize
// gets the packet's size, checksum included.
bool DecodeStorePacketPrefix(QByteArrayView bytes, DecodedPacket* out, qsizetype* packetSize, QString* error);

enum class StoreRecordKind : std::uint8_t { Upsert = 1, Delete = 2 };

struct StoreChange {
    StoreRecordKind kind = StoreRecordKind::Upsert;
    std::int32_t id = 0;     // the row's ID (for an upsert, item.ID)
    std::int32_t nextId = 0; // the table's next ID when it was written
    ClipboardItem item;      // upsert only
};

// One change record, not enciphered.
QByteArray EncodeUpsertRecord(const ClipboardItem& item, std::int32_t nextId);
QByteArray EncodeDeleteRecord(std::int32_t id, std::int32_t nextId);

struct StoreRecordScan {
    std::vector<StoreChange> changes; // of the whole records before any damage, in file order
    qsizetype wholeBytes = 0;         // bytes of those records
    bool tornTail = false;            // bytes after the whole records were dropped
    bool damaged = false;             // a damaged record that is not the file's torn end
    // With damaged: the changes that cannot be read, the damaged record and every whole record
    // found after it.
    int lostChanges = 0;
    QString error;
};

// Reads the records that follow the packet. A last record that is cut short or fails its
// checksum was never reported saved and is dropped; a damaged record with anything after it,
// or one whose head is damaged, is damage: the records before it stand, it and the rest are lost.
StoreRecordScan ScanStoreRecords(QByteArrayView plain);

// The packet version of a deciphered store that starts with the packet's magic; 0 otherwise.
std::uint16_t StorePacketVersionOf(QByteArrayView plain);

// Walks the packet's header and rows without decoding them, to find where it ends: bodySize
// gets its size without the checksum. Done, Damaged or ReadFailed.
StoreRowsStatus MeasureStorePacket(qsizetype fileSize, const PacketSource& source, qsizetype* bodySize,
                                   QString* error);
