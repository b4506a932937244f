#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Other programs on the real X server, for the tests of the X11 implementations.

constexpr int kPeerTimeoutMs = 15000;

inline bool RunningOnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

inline constexpr char kNoX11Message[] =
    "needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb";

// Waits (processing events, so this program can serve its own selection) until the process ends.
inline bool WaitForExit(QProcess& process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kPeerTimeoutMs);
}

// Waits until the spy has seen `count` signals in all.
inline bool WaitForSignals(QSignalSpy& spy, int count)
{
    return QTest::qWaitFor([&] { return spy.count() >= count; }, kPeerTimeoutMs);
}

// What `xclip -selection clipboard -o [-t target]` prints; this program keeps serving its own
// selection meanwhile.
inline QByteArray ReadClipboardWithXclip(const QString& target = {})
{
    QStringList arguments = {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!xclip.waitForStarted(kPeerTimeoutMs) || !WaitForExit(xclip)) {
        ADD_FAILURE() << "xclip -o did not run: " << xclip.errorString().toStdString();
        return {};
    }
    return xclip.readAllStandardOutput();
}

// Waits until a reporting xclip (PeerProcesses::StartXclip) served `count` data requests; the
// list of targets does not count.
inline bool WaitForServedRequests(QProcess& xclip, int count)
{
    const QByteArray next = "Waiting for selection request number " + QByteArray::number(count + 1) + '\n';
    QByteArray said;
    return QTest::qWaitFor([&] {
        said += xclip.readAllStandardError();
        return said.contains(next);
    }, kPeerTimeoutMs);
}

// Programs started by a test that may keep running in the background (xclip serving the
// selection until someone else takes it). All of them are ended when the test ends.
class PeerProcesses {
public:
    PeerProcesses() = default;
    PeerProcesses(const PeerProcesses&) = delete;
    PeerProcesses& operator=(const PeerProcesses&) = delete;
    ~PeerProcesses() { EndAll(); }

    QProcess& Start(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        auto& process = *m_processes.emplace_back(std::make_unique<QProcess>());
        process.start(program, arguments);
        if (!process.waitForStarted(kPeerTimeoutMs))
            ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        process.write(input);
        process.closeWriteChannel();
        return process;
    }

    // xclip owning the clipboard with the bytes under the target (UTF8_STRING when none). A
    // reporting one tells on its error output each data request it served (ServedRequests).
    QProcess& StartXclip(const QByteArray& bytes, const QString& target = {}, bool reporting = false)
    {
        QStringList arguments = {reporting ? QStringLiteral("-verbose") : QStringLiteral("-quiet"),
                                 QStringLiteral("-selection"), QStringLiteral("clipboard")};
        if (!target.isEmpty())
            arguments << QStringLiteral("-t") << target;
        arguments << QStringLiteral("-i");
        return Start(QStringLiteral("xclip"), arguments, bytes);
    }

    void EndAll()
    {
        for (const auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kPeerTimeoutMs);
            }
        }
        m_processes.clear();
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Numbered lines up to the size: a piece lost, doubled or out of order shows.
inline QByteArray NumberedLines(qsizetype size, const QByteArray& prefix = "line", const QByteArray& suffix = "\n")
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += prefix + ' ' + QByteArray::number(line).rightJustified(8, '0') + " abcdefghijklmnopqrstuvwxyz" + suffix;
    bytes.truncate(size);
    return bytes;
}

// Compares large byte arrays without printing megabytes.
inline void ExpectSameBytes(const QByteArray& actual, const QByteArray& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << "first difference at byte "
                                    << std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first
            - actual.begin();
}

// The PNG bytes of the picture.
inline QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small picture with one odd pixel, to tell it from others after a round trip.
inline QImage SamplePicture()
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(4, 2, QColor(200, 0, 0));
    return image;
}
