#include "common/CheckListValue.h"
#include "common/CommaList.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "platform/fake/FakeDataProtection.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// A settings text with the shapes the reader must survive: sections, comments, keys without
// values, quotes, lists and check-list values.
const QByteArray kSeed =
    "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(
                                QStringLiteral("[General Settings]\r\nConfirmExit = 1 \r\n;c\r\n"
                                               "Groups=\"a b\",c,,\"x\"\"y\"\r\nSelectedExtensions=;2:.c4:.txt\r\n"
                                               "[Email]\r\nPass=fake:YWJj\r\nlone line\r\n[General Settings]\r\nX=0x1F\r\n")
                                    .utf16()),
                            2 * 160);

QByteArray Mutate(QByteArray bytes, QRandomGenerator& random)
{
    const int mutations = 1 + static_cast<int>(random.bounded(6));
    for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
        const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size())));
        switch (random.bounded(4)) {
        case 0: bytes[at] = static_cast<char>(random.bounded(256)); break;
        case 1: bytes.truncate(at); break;
        case 2: bytes.insert(at, QByteArray(1 + static_cast<qsizetype>(random.bounded(4)), static_cast<char>(random.bounded(256)))); break;
        case 3: bytes.remove(at, 1 + static_cast<qsizetype>(random.bounded(6))); break;
        }
    }
    return bytes;
}

} // namespace

// Random and mutated settings files load into an object that writes back and reads again: no
// crash, no hang. Text that UTF-16 cannot hold (a lone surrogate) is normalised by the first
// save; from then on a save and load gives the same object.
TEST(SettingsReaderFuzz, RandomAndMutatedFilesLoadAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VellumkeepSettings.stm"));
    FakeDataProtection protection;
    QRandomGenerator random(1512);
    for (int round = 0; round < 1500; ++round) {
        QByteArray plain;
        if (round % 3 == 0) {
            plain.resize(static_cast<qsizetype>(random.bounded(300)));
            for (char& c : plain)
                c = static_cast<char>(random.bounded(256));
        } else {
            plain = Mutate(kSeed, random);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(EncipherBytes(plain));
        file.close();

        SettingsStore first;
        first.SetDataProtection(&protection);
        first.SetFromFileLines(LoadSettingsText(path));
        for (const QString& line : first.ToLines()) {
            const QString value = line.section(QLatin1Char('='), 1);
            CommaListFromText(value);
            DecodeCheckListValue(value);
            ParseSettingInteger(value);
        }
        ASSERT_TRUE(SaveSettingsText(first.ToFileLines(), path));
        SettingsStore second;
        second.SetDataProtection(&protection);
        second.SetFromFileLines(LoadSettingsText(path));
        ASSERT_EQ(second.SectionNames().size(), first.SectionNames().size()) << "round " << round;
        ASSERT_TRUE(SaveSettingsText(second.ToFileLines(), path));
        SettingsStore third;
        third.SetDataProtection(&protection);
        third.SetFromFileLines(LoadSettingsText(path));
        ASSERT_EQ(third.ToLines(), second.ToLines()) << "round " << round;
    }
}
