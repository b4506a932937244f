#include "windows/VendorMail.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "support/LocalSmtpServer.h"
#include "support/TestCertificates.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSupport = QStringLiteral("support@vendor.test");
const QString kUser = QStringLiteral("me@x.test");
const QString kPassword = QStringLiteral("right");

class FeedbackMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_certificates.Ok());
        LocalSmtpServer::Options options;
        options.user = kUser;
        options.password = kPassword;
        options.certificateFile = m_certificates.CertificateFile();
        options.keyFile = m_certificates.KeyFile();
        options.implicitTls = true;
        options.refused = {QStringLiteral("refused@vendor.test")};
        m_server = std::make_unique<LocalSmtpServer>(options);
        ASSERT_TRUE(m_server->Running());
        m_feedback.setPlainText(QStringLiteral("Lovely program, ünïcode too"));
        m_send.setEnabled(true);
        m_context.settings = &m_settings;
        m_context.dialogs = &m_dialogs;
        m_context.supportAddress = kSupport;
        m_context.status = [this](const QString& text) { m_status = text; };
        m_context.openEmailSettings = [this] {
            ++m_settingsOpened;
            if (m_fillProfileInDialog)
                FillProfile(kPassword);
        };
    }

    void FillProfile(const QString& password)
    {
        m_settings.SetString(SettingKeys::EmailName, QStringLiteral("Me"));
        m_settings.SetString(SettingKeys::EmailAddress, kUser);
        m_settings.SetString(SettingKeys::EmailPass, password);
        m_settings.SetString(SettingKeys::EmailServer, QStringLiteral("127.0.0.1"));
        m_settings.SetInteger(SettingKeys::EmailPort, m_server->Port());
        m_settings.SetBool(SettingKeys::EmailSSL, true);
        m_settings.SetString(SettingKeys::EmailCAFile, m_certificates.CaFile());
    }

    TestCertificates m_certificates;
    std::unique_ptr<LocalSmtpServer> m_server;
    SettingsStore m_settings;
    FakeDialogs m_dialogs;
    VendorMailContext m_context;
    QPlainTextEdit m_feedback;
    QPushButton m_send;
    QString m_status;
    int m_settingsOpened = 0;
    bool m_fillProfileInDialog = false;
};

TEST_F(FeedbackMailTest, AMissingProfileOpensTheSettingsAndTheFeedbackIsSentAndCleared)
{
    m_fillProfileInDialog = true;
    SendFeedback(m_context, &m_feedback, &m_send);

    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_EQ(m_status, QStringLiteral("Email was sent successfully"));
    EXPECT_TRUE(m_feedback.toPlainText().isEmpty());
    EXPECT_FALSE(m_send.isEnabled());
    const QList<LocalSmtpServer::Message> messages = m_server->Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].recipients, QStringList{kSupport});
    EXPECT_EQ(messages[0].mailFrom, kUser);
    EXPECT_TRUE(messages[0].data.contains("Subject: Feedback from Tuck.In"));
}

TEST_F(FeedbackMailTest, NothingIsSentAndTheTextStaysWhenTheProfileStaysIncompleteOrTheLoginFails)
{
    // The account dialog cancelled: the text stays and can be sent once the account is set.
    SendFeedback(m_context, &m_feedback, &m_send);
    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_TRUE(m_server->Commands().isEmpty());
    EXPECT_FALSE(m_feedback.toPlainText().isEmpty());
    EXPECT_TRUE(m_send.isEnabled());
    EXPECT_TRUE(m_dialogs.informations.isEmpty());

    // The login refused: the status says so, a box says why, and "Send" stays for another try.
    FillProfile(QStringLiteral("wrong"));
    SendFeedback(m_context, &m_feedback, &m_send);
    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_EQ(m_status, QStringLiteral("Could not login to mail server"));
    ASSERT_EQ(m_dialogs.informations.size(), 1);
    EXPECT_TRUE(m_dialogs.informations[0].startsWith(QStringLiteral("Could not login to mail server: ")))
        << m_dialogs.informations[0].toStdString();
    EXPECT_TRUE(m_dialogs.informations[0].contains(QStringLiteral("password")) &&
                m_dialogs.informations[0].contains(QStringLiteral("535")))
        << m_dialogs.informations[0].toStdString();
    EXPECT_FALSE(m_feedback.toPlainText().isEmpty());
    EXPECT_TRUE(m_send.isEnabled());
    EXPECT_TRUE(m_server->Messages().isEmpty());
}

TEST_F(FeedbackMailTest, APlainServerWithoutStarttlsIsNamedAndNoPasswordGoesOut)
{
    LocalSmtpServer::Options options;
    options.user = kUser;
    options.password = kPassword;
    LocalSmtpServer plain(options);
    ASSERT_TRUE(plain.Running());
    FillProfile(kPassword);
    m_settings.SetInteger(SettingKeys::EmailPort, plain.Port());
    m_settings.SetBool(SettingKeys::EmailSSL, false);

    SendFeedback(m_context, &m_feedback, &m_send);
    EXPECT_EQ(m_status, QStringLiteral("Could not login to mail server"));
    ASSERT_EQ(m_dialogs.informations.size(), 1);
    EXPECT_TRUE(m_dialogs.informations[0].contains(QStringLiteral("STARTTLS"))) << m_dialogs.informations[0].toStdString();
    EXPECT_TRUE(plain.Saw(QStringLiteral("EHLO")));
    EXPECT_FALSE(plain.Saw(QStringLiteral("AUTH")));
    EXPECT_FALSE(m_feedback.toPlainText().isEmpty());
    EXPECT_TRUE(m_send.isEnabled());
}

TEST_F(FeedbackMailTest, AnEmptyFeedbackLeavesSendDisabledWhenTheDialogIsCancelled)
{
    m_feedback.clear();
    SendFeedback(m_context, &m_feedback, &m_send);
    EXPECT_EQ(m_settingsOpened, 1);
    EXPECT_FALSE(m_send.isEnabled());
}

TEST_F(FeedbackMailTest, ARefusalIsShownWithTheServersTextAndClearsTheText)
{
    FillProfile(kPassword);
    m_context.supportAddress = QStringLiteral("refused@vendor.test");
    SendFeedback(m_context, &m_feedback, &m_send);
    ASSERT_EQ(m_dialogs.informations.size(), 1);
    EXPECT_TRUE(m_dialogs.informations[0].startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(m_dialogs.informations[0].contains(QStringLiteral("550"))) << m_dialogs.informations[0].toStdString();
    EXPECT_TRUE(m_feedback.toPlainText().isEmpty());
    EXPECT_FALSE(m_server->Saw(QStringLiteral("DATA")));
}

TEST(ContactVendorTest, TheAddressGoesToTheMailProgramOrOnOfferToTheClipboard)
{
    struct Case {
        const char* what;
        bool opens;
        Dialogs::Answer answer;
        bool asked;
        bool copied;
    };
    const Case cases[] = {
        {"a mail program opens", true, Dialogs::Answer::Yes, false, false},
        {"none opens, copy it", false, Dialogs::Answer::Yes, true, true},
        {"none opens, leave it", false, Dialogs::Answer::No, true, false},
    };
    for (const Case& c : cases) {
        FakeDialogs dialogs;
        dialogs.answers = {c.answer};
        QUrl opened;
        QString copied;
        VendorMailContext context;
        context.dialogs = &dialogs;
        context.supportAddress = kSupport;
        context.openUrl = [&](const QUrl& url) {
            opened = url;
            return c.opens;
        };
        context.copyText = [&](const QString& text) { copied = text; };
        ContactVendor(context);
        EXPECT_EQ(opened, QUrl(QStringLiteral("mailto:support@vendor.test"))) << c.what;
        EXPECT_EQ(dialogs.questions.size(), c.asked ? 1 : 0) << c.what;
        if (c.asked) {
            EXPECT_EQ(dialogs.questions[0],
                      QStringLiteral("Can't open an email client, do you want to copy the email to the clipboard?"));
        }
        EXPECT_EQ(copied, c.copied ? kSupport : QString()) << c.what;
    }
}

} // namespace
