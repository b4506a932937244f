#include "app/fMain.h"

#include "app/AppIcon.h"
#include "app/AppStartup.h"
#include "app/ExportCommand.h"
#include "app/MaintenanceCommands.h"
#include "app/SettingsWiring.h"
#include "app/UpdateCommand.h"
#include "app/Updater.h"
#include "app/WindowPlacement.h"
#include "browse/calendar/CalendarEntries.h"
#include "browse/GridTexts.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemCommands.h"
#include "browse/calendar/ReminderCommands.h"
#include "browse/calendar/ReminderService.h"
#include "browse/calendar/ReminderWindow.h"
#include "browse/ItemModel.h"
#include "browse/ItemView.h"
#include "browse/WaitCursor.h"
#include "browse/ResearchView.h"
#include "browse/GroupingModel.h"
#include "browse/preview/PreviewPane.h"
#include "capture/TextCapture.h"
#include "capture/rtf/RtfWriter.h"
#include "store/AttachmentArchives.h"
#include "capture/FileVersions.h"
#include "recall/CopyBack.h"
#include "recall/QuickRecall.h"
#include "settings/ConfigCommand.h"
#include "capture/DroppedFiles.h"
#include "capture/FileTracker.h"
#include "browse/preview/TfrmPreview.h"
#include "common/BackgroundWork.h"
#include "common/DataProtection.h"
#include "common/FileUtils.h"
#include "common/PrivateFiles.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "common/VendorConfig.h"
#include "app/ErrorReports.h"
#include "windows/VendorMail.h"
#include "browse/preview/ShareCommands.h"
#include "browse/preview/TfrmEmail.h"
#include "app/UpdateCommands.h"
#include "online/TlsCheck.h"
#include "store/RetentionLimits.h"
#include "platform/Clipboard.h"
#include "platform/DesktopOpener.h"
#include "platform/DesktopQueries.h"
#include "platform/Dialogs.h"
#include "platform/TrayIcon.h"
#include "platform/WindowHints.h"
#include "platform/x11/X11ScreenGrab.h"
#include "windows/ScreenCapture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QToolBox>
#include <QStackedWidget>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int kHourMs = 3'600'000;
constexpr int kUpdateTimerMs = 500;
// How long the updater's message stays before the updater ends.
constexpr int kUpdaterMessageMs = 4000;
// A window that has not answered for this long is reported as frozen.
constexpr int kFreezeMs = 600000;
constexpr qsizetype kTrayTipLength = 127;

} // namespace

TfrmMain::TfrmMain(const QString& appHome, const QString& executablePath,
                   const PlatformServices& services, QWidget* parent)
    : QMainWindow(parent)
    , m_folders(AppFolders::ForHome(appHome))
    , m_executablePath(executablePath)
    , m_services(services)
    , m_updaterMode(IsUpdaterExecutable(executablePath))
    , m_settings(std::make_unique<SettingsStore>())
{
    setWindowTitle(QStringLiteral("Tuck.in"));
    setObjectName(QStringLiteral("frmMain"));
    SetMessageSink(this);
    // Dialogs and detached previews are kept on the screen they open on.
    qApp->installEventFilter(&m_screenFitter);
    m_translator = std::make_unique<Translator>(*m_settings, [this] { return m_folders.dataFolder; });
    SetTranslator(m_translator.get());
    m_settings->SetDataFolderSource([this] { return m_folders.dataFolder; });
    m_ui.Build(this);
    SetTrayMenuPictures(m_ui);
    BuildBrowser();

    connect(m_ui.cbActive, &QCheckBox::clicked, this, &TfrmMain::cbActiveClick);
    connect(m_ui.btnApplicationMenu, &QPushButton::clicked, this, [this] {
        m_ui.pmMain->popup(m_ui.btnApplicationMenu->mapToGlobal(QPoint(0, m_ui.btnApplicationMenu->height())));
    });
    connect(m_ui.Active1, &QAction::triggered, this, &TfrmMain::Active1Click);
    connect(m_ui.ShowTuckInWindow1, &QAction::triggered, this, &TfrmMain::ShowTuckInWindow1Click);
    connect(m_ui.Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);
    connect(m_ui.pmMain, &QMenu::aboutToShow, this, &TfrmMain::pmMainPopup);
    connect(m_ui.cxSplitter1, &QSplitter::splitterMoved, this, &TfrmMain::cxSplitter1Moved);
    connect(&Timer3, &QTimer::timeout, this, &TfrmMain::Timer3Timer);
    Timer3.setObjectName(QStringLiteral("Timer3"));
    Timer3.setParent(this);
    connect(&Timer2, &QTimer::timeout, this, &TfrmMain::UpdaterTimer);
    if (m_services.tray)
        connect(m_services.tray, &TrayIcon::leftClicked, this, &TfrmMain::WMTrayIcon);
}

TfrmMain::~TfrmMain()
{
    if (!m_formClosed && !m_updaterMode && m_services.tray)
        m_services.tray->Hide();
    if (CurrentMessageSink() == this)
        SetMessageSink(nullptr);
    if (CurrentTranslator() == m_translator.get())
        SetTranslator(nullptr);
}

bool TfrmMain::FormCreate()
{
    firstTimeActivate = true;
    fCurrentDay = Today();
    m_browser->fCurrentSelectedRow = -1;
    fCloseForUpdate = false;
    // Files and folders dropped on the window are stored, tracking or not.
    setAcceptDrops(!m_updaterMode);

    if (m_updaterMode) {
        // The updater only replaces the executable; its timer does the work. Its window offers
        // nothing to click, and nothing of it reaches the settings file it never read.
        centralWidget()->setEnabled(false);
        for (QAction* action : findChildren<QAction*>())
            action->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Timer2.start(kUpdateTimerMs);
        return true;
    }

    QStringList warnings;
    const VendorConfig vendor = ApplyVendorConfig(m_folders.appHome, &warnings);
    const QUrl site(vendor.Text(VendorKeys::Site));
    const QUrl faq(vendor.Text(VendorKeys::Faq));
    connect(m_ui.Site1, &QAction::triggered, this, [site] { QDesktopServices::openUrl(site); });
    connect(m_ui.FAQ1, &QAction::triggered, this, [faq] { QDesktopServices::openUrl(faq); });

    if (QString error; !CreateAppFolders(m_folders, &error)) {
        ShowMessage(Translate(QStringLiteral("Error creating data folders")) + QLatin1Char('\n') + error);
        return false;
    }
    RemoveScratchFiles(m_folders);
    VersionChecked = false;
    // Leftovers of an update are looked for beside the executable, never in the folder the
    // program happened to be started from.
    RemoveUpdateLeftovers(QFileInfo(m_executablePath).absolutePath());
    // The table view's designed layout (for "Default Layout") was kept when the browser was built.

    m_protection = std::make_unique<UserKeyDataProtection>(UserDataFolder() + QStringLiteral("user.key"));
    m_settings->SetDataProtection(m_protection.get());
    m_itemStore = std::make_unique<ItemStore>(m_itemTable, m_folders.dataFolder);
    // Captures must never wait for the disk: the store file is written in the background.
    m_itemStore->SetBackgroundSaving(true);
    // Nothing may go into the table that a conversion is about to replace.
    m_itemStore->SetWorkHold(MaintenanceHold());
    LoadSettingsAndStore(true);
    // What an earlier version left readable by others is closed now; new files are private anyway.
    if (!MakeAppHomePrivate(m_folders))
        std::fprintf(stderr, "tuckin: some files below %s could not be made private\n",
                     m_folders.appHome.toLocal8Bit().constData());
    // The app home and the working folder stay as the user made them; one notice when others can get in.
    if (const QString notice = OpenFoldersNotice(m_folders); !notice.isEmpty())
        warnings << notice;
    for (const QString& warning : warnings)
        ShowMessage(warning);

    // The initial view (ActiveLevel) is opened below, once captures and commands are wired.
    QString error;
    if (!ClearFolder(m_folders.tempFolder, false, &error))
        ShowMessage(error);
    // Items past their age limit go once, at start-up.
    if (PurgeOldItems(m_itemTable, *m_itemStore, *m_settings, m_folders, &error) >= 0 && !error.isEmpty())
        ShowMessage(error);
    // Aero: a glass frame has no counterpart on X11; the setting is kept as it is.
    ApplyLayout();

    const bool active = m_settings->Bool(SettingKeys::VellumkeepActive);
    m_ui.cbActive->setChecked(active);
    m_ui.Active1->setChecked(active);

    if (m_services.tray) {
        m_services.tray->SetMenu(m_ui.pmMain);
        SetTrayTip();
        // Asked for even without a notification area: the icon appears when one does (a program
        // started with the session often runs before the panel).
        m_services.tray->Show();
    }

    ClipboardWatcher::Services watcherServices;
    watcherServices.clipboard = m_services.clipboard;
    watcherServices.desktop = m_services.desktop;
    watcherServices.dialogs = m_services.dialogs;
    watcherServices.sound = m_services.sound;
    watcherServices.icons = m_services.icons;
    m_watcher = std::make_unique<ClipboardWatcher>(m_itemTable, *m_settings, m_folders, m_typeImages, watcherServices,
                                                   QFileInfo(m_executablePath).fileName(),
                                                   vendor.Text(VendorKeys::Faq));
    m_watcher->SetActivitySwitch([this] { return IsActive(); });
    // Room for every new item is made before it is appended; a stored copy that cannot be
    // deleted fails the capture, which is tried again and then reported.
    m_watcher->Capture().SetBeforeAppend([this] {
        QString limitError;
        if (!ApplyStoreLimits(m_itemTable, *m_settings, m_folders, &limitError))
            throw CaptureError(limitError);
    });
    // A capture that asks for a refresh shows the focused record anew.
    m_watcher->Capture().SetAfterRefresh([this] { m_browser->ShowFocusedItem(); });
    m_watcher->Files().SetBringToFront([this] {
        showNormal();
        raise();
        activateWindow();
    });
    // A copied picture shows at once, while it is stored.
    connect(m_watcher.get(), &ClipboardWatcher::pictureCopied, this, [this](const QImage& picture) {
        m_browser->ShowCopiedPicture(picture);
    });
    connect(m_watcher.get(), &ClipboardWatcher::lastCopiedChanged, this, &TfrmMain::ShowLastCopied);
    connect(m_watcher.get(), &ClipboardWatcher::lastCopiedCleared, m_ui.lvLastCopied, &QListWidget::clear);
    connect(m_watcher.get(), &ClipboardWatcher::captureFinished, this, [this] {
        m_browser->FocusAfterCapture();
        ItemListsChanged();
    });
    connect(m_watcher.get(), &ClipboardWatcher::fileListProgress, this, [this](int done, int total) {
        if (total > 1)
            m_ui.lblStatus->setText(Translate(QStringLiteral("Copied files and folders: %1 of %2 done")).arg(done).arg(total));
    });
    m_commands = std::make_unique<ItemCommands>(m_itemTable, m_itemStore.get(), *m_settings, m_folders,
                                                m_services.dialogs);
    ConnectItemCommands();
    CreateReminders();
    CopyBack::Services copyServices;
    copyServices.clipboard = m_services.clipboard;
    copyServices.dialogs = m_services.dialogs;
    copyServices.desktop = m_services.desktop;
    m_copyBack = std::make_unique<CopyBack>(m_itemTable, *m_settings, m_folders, copyServices,
                                            m_watcher->CopyFromWithin, [this] { m_watcher->TouchCurrentItem(true); });
    CreateScreenCapture();
    m_browser->ShowStartView();
    m_watcher->Join();
    UpdateRetries = 0;
    TranslateWindow();
    CreateRecallAndTracking();
    CreateSettingsAndWizard(vendor);
    CreateOnlineServices(vendor);
    Timer3.start(kHourMs);
    return true;
}

void TfrmMain::LoadSettingsAndStore(bool reloadStore)
{
    WaitCursor wait;
    m_settings->SetFromFileLines(LoadSettingsText(m_folders.dataFolder + QLatin1String(kSettingsFileName)));
    const QString redirected = RedirectedWorkingFolder(m_folders);
    if (!redirected.isEmpty()) {
        // Every folder below the data folder follows it, created when missing.
        m_folders.SetWorkingFolder(redirected);
        CreateAppFolders(m_folders);
        m_settings->SetFromFileLines(LoadSettingsText(m_folders.dataFolder + QLatin1String(kSettingsFileName)));
        reloadStore = true;
    }
    if (reloadStore && m_itemStore) {
        m_itemStore->SetDataFolder(m_folders.dataFolder);
        const StoreLoadResult opened = m_itemStore->Open();
        if (opened.recoveredRows > 0) {
            const QString note = Translate(QStringLiteral("%1 items that could not be saved at the last exit are back"))
                                     .arg(opened.recoveredRows);
            std::fprintf(stderr, "tuckin: %s\n", note.toLocal8Bit().constData());
            m_ui.lblStatus->setText(note);
        }
        LoadTypeImages(m_typeImages, m_folders.dataFolder + QLatin1String(kIconsFileName));
        {
            StoreBatch batch(*m_itemStore);
            RestoreLostTypeImages(m_itemTable, m_typeImages, m_folders.workingFolder, m_services.icons);
        }
        m_browser->RestoreLayoutFromFile();
        m_browser->ApplySettings();
        // The sidebar is rebuilt here when it arrives.
    }
}

void TfrmMain::BuildBrowser()
{
    BrowserActions actions;
    // Entries of "Actions" join the list as their commands arrive.
    actions.copyClipboard = m_ui.dxNavBar1CopyClipboard;
    actions.deleteSelected = m_ui.dxNavBar1Delete;
    actions.saveAs = m_ui.dxNavBar1SaveAs;
    actions.openEdit = m_ui.dxNavBar1OpenEdit;
    actions.actionsGroup = {m_ui.dxNavBar1AddText, m_ui.dxNavBar1AddImage};
    actions.detach = m_ui.dxNavBar1Detach;
    actions.saveLayout = m_ui.dxNavBar1SaveLayout;
    actions.defaultLayout = m_ui.dxNavBar1DefaultLayout;
    actions.exportExcel = m_ui.dxNavBar1ExportExcel;
    m_browser = std::make_unique<ItemBrowser>(m_itemTable, m_typeImages, *m_settings, m_folders, m_services.dialogs,
                                              actions, m_ui.cxGrid1, m_ui.pnlPreview);
    m_browser->SetWorkHold(MaintenanceHold());
    connect(m_browser.get(), &ItemBrowser::statusMessage, m_ui.lblStatus, &QLabel::setText);
    connect(m_browser.get(), &ItemBrowser::linkActivated, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });

    m_ui.dxNavBar1Default->setEnabled(true);
    m_ui.dxNavBar1Research->setEnabled(true);
    connect(m_ui.dxNavBar1Default, &QAction::triggered, this, [this] { m_browser->dxNavBar1DefaultClick(true); });
    connect(m_ui.dxNavBar1Research, &QAction::triggered, this, [this] { m_browser->dxNavBar1ResearchClick(true); });
    connect(m_ui.dxNavBar1SaveLayout, &QAction::triggered, m_browser.get(), &ItemBrowser::dxNavBar1SaveLayoutClick);
    connect(m_ui.dxNavBar1DefaultLayout, &QAction::triggered, m_browser.get(),
            &ItemBrowser::dxNavBar1DefaultLayoutClick);
    connect(m_ui.dxNavBar1ExportExcel, &QAction::triggered, m_browser.get(), &ItemBrowser::dxNavBar1ExporToExcelClick);
    for (QAction* other : {m_ui.dxNavBar1Logbook, m_ui.dxNavBar1Wizard})
        connect(other, &QAction::triggered, m_browser.get(), &ItemBrowser::GridViewReplaced);

    // The gallery stands in place of grid and preview until another view is chosen or the preview
    // is emptied.
    m_gallery = std::make_unique<GalleryView>([this] { return m_folders.workingFolder; }, m_ui.pnlWorkArea);
    m_ui.dxNavBar1Images->setEnabled(true);
    connect(m_ui.dxNavBar1Images, &QAction::triggered, m_gallery.get(), &GalleryView::Show);
    for (QAction* view : {m_ui.dxNavBar1Default, m_ui.dxNavBar1Research, m_ui.dxNavBar1Logbook, m_ui.dxNavBar1Wizard})
        connect(view, &QAction::triggered, m_gallery.get(), &GalleryView::Free);
    connect(m_browser.get(), &ItemBrowser::previewCleared, m_gallery.get(), &GalleryView::Free);

    // The Logbook: a day of entries over the grid; its commands act on the entry's own item.
    TfrmCalendar::Callbacks calendarCallbacks;
    calendarCallbacks.copyItem = [this](std::int32_t id) {
        const int row = m_itemTable.RowOfId(id);
        if (row >= 0)
            dxNavBar1CopyClipboardClick(row, false);
    };
    calendarCallbacks.deleteItems = [this](const QList<std::int32_t>& ids) {
        QList<int> rows;
        for (const std::int32_t id : ids) {
            if (const int row = m_itemTable.RowOfId(id); row >= 0)
                rows << row;
        }
        if (rows.isEmpty() || !m_commands)
            return;
        try {
            if (m_commands->DeleteSelected(rows).deleted > 0)
                ItemListsChanged();
        } catch (const std::exception& error) {
            ShowMessage(QString::fromStdString(error.what()));
        }
    };
    calendarCallbacks.openItem = [this](std::int32_t id) {
        const int row = m_itemTable.RowOfId(id);
        if (row < 0 || !m_services.opener)
            return;
        const ClipboardItem item = m_itemTable.Row(row);
        OpenCalendarItem(item, m_browser->Preview().FileForOpening(item), *m_services.opener);
    };
    calendarCallbacks.showItem = [this](std::int32_t id) { m_browser->FocusTableRow(m_itemTable.RowOfId(id)); };
    calendarCallbacks.selectionChanged = [this](bool any) {
        m_ui.dxNavBar1CopyClipboard->setEnabled(any);
        m_ui.dxNavBar1Delete->setEnabled(any);
    };
    m_calendar = std::make_unique<CalendarView>(m_itemTable, &m_typeImages, m_ui.pnlGridArea, std::move(calendarCallbacks));
    m_ui.dxNavBar1Logbook->setEnabled(true);
    connect(m_ui.dxNavBar1Logbook, &QAction::triggered, m_calendar.get(), &CalendarView::Show);
    for (QAction* view : {m_ui.dxNavBar1Default, m_ui.dxNavBar1Research, m_ui.dxNavBar1Images, m_ui.dxNavBar1Wizard})
        connect(view, &QAction::triggered, m_calendar.get(), &CalendarView::Free);
    connect(m_ui.dxNavBar1Detach, &QAction::triggered, this, &TfrmMain::dxNavBar1DetachClick);
    connect(m_ui.dxNavBar1CopyClipboard, &QAction::triggered, this, [this] { dxNavBar1CopyClipboardClick(-1, false); });
    connect(m_browser.get(), &ItemBrowser::recordDoubleClicked, this, &TfrmMain::cxGrid1DBTableView1CellDblClick);
    connect(m_browser.get(), &ItemBrowser::copyPressed, this,
            [this](int tableRow) { dxNavBar1CopyClipboardClick(tableRow, false); });

    m_ui.beFilter->setEnabled(true);
    m_ui.btnSearch->setEnabled(true);
    m_ui.btnClear->setEnabled(true);
    m_ui.btnSearch->setDefault(true);
    connect(m_ui.btnSearch, &QPushButton::clicked, this, [this] { beFilterPropertiesButtonClick(0); });
    connect(m_ui.btnClear, &QPushButton::clicked, this, [this] { beFilterPropertiesButtonClick(1); });
    connect(m_ui.beFilter, &QLineEdit::returnPressed, this, [this] { beFilterPropertiesButtonClick(0); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_ui.beFilter);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, [this] { beFilterPropertiesButtonClick(1); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        // The "Search" group opens when another one is open.
        const int searchPage = m_ui.dxNavBar1->indexOf(m_ui.beFilter->parentWidget());
        if (searchPage >= 0)
            m_ui.dxNavBar1->setCurrentIndex(searchPage);
        m_ui.beFilter->setFocus(Qt::ShortcutFocusReason);
        m_ui.beFilter->selectAll();
    });
}

void TfrmMain::beFilterPropertiesButtonClick(int button)
{
    const QString text = m_ui.beFilter->text();
    // A blank search clears, and so empties the box.
    if (button != 0 || text.trimmed().isEmpty())
        m_ui.beFilter->clear();
    m_browser->beFilterPropertiesButtonClick(button, text);
}

void TfrmMain::dxNavBar1CopyClipboardClick(int tableRow, bool recall)
{
    if (!m_copyBack)
        return;
    ItemView& view = m_browser->ShownView();
    if (tableRow < 0) {
        // The focused record; a group row has nothing to copy.
        if (view.FocusedIsGroupRow())
            return;
        tableRow = view.FocusedTableRow();
    }
    if (tableRow < 0 || tableRow >= m_itemTable.RowCount())
        return;
    m_browser->ShowFocusedItem();
    try {
        ShowWhatWasCopied(m_copyBack->dxNavBar1CopyClipboardClick(tableRow, recall));
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
    }
}

void TfrmMain::ShowWhatWasCopied(CopyBack::Result result)
{
    // A text or link item's preview shows the text that went out (a link's or a folder's path
    // rather than its page or tree).
    if (result == CopyBack::Result::Copied && !m_copyBack->CopiedText().isNull())
        m_browser->Preview().ShowCopiedText(m_copyBack->CopiedText());
}

void TfrmMain::CopyBackForRecall(int tableRow)
{
    if (!m_copyBack)
        throw std::runtime_error(Translate(QStringLiteral("The clipboard is not watched")).toStdString());
    const CopyBack::Result result = m_copyBack->dxNavBar1CopyClipboardClick(tableRow, true);
    ShowWhatWasCopied(result);
    // Nothing new on the clipboard: pasting now would paste something else.
    if (result == CopyBack::Result::Missing)
        throw std::runtime_error(
            Translate(QStringLiteral("The stored copy of this item is missing; the clipboard is unchanged")).toStdString());
    if (result == CopyBack::Result::Cancelled)
        throw std::runtime_error(std::string());
}

void TfrmMain::CreateScreenCapture()
{
    if (!m_services.screenGrab) {
        m_ownScreenGrab = std::make_unique<X11ScreenGrab>();
        m_services.screenGrab = m_ownScreenGrab.get();
    }
    ScreenCapture::Callbacks callbacks;
    callbacks.addPictureItem = [this](const QImage& picture) { return m_watcher->Pictures().AddPictureItem(picture); };
    // The command's own copy: the current item goes, whatever row the grid has focused.
    callbacks.copyCurrentItem = [this] {
        ShowWhatWasCopied(m_copyBack->dxNavBar1CopyClipboardClick(m_itemTable.CurrentRow(), false));
    };
    callbacks.showFocusedItem = [this] {
        ItemListsChanged();
        if (!m_browser->FocusTableRow(m_itemTable.CurrentRow()))
            m_browser->ShowFocusedItem();
    };
    callbacks.reportError = [this](const QString& message) { ShowMessage(message); };
    m_screenCapture = std::make_unique<ScreenCapture>(*m_services.screenGrab, std::move(callbacks));
    connect(m_ui.dxNavBar1AddImage, &QAction::triggered, this, [this] { m_screenCapture->dxNavBar1AddImageClick(); });
}

void TfrmMain::ItemListsChanged()
{
    if (m_recall)
        m_recall->ListsChanged();
}

void TfrmMain::CreateRecallAndTracking()
{
    QuickRecall::Services services;
    services.hotKey = m_services.hotKey;
    services.keys = m_services.keys;
    services.windowHints = m_services.windowHints;
    QuickRecall::Callbacks callbacks;
    callbacks.clearSearch = [this] { beFilterPropertiesButtonClick(1); };
    callbacks.copyBack = [this](int row) { CopyBackForRecall(row); };
    callbacks.showFocusedItem = [this] { m_browser->ShowFocusedItem(); };
    callbacks.prepareRecall = [this] {
        beFilterPropertiesButtonClick(1);
        ItemView& view = m_browser->ShownView();
        view.Deselect(view.SelectedTableRows());
    };
    callbacks.focusRow = [this](int row) { m_browser->FocusTableRow(row); };
    callbacks.openItem = [this](int row) {
        if (m_browser->ShownView().FocusedTableRow() == row || m_browser->FocusTableRow(row))
            OpenContent();
    };
    callbacks.createPreview = [this](const ClipboardItem& item, int) -> QWidget* {
        try {
            return new TfrmPreview(item, m_browser->Preview(), m_folders, *m_settings, &m_typeImages,
                                   m_services.dialogs, TfrmPreview::Content::OwnItem);
        } catch (const std::exception& error) {
            ShowMessage(QString::fromStdString(error.what()));
            return nullptr;
        }
    };
    callbacks.reportError = [this](const QString& message) {
        if (!message.isEmpty())
            ShowMessage(message);
    };
    m_recall = std::make_unique<QuickRecall>(m_itemTable, *m_settings, &m_typeImages, services, std::move(callbacks));
    connect(m_ui.Showsidebar1, &QAction::triggered, m_recall.get(), &QuickRecall::Showsidebar1Click);
    m_recall->RegisterQuickMenuHotKey();
    m_recall->ShowSidebarIfWanted();

    if (!m_services.fileWatcher)
        return;
    m_tracker = std::make_unique<FileTracker>(*m_watcher, *m_settings, m_folders, *m_services.fileWatcher);
    m_tracker->SetActivitySwitch([this] { return IsActive(); });
    connect(m_tracker.get(), &FileTracker::fileStored, this, [this] {
        m_browser->FocusAfterCapture();
        ItemListsChanged();
    });
    connect(m_tracker.get(), &FileTracker::captureFailed, this, &TfrmMain::ShowMessage);
    // A lost change or a folder left unwatched goes to the status line, not to a message box:
    // it can come at any moment while the user works elsewhere.
    connect(m_tracker.get(), &FileTracker::notice, this, [this](const QString& message) {
        m_ui.lblStatus->setText(message);
        std::fprintf(stderr, "tuckin: %s\n", message.toLocal8Bit().constData());
    });
    m_tracker->ApplySettings();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_watcher && event->mimeData() && !DroppedFiles::LocalPaths(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_watcher && event->mimeData() && !DroppedFiles::LocalPaths(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    if (!m_watcher || !event->mimeData())
        return;
    const QStringList paths = DroppedFiles::LocalPaths(*event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    const DroppedFiles::Result result = DroppedFiles::Capture(*m_watcher, paths);
    if (result.stored > 0) {
        m_browser->FocusAfterCapture();
        ItemListsChanged();
    }
    if (!result.error.isEmpty())
        ShowMessage(result.error);
    if (!result.notice.isEmpty())
        ShowMessage(result.notice);
}

void TfrmMain::ConnectItemCommands()
{
    connect(m_ui.dxNavBar1Delete, &QAction::triggered, this, &TfrmMain::dxNavBar1DeleteClick);
    connect(m_ui.DeleteSelected1, &QAction::triggered, this, &TfrmMain::dxNavBar1DeleteClick);
    connect(m_browser.get(), &ItemBrowser::deleteRequested, this, &TfrmMain::dxNavBar1DeleteClick);
    connect(m_ui.dxNavBar1SaveAs, &QAction::triggered, this, &TfrmMain::dxNavBar1SaveItemClick);
    connect(m_ui.dxNavBar1AddText, &QAction::triggered, this, &TfrmMain::dxNavBar1AddTextClick);
    connect(m_ui.dxNavBar1OpenEdit, &QAction::triggered, this, &TfrmMain::dxNavBar1OpenEditClick);
    connect(m_ui.OpenEditcontent1, &QAction::triggered, this, &TfrmMain::dxNavBar1OpenEditClick);
    connect(&m_browser->Preview(), &PreviewPane::saveChangesClicked, this, &TfrmMain::btnSaveChangesClick);
    connect(&m_browser->Preview(), &PreviewPane::openFileWanted, this,
            [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    connect(m_ui.Copytoclipboard1, &QAction::triggered, this, [this] { dxNavBar1CopyClipboardClick(-1, false); });
    connect(m_ui.Protect1, &QAction::triggered, this, [this] { m_commands->SetProtected(SelectedRows(), true); });
    connect(m_ui.Unprotect1, &QAction::triggered, this, [this] { m_commands->SetProtected(SelectedRows(), false); });
    connect(m_ui.Favorite1, &QAction::triggered, this, [this] { SetFavorite(SelectedRows(), true); });
    connect(m_ui.Unfavorite1, &QAction::triggered, this, [this] { SetFavorite(SelectedRows(), false); });
    connect(m_ui.NewGroup1, &QAction::triggered, this, &TfrmMain::NewGroup1Click);
    connect(m_ui.ClearGroup1, &QAction::triggered, this, [this] { SetGroup(QString()); });
    connect(m_ui.pmItem, &QMenu::aboutToShow, this, &TfrmMain::pmItemPopup);
    connect(m_browser.get(), &ItemBrowser::itemMenuWanted, this,
            [this](const QPoint& position) { m_ui.pmItem->popup(position); });
    connect(m_browser.get(), &ItemBrowser::favoriteCellClicked, this, [this](int row) {
        SetFavorite({row}, !m_itemTable.Row(row).Favorite);
    });
    // Posted, so the grid finishes handling the click first.
    connect(m_browser.get(), &ItemBrowser::protectedCellClicked, this, [this](int row) {
        const std::int32_t id = m_itemTable.Row(row).ID;
        QTimer::singleShot(0, this, [this, id] {
            const int current = m_itemTable.RowOfId(id);
            if (current >= 0)
                m_commands->SetProtected({current}, !m_itemTable.Row(current).Protected);
        });
    });
    connect(m_browser.get(), &ItemBrowser::groupEdited, this, [this](const QString& group) {
        QTimer::singleShot(0, this, [this, group] {
            m_commands->SaveGroupList(group);
            m_browser->ApplySettings();
        });
    });
}

void TfrmMain::CreateReminders()
{
    m_reminderCommands = std::make_unique<ReminderCommands>(
        m_itemTable, [this](const QDateTime& initial) { return ReminderCommands::AskWithDialog(initial, this); });
    // Posted, so the grid finishes handling the click before the dialog opens.
    connect(m_browser.get(), &ItemBrowser::reminderCellClicked, this, [this](int row) {
        const std::int32_t id = m_itemTable.Row(row).ID;
        QTimer::singleShot(0, this, [this, id] { m_reminderCommands->ToggleReminder(m_itemTable.RowOfId(id)); });
    });
    connect(m_ui.SetCancelAReminder1, &QAction::triggered, this, [this] {
        ItemView& view = m_browser->ShownView();
        const bool groupRow = view.SelectionHasGroupRow() || view.FocusedIsGroupRow();
        const QList<int> rows = view.SelectedTableRows();
        if (!ReminderCommands::CanToggle(m_browser->ShownLevel() == ItemBrowser::Level::Research,
                                         static_cast<int>(rows.size()), groupRow))
            return;
        const int focused = view.FocusedTableRow();
        const int row = focused >= 0 && focused < m_itemTable.RowCount() ? focused : rows.first();
        const std::int32_t id = m_itemTable.Row(row).ID;
        QTimer::singleShot(0, this, [this, id] { m_reminderCommands->ToggleReminder(m_itemTable.RowOfId(id)); });
    });
    m_reminders = std::make_unique<ReminderService>(m_itemTable);
    m_reminderWindow = std::make_unique<ReminderWindow>(*m_reminders, m_itemTable, this);
    // Reminders that fell due while the program was off show now.
    m_reminders->Start();
}

QList<int> TfrmMain::SelectedRows() const
{
    return m_browser->ShownView().SelectedTableRows();
}

void TfrmMain::SetFavorite(const QList<int>& rows, bool value)
{
    m_commands->SetFavorite(rows, value);
    // The quick menu and the sidebar follow favourites.
    ItemListsChanged();
}

void TfrmMain::SetGroup(const QString& group)
{
    m_commands->SetGroup(SelectedRows(), group);
    m_browser->ApplySettings();
}

void TfrmMain::NewGroup1Click()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Tuck.in"),
                                               Translate(QStringLiteral("Group name")) + QLatin1Char(':'),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok)
        SetGroup(name.trimmed());
}

void TfrmMain::dxNavBar1DeleteClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty() || !m_commands)
        return;
    try {
        const ItemCommands::DeleteResult result = m_commands->DeleteSelected(rows);
        if (result.deleted == 0) {
            // The protected records and group rows that stayed are no longer selected.
            if (result.confirmed)
                m_browser->ShownView().Deselect(result.skipped);
            return;
        }
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
    }
    m_browser->fCurrentSelectedRow = -1;
    if (m_browser->ShownView().RecordCount() > 0)
        m_browser->FocusFirstRecord();
    else
        m_browser->ClearPreview();
    ItemListsChanged();
}

void TfrmMain::dxNavBar1SaveItemClick()
{
    ItemView& view = m_browser->ShownView();
    const int row = view.FocusedIsGroupRow() ? -1 : view.FocusedTableRow();
    if (row < 0 || row >= m_itemTable.RowCount())
        return;
    const ClipboardItem item = m_itemTable.Row(row);
    QString target;
    if (IsFolderItem(item.ContentType)) {
        target = QFileDialog::getExistingDirectory(this, Translate(QStringLiteral("Save Item As...")));
    } else {
        const QString extension = SaveItemAs::DefaultExtension(item);
        target = QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Save Item As...")),
                                              SaveItemAs::SuggestedName(item),
                                              extension.isEmpty() ? QString() : QStringLiteral("*.") + extension,
                                              nullptr, QFileDialog::DontConfirmOverwrite);
    }
    if (target.isEmpty())
        return;
    try {
        if (SaveItemAs::Write(item, target, m_folders, m_settings->Bool(SettingKeys::ZipFolder), m_services.dialogs))
            m_ui.lblStatus->setText(Translate(QStringLiteral("The item was saved successfully")));
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
    }
}

void TfrmMain::dxNavBar1AddTextClick()
{
    PreviewPane& preview = m_browser->Preview();
    if (preview.Editing() != PreviewPane::EditMode::None)
        return;
    m_browser->ClearPreview();
    preview.BeginEditing(PreviewPane::EditMode::AddText);
}

void TfrmMain::btnSaveChangesClick()
{
    PreviewPane& preview = m_browser->Preview();
    const PreviewPane::EditMode mode = preview.Editing();
    if (mode == PreviewPane::EditMode::AddText) {
        preview.EndEditing();
        const QString text = preview.EditedText().trimmed();
        if (text.isEmpty()) {
            m_browser->ShowFocusedItem();
            return;
        }
        // Stored by the clipboard watcher like any copied text, so its settings decide.
        if (m_services.clipboard)
            m_services.clipboard->WriteText(text);
        return;
    }
    if (mode == PreviewPane::EditMode::OpenEdit) {
        m_ui.lblStatus->clear();
        preview.EndEditing();
        const int row = m_itemTable.RowOfId(m_editedItemId);
        if (row < 0)
            return;
        const bool richText = m_itemTable.Row(row).ContentType == ContentTypes::RichText;
        // Rich text written anew never equals the stored bytes: only a changed text is stored.
        if (richText && !preview.EditedDocument()->isModified())
            return;
        const QString edited = richText ? QString::fromLatin1(WriteRtf(*preview.EditedDocument())) : preview.EditedText();
        m_commands->SaveEditedContent(row, edited);
    }
}

void TfrmMain::dxNavBar1OpenEditClick()
{
    ItemView& view = m_browser->ShownView();
    if (view.FocusedIsGroupRow() || view.FocusedTableRow() < 0)
        return;
    OpenContent();
}

void TfrmMain::OpenContent()
{
    ItemView& view = m_browser->ShownView();
    const int row = view.FocusedTableRow();
    if (row < 0 || row >= m_itemTable.RowCount())
        return;
    PreviewPane& preview = m_browser->Preview();
    const ClipboardItem item = m_itemTable.Row(row);
    if (item.ContentType == ContentTypes::Text || item.ContentType == ContentTypes::RichText) {
        if (preview.Editing() != PreviewPane::EditMode::None)
            return;
        m_browser->ShowFocusedItem();
        m_editedItemId = item.ID;
        preview.BeginEditing(PreviewPane::EditMode::OpenEdit);
        return;
    }
    m_browser->ShowFocusedItem();
    const auto open = [this](const QUrl& url) {
        if (m_services.opener)
            m_services.opener->Open(url);
        else
            QDesktopServices::openUrl(url);
    };
    // A zipped item is unpacked where the next preview reload leaves it alone.
    QString openError;
    const QString path = preview.FileForOpening(item, &openError);
    if (!openError.isEmpty()) {
        ShowMessage(openError);
        return;
    }
    if (!path.isEmpty() && m_services.opener && IsTextFile(path) && !m_services.opener->HasOpenCommand(path)) {
        // A text file of a type nothing opens goes to the text editor.
        m_services.opener->OpenAsText(path);
    } else if (IsLink(item.Caption.toLower())) {
        open(QUrl::fromUserInput(item.Caption));
    } else if (IsEmailAddress(item.Caption)) {
        open(QUrl(QStringLiteral("mailto:") + item.Caption));
    } else if (!path.isEmpty()) {
        // The file or folder opens with the application the desktop gives its type.
        open(QUrl::fromLocalFile(path));
    }
}

void TfrmMain::pmItemPopup()
{
    ItemView& view = m_browser->ShownView();
    const QList<int> rows = view.SelectedTableRows();
    const bool groupRow = view.SelectionHasGroupRow() || view.FocusedIsGroupRow();
    m_ui.Versions1->clear();
    const int row = view.FocusedTableRow();
    const bool oneFile = rows.size() == 1 && !groupRow && row >= 0 && IsFileItem(m_itemTable.Row(row).ContentType);
    m_ui.ShareonFacebook1->setEnabled(row >= 0 && row < m_itemTable.RowCount() &&
                                      ShareCommands::CanShare(static_cast<int>(rows.size()), groupRow,
                                                              m_itemTable.Row(row), LoadSslLibraries(m_vendorCaFile)));
    if (oneFile) {
        for (const QString& version : ListVersions(m_folders.versionsFolder, m_itemTable.Row(row).Caption)) {
            const QString path = m_folders.versionsFolder + version;
            m_ui.Versions1->addAction(QString(version).replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                                      [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        }
    }
    m_ui.Versions1->setEnabled(oneFile && !m_ui.Versions1->isEmpty());
    m_ui.Copytoclipboard1->setEnabled(m_ui.dxNavBar1CopyClipboard->isEnabled());
    m_ui.DeleteSelected1->setEnabled(m_ui.dxNavBar1Delete->isEnabled());
    m_ui.OpenEditcontent1->setEnabled(m_ui.dxNavBar1OpenEdit->isEnabled());
    m_ui.SetGroupName1->setEnabled(!groupRow);
    m_ui.Protect1->setEnabled(!groupRow);
    m_ui.Unprotect1->setEnabled(!groupRow);
    m_ui.SetCancelAReminder1->setEnabled(ReminderCommands::CanToggle(
        m_browser->ShownLevel() == ItemBrowser::Level::Research, static_cast<int>(rows.size()), groupRow));

    // The group names after "New Group", "Clear Group" and the separator.
    const QList<QAction*> entries = m_ui.SetGroupName1->actions();
    for (qsizetype i = 3; i < entries.size(); ++i) {
        m_ui.SetGroupName1->removeAction(entries[i]);
        entries[i]->deleteLater();
    }
    for (const QString& name : m_commands->GroupNames()) {
        m_ui.SetGroupName1->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                                      [this, name] { SetGroup(name); });
    }
}

QString TfrmMain::HandleRequest(const QString& request)
{
    const QString command = request.section(u' ', 0, 0);
    const QString argument = request.section(u' ', 1);
    // Requests are answered while long work keeps the window painting; none may change or read
    // the rows and files under it.
    const bool touchesStore = command == QLatin1String("check") || command == QLatin1String("import")
        || command == QLatin1String("add") || command == QLatin1String("copy") || command == QLatin1String("export");
    if (touchesStore && m_maintenanceRuns > 0)
        return QStringLiteral("busy with a data check, an import or a zip switch; try again when it is done");
    // A file list being stored lets requests in between its entries; the check and the import
    // change the rows and files under it (an added text waits for it instead).
    if ((command == QLatin1String("check") || command == QLatin1String("import")) && m_watcher && m_watcher->Examining())
        return QStringLiteral("busy storing copied files; try again when it is done");
    if (command == QLatin1String("show")) {
        ShowTuckInWindow1Click();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("copy")) {
        bool ok = false;
        const int id = argument.section(u' ', 0, 0).toInt(&ok);
        const bool asFile = argument.section(u' ', 1) == QLatin1String("file");
        const int row = ok ? m_itemTable.RowOfId(id) : -1;
        if (row < 0)
            return QStringLiteral("no item has the ID %1").arg(argument);
        if (!m_copyBack)
            return QStringLiteral("the clipboard is not watched");
        try {
            // As a double click copies, but a picture as a picture (or as asked, its file).
            const CopyBack::Result result = m_copyBack->dxNavBar1CopyClipboardClick(
                row, false, asFile ? CopyBack::PictureChoice::File : CopyBack::PictureChoice::Picture);
            ShowWhatWasCopied(result);
            // The clipboard was left as it was: the command failed.
            if (result == CopyBack::Result::Missing)
                return QStringLiteral("the stored copy of item %1 is not there; the clipboard is unchanged").arg(id);
        } catch (const std::exception& error) {
            return QString::fromStdString(error.what()).simplified();
        }
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("menu")) {
        if (!m_recall)
            return QStringLiteral("the quick menu is not ready");
        m_recall->ShowQuickMenu();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("add")) {
        const QString text = QString::fromUtf8(QByteArray::fromBase64(argument.toLatin1()));
        if (!m_watcher || text.trimmed().isEmpty())
            return QStringLiteral("nothing to store");
        return m_watcher->AddCopiedText(text) ? QStringLiteral("ok") : QStringLiteral("the text was not stored");
    }
    if (command == QLatin1String("check") || command == QLatin1String("import")) {
        MaintenanceReply reply;
        {
            // Captures wait meanwhile: the work changes the rows and files under them.
            const NestedWork work(MaintenanceHold());
            const MaintenanceTarget target = RunningMaintenanceTarget();
            reply = command == QLatin1String("check")
                ? RunCheckRequest(target)
                : RunImportRequest(target, QString::fromUtf8(QByteArray::fromBase64(argument.toLatin1())));
        }
        ItemListsChanged();
        return EncodeMaintenanceReply(reply);
    }
    if (command == QLatin1String("export")) {
        const NestedWork work(MaintenanceHold());
        return EncodeMaintenanceReply(
            RunExportRequest(m_itemTable, m_folders, *m_settings, ExportRequestPath(argument), work.Stepper()));
    }
    if (command == QLatin1String("settings")) {
        if (!m_openSettings)
            return QStringLiteral("the settings dialog is not available");
        m_openSettings();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("config")) {
        const std::optional<ConfigRequest> config = DecodeConfigRequest(argument);
        if (!config)
            return QStringLiteral("unknown request");
        if (config->verb == ConfigRequest::Verb::Set && m_settingsDialogOpen && m_settingsDialogOpen())
            return QStringLiteral("the settings dialog is open; change the setting there or close it first");
        const ConfigReply reply = RunConfigRequest(*m_settings, m_folders, *config);
        if (reply.ok && config->verb == ConfigRequest::Verb::Set) {
            // The reason goes back to the command line rather than into a message box here.
            QString error;
            if (!SaveSettingsText(m_settings->ToFileLines(), m_folders.dataFolder + QLatin1String(kSettingsFileName), &error))
                return QStringLiteral("the settings could not be saved: %1").arg(error).simplified();
            if (m_applySettings)
                m_applySettings();
        }
        return EncodeConfigReply(reply);
    }
    if (command == QLatin1String("update") && argument == QLatin1String("check"))
        return EncodeMaintenanceReply(RunUpdateCheckRequest(m_folders.appHome));
    return QStringLiteral("unknown request");
}

void TfrmMain::cxGrid1DBTableView1CellDblClick(int tableRow)
{
    const qint64 option = m_settings->Integer(SettingKeys::DoubleClickOption);
    if (option == 0)
        dxNavBar1CopyClipboardClick(tableRow, false);
    else if (option == 1)
        OpenContent();
}

void TfrmMain::dxNavBar1DetachClick()
{
    const ClipboardItem* item = nullptr;
    const int row = m_browser->ShownView().FocusedTableRow();
    if (row >= 0 && row < m_itemTable.RowCount())
        item = &m_itemTable.Row(row);
    if (!item)
        return;
    auto* window = new TfrmPreview(*item, m_browser->Preview(), m_folders, *m_settings, &m_typeImages, m_services.dialogs);
    window->show();
}

void TfrmMain::ApplyLayout()
{
    const bool vertical = m_settings->Integer(SettingKeys::Layout) != 0;
    const Qt::Orientation orientation = vertical ? Qt::Vertical : Qt::Horizontal;
    if (m_panesPlaced && m_ui.cxSplitter1->orientation() == orientation)
        return;
    m_ui.cxSplitter1->setOrientation(orientation);
    const int gridSize = static_cast<int>(m_settings->Integer(
        vertical ? SettingKeys::MainSplitterVertical : SettingKeys::MainSplitterHorizontal));
    const QSize total = m_ui.cxSplitter1->size();
    // The handle takes its share; the grid gets the stored size itself.
    const int extent = (vertical ? total.height() : total.width()) - m_ui.cxSplitter1->handleWidth();
    m_ui.cxSplitter1->setSizes({gridSize, std::max(1, extent - gridSize)});
    m_panesPlaced = m_ui.cxSplitter1->isVisible();
    // The left strip has a fixed most width; the splitter would otherwise leave a gap beside it.
    const int left = m_ui.pnlLeft->maximumWidth();
    m_ui.cxSplitter2->setSizes({left, std::max(1, m_ui.cxSplitter2->width() - left)});
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (firstTimeActivate) {
        firstTimeActivate = false;
        FormActivate();
    }
}

void TfrmMain::FormActivate()
{
    const QRect available = AvailableAreaForStoredPlace(*m_settings, this);
    const WindowPlacement placement = RestoreWindowPosition(*m_settings, available, FrameAround(this));
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setGeometry(placement.geometry);
    // The splitter can be sized once the window has its size.
    QTimer::singleShot(0, this, &TfrmMain::ApplyLayout);

    if (!m_updaterMode && m_settings->Bool(SettingKeys::StartMinimize))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
    HideTaskbarButtonUnlessWanted();
    // Once the window is shown: the check may ask a question or close the window.
    if (!m_updaterMode && !VersionChecked) {
        QTimer::singleShot(0, this, [this] {
            if (VersionChecked)
                return;
            VersionChecked = true;
            if (m_update)
                m_update->CheckAtStartup(m_settings->Bool(SettingKeys::CheckVersionStartup));
        });
    }
    emit readyToCapture();
}

bool TfrmMain::FormCloseQuery()
{
    if (fCloseForUpdate)
        return true;
    if (!m_updaterMode && m_settings->Bool(SettingKeys::ConfirmExit)) {
        if (!m_services.dialogs)
            return true;
        const QString question = Translate(QStringLiteral("Are you sure you want to exit")) + QLatin1Char('?');
        return m_services.dialogs->Question(this, question, Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
    }
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (m_formClosed) {
        event->accept();
        return;
    }
    const bool byCommand = m_closeByCommand || fCloseForUpdate;
    m_closeByCommand = false;
    // The window's own close box minimises to the tray when the user asked for that. Without an
    // icon in a notification area nothing would lead back to a minimised keeper, so it quits.
    if (!byCommand && !m_updaterMode && m_settings->Bool(SettingKeys::MinimizeX) && TrayIconShown()) {
        event->ignore();
        setWindowState(windowState() | Qt::WindowMinimized);
        TellOnceThatTheTrayKeepsRunning();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

void TfrmMain::FormClose()
{
    if (m_formClosed)
        return;
    m_formClosed = true;
    // What an open Group or Notes editor holds is written before the store is finished.
    if (m_browser && !m_updaterMode)
        m_browser->PostOpenEditors();
    if (m_watcher)
        m_watcher->Leave();
    if (m_services.tray)
        m_services.tray->Hide();
    if (!m_updaterMode) {
        // A window never shown (closed while starting) has no place of the user's to keep.
        if (!firstTimeActivate) {
            const bool maximized = isMaximized();
            const QRect bounds = (maximized || isMinimized()) ? normalGeometry() : geometry();
            SaveWindowPosition(*m_settings, bounds, maximized);
        }
        m_settings->Save();
    }
    Timer3.stop();
    if (Timer2.isActive()) {
        // The updater closed before its timer ran: the wait cursor goes with it.
        Timer2.stop();
        QApplication::restoreOverrideCursor();
    }
    if (m_itemStore) {
        // Every capture is on disk (or in a recovery file) before the program ends; nothing here
        // waits for the disk to come back or for a click.
        QString report;
        m_itemStore->FinishForShutdown(&report);
        if (!report.isEmpty())
            std::fprintf(stderr, "tuckin: %s\n", report.toLocal8Bit().constData());
    }
    if (m_tracker)
        m_tracker->Stop();
    if (m_recall)
        m_recall->Finish();
}

void TfrmMain::CloseWithoutQuestion()
{
    fCloseForUpdate = true;
    // A long file list being stored ends at its next entry first: closing in its middle would
    // save the store before the entry it is storing.
    if (!m_formClosed && m_watcher && m_watcher->StopForClose([this] { CloseWithoutQuestion(); }))
        return;
    if (!m_formClosed)
        close();
}

void TfrmMain::Exit1Click()
{
    m_closeByCommand = true;
    close();
}

bool TfrmMain::IsActive() const
{
    return m_ui.cbActive->isChecked();
}

void TfrmMain::cbActiveClick()
{
    m_settings->SetBool(SettingKeys::VellumkeepActive, m_ui.cbActive->isChecked());
    SaveSettingsFile();
    m_ui.Active1->setChecked(m_ui.cbActive->isChecked());
    SetTrayTip();
}

void TfrmMain::Active1Click()
{
    m_ui.cbActive->setChecked(m_ui.Active1->isChecked());
    cbActiveClick();
}

void TfrmMain::SetTrayTip()
{
    if (!m_services.tray)
        return;
    const QString state = Translate(IsActive() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    m_services.tray->SetToolTip((QStringLiteral("Tuck.in - ") + state).left(kTrayTipLength));
}

void TfrmMain::pmMainPopup()
{
    m_ui.Showsidebar1->setChecked(m_settings->Bool(SettingKeys::ShowSidebar));
}

bool TfrmMain::TrayIconShown() const
{
    return m_services.tray && m_services.tray->IsAvailable() && m_services.tray->IsShown();
}

void TfrmMain::TellOnceThatTheTrayKeepsRunning()
{
    // A window that goes away without a word looks like a program that ended.
    if (m_settings->Bool(SettingKeys::TrayNoticeShown))
        return;
    m_services.tray->ShowMessage(
        QStringLiteral("Tuck.in"),
        Translate(QStringLiteral("Tuck.in keeps running in the notification area and goes on keeping what you copy. "
                                 "Click its icon to open the window again; choose Exit in its menu to quit.")));
    m_settings->SetBool(SettingKeys::TrayNoticeShown, true);
    SaveSettingsFile();
}

void TfrmMain::HideTaskbarButtonUnlessWanted()
{
    if (!m_services.windowHints)
        return;
    // Without an icon in a notification area the taskbar button is the way back to the window.
    const bool show = m_updaterMode || m_settings->Bool(SettingKeys::ShowTaskbarEntry) || !TrayIconShown();
    m_services.windowHints->SetSkipTaskbar(winId(), !show);
}

void TfrmMain::ShowTuckInWindow1Click()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    HideTaskbarButtonUnlessWanted();
}

void TfrmMain::WMTrayIcon()
{
    const bool covered = m_services.desktop && m_services.desktop->IsWindowCovered(winId());
    if (!isVisible() || isMinimized() || covered)
        ShowTuckInWindow1Click();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_services.windowHints)
        return;
    if (isMinimized()) {
        // Minimising ends with the taskbar button hidden while the tray icon leads back.
        if (TrayIconShown())
            m_services.windowHints->SetSkipTaskbar(winId(), true);
    } else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) {
        // Restored by any means: the button is as the settings want it for a shown window.
        HideTaskbarButtonUnlessWanted();
    }
}

void TfrmMain::cxSplitter1Moved()
{
    const QWidget* grid = m_ui.pnlGridArea; // the grid itself is hidden while a view stands in its place
    if (m_settings->Integer(SettingKeys::Layout) != 0)
        m_settings->SetInteger(SettingKeys::MainSplitterVertical, grid->height());
    else
        m_settings->SetInteger(SettingKeys::MainSplitterHorizontal, grid->width());
    SaveSettingsFile();
}

QDate TfrmMain::Today() const
{
    return m_today ? m_today() : QDate::currentDate();
}

void TfrmMain::Timer3Timer()
{
    // Checked every hour whatever the views' own midnight timer does: timers do not count the
    // time the machine sleeps, so after a suspend across midnight that one fires late.
    const QDate today = Today();
    if (today == fCurrentDay)
        return;
    fCurrentDay = today;
    // The table view's Last Used groups (today, yesterday, ...) count from the new date.
    m_browser->Research().OnNewDay();
}

void TfrmMain::UpdaterTimer()
{
    Timer2.stop();
    // UpdateRetries counts the ticks spent waiting for the old program to end.
    QString error;
    const UpdaterStep step = RunUpdaterTick(m_executablePath, QCoreApplication::arguments(), UpdateRetries++, &error);
    if (step == UpdaterStep::Waiting) {
        Timer2.start(kUpdateTimerMs);
        return;
    }
    QApplication::restoreOverrideCursor();
    if (step == UpdaterStep::Installed) {
        CloseWithoutQuestion();
        return;
    }
    // Nothing to put in place, or it could not be: the updater says so and ends.
    const QString message = step == UpdaterStep::NothingToDo
        ? Translate(QStringLiteral("This copy of Tuck.in only installs updates, and there is none to install"))
        : Translate(QStringLiteral("The update could not be installed")) + QStringLiteral(": ") + error;
    std::fprintf(stderr, "tuckin: %s\n", message.toLocal8Bit().constData());
    if (m_services.dialogs)
        m_services.dialogs->Alert(message, kUpdaterMessageMs);
    QTimer::singleShot(kUpdaterMessageMs, this, &TfrmMain::CloseWithoutQuestion);
}

void TfrmMain::SaveSettingsFile()
{
    // The updater never read the settings; writing them would leave a file of a few keys.
    if (m_updaterMode)
        return;
    m_settings->Save();
}

MaintenanceTarget TfrmMain::RunningMaintenanceTarget()
{
    MaintenanceTarget target;
    target.table = &m_itemTable;
    target.store = m_itemStore.get();
    target.images = &m_typeImages;
    target.icons = m_services.icons;
    target.folders = m_folders;
    target.settings = m_settings.get();
    // The window paints while the work runs; what the user does waits (the caller holds).
    target.keepResponsive = [] { KeepWindowsPainting(); };
    return target;
}

WorkHold TfrmMain::MaintenanceHold()
{
    WorkHold hold;
    hold.holdCaptures = [this] {
        ++m_maintenanceRuns;
        if (m_watcher)
            m_watcher->Hold();
    };
    hold.releaseCaptures = [this] {
        if (m_watcher)
            m_watcher->Release();
        --m_maintenanceRuns;
    };
    hold.isWindowPart = [this](const QObject* receiver) {
        if (receiver->isWidgetType())
            return static_cast<const QWidget*>(receiver)->window() == this;
        return receiver->isWindowType() && receiver == windowHandle();
    };
    return hold;
}

void TfrmMain::CreateSettingsAndWizard(const VendorConfig& vendor)
{
    SettingsWiring::MainWindow main;
    main.window = this;
    main.gridArea = m_ui.pnlGridArea;
    main.folders = [this] { return m_folders; };
    SettingsReapplyActions& reapply = main.reapply;
    reapply.setDisplayFormat = [this](const QString&) { m_browser->ApplySettings(); };
    reapply.translateMainWindow = [this] {
        TranslateWindow();
        TranslateGridTexts(*m_browser);
    };
    reapply.applyTaskbarEntry = [this] { HideTaskbarButtonUnlessWanted(); };
    reapply.arrangePanes = [this] { ApplyLayout(); };
    reapply.reloadSettingsAndStore = [this] {
        LoadSettingsAndStore(false);
        m_browser->Research().CollapseGroups();
        m_browser->FocusFirstRecord();
    };
    reapply.registerHotKey = [this] { m_recall->RegisterQuickMenuHotKey(); };
    reapply.rebuildSidebar = [this] { m_recall->ShowSidebarIfWanted(); };
    reapply.restartTracking = [this] {
        if (!m_tracker)
            return;
        m_tracker->Stop();
        m_tracker->ApplySettings();
    };
    reapply.applyPreviewFont = [this] { m_browser->Preview().ApplyTextSize(); };
    main.search = [this](const QString& text) {
        m_ui.beFilter->setText(text);
        beFilterPropertiesButtonClick(0);
    };
    main.itemCount = [this] { return qint64(m_itemTable.RowCount()); };
    main.maintenanceTarget = [this] { return RunningMaintenanceTarget(); };
    main.hold = MaintenanceHold();
    main.afterMaintenance = [this] { ItemListsChanged(); };
    main.checkForUpdate = [this] { return m_update && m_update->CheckFromSettingsDialog(); };
    SettingsWiring::Services services;
    services.dialogs = m_services.dialogs;
    services.sound = m_services.sound;
    services.connectivity = m_services.connectivity;
    // The log-on start and the launcher open this app home; the default one needs no --home.
    const QString homeArgument = m_folders.appHome == UserDataFolder() ? QString() : m_folders.appHome;
    m_settingsWiring = std::make_unique<SettingsWiring>(*m_settings, vendor, services, m_executablePath, homeArgument,
                                                        std::move(main));
    m_ui.Settings1->setEnabled(true);
    connect(m_ui.Settings1, &QAction::triggered, m_settingsWiring.get(), &SettingsWiring::Settings1Click);
    m_applySettings = [this] { m_settingsWiring->ApplyAsAfterOk(); };
    m_settingsDialogOpen = [this] { return m_settingsWiring->DialogOpen(); };
    m_openSettings = [this] { m_settingsWiring->OpenOrRaise(); };

    WizardView& wizard = m_settingsWiring->Wizard();
    m_ui.dxNavBar1Wizard->setEnabled(true);
    connect(m_ui.dxNavBar1Wizard, &QAction::triggered, &wizard, &WizardView::Show);
    for (QAction* view : {m_ui.dxNavBar1Default, m_ui.dxNavBar1Research, m_ui.dxNavBar1Images, m_ui.dxNavBar1Logbook})
        connect(view, &QAction::triggered, &wizard, &WizardView::Free);
    if (m_settings->Bool(SettingKeys::StartWizard))
        wizard.Show();
}

void TfrmMain::CreateOnlineServices(const VendorConfig& vendor)
{
    const QString support = vendor.Text(VendorKeys::Support);
    ErrorReportContext reports;
    reports.settings = m_settings.get();
    reports.saveSettings = [this] { SaveSettingsFile(); };
    reports.dialogs = m_services.dialogs;
    reports.account.server = vendor.Text(VendorKeys::ReportServer);
    reports.account.port = int(vendor.Integer(VendorKeys::ReportPort));
    reports.account.implicitTls = vendor.Integer(VendorKeys::ReportImplicitTls) != 0;
    reports.account.user = vendor.Text(VendorKeys::ReportUser);
    reports.account.password = vendor.Text(VendorKeys::ReportPass);
    reports.account.caFile = vendor.Text(VendorKeys::CAFile);
    reports.supportAddress = support;
    reports.pendingReportPath = QDir(m_folders.appHome).filePath(QLatin1String(kPendingReportName));
    m_errorReporter = std::make_unique<ErrorReporter>(std::move(reports));
    m_freezeWatch = new FreezeWatch(QDir(m_folders.appHome).filePath(QLatin1String(kPendingReportName)), kFreezeMs, this);
    connect(m_freezeWatch, &FreezeWatch::recovered, this, [this] { m_errorReporter->OfferPendingReport(); });
    // What the previous run left (a fatal signal, a freeze) is offered once the window is up.
    QTimer::singleShot(0, this, [this] { m_errorReporter->OfferPendingReport(); });

    VendorMailContext mail;
    mail.settings = m_settings.get();
    mail.dialogs = m_services.dialogs;
    mail.owner = this;
    mail.supportAddress = support;
    mail.status = [this](const QString& text) { m_ui.lblStatus->setText(text); };
    mail.openEmailSettings = [this] { m_settingsWiring->OpenEmailPage(); };
    mail.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    mail.copyText = [this](const QString& text) {
        if (m_services.clipboard)
            m_services.clipboard->WriteText(text);
    };
    m_ui.C1->setEnabled(true);
    connect(m_ui.C1, &QAction::triggered, this, [mail] { ContactVendor(mail); });
    m_settingsWiring->SetFeedbackSender([mail](QPlainTextEdit* feedback, QPushButton* send) {
        SendFeedback(mail, feedback, send);
    });

    UpdateCommands::Setup update;
    update.connectivity = m_settingsWiring->ConnectivityInUse();
    update.dialogs = m_services.dialogs;
    update.owner = this;
    update.source = UpdateSourceOf(vendor);
    update.executablePath = m_executablePath;
    update.appHome = m_folders.appHome;
    update.setStatus = [this](const QString& text) { m_ui.lblStatus->setText(text); };
    update.closeForUpdate = [this] { CloseWithoutQuestion(); };
    update.restoreWindow = [this] {
        if (isMinimized())
            showNormal();
    };
    m_update = std::make_unique<UpdateCommands>(std::move(update));
    m_ui.Update1->setEnabled(true);
    connect(m_ui.Update1, &QAction::triggered, this, [this] { m_update->Update1Click(); });

    EmailComposerContext composer;
    composer.showStatus = [this](const QString& text) { m_ui.lblStatus->setText(text); };
    composer.showMessage = [this](const QString& text) { m_services.dialogs->Information(this, text); };
    composer.openEmailSettings = [this] { m_settingsWiring->OpenEmailPage(); };
    composer.tlsAvailable = [](const QString& caFile) { return LoadSslLibraries(caFile); };
    m_browser->Preview().SetEmailContext(std::move(composer));

    m_vendorCaFile = vendor.Text(VendorKeys::CAFile);
    ShareHooks share;
    share.startSignIn = [this](const QUrl& address) {
        m_browser->Preview().StartSignIn(address, [this](const QUrl& url) { m_share->SignInAddressReached(url); });
    };
    share.showStatus = [this](const QString& text) { m_ui.lblStatus->setText(text); };
    share.showFocusedItem = [this] { m_browser->ShowFocusedItem(); };
    m_share = std::make_unique<ShareCommands>(*m_settings, SharingConfig::From(vendor), std::move(share));
    connect(m_ui.ShareonFacebook1, &QAction::triggered, this, [this] {
        const int row = m_browser->ShownView().FocusedTableRow();
        if (row < 0 || row >= m_itemTable.RowCount())
            return;
        const ClipboardItem item = m_itemTable.Row(row);
        m_share->ShareonFacebook1Click(ShareCommands::ItemToShare(
            item, [this, item](QString* error) { return m_browser->Preview().FileForOpening(item, error); }));
    });
}

void TfrmMain::TranslateWindow()
{
    m_ui.Retranslate();
    // Column captions are asked for at each paint; the headers are told that they changed.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&m_browser->Model()),
                                      static_cast<QAbstractItemModel*>(&m_browser->Research().Grouping())}) {
        const int columns = model->columnCount();
        if (columns > 0)
            emit model->headerDataChanged(Qt::Horizontal, 0, columns - 1);
    }
}

void TfrmMain::CommitSessionData()
{
    if (m_itemStore)
        m_itemStore->WaitForSaves();
}

void TfrmMain::ShowLastCopied(const QString& caption, int contentType)
{
    m_ui.lvLastCopied->clear();
    auto* entry = new QListWidgetItem(caption, m_ui.lvLastCopied);
    const QImage picture = m_typeImages.Image(contentType);
    if (!picture.isNull())
        entry->setIcon(QIcon(QPixmap::fromImage(picture)));
}

void TfrmMain::ShowMessage(const QString& text)
{
    // Once closing has begun (often for a signal or the end of the session) nobody may be there
    // to click a message away, and the program must not wait for it.
    if (m_formClosed) {
        std::fprintf(stderr, "tuckin: %s\n", text.toLocal8Bit().constData());
        return;
    }
    if (m_services.dialogs)
        m_services.dialogs->Information(isVisible() ? this : nullptr, text);
}
