#include "settings/ZipSwitch.h"

#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "store/AttachmentArchives.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

const QString kDataFolder = QStringLiteral("VellumkeepSettings/");

// Every entry below the folder, links as links: relative path -> bytes, "<folder>" or the link's
// target.
using Tree = QMap<QString, QByteArray>;

void Collect(const QString& root, const QString& relative, Tree* tree)
{
    const QDir folder(root + relative);
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = relative + entry.fileName();
        if (entry.isSymLink()) {
            (*tree)[name] = "<link>" + entry.symLinkTarget().toUtf8();
        } else if (entry.isDir()) {
            (*tree)[name] = "<folder>";
            Collect(root, name + u'/', tree);
        } else {
            (*tree)[name] = FileBytes(entry.filePath());
        }
    }
}

Tree TreeOf(const QString& folder)
{
    Tree tree;
    Collect(WithTrailingSlash(folder), QString(), &tree);
    return tree;
}

// Partly compressible bytes: repeated text with random runs between.
QByteArray MixedBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes;
    while (bytes.size() < size) {
        bytes += "line of ordinary text that repeats itself\n";
        for (int i = 0; i < 24; ++i)
            bytes += char(random.bounded(256));
    }
    bytes.truncate(size);
    return bytes;
}

// Keeps a file from being deleted while it lives: its folder made read-only, or for root, who
// ignores that, the file marked immutable. Held open, so it is released wherever it was moved.
class PinnedFile {
public:
    explicit PinnedFile(const QString& path)
        : m_root(::geteuid() == 0)
    {
        const QString held = m_root ? path : QFileInfo(path).absolutePath();
        m_fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        m_pinned = m_fd >= 0 && (m_root ? SetImmutable(true) : ::fchmod(m_fd, 0500) == 0);
    }
    ~PinnedFile()
    {
        Release();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    bool Pinned() const { return m_pinned; }
    void Release()
    {
        if (!m_pinned)
            return;
        if (m_root)
            SetImmutable(false);
        else
            ::fchmod(m_fd, 0700);
        m_pinned = false;
    }

private:
    bool SetImmutable(bool on)
    {
        int flags = 0;
        if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    bool m_root;
    int m_fd = -1;
    bool m_pinned = false;
};

class ZipSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_work = m_home.path() + QStringLiteral("/work/");
        m_outside = m_home.path() + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(m_work));
        ASSERT_TRUE(QDir().mkpath(m_outside));
    }

    void Write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = m_work + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(WriteFileAtomically(path, bytes));
    }
    void MakeFolder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(m_work + relative)); }

    // Stored copies of every kind, and the data folder spelt in another case.
    void FillWorkingFolder()
    {
        Write("report.txt", "quarterly report\n");
        Write("photo.png", MixedBytes(70000, 1));
        Write(".hidden", "dot file");
        Write("Docs/readme.md", "# docs\n");
        Write("Docs/sub/deep.bin", MixedBytes(5000, 2));
        Write("Docs/.config", "x=1");
        MakeFolder("Docs/empty");
        MakeFolder("Empty");
        Write("VellumKeepSettings/ClipboardContainer.stm", "the item store");
        Write("VellumKeepSettings/Temp/scratch.txt", "temp");
    }

    ZipSwitchResult Run(bool zip) { return SwitchZippedStorage(m_work, kDataFolder, zip); }

    QStringList Names() const
    {
        return QDir(m_work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QStringList ScratchLeft() const { return Names().filter(QStringLiteral(".tuckin-")); }

    QTemporaryDir m_home;
    QString m_work;
    QString m_outside;
};

TEST_F(ZipSwitchTest, ZipAndUnzipRestoreTheSameTree)
{
    FillWorkingFolder();
    const Tree before = TreeOf(m_work);
    const Tree dataBefore = TreeOf(m_work + "VellumKeepSettings");

    std::vector<std::pair<qint64, qint64>> steps;
    int responsive = 0;
    const ZipSwitchResult zipped = SwitchZippedStorage(
        m_work, kDataFolder, true, [&] { ++responsive; }, [&](qint64 done, qint64 total) { steps.emplace_back(done, total); });
    ASSERT_TRUE(zipped.Completed()) << zipped.error.toStdString();
    EXPECT_EQ(zipped.done, 5);
    EXPECT_TRUE(zipped.leftAlone.isEmpty());
    QStringList expected = {".hidden-File.zip", "Docs-Folder.zip", "Empty-Folder.zip", "VellumKeepSettings",
                            "photo.png-File.zip", "report.txt-File.zip"};
    QStringList names = Names();
    expected.sort();
    names.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(TreeOf(m_work + "VellumKeepSettings"), dataBefore);
    EXPECT_EQ(responsive, 6);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(qint64(6), qint64(6)));

    // Each archive holds its file under the bare name, and a folder's contents below the folder.
    QTemporaryDir look;
    ASSERT_TRUE(UnpackArchive(m_work + "report.txt-File.zip", look.path() + "/file"));
    EXPECT_EQ(TreeOf(look.path() + "/file"), Tree({{"report.txt", "quarterly report\n"}}));
    ASSERT_TRUE(UnpackArchive(m_work + "Docs-Folder.zip", look.path() + "/folder"));
    EXPECT_EQ(FileBytes(look.path() + "/folder/sub/deep.bin"), MixedBytes(5000, 2));

    // Zipping again finds everything in place already.
    const ZipSwitchResult again = Run(true);
    EXPECT_TRUE(again.Completed());
    EXPECT_EQ(again.done, 0);

    const ZipSwitchResult unzipped = Run(false);
    ASSERT_TRUE(unzipped.Completed()) << unzipped.error.toStdString();
    EXPECT_EQ(unzipped.done, 5);
    EXPECT_EQ(TreeOf(m_work), before);
}

// As root nothing is unreadable, so the failure comes from a folder standing where the archive
// of b.txt has to go: its scratch archive cannot be renamed into place.
TEST_F(ZipSwitchTest, ZipThatFailedPartWayFinishesWhenRunAgain)
{
    Write("a.txt", "alpha");
    Write("b.txt", "bravo");
    Write("c.txt", "charlie");
    Write("Docs/x.txt", "x");
    const Tree before = TreeOf(m_work);
    Write("b.txt-File.zip/in the way", "obstacle");
    // Left by a run that was killed: a half-written archive and a half-deleted archived folder.
    Write(".tuckin-k3j4h5.zip", "PK\x03\x04 torn");
    Write(".tuckin-9zz8.clearing/left.txt", "already archived");

    const ZipSwitchResult failed = Run(true);
    ASSERT_FALSE(failed.Completed());
    EXPECT_TRUE(failed.error.contains("b.txt-File.zip")) << failed.error.toStdString();
    EXPECT_EQ(FileBytes(m_work + "b.txt"), QByteArray("bravo")); // the original stays
    EXPECT_EQ(FileBytes(m_work + "b.txt-File.zip/in the way"), QByteArray("obstacle"));
    EXPECT_TRUE(QFileInfo::exists(m_work + "a.txt-File.zip"));
    EXPECT_FALSE(QFileInfo::exists(m_work + "a.txt"));
    EXPECT_EQ(ScratchLeft(), QStringList());

    ASSERT_TRUE(ClearFolder(m_work + "b.txt-File.zip", true));
    const ZipSwitchResult finished = Run(true);
    ASSERT_TRUE(finished.Completed()) << finished.error.toStdString();
    EXPECT_GE(finished.skipped, 1); // a.txt was zipped before
    EXPECT_EQ(Names(), QStringList({"Docs-Folder.zip", "a.txt-File.zip", "b.txt-File.zip", "c.txt-File.zip"}));

    ASSERT_TRUE(Run(false).Completed());
    EXPECT_EQ(TreeOf(m_work), before);
}

// A folder whose archive is complete but whose deletion failed must not be packed again half
// emptied over that archive on the next run.
TEST_F(ZipSwitchTest, FolderWhoseDeletionFailedIsNotPackedAgainHalfEmpty)
{
    Write("Docs/a.txt", "alpha");
    Write("Docs/m/b.txt", "bravo");
    Write("Docs/z/z.txt", "zulu");
    const Tree before = TreeOf(m_work);
    {
        PinnedFile pin(m_work + "Docs/z/z.txt");
        if (!pin.Pinned())
            GTEST_SKIP() << "this file system cannot keep a file from being deleted";
        const ZipSwitchResult failed = Run(true);
        ASSERT_FALSE(failed.Completed());
        EXPECT_TRUE(failed.error.contains("z.txt")) << failed.error.toStdString();
    }
    const ZipSwitchResult finished = Run(true);
    ASSERT_TRUE(finished.Completed()) << finished.error.toStdString();
    EXPECT_EQ(Names(), QStringList({"Docs-Folder.zip"}));
    ASSERT_TRUE(Run(false).Completed());
    EXPECT_EQ(TreeOf(m_work), before);
}

TEST_F(ZipSwitchTest, UnzipFinishesAfterAnInterruptedRun)
{
    Write("a.txt", "alpha");
    Write("Docs/x.txt", "x");
    Write("z.txt", "zulu");
    const Tree before = TreeOf(m_work);
    ASSERT_TRUE(Run(true).Completed());
    // Killed after a.txt and Docs were renamed into place but before their archives went, and
    // while z.txt's archive was being unpacked.
    Write("a.txt", "alpha");
    Write("Docs/x.txt", "x");
    Write(".tuckin-77ab.unpacking/z.txt", "zu");

    const ZipSwitchResult result = Run(false);
    ASSERT_TRUE(result.Completed()) << result.error.toStdString();
    EXPECT_EQ(TreeOf(m_work), before);
}

TEST_F(ZipSwitchTest, UnzipRefusesToReplaceAnythingAndNamesIt)
{
    struct Case {
        const char* label;
        const char* archive;    // archive made in the working folder
        const char* standing;   // what already stands at the target, with other content
        const char* named;      // the name the message must give
    };
    const Case cases[] = {
        {"file", "report.txt-File.zip", "report.txt", "report.txt"},
        {"folder", "Docs-Folder.zip", "Docs/mine.txt", "Docs"},
        {"data folder", "vellumkeepsettings-Folder.zip", nullptr, "vellumkeepsettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(ClearFolder(m_work, false));
        Write("VellumkeepSettings/ClipboardContainer.stm", "the item store");
        QTemporaryDir source;
        const QString archived = source.path() + "/payload";
        ASSERT_TRUE(QDir().mkpath(archived));
        ASSERT_TRUE(WriteFileAtomically(archived + "/report.txt", "from the archive"));
        const QString name = QString::fromUtf8(c.archive);
        if (name.endsWith(QLatin1String(kFileArchiveSuffix)))
            ASSERT_TRUE(ZipFileAs(archived + "/report.txt", "report.txt", m_work + name));
        else
            ASSERT_TRUE(PackFolderAs(archived, m_work + name));
        if (c.standing)
            Write(QString::fromUtf8(c.standing), "already here");
        const Tree before = TreeOf(m_work);

        const ZipSwitchResult result = Run(false);
        EXPECT_FALSE(result.Completed());
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.named))) << result.error.toStdString();
        EXPECT_EQ(TreeOf(m_work), before);
    }
}

TEST_F(ZipSwitchTest, UnzipKeepsAndReportsArchivesOfOtherNames)
{
    Write("holiday.zip", "PK not ours");
    Write("..-Folder.zip", "PK would leave the folder");
    Write("-Folder.zip", "PK no name");
    Write("notes.txt", "plain already");
    const Tree before = TreeOf(m_work);
    const Tree outsideBefore = TreeOf(m_home.path());

    const ZipSwitchResult result = Run(false);
    ASSERT_TRUE(result.Completed()) << result.error.toStdString();
    EXPECT_EQ(TreeOf(m_work), before);
    EXPECT_EQ(TreeOf(m_home.path()), outsideBefore);
    const QString report = result.leftAlone.join(u'\n');
    for (const char* name : {"holiday.zip", "..-Folder.zip", "-Folder.zip"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(report.contains("notes.txt"));
}

TEST_F(ZipSwitchTest, LinksAreReportedAndNeverFollowed)
{
    const QString elsewhere = m_outside + "Projects";
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/src"));
    ASSERT_TRUE(WriteFileAtomically(elsewhere + "/src/main.cpp", "int main() {}"));
    ASSERT_TRUE(WriteFileAtomically(m_outside + "secret.txt", "secret"));
    ASSERT_TRUE(QFile::link(elsewhere, m_work + "Projects"));
    ASSERT_TRUE(QFile::link(m_outside + "secret.txt", m_work + "secret.txt"));
    ASSERT_TRUE(QFile::link(m_outside + "gone", m_work + "dangling"));
    Write("Docs/a.txt", "a");
    ASSERT_TRUE(QFile::link(elsewhere, m_work + "Docs/to projects"));
    const Tree outsideBefore = TreeOf(m_outside);
    const Tree before = TreeOf(m_work);

    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "unzip");
        const ZipSwitchResult result = Run(zip);
        ASSERT_TRUE(result.Completed()) << result.error.toStdString();
        EXPECT_EQ(TreeOf(m_outside), outsideBefore);
        EXPECT_EQ(TreeOf(m_work), before);
        const QString report = result.leftAlone.join(u'\n');
        for (const char* name : {"Projects", "secret.txt", "dangling"})
            EXPECT_TRUE(report.contains(QString::fromUtf8(name))) << name;
        // A folder holding a link would lose it in the archive: it stays plain.
        EXPECT_EQ(report.contains("Docs"), zip);
    }
}

class ApplyZipChoiceTest : public ZipSwitchTest {
protected:
    void SetUp() override
    {
        ZipSwitchTest::SetUp();
        Write("report.txt", "quarterly report\n");
        Write("Docs/x.txt", "x");
        Write("VellumkeepSettings/ClipboardContainer.stm", "the item store");
    }

    // Each save as the disk would see it: the stored mode, and whether the files are zipped.
    struct Saved {
        bool zipFolder;
        bool filesZipped;
    };
    std::function<bool()> Saver()
    {
        return [this] {
            m_saves.push_back({m_settings.Bool(SettingKeys::ZipFolder), QFileInfo::exists(m_work + "report.txt-File.zip")});
            return true;
        };
    }
    bool Apply(bool wanted, bool current)
    {
        // The dialog has written the box's state already, as its OK does.
        m_settings.SetBool(SettingKeys::ZipFolder, wanted);
        return ApplyZipChoice(wanted, current, m_settings, Saver(), &m_dialogs, nullptr, m_work, kDataFolder);
    }

    SettingsStore m_settings;
    FakeDialogs m_dialogs;
    std::vector<Saved> m_saves;
};

TEST_F(ApplyZipChoiceTest, AnsweringNoLeavesFilesAndSettingAsTheyWere)
{
    const Tree before = TreeOf(m_work);
    m_dialogs.answers = {Dialogs::Answer::No};
    EXPECT_FALSE(Apply(true, false));
    EXPECT_EQ(m_dialogs.questions, QStringList({"This process may take awhile, continue?"}));
    EXPECT_FALSE(m_settings.Bool(SettingKeys::ZipFolder));
    ASSERT_FALSE(m_saves.empty());
    EXPECT_FALSE(m_saves.back().zipFolder);
    EXPECT_EQ(TreeOf(m_work), before);
}

TEST_F(ApplyZipChoiceTest, ModeIsStoredOnlyOnceTheSwitchWentThrough)
{
    EXPECT_TRUE(Apply(true, false));
    EXPECT_TRUE(m_settings.Bool(SettingKeys::ZipFolder));
    ASSERT_FALSE(m_saves.empty());
    EXPECT_TRUE(m_saves.back().zipFolder);
    for (const Saved& saved : m_saves)
        EXPECT_TRUE(!saved.zipFolder || saved.filesZipped) << "saved as zipped before the files were";
    EXPECT_TRUE(QFileInfo::exists(m_work + "Docs-Folder.zip"));

    m_saves.clear();
    EXPECT_FALSE(Apply(false, true));
    EXPECT_FALSE(m_settings.Bool(SettingKeys::ZipFolder));
    for (const Saved& saved : m_saves)
        EXPECT_TRUE(saved.zipFolder || !saved.filesZipped) << "saved as plain before the files were";
    EXPECT_EQ(FileBytes(m_work + "report.txt"), QByteArray("quarterly report\n"));
    EXPECT_TRUE(m_dialogs.informations.isEmpty());
}

TEST_F(ApplyZipChoiceTest, FailedSwitchKeepsTheCurrentModeAndSaysWhy)
{
    Write("report.txt-File.zip/in the way", "obstacle");
    EXPECT_FALSE(Apply(true, false));
    EXPECT_FALSE(m_settings.Bool(SettingKeys::ZipFolder));
    for (const Saved& saved : m_saves)
        EXPECT_FALSE(saved.zipFolder);
    ASSERT_EQ(m_dialogs.informations.size(), 1);
    EXPECT_TRUE(m_dialogs.informations.front().contains("report.txt-File.zip"));
    EXPECT_EQ(FileBytes(m_work + "report.txt"), QByteArray("quarterly report\n"));
}

TEST_F(ApplyZipChoiceTest, SameModeAsksNothing)
{
    EXPECT_TRUE(Apply(true, true));
    EXPECT_TRUE(m_dialogs.questions.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_work + "report.txt"));
}

} // namespace
