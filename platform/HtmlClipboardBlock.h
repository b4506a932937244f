#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The HTML clipboard block of Windows ("HTML Format"): header lines with byte offsets, then the
// HTML part. The program keeps HTML items in this form, while X11 programs exchange bare
// text/html; these functions translate between the two. Everything here works on UTF-8 bytes.

// What the header lines of a block say. A number that is missing or not a number is -1.
struct HtmlClipboardHeader {
    qsizetype startHtml = -1;
    qsizetype endHtml = -1;
    qsizetype startFragment = -1;
    qsizetype endFragment = -1;
    QString sourceUrl;
    // Offset of the first byte after the header lines.
    qsizetype headerSize = 0;
};

// The text of a text/html target: its bytes up to the first NUL, read as UTF-16 (little or big
// endian) when they start with a byte-order mark, else as UTF-8 (a UTF-8 byte-order mark dropped).
QString DecodeHtmlTarget(const QByteArray& bytes);

// Reads the header lines of a block; nullopt when the bytes do not start with "Version:" or the
// header lacks StartHTML or EndHTML numbers that lie within the bytes.
std::optional<HtmlClipboardHeader> ReadHtmlClipboardHeader(const QByteArray& block);

// True when StartHTML is where the header lines end, EndHTML is the block's size, and the
// fragment lies inside the HTML part.
bool IsWellFormedHtmlClipboardBlock(const QByteArray& block);

// The block for the bytes of a text/html target. A fragment is wrapped in <html><body>; a whole
// document keeps its own markup and gets the fragment comments around its body's content; a
// well-formed block is returned as it is, one with wrong offsets gets them recomputed (keeping
// its own SourceURL). sourceUrl (first line only) becomes the "SourceURL:" header line.
QByteArray HtmlClipboardBlockFromHtml(const QByteArray& htmlTarget, const QString& sourceUrl = {});

// The block for the HTML part of a block whose bytes were changed (line ends, a cut tail): the
// fragment comments stay where they are and the offsets are counted anew; in a part without
// them the whole part is the fragment. Nothing is added to the part.
QByteArray HtmlClipboardBlockFromPart(const QByteArray& htmlPart, const QString& sourceUrl = {});

// The fragment of a block, as text/html to hand to other programs: the bytes between
// StartFragment and EndFragment; when those offsets do not fit the block, the HTML part; when
// the text is no block at all, the text itself. Bytes from the first NUL on are ignored.
QByteArray HtmlClipboardFragment(const QByteArray& block);
