#include "recall/QuickRecall.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/GlobalHotKey.h"
#include "recall/HotKeySetting.h"
#include "store/ItemTable.h"

#include <QCoreApplication>

#include <exception>

QuickRecall::QuickRecall(const ItemTable& table, SettingsStore& settings, const TypeImageList* typeImages,
                         const Services& services, Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_typeImages(typeImages)
    , m_services(services)
    , m_callbacks(std::move(callbacks))
    , m_menu(table, settings, typeImages)
{
    if (m_services.hotKey)
        connect(m_services.hotKey, &GlobalHotKey::activated, this, &QuickRecall::ShowQuickMenu);
    connect(&m_menu, &QuickMenu::entryChosen, this, &QuickRecall::PasteQuickMenuItem);
    // The first opening builds the lists, whether a hotkey or `tuckin menu` opens it.
    m_menu.SetUpdateHKMenu(true);
}

QuickRecall::~QuickRecall()
{
    Finish();
}

void QuickRecall::RegisterQuickMenuHotKey()
{
    // `tuckin menu` opens the menu without a hotkey too: its lists are built all the same.
    m_menu.SetUpdateHKMenu(true);
    if (m_services.hotKey)
        RegisterHotKeySetting(*m_services.hotKey, m_settings.String(SettingKeys::HotKey));
}

void QuickRecall::ShowQuickMenu()
{
    m_menu.PopupAtPointer();
}

void QuickRecall::ListsChanged()
{
    m_menu.SetUpdateHKMenu(true);
    if (m_sidebar)
        m_sidebar->RefreshSidebarLists();
}

void QuickRecall::PasteQuickMenuItem(int id)
{
    QuickPasteSteps steps;
    steps.clearSearch = m_callbacks.clearSearch;
    steps.copyBack = m_callbacks.copyBack;
    // The clipboard's new owner answers other programs from the event loop; the menu closes.
    steps.processEvents = [] { QCoreApplication::processEvents(); };
    steps.showFocusedItem = m_callbacks.showFocusedItem;
    steps.keys = m_services.keys;
    try {
        ::PasteQuickMenuItem(m_table, id, steps);
    } catch (const std::exception& error) {
        if (m_callbacks.reportError)
            m_callbacks.reportError(QString::fromStdString(error.what()));
    }
}

void QuickRecall::ShowSidebarIfWanted()
{
    ReleaseSidebar();
    if (!m_settings.Bool(SettingKeys::ShowSidebar))
        return;
    TfrmSideBar::Callbacks callbacks;
    callbacks.prepareRecall = m_callbacks.prepareRecall;
    callbacks.focusRow = m_callbacks.focusRow;
    callbacks.copyBack = [this](int row) {
        // A double click's copy reports its own failure; nothing is pasted after it.
        try {
            if (m_callbacks.copyBack)
                m_callbacks.copyBack(row);
        } catch (const std::exception& error) {
            if (m_callbacks.reportError)
                m_callbacks.reportError(QString::fromStdString(error.what()));
        }
    };
    callbacks.openItem = m_callbacks.openItem;
    callbacks.createPreview = m_callbacks.createPreview;
    m_sidebar = new TfrmSideBar(m_table, m_settings, m_typeImages, std::move(callbacks), m_services.windowHints);
    m_sidebar->show();
    m_sidebar->RefreshSidebarLists();
}

void QuickRecall::Showsidebar1Click()
{
    m_settings.SetBool(SettingKeys::ShowSidebar, !m_settings.Bool(SettingKeys::ShowSidebar));
    m_settings.Save();
    ShowSidebarIfWanted();
}

void QuickRecall::ReleaseSidebar()
{
    // Closed by the user it has deleted itself already; the pointer then says so.
    delete m_sidebar.data();
}

void QuickRecall::Finish()
{
    if (m_services.hotKey)
        m_services.hotKey->Unregister();
    ReleaseSidebar();
}
