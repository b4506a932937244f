#pragma once

#include "common/SettingsStore.h"
#include "windows/TfrmWizard.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QStackedWidget;

// The main window's "Wizard" view: the welcome wizard shown in place of the item grid (a page of
// the grid area, whose first page is the grid). Entering the view makes a wizard when none
// exists; leaving it for another view, a search from the wizard, or closing it frees it and
// brings the grid back.
class WizardView : public QObject {
    Q_OBJECT

public:
    // The callbacks the wizard gets (its `closed` is this view's own), and the number of items
    // it shows.
    WizardView(SettingsStore& settings, FolderSource dataFolder, QStackedWidget* gridArea, TfrmWizard::Callbacks callbacks,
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
    QPointer<QStackedWidget> m_gridArea;
    TfrmWizard::Callbacks m_callbacks;
    std::function<qint64()> m_itemCount;
    QPointer<TfrmWizard> m_wizard;
};
