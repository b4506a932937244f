#pragma once

#include "common/AppFolders.h"

#include <QString>

#include <functional>

class Connectivity;
class Dialogs;
class SettingsStore;
class SoundPlayer;
class VendorConfig;

// What the settings dialog and its pages work with. The opener fills it; the dialog owns none of
// it. Services that live in layers above the dialog (autostart, the desktop launcher) arrive as
// callbacks, so the dialog is tested without them.
struct SettingsDialogContext {
    SettingsStore* settings = nullptr;
    // The folders as they are now; the dialog reads them each time it needs them.
    std::function<AppFolders()> folders;
    const VendorConfig* vendor = nullptr;
    Dialogs* dialogs = nullptr;
    SoundPlayer* sound = nullptr;
    Connectivity* connectivity = nullptr;

    // The log-on start: whether it is on for this program, and switching it. Setting returns
    // false on failure (the callee has told the user).
    std::function<bool()> queryAutostart;
    std::function<bool(bool enable)> setAutostart;
    // "Create Desktop shortcut"; the result is not shown.
    std::function<bool()> createDesktopShortcut;
    // "Check Version": checks and, when there is a newer version, downloads it and starts the
    // updater without asking; true then, and the dialog closes with kClosedForUpdate so the
    // program can close for the update. Without it the button stays disabled.
    std::function<bool()> checkForUpdate;
};
