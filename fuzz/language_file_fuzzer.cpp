#include "FuzzSupport.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"

#include <QStringList>

// Feeds bytes to the translator as a downloaded language file, then looks up every key the
// file seems to hold and a few of the program's own texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QString folder = FreshFolder(QStringLiteral("data"));
    WriteScratchFile(folder + QStringLiteral("Fuzz.clf"), bytes);

    SettingsStore settings;
    settings.SetString(SettingKeys::Language, QStringLiteral("Fuzz"));
    // A new translator each time: the file's stamp could repeat between two quick writes.
    Translator translator(settings, [folder] { return folder; });

    QStringList texts = {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Strings"), QString()};
    for (const QByteArray& line : bytes.split('\n').mid(0, 64))
        texts << QString::fromUtf8(line.left(line.indexOf('='))) << QString::fromUtf8(line);
    for (const QString& text : texts) {
        const QString translated = translator.Translate(text);
        // Texts that cannot be keys come back as they are; every answer keeps to the limit.
        if (text.contains(u'=') || text.contains(u'\r') || text.contains(u'\n'))
            FUZZ_CHECK(translated == text);
        else
            FUZZ_CHECK(translated.size() <= Translator::kMaxTextLength);
    }
    return 0;
}
