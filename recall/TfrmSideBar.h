#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class ItemTable;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class SettingsStore;
class TypeImageList;
class WindowHints;
struct ClipboardItem;

// The dynamic property that marks a separate preview window opened from the sidebar.
inline constexpr const char kSidebarPreviewTagProperty[] = "tag";
inline constexpr int kSidebarPreviewTag = 99;

// A small panel hanging from the top edge of the screen: closed, only its tab shows; opened it
// lists the favourites and the last and most used items. A double click recalls an entry, a
// press opens a separate preview of it. It can be dragged along the top edge. Deletes itself
// when closed.
class TfrmSideBar : public QWidget {
    Q_OBJECT

public:
    // What the sidebar asks of the main window. Each may be empty; errors are theirs to report.
    struct Callbacks {
        // Before a double click acts: clear the search, end an edit of the text viewer without
        // saving, clear the selection of the grid.
        std::function<void()> prepareRecall;
        // Then, before the action: focus and select that table row in the grid and show its
        // item in the main preview.
        std::function<void(int row)> focusRow;
        // DoubleClickOption 0: copy the item at that table row back with the recall flag raised.
        std::function<void(int row)> copyBack;
        // DoubleClickOption 1: open or edit the item at that table row.
        std::function<void(int row)> openItem;
        // A new separate preview window for the item, top-level and not yet shown; the sidebar
        // titles, marks and shows it. Null when none could be made.
        std::function<QWidget*(const ClipboardItem& item, int contentType)> createPreview;
    };

    enum class EntryRole { ItemId = Qt::UserRole, ContentType };

    TfrmSideBar(const ItemTable& table, SettingsStore& settings, const TypeImageList* typeImages,
                Callbacks callbacks, WindowHints* hints = nullptr);
    ~TfrmSideBar() override;

    // Refills the three lists from the item table.
    void RefreshSidebarLists();

    // Slides the sidebar open when it is closed, else closed. A click during a slide is ignored.
    void btnOpenCloseClick();
    bool IsSliding() const { return m_slideTimer.isActive(); }

    // A drag step with the left button held, the pointer at that screen x.
    void FormMouseMove(int screenX);
    // The end of a drag: the position is written to the settings and saved.
    void FormMouseUp();
    // Recalls the selected entry of the list.
    void lvFavsDblClick(QListWidget* list);
    // Opens (or brings to the front) the separate preview of the entry at that point of the list's
    // viewport.
    void lvFavsMouseDown(QListWidget* list, const QPoint& viewportPos);

    QTabWidget* Pages() const { return m_pages; }
    QListWidget* lvFavs() const { return m_lvFavs; }
    QListWidget* lvLastUsed() const { return m_lvLastUsed; }
    QListWidget* lvMostUsed() const { return m_lvMostUsed; }
    QPushButton* btnOpenClose() const { return m_btnOpenClose; }

signals:
    // After each top a slide sets, once pending events have run.
    void slideStep(int top);
    void slideFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SlideStep();
    void FillList(QListWidget* list, const std::vector<int>& rows);
    QListWidget* MakeList();
    void UpdateButtonPicture();

    const ItemTable& m_table;
    SettingsStore& m_settings;
    const TypeImageList* m_typeImages;
    Callbacks m_callbacks;
    WindowHints* m_hints;

    QTabWidget* m_pages;
    QListWidget* m_lvFavs;
    QListWidget* m_lvLastUsed;
    QListWidget* m_lvMostUsed;
    QPushButton* m_btnOpenClose;

    // The left edge where the program put it (a drag moves it).
    int fCurrX = 0;
    // Where the program itself put the top edge. The window system's report of the place can
    // lag behind or, just after a window manager framed the window, say the frame's corner: an
    // open or closed sidebar is told by this, not by the report.
    int m_top = 0;
    QTimer m_slideTimer;
    std::vector<int> m_slideTops;
    std::size_t m_slideIndex = 0;
};
