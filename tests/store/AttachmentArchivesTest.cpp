/*
 * Packs real files and folders into zip archives in temporary directories, unpacks them again and
 * compares names, contents and permission modes with what went in. Write, Read and Tree set up and
 * read plain files, while Entries looks into an archive through libzip itself, so packing is not
 * judged by the unpacking code alone. Archives that the packing code would not produce are built
 * by hand with libzip. The tests share no state: each makes its own temporary folder, and links
 * lead to targets whose survival is checked afterwards.
 */
#include "common/FileUtils.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Makes the parent folders first, so a test can name a nested path straight away. Opening for
// writing empties a file that exists, which is how a second call turns "old" into "new". A failed
// ASSERT_TRUE leaves only this helper; the calling test goes on, marked as failed.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one.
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
    // QDir::Hidden is needed for names such as ".hidden". Links to files are listed as well, so a
    // link that wrongly came out of an archive would show up as an extra key. Empty folders leave
    // no trace in the result.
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
    // The map sorts by name, so comparisons do not depend on the order in which entries were
    // packed.
    QMap<QString, int> entries;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr);
    // An archive that does not open has already failed the test; returning here keeps the null
    // handle out of the libzip calls below.
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        entries.insert(QString::fromUtf8(stat.name), stat.comp_method);
    }
    // Frees the handle without writing anything, which is all a read-only look needs.
    zip_discard(archive);
    return entries;
}

} // namespace

TEST(AttachmentArchives, FileRoundTripKeepsItsOwnNameDeflated)
{
    QTemporaryDir work;
    // Letters outside ASCII and spaces have to survive both in the archive's own file name and in
    // the entry name, which Entries reads as UTF-8.
    const QString name = QStringLiteral("Grüße report 1.txt");
    const QString path = work.filePath(name);
    // 13 bytes repeated 500 times give 6500 bytes of very regular text.
    const QByteArray content = QByteArray("line of text\n").repeated(500);
    Write(path, content);

    QString error;
    ASSERT_TRUE(ZipAndRemoveFile(path, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // The suffix goes behind the whole name, extension included: "x.txt" becomes "x.txt-File.zip".
    const QString archive = path + QStringLiteral("-File.zip");
    const QMap<QString, int> entries = Entries(archive);
    ASSERT_EQ(entries.keys(), QStringList{name});
    // The fallback of -1 is no compression method, so a missing name cannot pass for one.
    EXPECT_EQ(entries.value(name, -1), ZIP_CM_DEFLATE);

    // Nothing has made this folder yet; UnpackArchive has to create it.
    const QString temp = work.filePath(QStringLiteral("Temp"));
    ASSERT_TRUE(UnpackArchive(archive, temp, &error)) << error.toStdString();
    EXPECT_EQ(Read(temp + QLatin1Char('/') + name), content);
}

TEST(AttachmentArchives, FolderTreeComesBackBelowTheFoldersName)
{
    QTemporaryDir work;
    // Lives apart from the packed folder, so that its file can only be lost or packed by following
    // the link made below.
    QTemporaryDir outside;
    const QString folder = work.filePath(QStringLiteral("My Project ä"));
    // Covers a file at the top, nested folders, a hidden file and bytes that are not text. The
    // same map is compared with the unpacked tree at the end.
    const QMap<QString, QByteArray> tree{
        {QStringLiteral("readme.md"), "hello"},
        {QStringLiteral("src/main.cpp"), "int main() {}"},
        {QStringLiteral("src/deep/er/data.bin"), QByteArray(3000, '\x07')},
        {QStringLiteral(".hidden"), "h"},
    };
    for (auto it = tree.begin(); it != tree.end(); ++it)
        Write(folder + QLatin1Char('/') + it.key(), it.value());
    Write(outside.filePath(QStringLiteral("secret.txt")), "not part of it");
    // The link sits in the folder and points out of it. Packing has to leave it out of the
    // archive, and removing the folder has to delete the link without following it.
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
        // An entry is called "src/main.cpp", not "My Project ä/src/main.cpp". The folder's name
        // comes back only through the destination the caller picks.
        EXPECT_FALSE(it.key().startsWith(QStringLiteral("My Project"))) << "entries are relative to the folder";
        // Names ending in "/" are folders and have no data to compress. The files must be deflated
        // even when, like the one-byte ".hidden", they gain nothing by it.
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
        // When set, the entry gets the attributes of a symbolic link and its data becomes the
        // link's target.
        bool link;
    };
    // With dest/inner as the destination, "../evil.txt" leads to dest/evil.txt. So does
    // "a/../../evil.txt": the first ".." only undoes "a", the second leaves the destination. A
    // check of the first path part alone would miss that one.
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
        // zip_source_buffer does not copy the bytes; libzip reads them in zip_close, so they have
        // to live until then. The size minus one leaves out the terminating zero.
        static const char good[] = "harmless";
        // The harmless entry stands first on purpose: an unpacker that judged entries one by one
        // while writing would already have put first.txt on the disk before it met the bad one.
        zip_file_add(archive, "first.txt", zip_source_buffer(archive, good, sizeof good - 1, 0), 0);
        static const char bad[] = "/etc/passwd";
        const zip_int64_t index = zip_file_add(archive, c.entry, zip_source_buffer(archive, bad, sizeof bad - 1, 0), 0);
        ASSERT_GE(index, 0) << c.name;
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes, and 0120000 is
        // the file type of a symbolic link.
        if (c.link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
        // Only closing writes the archive to the disk, so a failure here would leave nothing to
        // unpack.
        ASSERT_EQ(zip_close(archive), 0) << c.name;

        // Two levels deep, so that a step out of the destination still lands inside the temporary
        // folder, where the checks below can see it.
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
    // The files in present are created below the work folder before the call; gone and kept are
    // then looked up there.
    struct Case {
        const char* name;
        int contentType;
        QString caption;
        bool zipFolder;
        QStringList present;
        QStringList gone;
        QStringList kept;
    };
    // With zip on, the archive is the item's file and the plain one is taken only when no archive
    // is there: the first row loses a.png-File.zip and keeps a.png, the second loses a.txt itself.
    // With zip off an archive of the same name is left alone. Rows with an empty gone list must
    // delete nothing at all.
    const Case cases[] = {
        {"file archive with zip on", 9, QStringLiteral("a.png"), true, {"a.png-File.zip", "a.png"}, {"a.png-File.zip"}, {"a.png"}},
        {"archive removed by hand: plain file goes", 1, QStringLiteral("a.txt"), true, {"a.txt"}, {"a.txt"}, {}},
        {"zip off never looks for archives", 1, QStringLiteral("a.txt"), false, {"a.txt", "a.txt-File.zip"}, {"a.txt"}, {"a.txt-File.zip"}},
        {"folder item", 2, QStringLiteral("dir"), false, {"dir/x.txt", "dir/sub/y.txt"}, {"dir"}, {}},
        {"rich text owns no file", 6, QStringLiteral("a.txt"), false, {"a.txt"}, {}, {"a.txt"}},
        {"caption with a folder part", 1, QStringLiteral("../outside.txt"), false, {"keep.txt"}, {}, {"keep.txt"}},
        {"unknown code owns nothing", -1, QStringLiteral("a.txt"), false, {"a.txt"}, {}, {"a.txt"}},
        {"unknown code owns no archive", -3, QStringLiteral("a.txt"), true, {"a.txt-File.zip"}, {}, {"a.txt-File.zip"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        // The closing slash is required, because file names are appended to this string directly.
        const QString work = root.filePath(QStringLiteral("work/"));
        for (const QString& file : c.present)
            Write(work + file, "x");
        // This is the very file that the caption "../outside.txt" would reach from the work
        // folder, so every row checks that it survives.
        Write(root.filePath(QStringLiteral("outside.txt")), "outside");
        QString error;
        // Having nothing to delete counts as success, so the call returns true for the rows that
        // own no file too.
        EXPECT_TRUE(DeleteItemFiles(c.contentType, c.caption, work, c.zipFolder, &error)) << c.name;
        for (const QString& path : c.gone)
            EXPECT_FALSE(QFileInfo::exists(work + path)) << c.name << ": " << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFileInfo::exists(work + path)) << c.name << ": " << path.toStdString();
        EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("outside.txt")))) << c.name;
    }
}

namespace {

// Asks lstat, which looks at the link itself; stat would follow it and describe the target. A path
// that does not exist gives false.
bool IsLinkAt(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Every event inotify reports for the folder until it has nothing more to say.
QList<std::pair<quint32, QString>> DrainEvents(int fd)
{
    // The descriptor must be non-blocking: an empty queue then makes read fail, which ends the
    // loop, where a blocking one would wait for ever.
    QList<std::pair<quint32, QString>> events;
    // The kernel writes inotify_event structures into this buffer and the loop reads them in
    // place, so it needs their alignment.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A name is padded with zero bytes up to event->len, and decoding stops at the first
            // of them. An event about the watched folder itself has no name and a len of 0.
            events.append({event->mask, event->len > 0 ? QString::fromLocal8Bit(event->name) : QString()});
            // Events vary in size, so the step is the fixed header plus the length of this event's
            // name field.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}

} // namespace

TEST(AttachmentArchives, FoldersWithNothingToPackBecomeEmptyArchives)
{
    QTemporaryDir work;
    const QString empty = work.filePath(QStringLiteral("empty"));
    const QString links = work.filePath(QStringLiteral("only links"));
    QDir().mkpath(empty);
    QDir().mkpath(links);
    // The folder is not empty on the disk, yet its only content is a link, which is not packed.
    // Removing the folder has to deal with the link all the same.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(links + QStringLiteral("/hostname")).constData()), 0);
    for (const QString& folder : {empty, links}) {
        SCOPED_TRACE(folder.toStdString());
        QString error;
        ASSERT_TRUE(PackFolder(folder, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder));
        const QString archive = folder + QStringLiteral("-Folder.zip");
        // By default libzip leaves no file behind for an archive without entries, so an empty one
        // needs care from the packing code. Entries also fails the test if the file is missing.
        EXPECT_TRUE(Entries(archive).isEmpty());
        int code = 0;
        // ZIP_CHECKCONS makes libzip check the archive's structure more strictly than a plain open
        // does.
        zip_t* opened = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        EXPECT_NE(opened, nullptr) << "a valid zip file, error " << code;
        if (opened)
            zip_discard(opened);
        const QString restored = work.filePath(QStringLiteral("Temp/") + QFileInfo(folder).fileName());
        ASSERT_TRUE(UnpackArchive(archive, restored, &error)) << error.toStdString();
        // No entry asks for a folder here, so the destination must be made for its own sake.
        EXPECT_TRUE(QFileInfo(restored).isDir());
        EXPECT_TRUE(Tree(restored).isEmpty());
    }
}

TEST(AttachmentArchives, AnArchiveIsReplacedByOneRename)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("a.txt"));
    const QString folder = work.filePath(QStringLiteral("dir"));
    Write(file, "old");
    Write(folder + QStringLiteral("/x.txt"), "old");
    // The first pair of archives is made before the watch starts, so that the second pair has
    // something to replace.
    ASSERT_TRUE(ZipAndRemoveFile(file));
    ASSERT_TRUE(PackFolder(folder));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Only direct children of the folder are reported, which is where both archives live. A rename
    // over an existing file shows up as IN_MOVED_TO for that name, without an IN_DELETE.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(work.path()).constData(), IN_DELETE | IN_MOVED_TO), 0);
    Write(file, "new");
    Write(folder + QStringLiteral("/x.txt"), "new");
    QString error;
    ASSERT_TRUE(ZipAndRemoveFile(file, &error)) << error.toStdString();
    ASSERT_TRUE(PackFolder(folder, &error)) << error.toStdString();
    const auto events = DrainEvents(watch);
    ::close(watch);

    // At no moment was there no archive under either name: each came in by a rename over it.
    for (const QString& archive : {QStringLiteral("a.txt-File.zip"), QStringLiteral("dir-Folder.zip")}) {
        SCOPED_TRACE(archive.toStdString());
        // Both checks are needed: an archive overwritten in place would cause no deletion either,
        // and only the IN_MOVED_TO shows that a finished file was moved in.
        EXPECT_FALSE(events.contains(std::pair<quint32, QString>(IN_DELETE, archive)));
        EXPECT_TRUE(events.contains(std::pair<quint32, QString>(IN_MOVED_TO, archive)));
    }
    // Both archives can share one folder because their entries, a.txt and x.txt, do not collide.
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(UnpackArchive(work.filePath(QStringLiteral("a.txt-File.zip")), out));
    ASSERT_TRUE(UnpackArchive(work.filePath(QStringLiteral("dir-Folder.zip")), out));
    EXPECT_EQ(Read(out + QStringLiteral("/a.txt")), QByteArray("new"));
    EXPECT_EQ(Read(out + QStringLiteral("/x.txt")), QByteArray("new"));
    // entryList sorts by name, so the order of the expected list matters. Hidden entries are
    // included to catch a scratch file whose name starts with a dot; the packed originals have to
    // be gone as well.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a.txt-File.zip"), QStringLiteral("dir-Folder.zip"), QStringLiteral("out")}))
        << "no scratch file is left";
}

TEST(AttachmentArchives, UnpackingNeverWritesThroughALinkStandingInTheDestination)
{
    QTemporaryDir work;
    QTemporaryDir outside;
    // One target for each case: a file that must keep its content and two folders that must stay
    // empty.
    Write(outside.filePath(QStringLiteral("victim.txt")), "untouched");
    QDir().mkpath(outside.filePath(QStringLiteral("dir")));
    QDir().mkpath(outside.filePath(QStringLiteral("elsewhere")));

    const QString source = work.filePath(QStringLiteral("album"));
    Write(source + QStringLiteral("/a.txt"), "from the archive");
    Write(source + QStringLiteral("/sub/b.txt"), "deeper");
    // These modes differ from the usual 0644 and 0755, so finding them again below shows they came
    // from the archive.
    for (const auto& [path, mode] : {std::pair{"/a.txt", 0640}, {"/sub", 0750}, {"/sub/b.txt", 0600}})
        ASSERT_TRUE(SetMode(source + QLatin1String(path), mode));
    ASSERT_TRUE(PackFolder(source));
    const QString archive = source + QStringLiteral("-Folder.zip");

    struct Case {
        const char* name;
        QString link;   // below the destination ("" for the destination itself)
        QString target; // where the link points
    };
    const Case cases[] = {
        {"a link in an entry's place", QStringLiteral("a.txt"), outside.filePath(QStringLiteral("victim.txt"))},
        {"a link in a folder's place", QStringLiteral("sub"), outside.filePath(QStringLiteral("dir"))},
        {"the destination itself a link", QString(), outside.filePath(QStringLiteral("elsewhere"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination = work.filePath(QStringLiteral("Temp/album"));
        // The case before left its unpacked album here, and symlink fails when its path already
        // exists.
        ClearFolder(work.filePath(QStringLiteral("Temp")), true);
        // When the destination itself is to be the link, only its parent may exist.
        QDir().mkpath(c.link.isEmpty() ? work.filePath(QStringLiteral("Temp")) : destination);
        const QString link = c.link.isEmpty() ? destination : destination + u'/' + c.link;
        ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), QFile::encodeName(link).constData()), 0);

        QString error;
        ASSERT_TRUE(UnpackArchive(archive, destination, &error)) << error.toStdString();
        EXPECT_FALSE(IsLinkAt(link)) << "the link was replaced";
        // Reading would succeed through a link too, so the content alone proves little; the
        // untouched targets checked next complete the picture.
        EXPECT_EQ(Read(destination + QStringLiteral("/a.txt")), QByteArray("from the archive"));
        EXPECT_EQ(Read(destination + QStringLiteral("/sub/b.txt")), QByteArray("deeper"));
        EXPECT_EQ(Read(outside.filePath(QStringLiteral("victim.txt"))), QByteArray("untouched"));
        EXPECT_TRUE(QDir(outside.filePath(QStringLiteral("dir"))).isEmpty());
        EXPECT_TRUE(QDir(outside.filePath(QStringLiteral("elsewhere"))).isEmpty());
        // What comes out has the modes that went in; a destination made for it the user's default.
        if (c.link.isEmpty()) {
            // Only in this case does the unpack make the destination; in the others mkpath did.
            // 0755 is 0777 under a umask of 022, which the check counts on.
            EXPECT_EQ(ModeOf(destination), 0755);
        }
        EXPECT_EQ(ModeOf(destination + QStringLiteral("/sub")), 0750);
        EXPECT_EQ(ModeOf(destination + QStringLiteral("/a.txt")), 0640);
        EXPECT_EQ(ModeOf(destination + QStringLiteral("/sub/b.txt")), 0600);
    }
}

namespace {

// A raw entry of an archive another program made: a folder when the name ends in "/".
void AddRawEntry(zip_t* archive, const char* name, zip_uint8_t system, zip_uint32_t mode)
{
    // The name serves as the file's content too. libzip does not copy it, so it has to stay alive
    // until the caller closes the archive; the string literals used below do.
    const bool folder = QByteArray(name).endsWith('/');
    const zip_int64_t index = folder ? zip_dir_add(archive, name, 0)
                                     : zip_file_add(archive, name, zip_source_buffer(archive, name, std::strlen(name), 0), 0);
    ASSERT_GE(index, 0) << name;
    // The system tells a reader how to take the attributes; a Unix mode goes into their upper 16
    // bits, hence the shift.
    ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, system, mode << 16), 0);
}

} // namespace

// What is unpacked (to be pasted, above all) has the modes the archive carries, within the
// user's umask and without set-id bits, or the user's default ones where it carries none.
TEST(AttachmentArchives, UnpackedEntriesGetTheArchivesModesElseTheUsersDefault)
{
    struct Expected {
        const char* path; // below the destination
        int mode;
    };
    // make puts an archive at the given path, packed here or built raw; expected lists the modes
    // after unpacking under userUmask.
    struct Case {
        const char* name;
        mode_t userUmask;
        std::function<void(const QString& work, const QString& archive)> make;
        std::vector<Expected> expected;
    };
    const auto makeFolder = [](const QString& work, const QString& archive) {
        const QString source = work + QStringLiteral("/site");
        for (const char* file : {"page.html", "build.sh", "lib/x.txt", "locked/readonly.txt"})
            Write(source + u'/' + QLatin1String(file), file);
        // Modes are set once all files are written, because an ordinary user cannot create a file
        // in a folder of mode 0555. build.sh carries a set-user-ID bit, which the expected 0755 no
        // longer has.
        for (const auto& [path, mode] : {std::pair{"page.html", 0644}, {"build.sh", 04755}, {"lib", 0750},
                                         {"lib/x.txt", 0640}, {"locked/readonly.txt", 0444}, {"locked", 0555}})
            ASSERT_TRUE(SetMode(source + u'/' + QLatin1String(path), mode));
        ASSERT_TRUE(PackFolderAs(source, archive));
    };
    const auto makeFile = [](const QString& work, const QString& archive) {
        const QString script = work + QStringLiteral("/tool.sh");
        Write(script, "#!/bin/sh\n");
        ASSERT_TRUE(SetMode(script, 0755));
        ASSERT_TRUE(ZipFileAs(script, QStringLiteral("tool.sh"), archive));
    };
    // The returned function runs later, inside the loop over the cases, so it captures the system
    // and the entries by value.
    const auto makeForeign = [](zip_uint8_t system, std::vector<std::pair<const char*, zip_uint32_t>> entries) {
        return [system, entries](const QString&, const QString& archive) {
            int code = 0;
            zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
            ASSERT_NE(zip, nullptr);
            for (const auto& [name, mode] : entries)
                AddRawEntry(zip, name, system, mode);
            ASSERT_EQ(zip_close(zip), 0);
        };
    };
    // Without Unix modes the defaults apply: under 027 a folder's 0777 becomes 0750 and a file's
    // 0666 becomes 0640. Carried modes lose set-id bits and whatever the umask takes, so 04777
    // under 022 ends as 0755. The "ro/" entry follows the file in it, and "unlisted" has no entry,
    // so it gets the default.
    const Case cases[] = {
        {"a folder packed here", 022, makeFolder,
         {{"page.html", 0644}, {"build.sh", 0755}, {"lib", 0750}, {"lib/x.txt", 0640}, {"locked", 0555},
          {"locked/readonly.txt", 0444}}},
        {"a file packed here", 022, makeFile, {{"tool.sh", 0755}}},
        {"no Unix modes (made on another system)", 027,
         makeForeign(0 /* MS-DOS */, {{"docs/", 0}, {"docs/a.txt", 0}, {"run.bat", 0}}),
         {{"docs", 0750}, {"docs/a.txt", 0640}, {"run.bat", 0640}}},
        {"Unix modes beyond the user's umask", 022,
         makeForeign(ZIP_OPSYS_UNIX, {{"open/", 040777}, {"open/setuid", 0104777}, {"ro/f.txt", 0100444}, {"ro/", 040555},
                                      {"unlisted/y.txt", 0100600}}),
         {{"open", 0755}, {"open/setuid", 0755}, {"ro", 0555}, {"ro/f.txt", 0444}, {"unlisted", 0755},
          {"unlisted/y.txt", 0600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the archive is made and in force through both unpacks, since the expected
        // modes are worked out from this umask.
        const ProgramUmask umask(c.userUmask);
        QTemporaryDir work;
        const QString archive = work.filePath(QStringLiteral("stored.zip"));
        c.make(work.path(), archive);
        const QString destination = work.filePath(QStringLiteral("unziptoclip/item"));
        // Only the parent is made, so that the item folder is the unpack's own work and its mode
        // can be checked.
        QDir().mkpath(work.filePath(QStringLiteral("unziptoclip")));
        QString error;
        ASSERT_TRUE(UnpackArchive(archive, destination, &error)) << error.toStdString();
        EXPECT_EQ(ModeOf(destination), 0777 & ~int(c.userUmask)) << "made for the unpack";
        for (const Expected& e : c.expected)
            EXPECT_EQ(ModeOf(destination + u'/' + QLatin1String(e.path)), e.mode) << e.path;
        // Unpacked again over itself (a preview does so), and cleared as the copy-back folder is.
        ASSERT_TRUE(UnpackArchive(archive, destination, &error)) << error.toStdString();
        // The second run meets what the first left, read-only files in a 0555 folder among them,
        // and has to end with the same modes.
        for (const Expected& e : c.expected)
            EXPECT_EQ(ModeOf(destination + u'/' + QLatin1String(e.path)), e.mode) << e.path << " (again)";
        // An ordinary user cannot delete anything inside a 0555 folder until it is made writable,
        // so success here covers the "locked" and "ro" folders too.
        EXPECT_TRUE(ClearFolder(work.filePath(QStringLiteral("unziptoclip")), false, &error)) << error.toStdString();
        EXPECT_TRUE(QDir(work.filePath(QStringLiteral("unziptoclip"))).isEmpty());
        ClearFolder(work.path(), false);
    }
}

TEST(AttachmentArchives, ArchivesArePrivate)
{
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("a.txt"));
    Write(file, "text");
    // The source is readable by everyone, so the 0600 expected of its archive cannot simply be the
    // source's mode carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    Write(work.filePath(QStringLiteral("dir/x.txt")), "x");
    ASSERT_TRUE(ZipAndRemoveFile(file));
    ASSERT_TRUE(PackFolder(work.filePath(QStringLiteral("dir"))));
    EXPECT_EQ(ModeOf(file + QStringLiteral("-File.zip")), 0600);
    EXPECT_EQ(ModeOf(work.filePath(QStringLiteral("dir-Folder.zip"))), 0600);
}

TEST(AttachmentArchives, DeleteErrorsGiveTheSystemsReason)
{
    // A file of the process's own /proc folder: even root cannot delete it. The reason the
    // system gives is learnt by trying the same deletion here.
    const QString folder = QStringLiteral("/proc/self/");
    const QString caption = QStringLiteral("status");
    ASSERT_NE(::unlink(QFile::encodeName(folder + caption).constData()), 0);
    // errno is read straight after the failed unlink, before another call can replace it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QString error;
    EXPECT_FALSE(DeleteItemFiles(ContentTypes::File, caption, folder, false, &error));
    // The message has to name the full path, here /proc/self/status, as well as the system's
    // reason.
    EXPECT_TRUE(error.contains(folder + caption)) << error.toStdString();
    EXPECT_TRUE(error.contains(reason)) << error.toStdString();
}
