#include "capture/HtmlText.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <iterator>

namespace {

// The HTML 4 character entities (and &apos;), which is what pages copied from browsers and
// office programs use.
const char* const kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
static_assert(std::size(kLatin1Names) == 96, "one name for each of U+00A0 to U+00FF");

// Alpha to Omega (U+0391, no letter at U+03A2) and alpha to omega (U+03B1).
const char* const kGreekUpper[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota",
                                   "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", nullptr, "Sigma",
                                   "Tau", "Upsilon", "Phi", "Chi", "Psi", "Omega"};
const char* const kGreekLower[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
                                   "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigmaf", "sigma",
                                   "tau", "upsilon", "phi", "chi", "psi", "omega"};

struct NamedCharacter {
    const char* name;
    char32_t character;
};
const NamedCharacter kOtherNames[] = {
    {"quot", 34},      {"amp", 38},       {"apos", 39},      {"lt", 60},        {"gt", 62},
    {"OElig", 338},    {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
    {"fnof", 402},     {"circ", 710},     {"tilde", 732},    {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},      {"ensp", 8194},    {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},     {"lrm", 8206},     {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},   {"rsquo", 8217},   {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},   {"dagger", 8224},  {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240},  {"prime", 8242},   {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},   {"frasl", 8260},   {"euro", 8364},    {"image", 8465},   {"weierp", 8472},
    {"real", 8476},    {"trade", 8482},   {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},    {"darr", 8595},    {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},
    {"uArr", 8657},    {"rArr", 8658},    {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704},
    {"part", 8706},    {"exist", 8707},   {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},   {"ni", 8715},      {"prod", 8719},    {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727},  {"radic", 8730},   {"prop", 8733},    {"infin", 8734},   {"ang", 8736},
    {"and", 8743},     {"or", 8744},      {"cap", 8745},     {"cup", 8746},     {"int", 8747},
    {"there4", 8756},  {"sim", 8764},     {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},   {"le", 8804},      {"ge", 8805},      {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},    {"sube", 8838},    {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},    {"sdot", 8901},    {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971},  {"lang", 9001},    {"rang", 9002},    {"loz", 9674},     {"spades", 9824},
    {"clubs", 9827},   {"hearts", 9829},  {"diams", 9830},
};

// Numeric references to 0x80-0x9F mean the Windows-1252 characters there, as browsers read them.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<QString, char32_t>& EntityTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> names;
        for (int i = 0; i < int(std::size(kLatin1Names)); ++i)
            names.insert(QLatin1String(kLatin1Names[i]), char32_t(0xA0 + i));
        for (int i = 0; i < int(std::size(kGreekUpper)); ++i) {
            if (kGreekUpper[i])
                names.insert(QLatin1String(kGreekUpper[i]), char32_t(0x391 + i));
        }
        for (int i = 0; i < int(std::size(kGreekLower)); ++i)
            names.insert(QLatin1String(kGreekLower[i]), char32_t(0x3B1 + i));
        for (const NamedCharacter& entry : kOtherNames)
            names.insert(QLatin1String(entry.name), entry.character);
        return names;
    }();
    return table;
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiAlphanumeric(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool IsHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

void AppendCodePoint(QString& out, char32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F)
        code = kWindows1252High[code - 0x80];
    out += QString::fromUcs4(&code, 1);
}

// Reads a numeric reference after "&#"; the position after it, or -1 when no digit follows.
qsizetype ReadNumericReference(QStringView text, qsizetype at, QString& out)
{
    const bool hex = at < text.size() && (text[at] == u'x' || text[at] == u'X');
    qsizetype i = hex ? at + 1 : at;
    char32_t value = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            break;
        digits = true;
        // Anything past the last code point stays past it, without overflowing.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    if (!digits)
        return -1;
    AppendCodePoint(out, value);
    return i < text.size() && text[i] == u';' ? i + 1 : i;
}

QString DecodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'#') {
            const qsizetype after = ReadNumericReference(text, i + 2, out);
            if (after >= 0) {
                i = after;
                continue;
            }
        } else {
            qsizetype end = i + 1;
            while (end < text.size() && IsAsciiAlphanumeric(text[end]))
                ++end;
            if (end < text.size() && text[end] == u';' && end > i + 1) {
                const auto found = EntityTable().constFind(text.sliced(i + 1, end - i - 1).toString());
                if (found != EntityTable().constEnd()) {
                    AppendCodePoint(out, *found);
                    i = end + 1;
                    continue;
                }
            }
        }
        // An "&" that starts no known reference is text.
        out += c;
        ++i;
    }
    return out;
}

bool IsBlockElement(const QString& name)
{
    static const QStringList blocks = {
        QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"), QStringLiteral("blockquote"),
        QStringLiteral("body"), QStringLiteral("caption"), QStringLiteral("center"), QStringLiteral("dd"),
        QStringLiteral("details"), QStringLiteral("dialog"), QStringLiteral("dir"), QStringLiteral("div"),
        QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("fieldset"), QStringLiteral("figcaption"),
        QStringLiteral("figure"), QStringLiteral("footer"), QStringLiteral("form"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("header"), QStringLiteral("hgroup"), QStringLiteral("hr"), QStringLiteral("html"),
        QStringLiteral("legend"), QStringLiteral("li"), QStringLiteral("listing"), QStringLiteral("main"),
        QStringLiteral("menu"), QStringLiteral("nav"), QStringLiteral("ol"), QStringLiteral("p"),
        QStringLiteral("plaintext"), QStringLiteral("pre"), QStringLiteral("search"), QStringLiteral("section"),
        QStringLiteral("summary"), QStringLiteral("table"), QStringLiteral("ul"), QStringLiteral("xmp"),
    };
    return blocks.contains(name);
}

// Elements whose content is never shown: it is skipped up to the element's end tag.
bool IsHiddenRawElement(const QString& name)
{
    static const QStringList hidden = {
        QStringLiteral("script"),  QStringLiteral("style"),    QStringLiteral("title"),   QStringLiteral("textarea"),
        QStringLiteral("template"), QStringLiteral("noscript"), QStringLiteral("iframe"), QStringLiteral("noembed"),
        QStringLiteral("noframes"),
    };
    return hidden.contains(name);
}

// Collects the text as a browser lays it out: white space collapsed between words, line breaks
// that block elements require merged (the largest count wins) and dropped at the very start.
class InnerTextBuilder {
public:
    void Text(QStringView text, bool preformatted)
    {
        for (const QChar c : text) {
            if (!preformatted && IsHtmlSpace(c)) {
                m_pendingSpace = !m_lineStart;
                continue;
            }
            BeginContent();
            if (m_pendingSpace && !m_lineStart)
                m_out += u' ';
            m_pendingSpace = false;
            m_out += c;
            m_lineStart = c == u'\n';
        }
    }

    void RequireBreaks(int count)
    {
        m_pendingSpace = false;
        m_pendingBreaks = std::max(m_pendingBreaks, count);
    }

    // A line break or tab that the markup itself writes (<br>, between cells and rows).
    void Literal(QChar c)
    {
        BeginContent();
        m_pendingSpace = false;
        m_out += c;
        m_lineStart = true;
    }

    QString Result() const
    {
        QString text = m_out;
        text.replace(QChar(0x00A0), u' ');
        return text.trimmed();
    }

private:
    void BeginContent()
    {
        if (m_pendingBreaks > 0 && !m_out.isEmpty()) {
            m_out += QString(m_pendingBreaks, u'\n');
            m_lineStart = true;
            m_pendingSpace = false;
        }
        m_pendingBreaks = 0;
    }

    QString m_out;
    int m_pendingBreaks = 0;
    bool m_pendingSpace = false;
    bool m_lineStart = true;
};

struct Tag {
    QString name; // lower case
    bool end = false;
    qsizetype after = 0; // position after the closing ">"
};

// Reads the tag that starts at "<" (a letter or "/" and a letter follow); the closing ">"
// inside a quoted attribute value does not count. after is -1 when the tag never closes.
Tag ReadTag(QStringView html, qsizetype at)
{
    Tag tag;
    qsizetype i = at + 1;
    if (html[i] == u'/') {
        tag.end = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < html.size() && !IsHtmlSpace(html[i]) && html[i] != u'/' && html[i] != u'>')
        ++i;
    tag.name = html.sliced(nameStart, i - nameStart).toString().toLower();
    while (i < html.size() && html[i] != u'>') {
        if (html[i] == u'=') {
            ++i;
            while (i < html.size() && IsHtmlSpace(html[i]))
                ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const qsizetype close = html.indexOf(html[i], i + 1);
                if (close < 0) {
                    tag.after = -1;
                    return tag;
                }
                i = close + 1;
            }
            continue;
        }
        ++i;
    }
    tag.after = i < html.size() ? i + 1 : -1;
    return tag;
}

struct TableCounts {
    int rows = 0;
    int cells = 0;
};

} // namespace

QString HtmlInnerText(const QString& source)
{
    QString html = source;
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(u'\r', u'\n');

    InnerTextBuilder text;
    QList<TableCounts> tables{TableCounts{}}; // the first entry counts rows outside any table
    int preformatted = 0;
    bool inHead = false;
    qsizetype i = 0;
    qsizetype textStart = 0;
    const auto flushText = [&](qsizetype end) {
        if (end > textStart && !inHead)
            text.Text(DecodeEntities(QStringView(html).sliced(textStart, end - textStart)), preformatted > 0);
    };
    while (i < html.size()) {
        if (html[i] != u'<' || i + 1 >= html.size()) {
            ++i;
            continue;
        }
        const QChar next = html[i + 1];
        const bool startTag = IsAsciiLetter(next);
        const bool endTag = next == u'/' && i + 2 < html.size() && IsAsciiLetter(html[i + 2]);
        qsizetype after = -1;
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 2);
            after = close < 0 ? html.size() : close + 3;
        } else if (next == u'!' || next == u'?' || (next == u'/' && !endTag)) {
            // A declaration, a processing instruction or a broken end tag: skipped to its ">".
            const qsizetype close = html.indexOf(u'>', i + 1);
            after = close < 0 ? html.size() : close + 1;
        } else if (!startTag && !endTag) {
            ++i; // a "<" that opens nothing is text
            continue;
        }
        flushText(i);
        if (after >= 0) {
            i = textStart = after;
            continue;
        }

        const Tag tag = ReadTag(html, i);
        if (tag.after < 0) {
            textStart = i = html.size(); // a tag cut off at the end shows nothing
            break;
        }
        i = textStart = tag.after;
        const QString& name = tag.name;
        if (!tag.end && IsHiddenRawElement(name)) {
            const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
            i = textStart = closeEnd < 0 ? html.size() : closeEnd + 1;
            continue;
        }
        if (name == QLatin1String("head")) {
            inHead = !tag.end;
            continue;
        }
        if (name == QLatin1String("body"))
            inHead = false;
        if (inHead)
            continue;
        if (IsBlockElement(name))
            text.RequireBreaks(name == QLatin1String("p") ? 2 : 1);
        if (name == QLatin1String("pre") || name == QLatin1String("listing") || name == QLatin1String("xmp")) {
            if (!tag.end) {
                ++preformatted;
                // The line break right after the start tag is not part of the text.
                if (i < html.size() && html[i] == u'\n')
                    i = textStart = i + 1;
            } else if (preformatted > 0) {
                --preformatted;
            }
        } else if (name == QLatin1String("br") && !tag.end) {
            text.Literal(u'\n');
        } else if (name == QLatin1String("table")) {
            if (!tag.end)
                tables.append(TableCounts{});
            else if (tables.size() > 1)
                tables.removeLast();
        } else if (name == QLatin1String("tr") && !tag.end) {
            if (tables.last().rows++ > 0)
                text.Literal(u'\n');
            tables.last().cells = 0;
        } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && !tag.end) {
            if (tables.last().cells++ > 0)
                text.Literal(u'\t');
        }
    }
    flushText(html.size());
    return text.Result();
}
