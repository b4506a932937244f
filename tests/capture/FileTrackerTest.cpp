#include "capture/CaptureTestSupport.h"

#include "capture/FileTracker.h"
#include "capture/FileVersions.h"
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

} // namespace
