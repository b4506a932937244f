#pragma once

#include <QString>

// The user's desktop folder as the desktop names it (`xdg-user-dir DESKTOP`); only when that
// program is missing, $XDG_DESKTOP_DIR, else ~/Desktop. Empty when there is no desktop: no
// answer, or the answer is the home folder itself (the desktop's way of saying it has none).
QString DesktopFolder();

// "Create Desktop shortcut": a launcher named after the executable's file name + ".desktop" in
// the desktop folder, starting the program (with "--home DIR" when appHomeArgument is not empty)
// in the executable's folder. An existing file is left untouched (false); other failures are
// silent too. True when the launcher was written.
bool CreateDesktopShortcut(const QString& executablePath, const QString& appHomeArgument);
