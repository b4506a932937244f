/*
 * Compares the fast cipher with a slow, byte-at-a-time one over several keys and inputs, and
 * deciphers each result back to the plain bytes. The other tests use the default key to check how
 * a changed byte spreads through the chained state, and that a length mismatch is refused before
 * anything is written.
 */
#include "common/StmCipher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <vector>

namespace {

// The cipher written out literally, one step per byte, to check the fast implementation against.
QByteArray ReferenceEncipher(const QByteArray& plain, const StmKey& key)
{
    QByteArray out(plain.size(), '\0');
    unsigned r = key.startKey;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const unsigned p = static_cast<unsigned char>(plain[i]);
        // The high byte of the state masks the plain byte, and the plain byte then feeds the next
        // state. With the key {0x1234, 0x00FF, 0x8001} and a first byte of 1, the output is 1 ^
        // 0x12 = 0x13; the state becomes (1 + 0x34) * 255 + 32769 = 46284 = 0xB4CC, so the second
        // byte is XORed with 0xB4.
        out[i] = static_cast<char>(p ^ ((r >> 8) & 0xFF));
        r = (((p + (r & 0xFF)) & 0xFF) * key.multiplier + key.addend) % 65536;
    }
    return out;
}

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

const std::vector<StmKey> kKeys{
    kDefaultStmKey,
    {0, 0, 0},
    {0xFFFF, 0xFFFF, 0xFFFF},
    {0x1234, 0x00FF, 0x8001},
};

} // namespace

TEST(StmCipher, MatchesTheLiteralAlgorithmAndRoundTrips)
{
    const std::vector<QByteArray> inputs{
        QByteArray(), QByteArray(1, '\0'), QByteArray("Tuck.in"), QByteArray(300, '\xFF'),
        RandomBytes(4099, 7),
    };
    for (const StmKey& key : kKeys) {
        for (const QByteArray& plain : inputs) {
            const QByteArray cipher = EncipherBytes(plain, key);
            EXPECT_EQ(cipher, ReferenceEncipher(plain, key)) << "key " << key.startKey;
            EXPECT_EQ(DecipherBytes(cipher, key), plain);
        }
    }
}

TEST(StmCipher, SamePlainBytesGiveSameCipherBytes)
{
    const QByteArray plain = RandomBytes(1000, 11);
    EXPECT_EQ(EncipherBytes(plain, kDefaultStmKey), EncipherBytes(plain, kDefaultStmKey));
    EXPECT_NE(EncipherBytes(plain, kDefaultStmKey), plain);
}

TEST(StmCipher, OneChangedByteChangesThatByteAndEveryLaterOne)
{
    const QByteArray plain = RandomBytes(2000, 3);
    const QByteArray cipher = EncipherBytes(plain, kDefaultStmKey);
    for (const qsizetype position : {qsizetype(0), qsizetype(1), qsizetype(999), qsizetype(1998)}) {
        for (const int delta : {1, 128, 255}) {
            QByteArray changed = plain;
            // The sum wraps within one byte, so a delta of 255 is the same as subtracting 1.
            changed[position] = static_cast<char>(changed[position] + delta);
            const QByteArray changedCipher = EncipherBytes(changed, kDefaultStmKey);
            for (qsizetype i = 0; i < position; ++i)
                ASSERT_EQ(changedCipher[i], cipher[i]) << "byte " << i << " before " << position;
            for (qsizetype i = position; i < plain.size(); ++i)
                ASSERT_NE(changedCipher[i], cipher[i]) << "byte " << i << " after " << position;
        }
    }
}

TEST(StmCipher, UnequalLengthsAreRefusedAndOutputUntouched)
{
    const std::uint8_t plain[4] = {1, 2, 3, 4};
    // One element longer than the input, so a wrong write of 5 bytes would land inside the array
    // and show up as a value other than 9.
    std::uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(EncipherStream(plain, 4, out, kDefaultStmKey, 5));
    EXPECT_FALSE(DecipherStream(plain, 4, out, kDefaultStmKey, 3));
    for (std::uint8_t byte : out)
        EXPECT_EQ(byte, 9);
    EXPECT_TRUE(EncipherStream(plain, 4, out, kDefaultStmKey, 4));
}
