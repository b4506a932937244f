#pragma once

#include <QString>

#include <functional>

// The log-on start: the desktop entry $XDG_CONFIG_HOME/autostart/tuckin.desktop (~/.config when
// the variable is unset or not absolute). The file itself is the stored state; no setting holds it.

// Where the entry lives.
QString AutostartFilePath();

// query: whether the entry exists, is not switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false) and its command line starts with exactly executablePath
// (letter case counts) and asks for the same app home: "--home appHomeArgument", or no --home
// when appHomeArgument is empty. A missing or unreadable file is off.
// enable (query false): writes the entry, creating the folder; written again when it was there.
// neither: removes the entry when it exists and is not empty; false when there was none.
// A failure tells the user through showMessage (what failed, translated, a line break and the
// system's reason with the path) and returns false.
bool SetAutostart(bool enable, bool query, const QString& executablePath, const QString& appHomeArgument,
                  const std::function<void(const QString&)>& showMessage = {});
