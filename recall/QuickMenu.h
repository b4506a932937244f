#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class ItemTable;
class KeyInjector;
class QAction;
class QMenu;
class SettingsStore;
class TypeImageList;

// The menu the global hotkey opens at the pointer: the most recently used items, the most often
// used items and the favourites, each entry showing the start of the item's caption and the
// picture of its kind. Choosing an entry reports the item's ID.
class QuickMenu : public QObject {
    Q_OBJECT

public:
    // Longest caption an entry shows; the tooltip holds the whole caption.
    static constexpr int kCaptionLength = 50;

    // images may be null (entries then have no picture).
    QuickMenu(const ItemTable& table, const SettingsStore& settings, const TypeImageList* images,
              QObject* parent = nullptr);
    ~QuickMenu() override;

    QMenu* pmHK() const { return m_pmHK; }
    QMenu* LastUsed1() const { return m_lastUsed1; }
    QMenu* MostUsed1() const { return m_mostUsed1; }
    QMenu* Favorites1() const { return m_favorites1; }
    QAction* Cancel1() const { return m_cancel1; }

    // Set by every change that can alter the lists (captures, deletions, favourites, a new
    // hotkey); the next opening rebuilds them.
    void SetUpdateHKMenu(bool update) { m_updateHKMenu = update; }
    bool UpdateHKMenu() const { return m_updateHKMenu; }

    // The opening handler: rebuilds the three lists when flagged, then lowers the flag; shows
    // only the lists whose switch (LastUsed, MostUsed, Favorites) is on.
    void pmHKPopup();
    // Opens the menu at that screen position. The menu is a popup: our own window is not
    // brought to the front, so the application in front stays there.
    void Popup(const QPoint& position);
    // Opens it where the mouse pointer is: the hotkey's answer.
    void PopupAtPointer();

signals:
    void entryChosen(int id);

private:
    void Fill(QMenu* menu, const std::vector<int>& rows);

    const ItemTable& m_table;
    const SettingsStore& m_settings;
    const TypeImageList* m_images;
    QMenu* m_pmHK;
    QMenu* m_lastUsed1;
    QMenu* m_mostUsed1;
    QMenu* m_favorites1;
    QAction* m_cancel1;
    bool m_updateHKMenu = false;
};

// What choosing an entry of the quick menu does, step by step; the main window supplies them.
struct QuickPasteSteps {
    // Clears the search so that every item is reachable.
    std::function<void()> clearSearch;
    // Copies the item at the table row back to the clipboard as the quick menu asks (recall).
    // May throw.
    std::function<void(int row)> copyBack;
    // Lets pending events be handled: the clipboard watcher sees the change, the menu is gone.
    std::function<void()> processEvents;
    // Refreshes the preview for the now-current item.
    std::function<void()> showFocusedItem;
    KeyInjector* keys = nullptr;
    // Raised while the copy back runs, lowered afterwards also when it throws. May be null.
    bool* recallFlag = nullptr;
};

// Copies the item with that ID back and pastes it into the application in front. False when the
// item is gone (nothing happens then). A copy that throws sends no paste; the exception goes on.
bool PasteQuickMenuItem(const ItemTable& table, std::int32_t id, const QuickPasteSteps& steps);
