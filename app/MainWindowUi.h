#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QObject;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBox;
class QWidget;

// The main window's regions and commands. Built disabled, a command is enabled by the part that
// does its work (the browser's actions follow the focused record); those of the settings
// dialog, the sidebar, the update and the feedback stay disabled until those arrive.
struct MainWindowUi {
    // Top: the application button (opens the tray menu), the status line and the activity switch.
    QPushButton* btnApplicationMenu = nullptr;
    QLabel* lblStatus = nullptr;
    QCheckBox* cbActive = nullptr;

    // Left strip: the last captured item and the navigation bar.
    QWidget* pnlLeft = nullptr;
    QListWidget* lvLastCopied = nullptr;
    QToolBox* dxNavBar1 = nullptr;
    QLineEdit* beFilter = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnClear = nullptr;

    // "Actions"
    QAction* dxNavBar1CopyClipboard = nullptr;
    QAction* dxNavBar1Delete = nullptr;
    QAction* dxNavBar1OpenEdit = nullptr;
    QAction* dxNavBar1AddText = nullptr;
    QAction* dxNavBar1AddImage = nullptr;
    QAction* dxNavBar1SaveAs = nullptr;
    QAction* dxNavBar1Detach = nullptr;
    // "Views"
    QAction* dxNavBar1Default = nullptr;
    QAction* dxNavBar1Logbook = nullptr;
    QAction* dxNavBar1Wizard = nullptr;
    QAction* dxNavBar1Research = nullptr;
    QAction* dxNavBar1Images = nullptr;
    QAction* dxNavBar1SaveLayout = nullptr;
    QAction* dxNavBar1DefaultLayout = nullptr;
    QAction* dxNavBar1ExportExcel = nullptr;

    // The grid area and the preview pane, with the splitter between them; the outer splitter
    // holds the left strip.
    QSplitter* cxSplitter2 = nullptr;
    QSplitter* cxSplitter1 = nullptr;
    QStackedWidget* cxGrid1 = nullptr;
    QStackedWidget* pnlPreview = nullptr;
    // The views shown in place of the grid (Logbook, Wizard) are pages beside cxGrid1 here; the
    // gallery is a page beside cxSplitter1 (grid and preview together). Page 0 is always the
    // one they cover, so only one of them is ever on screen.
    QStackedWidget* pnlGridArea = nullptr;
    QStackedWidget* pnlWorkArea = nullptr;

    // The tray menu.
    QMenu* pmMain = nullptr;
    QAction* Active1 = nullptr;
    QAction* Showsidebar1 = nullptr;
    QAction* ShowTuckInWindow1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Site1 = nullptr;
    QAction* FAQ1 = nullptr;
    QAction* Update1 = nullptr;
    QAction* C1 = nullptr;
    QAction* Exit1 = nullptr;

    // The item menu, opened by a right click on selected records.
    QMenu* pmItem = nullptr;
    QAction* Copytoclipboard1 = nullptr;
    QAction* OpenEditcontent1 = nullptr;
    QAction* DeleteSelected1 = nullptr;
    QAction* SetCancelAReminder1 = nullptr;
    QAction* ShareonFacebook1 = nullptr;
    QMenu* Versions1 = nullptr;
    QMenu* SetGroupName1 = nullptr;
    QAction* NewGroup1 = nullptr;
    QAction* ClearGroup1 = nullptr;
    QAction* Protect1 = nullptr;
    QAction* Unprotect1 = nullptr;
    QAction* Favorite1 = nullptr;
    QAction* Unfavorite1 = nullptr;

    // Builds every region with its English texts.
    void Build(QMainWindow* window);
    // Sets every text of the window again from its English source in the current language:
    // called once the settings (and so the language) are read, and when the language changes.
    void Retranslate();

private:
    QAction* MakeAction(QObject* owner, const char* objectName, const char* caption, bool enabled);
    // Shows the English text now and keeps it for Retranslate.
    void KeepText(const QString& english, std::function<void(const QString&)> apply);

    std::vector<std::pair<QString, std::function<void(const QString&)>>> m_texts;
};

// The navigation panel may not be widened to this many pixels or more.
inline constexpr int kMaxNavigationWidth = 178;
