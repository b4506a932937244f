#include "platform/x11/X11GlobalHotKey.h"

#include "platform/x11/XTestKeyInjector.h"
#include "platform/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int kCtrlShift = HotKeyModifiers::Ctrl | HotKeyModifiers::Shift;

// Types keys with xdotool (XTest): the server treats them as typed on the keyboard.
bool Type(const QStringList& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    return xdotool.waitForStarted(kPeerTimeoutMs) && WaitForExit(xdotool) && xdotool.exitCode() == 0;
}

// This test program started again as a second X client that tries the combination and, when it
// gets it, holds it until its input closes (see DISABLED_HolderProcess).
class Holder {
public:
    Holder(int modifiers, int keyCode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TUCKIN_HOTKEY_HOLD"), QStringLiteral("%1,%2").arg(modifiers).arg(keyCode));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=X11GlobalHotKey.DISABLED_HolderProcess")});
    }
    ~Holder()
    {
        m_process.closeWriteChannel();
        if (!WaitForExit(m_process))
            m_process.kill();
        m_process.waitForFinished(kPeerTimeoutMs);
    }
    // "registered" or "taken"; empty when the holder never said.
    QByteArray Answer()
    {
        static_cast<void>(QTest::qWaitFor([&] {
            m_said += m_process.readAllStandardOutput();
            return m_said.contains("HOLDER registered") || m_said.contains("HOLDER taken")
                || m_process.state() == QProcess::NotRunning;
        }, kPeerTimeoutMs));
        if (m_said.contains("HOLDER registered"))
            return "registered";
        if (m_said.contains("HOLDER taken"))
            return "taken";
        return {};
    }
    // Ends the holder; its grab goes with its connection.
    bool End()
    {
        m_process.closeWriteChannel();
        return WaitForExit(m_process);
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

// Records the key presses it receives.
class KeyRecorder : public QWidget {
public:
    QList<QKeyCombination> presses;

protected:
    void keyPressEvent(QKeyEvent* event) override { presses << event->keyCombination(); }
};

} // namespace

// Run only as the second client of CombinationOwnedByAnotherClientFailsCleanly.
TEST(X11GlobalHotKey, DISABLED_HolderProcess)
{
    const QStringList wanted = qEnvironmentVariable("TUCKIN_HOTKEY_HOLD").split(QLatin1Char(','));
    ASSERT_EQ(wanted.size(), 2);
    X11GlobalHotKey hotKey;
    const bool registered = hotKey.Register(wanted[0].toInt(), wanted[1].toInt());
    std::printf("HOLDER %s\n", registered ? "registered" : "taken");
    std::fflush(stdout);
    // Held until the test closes our input.
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

TEST(X11GlobalHotKey, PressedCombinationActivatesWhateverTheLocks)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    struct Case {
        int modifiers;
        int keyCode;
        const char* typed;
    };
    const Case cases[] = {
        {kCtrlShift, 'V', "ctrl+shift+v"},
        // Not Ctrl+Alt with a function key: the X server keeps those for switching terminals.
        {HotKeyModifiers::Alt, 0x74, "alt+F5"},
        {HotKeyModifiers::Ctrl | HotKeyModifiers::Alt, 'K', "ctrl+alt+k"},
        {HotKeyModifiers::Shift, '7', "shift+7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        X11GlobalHotKey hotKey;
        QSignalSpy activated(&hotKey, &GlobalHotKey::activated);
        ASSERT_TRUE(hotKey.Register(c.modifiers, c.keyCode));
        const QString combination = QString::fromLatin1(c.typed);
        ASSERT_TRUE(Type({combination}));
        EXPECT_TRUE(WaitForSignals(activated, 1));
        // NumLock and CapsLock are modifiers to X; the hotkey works with them on too.
        ASSERT_TRUE(Type({QStringLiteral("Num_Lock"), combination, QStringLiteral("Num_Lock")}));
        EXPECT_TRUE(WaitForSignals(activated, 2));
        ASSERT_TRUE(Type({QStringLiteral("Caps_Lock"), combination, QStringLiteral("Caps_Lock")}));
        EXPECT_TRUE(WaitForSignals(activated, 3));
    }
}

TEST(X11GlobalHotKey, UnregisteredCombinationIsSilent)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    X11GlobalHotKey hotKey;
    QSignalSpy activated(&hotKey, &GlobalHotKey::activated);
    ASSERT_TRUE(hotKey.Register(kCtrlShift, 'V'));
    hotKey.Unregister();
    // A second hotkey typed after the first tells when the server has handled both.
    X11GlobalHotKey marker;
    QSignalSpy markerActivated(&marker, &GlobalHotKey::activated);
    ASSERT_TRUE(marker.Register(kCtrlShift, 'B'));
    ASSERT_TRUE(Type({QStringLiteral("ctrl+shift+v"), QStringLiteral("ctrl+shift+b")}));
    ASSERT_TRUE(WaitForSignals(markerActivated, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 0);

    // Registering again replaces: the old combination is given up.
    ASSERT_TRUE(hotKey.Register(kCtrlShift, 'V'));
    ASSERT_TRUE(hotKey.Register(kCtrlShift, 'N'));
    ASSERT_TRUE(Type({QStringLiteral("ctrl+shift+v"), QStringLiteral("ctrl+shift+n"), QStringLiteral("ctrl+shift+b")}));
    ASSERT_TRUE(WaitForSignals(markerActivated, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 1);
}

TEST(X11GlobalHotKey, UnknownKeyCodesAreRefused)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    X11GlobalHotKey hotKey;
    for (const int keyCode : {0, int('#'), int('a'), 0x7C, 0x6F})
        EXPECT_FALSE(hotKey.Register(HotKeyModifiers::Ctrl, keyCode)) << keyCode;
}

TEST(X11GlobalHotKey, CombinationOwnedByAnotherClientFailsCleanly)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    {
        // We hold it: the other client is refused.
        X11GlobalHotKey hotKey;
        ASSERT_TRUE(hotKey.Register(kCtrlShift, 'V'));
        Holder holder(kCtrlShift, 'V');
        EXPECT_EQ(holder.Answer(), QByteArray("taken"));
    }
    // The other client holds it: we are refused, without a crash, and get it once it is gone.
    Holder holder(kCtrlShift, 'V');
    ASSERT_EQ(holder.Answer(), QByteArray("registered"));
    X11GlobalHotKey hotKey;
    QSignalSpy activated(&hotKey, &GlobalHotKey::activated);
    EXPECT_FALSE(hotKey.Register(kCtrlShift, 'V'));
    // None of the four grabs (with and without the locks) is left half taken.
    X11GlobalHotKey other;
    EXPECT_TRUE(other.Register(kCtrlShift, 'B'));
    ASSERT_TRUE(holder.End());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hotKey.Register(kCtrlShift, 'V'); }, kPeerTimeoutMs));
    ASSERT_TRUE(Type({QStringLiteral("ctrl+shift+v")}));
    EXPECT_TRUE(WaitForSignals(activated, 1));
}

// The simulated Ctrl+V reaches the window that has the focus.
TEST(XTestKeyInjector, PasteReachesTheFocusedWindow)
{
    if (!RunningOnX11())
        GTEST_SKIP() << kNoX11Message;
    KeyRecorder window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    XTestKeyInjector keys;
    ASSERT_TRUE(keys.SendPaste());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.presses.contains(QKeyCombination(Qt::ControlModifier, Qt::Key_V)); },
                                kPeerTimeoutMs));
    // Only the Ctrl and the V went down.
    for (const QKeyCombination press : window.presses)
        EXPECT_TRUE(press.key() == Qt::Key_Control || press == QKeyCombination(Qt::ControlModifier, Qt::Key_V))
            << press.toCombined();
}
