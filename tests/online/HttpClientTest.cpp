/*
 * Runs the HTTP client against small servers on the local machine and checks what it returns for
 * good, broken, oversized and redirected transfers. The fixture serves a temporary folder over
 * plain http and keeps a second folder for downloads, so that leftovers there can be listed. The
 * TLS tests stand outside the fixture and set up their own certificates and servers, because they
 * need a test CA and in one case two servers at once. Throughout, a failure must come with an
 * error text and must not leave a partial file.
 */
#include "online/HttpClient.h"

#include "support/FileBytes.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is local; a proxy from the environment must not stand between.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        ASSERT_TRUE(m_served.isValid());
        ASSERT_TRUE(m_target.isValid());
        WriteAll(Served("small.txt"), m_small);
        WriteAll(Served("big.bin"), QByteArray(4096, 'b'));
        WriteAll(Served("loop.location"), "/loop");
        // Started only after the proxy variables are set and the files are written. The pointer
        // lets a test stop the server halfway; being declared after m_served, it is also destroyed
        // before the folder it serves.
        m_server = std::make_unique<LocalHttpServer>(m_served.path());
        ASSERT_TRUE(m_server->Running());
    }

    QString Served(const QString& name) const { return m_served.filePath(name); }
    QString Url(const QString& path) const { return m_server->Url(path); }

    const QByteArray m_small = QByteArray("line one\nline two\n");
    QTemporaryDir m_served;
    QTemporaryDir m_target;
    std::unique_ptr<LocalHttpServer> m_server;
};

TEST_F(HttpClientTest, GetReturnsTheBodyOfAServedFile)
{
    const HttpResult result = HttpGet(Url("small.txt"));
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, m_small);
    EXPECT_TRUE(result.error.isEmpty());

    // A redirect within http is followed.
    const HttpResult redirected = HttpGet(Url("__redirect?to=/small.txt"));
    EXPECT_TRUE(redirected.ok) << redirected.error.toStdString();
    EXPECT_EQ(redirected.body, m_small);
}

TEST_F(HttpClientTest, FailedTransfersAreNotOkAndSayWhy)
{
    struct Case {
        const char* name;
        QString url;
        std::int64_t maxBytes;
        const char* errorPart; // what the error names
    };
    const Case cases[] = {
        {"missing file", Url("missing.txt"), 1 << 20, "404"},
        {"cut-off transfer", Url("__cutoff"), 1 << 20, ""},
        {"announced length over the cap", Url("big.bin"), 1000, "too large"},
        {"unannounced length over the cap", Url("__stream?n=5000"), 1000, "too large"},
        {"redirect to a local file", Url("__redirect?to=file:///etc/hostname"), 1 << 20, ""},
        {"a redirect to itself", Url("loop"), 1 << 20, "redirect"},
        {"protocol other than http", QStringLiteral("file:///etc/hostname"), 1 << 20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpLimits limits;
        limits.maxBytes = c.maxBytes;
        const HttpResult result = HttpGet(c.url, limits);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.error.contains(QLatin1String(c.errorPart), Qt::CaseInsensitive))
            << result.error.toStdString();
    }
}

// The cap is inclusive: 4096 bytes pass a limit of 4096, whether the length was announced or only
// counted.
TEST_F(HttpClientTest, BodyExactlyAtTheCapIsAccepted)
{
    HttpLimits limits;
    limits.maxBytes = 4096;
    const HttpResult announced = HttpGet(Url("big.bin"), limits);
    EXPECT_TRUE(announced.ok) << announced.error.toStdString();
    EXPECT_EQ(announced.body, QByteArray(4096, 'b'));
    const HttpResult streamed = HttpGet(Url("__stream?n=4096"), limits);
    EXPECT_TRUE(streamed.ok) << streamed.error.toStdString();
    EXPECT_EQ(streamed.body.size(), 4096);
}

TEST_F(HttpClientTest, NoServerListeningIsAFailureWithoutStatus)
{
    // The address has to be fetched first, since Url goes through m_server, which is null after
    // the reset.
    const QString url = Url("small.txt");
    m_server.reset(); // the port is closed now
    const HttpResult result = HttpGet(url);
    EXPECT_FALSE(result.ok);
    // Status 0 means that no HTTP answer arrived, which sets this apart from a refusal such as
    // 404.
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(HttpClientTest, GetToFileWritesTheFileOnSuccess)
{
    const QString target = m_target.filePath("fetched.txt");
    // Longer than the new content on purpose: writing over the old bytes without shortening the
    // file would leave a tail behind.
    WriteAll(target, "old content that is longer than the new one........");
    const HttpResult result = HttpGetToFile(Url("small.txt"), target);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(ReadAll(target), m_small);
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // found.
    EXPECT_EQ(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("fetched.txt")});
}

TEST_F(HttpClientTest, GetToFileKeepsTheOldFileWhenTheTransferFails)
{
    struct Case {
        const char* name;
        QString path;
        std::int64_t maxBytes;
    };
    const Case cases[] = {
        {"missing file", QStringLiteral("missing.txt"), 1 << 20},
        {"cut-off transfer", QStringLiteral("__cutoff"), 1 << 20},
        {"over the cap", QStringLiteral("__stream?n=5000"), 1000},
    };
    // The line end and the control bytes would show a file that was rewritten as text instead of
    // being left alone. The length is 18 letters and blanks, 2 for the line end and 2 control
    // bytes, 22 in all.
    const QByteArray old("the file as it was\r\n\x01\x02", 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = m_target.filePath("kept.clf");
        // Written anew in each round, so a case that damaged the file cannot affect the next one.
        WriteAll(target, old);
        HttpLimits limits;
        limits.maxBytes = c.maxBytes;
        const HttpResult result = HttpGetToFile(Url(c.path), target, limits);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(ReadAll(target), old);
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kept.clf")});

        // Without an old file, none appears.
        const QString fresh = m_target.filePath("fresh.clf");
        // A stray file from this call would also be caught by the next round, whose listing of the
        // folder allows kept.clf and nothing else.
        EXPECT_FALSE(HttpGetToFile(Url(c.path), fresh, limits).ok);
        EXPECT_FALSE(QFile::exists(fresh));
    }
}

TEST_F(HttpClientTest, GetToFileIntoAMissingFolderFails)
{
    const HttpResult result =
        HttpGetToFile(Url("small.txt"), m_target.filePath("no/such/folder/file.txt"));
    EXPECT_FALSE(result.ok);
    // "small.txt" in the address does not contain "file.txt", so a match proves that the error
    // names the target file.
    EXPECT_TRUE(result.error.contains(QLatin1String("file.txt"))) << result.error.toStdString();
}

} // namespace

TEST(HttpClientTlsTest, HttpsIsCheckedAgainstTheTrustedCaAndPostsCarryTheirBody)
{
    // This test does not use the fixture, so it has to keep the proxy away itself.
    qputenv("no_proxy", "127.0.0.1");
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ok());
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    WriteAll(served.filePath(QStringLiteral("v.txt")), "233");
    // Declared after the certificates and the folder, so it is destroyed before either of them.
    LocalHttpServer server(served.path(), certificates.CertificateFile(), certificates.KeyFile());
    ASSERT_TRUE(server.Running());

    // The test CA is not in the system's store: without it the server is not trusted.
    const HttpResult untrusted = HttpGet(server.Url(QStringLiteral("v.txt")));
    EXPECT_FALSE(untrusted.ok);
    EXPECT_FALSE(untrusted.error.isEmpty());

    HttpLimits limits;
    // The CA is passed with the limits of each request. The call above went without it and was
    // refused; the same address must work now.
    limits.caFile = certificates.CaFile();
    const HttpResult trusted = HttpGet(server.Url(QStringLiteral("v.txt")), limits);
    EXPECT_TRUE(trusted.ok) << trusted.error.toStdString();
    EXPECT_EQ(trusted.body, QByteArray("233"));

    // %26 is an encoded ampersand. The body must arrive byte for byte: decoded on the way it would
    // read a&b and start a second form field, and encoded again it would hold %2526.
    const QByteArray body("message=a%26b");
    const HttpResult posted = HttpPost(server.Url(QStringLiteral("__echo")), body,
                                       "application/x-www-form-urlencoded", {}, limits);
    EXPECT_TRUE(posted.ok) << posted.error.toStdString();
    EXPECT_EQ(posted.body, "Content-Type: application/x-www-form-urlencoded\n\n" + body);

    // A header line may not smuggle another header in.
    const HttpResult injected = HttpPost(server.Url(QStringLiteral("__echo")), body, "text/plain",
                                         {QByteArray("X-A: 1\r\nX-B: 2")}, limits);
    EXPECT_FALSE(injected.ok);
    // Only the first post reached the server.
    EXPECT_EQ(server.Requests(certificates.CaFile()).count(QStringLiteral("POST /__echo")), 1);
}

// A site reached over https may send the client elsewhere, but never to plain http: what came
// from there would have crossed the network in the clear.
TEST(HttpClientTlsTest, RedirectsNeverLeaveHttpsForPlainHttp)
{
    qputenv("no_proxy", "127.0.0.1");
    qputenv("NO_PROXY", "127.0.0.1");
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ok());
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    WriteAll(served.filePath(QStringLiteral("v.txt")), "233");
    LocalHttpServer secure(served.path(), certificates.CertificateFile(), certificates.KeyFile());
    LocalHttpServer plain(served.path());
    ASSERT_TRUE(secure.Running() && plain.Running());
    const auto redirect = [](const LocalHttpServer& from, const QString& to) {
        // The target is percent-encoded because it can itself be a redirect address with its own
        // "?to=". Nested calls encode the inner address once more, turning its % into %25, so that
        // each hop unwraps one level and the rest stays intact.
        return from.Url(QStringLiteral("__redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)));
    };
    struct Case {
        const char* name;
        QString url;
        bool ok;
    };
    // Going from http to https is allowed, but once a hop was https no later one may be http. The
    // last case shows why each step has to be checked: it starts and ends with http, so comparing
    // only the first and the last address would let it through.
    const Case cases[] = {
        {"https to https", redirect(secure, secure.Url(QStringLiteral("v.txt"))), true},
        {"https to a path of the same site", redirect(secure, QStringLiteral("/v.txt")), true},
        {"http to https", redirect(plain, secure.Url(QStringLiteral("v.txt"))), true},
        {"https to http", redirect(secure, plain.Url(QStringLiteral("v.txt"))), false},
        {"https to https to http", redirect(secure, redirect(secure, plain.Url(QStringLiteral("v.txt")))), false},
        {"http to https to http", redirect(plain, redirect(secure, plain.Url(QStringLiteral("v.txt")))), false},
    };
    HttpLimits limits;
    limits.caFile = certificates.CaFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult result = HttpGet(c.url, limits);
        EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(result.body, QByteArray("233"));
        } else {
            // A refused redirect must not hand out the body of the redirect answer either.
            EXPECT_TRUE(result.body.isEmpty());
            EXPECT_TRUE(result.error.contains(QLatin1String("from https to http"))) << result.error.toStdString();
        }
        // The file itself was never asked for in the clear.
        EXPECT_FALSE(plain.Requests().contains(QStringLiteral("/v.txt"))) << plain.Requests().join(u' ').toStdString();

        // Into a file, the same.
        QTemporaryDir target;
        // Each case gets a new folder, so whether the file exists depends on this one download
        // alone.
        const QString path = target.filePath(QStringLiteral("v.txt"));
        EXPECT_EQ(HttpGetToFile(c.url, path, limits).ok, c.ok);
        EXPECT_EQ(QFile::exists(path), c.ok);
    }
}
