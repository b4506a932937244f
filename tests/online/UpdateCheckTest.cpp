/*
 * Runs the version check and the verified download against a LocalHttpServer that serves a
 * temporary folder over HTTPS. The fixture starts the server, then writes its address, the test CA
 * and the signer's public key into a vendor.ini in a second folder; downloads land in a third.
 * Source() reads that file anew at each call, so a test can change the site or the key midway. The
 * fixture's tests follow an update from the version number through redirect, manifest and
 * signature to the file left behind, while the plain tests check the parsing and the signature on
 * bytes alone.
 */
#include "online/UpdateCheck.h"

#include "common/VendorConfig.h"
#include "support/FileBytes.h"
#include "support/Ed25519Signer.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port of 127.0.0.1 nobody listens on: bound, then given back.
int FreeLocalPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port left at zero asks the kernel for any free one. getsockname then writes the chosen
    // port into the same structure, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Stays 0 when any of the calls fails, so a caller has to check for it.
    int port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}

// A program of some kilobytes, different for each seed.
QByteArray Build(char seed)
{
    // The head is 19 bytes, so each build has 3019: two seeds differ in content and not in size.
    return QByteArray("#!/bin/sh\necho new\n") + QByteArray(3000, seed);
}

// The vendor site over HTTPS on 127.0.0.1, trusted through vendor.ini's CA file.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        ASSERT_TRUE(m_site.isValid() && m_home.isValid() && m_program.isValid());
        ASSERT_TRUE(m_certificates.Ok());
        ASSERT_TRUE(m_signer.Ok());
        m_server = std::make_unique<LocalHttpServer>(m_site.path(), m_certificates.CertificateFile(),
                                                     m_certificates.KeyFile());
        ASSERT_TRUE(m_server->Running());
        // Comes after the server is up, since the server's address goes into the file.
        WriteVendorIni(m_server->Site(), m_signer.PublicKeyBase64());
    }

    // Replaces the whole file. The three values are filled in by one arg call, so a percent sign
    // inside a value is not taken for a placeholder.
    void WriteVendorIni(const QString& site, const QString& publicKey)
    {
        WriteAll(m_home.filePath(QStringLiteral("vendor.ini")),
                 QStringLiteral("[Vendor]\nSite=%1\nCAFile=%2\n[Update]\nBuild=builds/tuckin\nPublicKey=%3\n")
                     .arg(site, m_certificates.CaFile(), publicKey)
                     .toUtf8());
    }

    // Reads vendor.ini from disk each time; after rewriting the file, a test only has to call this
    // again.
    UpdateSource Source() const { return UpdateSourceOf(LoadVendorConfig(m_home.path() + QLatin1Char('/'))); }
    QString Served(const QString& path) const { return m_site.filePath(path); }
    QString InProgram(const QString& name) const { return m_program.filePath(name); }

    // The build, its signature and its manifest (naming the offered build) as the vendor
    // publishes them.
    void Publish(const QByteArray& build, const QByteArray& signature)
    {
        WriteAll(Served(QStringLiteral("builds/tuckin")), build);
        // A null signature writes no .sig file but leaves an earlier one in place, so a test that
        // wants none has to remove it first.
        if (!signature.isNull())
            WriteAll(Served(QStringLiteral("builds/tuckin.sig")), signature);
        // Made by the fixture's own signer for the offered number and these bytes, whatever
        // signature was passed. A row with a bad build signature therefore does not fail over its
        // manifest.
        WriteAll(Served(QStringLiteral("builds/tuckin.manifest")), m_signer.Manifest(kOffered, build));
    }

    // What the version file offers in these tests: the next build.
    static constexpr int kOffered = kBuildNumber + 1;

    QTemporaryDir m_site;
    QTemporaryDir m_home;
    QTemporaryDir m_program;
    TestCertificates m_certificates;
    Ed25519Signer m_signer;
    // Declared last and so destroyed first: the server ends before the folder it serves and its
    // certificate files go.
    std::unique_ptr<LocalHttpServer> m_server;
};

TEST(UpdateVersionFile, ReadsOneWholeNumberOnly)
{
    struct Case {
        const char* text;
        int newest;
    };
    // One unsigned decimal number with white space around it is accepted, so "  233\r\n" gives
    // 233. Anything else gives -1: a second line, a sign, dots, a hexadecimal form, or
    // 99999999999999, which does not fit a 32-bit int.
    const Case cases[] = {
        {"232", 232},        {"  233\r\n", 233}, {"\n\t240 ", 240}, {"233\nx", -1}, {"233\n234", -1},
        {"2.3.3", -1},       {"abc", -1},        {"", -1},          {"   \n", -1},  {"-5", -1},
        {"+233", -1},        {"0x100", -1},      {"99999999999999", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersionFile(QByteArray(c.text)), c.newest) << '"' << c.text << '"';
}

TEST_F(UpdateCheckTest, TheVersionFileTellsWhetherANewerBuildExists)
{
    struct Case {
        const char* name;
        QByteArray file; // null: not served
        // False for an HTTP error too: the 404 row did get an answer, yet counts as not reached.
        bool reached;
        long status;
        // Is -1 when no number could be read, even if the site answered with 200; Newer() must
        // then be false.
        int newest;
        bool newer;
    };
    // The numbers rest on kBuildNumber being 232, so 233 is newer while 232 and 231 are not. They
    // have to move along with it.
    const Case cases[] = {
        {"this build", "232\n", true, 200, 232, false},
        {"a newer build", "233", true, 200, 233, true},
        {"an older build", "231", true, 200, 231, false},
        {"a second line", "233\nx", true, 200, -1, false},
        {"no version file", QByteArray(), false, 404, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the last row, which serves no file, would still find that of the row before.
        QFile::remove(Served(QStringLiteral("version.txt")));
        if (!c.file.isNull())
            WriteAll(Served(QStringLiteral("version.txt")), c.file);
        const VersionCheck check = FetchVersionFile(Source());
        EXPECT_EQ(check.reached, c.reached) << check.error.toStdString();
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.newest, c.newest);
        EXPECT_EQ(check.Newer(), c.newer);
        // An unreached site says why; a reached one has nothing to explain.
        EXPECT_EQ(check.error.isEmpty(), c.reached) << check.error.toStdString();
        if (c.status == 404) {
            EXPECT_TRUE(check.error.contains(QStringLiteral("404"))) << check.error.toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, AnUnreachableOrUntrustedSiteIsNotReached)
{
    // The served file offers a newer build, so in the row with the unknown CA only the missing
    // trust can keep it from being seen.
    WriteAll(Served(QStringLiteral("version.txt")), "233");
    const int freePort = FreeLocalPort();
    ASSERT_GT(freePort, 0);
    struct Case {
        const char* name;
        QString site;
        QString publicKey;
        bool trustCa;
    };
    const Case cases[] = {
        {"nothing listens", QStringLiteral("https://127.0.0.1:%1/").arg(freePort), m_signer.PublicKeyBase64(), true},
        {"certificate of an unknown CA", m_server->Site(), m_signer.PublicKeyBase64(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.trustCa) {
            WriteVendorIni(c.site, c.publicKey);
        } else {
            // Without the CA file only the system's authorities are trusted.
            WriteAll(m_home.filePath(QStringLiteral("vendor.ini")), QStringLiteral("[Vendor]\nSite=%1\n").arg(c.site).toUtf8());
        }
        // A failed check must neither announce an update nor stay silent about the reason.
        const VersionCheck check = FetchVersionFile(Source());
        EXPECT_FALSE(check.reached);
        EXPECT_FALSE(check.Newer());
        EXPECT_FALSE(check.error.isEmpty());
    }
}

TEST_F(UpdateCheckTest, TheVersionFileIsNeverReadThroughARedirectToPlainHttp)
{
    // The same file on a plain-http server of its own.
    QTemporaryDir plainRoot;
    ASSERT_TRUE(plainRoot.isValid());
    WriteAll(plainRoot.filePath(QStringLiteral("version.txt")), "233");
    // Started without certificate files, unlike the fixture's server, and so speaking plain http.
    LocalHttpServer plain(plainRoot.path());
    ASSERT_TRUE(plain.Running());
    // Both redirect targets hold the same number, so only the scheme of the new address decides
    // the outcome.
    WriteAll(Served(QStringLiteral("moved/version.txt")), "233");
    struct Case {
        const char* name;
        QString location;
        bool reached;
    };
    const Case cases[] = {
        {"moved within the https site", m_server->Url(QStringLiteral("moved/version.txt")), true},
        {"moved to plain http", plain.Url(QStringLiteral("version.txt")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This file makes the server answer a request for version.txt with a redirect to the
        // address written in it. No version.txt lies beside it, so the number can come only by way
        // of the redirect.
        WriteAll(Served(QStringLiteral("version.txt.location")), c.location.toUtf8());
        const VersionCheck check = FetchVersionFile(Source());
        EXPECT_EQ(check.reached, c.reached) << check.error.toStdString();
        EXPECT_EQ(check.Newer(), c.reached);
        if (!c.reached) {
            EXPECT_TRUE(check.error.contains(QLatin1String("from https to http"))) << check.error.toStdString();
        }
        // Dropping the answer afterwards would not be enough: the plain server must not have
        // received a single request.
        EXPECT_TRUE(plain.Requests().isEmpty()) << plain.Requests().join(u' ').toStdString();
    }
}

TEST_F(UpdateCheckTest, ASignedDownloadBecomesTheExecutableNewVersion)
{
    struct Case {
        const char* name;
        // Chooses between the 64 raw bytes and their base64 text with a line end as the content of
        // the .sig file.
        bool base64Signature;
    };
    const Case cases[] = {{"raw signature", false}, {"base64 signature", true}};
    // Advanced for each row, so a file left by the first can't pass for the download of the
    // second.
    char seed = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A download left by an earlier attempt is replaced, and what a cut-off one left goes.
        WriteAll(InProgram(QStringLiteral("newversion")), "an earlier download");
        WriteAll(InProgram(QStringLiteral(".newversion.download.Ab12Cd")), "cut off");
        const QByteArray build = Build(seed++);
        const QByteArray signature = m_signer.Sign(build);
        ASSERT_EQ(signature.size(), 64);
        Publish(build, c.base64Signature ? signature.toBase64() + '\n' : signature);

        QString error;
        ASSERT_TRUE(DownloadVerifiedBuild(Source(), kOffered, m_program.path(), &error)) << error.toStdString();
        const QString target = InProgram(QStringLiteral("newversion"));
        EXPECT_EQ(ReadAll(target), build);
        // Writing a file does not make it executable, so the download has to set that permission
        // itself.
        EXPECT_TRUE(QFileInfo(target).isExecutable());
        // Only the accepted file remains.
        EXPECT_EQ(QDir(m_program.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("newversion")});
    }
}

TEST_F(UpdateCheckTest, ARejectedDownloadLeavesNoFile)
{
    const QByteArray build = Build('b');
    const QByteArray good = m_signer.Sign(build);
    Ed25519Signer stranger;
    struct Case {
        const char* name;
        QByteArray build;     // null: not served
        QByteArray signature; // null: not served
        QString publicKey;
        const char* errorPart;
    };
    // In the first two rows the signature has the right size and still fails, once because it
    // belongs to other bytes and once because it comes from another key. With 60 of its 64 bytes
    // it has to be reported as no signature at all, not as one that does not match.
    const Case cases[] = {
        {"signature of other bytes", build, m_signer.Sign(Build('c')), m_signer.PublicKeyBase64(), "does not match"},
        {"signed by another key", build, stranger.Sign(build), m_signer.PublicKeyBase64(), "does not match"},
        {"no signature", build, QByteArray(), m_signer.PublicKeyBase64(), "404"},
        {"a signature of the wrong size", build, good.left(60), m_signer.PublicKeyBase64(), "not an Ed25519 signature"},
        {"no build", QByteArray(), good, m_signer.PublicKeyBase64(), "404"},
        {"an empty build", QByteArray(512, 'x'), m_signer.Sign(QByteArray(512, 'x')), m_signer.PublicKeyBase64(), "empty"},
        {"a broken key in vendor.ini", build, good, QStringLiteral("bm90IGEga2V5"), "not an Ed25519 key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Served(QStringLiteral("builds/tuckin")));
        // Needed because Publish leaves the old signature in place when the row has none.
        QFile::remove(Served(QStringLiteral("builds/tuckin.sig")));
        if (!c.build.isNull()) {
            Publish(c.build, c.signature);
        } else {
            // Publish would write a build file, so this row puts down the signature and the
            // manifest itself. The manifest is a good one, so the download gets as far as asking
            // for the missing build.
            WriteAll(Served(QStringLiteral("builds/tuckin.sig")), c.signature);
            WriteAll(Served(QStringLiteral("builds/tuckin.manifest")), m_signer.Manifest(kOffered, build));
        }
        // Written for each row, since the key differs between them.
        WriteVendorIni(m_server->Site(), c.publicKey);

        QString error;
        EXPECT_FALSE(DownloadVerifiedBuild(Source(), kOffered, m_program.path(), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
        // The folder starts empty and is not cleared between rows, so whatever a rejected download
        // left would show here.
        EXPECT_TRUE(QDir(m_program.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << QDir(m_program.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    }
}

// A build signed long ago keeps a valid signature of its bytes. Offered under a newer number it
// would install an older program; its manifest says which build the bytes are.
TEST_F(UpdateCheckTest, OnlyABuildWhoseManifestNamesTheOfferedNewerNumberAndItsBytesIsAccepted)
{
    const QByteArray build = Build('m');
    Ed25519Signer stranger;
    // The manifest of an older build with its number changed afterwards.
    QByteArray renumbered = m_signer.Manifest(kBuildNumber - 1, build);
    // Turns build=231 into build=233 after signing: the number now fits the offer, but the
    // signature no longer fits the text.
    renumbered.replace("build=" + QByteArray::number(kBuildNumber - 1), "build=" + QByteArray::number(kOffered));
    struct Case {
        const char* name;
        int offered; // by the version file
        QByteArray manifest; // null: none served
        const char* errorPart; // empty: accepted
        // A manifest that is missing, wrongly signed or names another number must stop the
        // download before the build is requested. Only the SHA-256 comparison needs the bytes, so
        // that row fetches them and then fails.
        bool buildFetched;
    };
    // In the last two rows the offer, the manifest and the bytes agree with each other; they are
    // refused only because the number is not above kBuildNumber. The literals 231 and 234 in the
    // messages follow from kBuildNumber being 232.
    const Case cases[] = {
        {"the manifest of this build", kOffered, m_signer.Manifest(kOffered, build), "", true},
        {"the manifest of an older build", kOffered, m_signer.Manifest(kBuildNumber - 1, build), "names build 231", false},
        {"a manifest of a later number", kOffered, m_signer.Manifest(kOffered + 1, build), "names build 234", false},
        {"a manifest of other bytes", kOffered, m_signer.Manifest(kOffered, Build('n')), "SHA-256", true},
        {"an older manifest renumbered", kOffered, renumbered, "does not match", false},
        {"a manifest signed by another key", kOffered, stranger.Manifest(kOffered, build), "does not match", false},
        {"no manifest", kOffered, QByteArray(), "404", false},
        {"the running build offered", kBuildNumber, m_signer.Manifest(kBuildNumber, build), "not newer", false},
        {"an older build offered", kBuildNumber - 1, m_signer.Manifest(kBuildNumber - 1, build), "not newer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The build and its signature are right in each row. Publish also writes a good manifest,
        // which is removed again so that only the row's own is served.
        Publish(build, m_signer.Sign(build));
        QFile::remove(Served(QStringLiteral("builds/tuckin.manifest")));
        if (!c.manifest.isNull())
            WriteAll(Served(QStringLiteral("builds/tuckin.manifest")), c.manifest);
        // The server's list of requests grows from row to row. If it held four entries here,
        // mid(4) below starts at the fifth, the first that belongs to this download.
        const qsizetype before = m_server->Requests(m_certificates.CaFile()).size();

        QString error;
        const bool accepted = DownloadVerifiedBuild(Source(), c.offered, m_program.path(), &error);
        EXPECT_EQ(accepted, *c.errorPart == '\0') << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
        const QStringList asked = m_server->Requests(m_certificates.CaFile()).mid(before);
        EXPECT_EQ(asked.contains(QStringLiteral("/builds/tuckin")), c.buildFetched) << asked.join(u' ').toStdString();
        const QStringList left = QDir(m_program.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, accepted ? QStringList{QStringLiteral("newversion")} : QStringList()) << left.join(u' ').toStdString();
        // An accepted file would otherwise turn up in the next row's listing.
        QFile::remove(InProgram(QStringLiteral("newversion")));
    }
}

TEST(UpdateManifest, OnlyTheExactSignedFormIsRead)
{
    Ed25519Signer signer;
    ASSERT_TRUE(signer.Ok());
    const QByteArray bytes("the program's bytes");
    const QByteArray good = signer.Manifest(233, bytes);
    // Gives an altered body a genuine signature, so the row can be refused only for its form and
    // not for a signature that fails to match.
    const auto resigned = [&signer](const QByteArray& body) { return body + "signature=" + signer.Sign(body).toBase64() + '\n'; };
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    QByteArray withoutEnd = good;
    withoutEnd.chop(1);
    struct Case {
        const char* name;
        QByteArray text;
        bool valid;
    };
    // The form is a head line, build, sha256 and signature in this order with LF line ends, and
    // the signature covers all that stands before its own line. Only a missing last line end and
    // upper-case digits are tolerated; 62 instead of 64 hex digits are not. The last row but one
    // carries a genuine signature, but of the program's bytes, which must not pass for one of the
    // manifest.
    const Case cases[] = {
        {"as published", good, true},
        {"without the last line end", withoutEnd, true},
        {"upper-case digest", resigned("tuckin-update-manifest 1\nbuild=233\nsha256=" + digest.toUpper() + '\n'), true},
        {"another form's head", resigned("tuckin-update-manifest 2\nbuild=233\nsha256=" + digest + '\n'), false},
        {"lines in another order", resigned("tuckin-update-manifest 1\nsha256=" + digest + "\nbuild=233\n"), false},
        {"CR LF line ends", resigned("tuckin-update-manifest 1\r\nbuild=233\r\nsha256=" + digest + "\r\n"), false},
        {"a line more", resigned("tuckin-update-manifest 1\nbuild=233\nsha256=" + digest + "\nnote=x\n"), false},
        {"a signed number", resigned("tuckin-update-manifest 1\nbuild=+233\nsha256=" + digest + '\n'), false},
        {"a short digest", resigned("tuckin-update-manifest 1\nbuild=233\nsha256=" + digest.left(62) + '\n'), false},
        {"text after the signature", good + "more\n", false},
        {"no signature", good.left(good.indexOf("signature=")), false},
        {"the signature of the bytes", good.left(good.indexOf("signature=")) + "signature=" + signer.Sign(bytes).toBase64() + '\n', false},
        {"nothing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<BuildManifest> manifest = ReadBuildManifest(c.text, signer.PublicKeyBase64(), &error);
        EXPECT_EQ(manifest.has_value(), c.valid) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.valid) << error.toStdString();
        if (manifest) {
            EXPECT_EQ(manifest->build, 233);
            // The field holds the 32 decoded bytes and not the hex text, so the upper-case row has
            // to give the same value.
            EXPECT_EQ(manifest->sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        }
    }
}

TEST(UpdateSignature, OnlyTheSignedBytesUnderTheRightKeyPass)
{
    Ed25519Signer signer;
    ASSERT_TRUE(signer.Ok());
    const QByteArray data("the program's bytes");
    const QByteArray signature = signer.Sign(data);
    QByteArray flipped = signature;
    // Flips the lowest bit of the eleventh byte, so the size stays right and only the check of the
    // signature itself can notice.
    flipped[10] = char(flipped[10] ^ 0x01);
    QByteArray changed = data;
    changed[0] = 'T';
    struct Case {
        const char* name;
        QByteArray data;
        QByteArray signature;
        QString key;
        bool valid;
    };
    // The signature may come raw or as base64. The key of 31 bytes is proper base64 but one byte
    // short of an Ed25519 public key.
    const Case cases[] = {
        {"as signed", data, signature, signer.PublicKeyBase64(), true},
        {"as signed, base64", data, signature.toBase64(), signer.PublicKeyBase64(), true},
        {"one bit of the signature", data, flipped, signer.PublicKeyBase64(), false},
        {"one byte of the data", changed, signature, signer.PublicKeyBase64(), false},
        {"no signature", data, QByteArray(), signer.PublicKeyBase64(), false},
        {"no key", data, signature, QString(), false},
        {"a key of 31 bytes", data, signature, QString::fromLatin1(QByteArray(31, 'k').toBase64()), false},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(VerifyBuildSignature(c.data, c.signature, c.key, &error), c.valid) << c.name;
        // An error text is there exactly when the check fails, so callers may rely on either.
        EXPECT_EQ(error.isEmpty(), c.valid) << c.name << ": " << error.toStdString();
    }
}

} // namespace
