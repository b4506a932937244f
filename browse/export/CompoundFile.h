#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

// Both the container and the workbook inside it are little-endian.
inline void Put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

inline void Put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

// Writes a compound file (version 3, 512-byte sectors) that holds one stream, as .xls workbooks
// are stored. The stream's bytes follow the header directly, so they are passed through as they
// are made and never held in memory as a whole; its size must be known at the start. A stream
// shorter than 4096 bytes lives in the mini stream, as readers expect.
class CompoundFileWriter {
public:
    // The largest stream written: sector numbers and BIFF offsets are 32 bits, and some readers
    // take sizes as signed.
    static constexpr std::uint64_t kMaxStreamSize = 0x7FFFFFFFu;

    CompoundFileWriter(QIODevice& device, const QString& streamName, std::uint64_t streamSize);

    // Writes the header. False when the size is too large or the device refused.
    bool Begin();
    // Passes the next bytes of the stream.
    bool Write(const QByteArray& bytes);
    // Pads the stream and writes the allocation tables and the directory. False when the stream
    // was not exactly as long as announced.
    bool Finish();

    QString error() const { return m_error; }

private:
    bool Put(const QByteArray& bytes);
    bool Fail(const QString& error);

    QIODevice& m_device;
    QString m_streamName;
    std::uint64_t m_streamSize;
    std::uint64_t m_written = 0;
    QString m_error;
};
