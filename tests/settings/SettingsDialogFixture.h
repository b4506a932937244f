#pragma once

#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "settings/SettingsDialogContext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <vector>

// What a settings dialog works with, in a temporary app home: its folders, the settings store,
// fake message boxes and sound, and an autostart that records what it is asked and told.
class SettingsDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_folders = AppFolders::ForHome(m_home.path());
        for (const QString& folder : {m_folders.dataFolder, m_folders.tempFolder, m_folders.versionsFolder})
            ASSERT_TRUE(QDir().mkpath(folder));
        m_context.settings = &m_settings;
        m_context.folders = [this] { return m_folders; };
        m_context.dialogs = &m_dialogs;
        m_context.sound = &m_sound;
        m_context.queryAutostart = [this] {
            ++m_autostartQueries;
            return m_autostartOn;
        };
        m_context.setAutostart = [this](bool enable) {
            m_autostartSets.push_back(enable);
            return true;
        };
    }

    QTemporaryDir m_home;
    AppFolders m_folders;
    SettingsStore m_settings;
    FakeDialogs m_dialogs;
    FakeSoundPlayer m_sound;
    SettingsDialogContext m_context;
    int m_autostartQueries = 0;
    bool m_autostartOn = false;
    std::vector<bool> m_autostartSets;
};
