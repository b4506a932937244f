#include "FuzzSupport.h"

#include "browse/preview/OfficeText.h"
#include "store/AttachmentArchives.h"

#include <QDir>
#include <QSet>

// Feeds bytes as a zip file to every reader of archives: the listing and the office-document
// text of the preview, and the unpacking of a stored folder, which must never write anything
// outside its destination.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QString folder = FreshFolder(QStringLiteral("zip"));
    const QStringList names = {QStringLiteral("Item-Folder.zip"), QStringLiteral("a.docx"), QStringLiteral("a.xlsx"),
                               QStringLiteral("a.pptx")};
    for (const QString& name : names)
        WriteScratchFile(folder + name, bytes);

    const QString archive = folder + names.first();
    IsZipArchive(archive);
    ZipEntryNames(archive);
    for (const QString& name : names.mid(1))
        OfficeDocumentText(folder + name);

    // The destination lies two levels down, so an escape by ".." of one or two levels shows.
    const QString destination = folder + QStringLiteral("out/inner");
    QString error;
    UnpackArchive(archive, destination, &error);

    QStringList expected = names;
    expected << QStringLiteral("out");
    const QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(QSet<QString>(expected.begin(), expected.end()).contains(QSet<QString>(present.begin(), present.end())));
    const QStringList beside = QDir(folder + QStringLiteral("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(beside.isEmpty() || beside == QStringList{QStringLiteral("inner")});
    const QStringList top = QDir(ScratchFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(top == QStringList{QStringLiteral("zip")});
    return 0;
}
