#pragma once

#include "online/SmtpClient.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Dialogs;
class QTimer;
class QWidget;
class SettingsStore;

// A report left for the next start by a fatal signal or a freeze, in the app home.
inline constexpr char kPendingReportName[] = "pending-bugreport.txt";

// What the error reporter works with.
struct ErrorReportContext {
    SettingsStore* settings = nullptr;
    std::function<void()> saveSettings;
    Dialogs* dialogs = nullptr;
    QWidget* owner = nullptr;
    // The vendor's report account; reports go only over TLS.
    SmtpAccount account;
    QString supportAddress;
    QString pendingReportPath;
};

// The program's top-level error handler: asks the user whether to send a report of an error
// that nothing else caught, and sends it to the vendor. Reports carry the error, the program's
// version and the system's name; never item contents or stored secrets.
class ErrorReporter {
public:
    explicit ErrorReporter(ErrorReportContext context);
    ~ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // The reporter that the application's event handling calls; null while none exists.
    static ErrorReporter* Installed();

    // Asks for the user's address and sends the report. An error already reported in this run,
    // or one raised while a report is being asked for or sent, is not asked again. True when a
    // report was sent.
    bool ReportUnhandledError(const QString& error);
    // A report left by the previous run (a fatal signal) or by a freeze is offered once and
    // removed, sent or not. True when one was sent.
    bool OfferPendingReport();

    // The last send's outcome.
    const SmtpResult& LastResult() const { return m_lastResult; }
    // The report's text as sent, without anything but what is given here and the system's name.
    static QString ReportText(const QString& error, const QString& address);

private:
    bool AskAddress(QString* address);
    bool Send(const QString& report);

    ErrorReportContext m_context;
    QSet<QString> m_reported;
    bool m_busy = false;
    SmtpResult m_lastResult;
};

// Delivers an event; an exception that escapes it goes to the installed reporter, or, before
// one exists, to the user as a message. False when one escaped.
bool DeliverReportingErrors(const std::function<bool()>& deliver);

// Makes fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) leave a report at
// pendingReportPath, written with async-signal-safe calls only, before they end the process as
// they would have.
void InstallFatalSignalReport(const QString& pendingReportPath);

// Watches the thread it is made on (the user-interface thread): when it has not answered for
// freezeMs, the report "The application seems to be frozen." is left at pendingReportPath, once
// per run; when the thread answers again, recovered() is emitted on it.
class FreezeWatch : public QObject {
    Q_OBJECT

public:
    FreezeWatch(const QString& pendingReportPath, int freezeMs, QObject* parent = nullptr);
    ~FreezeWatch() override;

signals:
    void recovered();

private:
    void Beat();
    void Watch();

    QString m_path;
    int m_freezeMs;
    QTimer* m_beat = nullptr;
    std::atomic<qint64> m_lastBeatMs{0};
    std::atomic<bool> m_frozen{false};
    bool m_reported = false; // watch thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
