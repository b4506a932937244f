/*
 * Exercises changing and reading settings by a "Section/Key" path, on two levels. RunConfigRequest
 * works on a SettingsStore held in memory, while RunConfigOnFiles goes through the settings file
 * below the given folders, so a change made by one call can be seen by the next. The fixture
 * points both the home and the user data folder at temporary folders before AppFolders is built.
 * The last two tests need no fixture: one sends requests and replies through their text form and
 * back, the other reads a value from a C stream.
 */
#include "settings/ConfigCommand.h"

#include "common/AppFolders.h"
#include "common/DataProtection.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Google Test builds a new fixture for each test, so m_store starts empty and the folders are new.
// The two QTemporaryDir members remove their folders when the fixture is destroyed, which comes
// after TearDown.
class ConfigCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_userData.isValid());
        // The old value has to be read before the next statement overwrites it. The environment
        // belongs to the whole process, so without putting it back in TearDown the temporary path
        // would reach tests that run later.
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        // The user key of protected values lives here, not in the tester's own folders.
        qputenv("XDG_DATA_HOME", m_userData.path().toUtf8());
        m_folders = AppFolders::ForHome(m_home.path());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldDataHome); }

    // Works on m_store alone and writes no file. With fromStdin left false the value counts as
    // typed on the command line, which is why secrets are refused through this helper.
    ConfigReply Set(const QString& path, const QString& value, bool fromStdin = false)
    {
        return RunConfigRequest(m_store, m_folders, {ConfigRequest::Verb::Set, path, value, fromStdin});
    }
    ConfigReply Get(const QString& path) { return RunConfigRequest(m_store, m_folders, {ConfigRequest::Verb::Get, path, {}, false}); }

    // The name is appended without a separator, so this relies on dataFolder ending in a slash.
    QString SettingsPath() const { return m_folders.dataFolder + QLatin1String(kSettingsFileName); }

    QTemporaryDir m_home;
    QTemporaryDir m_userData;
    QByteArray m_oldDataHome;
    AppFolders m_folders;
    SettingsStore m_store;
};

// Each row is one set on a store in its starting state. An accepted value is compared in its
// stored form, which may differ from the input: " 25 " is stored as "25" and "ctrl+shift+f12" in
// capitals. A refused value must give a reason and leave the key absent, so a value out of range
// is not clamped to the nearest limit.
TEST_F(ConfigCommandTest, ASetIsCheckedAsTheSettingsDialogWould)
{
    // Exactly at the limit for UserName: 25 characters are accepted, and the row that appends one
    // more is refused.
    const QString userName25(25, u'n');
    const struct {
        const char* path;
        QString value;
        const char* stored; // nullptr: refused, nothing written
    } cases[] = {
        {"General Settings/LastUsedCount", "7", "7"},
        {"general settings/lastusedcount", " 25 ", "25"},
        {"General Settings/LastUsedCount", "0", nullptr},
        {"General Settings/LastUsedCount", "26", nullptr},
        {"General Settings/LastUsedCount", "seven", nullptr},
        {"General Settings/MostUsedCount", "1", "1"},
        {"General Settings/ClippedTextSize", "5", nullptr},
        {"General Settings/ClippedTextSize", "76", "76"},
        {"General Settings/FileVersionsToKeep", "51", nullptr},
        {"General Settings/SidebarTransparency", "256", nullptr},
        {"General Settings/SidebarTransparency", "0", "0"},
        {"General Settings/LimitItems", "999999999", "999999999"},
        {"General Settings/LimitItems", "-1", nullptr},
        {"General Settings/HTMLStore", "3", nullptr},
        {"General Settings/GraphicsStore", "2", "2"},
        {"General Settings/DoubleClickOption", "2", nullptr},
        {"General Settings/Layout", "1", "1"},
        {"General Settings/ConfirmExit", "1", "1"},
        {"General Settings/ConfirmExit", "true", nullptr},
        {"General Settings/ConfirmExit", "2", nullptr},
        {"General Settings/LoadWebPages", "1", "1"},
        {"general settings/loadwebpages", "0", "0"},
        {"General Settings/LoadWebPages", "yes", nullptr},
        {"General Settings/HotKey", "ctrl+shift+f12", "CTRL+SHIFT+F12"},
        {"General Settings/HotKey", "++", "++"},
        {"General Settings/HotKey", "+ALT+7", "+ALT+7"},
        {"General Settings/HotKey", "CTRL+ALT+F13", nullptr},
        {"General Settings/HotKey", "WIN+ALT+A", nullptr},
        {"General Settings/HotKey", "CTRL+A", nullptr},
        {"General Settings/HotKey", "STRG+ALT+A", nullptr},
        {"General Settings/DateFormat", "yyyy-mm-dd", "yyyy-mm-dd"},
        {"General Settings/DateFormat", "dd.mm.yyyy", nullptr},
        {"General Settings/TimeFormat", "h:nn ampm", "h:nn ampm"},
        {"General Settings/TimeFormat", "hh:mm", nullptr},
        {"General Settings/UserName", userName25, "nnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"General Settings/UserName", userName25 + u'n', nullptr},
        {"General Settings/UserName", "Ann\nBob", nullptr},
        {"General Settings/Language", "Pirate", nullptr},
        {"General Settings/Language", "../English", nullptr},
        {"Email/Server", "smtp.example.org", "smtp.example.org"},
        {"Email/Port", "465", "465"},
        {"Email/Port", "70000", nullptr},
        // Unknown keys, and a name without its section.
        {"Foo/Bar", "1", nullptr},
        {"General Settings/NoSuchKey", "1", nullptr},
        {"LastUsedCount", "7", nullptr},
        // Left to the dialog: they move or convert files.
        {"General Settings/ZipFolder", "1", nullptr},
        {"General Settings/CurrentWorkingFolder", "/tmp/", nullptr},
        {"General Settings/WorkingFolders", "/tmp/", nullptr},
        {"General Settings/SoundFile", "ding.wav", nullptr},
        // A secret on the command line would show in the process list.
        {"Email/Pass", "s3cret", nullptr},
        {"General Settings/AccessToken", "token", nullptr},
    };
    for (const auto& entry : cases) {
        // Loading the lines of a new store puts m_store back to its starting state. Without this,
        // LastUsedCount accepted as "7" in the first row would still exist when the row with "0"
        // expects the key to be absent.
        SettingsStore fresh;
        m_store.SetFromLines(fresh.ToLines());
        const QString path = QString::fromUtf8(entry.path);
        const ConfigReply reply = Set(path, entry.value);
        // Splits at the first slash only. For "LastUsedCount", which has no slash, the whole text
        // becomes the section and the key is empty. Lower-case paths are looked up as typed, so
        // the check below also needs the store to find names regardless of case.
        const QString section = path.section(u'/', 0, 0);
        const QString key = path.section(u'/', 1);
        if (entry.stored) {
            EXPECT_TRUE(reply.ok) << entry.path << " " << reply.text.toStdString();
            // The fallback "(none)" is no expected value in the table, so a set that reports
            // success without storing anything fails here.
            EXPECT_EQ(m_store.ReadString(section, key, QStringLiteral("(none)")), entry.stored) << entry.path;
        } else {
            EXPECT_FALSE(reply.ok) << entry.path << " = " << entry.value.toStdString();
            EXPECT_FALSE(reply.text.isEmpty()) << entry.path;
            EXPECT_FALSE(m_store.ValueExists(section, key)) << entry.path;
        }
    }
}

// Matches only the telling part of each refusal, so the wording around it may change. The range
// text has to name both limits, here 1 and 25.
TEST_F(ConfigCommandTest, RefusalsSayWhy)
{
    EXPECT_TRUE(Set("General Settings/ZipFolder", "1").text.contains("settings dialog"));
    EXPECT_TRUE(Set("Email/Pass", "s3cret").text.contains("standard input"));
    EXPECT_TRUE(Set("Foo/Bar", "1").text.contains("unknown key"));
    EXPECT_TRUE(Set("General Settings/LastUsedCount", "26").text.contains("1 to 25"));
}

// Counterpart to the refused "Pirate" row above: the same name is accepted once Pirate.clf lies in
// the data folder. English is accepted although this test writes no file for it.
TEST_F(ConfigCommandTest, ALanguageMustHaveItsFile)
{
    // QFile::open creates no folders, so the data folder has to exist before the language file can
    // be written.
    ASSERT_TRUE(QDir().mkpath(m_folders.dataFolder));
    QFile file(m_folders.dataFolder + "Pirate.clf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Strings]\nItems=Booty\n");
    file.close();
    EXPECT_TRUE(Set("General Settings/Language", "Pirate").ok);
    EXPECT_EQ(m_store.String(SettingKeys::Language), "Pirate");
    EXPECT_TRUE(Set("General Settings/Language", "English").ok);
    EXPECT_EQ(m_store.String(SettingKeys::Language), "English");
}

TEST_F(ConfigCommandTest, TheListShowsEveryKeyAndNoSecret)
{
    // The section [Extra] appears twice on purpose. Only the first one counts: Foo is listed,
    // while Hidden from the second is neither listed nor found by a get.
    m_store.SetFromLines({"[General Settings]", "LastUsedCount=12", "AccessToken=token-value", "[Email]",
                          "Pass=s3cret", "[Extra]", "Foo=bar", "[Extra]", "Hidden=never read"});
    const QStringList lines = ConfigListLines(m_store, m_folders);
    // Holds for known keys that the input does not set as well: MostUsedCount is missing above and
    // is listed with its default, 10.
    for (const SettingKey& key : SettingKeys::kAll) {
        const QString start = key.Section() + u'/' + key.Name() + u'=';
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); }))
            << start.toStdString();
    }
    for (const char* expected :
         {"General Settings/LastUsedCount=12", "General Settings/MostUsedCount=10", "General Settings/HotKey=++",
          "General Settings/AccessToken=(protected)", "Email/Pass=(protected)", "Extra/Foo=bar"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(lines.contains("General Settings/CurrentWorkingFolder=" + m_home.path() + "/data/"));
    // Searches all lines and not just the two protected ones, so a secret that slipped into
    // another line would be noticed too.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
        EXPECT_FALSE(line.contains("token-value")) << line.toStdString();
        EXPECT_FALSE(line.contains("Hidden")) << line.toStdString();
    }

    // One key gives its value alone, as a script reads it.
    const struct {
        const char* path;
        const char* value;
    } gets[] = {
        {"email/pass", "(protected)"},
        {"General Settings/AccessToken", "(protected)"},
        {"general settings/lastusedcount", "12"},
        {"General Settings/MostUsedCount", "10"}, // not in the file: its default
        {"General Settings/HotKey", "++"},
        {"General Settings/LoadWebPages", "0"}, // off unless asked for
        {"Extra/foo", "bar"},
        {"Extra/Equals", "a=b"},
        {"Extra/Empty", ""},
    };
    // These two must be written before the loop below reads them. "a=b" shows that an equals sign
    // inside a value does not cut it, and the empty value must come back as a success with empty
    // text, unlike an unknown key, which is a failure.
    m_store.WriteString("Extra", "Equals", "a=b");
    m_store.WriteString("Extra", "Empty", "");
    for (const auto& get : gets) {
        const ConfigReply reply = Get(QString::fromUtf8(get.path));
        EXPECT_TRUE(reply.ok) << get.path << ": " << reply.text.toStdString();
        EXPECT_EQ(reply.text, QString::fromUtf8(get.value)) << get.path;
    }
    EXPECT_FALSE(Get("Extra/Hidden").ok);
    EXPECT_FALSE(Get("Foo/Bar").ok);
}

// Runs through the settings file from end to end; m_store takes no part. Each call has to find
// what the one before it wrote.
TEST_F(ConfigCommandTest, ASecretFromStandardInputIsStoredProtected)
{
    // The last field, true, marks the value as read from standard input. The same path with false
    // is refused further down.
    const ConfigReply reply =
        RunConfigOnFiles(m_folders, {ConfigRequest::Verb::Set, QStringLiteral("Email/Pass"), QStringLiteral("s3cret pass"), true});
    ASSERT_TRUE(reply.ok) << reply.text.toStdString();
    EXPECT_EQ(reply.text, "Email/Pass=(protected)");

    // The file holds the protected form only.
    const QStringList fileLines = LoadSettingsText(SettingsPath());
    EXPECT_FALSE(fileLines.join('\n').contains("s3cret"));
    EXPECT_TRUE(std::any_of(fileLines.begin(), fileLines.end(),
                            [](const QString& line) { return line.startsWith("Pass=dp1:"); }))
        << fileLines.join('\n').toStdString();

    // Another change rewrites the file and keeps the secret readable.
    ASSERT_TRUE(RunConfigOnFiles(m_folders, {ConfigRequest::Verb::Set, QStringLiteral("General Settings/LastUsedCount"),
                                             QStringLiteral("7"), false})
                    .ok);
    // Uses the default key file, which SetUp has moved into the temporary user data folder, so the
    // values can be read with the key the command used. The stores receive a pointer to this
    // object, so it is declared before them and outlives them.
    UserKeyDataProtection protection(UserKeyDataProtection::DefaultKeyFile());
    SettingsStore loaded;
    // The protection has to be in place before the lines are loaded, since the file holds the
    // password only in its protected form.
    loaded.SetDataProtection(&protection);
    loaded.SetFromFileLines(LoadSettingsText(SettingsPath()));
    EXPECT_EQ(loaded.String(SettingKeys::EmailPass), "s3cret pass");
    EXPECT_EQ(loaded.Integer(SettingKeys::LastUsedCount), 7);

    EXPECT_EQ(RunConfigOnFiles(m_folders, {ConfigRequest::Verb::Get, QStringLiteral("Email/Pass"), {}, false}).text,
              "(protected)");
    // From the command line it is refused and the stored secret stays.
    EXPECT_FALSE(RunConfigOnFiles(m_folders, {ConfigRequest::Verb::Set, QStringLiteral("Email/Pass"), QStringLiteral("x"), false}).ok);
    // Loads the file anew, because the store above would show the old password even if the refused
    // set had changed the file.
    SettingsStore again;
    again.SetDataProtection(&protection);
    again.SetFromFileLines(LoadSettingsText(SettingsPath()));
    EXPECT_EQ(again.String(SettingKeys::EmailPass), "s3cret pass");
}

// The value 99 lies outside 1 to 25. The temporary home starts without a settings file, so finding
// one afterwards would mean that the refused set had written it.
TEST_F(ConfigCommandTest, ARefusedSetWritesNoFile)
{
    EXPECT_FALSE(RunConfigOnFiles(m_folders, {ConfigRequest::Verb::Set, QStringLiteral("General Settings/LastUsedCount"),
                                              QStringLiteral("99"), false})
                     .ok);
    EXPECT_FALSE(QFile::exists(SettingsPath()));
}

// The encoded request must be free of line breaks even when the value contains one, and blanks at
// either end, double blanks and non-ASCII letters must survive the way back. A malformed line must
// give no request at all instead of a partly filled one.
TEST(ConfigRequestLine, RequestsAndRepliesTravelAsOneLine)
{
    const ConfigRequest requests[] = {
        {ConfigRequest::Verb::List, {}, {}, false},
        {ConfigRequest::Verb::Get, QStringLiteral("General Settings/Main Splitter Vertical"), {}, false},
        {ConfigRequest::Verb::Set, QStringLiteral("General Settings/UserName"), QStringLiteral(" Ann  Lee "), false},
        {ConfigRequest::Verb::Set, QStringLiteral("Email/Pass"), QString(), true},
        {ConfigRequest::Verb::Set, QStringLiteral("Email/Name"), QStringLiteral("two\nlines ü"), false},
    };
    for (const ConfigRequest& request : requests) {
        const QString line = EncodeConfigRequest(request);
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
        const std::optional<ConfigRequest> decoded = DecodeConfigRequest(line);
        // Must be an ASSERT: reading through an empty optional in the checks below would be
        // undefined.
        ASSERT_TRUE(decoded) << line.toStdString();
        EXPECT_EQ(decoded->verb, request.verb);
        EXPECT_EQ(decoded->path, request.path);
        EXPECT_EQ(decoded->value, request.value);
        EXPECT_EQ(decoded->fromStdin, request.fromStdin);
    }
    for (const char* bad : {"", "lists", "get", "get !!!", "set a b", "set YQ== Yg== always"})
        EXPECT_FALSE(DecodeConfigRequest(QString::fromUtf8(bad))) << bad;

    // A listing has one line per setting, so the line break inside a reply's text must come back
    // unchanged, along with the flag that tells success from refusal.
    const ConfigReply listed = DecodeConfigReply(EncodeConfigReply({true, QStringLiteral("A/B=1\nC/D=2")}));
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.text, "A/B=1\nC/D=2");
    const ConfigReply refused = DecodeConfigReply(EncodeConfigReply({false, QStringLiteral("unknown key Foo/Bar")}));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "unknown key Foo/Bar");
}

// Only the line break is removed, be it "\n" or "\r\n"; blanks before it belong to the value.
// Reading stops after the first line, and a last line without a break is accepted. A lone break is
// an empty value, whereas an empty stream gives no value at all.
TEST(ConfigValueLine, OneLineIsReadWithoutItsBreak)
{
    const struct {
        QByteArray input;
        std::optional<QString> value;
    } cases[] = {
        {"s3cret\n", QStringLiteral("s3cret")},
        {"with blanks \r\n", QStringLiteral("with blanks ")},
        {"first\nsecond\n", QStringLiteral("first")},
        {"no break", QStringLiteral("no break")},
        {"\n", QString()},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        // tmpfile opens the stream in binary mode, so "\r\n" reaches ReadValueLine unchanged. The
        // file disappears when it is closed.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::fwrite(entry.input.constData(), 1, static_cast<std::size_t>(entry.input.size()), stream);
        // C requires a repositioning between writing and reading on the same stream. This one also
        // takes the reader back to the start.
        std::rewind(stream);
        EXPECT_EQ(ReadValueLine(stream), entry.value) << entry.input.toStdString();
        std::fclose(stream);
    }
}

} // namespace
