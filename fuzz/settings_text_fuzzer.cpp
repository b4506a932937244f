#include "common/CheckListValue.h"
#include "common/CommaList.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "platform/fake/FakeDataProtection.h"

#include <cstddef>
#include <cstdint>

// Feeds bytes to the settings reader as a deciphered file and as an enciphered one, then reads
// every value through the list, check-list and integer readers and writes the object back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FakeDataProtection protection;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& plain : {bytes, DecipherBytes(bytes)}) {
        const QString text = DecodeByByteOrderMark(plain);
        SettingsStore store;
        store.SetDataProtection(&protection);
        store.SetFromFileLines(SplitTextLines(text));
        for (const QString& line : store.ToFileLines()) {
            const QString value = line.section(QLatin1Char('='), 1);
            CommaListToText(CommaListFromText(value));
            DecodeCheckListValue(value);
            ParseSettingInteger(value);
        }
        store.WriteString(QStringLiteral("General Settings"), QStringLiteral("Groups"), text.left(64));
    }
    return 0;
}
