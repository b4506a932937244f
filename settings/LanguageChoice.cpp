#include "settings/LanguageChoice.h"

#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "online/HttpClient.h"
#include "online/VendorSite.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString LanguageFilePath(const QString& dataFolder, const QString& language)
{
    return WithTrailingSlash(dataFolder) + language + QLatin1String(kLanguageFileSuffix);
}

QString SiteWithSlash(const QString& vendorSite)
{
    QString site = vendorSite.trimmed();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QLatin1Char('/');
}

// Language lists are a few lines; anything near this is not one.
constexpr std::int64_t kMaxListBytes = 1024 * 1024;
// As for any transfer without its own limits (HttpLimits' defaults).
constexpr std::int64_t kMaxLanguageFileBytes = 16 * 1024 * 1024;
constexpr long kTransferSeconds = 60;

// Steps shared by choosing "English" and falling back to it.
void SwitchToEnglish(SettingsStore& store, const QString& dataFolder, LanguageChoiceResult& result)
{
    const QString english = QLatin1String(kEnglishLanguage);
    result.selectText = english;
    if (store.String(SettingKeys::Language) == english)
        return;
    store.SetString(SettingKeys::Language, english);
    SaveSettings(dataFolder, store);
    result.status = Translate(QStringLiteral("This will require a restart of Tuck.in"));
}

} // namespace

QStringList LanguageList(const QString& dataFolder)
{
    QStringList names;
    const QDir folder(dataFolder);
    const QStringList files = folder.entryList(
        {QStringLiteral("*") + QLatin1String(kLanguageFileSuffix)}, QDir::Files | QDir::Hidden | QDir::CaseSensitive,
        QDir::Name);
    const qsizetype suffixLength = qsizetype(std::char_traits<char>::length(kLanguageFileSuffix));
    for (const QString& file : files) {
        const QString name = file.chopped(suffixLength);
        if (!name.isEmpty())
            names << name;
    }
    names.sort(Qt::CaseInsensitive);
    names.prepend(QLatin1String(kEnglishLanguage));
    return names;
}

LanguageChoiceResult ChooseLanguage(const QString& text, SettingsStore& store,
                                    const QString& dataFolder)
{
    LanguageChoiceResult result;
    const QString language = text.trimmed();
    if (language.isEmpty())
        return result;
    // A name with a path in it would make the translator read outside the data folder.
    if (IsPlainLanguageName(language) && QFileInfo(LanguageFilePath(dataFolder, language)).isFile()) {
        store.SetString(SettingKeys::Language, language);
        SaveSettings(dataFolder, store);
        result.retranslate = true;
        result.selectText = language;
        return result;
    }
    SwitchToEnglish(store, dataFolder, result);
    if (language != QLatin1String(kEnglishLanguage))
        result.status = Translate(QStringLiteral("Translation file does not exist"));
    return result;
}

bool IsPlainLanguageName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString LanguageListUrl(const QString& vendorSite)
{
    return SiteWithSlash(vendorSite) + QStringLiteral("translations/translations.txt");
}

QString LanguageFileUrl(const QString& vendorSite, const QString& language)
{
    return SiteWithSlash(vendorSite) + QStringLiteral("translations/")
           + QString::fromLatin1(QUrl::toPercentEncoding(language))
           + QLatin1String(kLanguageFileSuffix);
}

LanguageListResult FetchLanguageList(const VendorSite& site)
{
    LanguageListResult result;
    const QString url = LanguageListUrl(site.root);
    const HttpResult fetched = HttpGet(url, site.Limits(kMaxListBytes, kTransferSeconds));
    if (!fetched.ok) {
        result.error = url + QStringLiteral(": ") + fetched.error;
        return result;
    }
    for (const QString& line : SplitTextLines(DecodeByByteOrderMark(fetched.body))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            result.lines << trimmed;
    }
    result.ok = true;
    return result;
}

LanguageDownloadResult DownloadLanguages(const VendorSite& site, const QStringList& entries,
                                         const QString& dataFolder)
{
    LanguageDownloadResult result;
    for (const QString& entry : entries) {
        if (!IsPlainLanguageName(entry)) {
            result.failedEntry = entry;
            result.error = QStringLiteral("not a plain file name");
            return result;
        }
        const QString url = LanguageFileUrl(site.root, entry);
        const HttpResult fetched = HttpGetToFile(url, LanguageFilePath(dataFolder, entry),
                                                 site.Limits(kMaxLanguageFileBytes, kTransferSeconds));
        if (!fetched.ok) {
            result.failedEntry = entry;
            result.error = url + QStringLiteral(": ") + fetched.error;
            return result;
        }
    }
    result.ok = true;
    return result;
}
