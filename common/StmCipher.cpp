#include "common/StmCipher.h"

#include <cstring>

namespace {

StmKey g_activeKey = kDefaultStmKey;

// The register after a step depends only on x = (plain + R) & 255: R' = x * multiplier + addend.
// The tables hold the high byte (the next key byte) and the low byte of R' for every x.
struct StepTables {
    std::uint8_t high[256];
    std::uint8_t low[256];
};

StepTables MakeTables(const StmKey& key)
{
    StepTables tables{};
    for (std::uint32_t x = 0; x < 256; ++x) {
        const std::uint32_t r = (x * key.multiplier + key.addend) & 0xFFFFu;
        tables.high[x] = static_cast<std::uint8_t>(r >> 8);
        tables.low[x] = static_cast<std::uint8_t>(r);
    }
    return tables;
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
    const StepTables tables = MakeTables(key);
    // The low byte of R follows low' = low * m + (plain * m + a) (mod 256), whose inputs other
    // than low are known ahead; that keeps the chain from one byte to the next short. The high
    // byte is looked up from x, off that chain.
    const std::uint32_t m = key.multiplier & 0xFFu;
    const std::uint32_t a = key.addend & 0xFFu;
    std::uint32_t low = key.startKey & 0xFFu;
    std::uint8_t keyByte = static_cast<std::uint8_t>(key.startKey >> 8);
    for (std::size_t i = 0; i < plainLength; ++i) {
        const std::uint32_t p = plain[i];
        out[i] = static_cast<std::uint8_t>(p ^ keyByte);
        keyByte = tables.high[(p + low) & 0xFFu];
        low = low * m + (p * m + a);
    }
    return true;
}

bool DecipherStream(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* out,
                    const StmKey& key, std::size_t outLength)
{
    if (cipherLength != outLength)
        return false;
    if (out != cipher && cipherLength > 0)
        std::memcpy(out, cipher, cipherLength);
    StmDecipherer(key).DecipherInPlace(out, cipherLength);
    return true;
}

StmDecipherer::StmDecipherer(const StmKey& key)
    : m_registerLow(key.startKey & 0xFFu)
    , m_registerHigh(key.startKey >> 8)
{
    const StepTables tables = MakeTables(key);
    std::memcpy(m_high, tables.high, sizeof m_high);
    std::memcpy(m_low, tables.low, sizeof m_low);
}

void StmDecipherer::DecipherInPlace(std::uint8_t* data, std::size_t size)
{
    std::uint32_t low = m_registerLow;
    std::uint32_t high = m_registerHigh;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t p = static_cast<std::uint8_t>(data[i] ^ high);
        data[i] = p;
        const std::uint8_t x = static_cast<std::uint8_t>(p + low);
        high = m_high[x];
        low = m_low[x];
    }
    m_registerLow = low;
    m_registerHigh = high;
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

void EncipherInPlace(QByteArray& bytes, const StmKey& key)
{
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::size_t>(bytes.size());
    EncipherStream(data, size, data, key, size);
}

void DecipherInPlace(QByteArray& bytes, const StmKey& key)
{
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const auto size = static_cast<std::size_t>(bytes.size());
    DecipherStream(data, size, data, key, size);
}
