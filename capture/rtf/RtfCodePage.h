#pragma once

#include <QByteArrayView>
#include <QString>

#include <map>
#include <memory>

class QStringDecoder;

// Code pages of RTF text: \ansicpgN names the document's, a font's \fcharsetN overrides it for
// the text written in that font. Numbers are Windows code page numbers.
inline constexpr int kRtfDefaultCodePage = 1252;
// Windows' number for the Symbol font "code page": 1252 except that its bullet is a bullet.
inline constexpr int kRtfSymbolCodePage = 42;

// The code page of a font character set; `documentCodePage` for the default character set and
// for numbers that name no code page.
int RtfCodePageForCharset(int charset, int documentCodePage);

// True for the code pages this reader accepts from \ansicpgN; others fall back to 1252, which also
// keeps a document from opening a converter for every number it names.
bool RtfIsKnownCodePage(int codePage);

// True for the code pages decoded with this program's own tables (1250, 1251, 1252): they must
// not depend on which converters the Qt build carries.
bool RtfHasOwnCodePageTable(int codePage);

// Decodes with the own table of `codePage` (see RtfHasOwnCodePageTable); bytes a code page
// leaves undefined become the control character of the same number, as Windows does.
QString RtfDecodeWithOwnTable(QByteArrayView bytes, int codePage);

// Decodes bytes of any code page: the own tables first, then Qt's converters, else Latin-1.
// Keeps one converter per code page, so a document that switches fonts often stays fast.
class RtfTextDecoder {
public:
    RtfTextDecoder();
    ~RtfTextDecoder();
    RtfTextDecoder(const RtfTextDecoder&) = delete;
    RtfTextDecoder& operator=(const RtfTextDecoder&) = delete;

    QString Decode(QByteArrayView bytes, int codePage);

private:
    QStringDecoder* ConverterFor(int codePage);

    // A null entry remembers that Qt has no converter for that code page.
    std::map<int, std::unique_ptr<QStringDecoder>> m_converters;
};
