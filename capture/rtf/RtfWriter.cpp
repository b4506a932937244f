/*
 * Turns a QTextDocument into RTF bytes in two passes over its blocks. The first collects fonts and
 * colours, because the header with both tables precedes the text that refers to them by index. The
 * second writes each block as paragraph format, lead character format, list label if any, and then
 * its text fragments; images are left out. Output goes through RtfStream, which escapes text and
 * separates it from control words. A Writer serves for one Write() call, since its output and
 * tables only grow.
 */
#include "capture/rtf/RtfWriter.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// QTextDocument lengths are pixels at 96 dpi; RTF counts twips, 1440 to the inch.
constexpr double kTwipsPerPixel = 15.0;
// 72 points to the inch over 96 pixels: 16 pixels are 12 points.
constexpr double kPointsPerPixel = 0.75;
constexpr int kMaxHalfPoints = 3276; // the largest size word processors accept
constexpr int kListLabelTwips = 360; // the hanging room a list label gets before its text
constexpr double kRtfDefaultPoints = 12.0;
// HTML headings and <font size> only say "so many steps larger"; one step is a fifth more.
constexpr double kSizeStepFactor = 1.2;

int Twips(double pixels)
{
    return qRound(pixels * kTwipsPerPixel);
}

// Accumulates RTF bytes and knows whether the last thing written was a control word, so
// literal text after one gets the space that ends it.
class RtfStream {
public:
    void Open()
    {
        m_bytes.append('{');
        m_afterWord = false;
    }

    void Close()
    {
        m_bytes.append('}');
        m_afterWord = false;
    }

    void Word(const char* word)
    {
        m_bytes.append('\\').append(word);
        m_afterWord = true;
    }

    void Word(const char* word, int parameter)
    {
        // The flag stays set after the number, so a digit in the text that follows still gets its
        // space: \fs24 and then "5" becomes "\fs24 5".
        Word(word);
        m_bytes.append(QByteArray::number(parameter));
    }

    void Symbol(char symbol)
    {
        m_bytes.append('\\').append(symbol);
        // A control symbol is complete after its one character; a space added here would count as
        // text.
        m_afterWord = false;
    }

    // Only ever followed by a control word or a brace: after a word, a line end would not be
    // its delimiter but the literal text after it would then lose its separating space.
    void LineEnd()
    {
        m_bytes.append('\n');
        m_afterWord = false;
    }

    // `inTable`: a font name, where a literal ";" would end the entry.
    void Text(QStringView text, bool inTable = false)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                Unicode(c);
                Unicode(text[++i].unicode());
                continue;
            }
            // A half without its partner is no character, so U+FFFD takes its place.
            if (QChar::isSurrogate(c)) {
                Unicode(QChar::ReplacementCharacter);
                continue;
            }
            switch (c) {
            case u'\\':
            case u'{':
            case u'}': Symbol(static_cast<char>(c)); break;
            case u'\t': Word("tab"); break;
            case QChar::LineSeparator: Word("line"); break;
            case QChar::ParagraphSeparator: Word("par"); break;
            case QChar::Nbsp: Symbol('~'); break;
            case u';':
                if (inTable) {
                    // A hex escape has a fixed length, so unlike a control word it needs no space
                    // before the text after it.
                    m_bytes.append("\\'3b");
                    m_afterWord = false;
                } else {
                    Literal(';');
                }
                break;
            default:
                // A tab is below 0x20 as well, but its own case above has already taken it; a line
                // feed ends here and is dropped.
                if (IsLeftOut(c))
                    break;
                if (c < 0x80)
                    Literal(static_cast<char>(c));
                else
                    Unicode(c);
                break;
            }
        }
    }

    // Ends the control word before, if any, with the space that belongs to it.
    void Delimit()
    {
        if (m_afterWord)
            m_bytes.append(' ');
        m_afterWord = false;
    }

    void Append(const RtfStream& other)
    {
        // Nothing is put between the two streams, so the appended one must start with a backslash
        // or a brace. It must not be empty either, or its unset flag would hide a control word
        // still waiting for its space.
        m_bytes.append(other.m_bytes);
        m_afterWord = other.m_afterWord;
    }

    const QByteArray& Bytes() const { return m_bytes; }

private:
    // Control characters are no text, and QTextDocument's frame marks and object slots are
    // its own bookkeeping.
    static bool IsLeftOut(char16_t c)
    {
        return c < 0x20 || c == 0x7F || (c >= 0xFDD0 && c <= 0xFDEF) || c == QChar::ObjectReplacementCharacter
               || c == 0xFFFE || c == 0xFFFF;
    }

    // A letter, digit, space or "-" right after a control word would be read as part of it.
    void Literal(char c)
    {
        // After a word, "-5" would be read as its parameter and a single space would be swallowed
        // as its delimiter, so " x" after \tab is written with two spaces.
        const bool joins = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
                           || c == '-';
        if (joins)
            Delimit();
        m_bytes.append(c);
        m_afterWord = false;
    }

    // \uN takes a signed 16-bit N; the "?" is the one fallback character \uc1 announces.
    void Unicode(char16_t c)
    {
        // 0x2022 stays 8226, while 0xFFFD becomes 65533 - 65536 = -3.
        Word("u", c >= 0x8000 ? static_cast<int>(c) - 0x10000 : static_cast<int>(c));
        m_bytes.append('?');
        m_afterWord = false;
    }

    QByteArray m_bytes;
    bool m_afterWord = false;
};

QString FirstFamily(const QStringList& families)
{
    for (const QString& family : families) {
        if (!family.trimmed().isEmpty())
            return family.trimmed();
    }
    return {};
}

QString FamilyOf(const QTextCharFormat& format)
{
    // The family list wins over the single family, which is read only when the list is missing or
    // holds nothing but blanks. An empty result means that the format names no font; FontIndex()
    // maps that to entry 0.
    if (format.hasProperty(QTextFormat::FontFamilies)) {
        const QString family = FirstFamily(format.property(QTextFormat::FontFamilies).toStringList());
        if (!family.isEmpty())
            return family;
    }
    return format.stringProperty(QTextFormat::FontFamily).trimmed();
}

std::optional<double> PointSizeOf(const QFont& font)
{
    // QFont reports -1 for the unit its size was not set in, so both have to be tried.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    if (font.pixelSize() > 0)
        return font.pixelSize() * kPointsPerPixel;
    return std::nullopt;
}

std::optional<QColor> ColorOf(const QTextCharFormat& format, QTextFormat::Property property)
{
    if (!format.hasProperty(property))
        return std::nullopt;
    // An absent or fully transparent brush counts as no colour. No colour word is then written,
    // and the preceding \plain leaves the text at automatic.
    const QBrush brush = format.brushProperty(property);
    if (brush.style() == Qt::NoBrush || brush.color().alpha() == 0)
        return std::nullopt;
    return brush.color();
}

bool IsBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
           || style == QTextListFormat::ListSquare;
}

class Writer {
public:
    explicit Writer(const QTextDocument& document)
        : m_document(document)
        , m_defaultSize(PointSizeOf(document.defaultFont()))
    {
        // \f0 is the document's own font; the reader and word processors fall back to it.
        m_fonts.push_back(FirstFamily(document.defaultFont().families()));
        // Entry 0 exists even if its name stays empty, so \deff0 and formats without a font still
        // refer to an entry of the table.
        if (m_fonts.front().isEmpty())
            m_fonts.front() = document.defaultFont().family().trimmed();
    }

    QByteArray Write()
    {
        CollectTables();
        WriteHeader();
        bool first = true;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            // \par separates blocks and does not end them: three blocks give two \par, so no extra
            // empty paragraph follows the last one.
            if (!first) {
                m_out.Word("par");
                m_out.LineEnd();
            }
            first = false;
            WriteBlock(block);
        }
        m_out.Close();
        return m_out.Bytes();
    }

private:
    // The format a paragraph's list label and, when it has no text, its empty line are in.
    static QTextCharFormat LeadFormat(const QTextBlock& block)
    {
        // Images are passed over because they are not written; the label should match the first
        // text that is.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().isImageFormat())
                return fragment.charFormat();
        }
        return block.charFormat();
    }

    void CollectTables()
    {
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            // The lead format of a block without text is the block's own character format, which
            // no text fragment would bring in. Whatever WriteCharacterFormat() will see has to
            // pass through here first: a font or colour first met in the body would get an index
            // beyond the table already written.
            Collect(LeadFormat(block));
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().isValid())
                    Collect(it.fragment().charFormat());
            }
        }
    }

    void Collect(const QTextCharFormat& format)
    {
        FontIndex(FamilyOf(format));
        if (const auto color = ColorOf(format, QTextFormat::ForegroundBrush))
            ColorIndex(*color);
        if (const auto color = ColorOf(format, QTextFormat::BackgroundBrush))
            ColorIndex(*color);
    }

    int FontIndex(const QString& family)
    {
        if (family.isEmpty())
            return 0;
        const auto found = std::find(m_fonts.begin(), m_fonts.end(), family);
        if (found != m_fonts.end())
            return static_cast<int>(found - m_fonts.begin());
        m_fonts.push_back(family);
        return static_cast<int>(m_fonts.size()) - 1;
    }

    // Index 0 of the colour table is "automatic", so real colours count from 1.
    int ColorIndex(const QColor& color)
    {
        // Alpha is forced to opaque, so colours that differ only in transparency share one entry;
        // the table stores just red, green and blue.
        const QRgb rgb = color.rgb() | 0xFF000000u;
        const auto found = std::find(m_colors.begin(), m_colors.end(), rgb);
        if (found != m_colors.end())
            return static_cast<int>(found - m_colors.begin()) + 1;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size());
    }

    void WriteHeader()
    {
        m_out.Open();
        m_out.Word("rtf1");
        m_out.Word("ansi");
        m_out.Word("ansicpg", 1252);
        m_out.Word("deff", 0);
        m_out.Open();
        m_out.Word("fonttbl");
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            m_out.Open();
            m_out.Word("f", static_cast<int>(i));
            m_out.Word("fnil");
            m_out.Word("fcharset", 0);
            // The flag escapes a semicolon within the name, while the call after this one writes
            // the bare semicolon that ends the entry.
            m_out.Text(m_fonts[i], true);
            m_out.Text(u";");
            m_out.Close();
        }
        m_out.Close();
        m_out.LineEnd();
        m_out.Open();
        m_out.Word("colortbl");
        m_out.Delimit();
        // An entry without components is the automatic colour. With pure red as the only colour,
        // the table reads "\colortbl ;\red255\green0\blue0;".
        m_out.Text(u";");
        for (const QRgb rgb : m_colors) {
            m_out.Word("red", qRed(rgb));
            m_out.Word("green", qGreen(rgb));
            m_out.Word("blue", qBlue(rgb));
            m_out.Text(u";");
        }
        m_out.Close();
        m_out.LineEnd();
        m_out.Word("viewkind", 4);
        m_out.Word("uc", 1);
        m_out.LineEnd();
    }

    void WriteBlock(const QTextBlock& block)
    {
        const QTextList* list = block.textList();
        WriteParagraphFormat(block, list);
        // Forgetting the last words makes each paragraph state its character format in full,
        // whatever the one before ended with.
        m_lastWords.reset();
        // Written before the label so that the label takes the format of the text it precedes, and
        // so that an empty paragraph keeps its font and size. A first fragment in the same format
        // then adds no words of its own.
        WriteCharacterFormat(LeadFormat(block));
        if (list)
            WriteListLabel(block, *list);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (href.isEmpty()) {
                WriteCharacterFormat(format);
                m_out.Text(fragment.text());
            } else {
                WriteLink(href, format, fragment.text());
            }
        }
    }

    void WriteParagraphFormat(const QTextBlock& block, const QTextList* list)
    {
        const QTextBlockFormat format = block.blockFormat();
        // \pard clears what the previous paragraph set. This is why lengths of zero and an unset
        // alignment can be left out below without inheriting old values.
        m_out.Word("pard");
        if (format.hasProperty(QTextFormat::BlockAlignment)) {
            const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
            if (alignment & Qt::AlignHCenter)
                m_out.Word("qc");
            else if (alignment & Qt::AlignJustify)
                m_out.Word("qj");
            else if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
                m_out.Word("qr");
            else
                m_out.Word("ql");
        }
        if (format.layoutDirection() == Qt::RightToLeft)
            m_out.Word("rtlpar");

        const double indentWidth = m_document.indentWidth();
        double left = format.leftMargin() + format.indent() * indentWidth;
        double first = format.textIndent();
        if (list) {
            // The label hangs left of the text, which starts at the list's indent.
            left += std::max(1, list->format().indent()) * indentWidth;
            // With an indent width of 40, a list indent of 1 and no margins, left is 40 pixels
            // (\li600) and first is -min(40, 24) = -24 pixels (\fi-360). The minimum stops a label
            // in a narrow indent from hanging out past the margin. A text indent set on the block
            // is kept.
            if (first == 0)
                first = -std::min(left, kListLabelTwips / kTwipsPerPixel);
        }
        if (const int twips = Twips(left))
            m_out.Word("li", twips);
        if (const int twips = Twips(format.rightMargin()))
            m_out.Word("ri", twips);
        if (const int twips = Twips(first))
            m_out.Word("fi", twips);
        // Spacing above and below is written only when positive, unlike the indents, where a
        // negative value such as a hanging first line has a meaning.
        if (const int twips = Twips(format.topMargin()); twips > 0)
            m_out.Word("sb", twips);
        if (const int twips = Twips(format.bottomMargin()); twips > 0)
            m_out.Word("sa", twips);
    }

    void WriteListLabel(const QTextBlock& block, const QTextList& list)
    {
        // Disc, circle and square lists all get the same U+2022 bullet, as does a numbered item
        // whose label comes out empty. The label is plain text, so the numbers are fixed as they
        // stand in the document.
        QString label = IsBulletStyle(list.format().style()) ? QString() : list.itemText(block).trimmed();
        if (label.isEmpty())
            label = QStringLiteral("\u2022");
        m_out.Text(label);
        m_out.Word("tab");
    }

    // A link is a HYPERLINK field; its result keeps the link text's own format.
    void WriteLink(const QString& href, const QTextCharFormat& format, const QString& text)
    {
        QString target = href;
        // A raw quote would end the quoted target early, so it is percent-encoded. Backslashes and
        // braces need nothing here, since Text() escapes them.
        target.replace(u'"', QLatin1String("%22"));
        m_out.Open();
        m_out.Word("field");
        m_out.Open();
        // \* marks the group as one that may be skipped, so a reader that does not know the
        // instruction passes over it and still shows the link text.
        m_out.Symbol('*');
        m_out.Word("fldinst");
        m_out.Text(QStringLiteral("HYPERLINK \"%1\"").arg(target));
        m_out.Close();
        m_out.Open();
        m_out.Word("fldrslt");
        // The result group must state its format itself, even when the text before the field had
        // the same one.
        m_lastWords.reset();
        WriteCharacterFormat(format);
        m_out.Text(text);
        m_out.Close();
        m_out.Close();
        // The field's groups took their formats with them.
        m_lastWords.reset();
    }

    // Each format is written whole after \plain, and only when it differs from the one before.
    void WriteCharacterFormat(const QTextCharFormat& format)
    {
        // The words are built in a stream of their own so that the whole set can be compared with
        // the last one before any of it is written.
        RtfStream words;
        words.Word("plain");
        words.Word("f", FontIndex(FamilyOf(format)));
        // A point size on the format comes first, then a pixel size, then size steps, and
        // otherwise the document's size stays. With a default of 10 points, two steps give 10 *
        // 1.2 * 1.2 = 14.4 points; \fs counts half points, so 28.8 is rounded to \fs29. If no size
        // is known at all, \fs is left out.
        std::optional<double> points = m_defaultSize;
        if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
            points = format.fontPointSize();
        else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
            points = format.intProperty(QTextFormat::FontPixelSize) * kPointsPerPixel;
        else if (const int steps = format.intProperty(QTextFormat::FontSizeAdjustment))
            points = m_defaultSize.value_or(kRtfDefaultPoints) * std::pow(kSizeStepFactor, std::clamp(steps, -4, 8));
        if (points)
            words.Word("fs", std::clamp(qRound(*points * 2), 1, kMaxHalfPoints));
        // Bold is only on or off in RTF, so semi-bold and anything heavier become \b, and lighter
        // weights are written as regular.
        if (format.fontWeight() >= QFont::DemiBold)
            words.Word("b");
        if (format.fontItalic())
            words.Word("i");
        if (format.fontUnderline())
            words.Word("ul");
        if (format.fontStrikeOut())
            words.Word("strike");
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            words.Word("super");
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            words.Word("sub");
        if (format.fontCapitalization() == QFont::AllUppercase)
            words.Word("caps");
        else if (format.fontCapitalization() == QFont::SmallCaps)
            words.Word("scaps");
        if (const auto color = ColorOf(format, QTextFormat::ForegroundBrush))
            words.Word("cf", ColorIndex(*color));
        if (const auto color = ColorOf(format, QTextFormat::BackgroundBrush))
            words.Word("highlight", ColorIndex(*color));
        // An unset m_lastWords equals no byte string, so the first format after a reset is written
        // without fail.
        if (m_lastWords == words.Bytes())
            return;
        m_lastWords = words.Bytes();
        m_out.Append(words);
    }

    const QTextDocument& m_document;
    const std::optional<double> m_defaultSize;
    std::vector<QString> m_fonts;
    std::vector<QRgb> m_colors;
    std::optional<QByteArray> m_lastWords;
    RtfStream m_out;
};

} // namespace

QByteArray WriteRtf(const QTextDocument& document)
{
    return Writer(document).Write();
}
