#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The byte stream cipher of every ".stm" data file (settings, item store, grid layout).
// A 16-bit register R starts at the start key; each byte is XORed with the high byte of R, then
// R := ((plain + (R & 255)) & 255) * multiplier + addend (mod 65536).
struct StmKey {
    std::uint16_t startKey;
    std::uint16_t multiplier;
    std::uint16_t addend;
};

// Built-in defaults of the installation's key (vendor.ini may override them). The multiplier has
// the form k * 256 + 1 with k odd and the addend's low byte is 0: then different register states
// never yield the same key byte, so a changed plain byte changes every later cipher byte.
inline constexpr StmKey kDefaultStmKey{0xC35A, 0x6B01, 0x9E00};

// The key that the program uses for all of its files; set once at start-up from vendor.ini.
const StmKey& ActiveStmKey();
void SetActiveStmKey(const StmKey& key);

// Both return false and write nothing when the two lengths differ. The output may be the input.
bool EncipherStream(const std::uint8_t* plain, std::size_t plainLength, std::uint8_t* out,
                    const StmKey& key, std::size_t outLength);
bool DecipherStream(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* out,
                    const StmKey& key, std::size_t outLength);

// Deciphers a stream that arrives in pieces: the register carries over from one piece to the
// next, so a long file can be read a window at a time.
class StmDecipherer {
public:
    explicit StmDecipherer(const StmKey& key = ActiveStmKey());
    void DecipherInPlace(std::uint8_t* data, std::size_t size);

private:
    std::uint8_t m_high[256];
    std::uint8_t m_low[256];
    std::uint32_t m_registerLow;
    std::uint32_t m_registerHigh;
};

// Convenience forms for whole buffers; the in-place forms spare a second buffer of a large file.
void EncipherInPlace(QByteArray& bytes, const StmKey& key = ActiveStmKey());
void DecipherInPlace(QByteArray& bytes, const StmKey& key = ActiveStmKey());
QByteArray EncipherBytes(const QByteArray& plain, const StmKey& key = ActiveStmKey());
QByteArray DecipherBytes(const QByteArray& cipher, const StmKey& key = ActiveStmKey());
