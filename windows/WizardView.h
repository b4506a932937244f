#pragma once

#include "common/SettingsStore.h"
#include "windows/TfrmWizard.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The main window's "Wizard" view: the welcome wizard laid over the item grid. Entering the view
// makes a wizard when none exists; leaving it for another view, a search from the wizard, or
// closing it frees it.
class WizardView : public QObject {
    Q_OBJECT

public:
    // The callbacks the wizard gets (its `closed` is this view's own), and the number of items
    // it shows.
    WizardView(SettingsStore& settings, FolderSource dataFolder, QWidget* gridArea, TfrmWizard::Callbacks callbacks,
               std::function<qint64()> itemCount, QObject* parent = nullptr);
    ~WizardView() override;

    // CreateWiz when no wizard exists, then shows it.
    void Show();
    // Another view was chosen: the wizard goes.
    void Free();
    TfrmWizard* Wizard() const { return m_wizard; }

private:
    SettingsStore& m_settings;
    FolderSource m_dataFolder;
    QWidget* m_gridArea;
    TfrmWizard::Callbacks m_callbacks;
    std::function<qint64()> m_itemCount;
    QPointer<TfrmWizard> m_wizard;
};
