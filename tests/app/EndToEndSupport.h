#pragma once

// Running the real program under the test's X server, with xclip and the clipboard replay tool
// as the other applications, and reading its store back through "list --json".

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <functional>


inline QProcessEnvironment ProgramEnvironment(const QString& userData)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), userData);
    environment.insert(QStringLiteral("TUCKIN_STARTUP_REPORT"), QStringLiteral("1"));
    return environment;
}

// Waits until the condition holds; false after a generous time.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return false;
}

inline QJsonArray ListItems(const QString& home)
{
    QProcess list;
    list.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home, QStringLiteral("list"), QStringLiteral("--json")});
    list.waitForFinished(10000);
    return QJsonDocument::fromJson(list.readAllStandardOutput()).array();
}

// Polls the store as another program would until the condition holds.
inline bool WaitForItems(const QString& home, const std::function<bool(const QJsonArray&)>& condition, QJsonArray* last)
{
    return WaitUntil([&] {
        *last = ListItems(home);
        return condition(*last);
    }, 15000);
}

inline QJsonObject ItemWithCaption(const QJsonArray& items, const QString& caption)
{
    for (const QJsonValue& value : items) {
        if (value.toObject()[QStringLiteral("Caption")].toString() == caption)
            return value.toObject();
    }
    return {};
}

inline QJsonObject ItemWithContent(const QJsonArray& items, const QString& content)
{
    for (const QJsonValue& value : items) {
        if (value.toObject()[QStringLiteral("TheContent")].toString() == content)
            return value.toObject();
    }
    return {};
}

// Writes a copy's targets, in offered order, as the clipboard replay tool reads them.
inline void WriteRecordingFolder(const QString& folder, const QList<QPair<QString, QByteArray>>& targets)
{
    QDir().mkpath(folder);
    QFile list(folder + QStringLiteral("/targets.txt"));
    list.open(QIODevice::WriteOnly);
    for (const auto& [target, bytes] : targets) {
        list.write(target.toUtf8() + '\n');
        QFile file(folder + QLatin1Char('/') + QString(target).replace(QLatin1Char('/'), QStringLiteral("%2F")));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
}

// A copy the way a browser or word processor makes it: several targets at once.
class MultiFormatCopy {
public:
    MultiFormatCopy(const QString& folder, const QList<QPair<QString, QByteArray>>& targets)
    {
        WriteRecordingFolder(folder, targets);
        m_process.start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY), {folder});
        m_process.waitForReadyRead(10000);
    }
    ~MultiFormatCopy()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

// xclip in the foreground (-quiet), as a real program: it serves the selection itself until the
// next copy takes it over, so the server knows it as the owner's process.
class Xclip {
public:
    ~Xclip()
    {
        for (QProcess* process : m_processes) {
            process->kill();
            process->waitForFinished(3000);
            delete process;
        }
    }
    // Copies the bytes as text, or under the given target (image/png, text/uri-list).
    void Copy(const QByteArray& text, const QString& target = QString())
    {
        auto* xclip = new QProcess;
        m_processes << xclip;
        QStringList arguments{QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                              QStringLiteral("-i")};
        if (!target.isEmpty())
            arguments << QStringLiteral("-t") << target;
        xclip->start(QStringLiteral("xclip"), arguments);
        xclip->waitForStarted(10000);
        xclip->write(text);
        // A large input goes out in many pieces; xclip takes the clipboard only once it has all.
        while (xclip->bytesToWrite() > 0 && xclip->waitForBytesWritten(10000)) {
        }
        xclip->closeWriteChannel();
    }

private:
    QList<QProcess*> m_processes;
};


struct CommandResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs "tuckin --home HOME ARGUMENTS" in the given environment, with input written to its
// standard input.
inline CommandResult RunTuckinWith(const QProcessEnvironment& environment, const QString& home,
                                   const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TUCKIN_EXECUTABLE), QStringList{QStringLiteral("--home"), home} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("tuckin did not end within a minute")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs "tuckin --home HOME ARGUMENTS" as the user would, with input written to its standard
// input. Without a display when asked, to show the command needs none.
inline CommandResult RunTuckin(const QString& home, const QString& userData, const QStringList& arguments,
                        const QByteArray& input = {}, bool withoutDisplay = false)
{
    QProcessEnvironment environment = ProgramEnvironment(userData);
    if (withoutDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    return RunTuckinWith(environment, home, arguments, input);
}

// The program started on an app home; waits until it watches the clipboard.
class RunningProgram {
public:
    RunningProgram(const QString& home, const QString& userData)
    {
        m_process.setProcessEnvironment(ProgramEnvironment(userData));
        m_process.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home});
        QElapsedTimer clock;
        clock.start();
        while (!m_errors.contains("tuckin: ready") && clock.elapsed() < 30000
               && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            m_errors += m_process.readAllStandardError();
        }
    }
    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    bool Ready() const { return m_errors.contains("tuckin: ready"); }
    const QByteArray& Errors() const { return m_errors; }
    // Everything the program wrote to standard error so far, the end of its run included.
    QByteArray AllErrors()
    {
        m_process.waitForReadyRead(0); // takes in what the pipe holds, without waiting
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }
    const QProcess& Process() const { return m_process; }
    // Asks the program to end as the desktop would; true when it did within the time.
    bool Stop(int milliseconds = 5000)
    {
        m_process.terminate();
        return m_process.waitForFinished(milliseconds);
    }

private:
    QProcess m_process;
    QByteArray m_errors;
};

inline QByteArray Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// An X server for one test alone, made the DISPLAY of the test and of what it starts: no other
// test's windows, keys or focus changes reach it, and a window manager started on it changes
// nothing for the others.
class PrivateDesktop {
public:
    enum class WindowManager { None, Openbox };
    explicit PrivateDesktop(WindowManager manager = WindowManager::None)
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        WaitUntil([&] {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
            return number.contains('\n');
        });
        if (number.trimmed().isEmpty())
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display.toLatin1());
        if (manager == WindowManager::None) {
            m_ready = WaitUntil([] { return !Output(QStringLiteral("xdpyinfo"), {}).isEmpty(); });
            return;
        }
        m_manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // The manager is there once it names its check window on the root.
        m_ready = WaitUntil([] {
            return Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id");
        });
    }
    ~PrivateDesktop()
    {
        for (QProcess* process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_previousDisplay);
    }
    bool Ready() const { return m_ready; }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QByteArray m_previousDisplay;
    bool m_ready = false;
};
