#pragma once

#include "app/PlatformServices.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/fake/FakeWindowHints.h"

#include <QTemporaryDir>

#include <memory>

// Fakes of every desktop service a main window needs, and a fresh app home for it. The user
// key goes to a private folder so tests never touch a real one.
struct AppTestHome {
    QTemporaryDir home;
    QTemporaryDir userData;
    FakeTrayIcon tray;
    FakeDialogs dialogs;
    FakeWindowHints windowHints;
    FakeDesktopQueries desktop;

    AppTestHome() { qputenv("XDG_DATA_HOME", userData.path().toUtf8()); }

    PlatformServices Services()
    {
        PlatformServices services;
        services.tray = &tray;
        services.dialogs = &dialogs;
        services.windowHints = &windowHints;
        services.desktop = &desktop;
        return services;
    }

    QString Path() const { return home.path() + QStringLiteral("/"); }
    QString DataFolder() const { return Path() + QStringLiteral("data/VellumkeepSettings/"); }
    // A program file inside the app home, as if installed there.
    QString Executable() const { return Path() + QStringLiteral("bin/tuckin"); }
};
