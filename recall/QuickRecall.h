#pragma once

#include "recall/QuickMenu.h"
#include "recall/TfrmSideBar.h"

#include <QObject>
#include <QPointer>

#include <functional>

class GlobalHotKey;
class ItemTable;
class KeyInjector;
class SettingsStore;
class TypeImageList;
class WindowHints;

// Recall from anywhere: the global hotkey and the quick menu it opens, and the sidebar. The main
// window gives the services and says what copying back, searching and previewing mean there.
class QuickRecall : public QObject {
    Q_OBJECT

public:
    // Any of them may be null: that part then does nothing.
    struct Services {
        GlobalHotKey* hotKey = nullptr;
        KeyInjector* keys = nullptr;
        WindowHints* windowHints = nullptr;
    };
    struct Callbacks {
        // Clears the main window's search, so that every item is reachable.
        std::function<void()> clearSearch;
        // Copies the item at that table row back as a recall (a picture goes as a file only when
        // a file manager is in front). Throws with the reason when nothing was put on the
        // clipboard.
        std::function<void(int row)> copyBack;
        // Shows the now-current item in the preview.
        std::function<void()> showFocusedItem;
        // The sidebar's: before a double click acts; focusing its row in the grid and the
        // preview; opening an item; a separate preview.
        std::function<void()> prepareRecall;
        std::function<void(int row)> focusRow;
        std::function<void(int row)> openItem;
        std::function<QWidget*(const ClipboardItem& item, int contentType)> createPreview;
        // Tells the user why a recall failed.
        std::function<void(const QString& message)> reportError;
    };

    QuickRecall(const ItemTable& table, SettingsStore& settings, const TypeImageList* typeImages,
                const Services& services, Callbacks callbacks, QObject* parent = nullptr);
    ~QuickRecall() override;

    // (Re)registers the hotkey of the HotKey setting: at start-up and after the settings dialog.
    // A combination another program holds gives no hotkey and no message.
    void RegisterQuickMenuHotKey();
    // The hotkey's answer (and `tuckin menu`'s): the quick menu at the mouse pointer.
    void ShowQuickMenu();
    // Something changed that the lists may show: the quick menu is rebuilt when it next opens,
    // the sidebar's lists at once.
    void ListsChanged();

    // Creates, shows and fills a new sidebar when ShowSidebar is on (an old one is released
    // first): after the store was loaded and after the settings dialog.
    void ShowSidebarIfWanted();
    // The tray's "Show sidebar": switches ShowSidebar, saves the settings and follows it.
    void Showsidebar1Click();
    void ReleaseSidebar();
    TfrmSideBar* Sidebar() const { return m_sidebar; }

    QuickMenu& Menu() { return m_menu; }
    // The end of the run: no hotkey, no sidebar.
    void Finish();

private:
    void PasteQuickMenuItem(int id);

    const ItemTable& m_table;
    SettingsStore& m_settings;
    const TypeImageList* m_typeImages;
    Services m_services;
    Callbacks m_callbacks;
    QuickMenu m_menu;
    QPointer<TfrmSideBar> m_sidebar;
};
