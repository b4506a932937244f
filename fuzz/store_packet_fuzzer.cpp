#include "common/StmCipher.h"
#include "store/StorePacket.h"

#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// Feeds bytes to the item store reader twice: as they come (mostly stopped by the checksum) and
// re-sealed with a matching checksum, so mutations reach the field and row parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DecodedPacket packet;
    QString error;
    DecodeStorePacket(bytes, &packet, &error);

    if (bytes.size() >= 8) {
        const qsizetype body = bytes.size() - 4;
        const auto crc = static_cast<quint32>(
            crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<z_size_t>(body)));
        qToLittleEndian(crc, bytes.data() + body);
        if (DecodeStorePacket(bytes, &packet, &error) && packet.compatible)
            EncodeItemPacket(packet.items, packet.nextId);
    }
    DecodeStorePacket(DecipherBytes(bytes), &packet, &error);
    return 0;
}
