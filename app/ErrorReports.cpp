#include "app/ErrorReports.h"

#include "capture/TextCapture.h"
#include "common/AppVersion.h"
#include "common/BackgroundWork.h"
#include "common/MessageSink.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Dialogs.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

ErrorReporter* g_installed = nullptr;

// The version field of a report: the version and the build's word size.
QString VersionField()
{
    return QLatin1String(kAppVersionText) + (sizeof(void*) == 8 ? QStringLiteral("x64") : QStringLiteral("x32"));
}

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ErrorReporter::ErrorReporter(ErrorReportContext context)
    : m_context(std::move(context))
{
    g_installed = this;
}

ErrorReporter::~ErrorReporter()
{
    if (g_installed == this)
        g_installed = nullptr;
}

ErrorReporter* ErrorReporter::Installed()
{
    return g_installed;
}

QString ErrorReporter::ReportText(const QString& error, const QString& address)
{
    QString text;
    text += QStringLiteral("application version: ") + VersionField() + QStringLiteral("\r\n");
    text += QStringLiteral("Email: ") + address + QStringLiteral("\r\n");
    text += QStringLiteral("date: ") + QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QStringLiteral("\r\n");
    text += QStringLiteral("system: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ")
        + QSysInfo::kernelVersion() + QStringLiteral(", Qt ") + QLatin1String(qVersion()) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n") + error + QStringLiteral("\r\n");
    return text;
}

bool ErrorReporter::AskAddress(QString* address)
{
    if (!m_context.dialogs)
        return false;
    const QString prompt = Translate(QStringLiteral("Oops, an error occured. Do you want to send us the bug report"))
        + QStringLiteral("?\r\n") + Translate(QStringLiteral("Please enter your email so we can contact you"));
    *address = m_context.settings ? m_context.settings->String(SettingKeys::EmailAddress) : QString();
    // The same question comes back, with what was typed, until an address or Cancel.
    for (;;) {
        if (!m_context.dialogs->AskText(m_context.owner, QStringLiteral("Tuck.In"), prompt, address))
            return false;
        *address = address->trimmed();
        if (IsEmailAddress(*address))
            return true;
    }
}

bool ErrorReporter::Send(const QString& report)
{
    // The vendor's account is used over TLS only: from the first byte, or with STARTTLS, which
    // the mail client requires whenever a password is set.
    if (!m_context.account.implicitTls && m_context.account.password.isEmpty()) {
        m_lastResult = {SmtpStatus::LoginFailed, QStringLiteral("error reports are sent only over TLS")};
        return false;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bugreport.txt"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(report.toUtf8()) < 0 || !file.flush()) {
        m_lastResult = {SmtpStatus::Invalid, QStringLiteral("cannot write the report file")};
        return false;
    }
    file.close();

    MailMessage message;
    message.fromName = QStringLiteral("Tuck.in");
    message.fromAddress = m_context.account.user;
    message.to = {m_context.supportAddress};
    message.subject = QStringLiteral("bug report");
    message.text = QStringLiteral("please find the bug report attached");
    message.attachmentPath = path;
    message.attachmentName = QStringLiteral("bugreport.txt");
    SmtpResult result;
    const SmtpAccount account = m_context.account;
    RunWhileWindowsPaint([&] { result = SendMail(account, message); });
    m_lastResult = result;
    return result.status == SmtpStatus::Sent; // the folder and the report go with it
}

bool ErrorReporter::ReportUnhandledError(const QString& error)
{
    if (m_busy || m_reported.contains(error))
        return false;
    m_reported.insert(error);
    m_busy = true;
    bool sent = false;
    QString address;
    if (AskAddress(&address)) {
        if (m_context.settings) {
            m_context.settings->SetString(SettingKeys::EmailAddress, address);
            if (m_context.saveSettings)
                m_context.saveSettings();
        }
        sent = Send(ReportText(error, address));
    }
    m_busy = false;
    return sent;
}

bool ErrorReporter::OfferPendingReport()
{
    QFile file(m_context.pendingReportPath);
    if (m_context.pendingReportPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Written by this program, but read with a cap: the file is outside input all the same.
    const QString left = QString::fromUtf8(file.read(64 * 1024));
    file.close();
    // Asked once: a report the user declines is not asked again.
    QFile::remove(m_context.pendingReportPath);
    return ReportUnhandledError(left.trimmed());
}

bool DeliverReportingErrors(const std::function<bool()>& deliver)
{
    QString text;
    try {
        return deliver();
    } catch (const std::exception& error) {
        text = Translate(QStringLiteral("An unexpected error occurred")) + QStringLiteral(":\r\n")
            + QString::fromLocal8Bit(error.what());
    } catch (...) {
        text = Translate(QStringLiteral("An unexpected error occurred"));
    }
    if (ErrorReporter* reporter = ErrorReporter::Installed())
        reporter->ReportUnhandledError(text);
    else
        ShowUserMessage(text);
    return false;
}

namespace {

// Everything the signal handler writes is ready before any signal comes: it may not allocate.
char g_reportPath[4096];
char g_reportHead[1024];
std::size_t g_reportHeadLength = 0;
alignas(16) char g_alternateStack[64 * 1024];

void WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= std::size_t(written);
    }
}

void WriteNumber(int fd, int value)
{
    char digits[16];
    std::size_t count = 0;
    unsigned number = value < 0 ? 0u : unsigned(value);
    do {
        digits[sizeof digits - 1 - count++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < sizeof digits);
    WriteAll(fd, digits + sizeof digits - count, count);
}

void OnFatalSignal(int signalNumber)
{
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        WriteAll(fd, g_reportHead, g_reportHeadLength);
        static const char kSignal[] = "The program ended on signal ";
        WriteAll(fd, kSignal, sizeof kSignal - 1);
        WriteNumber(fd, signalNumber);
        WriteAll(fd, "\n", 1);
        void* frames[64];
        const int depth = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, depth, fd);
        ::close(fd);
    }
    // The handler was reset on entry: the signal, raised again, ends the process as usual.
    ::raise(signalNumber);
}

} // namespace

void InstallFatalSignalReport(const QString& pendingReportPath)
{
    const QByteArray path = QFile::encodeName(pendingReportPath);
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof g_reportPath)
        return;
    std::memcpy(g_reportPath, path.constData(), std::size_t(path.size()) + 1);
    const QByteArray head = (QStringLiteral("application version: ") + VersionField() + QStringLiteral("\nsystem: ")
                             + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()
                             + QStringLiteral("\n"))
                                .toUtf8()
                                .left(sizeof g_reportHead);
    std::memcpy(g_reportHead, head.constData(), std::size_t(head.size()));
    g_reportHeadLength = std::size_t(head.size());
    // The first call loads the unwinder, which allocates; in the handler it must not.
    void* frame[1];
    ::backtrace(frame, 1);

    // A stack overflow leaves no stack for the handler: it runs on its own.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signalNumber, &action, nullptr);
}

FreezeWatch::FreezeWatch(const QString& pendingReportPath, int freezeMs, QObject* parent)
    : QObject(parent)
    , m_path(pendingReportPath)
    , m_freezeMs(freezeMs)
    , m_beat(new QTimer(this))
{
    m_lastBeatMs = NowMs();
    m_beat->setInterval(std::max(10, std::min(1000, freezeMs / 4)));
    connect(m_beat, &QTimer::timeout, this, &FreezeWatch::Beat);
    m_beat->start();
    m_thread = std::thread([this] { Watch(); });
}

FreezeWatch::~FreezeWatch()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FreezeWatch::Beat()
{
    m_lastBeatMs = NowMs();
    if (m_frozen.exchange(false))
        emit recovered();
}

void FreezeWatch::Watch()
{
    const auto step = std::chrono::milliseconds(std::max(10, std::min(1000, m_freezeMs / 4)));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, step, [this] { return m_stop; })) {
        if (m_reported || NowMs() - m_lastBeatMs.load() <= m_freezeMs)
            continue;
        m_reported = true;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write((QStringLiteral("application version: ") + VersionField() + QStringLiteral("\n")
                        + QStringLiteral("The application seems to be frozen.") + QStringLiteral("\n"))
                           .toUtf8());
            file.close();
        }
        m_frozen = true;
    }
}
