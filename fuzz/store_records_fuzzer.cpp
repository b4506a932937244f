#include "FuzzSupport.h"

#include "common/StmCipher.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/StorePacket.h"

#include <QCoreApplication>
#include <QtEndian>

#include <zlib.h>

namespace {

std::uint32_t Crc(QByteArrayView bytes)
{
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// Turns the input into change records with sound heads and checksums, so mutations reach the
// payload reader: each record is a kind byte (odd: upsert, even: delete), a 16-bit length and
// that many payload bytes (fewer at the end).
QByteArray SealedRecords(const QByteArray& input)
{
    QByteArray records;
    qsizetype at = 0;
    while (at + 3 <= input.size()) {
        const auto kind = static_cast<std::uint8_t>((static_cast<std::uint8_t>(input[at]) & 1) ? 1 : 2);
        const qsizetype wanted = qFromLittleEndian<std::uint16_t>(input.constData() + at + 1);
        at += 3;
        const qsizetype length = std::min(wanted, input.size() - at);
        const auto le = qToLittleEndian(static_cast<std::uint32_t>(length));
        QByteArray record;
        record.append(static_cast<char>(kind ^ (Crc(QByteArrayView(reinterpret_cast<const char*>(&le), 4)) & 0xFF)));
        record.append(reinterpret_cast<const char*>(&le), 4);
        record.append(input.constData() + at, length);
        const auto crc = qToLittleEndian(Crc(record));
        record.append(reinterpret_cast<const char*>(&crc), 4);
        records += record;
        at += length;
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

// Feeds bytes to the change-record reader as they come and sealed, then as the records of a
// store file behind an empty packet, read by the whole-table loader and the row-by-row reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    ScanStoreRecords(bytes);
    const QByteArray sealed = SealedRecords(bytes);
    const StoreRecordScan scan = ScanStoreRecords(sealed);
    FUZZ_CHECK(scan.wholeBytes <= sealed.size());
    FUZZ_CHECK(!scan.damaged || !scan.error.isEmpty());

    DecodedPacket packet;
    qsizetype packetSize = 0;
    QString error;
    DecodeStorePacketPrefix(bytes, &packet, &packetSize, &error);

    const QString folder = FreshFolder(QStringLiteral("store"));
    const QByteArray plain = EncodeItemPacket({}, 1) + sealed;
    WriteScratchFile(folder + QStringLiteral("ClipboardContainer.stm"), EncipherBytes(plain));
    ItemTable table;
    StoreLoadOptions options;
    options.writeBackConversion = false;
    LoadItemStore(table, folder, options);
    ForEachStoredItem(folder, [](const ClipboardItem&) { return true; });
    return 0;
}
