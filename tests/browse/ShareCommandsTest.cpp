/*
 * Runs the share commands against a local HTTPS server and checks what they send, which token they
 * keep and what they report. The fixture builds a new server, settings folder and command object
 * for a test, with hooks that just record sign-in addresses, statuses and refreshes. A test
 * therefore plays the sign-in page itself: it shares an item, takes the state from the recorded
 * address and hands a redirect address back. The server's request list grows for its whole life,
 * so later steps count from a size taken before. Two tests do without this fixture: a table of
 * menu conditions, and a real web view whose script setting is watched.
 */
#include "browse/preview/ShareCommands.h"
#include "browse/preview/webview/SafeWebView.h"
#include "common/SettingsStore.h"
#include "online/HttpClient.h"

#include "browse/PreviewTestSupport.h"
#include "support/TestCertificates.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// tests/support/graph_server.py over HTTPS on 127.0.0.1, for the life of the object.
class GraphServer {
public:
    // Blocks until the child has printed its port as a line of text or ten seconds have passed.
    // The constructor cannot report failure, so callers must check Running() before they use
    // Site().
    explicit GraphServer(const TestCertificates& certificates) : m_caFile(certificates.CaFile())
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TUCKIN_FIXTURES_DIR "/../support/graph_server.py"),
                         certificates.CertificateFile(), certificates.KeyFile()});
        const QDeadlineTimer deadline(10000);
        // Waiting in slices of 200 ms lets the loop look at the deadline again, and output that
        // ends in the middle of a line does not count as the answer.
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(200);
        // Without a line the text is empty, toInt() gives 0, and Running() stays false.
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~GraphServer() { Stop(); }
    GraphServer(const GraphServer&) = delete;
    GraphServer& operator=(const GraphServer&) = delete;

    bool Running() const { return m_port > 0; }
    // May be called twice, as when a test stops the server early and the destructor follows: the
    // state check makes the second call return at once. The port is kept, so Site() still gives
    // the old address, where connections then fail.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        // Waits for the killed process to end, so that the port is closed when Stop() returns and
        // the QProcess is not destroyed while its child runs.
        m_process.waitForFinished(10000);
    }
    QString Site() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

    // The token posts must carry, and the one the exchange hands out.
    bool Configure(const QString& valid, const QString& exchange) const
    {
        // The values go through QUrlQuery and are encoded when put into the address, so a token
        // with reserved characters does not break the query.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("valid"), valid);
        query.addQueryItem(QStringLiteral("exchange"), exchange);
        return Get(QStringLiteral("/__config?") + query.toString(QUrl::FullyEncoded)).ok;
    }

    // One request as the server saw it. The path includes the query, which the exchange test takes
    // apart again.
    struct Request {
        QString method;
        QString path;
        QString authorization;
        QString contentType;
        QByteArray body;
    };
    // Asks the server for its list, oldest first. A reply that is not a JSON array gives an empty
    // vector, which looks the same as "nothing was sent". The tests expect an empty list right
    // after Configure(), so the control addresses under "/__" must stay out of it.
    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        const QJsonArray list = QJsonDocument::fromJson(Get(QStringLiteral("/__requests")).body).array();
        for (const QJsonValue& value : list) {
            const QJsonObject o = value.toObject();
            // The body travels in JSON as one character per byte, and toLatin1() turns it back
            // into the bytes: U+0089 becomes 0x89 again. The picture test depends on this to
            // compare binary content.
            requests.push_back({o[QLatin1String("method")].toString(), o[QLatin1String("path")].toString(),
                                o[QLatin1String("authorization")].toString(),
                                o[QLatin1String("content_type")].toString(),
                                o[QLatin1String("body")].toString().toLatin1()});
        }
        return requests;
    }

private:
    // The certificate is made for the test, so the request must name the matching authority file
    // or the TLS check would turn it down.
    HttpResult Get(const QString& path) const
    {
        HttpLimits limits;
        limits.caFile = m_caFile;
        return HttpGet(Site() + path, limits);
    }

    QString m_caFile;
    QProcess m_process;
    // Zero means that no port was read.
    int m_port = 0;
};

const QString kValidToken = QStringLiteral("long-lived-token");

// The share commands against the local network, with what they asked of the window written down.
class ShareTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests may use m_server and
    // m_commands without checking them.
    void SetUp() override
    {
        // A proxy set in the environment would otherwise take the requests for 127.0.0.1. Both
        // spellings are set because clients differ in which one they read.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        ASSERT_TRUE(m_certificates.Ok());
        ASSERT_TRUE(m_dataFolder.isValid());
        m_server = std::make_unique<GraphServer>(m_certificates);
        ASSERT_TRUE(m_server->Running());
        // The exchange hands out the same token that posts must carry, so a sign-in that goes
        // through the exchange ends in an accepted post.
        ASSERT_TRUE(m_server->Configure(kValidToken, kValidToken));

        m_settings.SetDataFolderSource([this] { return m_dataFolder.path() + u'/'; });
        m_config.appId = QStringLiteral("123456789012345");
        m_config.appSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
        // Both hosts point at the one server, so exchanges and posts land in a single list and
        // their order can be checked.
        m_config.webHost = m_server->Site();
        m_config.apiHost = m_server->Site();
        m_config.redirectPage = m_server->Site() + QStringLiteral("/connect/login_success.html");
        m_config.caFile = m_certificates.CaFile();

        ShareHooks hooks;
        // Nothing is opened here: the address is written down, and the sign-in stays pending until
        // the test calls SignInAddressReached().
        hooks.startSignIn = [this](const QUrl& address) { m_signIns.push_back(address); };
        hooks.showStatus = [this](const QString& text) { m_statuses << text; };
        hooks.showFocusedItem = [this] { ++m_refreshes; };
        m_commands = std::make_unique<ShareCommands>(m_settings, m_config, std::move(hooks));
    }

    QString Token() const { return m_settings.String(SettingKeys::AccessToken); }
    void SetToken(const QString& token) { m_settings.SetString(SettingKeys::AccessToken, token); }

    // The state of the last sign-in started.
    QString LastState() const
    {
        // Empty when no sign-in was started, so AnswerSignIn() makes sense only after a share that
        // has asked for one.
        return m_signIns.empty() ? QString()
                                 : QUrlQuery(m_signIns.back().query(QUrl::FullyEncoded))
                                       .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }
    // The redirect page reached with the fragment.
    QUrl Redirect(const QString& fragment) const { return QUrl(m_config.redirectPage + u'#' + fragment); }
    // The last sign-in answered with the token.
    void AnswerSignIn(const QString& token, qint64 expiresIn)
    {
        // The lifetime decides the path taken: 7200 seconds leads to an exchange, while 5184000 is
        // stored directly. Each arg() fills the lowest marker left, so the token must not contain
        // text such as "%2".
        m_commands->SignInAddressReached(Redirect(QStringLiteral("access_token=%1&expires_in=%2&state=%3")
                                                       .arg(token)
                                                       .arg(expiresIn)
                                                       .arg(LastState())));
    }

    static ShareItem TextItem(const QString& text, int type = ContentTypes::Text)
    {
        ClipboardItem item;
        item.Caption = text.left(40);
        item.TheContent = text;
        item.ContentType = type;
        // The empty second argument stands where the picture cases pass a function that finds the
        // stored file; text has no such file.
        return ShareCommands::ItemToShare(item, {});
    }

    TestCertificates m_certificates;
    QTemporaryDir m_dataFolder;
    std::unique_ptr<GraphServer> m_server;
    // The settings and the configuration are declared before m_commands, so they are destroyed
    // after it.
    SettingsStore m_settings;
    SharingConfig m_config;
    std::unique_ptr<ShareCommands> m_commands;
    std::vector<QUrl> m_signIns;
    QStringList m_statuses;
    int m_refreshes = 0;
};

// For 5184000 seconds this is 5184000 / 86400 = 60 days, giving today + 60 and today + 61 in the
// locale's short format. The division drops any part of a day, and the second date allows for a
// time that falls past midnight.
QStringList DatesAround(qint64 seconds)
{
    const qint64 days = seconds / (24 * 3600);
    const QDate today = QDate::currentDate();
    return {QLocale().toString(today.addDays(days), QLocale::ShortFormat),
            QLocale().toString(today.addDays(days + 1), QLocale::ShortFormat)};
}

// Decodes the value, so a redirect address full of percent escapes can be compared with its plain
// form.
QString Value(const QUrlQuery& query, const char* key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

TEST_F(ShareTest, TextSignsInExchangesTheTokenAndPostsFormEncoded)
{
    // No token is stored yet, so the command has to keep the item and ask for a sign-in first.
    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("50% off & more=1")));
    ASSERT_EQ(m_signIns.size(), 1u);
    const QUrl signIn = m_signIns.front();
    EXPECT_EQ(signIn.toString(QUrl::RemoveQuery), m_server->Site() + QStringLiteral("/dialog/oauth/"));
    const QUrlQuery dialog(signIn.query(QUrl::FullyEncoded));
    EXPECT_EQ(Value(dialog, "client_id"), m_config.appId);
    EXPECT_EQ(Value(dialog, "redirect_uri"), m_config.redirectPage);
    EXPECT_EQ(Value(dialog, "response_type"), QStringLiteral("token"));
    // The state is 32 lower-case hex digits, that is 16 bytes; the answer must bring it back
    // unchanged.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(LastState()).hasMatch());
    EXPECT_TRUE(m_server->Requests().empty());

    // The dialog's own pages are no answer.
    m_commands->SignInAddressReached(signIn);
    // The address had neither the redirect page nor a token, so it leaves the sign-in pending. If
    // it ended it, the real answer below would be ignored.
    EXPECT_TRUE(m_statuses.isEmpty());

    const QUrl answer = Redirect(QStringLiteral("access_token=SHORT-1&expires_in=7200&state=") + LastState());
    m_commands->SignInAddressReached(answer);

    const std::vector<GraphServer::Request> requests = m_server->Requests();
    // One answer leads to two requests in a fixed order: the exchange, then the post that carries
    // its result.
    ASSERT_EQ(requests.size(), 2u);
    const QUrl exchange(requests[0].path);
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_EQ(exchange.path(), QStringLiteral("/oauth/access_token"));
    const QUrlQuery exchangeQuery(exchange.query(QUrl::FullyEncoded));
    EXPECT_EQ(Value(exchangeQuery, "client_id"), m_config.appId);
    EXPECT_EQ(Value(exchangeQuery, "client_secret"), m_config.appSecret);
    EXPECT_EQ(Value(exchangeQuery, "grant_type"), QStringLiteral("fb_exchange_token"));
    EXPECT_EQ(Value(exchangeQuery, "fb_exchange_token"), QStringLiteral("SHORT-1"));

    EXPECT_EQ(requests[1].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/me/feed")); // the token is not in the address
    EXPECT_EQ(requests[1].authorization, QStringLiteral("Bearer ") + kValidToken);
    EXPECT_EQ(requests[1].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    // From "50% off & more=1": the percent sign becomes %25, a space %20 and not "+", "&" becomes
    // %26 and "=" becomes %3D. Left as they are, "&" and "=" would split the message into two form
    // fields.
    EXPECT_EQ(requests[1].body, QByteArray("message=50%25%20off%20%26%20more%3D1"));

    // The answer's token, not its whole body, with the lifetime the exchange gave.
    EXPECT_EQ(Token(), kValidToken);
    EXPECT_TRUE(DatesAround(5184000).contains(m_settings.String(SettingKeys::AccessTokenExpiration)))
        << m_settings.String(SettingKeys::AccessTokenExpiration).toStdString();
    EXPECT_EQ(m_statuses, QStringList{QStringLiteral("Successfully posted to Facebook")});
    EXPECT_EQ(m_refreshes, 1);

    // The same answer again belongs to no sign-in.
    m_commands->SignInAddressReached(answer);
    // The first answer used up the pending sign-in, so the repeat causes neither an exchange nor a
    // second post of the same item.
    EXPECT_EQ(m_server->Requests().size(), requests.size());
    EXPECT_EQ(m_statuses.size(), 1);
}

TEST_F(ShareTest, PicturesGoAsPhotosAndEverythingElseAsText)
{
    // Eight leading bytes and twenty of text make 28. They include a byte above 0x7F and line
    // breaks, so a conversion to text on the way would show up in the comparison.
    const QByteArray picture("\x89PNG\r\n\x1a\nnot really a picture", 28);
    const QString path = PreviewHome::Write(m_dataFolder.filePath(QStringLiteral("stored/shot.PNG")), picture);
    // With a valid token in place no sign-in is needed, which the check after the loop confirms.
    SetToken(kValidToken);

    const struct {
        const char* name;
        ShareItem item;
        QString path;
        // For the picture this runs from the part's headers to the "--" of the closing boundary,
        // so bytes added or lost around the content would fail. The html case expects the markup
        // itself, encoded, and not its visible text.
        QByteArray expected; // in the body
    } cases[] = {
        {"picture item",
         ShareCommands::ItemToShare(PreviewItem(QStringLiteral("shot.PNG"), ContentTypes::Picture),
                                    [path](QString*) { return path; }),
         QStringLiteral("/me/photos"),
         "name=\"source\"; filename=\"shot.PNG\"\r\nContent-Type: application/octet-stream\r\n\r\n" + picture + "\r\n--"},
        {"html item", TextItem(QStringLiteral("<b>bold</b> text"), ContentTypes::Html), QStringLiteral("/me/feed"),
         "message=%3Cb%3Ebold%3C%2Fb%3E%20text"},
        {"link item", TextItem(QStringLiteral("https://example.test/a?b=1&c=2"), ContentTypes::Link),
         QStringLiteral("/me/feed"), "message=https%3A%2F%2Fexample.test%2Fa%3Fb%3D1%26c%3D2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server still holds the requests of the earlier cases, so each case looks for exactly
        // one more.
        const std::size_t before = m_server->Requests().size();
        m_statuses.clear();
        m_commands->ShareonFacebook1Click(c.item);
        const std::vector<GraphServer::Request> requests = m_server->Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const GraphServer::Request& post = requests.back();
        EXPECT_EQ(post.path, c.path);
        EXPECT_EQ(post.authorization, QStringLiteral("Bearer ") + kValidToken);
        EXPECT_TRUE(post.body.contains(c.expected)) << post.body.toStdString();
        if (c.path == QLatin1String("/me/photos")) {
            EXPECT_TRUE(post.contentType.startsWith(QStringLiteral("multipart/form-data; boundary=")));
            // Everything after "boundary=" is taken literally, so the check holds only for a
            // boundary written without quotes and as the last parameter.
            const QString boundary = post.contentType.section(QStringLiteral("boundary="), 1);
            EXPECT_TRUE(post.body.startsWith("--" + boundary.toLatin1() + "\r\n"));
        }
        EXPECT_EQ(m_statuses, QStringList{QStringLiteral("Successfully posted to Facebook")});
    }
    EXPECT_TRUE(m_signIns.empty());

    // A picture whose stored copy is gone is not posted.
    m_statuses.clear();
    const std::size_t before = m_server->Requests().size();
    m_commands->ShareonFacebook1Click(ShareCommands::ItemToShare(
        PreviewItem(QStringLiteral("gone.png"), ContentTypes::Picture), [](QString* error) {
            *error = QStringLiteral("no such file");
            return QString();
        }));
    // The failing function gave an empty path and an error text. The command must stop before the
    // network, report it and leave the token alone, since the token is not to blame.
    EXPECT_EQ(m_server->Requests().size(), before);
    ASSERT_EQ(m_statuses.size(), 1);
    EXPECT_TRUE(m_statuses.front().startsWith(QStringLiteral("Cannot read the picture"))) << m_statuses.front().toStdString();
    EXPECT_EQ(Token(), kValidToken);
}

TEST_F(ShareTest, ARejectedTokenIsClearedAndSignInRunsOnceMore)
{
    const struct {
        const char* name;
        QString newToken; // from the second sign-in; stored without an exchange
        bool posted;
    } cases[] = {
        {"the new token is taken", kValidToken, true},
        {"the new token is turned down too", QStringLiteral("also-bad"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_signIns.clear();
        m_statuses.clear();
        m_refreshes = 0;
        // Any stored token is tried first; that it is stale comes out only when the server rejects
        // the post.
        SetToken(QStringLiteral("stale"));
        const std::size_t before = m_server->Requests().size();

        m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("hello")));
        // The rejection shows no status yet: the token is dropped and the same item waits for the
        // new sign-in.
        EXPECT_TRUE(Token().isEmpty());
        ASSERT_EQ(m_signIns.size(), 1u);
        EXPECT_TRUE(m_statuses.isEmpty());

        // A lifetime of 60 days is taken as long enough, so the token is stored at once and the
        // waiting post is repeated with it.
        AnswerSignIn(c.newToken, 5184000);
        const std::vector<GraphServer::Request> requests = m_server->Requests();
        ASSERT_EQ(requests.size(), before + 2); // two posts, no exchange
        EXPECT_EQ(requests[before].authorization, QStringLiteral("Bearer stale"));
        EXPECT_EQ(requests[before + 1].path, QStringLiteral("/me/feed"));
        EXPECT_EQ(requests[before + 1].authorization, QStringLiteral("Bearer ") + c.newToken);
        // Never a third sign-in.
        EXPECT_EQ(m_signIns.size(), 1u);
        ASSERT_EQ(m_statuses.size(), 1);
        if (c.posted) {
            EXPECT_EQ(m_statuses.front(), QStringLiteral("Successfully posted to Facebook"));
            EXPECT_EQ(Token(), kValidToken);
        } else {
            EXPECT_TRUE(m_statuses.front().startsWith(QStringLiteral("Facebook refused the post: Invalid OAuth")))
                << m_statuses.front().toStdString();
            EXPECT_TRUE(Token().isEmpty());
        }
        // The sign-in page gives way to the item either way.
        EXPECT_EQ(m_refreshes, 1);
    }

    // The next command starts afresh with a sign-in of its own.
    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("again")));
    // The list was cleared at the start of the last case, which added one entry; this is the
    // second. That case also left the token empty, so the sign-in comes before any post. The limit
    // of one repeat thus applies to a single command.
    EXPECT_EQ(m_signIns.size(), 2u);
}

TEST_F(ShareTest, NetworkFailuresKeepTheTokenAndStoreNothing)
{
    // The configuration still names the old port, so requests now fail to connect.
    m_server->Stop();

    // A post without an answer.
    SetToken(kValidToken);
    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("hello")));
    ASSERT_EQ(m_statuses.size(), 1);
    EXPECT_TRUE(m_statuses.front().startsWith(QStringLiteral("Could not reach Facebook: "))) << m_statuses.front().toStdString();
    // No answer says nothing about the token, so it is kept, unlike after a rejection. No sign-in
    // page was shown either, hence no refresh.
    EXPECT_EQ(Token(), kValidToken);
    EXPECT_TRUE(m_signIns.empty());
    EXPECT_EQ(m_refreshes, 0);

    // An exchange without an answer.
    SetToken(QString());
    m_statuses.clear();
    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("hello")));
    ASSERT_EQ(m_signIns.size(), 1u);
    // The short lifetime forces an exchange, which needs the stopped server. The short-lived token
    // must not be stored in its place.
    AnswerSignIn(QStringLiteral("SHORT-2"), 7200);
    ASSERT_EQ(m_statuses.size(), 1);
    EXPECT_TRUE(m_statuses.front().startsWith(QStringLiteral("Could not sign in to Facebook: ")))
        << m_statuses.front().toStdString();
    EXPECT_TRUE(Token().isEmpty());
    EXPECT_TRUE(m_settings.String(SettingKeys::AccessTokenExpiration).isEmpty());
    // The sign-in page was showing this time, so the item has to be brought back even though the
    // sign-in failed.
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(ShareTest, AnswersThatDoNotBelongToOurSignInAreRefused)
{
    // Before any sign-in.
    m_commands->SignInAddressReached(Redirect(QStringLiteral("access_token=PUSHED&expires_in=5184000&state=x")));
    // Nothing is pending, so the answer is dropped without a message. The long lifetime matters
    // here: an accepted token would be stored without an exchange and show up in the settings.
    EXPECT_TRUE(Token().isEmpty());
    EXPECT_TRUE(m_statuses.isEmpty());

    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("hello")));
    // Kept so that it can be tried again after the sign-in it belongs to has ended.
    const QString state = LastState();
    // From another page, then with another state: the sign-in ends without a token.
    m_commands->SignInAddressReached(
        QUrl(m_server->Site() + QStringLiteral("/elsewhere.html#access_token=PUSHED&expires_in=5184000&state=") + state));
    // The state was right but the page was not. Unlike the dialog's own address, this one carries
    // a token, so it ends the sign-in with a message.
    ASSERT_EQ(m_statuses.size(), 1);
    EXPECT_TRUE(m_statuses.front().startsWith(QStringLiteral("Could not sign in to Facebook: ")));

    m_commands->ShareonFacebook1Click(TextItem(QStringLiteral("hello")));
    m_commands->SignInAddressReached(
        Redirect(QStringLiteral("access_token=PUSHED&expires_in=5184000&state=") + state)); // the spent one
    // This time the page was right and the state belonged to the sign-in before, which again ends
    // the pending one.
    EXPECT_EQ(m_statuses.size(), 2);
    // A spent sign-in takes nothing more, even its own state.
    m_commands->SignInAddressReached(
        Redirect(QStringLiteral("access_token=PUSHED&expires_in=5184000&state=") + LastState()));
    EXPECT_EQ(m_statuses.size(), 2);
    EXPECT_TRUE(Token().isEmpty());
    // Not one of the refused tokens got as far as an exchange or a post.
    EXPECT_TRUE(m_server->Requests().empty());
}

// The last four rows differ from the first in a single value, so each shows one condition at work.
// The type decides and not the name: a folder called "dir.png" is not offered. Html is not offered
// either, although the command itself would post it as text.
TEST(ShareCommandsMenu, OfferedForOneTextLinkOrPicture)
{
    const struct {
        const char* name;
        int selected;
        bool groupRow;
        const char* caption;
        int type;
        bool tls;
        bool offered;
    } cases[] = {
        {"text", 1, false, "hello", ContentTypes::Text, true, true},
        {"link", 1, false, "https://example.test/", ContentTypes::Link, true, true},
        {"e-mail address", 1, false, "someone@example.test", ContentTypes::Link, true, true},
        {"picture", 1, false, "shot.PNG", ContentTypes::Picture, true, true},
        {"picture with its own thumbnail", 1, false, "photo.jpeg", ContentTypes::FirstOwnPicture + 4, true, true},
        {"file that is no picture", 1, false, "notes.txt", ContentTypes::File, true, false},
        {"folder named like a picture", 1, false, "dir.png", ContentTypes::Folder, true, false},
        {"html", 1, false, "page", ContentTypes::Html, true, false},
        {"rich text", 1, false, "doc", ContentTypes::RichText, true, false},
        {"two selected", 2, false, "hello", ContentTypes::Text, true, false},
        {"none selected", 0, false, "hello", ContentTypes::Text, true, false},
        {"group row", 1, true, "hello", ContentTypes::Text, true, false},
        {"no secure connections", 1, false, "hello", ContentTypes::Text, false, false},
    };
    for (const auto& c : cases) {
        const ClipboardItem item = PreviewItem(QString::fromLatin1(c.caption), c.type);
        EXPECT_EQ(ShareCommands::CanShare(c.selected, c.groupRow, item, c.tls), c.offered) << c.name;
    }
}

TEST(ShareSignInPage, ScriptsRunOnTheSignInPageOnlyAndAddressesComeBack)
{
    // The same page answers whatever path is asked for. Its script changes just the fragment,
    // which alters the address without loading anything, so the change proves both that scripts
    // run and that such moves are reported.
    const TinyHttpServer site([](const QString&) {
        return TinyHttpServer::Response("Content-Type: text/html\r\n",
                                        "<html><body><script>location.hash = 'ran';</script>sign in</body></html>");
    });
    PaneHome home;
    std::vector<QUrl> reached;
    const QUrl page(site.Address(QStringLiteral("/dialog/oauth/?state=1")));
    ASSERT_TRUE(home.pane.StartSignIn(page, [&](const QUrl& url) { reached.push_back(url); }));
    auto* web = qobject_cast<SafeWebView*>(home.pane.WebView());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(home.pane.CurrentViewer(), PreviewPane::Viewer::Web);
    EXPECT_TRUE(web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));

    // The page's script moved to its own fragment, and the view told of it.
    QUrl withFragment = page;
    withFragment.setFragment(QStringLiteral("ran"));
    // The web engine works asynchronously and may report other addresses first, so the whole list
    // is searched until the time runs out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QUrl& url : reached) {
                if (url == withFragment)
                    return true;
            }
            return false;
        },
        kWebTimeoutMs));

    // Anything shown next has scripts off, and its addresses go nowhere.
    const std::size_t before = reached.size();
    home.pane.ShowItem(PreviewItem(QStringLiteral("copied"), ContentTypes::Html, QStringLiteral("<p>copied</p>")));
    EXPECT_FALSE(web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    const QUrl local = QUrl::fromLocalFile(home.folders.dataFolder + QStringLiteral("hItem.html"));
    // Waiting for the new address matters for the next check: only after the view has moved on
    // does an unchanged count show that the old callback is no longer called.
    EXPECT_TRUE(QTest::qWaitFor([&] { return web->url() == local; }, kWebTimeoutMs));
    EXPECT_EQ(reached.size(), before);

    // Scripts come back on for a new sign-in, and clearing the preview must switch them off as
    // well, without another item being shown.
    ASSERT_TRUE(home.pane.StartSignIn(page, [](const QUrl&) {}));
    EXPECT_TRUE(web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    home.pane.ClearPreview();
    EXPECT_FALSE(web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}
