/*
 * Checks how a cipher key is read from an optional file in the installation's folder. Each test
 * writes the file, or leaves it out, and then compares the loaded key and the warnings. Values
 * that cannot be used fall back to the built-in key one by one.
 */
#include "common/VendorConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

bool SameKey(const StmKey& a, const StmKey& b)
{
    return a.startKey == b.startKey && a.multiplier == b.multiplier && a.addend == b.addend;
}

class VendorConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Ends in a slash because the file name is appended to it directly.
    QString Home() const { return m_dir.path() + u'/'; }
    void WriteVendorFile(const QByteArray& bytes)
    {
        QFile file(Home() + kVendorConfigFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
};

TEST_F(VendorConfigTest, MissingFileGivesTheBuiltInKey)
{
    const VendorConfig config = LoadVendorConfig(Home());
    EXPECT_TRUE(SameKey(config.CipherKey(), kDefaultStmKey));
    EXPECT_TRUE(config.Warnings().isEmpty());
}

// The file starts with a UTF-8 byte order mark and mixes cases, blanks, decimal and hex. The
// second [Cipher] section is ignored, so Addend stays 0 and does not become 5.
TEST_F(VendorConfigTest, ReadsDecimalAndHexValuesByTheSettingsRules)
{
    WriteVendorFile("\xEF\xBB\xBF; the installation's key\r\n"
                    "[cipher]\r\n"
                    "  startkey = 0x1234 \r\n"
                    "MULTIPLIER=769\r\n"
                    "Addend=0X0\r\n"
                    "[Cipher]\r\nAddend=5\r\n");
    const VendorConfig config = LoadVendorConfig(Home());
    EXPECT_TRUE(SameKey(config.CipherKey(), StmKey{0x1234, 769, 0}));
    EXPECT_TRUE(config.Warnings().isEmpty()) << config.Warnings().join('\n').toStdString();
}

struct RefusedCase {
    const char* name;
    const char* value;
};

TEST_F(VendorConfigTest, RefusedValueKeepsItsDefaultAndIsReported)
{
    const RefusedCase cases[] = {
        {"above 65535", "65536"},
        {"negative", "-1"},
        {"not a number", "lots"},
        {"empty", ""},
    };
    for (const RefusedCase& c : cases) {
        // Addend comes after the refused line, so its 0x100 shows that one bad value neither stops
        // the reading nor discards the others. 65536 is the first number past 16 bits and must be
        // refused, not wrapped to 0.
        WriteVendorFile(QByteArray("[Cipher]\nStartKey=") + c.value + "\nAddend=0x100\n");
        const VendorConfig config = LoadVendorConfig(Home());
        EXPECT_TRUE(SameKey(config.CipherKey(),
                            StmKey{kDefaultStmKey.startKey, kDefaultStmKey.multiplier, 0x100}))
            << c.name;
        ASSERT_EQ(config.Warnings().size(), 1) << c.name;
        EXPECT_TRUE(config.Warnings().front().contains("StartKey")) << c.name;
    }
}

TEST_F(VendorConfigTest, UnreadableFileGivesDefaultsAndAWarning)
{
    // A folder with the file's name exists but cannot be read. Unlike a missing file, which is
    // normal and silent, this must be reported.
    ASSERT_TRUE(QDir().mkpath(Home() + kVendorConfigFileName));
    const VendorConfig config = LoadVendorConfig(Home());
    EXPECT_TRUE(SameKey(config.CipherKey(), kDefaultStmKey));
    EXPECT_EQ(config.Warnings().size(), 1);
}

} // namespace
