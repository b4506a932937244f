#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;
struct VendorSite;

// The language choice of the settings dialog and the download of language files from the vendor
// site; no widgets here, the Translations page shows the results.

inline constexpr char kEnglishLanguage[] = "English";
inline constexpr char kLanguageFileSuffix[] = ".clf";

// "English", then every "*.clf" file lying directly in the data folder, without the suffix,
// sorted.
QStringList LanguageList(const QString& dataFolder);

struct LanguageChoiceResult {
    bool retranslate = false; // the dialog translates itself again
    QString status;           // for the label beside the list, translated; empty: leave it
    QString selectText;       // what the list must show now; empty: leave it
};

// The user picked text in the language list: a language whose file exists becomes the Language
// setting; "English" switches translation off (with a restart notice when another language was
// active); a language whose file is missing falls back to English and says so. Every change is
// saved at once into the data folder's settings file.
LanguageChoiceResult ChooseLanguage(const QString& text, SettingsStore& store,
                                    const QString& dataFolder);

// True for a language name that can be a file name in the data folder: not empty, not "." or
// "..", and without "/", "\", ":" or control characters.
bool IsPlainLanguageName(const QString& name);

// The vendor site's list of languages and the address of one language file.
QString LanguageListUrl(const QString& vendorSite);
QString LanguageFileUrl(const QString& vendorSite, const QString& language);

struct LanguageListResult {
    bool ok = false;
    QStringList lines; // trimmed, empty lines left out
    QString error;     // why, with the address
};

// Blocking; run it off the GUI thread. The site's trust is the vendor's (VendorSiteOf).
LanguageListResult FetchLanguageList(const VendorSite& site);

struct LanguageDownloadResult {
    bool ok = false;
    QString failedEntry; // the entry that stopped the download
    QString error;       // why, with the address when a transfer failed
};

// Fetches each language into data folder + name + ".clf", in order, stopping at the first
// failure; files written before it stay. A name that is not a plain file name is not fetched and
// counts as a failure. Each file is put in place only when its transfer is complete. Blocking.
LanguageDownloadResult DownloadLanguages(const VendorSite& site, const QStringList& entries,
                                         const QString& dataFolder);
