/*
 * Pins how the text of the sound field becomes a stored sound. SoundFilePath turns the text into a
 * path; StoreSoundFileChoice copies a chosen file into the data folder, removes the sounds it
 * replaces and writes the SoundFile and PlaySound settings. The fixture starts from two old
 * sounds, a text file and a store naming old.mp3, and the tests then compare the settings and the
 * folder's listing. A copy that fails is expected as a SoundFileError that leaves the old state in
 * place.
 */
#include "settings/SoundFileChoice.h"

#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SoundFileChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The closing slash is needed, as the tests build paths by appending a bare file name.
        m_data = m_home.path() + QStringLiteral("/data/");
        m_elsewhere = m_home.path() + QStringLiteral("/music/");
        ASSERT_TRUE(QDir().mkpath(m_data));
        ASSERT_TRUE(QDir().mkpath(m_elsewhere));
        Write(m_data + "old.mp3", "old mp3");
        // The upper-case suffix checks that an old sound is recognised in either case; notes.txt
        // has to outlive each replacement.
        Write(m_data + "older.WAV", "old wav");
        Write(m_data + "notes.txt", "not a sound");
        m_settings.SetString(SettingKeys::SoundFile, QStringLiteral("old.mp3"));
        m_settings.SetBool(SettingKeys::PlaySound, true);
    }

    static void Write(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(WriteFileAtomically(path, bytes)); }
    // Returns a marker for a file it cannot read, so the failed comparison shows the reason.
    static QByteArray Read(const QString& path)
    {
        QByteArray bytes;
        return ReadWholeFile(path, &bytes) ? bytes : QByteArray("<missing>");
    }
    // Hidden files are listed, so a leftover temporary file would show up. Folders are not, which
    // keeps the blocked.mp3 folder of the failure test out of the listing.
    QStringList DataFiles() const { return QDir(m_data).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir m_home;
    QString m_data;
    QString m_elsewhere;
    SettingsStore m_settings;
};

// Blanks around the text are dropped, a bare name is placed in the data folder, an absolute path
// stays as it is, and blank text gives an empty path.
TEST_F(SoundFileChoiceTest, FieldTextNamesAFileInTheDataFolderOrItself)
{
    EXPECT_EQ(SoundFilePath(QStringLiteral(" chime.wav "), m_data), m_data + "chime.wav");
    EXPECT_EQ(SoundFilePath(QStringLiteral("/usr/share/sounds/a.wav"), m_data), QStringLiteral("/usr/share/sounds/a.wav"));
    EXPECT_EQ(SoundFilePath(QStringLiteral("   "), m_data), QString());
}

TEST_F(SoundFileChoiceTest, NewFileIsCopiedInAndReplacesTheOldSounds)
{
    Write(m_elsewhere + "bell.mp3", "bell sound");
    StoreSoundFileChoice(m_elsewhere + "bell.mp3", m_data, m_settings);
    EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), QStringLiteral("bell.mp3"));
    EXPECT_TRUE(m_settings.Bool(SettingKeys::PlaySound));
    EXPECT_EQ(Read(m_data + "bell.mp3"), QByteArray("bell sound"));
    EXPECT_EQ(DataFiles(), QStringList({"bell.mp3", "notes.txt"}));
    EXPECT_EQ(Read(m_elsewhere + "bell.mp3"), QByteArray("bell sound")); // the original stays
}

TEST_F(SoundFileChoiceTest, FileOfTheSameNameAsAnOldOneReplacesIt)
{
    Write(m_elsewhere + "old.mp3", "new content");
    // The store already names old.mp3, so only the file's bytes tell that the copy took place.
    StoreSoundFileChoice(m_elsewhere + "old.mp3", m_data, m_settings);
    EXPECT_EQ(Read(m_data + "old.mp3"), QByteArray("new content"));
    EXPECT_EQ(DataFiles(), QStringList({"notes.txt", "old.mp3"}));
}

// The file picked from the data folder itself must survive its own replacement.
TEST_F(SoundFileChoiceTest, FileChosenFromTheDataFolderIsUsedInPlace)
{
    StoreSoundFileChoice(m_data + "older.WAV", m_data, m_settings);
    EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), QStringLiteral("older.WAV"));
    EXPECT_EQ(Read(m_data + "older.WAV"), QByteArray("old wav"));
    EXPECT_EQ(DataFiles(), QStringList({"notes.txt", "older.WAV"}));
}

TEST_F(SoundFileChoiceTest, NoUsableFileClearsTheSoundOrKeepsTheDataFolderOne)
{
    struct Case {
        const char* name;
        QString field;
        QString soundFile; // expected
        bool playSound;
    };
    // None of these may change the files. A bare name found in the data folder leaves the settings
    // alone: older.WAV keeps old.mp3 stored with the sound on.
    const Case cases[] = {
        {"empty", QString(), QString(), false},
        {"blank", QStringLiteral("   "), QString(), false},
        {"missing path", m_elsewhere + "gone.mp3", QString(), false},
        {"folder path", m_elsewhere, QString(), false},
        {"name not in data folder", QStringLiteral("gone.mp3"), QString(), false},
        {"name in data folder", QStringLiteral("older.WAV"), QStringLiteral("old.mp3"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clearing case would otherwise leave nothing to clear for the next one.
        m_settings.SetString(SettingKeys::SoundFile, QStringLiteral("old.mp3"));
        m_settings.SetBool(SettingKeys::PlaySound, true);
        StoreSoundFileChoice(c.field, m_data, m_settings);
        EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), c.soundFile);
        EXPECT_EQ(m_settings.Bool(SettingKeys::PlaySound), c.playSound);
        EXPECT_EQ(DataFiles(), QStringList({"notes.txt", "old.mp3", "older.WAV"}));
    }
}

TEST_F(SoundFileChoiceTest, FailedCopyKeepsOldFilesAndSettingAndSaysWhy)
{
    struct Case {
        const char* name;
        QString dataFolder;
    };
    // A folder where the new file's name is taken by a folder, and a data folder that is gone.
    Write(m_elsewhere + "blocked.mp3", "new sound");
    // The inner folder keeps blocked.mp3 from being empty, so it cannot simply be replaced by a
    // file.
    ASSERT_TRUE(QDir().mkpath(m_data + "blocked.mp3/inside"));
    const Case cases[] = {
        {"name taken by a folder", m_data},
        {"data folder missing", m_home.path() + QStringLiteral("/nowhere/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            StoreSoundFileChoice(m_elsewhere + "blocked.mp3", c.dataFolder, m_settings);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const SoundFileError& error) {
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(QStringLiteral("blocked.mp3"))) << error.what();
        }
        EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), QStringLiteral("old.mp3"));
        EXPECT_TRUE(m_settings.Bool(SettingKeys::PlaySound));
        EXPECT_EQ(DataFiles(), QStringList({"notes.txt", "old.mp3", "older.WAV"}));
        EXPECT_EQ(Read(m_data + "old.mp3"), QByteArray("old mp3"));
    }
}

TEST_F(SoundFileChoiceTest, LinkToASoundIsCopiedAsTheSoundItself)
{
    Write(m_elsewhere + "real.wav", "real sound");
    // The target is relative to the link's own folder. The stored name is later that of the link,
    // the bytes those of its target.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.wav"), m_elsewhere + "alias.wav"));
    StoreSoundFileChoice(m_elsewhere + "alias.wav", m_data, m_settings);
    EXPECT_EQ(m_settings.String(SettingKeys::SoundFile), QStringLiteral("alias.wav"));
    EXPECT_FALSE(QFileInfo(m_data + "alias.wav").isSymLink());
    EXPECT_EQ(Read(m_data + "alias.wav"), QByteArray("real sound"));
}

} // namespace
