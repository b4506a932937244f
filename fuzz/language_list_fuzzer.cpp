#include "FuzzSupport.h"

#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "settings/LanguageChoice.h"


// Feeds bytes as the language list the Translations page downloads: each entry is turned into
// a download address and, when it may name a file, chosen as the language. A name must never
// lead the download to another path of the site or the choice to another file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QString dataFolder = FreshFolder(QStringLiteral("data"));
    SettingsStore store;

    int chosen = 0;
    // Read as the download reads its answer.
    for (const QString& line : SplitTextLines(DecodeByByteOrderMark(bytes))) {
        const QString entry = line.trimmed();
        if (entry.isEmpty())
            continue;
        const QString address = LanguageFileUrl(QStringLiteral("https://127.0.0.1/site/"), entry);
        if (!IsPlainLanguageName(entry))
            continue;
        // The address stays below the folder of language files, names nothing but the file, and
        // its last part decodes to the name.
        const QString folder = QStringLiteral("https://127.0.0.1/site/translations/");
        FUZZ_CHECK(address.startsWith(folder));
        const QString last = address.mid(folder.size());
        FUZZ_CHECK(!last.contains(u'/') && !last.contains(u'?') && !last.contains(u'#') && !last.contains(u'\\'));
        FUZZ_CHECK(QByteArray::fromPercentEncoding(last.toLatin1())
                   == entry.toUtf8() + QByteArray(kLanguageFileSuffix));

        // Longer names do not fit a file name; one the file system cannot hold as it is (a lone
        // surrogate) lies under its UTF-8 form and is listed in that form.
        if (entry.toUtf8().size() > 200 || QFile::decodeName(QFile::encodeName(entry)) != entry || ++chosen > 8)
            continue;
        WriteScratchFile(dataFolder + entry + QLatin1String(kLanguageFileSuffix), QByteArrayLiteral("[Strings]\n"));
        FUZZ_CHECK(LanguageList(dataFolder).contains(entry));
        const LanguageChoiceResult result = ChooseLanguage(entry, store, dataFolder);
        FUZZ_CHECK(result.selectText == entry);
        FUZZ_CHECK(store.String(SettingKeys::Language) == entry);
    }
    return 0;
}
