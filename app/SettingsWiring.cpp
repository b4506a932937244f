#include "app/SettingsWiring.h"

#include "common/SettingsStore.h"
#include "platform/Dialogs.h"
#include "platform/x11/NetConnectivity.h"
#include "settings/FormTranslation.h"
#include "settings/TfrmSettings.h"
#include "windows/Autostart.h"
#include "windows/DesktopShortcut.h"

#include <QTimer>

SettingsWiring::SettingsWiring(SettingsStore& settings, VendorConfig vendor, Services services,
                               QString executablePath, QString appHomeArgument, MainWindow mainWindow, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_vendor(std::move(vendor))
    , m_main(std::move(mainWindow))
{
    if (!services.connectivity) {
        m_ownConnectivity = std::make_unique<NetConnectivity>();
        services.connectivity = m_ownConnectivity.get();
    }
    m_connectivity = services.connectivity;
    SettingsDialogContext context;
    context.settings = &m_settings;
    context.folders = m_main.folders;
    context.vendor = &m_vendor;
    context.dialogs = services.dialogs;
    context.sound = services.sound;
    context.connectivity = services.connectivity;
    context.checkForUpdate = m_main.checkForUpdate;
    context.queryAutostart = [executablePath, appHomeArgument] {
        return SetAutostart(false, true, executablePath, appHomeArgument);
    };
    Dialogs* dialogs = services.dialogs;
    QWidget* window = m_main.window;
    context.setAutostart = [executablePath, appHomeArgument, dialogs, window](bool enable) {
        return SetAutostart(enable, false, executablePath, appHomeArgument, [dialogs, window](const QString& message) {
            if (dialogs)
                dialogs->Information(window, message);
        });
    };
    context.createDesktopShortcut = [executablePath, appHomeArgument] {
        return CreateDesktopShortcut(executablePath, appHomeArgument);
    };
    m_runner = std::make_unique<SettingsDialogRunner>(std::move(context));
    m_runner->translateForm = [this](QWidget* dialog) { TranslateForm(dialog, &m_settings); };
    m_runner->prepare = [this](TfrmSettings& dialog) { PrepareDialog(dialog); };

    TfrmWizard::Callbacks callbacks;
    callbacks.setTracking = [this](bool) {
        // The wizard has stored the choice: tracking follows it, anew (its folders may differ).
        if (m_main.reapply.restartTracking)
            m_main.reapply.restartTracking();
    };
    callbacks.moreOptions = [this]() -> std::optional<std::pair<bool, bool>> {
        SettingsDialogOpening opening;
        opening.firstPage = TfrmSettings::Sources;
        opening.hideNavigation = true;
        const SettingsDialogOutcome outcome = m_runner->Run(m_main.window, opening);
        if (!outcome.accepted)
            return std::nullopt;
        return std::pair{outcome.clipboardSource, outcome.shellSource};
    };
    callbacks.search = m_main.search;
    callbacks.sendFeedback = [this] {
        TfrmWizard* wizard = m_wizard ? m_wizard->Wizard() : nullptr;
        if (wizard && m_sendFeedback)
            m_sendFeedback(wizard->mFeedback(), wizard->btnSend());
    };
    m_wizard = std::make_unique<WizardView>(
        m_settings, [folders = m_main.folders] { return folders().dataFolder; }, m_main.gridArea,
        std::move(callbacks), m_main.itemCount);
}

SettingsWiring::~SettingsWiring() = default;

void SettingsWiring::Settings1Click()
{
    Reapply(m_runner->Run(m_main.window));
}

void SettingsWiring::ApplyAsAfterOk()
{
    SettingsDialogOutcome outcome;
    outcome.accepted = true;
    // The hotkey may be among the changes; the working folder never is.
    outcome.changeHotKey = true;
    Reapply(outcome);
}

void SettingsWiring::OpenOrRaise()
{
    if (!m_runner->RaiseOpenDialog())
        QTimer::singleShot(0, this, &SettingsWiring::Settings1Click);
}

void SettingsWiring::OpenEmailPage()
{
    if (m_runner->RaiseOpenDialog())
        return;
    SettingsDialogOpening opening;
    opening.firstPage = TfrmSettings::EmailFacebook;
    Reapply(m_runner->Run(m_main.window, opening));
}

void SettingsWiring::WhileCapturesWait(const std::function<void()>& work)
{
    // The lists follow however the work ends, once the hold has ended.
    struct AfterWork {
        const MainWindow& main;
        ~AfterWork()
        {
            if (main.afterMaintenance)
                main.afterMaintenance();
        }
    } after{m_main};
    const NestedWork held(m_main.hold);
    work();
}

void SettingsWiring::PrepareDialog(TfrmSettings& dialog)
{
    dialog.whileCapturesWait = [this](const std::function<void()>& work) { WhileCapturesWait(work); };
    if (!m_main.maintenanceTarget)
        return;
    dialog.importData = [this](const QString& from, const std::function<void()>& keepResponsive,
                               const std::function<void(qint64, qint64)>& progress) {
        const ImportTarget importTarget = ImportTargetOf(m_main.maintenanceTarget());
        ImportOutcome outcome;
        WhileCapturesWait([&] { outcome = ImportWorkingFolder(from, importTarget, keepResponsive, progress); });
        return outcome;
    };
    dialog.checkData = [this](DataCheckLog& log, const std::function<void()>& keepResponsive,
                              const std::function<void(qint64, qint64)>& progress) {
        DataCheckInputs inputs = DataCheckInputsOf(m_main.maintenanceTarget());
        inputs.log = &log;
        inputs.keepResponsive = keepResponsive;
        inputs.progress = progress;
        DataCheckResult result;
        WhileCapturesWait([&] { result = RunDataCheck(inputs); });
        return result;
    };
}

void SettingsWiring::Reapply(const SettingsDialogOutcome& outcome)
{
    ApplyAfterSettingsDialog(outcome, m_main.reapply);
}
