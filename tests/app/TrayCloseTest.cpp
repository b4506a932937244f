#include "app/AppIcon.h"
#include "app/fMain.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "platform/x11/QtTrayIcon.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// A private X server, so that a tray on it reaches no other test; with a tray program on demand.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QDeadlineTimer deadline(30000);
        while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(100);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateDisplay()
    {
        for (QProcess* process : {&m_tray, &m_server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
        }
    }

    QString Display() const { return m_display; }

    bool StartTray()
    {
        m_tray.setProcessEnvironment(Environment());
        m_tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
        return m_tray.waitForStarted(10000);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The icon goes to the X tray, not to a notification service of the session around the tests.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("XAUTHORITY"));
        return environment;
    }

private:
    QProcess m_server;
    QProcess m_tray;
    QString m_display;
};

// This test program again, on the private display, running only the child below.
QString RunChild(const PrivateDisplay& display, bool trayExpected)
{
    QProcessEnvironment environment = display.Environment();
    environment.insert(QStringLiteral("TUCKIN_TEST_TRAY_EXPECTED"), trayExpected ? QStringLiteral("1") : QStringLiteral("0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=TrayClose.DISABLED_CloseBoxChild")});
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not finish");
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitCode() != 0 || !output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return output;
    return {};
}

bool BalloonShown()
{
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && QByteArray(top->metaObject()->className()) == "QBalloonTip")
            return true;
    }
    return false;
}

} // namespace

// Run only as the child of CloseBoxHidesToARealTrayAndQuitsWithoutOne, on a display with or
// without a tray: the program as started, with the real tray icon and the default settings.
TEST(TrayClose, DISABLED_CloseBoxChild)
{
    const bool trayExpected = qgetenv("TUCKIN_TEST_TRAY_EXPECTED") == "1";
    AppTestHome test;
    QtTrayIcon tray(AppIcon());
    PlatformServices services = test.Services();
    services.tray = &tray;
    if (trayExpected) {
        ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000))
            << "the tray did not come up";
    } else {
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    }
    TfrmMain window(test.Path(), test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.close();
    if (!trayExpected) {
        EXPECT_TRUE(window.FormCloseDone()) << "without a tray the close box quits";
        return;
    }
    EXPECT_FALSE(window.FormCloseDone());
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isMinimized(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(BalloonShown, 10000)) << "the notice beside the tray icon";
    // The tray icon leads back.
    emit tray.leftClicked();
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isVisible() && !window.isMinimized(); }, 10000));
    window.Ui().Exit1->trigger();
    EXPECT_TRUE(window.FormCloseDone());
}

// The close box on a desktop with a real tray (trayer) leaves the program running behind its
// icon; on the same desktop before any tray runs it ends the program.
TEST(TrayClose, CloseBoxHidesToARealTrayAndQuitsWithoutOne)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start";
    const QString withoutTray = RunChild(display, false);
    EXPECT_TRUE(withoutTray.isEmpty()) << withoutTray.toStdString();
    ASSERT_TRUE(display.StartTray());
    const QString withTray = RunChild(display, true);
    EXPECT_TRUE(withTray.isEmpty()) << withTray.toStdString();
}
