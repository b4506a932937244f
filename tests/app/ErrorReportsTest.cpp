#include "app/ErrorReports.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDialogs.h"
#include "support/LocalSmtpServer.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSupport = QStringLiteral("support@vendor.test");
const QString kReportUser = QStringLiteral("reports@vendor.test");
const QString kReportPass = QStringLiteral("report-pass");

// The attachment "bugreport.txt" of a received message, decoded by Python's mail parser.
QString AttachedReport(const QByteArray& message)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email\n"
                                 "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
                                 "for p in m.walk():\n"
                                 "    if p.get_filename() == 'bugreport.txt':\n"
                                 "        sys.stdout.buffer.write(p.get_payload(decode=True))\n")});
    python.write(message);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput());
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ErrorReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_certificates.Ok());
        ASSERT_TRUE(m_home.isValid());
        LocalSmtpServer::Options options;
        options.user = kReportUser;
        options.password = kReportPass;
        options.certificateFile = m_certificates.CertificateFile();
        options.keyFile = m_certificates.KeyFile();
        options.implicitTls = true;
        m_server = std::make_unique<LocalSmtpServer>(options);
        ASSERT_TRUE(m_server->Running());
        // Secrets of the user's that a report must never carry.
        m_settings.SetString(SettingKeys::EmailPass, QStringLiteral("user-secret-pass"));
        m_settings.SetString(SettingKeys::AccessToken, QStringLiteral("token-abc-123"));
    }

    ErrorReportContext Context()
    {
        ErrorReportContext context;
        context.settings = &m_settings;
        context.saveSettings = [this] { ++m_saves; };
        context.dialogs = &m_dialogs;
        context.account.server = QStringLiteral("127.0.0.1");
        context.account.port = m_server->Port();
        context.account.implicitTls = true;
        context.account.user = kReportUser;
        context.account.password = kReportPass;
        context.account.caFile = m_certificates.CaFile();
        context.account.timeoutSeconds = 20;
        context.supportAddress = kSupport;
        context.pendingReportPath = PendingPath();
        return context;
    }
    QString PendingPath() const { return m_home.filePath(QLatin1String(kPendingReportName)); }

    TestCertificates m_certificates;
    QTemporaryDir m_home;
    std::unique_ptr<LocalSmtpServer> m_server;
    SettingsStore m_settings;
    FakeDialogs m_dialogs;
    int m_saves = 0;
};

TEST_F(ErrorReportsTest, AnEscapedExceptionIsReportedOnceAfterTheAddressIsGiven)
{
    ErrorReporter reporter(Context());
    ASSERT_EQ(ErrorReporter::Installed(), &reporter);
    m_settings.SetString(SettingKeys::EmailAddress, QStringLiteral("old@x.test"));
    // A wrong entry brings the question back with what was typed.
    m_dialogs.textAnswers = {QStringLiteral("not an address"), QStringLiteral(" me@x.test ")};

    const bool delivered = DeliverReportingErrors([]() -> bool { throw std::runtime_error("disk on fire"); });
    EXPECT_FALSE(delivered);

    ASSERT_EQ(m_dialogs.textPrompts.size(), 2);
    EXPECT_TRUE(m_dialogs.textPrompts[0].startsWith(
        QStringLiteral("Oops, an error occured. Do you want to send us the bug report?\r\n")));
    EXPECT_EQ(m_dialogs.textPrefills, (QStringList{QStringLiteral("old@x.test"), QStringLiteral("not an address")}));
    EXPECT_EQ(m_settings.String(SettingKeys::EmailAddress), QStringLiteral("me@x.test"));
    EXPECT_EQ(m_saves, 1);

    const QList<LocalSmtpServer::Message> messages = m_server->Messages();
    ASSERT_EQ(messages.size(), 1) << reporter.LastResult().text.toStdString();
    EXPECT_EQ(messages[0].recipients, QStringList{kSupport});
    EXPECT_TRUE(messages[0].data.contains("Subject: bug report"));
    const QString report = AttachedReport(messages[0].data);
    EXPECT_TRUE(report.contains(QStringLiteral("disk on fire"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Email: me@x.test")));
    EXPECT_TRUE(report.contains(QStringLiteral("application version: 2.3.2")));
    for (const QByteArray& secret : {QByteArray("user-secret-pass"), QByteArray("token-abc-123")}) {
        EXPECT_FALSE(messages[0].data.contains(secret));
        EXPECT_FALSE(report.contains(QString::fromLatin1(secret)));
    }

    // The same error again is not asked about.
    DeliverReportingErrors([]() -> bool { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(m_dialogs.textPrompts.size(), 2);
    EXPECT_EQ(m_server->Messages().size(), 1);
}

TEST_F(ErrorReportsTest, CancelSendsNothingAndAPlainAccountIsNeverUsed)
{
    {
        ErrorReporter reporter(Context());
        m_dialogs.textAnswers = {std::nullopt};
        EXPECT_FALSE(reporter.ReportUnhandledError(QStringLiteral("first")));
        EXPECT_EQ(m_dialogs.textPrompts.size(), 1);
        EXPECT_EQ(m_saves, 0);
    }
    {
        // Without TLS from the first byte and without a password, STARTTLS could not be
        // required: the report is not sent in clear.
        ErrorReportContext plain = Context();
        plain.account.implicitTls = false;
        plain.account.password.clear();
        ErrorReporter reporter(std::move(plain));
        m_dialogs.textAnswers = {QStringLiteral("me@x.test")};
        EXPECT_FALSE(reporter.ReportUnhandledError(QStringLiteral("second")));
        EXPECT_NE(reporter.LastResult().status, SmtpStatus::Sent);
    }
    EXPECT_TRUE(m_server->Commands().isEmpty());
    EXPECT_TRUE(m_server->Messages().isEmpty());
    EXPECT_EQ(ErrorReporter::Installed(), nullptr);
}

TEST_F(ErrorReportsTest, AFatalSignalLeavesAReportThatTheNextStartOffersOnce)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallFatalSignalReport(PendingPath());
        std::raise(SIGSEGV);
        _exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const QString left = ReadText(PendingPath());
    EXPECT_TRUE(left.contains(QStringLiteral("The program ended on signal %1").arg(SIGSEGV))) << left.toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("application version: 2.3.2")));

    ErrorReporter reporter(Context());
    m_dialogs.textAnswers = {QStringLiteral("me@x.test")};
    EXPECT_TRUE(reporter.OfferPendingReport()) << reporter.LastResult().text.toStdString();
    EXPECT_FALSE(QFile::exists(PendingPath()));
    const QList<LocalSmtpServer::Message> messages = m_server->Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(AttachedReport(messages[0].data).contains(QStringLiteral("The program ended on signal")));
    // Offered once: nothing is left to offer.
    EXPECT_FALSE(reporter.OfferPendingReport());
    EXPECT_EQ(m_dialogs.textPrompts.size(), 1);
}

TEST_F(ErrorReportsTest, AFrozenWindowIsReportedWhenItAnswersAgain)
{
    FreezeWatch watch(PendingPath(), 200);
    QSignalSpy recovered(&watch, &FreezeWatch::recovered);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(PendingPath()));
    // The event loop stands still far longer than the limit.
    QThread::msleep(1500);
    // Still without serving events, so the watch may take its time to write.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(PendingPath()) && !deadline.hasExpired())
        QThread::msleep(50);
    QThread::msleep(100);
    EXPECT_TRUE(ReadText(PendingPath()).contains(QStringLiteral("The application seems to be frozen.")));
    ASSERT_TRUE(recovered.wait(5000));
    EXPECT_EQ(recovered.count(), 1);

    // Reported once per run, however often it freezes.
    QFile::remove(PendingPath());
    QThread::msleep(1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(PendingPath()));
}

} // namespace
