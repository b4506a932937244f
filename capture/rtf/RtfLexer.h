#pragma once

#include <QByteArray>

#include <cstdint>
#include <string_view>

// One piece of RTF source: a brace, a control word or symbol, a \'hh byte or a run of text.
struct RtfToken {
    enum class Kind { GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text, End };

    Kind kind = Kind::End;
    // The letters of a control word, or the bytes of a text run; views into the source.
    std::string_view text;
    // A control word's number, when it has one; always within ±kRtfMaxParameter.
    bool hasParameter = false;
    int parameter = 0;
    // The character after the backslash of a control symbol, or the value of a \'hh byte.
    std::uint8_t byte = 0;
};

// Numbers in RTF are 16 or 32 bits; longer digit runs are damage and saturate here.
inline constexpr int kRtfMaxParameter = 2'000'000'000;

// Splits RTF into tokens without judging them. Carriage returns and line feeds between tokens
// carry no meaning and are dropped; the one space that ends a control word is consumed with it.
// Every call advances through the source, so a loop over Next() ends at kind End.
class RtfLexer {
public:
    explicit RtfLexer(const QByteArray& source, qsizetype start = 0);

    RtfToken Next();
    // Passes over the raw bytes of \binN, as far as the source goes.
    void SkipBytes(qint64 count);

private:
    // Reads what follows a backslash into `token`; false when it was a broken \'hh escape.
    bool ReadControl(RtfToken& token);
    int HexDigit(qsizetype at) const;

    const QByteArray& m_source;
    qsizetype m_position = 0;
};
