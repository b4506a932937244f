#pragma once

#include "app/MaintenanceCommands.h"
#include "common/AppFolders.h"
#include "common/BackgroundWork.h"
#include "common/VendorConfig.h"
#include "settings/SettingsDialogRunner.h"
#include "windows/WizardView.h"

#include <QObject>

#include <functional>
#include <memory>

class Connectivity;
class QPlainTextEdit;
class QPushButton;
class Dialogs;
class SettingsStore;
class SoundPlayer;

// The settings dialog, what the main window redoes after it, the changes that arrive from the
// command line, and the Wizard view, joined to the main window through the callbacks it gives.
class SettingsWiring : public QObject {
    Q_OBJECT

public:
    // What the main window does for them.
    struct MainWindow {
        QWidget* window = nullptr;
        QStackedWidget* gridArea = nullptr; // the wizard is shown in place of its first page
        std::function<AppFolders()> folders;
        // What follows the dialog; restartTracking also follows the wizard's source boxes.
        SettingsReapplyActions reapply;
        std::function<void(const QString& text)> search;
        std::function<qint64()> itemCount;
        // The running store for the data check and the import, and the hold of captures
        // around them and the zip switch; then the lists that show items follow.
        std::function<MaintenanceTarget()> maintenanceTarget;
        WorkHold hold;
        std::function<void()> afterMaintenance;
        // "Check Version": true when the program closes for an update.
        std::function<bool()> checkForUpdate;
    };
    struct Services {
        Dialogs* dialogs = nullptr;
        SoundPlayer* sound = nullptr;
        Connectivity* connectivity = nullptr; // the real one when none is given
    };

    // executablePath and appHomeArgument go into the log-on start and the desktop launcher
    // (appHomeArgument is empty for the default app home).
    SettingsWiring(SettingsStore& settings, VendorConfig vendor, Services services, QString executablePath,
                   QString appHomeArgument, MainWindow mainWindow, QObject* parent = nullptr);
    ~SettingsWiring() override;

    // The main menu's "Settings": the dialog, then what the main window redoes.
    void Settings1Click();
    // A setting changed from the command line: applied as after OK.
    void ApplyAsAfterOk();
    bool DialogOpen() const { return m_runner->OpenSettingsDialog() != nullptr; }
    // The command line's "settings": raises the open dialog, else opens one once the request
    // has been answered.
    void OpenOrRaise();
    // The dialog on its "Email/Facebook" page (the mail senders' "settings are missing"), then
    // what the main window redoes; returns when it is closed.
    void OpenEmailPage();
    // What the wizard's "Send" does with its feedback text and button.
    using FeedbackSender = std::function<void(QPlainTextEdit* feedback, QPushButton* send)>;
    void SetFeedbackSender(FeedbackSender sender) { m_sendFeedback = std::move(sender); }

    WizardView& Wizard() { return *m_wizard; }
    // The one given, or the program's own when none was.
    Connectivity* ConnectivityInUse() const { return m_connectivity; }
    SettingsDialogRunner& Runner() { return *m_runner; }

private:
    void Reapply(const SettingsDialogOutcome& outcome);
    void PrepareDialog(TfrmSettings& dialog);
    // Runs the work with captures held, then lets the lists follow.
    void WhileCapturesWait(const std::function<void()>& work);

    SettingsStore& m_settings;
    VendorConfig m_vendor;
    MainWindow m_main;
    std::unique_ptr<Connectivity> m_ownConnectivity;
    Connectivity* m_connectivity = nullptr;
    std::unique_ptr<SettingsDialogRunner> m_runner;
    std::unique_ptr<WizardView> m_wizard;
    FeedbackSender m_sendFeedback;
};
