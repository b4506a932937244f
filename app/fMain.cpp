#include "app/fMain.h"

#include "app/AppStartup.h"
#include "common/DataProtection.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"

#include <QDir>
#include <QMessageBox>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const QString& appHome, QWidget* parent)
    : QMainWindow(parent)
    , m_folders(AppFolders::ForHome(appHome))
{
    setWindowTitle(QStringLiteral("Tuck.in"));
    resize(1000, 720);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_statusLabel->setMargin(12);
    setCentralWidget(m_statusLabel);
    SetMessageSink(this);
}

TfrmMain::~TfrmMain()
{
    if (CurrentMessageSink() == this)
        SetMessageSink(nullptr);
    if (CurrentTranslator() == m_translator.get())
        SetTranslator(nullptr);
}

bool TfrmMain::FormCreate()
{
    QStringList warnings;
    m_folders = PrepareAppFolders(m_folders.appHome, &warnings);
    for (const QString& warning : warnings)
        ShowMessage(warning);
    for (const QString& folder : {m_folders.workingFolder, m_folders.dataFolder, m_folders.tempFolder,
                                  m_folders.versionsFolder, m_folders.copyBackFolder}) {
        QDir().mkpath(folder);
        if (!QDir(folder).exists()) {
            ShowMessage(Translate(QStringLiteral("Error creating data folders, please run Tuck.in \"as administrator\"")));
            return false;
        }
    }

    m_protection = std::make_unique<UserKeyDataProtection>(UserDataFolder() + QStringLiteral("user.key"));
    m_settings = std::make_unique<SettingsStore>();
    m_settings->SetDataProtection(m_protection.get());
    m_settings->SetDataFolderSource([this] { return m_folders.dataFolder; });
    m_settings->SetFromFileLines(LoadSettingsText(m_folders.dataFolder + QLatin1String(kSettingsFileName)));
    m_translator = std::make_unique<Translator>(*m_settings, [this] { return m_folders.dataFolder; });
    SetTranslator(m_translator.get());

    m_itemStore = std::make_unique<ItemStore>(m_itemTable, m_folders.dataFolder);
    m_itemStore->Open();
    m_statusLabel->setText(QStringLiteral("%1\n%2").arg(m_folders.workingFolder).arg(m_itemTable.RowCount()));
    return true;
}

void TfrmMain::ShowMessage(const QString& text)
{
    QMessageBox::information(isVisible() ? this : nullptr, QStringLiteral("Tuck.in"), text);
}
