#pragma once

#include "capture/rtf/RtfCodePage.h"
#include "capture/rtf/RtfControlWords.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <map>
#include <optional>
#include <vector>

class QTextDocument;
class RtfLexer;
struct RtfToken;

// Deepest group nesting the reader follows; anything nested deeper is read over and ignored.
inline constexpr int kRtfMaxGroupDepth = 1024;

// Turns the tokens of one RTF document into text and formats at a QTextDocument's cursor.
// Groups live on an explicit stack (never the call stack), so no input can exhaust it.
class RtfDocumentBuilder {
public:
    explicit RtfDocumentBuilder(QTextDocument* document);

    // Reads from `start`, the opening brace, to the end of the outermost group or of the data.
    void Read(const QByteArray& rtf, qsizetype start);

private:
    enum class Destination { Text, ListText, FieldInstruction, FontTable, ColorTable, Skip };
    enum class Script { Normal, Super, Sub };
    enum class Capitals { None, All, Small };
    enum class Alignment { Default, Left, Center, Right, Justify };

    struct CharacterState {
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool hidden = false;
        int halfPoints = 24; // RTF's default size, 12 points
        int font = -1;       // -1: the \deff font
        int foreground = 0;  // colour table indices; 0 is "automatic" in every real table
        int background = 0;
        Script script = Script::Normal;
        Capitals capitals = Capitals::None;
    };

    struct GroupState {
        CharacterState characters;
        Alignment alignment = Alignment::Default;
        bool inTable = false;    // cells become tab-separated rows: their alignment does not fit
        int unicodeSkip = 1;
        Destination destination = Destination::Text;
        // Inside \upr: where the {\*\ud} alternative's text goes.
        std::optional<Destination> unicodeDestination;
        bool starred = false;    // the group opened with \*
        bool fresh = true;       // nothing but \* read in this group yet
        bool inFieldResult = false;
        QString fieldLink;       // the target of the HYPERLINK field this group belongs to
    };

    struct FontEntry {
        QString name;
        int charset = -1;
    };

    void OnGroupStart();
    void OnGroupEnd();
    void OnControlWord(const RtfToken& token, RtfLexer& lexer);
    void OnControlSymbol(char symbol);
    void OnByte(char byte, bool literal);
    void ApplyFormatting(RtfWord word, const RtfToken& token);
    void ApplyTableWord(RtfWord word, const RtfToken& token);
    void Finish();

    void AppendText(QStringView text);
    void AppendCodePoint(int value);
    void FlushBytes();
    // `finishingLabel`: the list label group ends, so its text is inserted (or dropped) now.
    void FlushText(bool finishingLabel = false);
    void EmitPendingBreaks();
    void EndParagraph();
    void FinishFontEntry();
    void FinishColorEntry();
    void FinishFieldInstruction();

    int CurrentCodePage() const;
    int CodePageOfFont(int font) const;
    QColor ColorAt(int index) const;
    QTextCharFormat CharFormat() const;
    QTextBlockFormat BlockFormat() const;

    GroupState& State() { return m_groups.back(); }
    const GroupState& State() const { return m_groups.back(); }

    QTextCursor m_cursor;
    RtfTextDecoder m_decoder;
    std::vector<GroupState> m_groups;
    int m_overflowDepth = 0;  // groups opened beyond kRtfMaxGroupDepth and not yet closed
    bool m_finished = false;  // the outermost group closed

    int m_codePage = kRtfDefaultCodePage;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    std::optional<int> m_fontEntry; // the font table entry being read
    QString m_fontName;
    std::vector<QColor> m_colors;
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    QString m_fieldInstruction;

    int m_fallbackToSkip = 0;  // characters still to pass over after \uN
    QByteArray m_pendingBytes; // code page bytes not decoded yet
    QString m_pendingText;     // decoded text not inserted yet, all in the current format
    bool m_pendingParagraph = false; // a \par whose new paragraph waits for its first text
    int m_pendingCells = 0;          // cell ends whose tab waits for the next cell's text
};
