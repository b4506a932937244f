/*
 * Gives LoadSslLibraries a real CA file, an empty path and several missing, damaged or unsuitable
 * paths, and checks that only the first two are accepted.
 */
#include "online/TlsCheck.h"

#include "support/TestCertificates.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns an empty path when the file can't be opened or fully written. In the table an empty path
// means the system's store, so a failed write turns a row that expects false into a failure
// instead of a pass.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

TEST(TlsCheckTest, AnswersWhetherTheCaStoreHoldsACertificate)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ca(certificates.CaFile());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    // Kept so that the cut-off row can be made from real certificate bytes.
    const QByteArray caPem = ca.readAll();

    struct Case {
        const char* what;
        QString caFile;
        bool works;
    };
    const Case cases[] = {
        {"the test CA", certificates.CaFile(), true},
        {"the system's store", QString(), true},
        {"a missing file", dir.filePath(QStringLiteral("missing.pem")), false},
        {"an empty file", WriteFile(dir, "empty.pem", {}), false},
        {"text that is no certificate", WriteFile(dir, "junk.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n"), false},
        {"a cut-off certificate", WriteFile(dir, "cut.pem", caPem.left(caPem.size() / 2)), false},
        {"a folder", dir.path(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadSslLibraries(c.caFile), c.works) << c.what;
}

} // namespace
