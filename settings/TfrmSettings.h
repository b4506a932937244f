#pragma once

#include "settings/DataCheck.h"
#include "settings/DataImport.h"
#include "settings/SettingsDialogContext.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The settings dialog: eight pages chosen from a navigation list. It fills its controls from the
// settings store when it is created and writes every value back on OK; Cancel writes nothing.
// Every control carries the object name the rest of the program and the tests know it by.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    enum Page { Personalization, Clipboard, DataFolders, Translations, EmailFacebook, Application, Sources, Integrity };

    TfrmSettings(const SettingsDialogContext& context, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // Fills every control from the store (run by the constructor).
    void FormCreate();
    // Writes every value, the sound file and the autostart, saves the store and accepts; an
    // error is shown and keeps the dialog open.
    void btnOKClick();
    void btnCancelClick();

    // Read by the opener after the dialog closed.
    bool ChangedWorkingFolder = false;
    bool ChangeHotKey = false;
    // The English stored forms: date format + " " + time format.
    QString DisplayFormat() const;

    // Shows the page at that position (0 = Personalization) and selects its navigation entry.
    void ShowPage(int page);
    // Leaves only the page shown (the wizard's "More options").
    void HideNavigation();
    bool cbClipboardChecked() const;
    bool cbShellChecked() const;

    // Puts every fixed text into the current language again, then runs the translate hook.
    void Retranslate();
    std::function<void(QWidget*)> translateForm;

    // The page that the language choice is put into; empty, with a layout.
    QWidget* TranslationsPageHost() const { return m_translationsHost; }

    // The choices that open a file dialog; tests replace them. An empty text means cancelled.
    std::function<QString()> chooseFolder;
    std::function<QString()> chooseSoundFile;
    std::function<QString()> chooseApplicationFile;
    std::function<QString()> chooseCAFile;

    // Imports the items of another working folder into the running store; the opener binds it
    // to the main window's table. Without it "Import Data" asks and then does nothing.
    std::function<ImportOutcome(const QString& from, const std::function<void()>& keepResponsive,
                                const std::function<void(qint64 done, qint64 total)>& progress)>
        importData;
    // Runs the data check on the running store, writing to the log; the opener binds it too.
    // Without it "Check Data" does nothing.
    std::function<DataCheckResult(DataCheckLog& log, const std::function<void()>& keepResponsive,
                                  const std::function<void(qint64 done, qint64 total)>& progress)>
        checkData;
    // Runs long work on the attachments (the zip switch) while captures wait; the opener binds
    // it to the clipboard watcher. Without it the work simply runs.
    std::function<void(const std::function<void()>& work)> whileCapturesWait;

    // Handlers of the pages, public so that they can be driven without a mouse.
    void cbHK1Change();
    void cbHK2Change();
    void cbHK3Change();
    void cbSSLClick();
    // The Integrity page's "Check Version" (see SettingsDialogContext::checkForUpdate).
    void btnCheckVersionClick();
    // The dialog's result when it closed because the updater runs.
    static constexpr int kClosedForUpdate = -1;
    // Secure connections come from the system; the button only says what to install.
    void btnSSLClick();
    static QString TlsMissingText();
    void cbShellClick();
    void cbFilesClick();
    void cbFoldersClick();
    void cbPlaySoundClick();
    void beSoundFileChoose();
    void btnChooseCAFileClick();
    void btnPlaySoundClick();
    void beNewExtensionChange();
    void beNewExtensionAdd();
    void btnAddFolderClick();
    void btnForbiddenAppsClick();
    void btnAllExtensionsClick();
    void btnNoneExtensionsClick();
    void btnAllFoldersClick();
    void btnNoneFoldersClick();
    void cxLabel12Click();

    // The Data Folders page.
    void btnAddWorkingFolderClick();
    void btnDeleteWorkingFolderClick();
    // A right click on an entry makes it the one selected entry.
    void lbFoldersMouseDown(const QPoint& at, Qt::MouseButton button);
    // The list's hint is the entry under the pointer.
    void lbFoldersMouseMove(const QPoint& at);
    // Opens the folder menu at that point of the list; false (and no menu) without a current entry.
    bool pmFoldersPopup(const QPoint& at);
    void SetAsCurrentWorkingFolder1Click();
    void SetAsImportFromFolder1Click();
    void txtCurrentFolderPropertiesChange();
    void txtImportFromPropertiesChange();
    void btnImportDataClick();
    void btnCheckDataClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildPersonalizationPage();
    QWidget* BuildClipboardPage();
    QWidget* BuildDataFoldersPage();
    QWidget* BuildTranslationsPage();
    QWidget* BuildEmailPage();
    QWidget* BuildApplicationPage();
    QWidget* BuildSourcesPage();
    QWidget* BuildIntegrityPage();

    // Fixed texts, applied now and again by Retranslate.
    // Gives a label, button, check box or group its fixed text, now and at each Retranslate.
    void SetText(QWidget* widget, const char* english);
    QLabel* NewLabel(const char* english, QWidget* buddy = nullptr);
    QCheckBox* NewCheckBox(const char* name, const char* english);
    QSpinBox* NewSpin(const char* name, int minimum, int maximum);
    QComboBox* NewFixedList(const char* name, const std::vector<const char*>& entries);
    QPushButton* NewButton(const char* name, const char* english);
    void AddText(std::function<void()> apply);
    void ShowTokenExpiration();

    void WriteValues();
    void HotKeyRule();
    void UpdatePlayButton();
    void SetCheckListFromSetting(QListWidget* list, const QStringList& entries, const QString& ticked);

public:
    // Controls, by the names the rest of the program knows them by.
    QListWidget* dxNavBar1 = nullptr;
    QWidget* pnlNavigation = nullptr;
    QStackedWidget* pcSettings = nullptr;

    QCheckBox* cbPlaySound = nullptr;
    QWidget* pnlSoundFile = nullptr;
    QLineEdit* beSoundFile = nullptr;
    QPushButton* btnChooseSoundFile = nullptr;
    QPushButton* btnPlaySound = nullptr;
    QComboBox* cbDCOptions = nullptr;
    QSpinBox* seLimitItems = nullptr;
    QSpinBox* seLimitKB = nullptr;
    QSpinBox* seOlderThanDays = nullptr;
    QSpinBox* seFileVersions = nullptr;
    QCheckBox* cbAero = nullptr;
    QLineEdit* txtYourName = nullptr;
    QComboBox* cbLayout = nullptr;

    QCheckBox* cbText = nullptr;
    QCheckBox* cbEmails = nullptr;
    QCheckBox* cbURLs = nullptr;
    QCheckBox* cbHTML = nullptr;
    QCheckBox* cbRTF = nullptr;
    QCheckBox* cbGraphics = nullptr;
    QCheckBox* cbFiles = nullptr;
    QSpinBox* seFileSize = nullptr;
    QCheckBox* cbFolders = nullptr;
    QSpinBox* seFolderSize = nullptr;
    QSpinBox* seClippedTextSize = nullptr;
    QCheckBox* cbLoadWebPages = nullptr;
    QComboBox* cbHTMLStore = nullptr;
    QComboBox* cbGraphicsStore = nullptr;
    QSpinBox* seWarnLimit = nullptr;
    QPlainTextEdit* mApps = nullptr;
    QPushButton* btnForbiddenApps = nullptr;

    QListWidget* lbFolders = nullptr;
    QLineEdit* txtCurrentFolder = nullptr;
    QLineEdit* txtImportFrom = nullptr;
    QPushButton* btnAddWorkingFolder = nullptr;
    QPushButton* btnDeleteWorkingFolder = nullptr;
    QPushButton* btnImportData = nullptr;
    QMenu* pmFolders = nullptr;
    QAction* SetAsCurrentWorkingFolder1 = nullptr;
    QAction* SetAsImportFromFolder1 = nullptr;
    QCheckBox* cbZip = nullptr;

    QLineEdit* txtName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtServer = nullptr;
    QSpinBox* sePort = nullptr;
    QCheckBox* cbSSL = nullptr;
    QLineEdit* txtCAFile = nullptr;
    QPushButton* btnChooseCAFile = nullptr;
    QLabel* lblTokenExpiration = nullptr;
    QPushButton* btnDownloadSSL = nullptr;
    QLabel* lblSslNote = nullptr;

    QComboBox* cbHK1 = nullptr;
    QComboBox* cbHK2 = nullptr;
    QComboBox* cbHK3 = nullptr;
    QCheckBox* cbLastUsed = nullptr;
    QCheckBox* cbMostUsed = nullptr;
    QCheckBox* cbFavorites = nullptr;
    QSpinBox* seLastUsedCount = nullptr;
    QSpinBox* seMostUsedCount = nullptr;
    QCheckBox* cbStartup = nullptr;
    QCheckBox* cbShowSideBar = nullptr;
    QComboBox* cbDateFormat = nullptr;
    QComboBox* cbTimeFormat = nullptr;
    QCheckBox* cbWizard = nullptr;
    QCheckBox* cbStartMinimize = nullptr;
    QCheckBox* cbConfirmExit = nullptr;
    QCheckBox* cbMinimizeX = nullptr;
    QSpinBox* seSidebarTransparency = nullptr;
    QCheckBox* cbShowIconsInSidebar = nullptr;
    QCheckBox* cbTaskbarEntry = nullptr;
    QCheckBox* cbShowProgressPopup = nullptr;
    QCheckBox* cbConfirmDelete = nullptr;
    QPushButton* cxLabel12 = nullptr;

    QCheckBox* cbClipboard = nullptr;
    QCheckBox* cbShell = nullptr;
    QGroupBox* gbExtensions = nullptr;
    QLineEdit* beNewExtension = nullptr;
    QPushButton* btnAddExtension = nullptr;
    QListWidget* clbExtensions = nullptr;
    QPushButton* btnAllExtensions = nullptr;
    QPushButton* btnNoneExtensions = nullptr;
    QGroupBox* gbFolders = nullptr;
    QListWidget* clbFolders = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnAllFolders = nullptr;
    QPushButton* btnNoneFolders = nullptr;

    QPushButton* btnCheckVersion = nullptr;
    QLabel* lblWait = nullptr;
    QCheckBox* cbCheckVersion = nullptr;
    QPushButton* btnCheckData = nullptr;
    QPlainTextEdit* mLog = nullptr;
    QLabel* lblProblems = nullptr;

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* pbWork = nullptr;

private:
    static std::function<void()> KeepResponsive();
    // While long work runs: the actions that would start the same or conflicting work (and
    // leaving the dialog) are disabled and the bar shows how far it got; all as before after.
    class LongWork {
    public:
        explicit LongWork(TfrmSettings& dialog);
        ~LongWork();
        std::function<void(qint64 done, qint64 total)> Progress() const;

    private:
        TfrmSettings& m_dialog;
        std::vector<std::pair<QWidget*, bool>> m_disabled;
    };

    SettingsDialogContext m_context;
    QWidget* m_translationsHost = nullptr;
    bool m_currentlyZipped = false;
    bool m_centred = false;
    std::vector<std::function<void()>> m_texts;
};
