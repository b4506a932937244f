#include "common/FileUtils.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path.toStdString();
    return bytes;
}

// Relative path -> content of every file below the folder.
QMap<QString, QByteArray> Tree(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), Read(path));
    }
    return tree;
}

// Entry names and compression methods of an archive.
QMap<QString, int> Entries(const QString& archivePath)
{
    QMap<QString, int> entries;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        entries.insert(QString::fromUtf8(stat.name), stat.comp_method);
    }
    zip_discard(archive);
    return entries;
}

} // namespace

TEST(AttachmentArchives, FileRoundTripKeepsItsOwnNameDeflated)
{
    QTemporaryDir work;
    const QString name = QStringLiteral("Grüße report 1.txt");
    const QString path = work.filePath(name);
    const QByteArray content = QByteArray("line of text\n").repeated(500);
    Write(path, content);

    QString error;
    ASSERT_TRUE(ZipAndRemoveFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    const QString archive = path + QStringLiteral("-File.zip");
    const QMap<QString, int> entries = Entries(archive);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.firstKey(), name);
    EXPECT_EQ(entries.first(), ZIP_CM_DEFLATE);

    const QString temp = work.filePath(QStringLiteral("Temp"));
    ASSERT_TRUE(UnpackArchive(archive, temp, &error)) << error.toStdString();
    EXPECT_EQ(Read(temp + QLatin1Char('/') + name), content);
}

TEST(AttachmentArchives, FolderTreeComesBackBelowTheFoldersName)
{
    QTemporaryDir work;
    QTemporaryDir outside;
    const QString folder = work.filePath(QStringLiteral("My Project ä"));
    const QMap<QString, QByteArray> tree{
        {QStringLiteral("readme.md"), "hello"},
        {QStringLiteral("src/main.cpp"), "int main() {}"},
        {QStringLiteral("src/deep/er/data.bin"), QByteArray(3000, '\x07')},
        {QStringLiteral(".hidden"), "h"},
    };
    for (auto it = tree.begin(); it != tree.end(); ++it)
        Write(folder + QLatin1Char('/') + it.key(), it.value());
    Write(outside.filePath(QStringLiteral("secret.txt")), "not part of it");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath(QStringLiteral("secret.txt"))).constData(),
                        QFile::encodeName(folder + QStringLiteral("/link.txt")).constData()), 0);

    QString error;
    ASSERT_TRUE(PackFolder(folder, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("secret.txt")))) << "a link's target is never touched";
    const QString archive = folder + QStringLiteral("-Folder.zip");
    const QMap<QString, int> entries = Entries(archive);
    EXPECT_FALSE(entries.contains(QStringLiteral("link.txt"))) << "links are not packed";
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        EXPECT_FALSE(it.key().startsWith(QStringLiteral("My Project"))) << "entries are relative to the folder";
        if (!it.key().endsWith(u'/')) {
            EXPECT_EQ(it.value(), ZIP_CM_DEFLATE) << it.key().toStdString();
        }
    }

    const QString restored = work.filePath(QStringLiteral("Temp/My Project ä"));
    ASSERT_TRUE(UnpackArchive(archive, restored, &error)) << error.toStdString();
    EXPECT_EQ(Tree(restored), tree);
}

TEST(AttachmentArchives, HostileEntriesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        const char* entry;
        bool link;
    };
    const Case cases[] = {
        {"parent folder", "../evil.txt", false},
        {"absolute name", "/tmp/tuckin-evil.txt", false},
        {"parent inside a path", "a/../../evil.txt", false},
        {"symbolic link", "innocent", true},
    };
    for (const Case& c : cases) {
        QTemporaryDir work;
        const QString archivePath = work.filePath(QStringLiteral("hostile.zip"));
        int code = 0;
        zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(archive, nullptr);
        static const char good[] = "harmless";
        zip_file_add(archive, "first.txt", zip_source_buffer(archive, good, sizeof good - 1, 0), 0);
        static const char bad[] = "/etc/passwd";
        const zip_int64_t index = zip_file_add(archive, c.entry, zip_source_buffer(archive, bad, sizeof bad - 1, 0), 0);
        ASSERT_GE(index, 0) << c.name;
        if (c.link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
        ASSERT_EQ(zip_close(archive), 0) << c.name;

        const QString destination = work.filePath(QStringLiteral("dest/inner"));
        QString error;
        EXPECT_FALSE(UnpackArchive(archivePath, destination, &error)) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("outside"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/first.txt"))) << c.name << ": nothing written";
        EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("dest/evil.txt")))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tuckin-evil.txt"))) << c.name;
    }
}

TEST(AttachmentArchives, DeleteItemFilesOwnsOnlyWhatItsKindStores)
{
    struct Case {
        const char* name;
        int contentType;
        QString caption;
        bool zipFolder;
        QStringList present;
        QStringList gone;
        QStringList kept;
    };
    const Case cases[] = {
        {"file archive with zip on", 9, QStringLiteral("a.png"), true, {"a.png-File.zip", "a.png"}, {"a.png-File.zip"}, {"a.png"}},
        {"archive removed by hand: plain file goes", 1, QStringLiteral("a.txt"), true, {"a.txt"}, {"a.txt"}, {}},
        {"zip off never looks for archives", 1, QStringLiteral("a.txt"), false, {"a.txt", "a.txt-File.zip"}, {"a.txt"}, {"a.txt-File.zip"}},
        {"folder item", 2, QStringLiteral("dir"), false, {"dir/x.txt", "dir/sub/y.txt"}, {"dir"}, {}},
        {"rich text owns no file", 6, QStringLiteral("a.txt"), false, {"a.txt"}, {}, {"a.txt"}},
        {"caption with a folder part", 1, QStringLiteral("../outside.txt"), false, {"keep.txt"}, {}, {"keep.txt"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        const QString work = root.filePath(QStringLiteral("work/"));
        for (const QString& file : c.present)
            Write(work + file, "x");
        Write(root.filePath(QStringLiteral("outside.txt")), "outside");
        QString error;
        EXPECT_TRUE(DeleteItemFiles(c.contentType, c.caption, work, c.zipFolder, &error)) << c.name;
        for (const QString& path : c.gone)
            EXPECT_FALSE(QFileInfo::exists(work + path)) << c.name << ": " << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFileInfo::exists(work + path)) << c.name << ": " << path.toStdString();
        EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("outside.txt")))) << c.name;
    }
}
