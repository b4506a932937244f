/*
 * Checks the conversions between raw clipboard bytes and the file paths or source addresses they
 * carry. Tables of bytes and expected results run through the file-list and Mozilla readers. The
 * two file-list writers are compared byte for byte, then their output goes back through the
 * matching reader. Qt's encoders build the UTF-16 input, which puts byte-order marks and NUL
 * characters under the tests' control.
 */
#include "platform/x11/ClipboardTargets.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

struct PathsCase {
    const char* name;
    QByteArray bytes;
    QStringList paths;
};

TEST(ClipboardTargetsTest, ReadsLocalPathsOfAUriList)
{
    // The row with a NUL passes its length explicitly, because the constructor from a plain C
    // string would stop at the NUL and the bytes after it would not reach the reader.
    const PathsCase cases[] = {
        {"CR LF lines", "file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n", {"/tmp/a.txt", "/tmp/b.txt"}},
        {"LF lines without a final one", "file:///tmp/a.txt\nfile:///tmp/b.txt", {"/tmp/a.txt", "/tmp/b.txt"}},
        {"percent-encoded space and UTF-8", "file:///tmp/K%C3%B6ln%20und%20%E2%82%AC.txt\r\n",
         {QStringLiteral("/tmp/Köln und €.txt")}},
        {"comments and blank lines", "# a comment\r\n\r\nfile:///tmp/a.txt\r\n", {"/tmp/a.txt"}},
        {"localhost is this machine", "file://localhost/tmp/a.txt\r\n", {"/tmp/a.txt"}},
        {"other hosts and schemes are left out",
         "file://server/share/a.txt\r\nhttps://example.com/a.txt\r\nfile:///tmp/b.txt\r\n", {"/tmp/b.txt"}},
        {"a NUL ends the list", QByteArray("file:///tmp/a.txt\r\n\0file:///tmp/b.txt", 36), {"/tmp/a.txt"}},
        {"nothing", "", {}},
    };
    for (const PathsCase& c : cases)
        EXPECT_EQ(LocalPathsFromUriList(c.bytes), c.paths) << c.name;
}

TEST(ClipboardTargetsTest, ReadsLocalPathsOfGnomeCopiedFiles)
{
    // The first line is dropped when it is a verb, so "copy" alone gives an empty list, while a
    // first line that holds a URI still counts as a path.
    const PathsCase cases[] = {
        {"copy", "copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.txt", {"/tmp/a.txt", "/tmp/b c.txt"}},
        {"cut", "cut\nfile:///tmp/a.txt\n", {"/tmp/a.txt"}},
        {"no verb line", "file:///tmp/a.txt", {"/tmp/a.txt"}},
        {"only the verb", "copy", {}},
    };
    for (const PathsCase& c : cases)
        EXPECT_EQ(LocalPathsFromGnomeCopiedFiles(c.bytes), c.paths) << c.name;
}

TEST(ClipboardTargetsTest, WritesFileListsThatReadBack)
{
    // A bare # would start a URL fragment and a bare % an escape sequence, so both must be written
    // as %23 and %25 for the path to survive the way back.
    const QStringList paths = {QStringLiteral("/tmp/plain.txt"), QStringLiteral("/tmp/Grüße mit Leer#zeichen%.txt")};
    const QByteArray uriList = UriListFromPaths(paths);
    EXPECT_EQ(uriList, "file:///tmp/plain.txt\r\nfile:///tmp/Gr%C3%BC%C3%9Fe%20mit%20Leer%23zeichen%25.txt\r\n");
    EXPECT_EQ(LocalPathsFromUriList(uriList), paths);
    const QByteArray copied = GnomeCopiedFilesFromPaths(paths);
    EXPECT_EQ(copied, "copy\nfile:///tmp/plain.txt\nfile:///tmp/Gr%C3%BC%C3%9Fe%20mit%20Leer%23zeichen%25.txt");
    EXPECT_EQ(LocalPathsFromGnomeCopiedFiles(copied), paths);
}

TEST(ClipboardTargetsTest, ReadsSourceAddresses)
{
    const QString url = QStringLiteral("https://example.com/ö?a=1");
    // An encoder writes its byte-order mark only at the start of its stream, so withBom can serve
    // a single case; a second call would yield no mark.
    QStringEncoder withBom(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder withoutBom(QStringEncoder::Utf16LE);
    EXPECT_EQ(SourceUrlFromMozUrlPriv(withoutBom(url)), url);
    EXPECT_EQ(SourceUrlFromMozUrlPriv(withBom(url + QStringLiteral("\nTitle"))), url);
    EXPECT_EQ(SourceUrlFromMozUrlPriv(withoutBom(url + QChar(0) + QStringLiteral("junk"))), url);
    EXPECT_EQ(SourceUrlFromChromiumSourceUrl(url.toUtf8() + "\r\n"), url);
    EXPECT_EQ(SourceUrlFromChromiumSourceUrl({}), QString());
}

TEST(ClipboardTargetsTest, ReadsMozSourceAddressesInEitherEncoding)
{
    const QString url = QStringLiteral("https://example.com/Köln?a=1");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    QStringEncoder utf16Bom(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    struct MozCase {
        const char* name;
        QByteArray bytes;
        QString url;
    };
    // An even length does not prove UTF-16: the address ending in "ab" has 22 bytes and must still
    // be read as UTF-8, while the 21 bytes of the one ending in "a" cannot be whole UTF-16 units.
    const MozCase cases[] = {
        {"UTF-16LE", utf16(url), url},
        {"UTF-16LE with byte-order mark and title line", utf16Bom(url + QStringLiteral("\nTitle")), url},
        {"UTF-16LE ending in NUL", utf16(url + QChar(0)), url},
        {"UTF-8, odd length", QByteArray("https://example.com/a"), QStringLiteral("https://example.com/a")},
        {"UTF-8, even length", QByteArray("https://example.com/ab"), QStringLiteral("https://example.com/ab")},
        {"UTF-8 with non-ASCII, title line", url.toUtf8() + "\nTitle", url},
        {"UTF-8 ending in NUL", url.toUtf8() + '\0', url},
        {"nothing", QByteArray(), QString()},
    };
    for (const MozCase& c : cases)
        EXPECT_EQ(SourceUrlFromMozUrlPriv(c.bytes), c.url) << c.name;
}

} // namespace
