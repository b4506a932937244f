/*
 * Checks the sealing of texts with a key kept in a file, on a fresh temporary folder for each
 * test. Protect creates the key file when it is first needed and returns a text starting with
 * dp1:, which Unprotect opens again with the same key; a damaged text or a different key yields
 * nullopt. Instances share no state but the file, so two objects on one path can read each other's
 * texts. A key file that cannot be used makes Protect return an empty text.
 */
#include "common/DataProtection.h"

#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The keys folder is not created here, so a first Protect has to make the folder as well as
    // the file.
    QString KeyFile(const QString& name = "user.key") const { return m_dir.path() + "/keys/" + name; }

    QTemporaryDir m_dir;
};

TEST_F(DataProtectionTest, RoundTripsAnyText)
{
    UserKeyDataProtection protection(KeyFile());
    const QString texts[] = {"", "password", QStringLiteral("pässwörd ✓ 密码"), QString(10000, u'z'),
                             "dp1:looks protected"};
    for (const QString& text : texts) {
        const QString sealed = protection.Protect(text);
        EXPECT_TRUE(sealed.startsWith("dp1:"));
        // An empty text is left out because every string contains the empty one.
        EXPECT_FALSE(!text.isEmpty() && sealed.contains(text));
        EXPECT_EQ(protection.Unprotect(sealed), text) << text.left(40).toStdString();
    }
}

TEST_F(DataProtectionTest, SameTextIsProtectedDifferentlyEachTime)
{
    UserKeyDataProtection protection(KeyFile());
    const QString first = protection.Protect("secret");
    const QString second = protection.Protect("secret");
    EXPECT_NE(first, second);
    EXPECT_EQ(protection.Unprotect(first), "secret");
    EXPECT_EQ(protection.Unprotect(second), "secret");
}

TEST_F(DataProtectionTest, RejectsDamagedAndForeignTexts)
{
    UserKeyDataProtection protection(KeyFile());
    const QString sealed = protection.Protect("secret");
    // Dropping the four characters of dp1: leaves the raw bytes: the nonce in the first 12, then
    // the ciphertext, with the tag at the end.
    const QByteArray bytes = QByteArray::fromBase64(sealed.sliced(4).toLatin1());

    // One flipped bit in the nonce, the ciphertext and the tag.
    for (const qsizetype at : {qsizetype(0), qsizetype(12), bytes.size() - 1}) {
        QByteArray tampered = bytes;
        tampered[at] = char(tampered[at] ^ 0x01);
        EXPECT_EQ(protection.Unprotect("dp1:" + QString::fromLatin1(tampered.toBase64())), std::nullopt)
            << "byte " << at;
    }
    // The prefix must match exactly, case included. A base64 reader that skips foreign characters
    // would let the trailing é pass, so the decoding has to be strict.
    const QString broken[] = {
        "",
        "secret",
        "DP1:" + sealed.sliced(4),
        "dp2:" + sealed.sliced(4),
        "dp1:",
        "dp1:!!!not base64!!!",
        "dp1:" + QString::fromLatin1(bytes.left(27).toBase64()),
        "dp1:" + QString::fromLatin1(bytes.toBase64()) + QStringLiteral("é"),
        sealed + "AAAA",
    };
    for (const QString& text : broken)
        EXPECT_EQ(protection.Unprotect(text), std::nullopt) << text.toStdString();
}

TEST_F(DataProtectionTest, KeyFileIsPrivateAndSharedByInstances)
{
    UserKeyDataProtection first(KeyFile());
    EXPECT_EQ(first.Unprotect("dp1:AAAA"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(KeyFile())) << "reading must not create a key";

    const QString sealed = first.Protect("shared secret");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &info), 0);
    // The mask 07777 keeps the set-id and sticky bits in the comparison, so those must be clear
    // too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, UserKeyDataProtection::kKeySize);

    UserKeyDataProtection second(KeyFile());
    EXPECT_EQ(second.Unprotect(sealed), "shared secret");
    UserKeyDataProtection otherUser(KeyFile("other.key"));
    // Sealing something first gives the other path a key of its own, so the next check fails on a
    // wrong key and not on a missing one.
    EXPECT_FALSE(otherUser.Protect("x").isEmpty());
    EXPECT_EQ(otherUser.Unprotect(sealed), std::nullopt);
}

TEST_F(DataProtectionTest, UnusableKeyFileIsKeptAndReportedOnce)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/keys"));
    QFile keyFile(KeyFile());
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write("too short");
    // Closing writes the buffered bytes out, so the protection finds them when it reads the key.
    keyFile.close();

    RecordingMessageSink sink;
    UserKeyDataProtection protection(KeyFile());
    // A new key in place of the bad file would make texts sealed earlier unreadable, so both calls
    // fail and the file keeps its bytes. The second failure adds no message.
    EXPECT_EQ(protection.Protect("a"), "");
    EXPECT_EQ(protection.Protect("b"), "");
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_FALSE(protection.LastError().isEmpty());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), "too short");
}

} // namespace
