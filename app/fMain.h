#pragma once

#include "app/MainWindowUi.h"
#include "app/MaintenanceCommands.h"
#include "app/PlatformServices.h"
#include "app/WindowPlacement.h"
#include "capture/ClipboardWatcher.h"
#include "recall/CopyBack.h"
#include "common/AppFolders.h"
#include "common/MessageSink.h"
#include "browse/ItemBrowser.h"
#include "browse/calendar/CalendarView.h"
#include "browse/gallery/GalleryView.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QDate>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class ErrorReporter;
class FileTracker;
class FreezeWatch;
class ItemCommands;
class QuickRecall;
class ReminderCommands;
class ReminderService;
class ReminderWindow;
class ScreenCapture;
class ShareCommands;
class UpdateCommands;
class ScreenGrab;
class SettingsWiring;
class VendorConfig;
class SettingsStore;
class Translator;
class UserKeyDataProtection;

// The main window: owns the settings, the item table and its file for the whole run, and wires
// the desktop services to the work of each part of the program.
class TfrmMain : public QMainWindow, public MessageSink {
    Q_OBJECT

public:
    // executablePath decides the mode (the updater runs under its own name).
    TfrmMain(const QString& appHome, const QString& executablePath, const PlatformServices& services,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Creation: folders, settings, item store, look, activity switch, tray, clipboard watch.
    // False when the program cannot run (the user has been told).
    bool FormCreate();

    // MessageSink: a message box titled "Tuck.in".
    void ShowMessage(const QString& text) override;

    // Closes without the exit question (end of the session, a termination signal, an update).
    void CloseWithoutQuestion();
    // Shows the window from the tray or from a second start of the program.
    void ShowTuckInWindow1Click();
    // The session manager asks before a logout: what is still being written reaches the disk
    // now. Closing waits for the session's real end (a quit), since the user may still cancel
    // the logout; until then the window behaves as always.
    void CommitSessionData();
    // The date the hourly day check compares with; tests set another clock. By default the
    // system's current date.
    void SetClock(std::function<QDate()> today) { m_today = std::move(today); }

    const AppFolders& Folders() const { return m_folders; }
    SettingsStore& Settings() { return *m_settings; }
    ItemTable& ItemTableRef() { return m_itemTable; }
    const MainWindowUi& Ui() const { return m_ui; }
    bool IsUpdaterMode() const { return m_updaterMode; }
    bool IsActive() const;
    bool FormCloseDone() const { return m_formClosed; }

    ClipboardWatcher* Watcher() { return m_watcher.get(); }
    ItemBrowser& Browser() { return *m_browser; }
    // Copies the item at that table row back to the clipboard (-1: the focused record); recall
    // when the quick menu or the sidebar asks.
    void dxNavBar1CopyClipboardClick(int tableRow, bool recall);
    // A request of a later start: "show", "copy ID", "add BASE64", "menu", "settings", "check",
    // "import BASE64", "config ..." (settings/ConfigCommand.h). The answer is "ok" or why not; a
    // config, check or import answer carries its output.
    QString HandleRequest(const QString& request);
    // Hooks of the settings requests; each may stay empty. A changed setting is applied as after
    // the settings dialog's OK; while the dialog is open a change is refused (its OK would
    // overwrite it); "settings" opens the dialog.
    std::function<void()> m_applySettings;
    std::function<bool()> m_settingsDialogOpen;
    // Data checks, imports, exports, zip switches and store conversions under way; requests
    // that touch the store wait.
    int m_maintenanceRuns = 0;
    std::function<void()> m_openSettings;
    ItemStore* Store() { return m_itemStore.get(); }

    QuickRecall* Recall() { return m_recall.get(); }
    GalleryView& Gallery() { return *m_gallery; }
    CalendarView& Calendar() { return *m_calendar; }
    FileTracker* Tracker() { return m_tracker.get(); }
    SettingsWiring* SettingsDialogs() { return m_settingsWiring.get(); }
    ReminderService* Reminders() { return m_reminders.get(); }
    ReminderWindow* RemindersWindow() { return m_reminderWindow.get(); }

    // Flags other parts of the program read and set (the watcher holds CopyFromWithin).
    bool fCloseForUpdate = false;

signals:
    // The window was shown and the clipboard watch joined.
    void readyToCapture();
    // The window closed for good (after saving); the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LoadSettingsAndStore(bool reloadStore);
    void CreateRecallAndTracking();
    // The settings dialog, its requests from the command line and the Wizard view.
    void CreateSettingsAndWizard(const VendorConfig& vendor);
    // Mail, error reports, updates and sharing.
    void CreateOnlineServices(const VendorConfig& vendor);
    // The running store, for the data check and the import.
    MaintenanceTarget RunningMaintenanceTarget();
    // What waits while store or file work lets events run: captures, requests that touch the
    // store, and the input to this window.
    WorkHold MaintenanceHold();
    // The quick menu and the sidebar follow a change of the lists they show.
    void ItemListsChanged();
    void CopyBackForRecall(int tableRow);
    void CreateScreenCapture();
    void BuildBrowser();
    void beFilterPropertiesButtonClick(int button);
    void dxNavBar1DetachClick();
    void cxGrid1DBTableView1CellDblClick(int tableRow);
    void ShowWhatWasCopied(CopyBack::Result result);
    void ConnectItemCommands();
    // Reminders: the toggle from the grid and the service that fires them.
    void CreateReminders();
    QList<int> SelectedRows() const;
    void SetFavorite(const QList<int>& rows, bool value);
    void SetGroup(const QString& group);
    void NewGroup1Click();
    void dxNavBar1DeleteClick();
    void pmItemPopup();
    void dxNavBar1SaveItemClick();
    void dxNavBar1AddTextClick();
    void btnSaveChangesClick();
    void dxNavBar1OpenEditClick();
    void OpenContent();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();

    void cbActiveClick();
    void Active1Click();
    void Exit1Click();
    void WMTrayIcon();
    void pmMainPopup();
    void cxSplitter1Moved();
    void Timer3Timer();
    void ShowLastCopied(const QString& caption, int contentType);
    void SetTrayTip();
    void HideTaskbarButtonUnlessWanted();
    bool TrayIconShown() const;
    // The first close to the tray says where the program went.
    void TellOnceThatTheTrayKeepsRunning();
    void UpdaterTimer();
    void SaveSettingsFile();
    void TranslateWindow();
    QDate Today() const;
    void ApplyLayout();

    AppFolders m_folders;
    QString m_executablePath;
    PlatformServices m_services;
    bool m_updaterMode = false;
    MainWindowUi m_ui;

    std::unique_ptr<UserKeyDataProtection> m_protection;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Translator> m_translator;
    ItemTable m_itemTable;
    std::unique_ptr<ItemStore> m_itemStore;
    TypeImageList m_typeImages;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    std::unique_ptr<ItemBrowser> m_browser;
    std::unique_ptr<CopyBack> m_copyBack;
    std::unique_ptr<ItemCommands> m_commands;
    std::unique_ptr<QuickRecall> m_recall;
    std::unique_ptr<FileTracker> m_tracker;
    std::unique_ptr<SettingsWiring> m_settingsWiring;
    std::unique_ptr<ScreenGrab> m_ownScreenGrab;
    std::unique_ptr<ScreenCapture> m_screenCapture;
    std::unique_ptr<GalleryView> m_gallery;
    std::unique_ptr<CalendarView> m_calendar;
    std::unique_ptr<ReminderCommands> m_reminderCommands;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<ReminderWindow> m_reminderWindow;
    std::unique_ptr<ErrorReporter> m_errorReporter;
    std::unique_ptr<ShareCommands> m_share;
    std::unique_ptr<UpdateCommands> m_update;
    QString m_vendorCaFile; // trusted for the vendor's and the network's servers
    FreezeWatch* m_freezeWatch = nullptr;
    // The item whose content is being edited in the preview.
    std::int32_t m_editedItemId = 0;

    bool firstTimeActivate = true;
    // The panes were sized in the shown window: they stay where the user leaves them.
    bool m_panesPlaced = false;
    bool VersionChecked = false;
    // The date of the last day check (the whole date, so a month asleep still counts).
    QDate fCurrentDay;
    std::function<QDate()> m_today;
    int UpdateRetries = 0;
    bool m_closeByCommand = false;
    bool m_formClosed = false;
    QTimer Timer2; // updater mode only
    QTimer Timer3; // hourly day change
    ScreenFitter m_screenFitter;
};
