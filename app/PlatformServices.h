#pragma once

class Clipboard;
class Connectivity;
class DesktopQueries;
class Dialogs;
class DesktopOpener;
class FileWatcher;
class GlobalHotKey;
class KeyInjector;
class ScreenGrab;
class ShellIcons;
class SoundPlayer;
class TrayIcon;
class WindowHints;

// The operating-system services the program runs on, chosen once at start-up: the X11 ones in
// the program, fakes in tests. Not owned.
struct PlatformServices {
    Clipboard* clipboard = nullptr;
    DesktopQueries* desktop = nullptr;
    TrayIcon* tray = nullptr;
    Dialogs* dialogs = nullptr;
    WindowHints* windowHints = nullptr;
    SoundPlayer* sound = nullptr;
    ShellIcons* icons = nullptr;
    DesktopOpener* opener = nullptr;
    GlobalHotKey* hotKey = nullptr;
    KeyInjector* keys = nullptr;
    FileWatcher* fileWatcher = nullptr;
    Connectivity* connectivity = nullptr; // the real one when none is given
    ScreenGrab* screenGrab = nullptr;     // the real one when none is given
};
