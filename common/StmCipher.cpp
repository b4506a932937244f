#include "common/StmCipher.h"

namespace {

StmKey g_activeKey = kDefaultStmKey;

// The register's next value depends only on the low byte of (plain + R), so it is kept as the
// unmasked sum: low bytes of sums and products never depend on higher bits, which keeps the
// dependency chain from one byte to the next short.
inline std::uint32_t NextRegister(std::uint32_t sum, const StmKey& key)
{
    return ((sum & 0xFFu) * key.multiplier + key.addend) & 0xFFFFu;
}

} // namespace

const StmKey& ActiveStmKey()
{
    return g_activeKey;
}

void SetActiveStmKey(const StmKey& key)
{
    g_activeKey = key;
}

bool EncipherStream(const std::uint8_t* plain, std::size_t plainLength, std::uint8_t* out,
                    const StmKey& key, std::size_t outLength)
{
    if (plainLength != outLength)
        return false;
    std::uint32_t r = key.startKey;
    for (std::size_t i = 0; i < plainLength; ++i) {
        const std::uint32_t p = plain[i];
        out[i] = static_cast<std::uint8_t>(p ^ (r >> 8));
        r = NextRegister(p + r, key);
    }
    return true;
}

bool DecipherStream(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* out,
                    const StmKey& key, std::size_t outLength)
{
    if (cipherLength != outLength)
        return false;
    std::uint32_t r = key.startKey;
    for (std::size_t i = 0; i < cipherLength; ++i) {
        const std::uint32_t p = (cipher[i] ^ (r >> 8)) & 0xFFu;
        out[i] = static_cast<std::uint8_t>(p);
        r = NextRegister(p + r, key);
    }
    return true;
}

QByteArray EncipherBytes(const QByteArray& plain, const StmKey& key)
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    EncipherStream(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                   static_cast<std::size_t>(plain.size()),
                   reinterpret_cast<std::uint8_t*>(out.data()), key,
                   static_cast<std::size_t>(out.size()));
    return out;
}

QByteArray DecipherBytes(const QByteArray& cipher, const StmKey& key)
{
    QByteArray out(cipher.size(), Qt::Uninitialized);
    DecipherStream(reinterpret_cast<const std::uint8_t*>(cipher.constData()),
                   static_cast<std::size_t>(cipher.size()),
                   reinterpret_cast<std::uint8_t*>(out.data()), key,
                   static_cast<std::size_t>(out.size()));
    return out;
}
