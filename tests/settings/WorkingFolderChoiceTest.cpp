#include "settings/WorkingFolderChoice.h"

#include "common/AppFolders.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

QString Stored(const SettingsStore& store, const SettingKey& key)
{
    return store.ReadString(key.Section(), key.Name(), kAbsent);
}

class WorkingFolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_local = m_root.path() + QStringLiteral("/data/");
        m_other = m_root.path() + QStringLiteral("/other/");
        m_chosen = m_root.path() + QStringLiteral("/chosen/");
        for (const QString& folder : {m_local, m_other, m_chosen})
            ASSERT_TRUE(QDir().mkpath(folder + QLatin1String(kDataSubfolder)));
    }

    QString BootstrapFile() const { return m_local + QLatin1String(kDataSubfolder) + QLatin1String(kSettingsFileName); }

    SettingsStore Bootstrap() const
    {
        SettingsStore bootstrap;
        bootstrap.SetFromFileLines(LoadSettingsText(BootstrapFile()));
        return bootstrap;
    }

    QTemporaryDir m_root;
    QString m_local;
    QString m_other;
    QString m_chosen;
};

TEST_F(WorkingFolderChoiceTest, RunningFromTheLocalFolderTheSharedSettingsTakeTheChoice)
{
    SettingsStore shared;
    shared.SetString(SettingKeys::UserName, QStringLiteral("Ann"));
    EXPECT_TRUE(StoreWorkingFolderChoice(m_local, m_chosen, m_local, shared));
    EXPECT_EQ(Stored(shared, SettingKeys::CurrentWorkingFolder), m_chosen);
    // The dialog's own save writes it; nothing was written here.
    EXPECT_FALSE(QFileInfo::exists(BootstrapFile()));
}

TEST_F(WorkingFolderChoiceTest, RunningFromAnotherFolderTheBootstrapFileTakesTheChoice)
{
    SettingsStore before;
    before.SetString(SettingKeys::UserName, QStringLiteral("Bootstrap Ann"));
    before.SetString(SettingKeys::CurrentWorkingFolder, m_other);
    ASSERT_TRUE(SaveSettings(m_local + QLatin1String(kDataSubfolder), before));

    SettingsStore shared;
    shared.SetString(SettingKeys::UserName, QStringLiteral("Other Ann"));
    EXPECT_TRUE(StoreWorkingFolderChoice(m_local, m_chosen, m_other, shared));

    const SettingsStore after = Bootstrap();
    EXPECT_EQ(Stored(after, SettingKeys::CurrentWorkingFolder), m_chosen);
    // The rest of the bootstrap file stays its own.
    EXPECT_EQ(Stored(after, SettingKeys::UserName), QStringLiteral("Bootstrap Ann"));
    EXPECT_EQ(Stored(shared, SettingKeys::CurrentWorkingFolder), kAbsent);
    EXPECT_EQ(Stored(shared, SettingKeys::UserName), QStringLiteral("Other Ann"));
}

TEST_F(WorkingFolderChoiceTest, LocalFolderWithoutABootstrapFileGetsOne)
{
    SettingsStore shared;
    EXPECT_TRUE(StoreWorkingFolderChoice(m_local, m_local, m_other, shared));
    EXPECT_EQ(Stored(Bootstrap(), SettingKeys::CurrentWorkingFolder), m_local);
}

} // namespace
