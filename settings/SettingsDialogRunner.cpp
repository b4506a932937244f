#include "settings/SettingsDialogRunner.h"

#include "settings/TfrmSettings.h"
#include "settings/TranslationsPage.h"

#include <QLayout>
#include <QTimer>

#include <memory>

SettingsDialogRunner::SettingsDialogRunner(SettingsDialogContext context)
    : m_context(std::move(context))
{
}

SettingsDialogOutcome SettingsDialogRunner::Run(QWidget* parent, const SettingsDialogOpening& opening)
{
    SettingsDialogOutcome outcome;
    if (m_open) {
        RaiseOpenDialog();
        return outcome;
    }
    auto dialog = std::make_unique<TfrmSettings>(m_context, parent);
    dialog->translateForm = translateForm;
    if (prepare)
        prepare(*dialog);
    auto* translations = new TranslationsPage(m_context, dialog->TranslationsPageHost());
    dialog->TranslationsPageHost()->layout()->addWidget(translations);
    QObject::connect(translations, &TranslationsPage::languageChanged, dialog.get(), &TfrmSettings::Retranslate);
    dialog->ShowPage(opening.firstPage);
    if (opening.hideNavigation)
        dialog->HideNavigation();
    m_open = dialog.get();
    if (whenShown) {
        TfrmSettings* shown = dialog.get();
        QTimer::singleShot(0, shown, [this, shown] { whenShown(*shown); });
    }
    outcome.accepted = dialog->exec() == QDialog::Accepted;
    m_open = nullptr;
    outcome.changedWorkingFolder = outcome.accepted && dialog->ChangedWorkingFolder;
    outcome.changeHotKey = outcome.accepted && dialog->ChangeHotKey;
    outcome.displayFormat = dialog->DisplayFormat();
    outcome.clipboardSource = dialog->cbClipboardChecked();
    outcome.shellSource = dialog->cbShellChecked();
    return outcome;
}

TfrmSettings* SettingsDialogRunner::OpenSettingsDialog() const
{
    return m_open.data();
}

bool SettingsDialogRunner::RaiseOpenDialog() const
{
    if (!m_open)
        return false;
    m_open->show();
    m_open->raise();
    m_open->activateWindow();
    return true;
}

void ApplyAfterSettingsDialog(const SettingsDialogOutcome& outcome, const SettingsReapplyActions& actions)
{
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    if (outcome.accepted) {
        if (actions.setDisplayFormat)
            actions.setDisplayFormat(outcome.displayFormat);
        run(actions.translateMainWindow);
        run(actions.applyTaskbarEntry);
        run(actions.arrangePanes);
        if (outcome.changedWorkingFolder)
            run(actions.reloadSettingsAndStore);
        if (outcome.changeHotKey)
            run(actions.registerHotKey);
    }
    run(actions.rebuildSidebar);
    run(actions.restartTracking);
    run(actions.applyPreviewFont);
}
