/*
 * Drives the email composer by mouse clicks and compares what the user sees with what reaches a
 * mail server on 127.0.0.1. ComposerHome builds a composer and records its calls back to the main
 * window; the fixture lends the same certificates to server and account. In the sending tests the
 * server starts first, because its port goes into the account, then the composer is created,
 * filled in and clicked. Results are read straight after the click, so sending has to be over when
 * the click returns. The last test goes through the preview pane and follows the composer's
 * lifetime.
 */
#include "browse/preview/TfrmEmail.h"

#include "PreviewTestSupport.h"

#include "support/LocalSmtpServer.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Login name, sender address and envelope sender in one. Its domain is also the one the Message-ID
// check expects.
const QString kUser = QStringLiteral("me@x.test");
// What the test servers accept. An account with any other password gets the 535 answer.
const QString kPassword = QStringLiteral("letmein");

// The subject, the Message-ID, the text and the attachment of a received message, as Python's
// email package reads them.
QJsonObject ReadBack(const QByteArray& data, const QString& folder)
{
    // Each call overwrites the same file, so the folder has to be writable and must hold nothing
    // else of that name.
    const QString path = folder + QStringLiteral("/received.eml");
    QFile file(path);
    // A short write counts as a failure too. Every failure here gives an empty object, whose
    // subject then differs from the expected one in the caller.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    // Closing flushes what QFile still buffers; without it Python could read a truncated message.
    file.close();
    // Text and attachment travel as base64, since JSON cannot carry raw bytes.
    // get_payload(decode=True) undoes the transfer encoding but not the character set, so a
    // byte-order mark or a changed line ending stays visible to the test. The walk goes through
    // the parts in order, so texts[0] is the first plain text part, even if a .txt attachment
    // counts as one as well. A missing Message-ID comes back as the word None, which the caller's
    // pattern rejects.
    static const char script[] = R"(
import base64, email, email.policy, json, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
files = [p for p in msg.iter_attachments()]
texts = [p for p in msg.walk() if p.get_content_type() == 'text/plain']
print(json.dumps({'subject': str(msg['Subject']),
                  'message_id': str(msg['Message-ID']), 'has_return_path': msg['Return-Path'] is not None,
                  'text': base64.b64encode(texts[0].get_payload(decode=True)).decode() if texts else None,
                  'filename': files[0].get_filename() if files else None,
                  'content': base64.b64encode(files[0].get_payload(decode=True)).decode() if files else None}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // waitForFinished is also false when Python could not be started, so a missing interpreter
    // ends here as well as a run of over 30 seconds.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A composer as the preview makes it, with the main window's side recorded.
struct ComposerHome {
    // Declared before composer, as are the lists: members are destroyed in reverse order, so the
    // composer goes first, while all that its callbacks write to still exists.
    SettingsStore settings;
    QStringList statuses;
    QStringList messages;
    QStringList tlsAskedFor;
    // Read at each call, not copied into the context. Set it before Create if the composer's first
    // state is to depend on it.
    bool tlsAnswer = true;
    int settingsOpened = 0;
    std::function<void()> onOpenSettings;
    std::unique_ptr<TfrmEmail> composer;

    // The callbacks capture this, so a ComposerHome must stay where it is once Create has run.
    EmailComposerContext Context()
    {
        EmailComposerContext context;
        context.showStatus = [this](const QString& text) { statuses.append(text); };
        context.showMessage = [this](const QString& text) { messages.append(text); };
        context.openEmailSettings = [this] {
            ++settingsOpened;
            // Calling an empty std::function throws, and most tests leave this one unset.
            if (onOpenSettings)
                onOpenSettings();
        };
        context.tlsAvailable = [this](const QString& caFile) {
            tlsAskedFor.append(caFile);
            return tlsAnswer;
        };
        return context;
    }

    void Create(const QString& address, bool enabled)
    {
        // The unique_ptr owns the composer and deletes it with the ComposerHome.
        composer.reset(TfrmEmail::CreateEmail(address, enabled, settings, Context(), nullptr));
        composer->resize(500, 400);
        composer->show();
    }

    template <typename T>
    T* Child(const char* name) const
    {
        // Searches all levels by object name and by class; a wrong name or a wrong T gives
        // nullptr, which most callers dereference without a check.
        return composer->findChild<T*>(QString::fromLatin1(name));
    }
};

class EmailComposerTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all tests share one set of certificates.
    // They are released in TearDownTestSuite and not left to static destruction.
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }
    void SetUp() override
    {
        // Keeps a proxy named in the environment out of the way to the local server. Both
        // spellings are set because programs differ in which one they read. The values stay for
        // the rest of the process and pass to child processes.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs on
        // missing certificates.
        ASSERT_TRUE(s_certificates->Ok());
    }

    // The server has to be running already, as its port is needed here. SSL=1 goes with
    // implicitTls on the server, and CAFile names the test's own authority, without which the
    // server's certificate would be refused. The password is a parameter so that a case can differ
    // from what the server accepts.
    static void SetAccount(SettingsStore& settings, int port, const QString& password)
    {
        settings.SetFromLines({QStringLiteral("[Email]"), QStringLiteral("Name=Ann Example"), QStringLiteral("Email=") + kUser,
                               QStringLiteral("Pass=") + password, QStringLiteral("SSL=1"),
                               QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=%1").arg(port),
                               QStringLiteral("CAFile=") + s_certificates->CaFile()});
    }

    static std::unique_ptr<TestCertificates> s_certificates;
};

std::unique_ptr<TestCertificates> EmailComposerTest::s_certificates;

// Every case gets its own server and composer, so the recorded statuses, messages and commands
// belong to that case alone. The checks go from what the user saw, over the fields, to what the
// server received.
TEST_F(EmailComposerTest, SendReportsEachOutcomeWhereTheUserSeesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The length is given because the content has a zero byte: 3 + 1 + 3 = 7 bytes. Without it
    // QByteArray would stop after "one". The name has a non-ASCII letter to test the encoding of
    // file names.
    const QString attachment = PreviewHome::Write(dir.filePath(QStringLiteral("Notiz für dich.txt")), QByteArray("one\0two", 7));

    // The rows below fill the members by position, so a new member needs a value at the same place
    // in each row.
    struct Case {
        const char* name;
        QString to;
        QString subject;
        QString text;
        QString attachment;
        QString password;
        // Recipients the server turns down although the login succeeds.
        QStringList refused;
        // expected
        QString shownTo;
        QString status;         // empty: none
        QString messagePart;    // empty: no message box
        QStringList delivered;  // the recipients of the one received message; empty: nothing sent
        bool connects;          // the server was reached at all
    };
    const QString sent = QStringLiteral("Email was sent successfully");
    const QString fill = QStringLiteral("Please fill all relevant fields before sending");
    const QString invalid = QStringLiteral("Invalid recipients");
    const Case cases[] = {
        {"two recipients, a non-ASCII subject and a file", QStringLiteral("a@x.test; b@x.test"),
         QStringLiteral("Grüße aus Köln"), QStringLiteral("Hello\nthere"), attachment, kPassword, {},
         QStringLiteral("a@x.test, b@x.test"), sent, {}, {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}, true},
        {"a name before an address", QStringLiteral("Ann Example <a@x.test>;b@x.test"), QStringLiteral("Hi"),
         QStringLiteral("text"), attachment, kPassword, {}, QStringLiteral("Ann Example <a@x.test>,b@x.test"), sent, {},
         {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}, true},
        {"the second recipient refused", QStringLiteral("a@x.test, b@x.test"), QStringLiteral("Hi"),
         QStringLiteral("text"), {}, kPassword, {QStringLiteral("b@x.test")}, QStringLiteral("a@x.test, b@x.test"), {},
         QStringLiteral("Error: 550 5.1.1 <b@x.test>: Recipient address rejected"), {}, true},
        {"a wrong password", QStringLiteral("a@x.test"), QStringLiteral("Hi"), QStringLiteral("text"), {},
         QStringLiteral("wrong"), {}, QStringLiteral("a@x.test"), QStringLiteral("Could not login to mail server"),
         QStringLiteral("535"), {}, true},
        {"a header in the subject", QStringLiteral("a@x.test"), QStringLiteral("Hi\r\nBcc: c@x.test"),
         QStringLiteral("text"), {}, kPassword, {}, QStringLiteral("a@x.test"), {}, QStringLiteral("subject"), {}, false},
        {"a header in the recipients", QStringLiteral("a@x.test\r\nBcc: c@x.test"), QStringLiteral("Hi"),
         QStringLiteral("text"), {}, kPassword, {}, {}, invalid, {}, {}, false},
        {"a name alone after an address", QStringLiteral("a@x.test, Ann Example"), QStringLiteral("Hi"),
         QStringLiteral("text"), {}, kPassword, {}, QStringLiteral("a@x.test, Ann Example"), invalid, {}, {}, false},
        {"an invalid recipient after a valid one", QStringLiteral("a@x.test; nobody"), QStringLiteral("Hi"),
         QStringLiteral("text"), {}, kPassword, {}, QStringLiteral("a@x.test, nobody"), invalid, {}, {}, false},
        {"an empty subject", QStringLiteral("a@x.test"), QStringLiteral("  "), QStringLiteral("text"), {}, kPassword, {},
         QStringLiteral("a@x.test"), fill, {}, {}, false},
        {"a message of blanks", QStringLiteral("a@x.test"), QStringLiteral("Hi"), QStringLiteral(" \n "), {}, kPassword, {},
         QStringLiteral("a@x.test"), fill, {}, {}, false},
        {"a missing attachment", QStringLiteral("a@x.test"), QStringLiteral("Hi"), QStringLiteral("text"),
         dir.filePath(QStringLiteral("gone.txt")), kPassword, {}, QStringLiteral("a@x.test"), {},
         QStringLiteral("does not exist"), {}, false},
        {"a folder as attachment", QStringLiteral("a@x.test"), QStringLiteral("Hi"), QStringLiteral("text"), dir.path(),
         kPassword, {}, QStringLiteral("a@x.test"), {}, QStringLiteral("folder"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSmtpServer::Options options;
        options.user = kUser;
        // The server's password stays fixed while the account below takes the case's own, which is
        // how the wrong password row fails.
        options.password = kPassword;
        options.certificateFile = s_certificates->CertificateFile();
        options.keyFile = s_certificates->KeyFile();
        options.implicitTls = true;
        options.refused = c.refused;
        LocalSmtpServer server(options);
        // ASSERT leaves the whole test, so the remaining cases are skipped; the EXPECT checks let
        // them go on.
        ASSERT_TRUE(server.Running());

        ComposerHome home;
        SetAccount(home.settings, server.Port(), c.password);
        // The starting address is replaced below, so that the recipients come from the case and
        // not from creation.
        home.Create(QStringLiteral("someone@x.test"), true);
        ASSERT_TRUE(home.Child<QPushButton>("btnSend")->isEnabled());
        home.Child<QLineEdit>("txtTo")->setText(c.to);
        home.Child<QLineEdit>("txtSubject")->setText(c.subject);
        home.Child<QPlainTextEdit>("mMessage")->setPlainText(c.text);
        home.Child<QLineEdit>("beAttachment")->setText(c.attachment);
        QTest::mouseClick(home.Child<QPushButton>("btnSend"), Qt::LeftButton);

        // Compares the whole list: exactly one status, or none at all. An extra progress text
        // would fail here.
        EXPECT_EQ(home.statuses, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        if (c.messagePart.isEmpty()) {
            EXPECT_TRUE(home.messages.isEmpty()) << home.messages.join(QLatin1Char('|')).toStdString();
        } else {
            // Has to be fatal, because at(0) needs an entry.
            ASSERT_EQ(home.messages.size(), 1);
            EXPECT_TRUE(home.messages.at(0).contains(c.messagePart, Qt::CaseInsensitive))
                << home.messages.at(0).toStdString();
        }
        // An empty shownTo means the field is not compared, as in the row with a line break in the
        // recipients.
        if (!c.shownTo.isEmpty()) {
            EXPECT_EQ(home.Child<QLineEdit>("txtTo")->text(), c.shownTo);
        }
        // The fields stay as they were.
        EXPECT_EQ(home.Child<QLineEdit>("txtSubject")->text(), c.subject);
        EXPECT_EQ(home.Child<QPlainTextEdit>("mMessage")->toPlainText(), c.text);
        EXPECT_TRUE(home.Child<QPushButton>("btnSend")->isEnabled());

        // EHLO opens the SMTP dialogue, and with implicit TLS it follows the handshake. Its
        // absence shows that the input was rejected without talking to the server.
        EXPECT_EQ(server.Saw(QStringLiteral("EHLO")), c.connects);
        const QList<LocalSmtpServer::Message> received = server.Messages();
        // A refusal must come before the content: no DATA command, not just no stored message.
        if (c.delivered.isEmpty()) {
            EXPECT_TRUE(received.isEmpty());
            EXPECT_FALSE(server.Saw(QStringLiteral("DATA")));
            continue;
        }
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.at(0).mailFrom, kUser);
        EXPECT_EQ(received.at(0).recipients, c.delivered);
        const QJsonObject parsed = ReadBack(received.at(0).data, dir.path());
        EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(), c.subject);
        // What mail servers look for: "<left@domain>", no Return-Path of the sender's own, and a
        // text part that starts with the text, not with a byte-order mark.
        const QString messageId = parsed.value(QStringLiteral("message_id")).toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[^@<>\\s]+@x\\.test>$")).match(messageId).hasMatch())
            << messageId.toStdString();
        // An empty object from a failed ReadBack would pass this check; the subject check above
        // catches that, since no delivered row has an empty subject.
        EXPECT_FALSE(parsed.value(QStringLiteral("has_return_path")).toBool());
        // Mail uses CRLF line ends and the text part ends with one: "Hello\nthere" has to arrive
        // as "Hello\r\nthere\r\n".
        EXPECT_EQ(QByteArray::fromBase64(parsed.value(QStringLiteral("text")).toString().toLatin1()),
                  c.text.toUtf8().replace("\n", "\r\n") + "\r\n");
        EXPECT_EQ(parsed.value(QStringLiteral("filename")).toString(), QStringLiteral("Notiz für dich.txt"));
        // Byte for byte, including the zero byte in the middle.
        EXPECT_EQ(QByteArray::fromBase64(parsed.value(QStringLiteral("content")).toString().toLatin1()),
                  QByteArray("one\0two", 7));
    }
}

// A login that fails says why, in the client's own words, besides the short status.
TEST_F(EmailComposerTest, AFailedLoginSaysWhy)
{
    // Filled with the port of a server that ends with the inner block, so that an account can
    // point to a port where nobody listens.
    int nobodyPort = 0;
    {
        LocalSmtpServer gone;
        ASSERT_TRUE(gone.Running());
        nobodyPort = gone.Port();
    }
    struct Case {
        const char* name;
        bool serverTls;   // implicit TLS on the server; otherwise plain without STARTTLS
        bool listening;
        // Becomes SSL=1 or SSL=0 in the account, independently of what the server does.
        bool accountTls;
        QString caFile;
        QString password;
        QStringList reasonParts;
    };
    const QString testCa = s_certificates->CaFile();
    const QString missingCa = QStringLiteral("/nonexistent/ca.pem");
    // Each row breaks one step on the way to a login: encryption, trust in the certificate,
    // reading the CA file, the password, the connection itself. An empty caFile leaves the test
    // authority unnamed, so the valid certificate is refused. The parts are words the message must
    // contain, such as the port number when nobody listens.
    const Case cases[] = {
        {"a plain server without STARTTLS", false, true, false, testCa, kPassword, {"STARTTLS", "password is not sent"}},
        {"a certificate nobody trusts", true, true, true, {}, kPassword, {"certificate", "refused"}},
        {"a CA file that is not there", true, true, true, missingCa, kPassword, {"cannot be read", missingCa}},
        {"a wrong password", true, true, true, testCa, QStringLiteral("wrong"), {"password", "535"}},
        {"nobody listening", false, false, false, testCa, {}, {"connect", QString::number(nobodyPort)}},
    };
    const QString loginFailed = QStringLiteral("Could not login to mail server");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSmtpServer::Options options;
        options.user = kUser;
        options.password = kPassword;
        // Without certificate files the server stays plain and offers no STARTTLS.
        if (c.serverTls) {
            options.certificateFile = s_certificates->CertificateFile();
            options.keyFile = s_certificates->KeyFile();
            options.implicitTls = true;
        }
        LocalSmtpServer server(options);
        ASSERT_TRUE(server.Running());

        ComposerHome home;
        // Written out here because SetAccount fixes TLS and the CA file, which vary in this test.
        // In the row with nobody listening the server above still runs, but the account points to
        // the other port.
        home.settings.SetFromLines({QStringLiteral("[Email]"), QStringLiteral("Email=") + kUser,
                                    QStringLiteral("Pass=") + c.password,
                                    QStringLiteral("SSL=") + (c.accountTls ? QStringLiteral("1") : QStringLiteral("0")),
                                    QStringLiteral("Server=127.0.0.1"),
                                    QStringLiteral("Port=%1").arg(c.listening ? server.Port() : nobodyPort),
                                    QStringLiteral("CAFile=") + c.caFile});
        home.Create(QStringLiteral("a@x.test"), true);
        ASSERT_TRUE(home.Child<QPushButton>("btnSend")->isEnabled());
        home.Child<QLineEdit>("txtSubject")->setText(QStringLiteral("Hi"));
        home.Child<QPlainTextEdit>("mMessage")->setPlainText(QStringLiteral("text"));
        QTest::mouseClick(home.Child<QPushButton>("btnSend"), Qt::LeftButton);

        EXPECT_EQ(home.statuses, QStringList{loginFailed});
        ASSERT_EQ(home.messages.size(), 1);
        const QString& said = home.messages.at(0);
        // The message box repeats the short status, then a colon and the reason.
        EXPECT_TRUE(said.startsWith(loginFailed + QStringLiteral(": "))) << said.toStdString();
        for (const QString& part : c.reasonParts)
            EXPECT_TRUE(said.contains(part, Qt::CaseInsensitive)) << part.toStdString() << " in " << said.toStdString();
        // MAIL starts a message after the login, so it must not appear once the login has failed.
        EXPECT_FALSE(server.Saw(QStringLiteral("MAIL")));
        EXPECT_TRUE(home.Child<QPushButton>("btnSend")->isEnabled());
    }
}

TEST_F(EmailComposerTest, SendStateFollowsTheProfileAndTheSecureConnection)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool enabled;   // the profile's completeness, as the preview passes it
        bool tls;       // what the TLS check answers
        QString from;
        bool canSend;
    };
    const Case cases[] = {
        {"complete, secure connections possible",
         {"[Email]", "Name=Ann", "Email=ann@x.test", "Server=mail.x.test", "CAFile=/tmp/ca.pem"}, true, true,
         QStringLiteral("Ann <ann@x.test>"), true},
        {"complete, no secure connections", {"[Email]", "Email=ann@x.test", "Server=mail.x.test"}, true, false,
         QStringLiteral("Sent By Tuck.in <ann@x.test>"), false},
        {"incomplete", {"[Email]", "Name=", "Email=ann@x.test"}, false, true, QStringLiteral(" <ann@x.test>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposerHome home;
        home.settings.SetFromLines(c.lines);
        home.tlsAnswer = c.tls;
        home.Create(QStringLiteral("bob@x.test"), c.enabled);
        EXPECT_EQ(home.Child<QLineEdit>("txtTo")->text(), QStringLiteral("bob@x.test"));
        EXPECT_EQ(home.Child<QLineEdit>("txtFrom")->text(), c.from);
        EXPECT_TRUE(home.Child<QLineEdit>("txtFrom")->isReadOnly());
        EXPECT_EQ(home.Child<QPushButton>("btnSend")->isEnabled(), c.canSend);
        auto* link = home.Child<QLabel>("lblNoEmail");
        ASSERT_NE(link, nullptr);
        // The link shows exactly when sending is not possible. isHidden tells the widget's own
        // state, whatever its parents do.
        EXPECT_EQ(link->isHidden(), c.canSend);
        EXPECT_EQ(link->text(), QStringLiteral("Email settings are missing"));
        EXPECT_TRUE(link->font().bold() && link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // With an incomplete profile the test leaves open whether TLS is asked about at all.
        if (c.enabled) {
            ASSERT_FALSE(home.tlsAskedFor.isEmpty());
            // The check may be asked more than once, so the last question counts. It must carry
            // the account's CA file, "/tmp/ca.pem" in the first row.
            EXPECT_EQ(home.tlsAskedFor.constLast(), home.settings.String(SettingKeys::EmailCAFile));
        }
    }

    // The link opens the settings; what was entered there counts at once.
    ComposerHome home;
    home.settings.SetFromLines({QStringLiteral("[Email]"), QStringLiteral("Email=ann@x.test")});
    // Plays the user entering the missing server. It must be set before the click, which runs it.
    home.onOpenSettings = [&home] { home.settings.SetString(SettingKeys::EmailServer, QStringLiteral("mail.x.test")); };
    // Created as not enabled, yet the button is expected to work after the click: the composer has
    // to look at the settings again and not keep this flag.
    home.Create(QStringLiteral("bob@x.test"), false);
    auto* link = home.Child<QLabel>("lblNoEmail");
    ASSERT_FALSE(link->isHidden());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(home.settingsOpened, 1);
    EXPECT_TRUE(home.Child<QPushButton>("btnSend")->isEnabled());
    EXPECT_TRUE(link->isHidden());
}

TEST_F(EmailComposerTest, ThePreviewMakesAComposerForAnAddressAndFreesItAfterwards)
{
    PaneHome home;
    home.settings.SetFromLines({QStringLiteral("[Email]"), QStringLiteral("Email=ann@x.test"), QStringLiteral("Server=mail.x.test")});
    QStringList statuses;
    // The steps below lead to a status line but to no message box and no settings dialog, so those
    // callbacks stay unset.
    EmailComposerContext context;
    context.showStatus = [&statuses](const QString& text) { statuses.append(text); };
    context.tlsAvailable = [](const QString&) { return true; };
    home.pane.SetEmailContext(context);
    home.pane.resize(600, 500);
    home.pane.show();

    home.pane.ShowItem(PreviewItem(QStringLiteral("Bob <bob@x.test>"), ContentTypes::Text));
    ASSERT_EQ(home.pane.CurrentViewer(), PreviewPane::Viewer::Email);
    // QPointer turns null when its object is destroyed, which lets the end of the test see the
    // deletion without touching freed memory.
    const QPointer<TfrmEmail> first = home.pane.EmailComposer();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(home.pane.EmailComposerSlot()->isAncestorOf(first));
    EXPECT_EQ(first->findChild<QLineEdit*>(QStringLiteral("txtTo"))->text(), QStringLiteral("Bob <bob@x.test>"));
    EXPECT_TRUE(first->findChild<QPushButton*>(QStringLiteral("btnSend"))->isEnabled());

    // The composer works from within the pane: an empty subject is reported on the status line.
    QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("btnSend")), Qt::LeftButton);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Please fill all relevant fields before sending")});

    home.pane.ShowItem(PreviewItem(QStringLiteral("ann@x.test"), ContentTypes::Text));
    const QPointer<TfrmEmail> second = home.pane.EmailComposer();
    ASSERT_FALSE(second.isNull());
    // Holds whether or not the first composer is already gone: a cleared QPointer gives null, and
    // second is not null.
    EXPECT_NE(second.data(), first.data());

    home.pane.ShowItem(PreviewItem(QStringLiteral("plain words"), ContentTypes::Text));
    // The pane lets go of the composer at once, even if the object itself is deleted later.
    EXPECT_EQ(home.pane.EmailComposer(), nullptr);
    // deleteLater takes effect in the event loop, which does not run here, so the pending
    // deletions of all objects are carried out by hand. Without this a composer released that way
    // would still exist at the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

} // namespace
