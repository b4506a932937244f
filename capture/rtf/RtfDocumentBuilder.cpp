/*
 * Turns RTF bytes into formatted text in a QTextDocument. Read takes tokens from the lexer and
 * hands them to handlers that work on a stack of group states: a nested group starts as a copy of
 * its parent, and its closing brace drops what it changed. Document text passes through two
 * buffers, raw bytes first and decoded text second, and is inserted with the code page and format
 * of the group on top at that moment. The buffers therefore have to be flushed before the state
 * changes. Paragraph breaks and cell tabs wait until text follows them. Font names, colours and
 * field instructions are collected aside and looked up when text is formatted.
 */
#include "capture/rtf/RtfDocumentBuilder.h"

#include "capture/rtf/RtfLexer.h"

#include <QTextDocument>

#include <algorithm>

namespace {

// Sizes a damaged document could otherwise grow without end.
constexpr qsizetype kMaxFontNameLength = 256;
// Counted in UTF-16 units; AppendText drops whatever goes beyond it.
constexpr qsizetype kMaxFieldInstructionLength = 4096;
constexpr int kMaxUnicodeSkip = 255;
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276; // 1638 points, the most word processors offer

// An RTF switch: \b and \b1 turn bold on, \b0 turns it off.
bool OnUnlessZero(const RtfToken& token)
{
    return !token.hasParameter || token.parameter != 0;
}

// Characters QTextDocument gives a meaning of its own (frame marks, object slots) or that are
// no text at all; a damaged \uN must not smuggle them in.
bool IsInsertable(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x20)
        return code == '\t';
    return !(code >= 0xFDD0 && code <= 0xFDEF) && code != 0xFFFC && code != 0xFFFE && code != 0xFFFF;
}

// Lone surrogates (a \uN pair cut apart) become U+FFFD instead of broken UTF-16.
QString WithPairedSurrogates(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.append(c);
            // The extra step consumes the low half, so the loop does not meet it again as a lone
            // surrogate.
            result.append(text[++i]);
        } else if (c.isSurrogate()) {
            result.append(QChar(QChar::ReplacementCharacter));
        } else {
            result.append(c);
        }
    }
    return result;
}

// The target of a HYPERLINK field: HYPERLINK "url", HYPERLINK url or HYPERLINK \l "bookmark".
QString HyperlinkTarget(const QString& instruction)
{
    // An empty result means "no link". HYPERLINK \l "top" becomes "#top", an anchor within the
    // document.
    QString rest = instruction.trimmed();
    static const QLatin1String kHyperlink("HYPERLINK");
    if (!rest.startsWith(kHyperlink, Qt::CaseInsensitive))
        return {};
    rest = rest.mid(kHyperlink.size()).trimmed();
    QString prefix;
    if (rest.startsWith(QLatin1String("\\l"))) {
        prefix = QStringLiteral("#");
        rest = rest.mid(2).trimmed();
    }
    if (rest.startsWith(u'"')) {
        const qsizetype end = rest.indexOf(u'"', 1);
        // For "ab" the closing quote is at 3, so mid(1, 2) gives ab. Without a closing quote the
        // length is -1, which takes everything after the opening one.
        return prefix + rest.mid(1, end < 0 ? -1 : end - 1);
    }
    // Another switch stands where the target should be, so the field gets no link.
    if (rest.startsWith(u'\\'))
        return {};
    const qsizetype end = rest.indexOf(u' ');
    return prefix + rest.left(end < 0 ? rest.size() : end);
}

} // namespace

// A new cursor stands at the beginning of the document, so the text goes in before anything the
// document already holds.
RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument* document)
    : m_cursor(document)
{
    // Saves reallocations at usual nesting depths; the limit is kRtfMaxGroupDepth, checked in
    // OnGroupStart.
    m_groups.reserve(64);
}

// Reads until the outermost group closes or the input ends. Input without an opening brace leaves
// the document as it was.
void RtfDocumentBuilder::Read(const QByteArray& rtf, qsizetype start)
{
    RtfLexer lexer(rtf, start);
    while (!m_finished) {
        const RtfToken token = lexer.Next();
        if (token.kind == RtfToken::Kind::End)
            break;
        // Inside groups nested too deeply to be stored, only the braces are counted and the
        // content is dropped. When the count is back at 0, reading goes on in the deepest stored
        // group. \bin data must still be jumped over, because its bytes may look like braces.
        if (m_overflowDepth > 0) {
            if (token.kind == RtfToken::Kind::GroupStart)
                ++m_overflowDepth;
            else if (token.kind == RtfToken::Kind::GroupEnd)
                --m_overflowDepth;
            else if (token.kind == RtfToken::Kind::ControlWord && token.text == "bin")
                lexer.SkipBytes(token.parameter);
            continue;
        }
        // The handlers need an open group to work on, so anything before the first "{" is ignored.
        if (m_groups.empty() && token.kind != RtfToken::Kind::GroupStart)
            continue;
        switch (token.kind) {
        case RtfToken::Kind::GroupStart: OnGroupStart(); break;
        case RtfToken::Kind::GroupEnd: OnGroupEnd(); break;
        case RtfToken::Kind::ControlWord: OnControlWord(token, lexer); break;
        case RtfToken::Kind::ControlSymbol: OnControlSymbol(static_cast<char>(token.byte)); break;
        case RtfToken::Kind::HexByte:
            // Any content ends the group's beginning, so a \* after it no longer marks the group
            // as optional.
            State().fresh = false;
            // Passed as not literal: an escaped ";" is then data and does not end a font or colour
            // entry.
            OnByte(static_cast<char>(token.byte), false);
            break;
        case RtfToken::Kind::Text:
            State().fresh = false;
            for (const char c : token.text)
                OnByte(c, true);
            break;
        case RtfToken::Kind::End: break;
        }
    }
    // The outermost group stays on the stack when its brace closes, so this runs for complete and
    // truncated documents alike, and Finish still has a state to take the format from.
    if (!m_groups.empty())
        Finish();
}

void RtfDocumentBuilder::OnGroupStart()
{
    m_fallbackToSkip = 0; // a brace ends the fallback of \uN
    // Groups beyond the limit are counted instead of stored, which bounds the memory a document of
    // nothing but "{" can take.
    if (m_groups.size() >= static_cast<size_t>(kRtfMaxGroupDepth)) {
        ++m_overflowDepth;
        return;
    }
    if (m_groups.empty()) {
        m_groups.emplace_back();
        return;
    }
    FlushText();
    GroupState child = State();
    child.starred = false;
    child.fresh = true;
    m_groups.push_back(std::move(child));
}

// Everything that depends on the closing group's state has to happen before pop_back.
void RtfDocumentBuilder::OnGroupEnd()
{
    m_fallbackToSkip = 0;
    const Destination destination = State().destination;
    const bool outermost = m_groups.size() == 1;
    // A destination is complete when the enclosing group has a different one. Inner groups that
    // merely inherited it, as in {\*\fldinst{HYPERLINK ...}}, must not finish it early.
    const Destination outer = outermost ? Destination::Text : m_groups[m_groups.size() - 2].destination;
    FlushText(destination == Destination::ListText && outer != Destination::ListText);
    // Runs for the table's own brace and inner ones too. That is harmless, since FinishFontEntry
    // keeps a name already stored.
    if (destination == Destination::FontTable)
        FinishFontEntry();
    // A last entry without its ";" still counts.
    if (destination == Destination::ColorTable && outer != Destination::ColorTable
        && (m_red >= 0 || m_green >= 0 || m_blue >= 0))
        FinishColorEntry();
    if (outermost) {
        m_finished = true; // text after the document's closing brace is not part of it
        return;
    }
    if (destination == Destination::FieldInstruction && outer != Destination::FieldInstruction)
        FinishFieldInstruction();
    m_groups.pop_back();
}

void RtfDocumentBuilder::OnControlWord(const RtfToken& token, RtfLexer& lexer)
{
    const RtfWord word = RtfLookUpWord(token.text);
    GroupState& group = State();
    // Taken before the flag is cleared: the first word of a {\* group decides whether the group is
    // read.
    const bool first = group.fresh;
    group.fresh = false;
    // Comes before the fallback check because the binary bytes must be skipped in any case;
    // otherwise they would be read as RTF. As fallback, the word and its data count as one
    // character.
    if (word == RtfWord::Binary) {
        FlushBytes();
        lexer.SkipBytes(token.parameter);
        if (m_fallbackToSkip > 0)
            --m_fallbackToSkip;
        return;
    }
    if (m_fallbackToSkip > 0) {
        --m_fallbackToSkip;
        return;
    }
    if (word == RtfWord::Unicode)
        FlushBytes();
    else
        FlushText();

    if (group.starred && first) {
        // {\* groups are optional extras: only those this reader understands are read.
        switch (word) {
        case RtfWord::FontTable:
        case RtfWord::ColorTable:
        case RtfWord::Field:
        case RtfWord::FieldInstruction:
        case RtfWord::FieldResult:
        case RtfWord::ListText:
        case RtfWord::UnicodeVersion:
            break;
        default:
            group.destination = Destination::Skip;
            return;
        }
    }

    switch (group.destination) {
    case Destination::Skip:
        if (word == RtfWord::UnicodeVersion && group.unicodeDestination) {
            group.destination = *group.unicodeDestination;
            group.unicodeDestination.reset();
        }
        return;
    case Destination::FontTable:
    case Destination::ColorTable:
        ApplyTableWord(word, token);
        return;
    case Destination::Text:
    case Destination::ListText:
    case Destination::FieldInstruction:
        ApplyFormatting(word, token);
        return;
    }
}

// Handles words inside the font and colour tables, where \f begins an entry instead of choosing a
// font.
void RtfDocumentBuilder::ApplyTableWord(RtfWord word, const RtfToken& token)
{
    GroupState& group = State();
    const int component = std::clamp(token.parameter, 0, 255);
    switch (word) {
    case RtfWord::Font:
        // Stores the name of the entry before, for tables that do not wrap each font in a group. A
        // number defined twice then starts over with an empty entry.
        FinishFontEntry();
        m_fontEntry = token.parameter;
        m_fonts[token.parameter] = FontEntry{};
        break;
    case RtfWord::FontCharset:
        // A character set given before any \f has no entry to belong to and is ignored.
        if (m_fontEntry)
            m_fonts[*m_fontEntry].charset = token.parameter;
        break;
    case RtfWord::Unicode: AppendCodePoint(token.parameter); m_fallbackToSkip = group.unicodeSkip; break;
    case RtfWord::UnicodeSkip: group.unicodeSkip = std::clamp(token.hasParameter ? token.parameter : 1, 0, kMaxUnicodeSkip); break;
    // The components are -1 until named, which lets FinishColorEntry tell an empty entry from
    // black.
    case RtfWord::Red: m_red = component; break;
    case RtfWord::Green: m_green = component; break;
    case RtfWord::Blue: m_blue = component; break;
    case RtfWord::SkippedDestination:
    case RtfWord::UnicodePair: group.destination = Destination::Skip; break;
    default: break;
    }
}

// Runs for text, list labels and field instructions. OnControlWord has already flushed as the word
// requires, so a change made here affects only what follows.
void RtfDocumentBuilder::ApplyFormatting(RtfWord word, const RtfToken& token)
{
    GroupState& group = State();
    CharacterState& characters = group.characters;
    const bool inText = group.destination == Destination::Text;
    switch (word) {
    case RtfWord::Ansi: m_codePage = kRtfDefaultCodePage; break;
    case RtfWord::Mac: m_codePage = 10000; break;
    case RtfWord::Pc: m_codePage = 437; break;
    case RtfWord::Pca: m_codePage = 850; break;
    case RtfWord::AnsiCodePage:
        m_codePage = RtfIsKnownCodePage(token.parameter) ? token.parameter : kRtfDefaultCodePage;
        break;
    case RtfWord::DefaultFont: m_defaultFont = token.parameter; break;
    case RtfWord::UnicodeSkip:
        group.unicodeSkip = std::clamp(token.hasParameter ? token.parameter : 1, 0, kMaxUnicodeSkip);
        break;
    case RtfWord::Unicode:
        AppendCodePoint(token.parameter);
        m_fallbackToSkip = group.unicodeSkip;
        break;

    case RtfWord::FontTable:
        group.destination = Destination::FontTable;
        // Forgets the entry of an earlier table, so a stray character set or name cannot change
        // that font.
        m_fontEntry.reset();
        break;
    case RtfWord::ColorTable:
        group.destination = Destination::ColorTable;
        m_colors.clear();
        m_red = m_green = m_blue = -1;
        break;
    // A nested field must not inherit the link of the field around it.
    case RtfWord::Field: group.fieldLink.clear(); break;
    case RtfWord::FieldInstruction:
        group.destination = Destination::FieldInstruction;
        m_fieldInstruction.clear();
        break;
    case RtfWord::FieldResult:
        group.destination = Destination::Text;
        group.inFieldResult = true;
        break;
    case RtfWord::ListText:
        if (inText)
            group.destination = Destination::ListText;
        break;
    case RtfWord::UnicodePair:
        group.unicodeDestination = group.destination;
        group.destination = Destination::Skip;
        break;
    case RtfWord::SkippedDestination: group.destination = Destination::Skip; break;

    case RtfWord::Paragraph:
    case RtfWord::Row:
        if (inText && !characters.hidden) {
            if (word == RtfWord::Row)
                m_pendingCells = 0;
            EndParagraph();
        }
        break;
    case RtfWord::Cell:
        // Only counted; the tabs are written when text follows. An empty cell between two filled
        // ones thus gives two tabs.
        if (inText && !characters.hidden)
            ++m_pendingCells;
        break;
    // A line separator breaks the line but stays in the same text block, so the paragraph's
    // alignment goes on.
    case RtfWord::Line: AppendText(QString(QChar(QChar::LineSeparator))); break;
    case RtfWord::Tab: AppendText(u"\t"); break;
    case RtfWord::Character: AppendText(QString(QChar(RtfWordCharacter(token.text)))); break;

    // Resets the characters only; alignment, table state and field link belong to the group and
    // stay.
    case RtfWord::Plain: characters = CharacterState{}; break;
    case RtfWord::Bold: characters.bold = OnUnlessZero(token); break;
    case RtfWord::Italic: characters.italic = OnUnlessZero(token); break;
    case RtfWord::Underline: characters.underline = OnUnlessZero(token); break;
    case RtfWord::UnderlineNone: characters.underline = false; break;
    case RtfWord::Strike: characters.strike = OnUnlessZero(token); break;
    case RtfWord::Hidden: characters.hidden = OnUnlessZero(token); break;
    case RtfWord::FontSize:
        // Counted in half points: \fs24 is 12 points, \fs1 is raised to 2. A missing, zero or
        // negative size gives the default.
        characters.halfPoints = token.hasParameter && token.parameter > 0
                                    ? std::clamp(token.parameter, kMinHalfPoints, kMaxHalfPoints)
                                    : CharacterState{}.halfPoints;
        break;
    // -1 stands for the document's default font, which is looked up when it is needed.
    case RtfWord::Font: characters.font = token.hasParameter ? token.parameter : -1; break;
    case RtfWord::Foreground: characters.foreground = std::max(0, token.parameter); break;
    case RtfWord::Highlight:
    // \highlight and the background words share one field, so the later one wins.
    case RtfWord::Background: characters.background = std::max(0, token.parameter); break;
    case RtfWord::Superscript: characters.script = OnUnlessZero(token) ? Script::Super : Script::Normal; break;
    case RtfWord::Subscript: characters.script = OnUnlessZero(token) ? Script::Sub : Script::Normal; break;
    case RtfWord::NoSuperSub: characters.script = Script::Normal; break;
    case RtfWord::Caps: characters.capitals = OnUnlessZero(token) ? Capitals::All : Capitals::None; break;
    case RtfWord::SmallCaps: characters.capitals = OnUnlessZero(token) ? Capitals::Small : Capitals::None; break;

    case RtfWord::ParagraphDefault:
        group.alignment = Alignment::Default;
        group.inTable = false;
        break;
    case RtfWord::InTable: group.inTable = true; break;
    case RtfWord::AlignLeft: group.alignment = Alignment::Left; break;
    case RtfWord::AlignCenter: group.alignment = Alignment::Center; break;
    case RtfWord::AlignRight: group.alignment = Alignment::Right; break;
    case RtfWord::AlignJustify: group.alignment = Alignment::Justify; break;

    default: break; // table entries outside their tables, \ud outside \upr, unknown words
    }
}

void RtfDocumentBuilder::OnControlSymbol(char symbol)
{
    GroupState& group = State();
    if (symbol == '*') {
        // Counts at the very beginning of a group only. fresh is left set, so that the word after
        // \* is still seen as the first.
        group.starred = group.starred || group.fresh;
        return;
    }
    group.fresh = false;
    if (m_fallbackToSkip > 0) {
        --m_fallbackToSkip;
        return;
    }
    switch (symbol) {
    case '{':
    case '}':
    // An escaped brace or backslash joins the pending bytes and is decoded with its neighbours.
    case '\\': OnByte(symbol, false); break;
    // The bytes before it are decoded first; otherwise this character would overtake them.
    case '~': FlushBytes(); AppendText(QString(QChar(QChar::Nbsp))); break;
    case '_': FlushBytes(); AppendText(u"\u2011"); break;
    // A backslash before a line break means the same as \par.
    case '\n':
        FlushText();
        if (group.destination == Destination::Text && !group.characters.hidden)
            EndParagraph();
        break;
    default: break; // \- optional hyphen, \| and \: index marks
    }
}

void RtfDocumentBuilder::OnByte(char byte, bool literal)
{
    if (m_fallbackToSkip > 0) {
        --m_fallbackToSkip;
        return;
    }
    switch (State().destination) {
    case Destination::Skip: return;
    case Destination::ColorTable:
        // Nothing but the separators matters in a colour table; the components arrive as control
        // words.
        if (literal && byte == ';')
            FinishColorEntry();
        return;
    case Destination::FontTable:
        if (literal && byte == ';') {
            // The name is still in the byte buffer and must reach m_fontName before the entry is
            // finished.
            FlushBytes();
            FinishFontEntry();
            return;
        }
        break;
    case Destination::Text:
    case Destination::ListText:
    case Destination::FieldInstruction:
        // Raw control bytes (a clipboard's trailing NUL) are not text.
        if (literal && static_cast<unsigned char>(byte) < 0x20 && byte != '\t')
            return;
        break;
    }
    m_pendingBytes.append(byte);
}

// The halves of U+1F600 may arrive as -10179 and -8704: adding 65536 gives 0xD83D and 0xDE00. Zero
// and numbers out of range add nothing, but the caller still skips their fallback.
void RtfDocumentBuilder::AppendCodePoint(int value)
{
    // \uN is a signed 16-bit number; some writers put characters beyond U+FFFF in one \uN.
    if (value < 0)
        value += 65536;
    if (value <= 0 || value > 0x10FFFF)
        return;
    // One number for the whole character, such as 128512 for U+1F600, is split into the same two
    // halves.
    if (value > 0xFFFF) {
        const auto codePoint = static_cast<char32_t>(value);
        const QChar pair[2] = {QChar(QChar::highSurrogate(codePoint)), QChar(QChar::lowSurrogate(codePoint))};
        AppendText(QStringView(pair, 2));
        return;
    }
    const QChar c(static_cast<char16_t>(value));
    AppendText(QStringView(&c, 1));
}

// Sends decoded text to the buffer of the current destination. Hidden text is dropped here, so it
// causes no pending breaks to be written either.
void RtfDocumentBuilder::AppendText(QStringView text)
{
    const GroupState& group = State();
    QString* target = nullptr;
    // -1 means no limit; document text is not cut.
    qsizetype limit = -1;
    switch (group.destination) {
    case Destination::Text:
    case Destination::ListText:
        if (group.characters.hidden)
            return;
        target = &m_pendingText;
        break;
    case Destination::FontTable:
        target = &m_fontName;
        limit = kMaxFontNameLength;
        break;
    case Destination::FieldInstruction:
        target = &m_fieldInstruction;
        limit = kMaxFieldInstructionLength;
        break;
    case Destination::ColorTable:
    case Destination::Skip: return;
    }
    for (const QChar c : text) {
        if (limit >= 0 && target->size() >= limit)
            return;
        if (IsInsertable(c) || c == QChar::LineSeparator)
            target->append(c);
    }
}

// The code page is that of the state at this moment, so this has to run before a font change or
// the end of a group takes effect.
void RtfDocumentBuilder::FlushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Decoded together, so the two bytes of a double-byte character stay together.
    const QString text = m_decoder.Decode(m_pendingBytes, CurrentCodePage());
    m_pendingBytes.clear();
    AppendText(text);
}

// Inserts the pending text with the format of the current group. In a list label the text stays
// pending unless finishingLabel is set.
void RtfDocumentBuilder::FlushText(bool finishingLabel)
{
    FlushBytes();
    if (m_pendingText.isEmpty())
        return;
    if (State().destination == Destination::ListText) {
        // A list label is judged as a whole when its group ends. An outline level without a
        // number still writes its tab: no label, no indent.
        if (!finishingLabel)
            return;
        if (m_pendingText.trimmed().isEmpty()) {
            m_pendingText.clear();
            return;
        }
    }
    // Breaks owed from before come first, and they are written only now that there is text to
    // follow them.
    EmitPendingBreaks();
    m_cursor.insertText(WithPairedSurrogates(m_pendingText), CharFormat());
    m_pendingText.clear();
}

// The paragraph comes before the tabs, because cells counted after a paragraph end belong to the
// new line.
void RtfDocumentBuilder::EmitPendingBreaks()
{
    if (m_pendingParagraph) {
        m_cursor.insertBlock(BlockFormat(), CharFormat());
        m_pendingParagraph = false;
    }
    if (m_pendingCells > 0) {
        m_cursor.insertText(QString(m_pendingCells, u'\t'), CharFormat());
        m_pendingCells = 0;
    }
}

void RtfDocumentBuilder::EndParagraph()
{
    // The new paragraph is made when text arrives, so the \par that ends the last paragraph
    // leaves no empty one behind; a second \par in a row does make an empty one.
    if (m_pendingParagraph)
        m_cursor.insertBlock(BlockFormat(), CharFormat());
    // In RTF the properties in force at \par hold for the whole paragraph, so the block gets its
    // format at its end. In "a\par\par b" the second \par inserts an empty block and b opens
    // another: three blocks in all.
    m_cursor.setBlockFormat(BlockFormat());
    m_pendingParagraph = true;
}

// May run several times for one entry, at ";" and at closing braces. The first name that is not
// blank is kept; the collecting buffer is emptied each time, so no name runs into the next entry.
void RtfDocumentBuilder::FinishFontEntry()
{
    if (m_fontEntry) {
        FontEntry& entry = m_fonts[*m_fontEntry];
        const QString name = m_fontName.trimmed();
        if (entry.name.isEmpty() && !name.isEmpty())
            entry.name = name;
    }
    m_fontName.clear();
}

// A table "{\colortbl;\red255;}" gives an automatic colour at index 0 and (255, 0, 0) at index 1.
// Components not named count as 0 if at least one was named.
void RtfDocumentBuilder::FinishColorEntry()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.emplace_back(); // an empty entry: the automatic colour
    else
        m_colors.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
    m_red = m_green = m_blue = -1;
}

void RtfDocumentBuilder::FinishFieldInstruction()
{
    // Goes to the enclosing \field group, because the \fldrslt group that follows is copied from
    // it and so inherits the link. OnGroupEnd calls this before pop_back and not for the outermost
    // group, so there is a parent.
    m_groups[m_groups.size() - 2].fieldLink = HyperlinkTarget(m_fieldInstruction);
    m_fieldInstruction.clear();
}

void RtfDocumentBuilder::Finish()
{
    // Truncated input: keep what was read, a dangling list label included.
    FlushText(true);
    // With a paragraph pending, the last block already got its format in EndParagraph. Otherwise
    // the text ended without \par and is formatted now. Cell tabs still pending are dropped.
    if (!m_pendingParagraph)
        m_cursor.setBlockFormat(BlockFormat());
}

int RtfDocumentBuilder::CurrentCodePage() const
{
    // A font's name is written in that font's own character set, whatever font the text around the
    // table uses.
    if (State().destination == Destination::FontTable)
        return m_fontEntry ? CodePageOfFont(*m_fontEntry) : m_codePage;
    const int font = State().characters.font;
    return CodePageOfFont(font >= 0 ? font : m_defaultFont);
}

int RtfDocumentBuilder::CodePageOfFont(int font) const
{
    // find instead of [], so asking for an undefined font adds no entry. Such a font, or one
    // without a character set, uses the document's code page.
    const auto found = m_fonts.find(font);
    if (found == m_fonts.end() || found->second.charset < 0)
        return m_codePage;
    return RtfCodePageForCharset(found->second.charset, m_codePage);
}

// An index outside the table gives an invalid colour, as an automatic entry does; CharFormat then
// sets no colour at all.
QColor RtfDocumentBuilder::ColorAt(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_colors.size() ? m_colors[static_cast<size_t>(index)] : QColor();
}

QTextCharFormat RtfDocumentBuilder::CharFormat() const
{
    const GroupState& group = State();
    const CharacterState& characters = group.characters;
    QTextCharFormat format;
    if (characters.bold)
        format.setFontWeight(QFont::Bold);
    if (characters.italic)
        format.setFontItalic(true);
    if (characters.underline)
        format.setFontUnderline(true);
    if (characters.strike)
        format.setFontStrikeOut(true);
    // Dividing by 2.0 keeps half sizes: 21 half points are 10.5 points.
    format.setFontPointSize(characters.halfPoints / 2.0);
    const auto font = m_fonts.find(characters.font >= 0 ? characters.font : m_defaultFont);
    if (font != m_fonts.end() && !font->second.name.isEmpty())
        format.setFontFamilies(QStringList{font->second.name});
    if (const QColor color = ColorAt(characters.foreground); color.isValid())
        format.setForeground(color);
    if (const QColor color = ColorAt(characters.background); color.isValid())
        format.setBackground(color);
    if (characters.script == Script::Super)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (characters.script == Script::Sub)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (characters.capitals == Capitals::All)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (characters.capitals == Capitals::Small)
        format.setFontCapitalization(QFont::SmallCaps);
    // Both conditions are needed: the link is stored in the \field group, but only the text of its
    // result is to be clickable.
    if (group.inFieldResult && !group.fieldLink.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(group.fieldLink);
    }
    return format;
}

QTextBlockFormat RtfDocumentBuilder::BlockFormat() const
{
    QTextBlockFormat format;
    // The cells of a row share one text block, separated by tabs, so the alignment of a single
    // cell cannot be applied to it.
    if (State().inTable)
        return format;
    switch (State().alignment) {
    case Alignment::Default: break;
    case Alignment::Left: format.setAlignment(Qt::AlignLeft); break;
    case Alignment::Center: format.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Right: format.setAlignment(Qt::AlignRight); break;
    case Alignment::Justify: format.setAlignment(Qt::AlignJustify); break;
    }
    return format;
}
