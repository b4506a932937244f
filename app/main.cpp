#include "app/AppIcon.h"
#include "app/AppStartup.h"
#include "app/Application.h"
#include "app/ErrorReports.h"
#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"
#include "app/MaintenanceCommands.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/fMain.h"
#include "common/PrivateFiles.h"
#include "platform/x11/QtDialogs.h"
#include "platform/x11/QtShellIcons.h"
#include "platform/x11/XdgDesktopOpener.h"
#include "platform/x11/QtSoundPlayer.h"
#include "platform/x11/QtTrayIcon.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11DesktopQueries.h"
#include "platform/x11/X11WindowHints.h"
#include "platform/x11/InotifyFileWatcher.h"
#include "platform/x11/X11GlobalHotKey.h"
#include "platform/x11/XTestKeyInjector.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLockFile>
#include <QSessionManager>
#include <QStringList>
#include <QTimer>

#include <malloc.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Everything the program creates (the store, the settings, copies of files and pictures,
    // their folders) is its user's alone, whichever part of it creates the file.
    RememberUserUmask(::umask(077));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);

    // Console commands never need a display; the import draws icons off screen when there is none.
    if (IsConsoleCommand(commandLine)) {
        if (MakesTypePictures(commandLine))
            return RunWithTypePictures(argc, argv, [&] { return RunConsoleCommand(commandLine, stdout, stderr); });
        QCoreApplication app(argc, argv);
        return RunConsoleCommand(commandLine, stdout, stderr);
    }

    // Clipboard watching, the hot key, pasting and window placement need X11: in a Wayland
    // session the window runs on XWayland unless the user chose a platform.
    if (!PreferX11Platform().isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        std::fprintf(stderr, "tuckin: this Wayland session offers no X11 display (XWayland), which Tuck.in needs\n");

    // Qt::AA_ShareOpenGLContexts stays off: it would load the OpenGL driver at every start for a
    // web preview most sessions never open. The web module draws its pages without the GPU.
    // Qt's GStreamer media backend crashes when GStreamer's base plugins are missing, as on a
    // plain Debian install; the FFmpeg one needs nothing more.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");

    // A later start only asks the running program to show itself, which needs neither a display
    // nor a window: that is settled on a console application first. Only one application object
    // may exist at a time, so it is gone before the window's own is created. The lock taken here
    // is held on, so no other start can slip in between.
    QString appHome;
    std::unique_ptr<QLockFile> instanceLock;
    {
        QCoreApplication console(argc, argv);
        appHome = ResolveAppHome(commandLine.home);
        // The updater runs beside the program it replaces, so it neither asks for nor holds the
        // one-instance lock.
        const bool updater = IsUpdaterExecutable(QCoreApplication::applicationFilePath());
        if (!updater) {
            QString lockError;
            instanceLock = SingleInstance::TakeLock(appHome, &lockError);
            // A home that cannot be written is no running program to hand over to.
            if (!instanceLock && !lockError.isEmpty()) {
                std::fprintf(stderr, "tuckin: Tuck.in cannot start: %s\n", lockError.toLocal8Bit().constData());
                return 1;
            }
            if (!instanceLock)
                return AskRunningToShow(appHome, stderr);
        }
    }

    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tuck.in"));
    QApplication::setDesktopFileName(QStringLiteral("tuckin"));
    // The program ends when its main window closes, not when its last window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon = AppIcon();
    QApplication::setWindowIcon(icon);
    // Without a desktop session Qt picks a theme with no file-type icons; files then get the
    // common theme's icons instead of one generic page.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    // A fatal signal leaves a report that the next start offers to send; the updater has none.
    if (instanceLock)
        InstallFatalSignalReport(QDir(appHome).filePath(QLatin1String(kPendingReportName)));
    SingleInstance instance(appHome);
    QString instanceError;
    if (instanceLock)
        instance.Listen(std::move(instanceLock), &instanceError);
    // The program runs on; a later start cannot hand over to it and says so.
    if (!instanceError.isEmpty())
        std::fprintf(stderr, "tuckin: %s\n", instanceError.toLocal8Bit().constData());

    X11Clipboard clipboard;
    X11DesktopQueries desktop;
    QtTrayIcon tray(icon);
    QtDialogs dialogs;
    X11WindowHints windowHints;
    QtSoundPlayer sound;
    QtShellIcons icons;
    XdgDesktopOpener opener;
    X11GlobalHotKey hotKey;
    XTestKeyInjector keys;
    InotifyFileWatcher fileWatcher;
    PlatformServices services;
    services.clipboard = &clipboard;
    services.desktop = &desktop;
    services.tray = &tray;
    services.dialogs = &dialogs;
    services.windowHints = &windowHints;
    services.sound = &sound;
    services.icons = &icons;
    services.opener = &opener;
    services.hotKey = &hotKey;
    services.keys = &keys;
    services.fileWatcher = &fileWatcher;

    TfrmMain window(appHome, QCoreApplication::applicationFilePath(), services);
    QObject::connect(&window, &TfrmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::requestReceived, &window,
                     [&window](const QString& request, QString* reply) { *reply = window.HandleRequest(request); });

    // The end of the session and termination signals close without the exit question, and
    // nothing then waits for a click: every box or dialog waiting for an answer is given up.
    // One that arrives while the window is still being created (a notice of the start-up on
    // screen) closes it once creation is done; an application object that never ran its loop
    // would not quit.
    bool created = false;
    bool terminating = false;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, [&] {
        terminating = true;
        dialogs.EndForShutdown();
        if (created)
            window.CloseWithoutQuestion();
    });
    // A logout first asks to save (and may still be cancelled); only its real end quits, and that
    // closes the window without the exit question and past "minimise instead of closing".
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.CommitSessionData(); });
    const auto closeForQuit = [&window, &dialogs] {
        dialogs.EndForShutdown();
        if (!window.FormCloseDone())
            window.CloseWithoutQuestion();
    };
    QObject::connect(&app, &Application::quitRequested, &window, closeForQuit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, closeForQuit);

    // Reading the store leaves freed pieces all over the heap; the program then sits in the tray
    // for hours, so the pages go back to the system once start-up is over.
    QObject::connect(&window, &TfrmMain::readyToCapture, &window, [] { malloc_trim(0); });

    // For the start-up benchmark: says when the window is shown and the clipboard is watched.
    if (qEnvironmentVariableIsSet("TUCKIN_STARTUP_REPORT")) {
        QObject::connect(&window, &TfrmMain::readyToCapture, &window, [] {
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "tuckin: ready\n");
                std::fflush(stderr);
            });
        });
    }

    if (!window.FormCreate())
        return 1;
    created = true;
    if (terminating) {
        window.CloseWithoutQuestion();
        return 0;
    }
    window.show();
    return QApplication::exec();
}
