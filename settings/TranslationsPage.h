#pragma once

#include "online/VendorSite.h"
#include "settings/SettingsDialogContext.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The Translations page of the settings dialog: the interface language among the language files
// of the data folder, and the download of more of them from the vendor site.
class TranslationsPage : public QWidget {
    Q_OBJECT
public:
    TranslationsPage(const SettingsDialogContext& context, QWidget* parent);

signals:
    // The language changed to one with a file: the dialog translates itself again.
    void languageChanged();

private:
    void FillLanguages();
    void OnLanguageChosen();
    void GetList();
    void Download();
    QString DataFolder() const;
    // The vendor site with the trust of every transfer to it.
    VendorSite Site() const;
    // Why the last transfer failed, on the page; empty text hides it.
    void ShowTransferError(const QString& text);

    SettingsDialogContext m_context;
    QComboBox* m_languages = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_offered = nullptr;
    QPushButton* m_getList = nullptr;
    QPushButton* m_download = nullptr;
    QLabel* m_downloaded = nullptr;
    QLabel* m_transferError = nullptr;
    bool m_filling = false;
};
