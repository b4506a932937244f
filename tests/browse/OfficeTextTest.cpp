/*
 * Tests reading plain text out of office files and listing the entries of a zip archive. Fixture
 * bytes or small made-up files are written to a temporary folder, and the returned path goes to
 * OfficeDocumentText or ZipEntryNames. Both give an empty optional for a file they cannot read,
 * and the refusal tests rely on that.
 */
#include "browse/preview/OfficeText.h"
#include "store/AttachmentArchives.h"

#include "browse/PreviewTestSupport.h"

#include <gtest/gtest.h>

TEST(OfficeText, ReadsTheWordsOfEachKindOfDocument)
{
    struct Case {
        const char* fixture;
        const char* nameInFolder; // the kind goes by the extension, in any letter case
        QString text;
    };
    // Paragraphs are split by line breaks; in a sheet, cells are split by tabs and rows by line
    // breaks.
    const Case cases[] = {
        {"sample.docx", "letter.docx",
         QStringLiteral("Writer Fixture\nPlain start, bold words, italic words and red coloured words.\n"
                        "Viele Grüße aus Łódź – price 5 €.")},
        {"sample.xlsx", "SHEET.XLSX", QStringLiteral("Item\tQty\nÄpfel\t3\nBirnen\t4.5")},
        {"sample.pptx", "slides.pptx",
         QStringLiteral("Impress Fixture Slide\nOne slide of text with Grüße and €.\nSecond line.")},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = PreviewHome::Write(folder.filePath(QString::fromLatin1(c.nameInFolder)),
                                                FixtureBytes(QStringLiteral("documents/") + QString::fromLatin1(c.fixture)));
        const std::optional<QString> text = OfficeDocumentText(path);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

TEST(OfficeText, RefusesWhatItCannotRead)
{
    QTemporaryDir folder;
    const QByteArray docx = FixtureBytes(QStringLiteral("documents/sample.docx"));
    // With an empty fixture the cases below would be refused for being empty and would prove
    // nothing.
    ASSERT_FALSE(docx.isEmpty());
    // An archive without the document part.
    const QString parts = folder.filePath(QStringLiteral("parts"));
    PreviewHome::Write(parts + QStringLiteral("/readme.txt"), "not a document");
    ASSERT_TRUE(PackFolder(parts));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The .doc file holds a complete docx, so its extension alone is the reason to refuse it. The
    // half file has lost its end, where a zip archive keeps its directory.
    const Case cases[] = {
        {"old.doc", docx},                      // only the XML kinds are read
        {"broken.docx", "PK\x03\x04 torn off"}, // not a whole archive
        {"empty.xlsx", QByteArray()},
        {"cut.pptx", docx.left(docx.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OfficeDocumentText(PreviewHome::Write(folder.filePath(QString::fromLatin1(c.name)), c.bytes)));
    }
    const QString noDocument = folder.filePath(QStringLiteral("nodoc.docx"));
    // PackFolder leaves its archive beside the folder, with "-Folder.zip" added to the name.
    // Renamed to .docx, it is a sound archive of the right extension, so the refusal must come
    // from looking for the document part.
    ASSERT_TRUE(QFile::rename(parts + QStringLiteral("-Folder.zip"), noDocument));
    EXPECT_FALSE(OfficeDocumentText(noDocument));
    EXPECT_FALSE(OfficeDocumentText(folder.filePath(QStringLiteral("missing.docx"))));
}

TEST(OfficeText, ListsTheEntriesOfAnArchive)
{
    QTemporaryDir folder;
    const QString album = folder.filePath(QStringLiteral("album"));
    PreviewHome::Write(album + QStringLiteral("/cover.png"), "png");
    PreviewHome::Write(album + QStringLiteral("/tracks/one.mp3"), "mp3");
    ASSERT_TRUE(PackFolder(album));
    // Entry names are relative to the packed folder and use forward slashes, without "album" in
    // front.
    const std::optional<QStringList> names = ZipEntryNames(album + QStringLiteral("-Folder.zip"));
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->contains(QStringLiteral("cover.png")));
    EXPECT_TRUE(names->contains(QStringLiteral("tracks/one.mp3")));

    // An unreadable archive gives no list at all, which a caller can tell from an archive without
    // entries.
    EXPECT_FALSE(ZipEntryNames(PreviewHome::Write(folder.filePath(QStringLiteral("empty.zip")), QByteArray())));
    EXPECT_FALSE(ZipEntryNames(PreviewHome::Write(folder.filePath(QStringLiteral("plain.zip")), "just text\n")));
}
