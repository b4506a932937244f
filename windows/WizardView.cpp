/*
 * Puts the wizard into the grid area on demand and takes it out again, whether the view is left or
 * the wizard closes itself.
 */
#include "windows/WizardView.h"

#include "browse/ViewPage.h"

#include <QStackedWidget>

WizardView::WizardView(SettingsStore& settings, FolderSource dataFolder, QStackedWidget* gridArea,
                       TfrmWizard::Callbacks callbacks, std::function<qint64()> itemCount, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_dataFolder(std::move(dataFolder))
    , m_gridArea(gridArea)
    , m_callbacks(std::move(callbacks))
    , m_itemCount(std::move(itemCount))
{
}

WizardView::~WizardView()
{
    // The grid area is the wizard's parent, so it could outlive this view and call closed on a
    // dead object.
    delete m_wizard.data();
}

void WizardView::Show()
{
    if (!m_wizard) {
        // A copy, since it is moved into the wizard and m_callbacks must serve the next one.
        TfrmWizard::Callbacks callbacks = m_callbacks;
        // The wizard forgets itself here before its search runs; it deletes itself later.
        callbacks.closed = [this] {
            if (m_wizard && m_gridArea)
                LeavePlace(*m_gridArea, *m_wizard);
            m_wizard = nullptr;
        };
        m_wizard = new TfrmWizard(m_settings, m_dataFolder, m_itemCount ? m_itemCount() : 0, std::move(callbacks),
                                  m_gridArea);
    }
    if (m_gridArea)
        ShowInPlace(*m_gridArea, *m_wizard);
    m_wizard->show();
}

void WizardView::Free()
{
    if (TfrmWizard* wizard = m_wizard.data()) {
        if (m_gridArea)
            LeavePlace(*m_gridArea, *wizard);
        // Cleared before close(), so that closed finds null and does not leave the place twice.
        m_wizard = nullptr;
        wizard->close();
    }
}
