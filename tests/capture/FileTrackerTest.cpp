#include "capture/CaptureTestSupport.h"

#include "capture/FileTracker.h"
#include "capture/FileVersions.h"
#include "capture/FileCapture.h"
#include "common/CheckListValue.h"
#include "common/FileUtils.h"
#include "platform/fake/FakeFileWatcher.h"
#include "platform/x11/InotifyFileWatcher.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace {

QString CheckList(const QStringList& entries)
{
    QList<CheckListEntry> list;
    for (const QString& entry : entries)
        list.append({entry, CheckListState::Checked});
    return EncodeCheckListValue(list);
}

// A watcher harness with a file tracker; "places" stands for the user's home folder.
struct TrackerHarness : WatcherHarness {
    QTemporaryDir places;
    FakeFileWatcher fakeWatcher;
    std::unique_ptr<FileTracker> tracker;
    int storedSignals = 0;

    explicit TrackerHarness(FileWatcher* fileWatcher = nullptr)
    {
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        QDir().mkpath(folders.dataFolder);
        settings.SetBool(SettingKeys::ShellAsSource, true);
        tracker = std::make_unique<FileTracker>(*watcher, settings, folders, fileWatcher ? *fileWatcher : fakeWatcher);
        tracker->SetHomeFolder(places.path());
        tracker->SetActivitySwitch([this] { return active; });
        QObject::connect(tracker.get(), &FileTracker::fileStored, [this] { ++storedSignals; });
    }

    QString Place(const QString& relative) const { return places.path() + u'/' + relative; }

    QString Write(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    void SelectFolders(const QStringList& absoluteFolders)
    {
        settings.SetString(SettingKeys::SelectedFolders, CheckList(absoluteFolders));
    }

    const ClipboardItem* ByCaption(const QString& caption) const
    {
        for (const ClipboardItem& item : table.Rows()) {
            if (item.Caption == caption)
                return &item;
        }
        return nullptr;
    }
};

enum class Make { File, Fifo, Folder, LinkToFile };

struct FilterCase {
    const char* name;
    QStringList selected;    // folders, with {home} {app} {work} {copyback} {data} {trash}
    const char* extensions;  // the SelectedExtensions value; nullptr leaves the key out
    const char* path;        // the file, with the same markers
    Make make;
    bool tracked;
};

QString Expand(const TrackerHarness& h, const QString& text, const QString& dataHome)
{
    QString out = text;
    out.replace(QLatin1String("{home}"), h.places.path());
    out.replace(QLatin1String("{app}"), QDir::cleanPath(h.folders.appHome));
    out.replace(QLatin1String("{work}"), QDir::cleanPath(h.folders.workingFolder));
    out.replace(QLatin1String("{copyback}"), QDir::cleanPath(h.folders.copyBackFolder));
    out.replace(QLatin1String("{data}"), QDir::cleanPath(h.folders.dataFolder));
    out.replace(QLatin1String("{trash}"), dataHome + QStringLiteral("/Trash"));
    return out;
}

// Sets an environment variable while it lives.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(FileTracker, FoldersExtensionsAndPlacesThatAreNeverTracked)
{
    const FilterCase cases[] = {
        {"direct child of a selected folder", {"{home}/Work/"}, nullptr, "{home}/Work/report.docx", Make::File, true},
        {"subfolder of a selected folder", {"{home}/Work/"}, nullptr, "{home}/Work/old/report.docx", Make::File, false},
        {"folder not selected", {"{home}/Work/"}, nullptr, "{home}/Other/report.docx", Make::File, false},
        {"second selected folder", {"{home}/Work/", "{home}/Other"}, nullptr, "{home}/Other/a.txt", Make::File, true},
        {"selected folder given without slash", {"{home}/Work"}, nullptr, "{home}/Work/a.txt", Make::File, true},
        {"selected folder name is a prefix only", {"{home}/Work/"}, nullptr, "{home}/Workshop/a.txt", Make::File, false},
        {"extension upper case", {"{home}/Work/"}, nullptr, "{home}/Work/Report.DOCX", Make::File, true},
        {"no extension", {"{home}/Work/"}, nullptr, "{home}/Work/Makefile", Make::File, false},
        {".h is no .htm", {"{home}/Work/"}, nullptr, "{home}/Work/main.h", Make::File, false},
        {".htm itself", {"{home}/Work/"}, nullptr, "{home}/Work/page.htm", Make::File, true},
        {".d is no .dfm", {"{home}/Work/"}, nullptr, "{home}/Work/deps.d", Make::File, false},
        {".doc is built in", {"{home}/Work/"}, nullptr, "{home}/Work/old.doc", Make::File, true},
        {".doc is no .docx", {"{home}/Work/"}, ";5:.docx", "{home}/Work/old.doc", Make::File, false},
        {"own extension list", {"{home}/Work/"}, ";3:.md", "{home}/Work/notes.md", Make::File, true},
        {"own list leaves built-in out", {"{home}/Work/"}, ";3:.md", "{home}/Work/notes.txt", Make::File, false},
        {"nothing ticked is the built-in list", {"{home}/Work/"}, "", "{home}/Work/notes.txt", Make::File, true},
        {"a folder", {"{home}/Work/"}, nullptr, "{home}/Work/archive.txt", Make::Folder, false},
        {"a pipe", {"{home}/Work/"}, nullptr, "{home}/Work/pipe.txt", Make::Fifo, false},
        {"a link to a file", {"{home}/Work/"}, nullptr, "{home}/Work/link.txt", Make::LinkToFile, false},
        {"recycle bin", {"{home}/$Recycle.Bin/"}, nullptr, "{home}/$Recycle.Bin/a.txt", Make::File, false},
        {"recycle bin of another drive", {"{home}/disk/$RECYCLE.BIN/S-1-5-21/"}, nullptr,
         "{home}/disk/$RECYCLE.BIN/S-1-5-21/a.txt", Make::File, false},
        // Names that differ in case are other folders here.
        {"own folder named like a recycle bin in other letters", {"{home}/$recycle.bin/"}, nullptr,
         "{home}/$recycle.bin/a.txt", Make::File, true},
        {"trash of the data home", {"{trash}/files/"}, nullptr, "{trash}/files/a.txt", Make::File, false},
        {"trash of the home folder", {"{home}/.local/share/Trash/files/"}, nullptr,
         "{home}/.local/share/Trash/files/a.txt", Make::File, false},
        {"trash of a disk", {"{home}/disk/.Trash-1000/files/"}, nullptr, "{home}/disk/.Trash-1000/files/a.txt",
         Make::File, false},
        {"working folder", {"{work}/"}, nullptr, "{work}/a.txt", Make::File, false},
        {"working-folder subfolder", {"{work}/unpacked/"}, nullptr, "{work}/unpacked/a.txt", Make::File, false},
        {"copy-back folder", {"{copyback}/"}, nullptr, "{copyback}/a.txt", Make::File, false},
        {"data folder", {"{data}/"}, nullptr, "{data}/a.txt", Make::File, false},
        {"vendor file in the app home", {"{app}/"}, nullptr, "{app}/vendor.ini", Make::File, false},
        {"empty selection: any folder of the home", {}, nullptr, "{home}/Docs/deep/er/a.txt", Make::File, true},
        {"empty selection: hidden file", {}, nullptr, "{home}/Docs/.a.txt", Make::File, false},
        {"empty selection: hidden folder", {}, nullptr, "{home}/.config/app/a.txt", Make::File, false},
        {"empty selection: the working folder", {}, nullptr, "{work}/a.txt", Make::File, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerHarness h;
        QTemporaryDir dataHome;
        EnvironmentValue xdg("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QStringList selected;
        for (const QString& folder : c.selected)
            selected << Expand(h, folder, dataHome.path());
        if (!selected.isEmpty())
            h.SelectFolders(selected);
        if (c.extensions)
            h.settings.SetString(SettingKeys::SelectedExtensions, QString::fromUtf8(c.extensions));
        const QString path = Expand(h, QString::fromUtf8(c.path), dataHome.path());
        QDir().mkpath(QFileInfo(path).absolutePath());
        switch (c.make) {
        case Make::File:
            h.Write(path, "content");
            break;
        case Make::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Make::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Make::LinkToFile: {
            const QString target = h.Write(h.Place(QStringLiteral("target.txt")), "target");
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
            break;
        }
        }
        EXPECT_EQ(h.tracker->PassesFilters(path), c.tracked);
        EXPECT_EQ(h.tracker->TrackChangedFile(path), c.tracked);
        EXPECT_EQ(h.table.RowCount(), c.tracked ? 1 : 0);
        EXPECT_EQ(h.storedSignals, c.tracked ? 1 : 0);
    }
}

TEST(FileTracker, ProgramFoldersReachedThroughLinksAreRefused)
{
    TrackerHarness h;
    h.Write(h.folders.workingFolder + QStringLiteral("sub/a.txt"), "stored");
    h.Write(h.folders.appHome + QStringLiteral("vendor.ini"), "[x]");
    const QString toWork = h.Place(QStringLiteral("to-work"));
    const QString toHome = h.Place(QStringLiteral("to-home"));
    ASSERT_EQ(::symlink(QFile::encodeName(h.folders.workingFolder + QStringLiteral("sub")).constData(),
                        QFile::encodeName(toWork).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(h.folders.appHome).constData(), QFile::encodeName(toHome).constData()), 0);
    h.SelectFolders({toWork + u'/', toHome + u'/'});
    EXPECT_FALSE(h.tracker->TrackChangedFile(toWork + QStringLiteral("/a.txt")));
    EXPECT_FALSE(h.tracker->TrackChangedFile(toHome + QStringLiteral("/vendor.ini")));
    EXPECT_EQ(h.table.RowCount(), 0);

    // A selected folder given through a link of its own is still the folder.
    const QString real = h.Place(QStringLiteral("Real/"));
    const QString alias = h.Place(QStringLiteral("Alias"));
    h.Write(real + QStringLiteral("b.txt"), "b");
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(alias).constData()), 0);
    h.SelectFolders({alias + u'/'});
    EXPECT_TRUE(h.tracker->TrackChangedFile(real + QStringLiteral("b.txt")));
    EXPECT_EQ(h.table.RowCount(), 1);
}

TEST(FileTracker, SwitchesAndBlankPathsStopTracking)
{
    TrackerHarness h;
    const QString file = h.Write(h.Place(QStringLiteral("Docs/a.txt")), "a");
    h.active = false;
    EXPECT_FALSE(h.tracker->TrackChangedFile(file)) << "activity switch off";
    h.active = true;
    h.settings.SetBool(SettingKeys::ShellAsSource, false);
    EXPECT_FALSE(h.tracker->TrackChangedFile(file)) << "tracking setting off, read at each file";
    h.settings.SetBool(SettingKeys::ShellAsSource, true);
    EXPECT_FALSE(h.tracker->TrackChangedFile(QStringLiteral("   ")));
    EXPECT_FALSE(h.tracker->TrackChangedFile(h.Place(QStringLiteral("Docs/gone.txt"))));
    EXPECT_EQ(h.table.RowCount(), 0);
    EXPECT_TRUE(h.tracker->TrackChangedFile(file));
    EXPECT_EQ(h.table.RowCount(), 1);
}

TEST(FileTracker, StoredFileIsTouchedWithSoundAndSignal)
{
    TrackerHarness h;
    const QString sound = h.UseSound();
    const QString file = h.Write(h.Place(QStringLiteral("Docs/plan.txt")), "plan");
    h.fakeWatcher.Write(file);
    const ClipboardItem* item = h.ByCaption(QStringLiteral("plan.txt"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TheContent, file);
    EXPECT_EQ(item->TimesUsed, 1) << "touched after the capture";
    EXPECT_EQ(h.table.CurrentRow(), 0);
    EXPECT_EQ(h.sound.played, QStringList{sound});
    EXPECT_EQ(h.storedSignals, 1);
    EXPECT_TRUE(h.lastCopied.isEmpty()) << "a tracked file is not shown as the last copied item";
}

TEST(FileTracker, StartAndStopFollowTheSettings)
{
    TrackerHarness h;
    h.settings.SetBool(SettingKeys::ShellAsSource, false);
    EXPECT_TRUE(h.tracker->ApplySettings());
    EXPECT_FALSE(h.tracker->IsWatching());

    h.settings.SetBool(SettingKeys::ShellAsSource, true);
    EXPECT_TRUE(h.tracker->ApplySettings());
    EXPECT_TRUE(h.tracker->IsWatching());
    EXPECT_EQ(h.fakeWatcher.folders, QStringList{h.places.path() + u'/'}) << "no folder selected: the home";
    EXPECT_TRUE(h.fakeWatcher.recursive);
    ASSERT_TRUE(h.fakeWatcher.skip);
    EXPECT_TRUE(h.fakeWatcher.skip(h.Place(QStringLiteral(".cache/"))));
    EXPECT_TRUE(h.fakeWatcher.skip(h.Place(QStringLiteral("Docs/.git/"))));
    EXPECT_TRUE(h.fakeWatcher.skip(h.folders.appHome));
    EXPECT_FALSE(h.fakeWatcher.skip(h.Place(QStringLiteral("Docs/"))));

    const QStringList selected{h.Place(QStringLiteral("Work/")), h.Place(QStringLiteral("Other/"))};
    h.SelectFolders(selected);
    EXPECT_TRUE(h.tracker->ApplySettings());
    EXPECT_EQ(h.fakeWatcher.folders, selected);
    EXPECT_FALSE(h.fakeWatcher.recursive) << "selected folders: their direct children only";

    h.tracker->Stop();
    EXPECT_FALSE(h.tracker->IsWatching());
}


TEST(FileTracker, FailedCopyIsReportedNotThrownIntoTheEventLoop)
{
    TrackerHarness h;
    const QString file = h.Write(h.Place(QStringLiteral("Docs/big.txt")), QByteArray(64 * 1024, 'x'));
    QSignalSpy failures(h.tracker.get(), &FileTracker::captureFailed);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set());
        h.fakeWatcher.Write(file);
    }
    ASSERT_EQ(failures.count(), 1);
    EXPECT_FALSE(failures.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(h.table.RowCount(), 0);
    EXPECT_EQ(h.storedSignals, 0);
}

TEST(FileTracker, WatcherNoticeIsPassedOn)
{
    TrackerHarness h;
    QSignalSpy notices(h.tracker.get(), &FileTracker::notice);
    h.fakeWatcher.Notice(QStringLiteral("limit reached"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("limit reached"));
}

// The real watcher: saving, renaming and saving again in a selected folder.
TEST(FileTracker, SavesAndRenamesInASelectedFolderAreKeptWithVersions)
{
    InotifyFileWatcher inotify;
    TrackerHarness h(&inotify);
    const QString work = h.Place(QStringLiteral("Work/"));
    ASSERT_TRUE(QDir().mkpath(work));
    h.SelectFolders({work});
    h.settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
    ASSERT_TRUE(h.tracker->ApplySettings());
    ASSERT_TRUE(inotify.IsWatching());

    // Saved under a scratch name, then renamed into place, as editors do.
    h.Write(work + QStringLiteral("report.tmp"), "first");
    ASSERT_TRUE(QFile::rename(work + QStringLiteral("report.tmp"), work + QStringLiteral("report.docx")));
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("report.docx")) != nullptr; }));
    EXPECT_EQ(h.ByCaption(QStringLiteral("report.docx"))->TheContent, work + QStringLiteral("report.docx"));
    EXPECT_EQ(h.ByCaption(QStringLiteral("report.tmp")), nullptr);

    // The second save is a new version of the same item.
    h.Write(work + QStringLiteral("report.docx"), "second");
    ASSERT_TRUE(WaitFor([&] {
        return ListVersions(h.folders.versionsFolder, QStringLiteral("report.docx")).size() == 1;
    }));
    QByteArray stored;
    ASSERT_TRUE(ReadWholeFile(h.folders.workingFolder + QStringLiteral("report.docx"), &stored));
    EXPECT_EQ(stored, QByteArray("second"));
    QByteArray version;
    ASSERT_TRUE(ReadWholeFile(h.folders.versionsFolder + QStringLiteral("0;report.docx"), &version));
    EXPECT_EQ(version, QByteArray("first"));
    EXPECT_EQ(h.table.RowCount(), 1);
}

TEST(FileTracker, PipeInAWatchedFolderIsSkippedWithoutBlocking)
{
    InotifyFileWatcher inotify;
    TrackerHarness h(&inotify);
    ASSERT_TRUE(h.tracker->ApplySettings()) << "no folder selected: the home and its subfolders";
    const QString docs = h.Place(QStringLiteral("Docs/"));
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(WaitFor([&] { return inotify.IsWatched(docs); }));

    // A pipe that nobody reads: opening it for a copy would hang the program.
    const QString pipe = docs + QStringLiteral("stream.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    h.Write(docs + QStringLiteral("after.txt"), "after");
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("after.txt")) != nullptr; }));
    EXPECT_EQ(h.ByCaption(QStringLiteral("stream.txt")), nullptr);
    EXPECT_EQ(h.table.RowCount(), 1);
}

QByteArray Raw(const QString& path)
{
    return QFile::encodeName(path);
}

// "mkdir D && echo x > D/f.txt" while the home is tracked: the file is complete before the new
// folder's watch exists.
TEST(FileTracker, FilesWrittenIntoNewFoldersOfTheHomeAreKeptOnce)
{
    InotifyFileWatcher inotify;
    TrackerHarness h(&inotify);
    ASSERT_TRUE(h.tracker->ApplySettings());
    QStringList captions;
    for (int i = 0; i < 10; ++i) {
        // No event runs between the folder and its files.
        const QString top = h.Place(QStringLiteral("D%1/").arg(i));
        ASSERT_TRUE(QDir().mkdir(top));
        h.Write(top + QStringLiteral("f%1.txt").arg(i), "x");
        h.Write(top + QStringLiteral("a/b/nested%1.txt").arg(i), "nested");
        captions << QStringLiteral("f%1.txt").arg(i) << QStringLiteral("nested%1.txt").arg(i);
    }
    h.Write(h.Place(QStringLiteral("sentinel.txt")), "last");
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("sentinel.txt")) != nullptr; }));
    for (const QString& caption : captions)
        EXPECT_NE(h.ByCaption(caption), nullptr) << caption.toStdString();
    EXPECT_EQ(h.table.RowCount(), captions.size() + 1) << "each file is one item";
    for (const ClipboardItem& item : h.table.Rows())
        EXPECT_EQ(item.TimesUsed, 1) << item.Caption.toStdString() << ": taken once";
}

// The folder the user chose, or the home, reached through a link: the real folder is watched;
// links below it still lead nowhere.
TEST(FileTracker, LinkedFoldersAreTrackedAtTheirRealPlace)
{
    for (const bool homeIsLink : {false, true}) {
        SCOPED_TRACE(homeIsLink ? "the home is a link" : "a selected folder is a link");
        InotifyFileWatcher inotify;
        TrackerHarness h(&inotify);
        QTemporaryDir links;
        QTemporaryDir elsewhere;
        QSignalSpy notices(h.tracker.get(), &FileTracker::notice);
        const QString real = h.Place(QStringLiteral("Real/"));
        ASSERT_TRUE(QDir().mkpath(real));
        const QString alias = links.path() + QStringLiteral("/alias");
        if (homeIsLink) {
            ASSERT_EQ(::symlink(Raw(h.places.path()).constData(), Raw(alias).constData()), 0);
            h.tracker->SetHomeFolder(alias);
        } else {
            ASSERT_EQ(::symlink(Raw(real).constData(), Raw(alias).constData()), 0);
            h.SelectFolders({alias + u'/'});
        }
        ASSERT_EQ(::symlink(Raw(elsewhere.path()).constData(), Raw(real + QStringLiteral("out")).constData()), 0);
        ASSERT_TRUE(h.tracker->ApplySettings());
        EXPECT_TRUE(inotify.IsWatched(real));

        h.Write(real + QStringLiteral("saved.txt"), "saved");
        ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("saved.txt")) != nullptr; }));
        h.Write(elsewhere.path() + QStringLiteral("/through-link.txt"), "not below");
        h.Write(real + QStringLiteral("sentinel.txt"), "last");
        ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("sentinel.txt")) != nullptr; }));
        EXPECT_EQ(h.ByCaption(QStringLiteral("through-link.txt")), nullptr);
        EXPECT_EQ(h.table.RowCount(), 2);
        EXPECT_EQ(notices.count(), 0);
    }
}

TEST(FileTracker, HardLinkMadeInATrackedFolderIsKeptButNoSymbolicLink)
{
    InotifyFileWatcher inotify;
    TrackerHarness h(&inotify);
    const QString work = h.Place(QStringLiteral("Work/"));
    ASSERT_TRUE(QDir().mkpath(work));
    h.SelectFolders({work});
    ASSERT_TRUE(h.tracker->ApplySettings());
    const QString original = h.Write(h.Place(QStringLiteral("elsewhere/original.txt")), "linked");

    ASSERT_EQ(::link(Raw(original).constData(), Raw(work + QStringLiteral("hard.txt")).constData()), 0);
    ASSERT_EQ(::symlink(Raw(original).constData(), Raw(work + QStringLiteral("soft.txt")).constData()), 0);
    h.Write(work + QStringLiteral("sentinel.txt"), "last");
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("sentinel.txt")) != nullptr; }));
    ASSERT_NE(h.ByCaption(QStringLiteral("hard.txt")), nullptr);
    EXPECT_EQ(h.ByCaption(QStringLiteral("hard.txt"))->TheContent, work + QStringLiteral("hard.txt"));
    EXPECT_EQ(h.ByCaption(QStringLiteral("soft.txt")), nullptr);
    EXPECT_EQ(h.table.RowCount(), 2);
}

// Names the store cannot hold as a line of text: refused with one notice, never a broken item.
TEST(FileTracker, NamesThatCannotBeStoredAreRefusedWithOneNotice)
{
    struct NameCase {
        const char* what;
        QByteArray name;  // raw bytes, written twice
        bool told;        // a notice is given, naming the file or (not UTF-8) its folder
    };
    const NameCase cases[] = {
        {"line break", "new\nline.txt", true},
        {"carriage return", "old\rmac.txt", true},
        {"not UTF-8", "bad-\xff\xfe.txt", true},
        {"not UTF-8, a second in the same folder", "\xc3(.txt", false},
        {"not UTF-8, an extension not tracked", "\xff.xyz", false},
    };
    InotifyFileWatcher inotify;
    TrackerHarness h(&inotify);
    QSignalSpy notices(h.tracker.get(), &FileTracker::notice);
    const QString work = h.Place(QStringLiteral("Work/"));
    ASSERT_TRUE(QDir().mkpath(work));
    h.SelectFolders({work});
    ASSERT_TRUE(h.tracker->ApplySettings());
    QStringList expected;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int save = 0; save < 2; ++save) {
            const int fd = ::open((Raw(work) + c.name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
        if (!c.told)
            continue;
        const QString name = QString::fromUtf8(c.name);
        expected << (!FileCapture::HasLineBreak(name) ? QDir::toNativeSeparators(QDir::cleanPath(work))
                                           : QDir::toNativeSeparators(work + name)
                                                 .replace(u'\n', QStringLiteral("\\n"))
                                                 .replace(u'\r', QStringLiteral("\\r")));
    }
    h.Write(work + QStringLiteral("sentinel.txt"), "last");
    ASSERT_TRUE(WaitFor([&] { return h.ByCaption(QStringLiteral("sentinel.txt")) != nullptr; }));
    EXPECT_EQ(h.table.RowCount(), 1) << "nothing but the sentinel is kept";
    ASSERT_EQ(notices.count(), expected.size());
    for (int i = 0; i < notices.count(); ++i) {
        const QString notice = notices.at(i).at(0).toString();
        EXPECT_TRUE(notice.contains(expected.at(i))) << notice.toStdString() << " names " << expected.at(i).toStdString();
        EXPECT_FALSE(notice.contains(u'\n')) << "one line";
    }
}

} // namespace
