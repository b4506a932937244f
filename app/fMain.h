#pragma once

#include "common/AppFolders.h"
#include "common/MessageSink.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <QLabel>
#include <QMainWindow>

#include <memory>

class SettingsStore;
class Translator;
class UserKeyDataProtection;

// The main window: owns the settings, the item table and its file for the whole run.
class TfrmMain : public QMainWindow, public MessageSink {
    Q_OBJECT

public:
    explicit TfrmMain(const QString& appHome, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Creates the folders, reads the settings and opens the item store. False when the folders
    // cannot be created (the user has been told).
    bool FormCreate();

    void ShowMessage(const QString& text) override;

private:
    AppFolders m_folders;
    std::unique_ptr<UserKeyDataProtection> m_protection;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Translator> m_translator;
    ItemTable m_itemTable;
    std::unique_ptr<ItemStore> m_itemStore;
    QLabel* m_statusLabel = nullptr;
};
