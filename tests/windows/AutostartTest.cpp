/*
 * Checks how .desktop files are quoted, parsed and written, first as plain text functions, then as
 * the log-on entry and the launcher on the desktop. The two fixtures redirect HOME and the related
 * variables into a temporary folder, so the real functions run against real files without touching
 * the user's own. The environment belongs to the whole process, so each fixture holds an
 * EnvironmentGuard that puts it back. Autostart tests also collect the messages meant for the
 * user, since several outcomes differ only in whether something was said. The expected files are
 * spelled out byte by byte, so a change to the written format has to be made here too.
 */
#include "windows/Autostart.h"
#include "windows/DesktopEntry.h"
#include "windows/DesktopShortcut.h"

#include "support/FileBytes.h"
#include "support/FileModes.h"

#include "common/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// What failed, then the system's reason on the next line.
const QString kEnableFailed = QStringLiteral("Failed to make Tuck.in start when you log in\n");
const QString kDisableFailed = QStringLiteral("Failed to stop Tuck.in starting when you log in\n");

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
public:
    // The old value is saved before the new one is written; the other way round the guard would
    // remember its own value.
    void Set(const char* name, const QString& value)
    {
        Remember(name);
        qputenv(name, value.toLocal8Bit());
    }
    void Unset(const char* name)
    {
        Remember(name);
        qunsetenv(name);
    }
    // A variable that was not set is removed again, while one that was set but empty comes back
    // empty; programs may tell the two apart.
    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

private:
    // Keeps only the value from before the first change. When a fixture sets XDG_CONFIG_HOME and
    // the test then unsets and sets it again, the later calls find the name and return, so the
    // destructor restores what stood there before the fixture.
    void Remember(const char* name)
    {
        for (const auto& saved : m_saved) {
            if (saved.first == name)
                return;
        }
        // qgetenv gives an empty array for a missing variable too, hence the separate question
        // whether it is set.
        m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                           : std::nullopt});
    }
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Makes the missing parent folders as well. An empty array leaves an empty file, which some tests
// need. A failed ASSERT leaves only this helper, not the calling test.
void WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// --- Exec quoting ----------------------------------------------------------------------------

struct ExecCase {
    // Shown with a failure through SCOPED_TRACE, to tell which row of the table it came from.
    const char* name;
    QStringList arguments;
    const char* inFile; // the Exec value as it stands in the file
};

// Two layers lie on top of each other: the quoting of Exec arguments, then the escaping of any
// value in a desktop file. A dollar sign becomes \$ by the first and \\$ by the second; one
// backslash becomes two and then four. Reading undoes them in the opposite order.
TEST(DesktopEntryExec, QuotesAsDesktopFilesWantAndReadsBack)
{
    // A space or a single quote asks for quotes but no backslash. A percent sign is doubled with
    // or without quotes, as a single one starts a field code. An empty argument needs its pair of
    // quotes, or it would vanish from the line.
    const ExecCase cases[] = {
        {"plain", {"/usr/bin/tuckin"}, "/usr/bin/tuckin"},
        {"space", {"/opt/Tuck In/tuckin"}, R"("/opt/Tuck In/tuckin")"},
        {"quote and dollar", {"/opt/a\"b/t$x"}, R"("/opt/a\\"b/t\\$x")"},
        {"backslash", {"/opt/back\\slash"}, R"("/opt/back\\\\slash")"},
        {"backtick", {"/opt/`x`/t"}, R"("/opt/\\`x\\`/t")"},
        {"percent", {"/opt/100%/tuckin"}, "/opt/100%%/tuckin"},
        {"percent quoted", {"/opt/1 %/t"}, R"("/opt/1 %%/t")"},
        {"single quote", {"/opt/it's/t"}, R"("/opt/it's/t")"},
        {"home", {"/usr/bin/tuckin", "--home", "/home/u/my data/"}, R"(/usr/bin/tuckin --home "/home/u/my data/")"},
        {"empty argument", {"/usr/bin/tuckin", ""}, R"(/usr/bin/tuckin "")"},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeDesktopValue(BuildExecLine(c.arguments)), QString::fromUtf8(c.inFile));
        // Reads the text from the table rather than the line just built, so a mistake made alike
        // in writing and reading can't cancel itself out.
        EXPECT_EQ(ParseExecLine(UnescapeDesktopValue(QString::fromUtf8(c.inFile))), c.arguments);
    }
}

TEST(DesktopEntryExec, ReadsWhatOthersWriteAndRefusesBrokenLines)
{
    // Runs of blanks separate arguments without making empty ones, and a field code such as %U is
    // handed back as it stands.
    EXPECT_EQ(ParseExecLine(QStringLiteral("  /usr/bin/tuckin   %U ")), QStringList({"/usr/bin/tuckin", "%U"}));
    // Quotes may open in the middle of an argument; the parts around them join into one.
    EXPECT_EQ(ParseExecLine(QStringLiteral("/a/\"b c\"/d")), QStringList({"/a/b c/d"}));
    // In order: nothing at all, only blanks, a quote left open, a backslash before a character
    // that takes none, and a closing quote that is escaped and so closes nothing.
    for (const char* broken : {"", "   ", "\"/opt/x", R"("/opt/\a")", R"("/opt/x\")"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(ParseExecLine(QString::fromUtf8(broken)).has_value());
    }
}

TEST(DesktopEntryFile, ReadsOnlyTheEntryGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("x.desktop"));
    // Puts several rules in one file: blanks around the equals sign are dropped, \s stands for a
    // space, the first of two equal keys counts, and Icon appears only in a group that must not be
    // read.
    WriteText(path, "# comment\n[Desktop Entry]\nName = One\\sTwo\nExec=/a\nExec=/b\n"
                    "[Desktop Action New]\nIcon=other\n");
    const std::optional<DesktopEntryKeys> keys = ReadDesktopEntry(path);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(DesktopEntryValue(*keys, QStringLiteral("Name")), QStringLiteral("One Two"));
    EXPECT_EQ(DesktopEntryValue(*keys, QStringLiteral("Exec")), QStringLiteral("/a"));
    EXPECT_FALSE(DesktopEntryValue(*keys, QStringLiteral("Icon")).has_value());
    // A file that can't be read gives no keys at all, which differs from a key that is missing in
    // a readable file.
    EXPECT_FALSE(ReadDesktopEntry(dir.filePath(QStringLiteral("missing.desktop"))).has_value());
}

// --- Log-on start ----------------------------------------------------------------------------

class AutostartTest : public ::testing::Test {
protected:
    // Only the paths are set, the folders are not made: creating them is part of what Enable is
    // tested for.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_env.Set("HOME", m_dir.filePath(QStringLiteral("home")));
        m_env.Set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
    }
    QString EntryPath() const { return m_dir.filePath(QStringLiteral("config/autostart/tuckin.desktop")); }
    // The first two arguments choose the action: false, true asks; true, false enables; false,
    // false disables.
    bool Query(const QString& exe, const QString& home = QString())
    {
        return SetAutostart(false, true, exe, home, Recorder());
    }
    bool Enable(const QString& exe, const QString& home = QString())
    {
        return SetAutostart(true, false, exe, home, Recorder());
    }
    bool Disable(const QString& exe) { return SetAutostart(false, false, exe, QString(), Recorder()); }
    // The callback holds a pointer to the fixture, so it must not be kept beyond the test.
    // Messages pile up over several calls until a test clears them.
    std::function<void(const QString&)> Recorder()
    {
        return [this](const QString& text) { m_messages.append(text); };
    }

    // Declared before the guard, so it is destroyed after it: the environment points elsewhere
    // again by the time the folder is deleted.
    QTemporaryDir m_dir;
    EnvironmentGuard m_env;
    QStringList m_messages;
};

struct QueryCase {
    const char* name;
    std::optional<QByteArray> file; // nullopt: no file
    // Empty when the question is asked without a home folder.
    const char* home;
    bool expected;
};

TEST_F(AutostartTest, QueryComparesProgramAndHomeExactly)
{
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    // An entry counts only if it would start this very program with this very home. A --home in
    // the file that was not asked for is as wrong as a missing one, and an entry that is hidden or
    // switched off does not count although its Exec matches.
    const QueryCase cases[] = {
        {"missing", std::nullopt, "", false},
        {"empty file", QByteArray(), "", false},
        {"same path", "[Desktop Entry]\nType=Application\nExec=/opt/tuckin/tuckin\n", "", true},
        {"other letter case", "[Desktop Entry]\nExec=/opt/Tuckin/tuckin\n", "", false},
        {"other program", "[Desktop Entry]\nExec=/opt/tuckin/tuckin2\n", "", false},
        {"quoted path", "[Desktop Entry]\nExec=\"/opt/tuckin/tuckin\"\n", "", true},
        {"same home", "[Desktop Entry]\nExec=/opt/tuckin/tuckin --home /data/t/\n", "/data/t/", true},
        {"other home", "[Desktop Entry]\nExec=/opt/tuckin/tuckin --home /data/u/\n", "/data/t/", false},
        {"home not asked for", "[Desktop Entry]\nExec=/opt/tuckin/tuckin --home /data/t/\n", "", false},
        {"home missing", "[Desktop Entry]\nExec=/opt/tuckin/tuckin\n", "/data/t/", false},
        {"hidden", "[Desktop Entry]\nExec=/opt/tuckin/tuckin\nHidden=true\n", "", false},
        {"switched off", "[Desktop Entry]\nExec=/opt/tuckin/tuckin\nX-GNOME-Autostart-enabled=false\n", "", false},
        {"no exec", "[Desktop Entry]\nType=Application\n", "", false},
        {"broken exec", "[Desktop Entry]\nExec=\"/opt/tuckin/tuckin\n", "", false},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, and a row without a file must not find the one written by the
        // row before.
        QFile::remove(EntryPath());
        if (c.file)
            WriteText(EntryPath(), *c.file);
        EXPECT_EQ(Query(exe, QString::fromUtf8(c.home)), c.expected);
    }
    // Asking is silent, even about an entry whose Exec can't be parsed.
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(AutostartTest, EnableWritesTheEntryEachTime)
{
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    // Makes sure that the first Enable below has to create the folder itself.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(EntryPath()).absolutePath()));
    const QByteArray expected = "[Desktop Entry]\nType=Application\nName=Tuck.in\nExec=/opt/tuckin/tuckin\n"
                                "Icon=tuckin\nX-GNOME-Autostart-enabled=true\n";
    // The first round creates the file, the second finds it in place and must succeed with the
    // same bytes.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        EXPECT_TRUE(Enable(exe));
        EXPECT_EQ(FileBytes(EntryPath()), expected);
        EXPECT_TRUE(Query(exe));
    }
    EXPECT_FALSE(Query(QStringLiteral("/opt/tuckin/TUCKIN")));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(AutostartTest, EntryInOtherLetterCaseIsOverwrittenOnEnable)
{
    WriteText(EntryPath(), "[Desktop Entry]\nType=Application\nExec=/OPT/TUCKIN/tuckin\nHidden=true\n");
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    EXPECT_FALSE(Query(exe));
    EXPECT_TRUE(Enable(exe));
    EXPECT_TRUE(Query(exe));
    // The old entry is replaced as a whole, not edited. A Hidden=true line left over would keep
    // the entry from counting, as the table of queries shows.
    EXPECT_FALSE(FileBytes(EntryPath()).contains("Hidden"));
}

TEST_F(AutostartTest, AwkwardPathAndHomeRoundTrip)
{
    // Has a space, double quotes, a dollar sign and a backtick, so both quoting layers come into
    // play on the way to the file and back. The $HOME in it is part of a folder name and must not
    // be expanded.
    const QString exe = QStringLiteral("/opt/Tuck \"In\"/$HOME/tuck`in");
    const QString home = QStringLiteral("/data/my 100% home/");
    ASSERT_TRUE(Enable(exe, home));
    EXPECT_TRUE(FileBytes(EntryPath()).contains(
        R"(Exec="/opt/Tuck \\"In\\"/\\$HOME/tuck\\`in" --home "/data/my 100%% home/")" "\n"));
    EXPECT_TRUE(Query(exe, home));
    EXPECT_FALSE(Query(exe));
    // Homes are compared as text: without the final slash it is another one.
    EXPECT_FALSE(Query(exe, QStringLiteral("/data/my 100% home")));
}

TEST_F(AutostartTest, DisableRemovesOnlyAnEntryWithContent)
{
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    // False here means that nothing was removed, not that something failed; the check at the end
    // confirms that no message was sent.
    EXPECT_FALSE(Disable(exe)); // nothing there

    // An empty file is treated like no entry: Disable reports false and leaves it where it is.
    WriteText(EntryPath(), QByteArray());
    EXPECT_FALSE(Disable(exe));
    EXPECT_TRUE(QFileInfo::exists(EntryPath()));

    ASSERT_TRUE(Enable(exe));
    EXPECT_TRUE(Disable(exe));
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    EXPECT_FALSE(Query(exe));
    EXPECT_FALSE(Disable(exe));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(AutostartTest, WithoutConfigHomeTheHomeFolderHoldsIt)
{
    m_env.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartFilePath(), m_dir.filePath(QStringLiteral("home/.config/autostart/tuckin.desktop")));
    // A relative path is ignored just as if the variable were unset, as the XDG base directory
    // rules want. It stays set for the Enable below, which must write under the home folder.
    m_env.Set("XDG_CONFIG_HOME", QStringLiteral("relative/config"));
    EXPECT_EQ(AutostartFilePath(), m_dir.filePath(QStringLiteral("home/.config/autostart/tuckin.desktop")));
    ASSERT_TRUE(Enable(QStringLiteral("/usr/bin/tuckin")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("home/.config/autostart/tuckin.desktop"))));
}

TEST_F(AutostartTest, FailuresTellTheUserAndReturnFalse)
{
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    // The autostart folder cannot be made: a file stands at its name.
    WriteText(m_dir.filePath(QStringLiteral("config/autostart")), "not a folder");
    EXPECT_FALSE(Enable(exe));
    ASSERT_EQ(m_messages.size(), 1);
    // The message names the folder that could not be made, not the entry inside it, then a colon
    // and the reason.
    EXPECT_TRUE(m_messages[0].startsWith(kEnableFailed + m_dir.filePath(QStringLiteral("config/autostart")) + u':'))
        << m_messages[0].toStdString();
    EXPECT_GT(m_messages[0].size(), kEnableFailed.size());

    // The entry cannot be written nor removed: a folder with content stands at its name.
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("config/autostart"))));
    // WriteText makes the parent folders, so this turns tuckin.desktop itself into a folder. The
    // file inside matters: an empty folder could simply be removed.
    WriteText(EntryPath() + QStringLiteral("/inside"), "x");
    // Drops the message from the first part, so that the count and the indexes below refer to the
    // next two calls only.
    m_messages.clear();
    EXPECT_FALSE(Enable(exe));
    EXPECT_FALSE(Disable(exe));
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages[0].startsWith(kEnableFailed)) << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[1].startsWith(kDisableFailed)) << m_messages[1].toStdString();
    for (const QString& message : m_messages) {
        EXPECT_TRUE(message.contains(QStringLiteral("tuckin.desktop"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("administrator"))) << message.toStdString();
    }
    // A folder at the entry's name reads as no entry.
    EXPECT_FALSE(Query(exe));
    // Nothing is left behind in the folder.
    EXPECT_EQ(QDir(QFileInfo(EntryPath()).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tuckin.desktop")});
}

TEST_F(AutostartTest, ReadOnlyConfigFolderIsNamedWithTheSystemsReason)
{
    const QString exe = QStringLiteral("/opt/tuckin/tuckin");
    // The expected reason comes from the system itself, so the test does not depend on its wording
    // or language.
    const QString readOnly = QString::fromLocal8Bit(std::strerror(EROFS));
    // A read-only mount refuses writes from root as well, which permission bits on a folder would
    // not.
    TmpfsMount config(m_dir.filePath(QStringLiteral("config")), 1 << 20);
    // Mounting may not be possible where the tests run; that is a reason to skip, not to fail.
    if (!config.Mounted())
        GTEST_SKIP() << config.Why();

    // Writing: the autostart folder cannot be made.
    ASSERT_TRUE(config.SetReadOnly(true));
    EXPECT_FALSE(Enable(exe));
    // Removing: the entry cannot go.
    ASSERT_TRUE(config.SetReadOnly(false));
    // There must be an entry before its removal can fail, so the mount is writable for this one
    // call.
    ASSERT_TRUE(Enable(exe));
    ASSERT_TRUE(config.SetReadOnly(true));
    EXPECT_FALSE(Disable(exe));
    ASSERT_TRUE(config.SetReadOnly(false));

    ASSERT_EQ(m_messages.size(), 2);
    // The folder's message is known in full. For the removal only the start and the end are
    // checked, which leaves room for words in between.
    EXPECT_EQ(m_messages[0], kEnableFailed + m_dir.filePath(QStringLiteral("config/autostart: ")) + readOnly);
    EXPECT_TRUE(m_messages[1].startsWith(kDisableFailed + EntryPath() + QStringLiteral(": ")))
        << m_messages[1].toStdString();
    EXPECT_TRUE(m_messages[1].endsWith(readOnly)) << m_messages[1].toStdString();
    // A failed removal leaves the entry in place.
    EXPECT_TRUE(QFileInfo::exists(EntryPath()));
}

// --- Desktop launcher ------------------------------------------------------------------------

class DesktopShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Home()));
        ASSERT_TRUE(QDir().mkpath(Desktop()));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        m_env.Set("HOME", Home());
        // A value from the session running the tests would otherwise reach the code under test.
        m_env.Unset("XDG_DESKTOP_DIR");
        // The desktop's own answer, from a stand-in first on PATH.
        const QString script = m_dir.filePath(QStringLiteral("bin/xdg-user-dir"));
        // Answers only when asked for DESKTOP. A non-empty FAKE_DESKTOP_EXIT makes it fail with
        // that code before it prints anything; otherwise it prints FAKE_DESKTOP_ANSWER and a
        // newline, which the reader has to strip.
        WriteText(script, "#!/bin/sh\n[ \"$1\" = DESKTOP ] || exit 2\n"
                          "[ -n \"$FAKE_DESKTOP_EXIT\" ] && exit \"$FAKE_DESKTOP_EXIT\"\n"
                          "printf '%s\\n' \"$FAKE_DESKTOP_ANSWER\"\n");
        // Without the execute bit the search along PATH would pass the script over.
        ASSERT_TRUE(SetMode(script, 0755));
        m_env.Set("PATH", m_dir.filePath(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH"));
        m_env.Set("FAKE_DESKTOP_ANSWER", Desktop());
        m_env.Unset("FAKE_DESKTOP_EXIT");
    }
    QString Home() const { return m_dir.filePath(QStringLiteral("home")); }
    // Deliberately not called Desktop: that is the name used when nothing else is known, so a
    // result with this name can only come from the answer.
    QString Desktop() const { return m_dir.filePath(QStringLiteral("home/Schreibtisch")); }
    // Hidden files are listed too, so a leftover temporary file would show up.
    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    EnvironmentGuard m_env;
};

TEST_F(DesktopShortcutTest, WritesAnExecutableLauncherOnce)
{
    const QString exe = QStringLiteral("/opt/Tuck In/tuckin");
    EXPECT_EQ(DesktopFolder(), Desktop());
    ASSERT_TRUE(CreateDesktopShortcut(exe, QStringLiteral("/data/t/")));
    const QString path = Desktop() + QStringLiteral("/tuckin.desktop");
    // Path is the folder of the program and stands unquoted despite its space, because only Exec
    // has the quoting of arguments.
    const QByteArray expected = "[Desktop Entry]\nType=Application\nName=Tuck.in\nComment=Tuck.In\n"
                                "Exec=\"/opt/Tuck In/tuckin\" --home /data/t/\nPath=/opt/Tuck In\nIcon=tuckin\n";
    EXPECT_EQ(FileBytes(path), expected);
    // The launcher gets its execute bits, unlike a file with the usual default mode.
    EXPECT_EQ(ModeOf(path), 0755);

    // Called without the home this time: had the file been written again, the --home part would be
    // gone from the bytes compared below.
    EXPECT_FALSE(CreateDesktopShortcut(exe, QString()));
    EXPECT_EQ(Entries(Desktop()), QStringList{QStringLiteral("tuckin.desktop")});
    EXPECT_EQ(FileBytes(path), expected);
}

TEST_F(DesktopShortcutTest, AnExistingFileIsLeftAlone)
{
    const QString path = Desktop() + QStringLiteral("/tuckin.desktop");
    // Content and mode both differ from what a launcher would get, so overwriting and a mere
    // change of mode would each be noticed.
    MakeFileWithMode(path, 0600, "mine");
    EXPECT_FALSE(CreateDesktopShortcut(QStringLiteral("/usr/bin/tuckin"), QString()));
    EXPECT_EQ(FileBytes(path), QByteArray("mine"));
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(Entries(Desktop()), QStringList{QStringLiteral("tuckin.desktop")});
}

TEST_F(DesktopShortcutTest, NoDesktopNoLauncher)
{
    struct Case {
        const char* name;
        QString answer;
        const char* exitCode; // empty: the program answers normally
    };
    // A desktop equal to the home folder means that there is none, with or without a final slash.
    // In the last row the answer is a good folder, so the exit code alone decides.
    const Case cases[] = {
        {"the home folder", Home(), ""},
        {"the home folder with a slash", Home() + u'/', ""},
        {"no answer", QString(), ""},
        {"a relative answer", QStringLiteral("Desktop"), ""},
        {"the program fails", Desktop(), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_env.Set("FAKE_DESKTOP_ANSWER", c.answer);
        // The empty string counts as no exit code in the script, so those rows get a normal
        // answer.
        m_env.Set("FAKE_DESKTOP_EXIT", QString::fromUtf8(c.exitCode));
        EXPECT_TRUE(DesktopFolder().isEmpty());
        EXPECT_FALSE(CreateDesktopShortcut(QStringLiteral("/usr/bin/tuckin"), QString()));
        EXPECT_TRUE(Entries(Desktop()).isEmpty());
        // Nothing may land in the home folder either, which holds just the desktop folder made by
        // SetUp.
        EXPECT_EQ(Entries(Home()), QStringList{QStringLiteral("Schreibtisch")});
    }
}

TEST_F(DesktopShortcutTest, WithoutTheProgramTheEnvironmentNamesTheDesktop)
{
    const QString emptyBin = m_dir.filePath(QStringLiteral("empty-bin"));
    ASSERT_TRUE(QDir().mkpath(emptyBin));
    // Replaces PATH instead of extending it, so that an xdg-user-dir installed on the machine
    // isn't found either.
    m_env.Set("PATH", emptyBin);

    m_env.Set("XDG_DESKTOP_DIR", Desktop());
    EXPECT_EQ(DesktopFolder(), Desktop());
    EXPECT_TRUE(CreateDesktopShortcut(QStringLiteral("/usr/bin/tuckin"), QString()));
    EXPECT_TRUE(QFileInfo::exists(Desktop() + QStringLiteral("/tuckin.desktop")));

    m_env.Unset("XDG_DESKTOP_DIR");
    // The last resort is a fixed name under HOME, returned even though that folder does not exist
    // yet; it is made on the next line for the launcher to go into.
    EXPECT_EQ(DesktopFolder(), Home() + QStringLiteral("/Desktop"));
    ASSERT_TRUE(QDir().mkpath(Home() + QStringLiteral("/Desktop")));
    EXPECT_TRUE(CreateDesktopShortcut(QStringLiteral("/usr/bin/tuckin"), QString()));
    EXPECT_TRUE(QFileInfo::exists(Home() + QStringLiteral("/Desktop/tuckin.desktop")));
}

} // namespace
