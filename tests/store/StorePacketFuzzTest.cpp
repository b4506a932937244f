/*
 * Checks that the store packet decoder survives broken input: it feeds random bytes and altered
 * copies of one valid packet to DecodeStorePacket. Half of the rounds recompute the trailing
 * checksum first, so that altered content gets past that check. An accepted input is encoded again
 * and must decode once more, and a refused one must carry an error text. The generator has a
 * constant seed, so a failing round comes back on the next run.
 */
#include "store/StorePacket.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

namespace {

// Re-seals a mutated packet with a matching checksum, so the mutation reaches the parser.
QByteArray WithFixedChecksum(QByteArray packet)
{
    // Shorter inputs pass through unchanged, which also keeps the size minus four below from going
    // negative.
    if (packet.size() < 8)
        return packet;
    // The last four bytes hold the little-endian CRC-32 of what precedes them: for 100 bytes it
    // covers 0 to 95 and is stored at 96 to 99.
    const qsizetype body = packet.size() - 4;
    const auto crc = static_cast<quint32>(
        crc32_z(0, reinterpret_cast<const Bytef*>(packet.constData()), static_cast<z_size_t>(body)));
    qToLittleEndian(crc, packet.data() + body);
    return packet;
}

QByteArray SamplePacket()
{
    std::vector<ClipboardItem> rows;
    for (int i = 0; i < 6; ++i) {
        ClipboardItem item = TextItem(QStringLiteral("row %1 Grüße").arg(i));
        item.ID = i + 1;
        item.Notes = QStringLiteral("n");
        rows.push_back(item);
    }
    return EncodeItemPacket(rows, 7);
}

QByteArray Mutate(QByteArray bytes, QRandomGenerator& random)
{
    const int mutations = 1 + static_cast<int>(random.bounded(4));
    // A truncation at offset 0 empties the array, and bounded() needs a size above zero, so the
    // loop ends early then.
    for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
        const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size())));
        switch (random.bounded(5)) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.bounded(8))); break;
        case 1: bytes[at] = static_cast<char>(random.bounded(256)); break;
        case 2: bytes.truncate(at); break;
        case 3: bytes.insert(at, static_cast<char>(random.bounded(256))); break;
        case 4: bytes.remove(at, 1 + static_cast<qsizetype>(random.bounded(8))); break;
        }
    }
    return bytes;
}

} // namespace

// Random and mutated bytes must give a clean refusal or whole rows: never a crash or a hang.
TEST(StorePacketFuzz, RandomAndMutatedBytesNeverCrash)
{
    QRandomGenerator random(20261215);
    const QByteArray sample = SamplePacket();
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray input;
        if (round % 4 == 0) {
            input.resize(static_cast<qsizetype>(random.bounded(200)));
            for (char& c : input)
                c = static_cast<char>(random.bounded(256));
            if (round % 8 == 0)
                input.prepend("TKIS");
        } else {
            input = Mutate(sample, random);
        }
        // Odd rounds are mutated samples, so purely random input keeps its own last bytes.
        if (round % 2 == 1)
            input = WithFixedChecksum(input);
        DecodedPacket packet;
        QString error;
        if (DecodeStorePacket(input, &packet, &error)) {
            ++accepted;
            // Whatever was accepted can be written again.
            const QByteArray again = packet.compatible ? EncodeItemPacket(packet.items, packet.nextId)
                                                       : EncodePacketTable(packet.generic);
            DecodedPacket reread;
            EXPECT_TRUE(DecodeStorePacket(again, &reread, &error)) << error.toStdString();
        } else {
            ++refused;
            EXPECT_FALSE(error.isEmpty());
        }
    }
    EXPECT_GT(refused, 0);
    DecodedPacket packet;
    QString error;
    // The untouched sample must still decode; otherwise a decoder that refused everything would
    // pass.
    EXPECT_TRUE(DecodeStorePacket(sample, &packet, &error)) << error.toStdString();
    EXPECT_EQ(packet.items.size(), 6u);
    RecordProperty("accepted", accepted);
}
