#include "settings/TranslationsPage.h"

#include "browse/WaitCursor.h"
#include "common/BackgroundWork.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "common/VendorConfig.h"
#include "platform/Connectivity.h"
#include "platform/Dialogs.h"
#include "settings/FormTranslation.h"
#include "settings/LanguageChoice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TranslationsPage::TranslationsPage(const SettingsDialogContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("cbLangs"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblLangStatus"));
    m_offered = new QListWidget(this);
    m_offered->setObjectName(QStringLiteral("lbTranslations"));
    m_offered->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The entries are the vendor site's language names, not texts of this program.
    m_offered->setProperty(kUserTextProperty, true);
    m_getList = new QPushButton(Translate(QStringLiteral("Get List")), this);
    m_getList->setObjectName(QStringLiteral("btnGetList"));
    m_download = new QPushButton(Translate(QStringLiteral("Download")), this);
    m_download->setObjectName(QStringLiteral("btnDownload"));
    m_download->setEnabled(false);
    m_downloaded = new QLabel(Translate(QStringLiteral("Selected languages were downloaded")), this);
    m_downloaded->setObjectName(QStringLiteral("lblDownloaded"));
    m_downloaded->setVisible(false);
    m_transferError = new QLabel(this);
    m_transferError->setObjectName(QStringLiteral("lblTransferError"));
    m_transferError->setWordWrap(true);
    m_transferError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Already translated, with the server's own words: not a text to look up again.
    m_transferError->setProperty(kUserTextProperty, true);
    m_transferError->setVisible(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_languages, 0, 0);
    layout->addWidget(m_status, 0, 1, 1, 2);
    layout->addWidget(m_offered, 1, 0, 3, 1);
    layout->addWidget(m_getList, 1, 1);
    layout->addWidget(m_download, 2, 1);
    layout->addWidget(m_downloaded, 4, 0, 1, 3);
    layout->addWidget(m_transferError, 5, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(3, 1);

    FillLanguages();
    connect(m_languages, &QComboBox::currentIndexChanged, this, [this] { OnLanguageChosen(); });
    connect(m_getList, &QPushButton::clicked, this, [this] { GetList(); });
    connect(m_download, &QPushButton::clicked, this, [this] { Download(); });
    connect(m_offered, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_download->isEnabled())
            Download();
    });
}

QString TranslationsPage::DataFolder() const
{
    return m_context.folders ? m_context.folders().dataFolder : QString();
}

VendorSite TranslationsPage::Site() const
{
    return VendorSiteOf(m_context.vendor ? *m_context.vendor : VendorConfig());
}

void TranslationsPage::ShowTransferError(const QString& text)
{
    m_transferError->setText(text);
    m_transferError->setVisible(!text.isEmpty());
}

void TranslationsPage::FillLanguages()
{
    // Refilling is no choice of the user's: the change handler stays out of it.
    m_filling = true;
    m_languages->clear();
    const QString english = QLatin1String(kEnglishLanguage);
    for (const QString& name : LanguageList(DataFolder())) {
        // The entry's data is the language's name as stored; only English is a text of ours.
        m_languages->addItem(name == english ? Translate(name) : name, name);
    }
    const QString current = m_context.settings ? m_context.settings->String(SettingKeys::Language) : english;
    const int index = m_languages->findData(current);
    m_languages->setCurrentIndex(index >= 0 ? index : 0);
    m_filling = false;
}

void TranslationsPage::OnLanguageChosen()
{
    if (m_filling || !m_context.settings)
        return;
    const LanguageChoiceResult result =
        ChooseLanguage(m_languages->currentData().toString(), *m_context.settings, DataFolder());
    if (!result.selectText.isEmpty() && m_languages->currentData().toString() != result.selectText) {
        m_filling = true;
        const int index = m_languages->findData(result.selectText);
        m_languages->setCurrentIndex(index >= 0 ? index : 0);
        m_filling = false;
    }
    if (!result.status.isEmpty())
        m_status->setText(result.status);
    if (result.retranslate)
        emit languageChanged();
}

void TranslationsPage::GetList()
{
    if (m_context.connectivity && !m_context.connectivity->IsConnected()) {
        if (m_context.dialogs)
            m_context.dialogs->Information(this, Translate(QStringLiteral("You are not connected to the internet")));
        return;
    }
    WaitCursor wait;
    const VendorSite site = Site();
    LanguageListResult fetched;
    RunWhileWindowsPaint([&] { fetched = FetchLanguageList(site); });
    if (fetched.ok) {
        m_offered->clear();
        m_offered->addItems(fetched.lines);
        ShowTransferError(QString());
    } else {
        // An empty list alone would not tell an unreachable or untrusted site from an empty one.
        ShowTransferError(Translate(QStringLiteral("The list of languages could not be fetched")) + QLatin1Char('\n')
                          + fetched.error);
    }
    // Nothing to choose, nothing to download: a failed or empty list leaves the button off.
    m_download->setEnabled(m_offered->count() > 0);
}

void TranslationsPage::Download()
{
    QStringList chosen;
    for (int row = 0; row < m_offered->count(); ++row) {
        if (m_offered->item(row)->isSelected())
            chosen << m_offered->item(row)->text();
    }
    if (chosen.isEmpty())
        return;
    if (m_context.connectivity && !m_context.connectivity->IsConnected()) {
        m_downloaded->setVisible(false);
        ShowTransferError(Translate(QStringLiteral("The language could not be downloaded")) + QStringLiteral(": ")
                          + chosen.constFirst() + QLatin1Char('\n')
                          + Translate(QStringLiteral("You are not connected to the internet")));
        return;
    }
    WaitCursor wait;
    m_downloaded->setVisible(false);
    const VendorSite site = Site();
    const QString dataFolder = DataFolder();
    LanguageDownloadResult result;
    RunWhileWindowsPaint([&] { result = DownloadLanguages(site, chosen, dataFolder); });
    // A failure stops the rest; the label stays hidden and the page says which one and why.
    if (result.ok) {
        m_downloaded->setVisible(true);
        ShowTransferError(QString());
    } else {
        ShowTransferError(Translate(QStringLiteral("The language could not be downloaded")) + QStringLiteral(": ")
                          + result.failedEntry + QLatin1Char('\n') + result.error);
    }
    FillLanguages();
}
