#pragma once

#include <string_view>

// The control words the reader acts on. Everything else is looked up as Unknown and ignored
// (or, as the first word of a {\* group, makes the reader skip the group).
enum class RtfWord {
    Unknown,
    // document set-up
    Ansi,
    AnsiCodePage,
    Mac,
    Pc,
    Pca,
    DefaultFont,
    UnicodeSkip,
    Unicode,
    Binary,
    // destinations
    FontTable,
    ColorTable,
    Field,
    FieldInstruction,
    FieldResult,
    ListText,
    UnicodePair,     // \upr: an ANSI group and a {\*\ud} Unicode group for the same text
    UnicodeVersion,  // \ud
    SkippedDestination,
    // breaks and special characters
    Paragraph,
    Line,
    Tab,
    Cell,
    Row,
    Character,       // a word that stands for one character, see RtfWordCharacter
    // character formatting
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    FontSize,
    Font,
    Foreground,
    Highlight,
    Background,
    Superscript,
    Subscript,
    NoSuperSub,
    Caps,
    SmallCaps,
    Hidden,
    // paragraph formatting
    ParagraphDefault,
    InTable,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    // font and colour table entries
    FontCharset,
    Red,
    Green,
    Blue,
};

RtfWord RtfLookUpWord(std::string_view name);

// The character a RtfWord::Character word stands for.
char16_t RtfWordCharacter(std::string_view name);
