#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class SettingsStore;

// Where the main window goes at its first activation, from the section "Application Position".
struct WindowPlacement {
    bool maximized = false;
    QRect geometry; // used when not maximised
};

// Height and width from the settings (720 and 1000 by default), left and top centred on the
// screen by default (halves rounded to even). A window larger than the screen comes back as
// 1000 by 720; a negative left or top becomes 0.
WindowPlacement RestoreWindowPosition(const SettingsStore& settings, const QSize& screen);

// Writes the window's bounds and whether it is maximised.
void SaveWindowPosition(SettingsStore& settings, const QRect& bounds, bool maximized);

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double value);
