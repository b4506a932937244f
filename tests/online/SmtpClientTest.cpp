#include "online/SmtpClient.h"

#include "common/SettingsStore.h"

#include "support/LocalSmtpServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kUser = QStringLiteral("me@x.test");
const QString kPassword = QStringLiteral("s3cret pass");

// Two recipients let a session fail at the second RCPT after the first was accepted.
MailMessage TwoRecipientMessage()
{
    MailMessage message;
    message.fromName = QStringLiteral("Sent By Tuck.in");
    message.fromAddress = kUser;
    message.to = {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")};
    message.subject = QStringLiteral("Greetings");
    // A lone dot ends the DATA phase in SMTP and a leading dot is doubled in transit, so these
    // lines would be cut or altered by careless handling. They must arrive with =2E, the
    // quoted-printable form of a dot.
    message.text = QStringLiteral("first line\n.\n..second");
    return message;
}

class SmtpClientTest : public ::testing::Test {
protected:
    // The certificates are made once and then only read by the tests. Whether that worked is
    // asserted in SetUp.
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(); }
    // Releases them when the suite ends instead of at static destruction after main.
    static void TearDownTestSuite() { s_certificates.reset(); }

    void SetUp() override
    {
        // The server is local; a proxy from the environment must not stand between.
        qputenv("no_proxy", "127.0.0.1");
        // Both spellings are set, so a value already in the environment under either name is
        // replaced.
        qputenv("NO_PROXY", "127.0.0.1");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with
        // certificates that were not made.
        ASSERT_TRUE(s_certificates->Ok());
    }

    static std::unique_ptr<TestCertificates> s_certificates;
};

std::unique_ptr<TestCertificates> SmtpClientTest::s_certificates;

// One table of sessions: how the server is set up, how the client is, and what each side saw.
TEST_F(SmtpClientTest, SessionsEndAsTheServerAndTheAccountAllow)
{
    // The flag implicitTls is applied to both sides, but starttls only to the server: the client
    // has to find that offer in the session itself.
    struct Case {
        const char* name;
        bool serverAuth;
        bool implicitTls;
        bool starttls;
        QStringList refused;
        // the client
        QString password;
        // When false, the account gets an empty caFile.
        bool trustTestCa;
        bool badMessage;
        // expected
        SmtpStatus status;
        // Has to occur somewhere in the result text, so a row can pin down the telling part
        // without fixing the whole message.
        const char* textPart;
        QStringList seen;     // commands the server must have seen, in this order
        QStringList notSeen;  // verbs it must never have seen
        bool delivered;
    };
    // With a password, AUTH must wait for encryption: the plain server without STARTTLS sees EHLO
    // and nothing of the login, while an offered STARTTLS is taken and followed by a second EHLO.
    // Without a password the offer is left alone and MAIL follows directly. One refused recipient
    // ends the session before DATA, so the accepted one gets no mail either.
    const Case cases[] = {
        {"login over implicit TLS with the test CA trusted", true, true, false, {}, kPassword, true, false,
         SmtpStatus::Sent, "", {"EHLO", "AUTH", "AUTH ok", "MAIL <me@x.test>", "RCPT <a@x.test>", "RCPT <b@x.test>", "DATA"},
         {"STARTTLS"}, true},
        {"implicit TLS without the CA trusted", true, true, false, {}, kPassword, false, false,
         SmtpStatus::LoginFailed, "SSL certificate problem", {}, {"EHLO", "AUTH", "MAIL"}, false},
        {"a wrong password", true, true, false, {}, QStringLiteral("wrong"), true, false,
         SmtpStatus::LoginFailed, "535", {"EHLO", "AUTH", "AUTH failed"}, {"MAIL", "DATA"}, false},
        {"the second recipient refused", true, true, false, {QStringLiteral("b@x.test")}, kPassword, true, false,
         SmtpStatus::Refused, "550 5.1.1 <b@x.test>: Recipient address rejected",
         {"AUTH ok", "MAIL <me@x.test>", "RCPT <a@x.test>", "RCPT <b@x.test>"}, {"DATA"}, false},
        {"a password and a plain server without STARTTLS", true, false, false, {}, kPassword, true, false,
         SmtpStatus::LoginFailed, "STARTTLS", {"EHLO"}, {"AUTH", "MAIL"}, false},
        {"a password and a plain server offering STARTTLS", true, false, true, {}, kPassword, true, false,
         SmtpStatus::Sent, "", {"EHLO", "STARTTLS", "EHLO", "AUTH", "AUTH ok", "MAIL <me@x.test>", "DATA"}, {}, true},
        {"no password and a plain server", false, false, false, {}, {}, false, false,
         SmtpStatus::Sent, "", {"EHLO", "MAIL <me@x.test>", "RCPT <a@x.test>", "RCPT <b@x.test>", "DATA"}, {"AUTH"}, true},
        {"no password and a server offering STARTTLS", false, false, true, {}, {}, false, false,
         SmtpStatus::Sent, "", {"EHLO", "MAIL <me@x.test>", "DATA"}, {"STARTTLS", "AUTH"}, true},
        {"a message with a header in its subject", true, true, false, {}, kPassword, true, true,
         SmtpStatus::Invalid, "subject", {}, {"EHLO"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSmtpServer::Options options;
        if (c.serverAuth) {
            options.user = kUser;
            options.password = kPassword;
        }
        // Either way into TLS needs the certificate and its key.
        if (c.implicitTls || c.starttls) {
            options.certificateFile = s_certificates->CertificateFile();
            options.keyFile = s_certificates->KeyFile();
        }
        options.implicitTls = c.implicitTls;
        options.starttls = c.starttls;
        options.refused = c.refused;
        // A new server for each row, so the recorded commands and messages belong to that row
        // alone.
        LocalSmtpServer server(options);
        ASSERT_TRUE(server.Running());

        SmtpAccount account;
        account.server = QStringLiteral("127.0.0.1");
        account.port = server.Port();
        account.implicitTls = c.implicitTls;
        // Set in all rows, so those without a password still name a user and must get by without
        // AUTH.
        account.user = kUser;
        account.password = c.password;
        account.caFile = c.trustTestCa ? s_certificates->CaFile() : QString();
        account.timeoutSeconds = 20;
        MailMessage message = TwoRecipientMessage();
        // A CR LF in the subject would begin a header of its own, here a Bcc to a third address.
        // The row expects Invalid and no EHLO, so the check has to come before any talk with the
        // server.
        if (c.badMessage)
            message.subject = QStringLiteral("Hi\r\nBcc: c@x.test");

        const SmtpResult result = SendMail(account, message);
        EXPECT_EQ(result.status, c.status) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(QLatin1String(c.textPart))) << result.text.toStdString();
        if (c.status != SmtpStatus::Sent) {
            EXPECT_FALSE(result.text.isEmpty());
        }

        const QStringList commands = server.Commands();
        // Each search begins just behind the previous hit, so the order counts but other commands
        // may lie between. With EHLO at 0 and STARTTLS at 1, the second EHLO must be found at 2 or
        // later.
        qsizetype from = 0;
        for (const QString& expected : c.seen) {
            const qsizetype at = commands.indexOf(expected, from);
            EXPECT_GE(at, 0) << expected.toStdString() << " in " << commands.join(QLatin1Char('|')).toStdString();
            // After a miss the start stays where it was, so the remaining commands are still
            // looked for.
            from = at < 0 ? from : at + 1;
        }
        for (const QString& verb : c.notSeen)
            EXPECT_FALSE(server.Saw(verb)) << verb.toStdString() << " in " << commands.join(QLatin1Char('|')).toStdString();

        const QList<LocalSmtpServer::Message> messages = server.Messages();
        if (!c.delivered) {
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).mailFrom, kUser);
        // Comparing the lists also fixes the order of the recipients.
        EXPECT_EQ(messages.at(0).recipients, message.to);
        EXPECT_TRUE(messages.at(0).data.contains("\r\nSubject: Greetings\r\n"));
        // The dots at line starts arrive as written, whatever the transfer made of them.
        EXPECT_TRUE(messages.at(0).data.contains("first line\r\n=2E\r\n=2E.second\r\n"))
            << messages.at(0).data.toStdString();
    }
}

// A refused connection counts as LoginFailed although no login was tried and the account has no
// user.
TEST_F(SmtpClientTest, NobodyListeningIsALoginFailure)
{
    int port = 0;
    {
        // Destroyed at the end of this block, which leaves the number of a port that has just lost
        // its listener.
        LocalSmtpServer gone;
        ASSERT_TRUE(gone.Running());
        port = gone.Port();
    }
    SmtpAccount account;
    account.server = QStringLiteral("127.0.0.1");
    account.port = port;
    account.timeoutSeconds = 20;
    const SmtpResult result = SendMail(account, TwoRecipientMessage());
    EXPECT_EQ(result.status, SmtpStatus::LoginFailed);
    EXPECT_FALSE(result.text.isEmpty());
}

TEST(SmtpAccount, ComesFromTheEmailSection)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool complete;
        QString senderName;
        // Filled by position, so the rows depend on the field order: server, port, implicitTls,
        // user, password, caFile, timeoutSeconds.
        SmtpAccount expected;
    };
    const Case cases[] = {
        {"a full profile",
         {"[Email]", "Name=Ann", "Email= ann@x.test ", "Pass=pw", "SSL=1", "Server= mail.x.test", "Port=465", "CAFile=/ca.pem"},
         true, QStringLiteral("Ann"), {QStringLiteral("mail.x.test"), 465, true, QStringLiteral("ann@x.test"), QStringLiteral("pw"), QStringLiteral("/ca.pem"), 60}},
        {"defaults", {"[Email]", "Email=ann@x.test", "Server=mail.x.test"}, true, QStringLiteral("Sent By Tuck.in"),
         {QStringLiteral("mail.x.test"), 25, false, QStringLiteral("ann@x.test"), {}, {}, 60}},
        {"a port out of range", {"[Email]", "Email=ann@x.test", "Server=mail.x.test", "Port=70000", "Name="}, true, {},
         {QStringLiteral("mail.x.test"), 25, false, QStringLiteral("ann@x.test"), {}, {}, 60}},
        {"a blank server", {"[Email]", "Email=ann@x.test", "Server=   "}, false, QStringLiteral("Sent By Tuck.in"),
         {{}, 25, false, QStringLiteral("ann@x.test"), {}, {}, 60}},
        {"no address", {"[Email]", "Server=mail.x.test"}, false, QStringLiteral("Sent By Tuck.in"), {QStringLiteral("mail.x.test"), 25, false, {}, {}, {}, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each row keeps keys of the previous one out.
        SettingsStore settings;
        settings.SetFromLines(c.lines);
        EXPECT_EQ(SmtpProfileComplete(settings), c.complete);
        EXPECT_EQ(SmtpSenderName(settings), c.senderName);
        // An incomplete profile still yields an account with its gaps left empty, which is why
        // completeness is asked for separately.
        const SmtpAccount account = SmtpAccountFromSettings(settings);
        EXPECT_EQ(account.server, c.expected.server);
        EXPECT_EQ(account.port, c.expected.port);
        EXPECT_EQ(account.implicitTls, c.expected.implicitTls);
        EXPECT_EQ(account.user, c.expected.user);
        EXPECT_EQ(account.password, c.expected.password);
        EXPECT_EQ(account.caFile, c.expected.caFile);
        EXPECT_EQ(account.timeoutSeconds, c.expected.timeoutSeconds);
    }
}

} // namespace
