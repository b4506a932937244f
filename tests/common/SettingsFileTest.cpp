/*
 * Runs settings through real files in a temporary folder: a SettingsStore is turned into lines,
 * encoded, enciphered and written by SaveSettings, then read back by LoadSettingsText and handed
 * to a store. Secrets are protected on the way out and opened on the way in, which needs
 * SetDataProtection to be called before SetFromFileLines. Further tests cover failed saves and
 * their messages, file permissions, and the choice of the working folder from a bootstrap settings
 * file.
 */
#include "common/SettingsFile.h"

#include "common/AppFolders.h"
#include "common/DataProtection.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "common/TmpfsMount.h"
#include "common/Translation.h"
#include "platform/fake/FakeDataProtection.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// What failed, translated, then the system's reason on a line of its own.
const QString kFailurePrefix = QStringLiteral("Einstellungen nicht gespeichert\n");

// An encoder made for a fixed byte order writes no byte order mark by default, so callers put the
// mark in front themselves.
QByteArray Utf16Le(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

QByteArray Utf16Be(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16BE);
    return encoder.encode(text);
}

// Replaces what the file held, since WriteOnly truncates. The file is flushed and closed when the
// QFile goes out of scope, so the caller can read it at once. A failed ASSERT leaves only this
// helper, not the calling test.
void WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A settings file as the program writes it, made by hand.
void WriteSettingsFile(const QString& path, const QString& text)
{
    // The mark goes in before enciphering, because the loader deciphers the whole file first and
    // looks for the mark in the result.
    WriteRaw(path, EncipherBytes(QByteArray("\xFF\xFE", 2) + Utf16Le(text)));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; if the file does
// not open, the failure is recorded and the result is empty.
QByteArray ReadRaw(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Gives each test its own temporary folder, removed with the fixture, so no settings file carries
// over from one test to the next.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The translator is shared by the whole process, while a test installs one that lives in its
    // own body. Resetting it keeps later tests on the untranslated messages.
    void TearDown() override { SetTranslator(nullptr); }
    // Ends with a slash, as SaveSettings expects of its folder; the tests append file names
    // directly.
    QString Folder() const { return m_dir.path() + u'/'; }
    QString FilePath() const { return Folder() + QLatin1String(kSettingsFileName); }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, FileFormatIsEncipheredUtf16WithCrLfAfterEveryLine)
{
    SettingsStore store;
    store.SetString(SettingKeys::Language, "Français");
    store.SetBool(SettingKeys::ConfirmExit, true);
    store.SetInteger(SettingKeys::Left, 12);
    ASSERT_TRUE(SaveSettings(Folder(), store));

    const QByteArray stored = ReadRaw(FilePath());
    // Each section is its header, its lines and one blank line, all ended by CR LF. The blank line
    // after the last section is written too, so the text ends in two line breaks.
    const QByteArray expectedPlain =
        QByteArray("\xFF\xFE", 2)
        + Utf16Le("[General Settings]\r\nLanguage=Français\r\nConfirmExit=1\r\n\r\n"
                  "[Application Position]\r\nLeft=12\r\n\r\n");
    EXPECT_EQ(DecipherBytes(stored), expectedPlain);
    EXPECT_NE(stored.left(2), expectedPlain.left(2)); // the mark is enciphered too

    SettingsStore loaded;
    // Comparing the lines of both stores covers order and spelling as well as values, and "ç"
    // shows that text outside ASCII survives.
    loaded.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_EQ(loaded.ToLines(), store.ToLines());
}

TEST_F(SettingsFileTest, MissingOrEmptyFileGivesNoLines)
{
    EXPECT_TRUE(LoadSettingsText(FilePath()).isEmpty());
    EXPECT_TRUE(LoadSettingsText(Folder()).isEmpty()); // a folder is no settings file

    WriteRaw(FilePath(), QByteArray());
    SettingsStore store;
    // A file of zero bytes has no mark and no text, and loads like a missing one: without
    // sections.
    store.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_TRUE(store.SectionNames().isEmpty());

    ASSERT_TRUE(SaveSettings(Folder(), store));
    const QByteArray stored = ReadRaw(FilePath());
    // Saving an empty store still writes a file, holding just the two enciphered mark bytes rather
    // than nothing.
    EXPECT_EQ(stored, EncipherBytes(QByteArray("\xFF\xFE", 2)));
    EXPECT_EQ(DecipherBytes(stored), QByteArray("\xFF\xFE", 2));
}

// One encoding of the same text, with its mark if it has one, before enciphering.
struct EncodingCase {
    const char* name;
    QByteArray plain;
};

TEST_F(SettingsFileTest, LoadFollowsTheByteOrderMarkAndAnyLineBreak)
{
    // Mixes the three line breaks: CR LF, a lone LF after "ä€" and a lone CR after "B=2". The
    // break at the end must not add an empty fifth line.
    const QString text = QStringLiteral("[S]\r\nA=ä€\nB=2\rC=3\r\n");
    const QStringList expected = {"[S]", "A=ä€", "B=2", "C=3"};
    const EncodingCase cases[] = {
        {"UTF-16 LE", QByteArray("\xFF\xFE", 2) + Utf16Le(text)},
        {"UTF-16 BE", QByteArray("\xFE\xFF", 2) + Utf16Be(text)},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-8 without mark", text.toUtf8()},
    };
    for (const EncodingCase& c : cases) {
        WriteRaw(FilePath(), EncipherBytes(c.plain));
        EXPECT_EQ(LoadSettingsText(FilePath()), expected) << c.name;
    }
}

TEST_F(SettingsFileTest, HandWrittenFileReadsByTheSettingsRules)
{
    // Covers what a person may type: a comment before the first section, spaces around "=", zero
    // in both hex forms, and an Email key under General Settings that must not be mistaken for the
    // one under Email.
    WriteSettingsFile(FilePath(), "; written by hand\r\n[General Settings]\r\nConfirmExit = 1 \r\n"
                                  "ZipFolder=true\r\nCopyText=0x0\r\nCopyHTML=$0\r\nLimitItems=2\r\n"
                                  "Email=in the wrong section\r\n[Email]\r\nEmail=a@b.c\r\n");
    SettingsStore store;
    store.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_TRUE(store.Bool(SettingKeys::ConfirmExit));
    EXPECT_FALSE(store.Bool(SettingKeys::ZipFolder)); // "true" is no number: the default
    EXPECT_FALSE(store.Bool(SettingKeys::CopyText));
    EXPECT_FALSE(store.Bool(SettingKeys::CopyHTML));
    EXPECT_EQ(store.Integer(SettingKeys::LimitItems), 2);

    // The lower-case names find the existing line, which keeps its place and its spelling "Email".
    // Only the one in the Email section changes; the key of the same name under General Settings
    // is kept as it was.
    store.WriteString("email", "email", "new@b.c");
    ASSERT_TRUE(SaveSettings(Folder(), store));
    const QStringList lines = LoadSettingsText(FilePath());
    EXPECT_TRUE(lines.contains("Email=new@b.c"));
    EXPECT_FALSE(lines.contains("Email=a@b.c"));
    EXPECT_TRUE(lines.contains("Email=in the wrong section"));
}

// An empty value and a missing key mean different things here: without the key, reading falls back
// to the default, in which the built-in extensions are ticked. Unticking everything must therefore
// leave "SelectedExtensions=" in the file.
TEST_F(SettingsFileTest, NothingTickedIsStoredAsEmptyValue)
{
    SettingsStore store;
    store.SetString(SettingKeys::SelectedExtensions, "");
    ASSERT_TRUE(SaveSettings(Folder(), store));
    SettingsStore loaded;
    loaded.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_TRUE(loaded.ValueExists("General Settings", "SelectedExtensions"));
    EXPECT_EQ(loaded.String(SettingKeys::SelectedExtensions), "");
}

// One way to make a save fail, with the error number expected from the system.
struct FailureCase {
    const char* name;
    bool folderOccupiesTheFileName;
    int error; // the system's reason the message must name
};

TEST_F(SettingsFileTest, FailedSaveIsShownAndLeavesMemoryAlone)
{
    QDir(Folder()).mkpath("data");
    // The language file is plain text, not enciphered. Its key is the English message and its
    // value the translation that kFailurePrefix expects.
    WriteRaw(Folder() + "data/Deutsch.clf",
             "[Strings]\r\nFailed to save the settings=Einstellungen nicht gespeichert\r\n");
    // The translator takes its language from a store of its own, so the stores being saved below
    // can say English without changing the message.
    SettingsStore translatorSettings;
    translatorSettings.SetString(SettingKeys::Language, "Deutsch");
    Translator translator(translatorSettings, [this] { return Folder() + "data/"; });
    SetTranslator(&translator);

    const FailureCase cases[] = {{"folder missing", false, ENOENT}, {"a folder has the file's name", true, EISDIR}};
    for (const FailureCase& c : cases) {
        const QString folder = Folder() + c.name + u'/';
        // Puts a folder where the settings file should go, so the write fails with EISDIR. In the
        // other case the folder is not created at all, which gives ENOENT and shows that saving
        // does not create it.
        if (c.folderOccupiesTheFileName) {
            ASSERT_TRUE(QDir().mkpath(folder + QLatin1String(kSettingsFileName)));
        }
        SettingsStore store;
        store.SetFromLines({"[General Settings]", "Language=English", "Groups=a,b"});
        const QStringList before = store.ToLines();

        // Must exist before the save, since it records the messages shown while it is in place;
        // nothing hands it to SaveSettings.
        RecordingMessageSink sink;
        EXPECT_FALSE(SaveSettings(folder, store)) << c.name;
        QString reason;
        // Repeats the same failing write to get the reason text, so the expected message can be
        // put together without fixing its wording here.
        EXPECT_FALSE(WritePrivateFile(folder + QLatin1String(kSettingsFileName), "x", &reason));
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_EQ(sink.messages(), QStringList({kFailurePrefix + reason})) << c.name;
        // The comparison above only shows that both calls gave the same reason; this ties it to
        // the expected system error.
        EXPECT_TRUE(reason.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << reason.toStdString();
        EXPECT_EQ(store.ToLines(), before);
    }
}

TEST_F(SettingsFileTest, SaveToAReadOnlyFolderSaysSo)
{
    // A read-only mount refuses writes even to root, whom permission bits alone would not stop.
    TmpfsMount mount(Folder() + "readonly", 1 << 20);
    // Mounting may not be permitted where the tests run; the test is then skipped with the reason
    // instead of failing.
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why();
    ASSERT_TRUE(mount.SetReadOnly(true));
    SettingsStore store;
    store.SetString(SettingKeys::UserName, "Ann");
    RecordingMessageSink sink;
    EXPECT_FALSE(SaveSettings(mount.Folder() + u'/', store));
    // The folder is made writable again before the message is examined, so a failed check there
    // does not leave it read-only.
    ASSERT_TRUE(mount.SetReadOnly(false));
    ASSERT_EQ(sink.messages().size(), 1);
    const QString message = sink.messages().constFirst();
    // No translator is installed in this test, so the first line is the English text. The reason
    // follows on the next line, opens with the path and ends with the system's words for EROFS.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to save the settings\n") + mount.Folder() + u'/'))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromLocal8Bit(std::strerror(EROFS)))) << message.toStdString();
}

TEST_F(SettingsFileTest, SaveWritesToTheCurrentDataFolder)
{
    QString dataFolder = Folder() + "one/";
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    ASSERT_TRUE(QDir().mkpath(Folder() + "two/"));
    SettingsStore store;
    // The lambda captures by reference, so changing dataFolder below changes what the store is
    // told. Save has to ask on each call: a folder remembered from the first save would send
    // Width=900 to "one/".
    store.SetDataFolderSource([&dataFolder] { return dataFolder; });
    store.SetInteger(SettingKeys::Width, 800);
    ASSERT_TRUE(store.Save());
    dataFolder = Folder() + "two/";
    store.SetInteger(SettingKeys::Width, 900);
    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(LoadSettingsText(Folder() + "one/" + kSettingsFileName).contains("Width=800"));
    EXPECT_TRUE(LoadSettingsText(Folder() + "two/" + kSettingsFileName).contains("Width=900"));
}

TEST_F(SettingsFileTest, ProtectedValuesNeverReachTheFileInClear)
{
    FakeDataProtection protection;
    // Starts from a mixed file: the password stands in clear, the token in protected form. Both
    // must read as plain values, and the save must then protect both.
    WriteSettingsFile(FilePath(), "[Email]\r\nPass=old clear pw\r\n[General Settings]\r\n"
                                  "AccessToken=" + protection.Protect("token value") + "\r\n");
    SettingsStore store;
    store.SetDataProtection(&protection);
    store.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_EQ(store.String(SettingKeys::EmailPass), "old clear pw");
    EXPECT_EQ(store.String(SettingKeys::AccessToken), "token value");

    ASSERT_TRUE(SaveSettings(Folder(), store));
    const QString text = LoadSettingsText(FilePath()).join(u'\n');
    EXPECT_FALSE(text.contains("old clear pw")) << text.toStdString();
    EXPECT_FALSE(text.contains("token value"));
    // Works because the fake gives the same protected text each time it is handed the same value.
    EXPECT_TRUE(text.contains("Pass=" + protection.Protect("old clear pw")));

    SettingsStore reloaded;
    reloaded.SetDataProtection(&protection);
    reloaded.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_EQ(reloaded.String(SettingKeys::EmailPass), "old clear pw");
    EXPECT_EQ(reloaded.String(SettingKeys::AccessToken), "token value");
}

// The user key cannot be read for a while (a damaged or foreign key file): the stored secret
// must come through an unrelated save untouched, and be readable again once the key is back.
TEST_F(SettingsFileTest, ASecretTheKeyCannotOpenSurvivesUnrelatedSaves)
{
    const QString keyFile = Folder() + "keys/user.key";
    QString sealed;
    {
        // First phase: saves both secrets under a usable key. The key file is created along the
        // way, as nothing else in the test writes it before it is read below.
        UserKeyDataProtection protection(keyFile);
        SettingsStore store;
        store.SetDataProtection(&protection);
        store.SetString(SettingKeys::EmailPass, "s3cret pw");
        store.SetString(SettingKeys::AccessToken, "tok-123");
        ASSERT_TRUE(SaveSettings(Folder(), store));
        // A store filled by SetFromLines does not open secrets, so it shows the values just as
        // they stand in the file.
        SettingsStore raw;
        raw.SetFromLines(LoadSettingsText(FilePath()));
        sealed = raw.String(SettingKeys::EmailPass);
        ASSERT_TRUE(sealed.startsWith("dp1:"));
    }
    // Kept so that the last phase can put the very same key back; secrets sealed with it would not
    // open under another.
    const QByteArray goodKey = ReadRaw(keyFile);
    ASSERT_EQ(goodKey.size(), UserKeyDataProtection::kKeySize);
    // Swaps in a key file of 5 bytes, which is not kKeySize. The old file is removed first because
    // QFile::rename does not overwrite an existing one.
    WriteRaw(keyFile + ".broken", "short");
    ASSERT_TRUE(QFile::remove(keyFile));
    ASSERT_TRUE(QFile::rename(keyFile + ".broken", keyFile));

    {
        RecordingMessageSink sink;
        // Each phase builds its own protection object, so it works with the key file as it is now
        // rather than with a key held by an earlier object.
        UserKeyDataProtection protection(keyFile);
        SettingsStore store;
        store.SetDataProtection(&protection);
        store.SetFromFileLines(LoadSettingsText(FilePath()));
        store.SetBool(SettingKeys::StartMinimize, true); // an unrelated change, saved at once
        ASSERT_TRUE(SaveSettings(Folder(), store));
        SettingsStore raw;
        raw.SetFromLines(LoadSettingsText(FilePath()));
        // The store could not open the secret, so it must have kept the sealed text and written
        // that. Sealing what it read once more, or writing an empty value, would lose the
        // password.
        EXPECT_EQ(raw.String(SettingKeys::EmailPass), sealed) << "written back exactly as read";
        EXPECT_TRUE(raw.String(SettingKeys::AccessToken).startsWith("dp1:"));
        EXPECT_TRUE(raw.Bool(SettingKeys::StartMinimize));
        EXPECT_EQ(ReadRaw(keyFile), "short") << "a key file that cannot be used is never replaced";
    }

    // With the original key back, the secrets must open from the file that the second phase saved,
    // next to the unrelated change made there.
    WriteRaw(keyFile, goodKey);
    UserKeyDataProtection protection(keyFile);
    SettingsStore store;
    store.SetDataProtection(&protection);
    store.SetFromFileLines(LoadSettingsText(FilePath()));
    EXPECT_EQ(store.String(SettingKeys::EmailPass), "s3cret pw");
    EXPECT_EQ(store.String(SettingKeys::AccessToken), "tok-123");
    EXPECT_TRUE(store.Bool(SettingKeys::StartMinimize));
}

TEST_F(SettingsFileTest, SettingsFileIsTheOwnersAlone)
{
    SettingsStore store;
    store.SetString(SettingKeys::EmailServer, "smtp.example.com");
    // The file exists beforehand with mode 0644, so the save has to tighten an old file and not
    // merely create a new one with narrow rights.
    WriteRaw(FilePath(), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(FilePath()).constData(), 0644), 0);
    ASSERT_TRUE(SaveSettings(Folder(), store));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(FilePath()).constData(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write for
    // the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Adds a home folder layout rooted in the temporary folder, so that GetWorkingFolder can be tested
// without touching the real home.
class WorkingFolderTest : public SettingsFileTest {
protected:
    void SetUp() override
    {
        // Has to come first, as the paths below are built from the temporary folder it checks.
        SettingsFileTest::SetUp();
        m_folders = AppFolders::ForHome(m_dir.path());
        // Saving does not create folders, so the one for the bootstrap file is made here. The file
        // itself is left out, which is the starting point of the first test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_folders.BootstrapSettingsFile()).path()));
        ASSERT_TRUE(QDir().mkpath(Folder() + "elsewhere"));
    }
    // Stores the value as the program would, in an enciphered settings file. SaveSettings takes a
    // folder and adds kSettingsFileName, so this reaches the bootstrap file only while that file
    // bears the same name.
    void WriteBootstrap(const QString& value)
    {
        SettingsStore store;
        store.WriteString("General Settings", "CurrentWorkingFolder", value);
        ASSERT_TRUE(SaveSettings(QFileInfo(m_folders.BootstrapSettingsFile()).path() + u'/', store));
    }

    AppFolders m_folders;
};

TEST_F(WorkingFolderTest, NoBootstrapFileMeansTheLocalFolder)
{
    EXPECT_EQ(GetWorkingFolder(m_folders), m_folders.DefaultWorkingFolder());
    EXPECT_TRUE(m_folders.DefaultWorkingFolder().endsWith(u'/'));
}

// A value for CurrentWorkingFolder and whether it should be accepted.
struct WorkingFolderCase {
    const char* name;
    QString stored;    // "<tmp>" stands for the temporary folder
    bool expectStored; // else the local working folder
};

TEST_F(WorkingFolderTest, StoredFolderIsUsedOnlyWhenItExists)
{
    const WorkingFolderCase cases[] = {
        {"existing folder", "<tmp>/elsewhere/", true},
        {"existing folder without slash", "<tmp>/elsewhere", true},
        {"missing folder", "<tmp>/gone/", false},
        {"empty value", "", false},
        // Exists from the current directory, but a working folder must not depend on it.
        {"relative path", "elsewhere/", false},
    };
    const QString previousCurrent = QDir::currentPath();
    // Makes the relative "elsewhere/" point to an existing folder. Without this the case would be
    // refused merely for being missing, and would not show that relative paths are turned down.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    for (const WorkingFolderCase& c : cases) {
        const QString stored = QString(c.stored).replace("<tmp>", m_dir.path());
        WriteBootstrap(stored);
        // An accepted folder comes back with a slash at its end even if it was stored without one,
        // because callers append file names to it.
        const QString expected =
            c.expectStored ? WithTrailingSlash(stored) : m_folders.DefaultWorkingFolder();
        EXPECT_EQ(GetWorkingFolder(m_folders), expected) << c.name;
    }
    // The current directory belongs to the whole process, so later tests would otherwise start in
    // a folder that is about to be deleted.
    QDir::setCurrent(previousCurrent);
}

} // namespace
