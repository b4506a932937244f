#pragma once

#include <QMargins>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;
class SettingsStore;

// Where the main window goes at its first activation, from the section "Application Position".
struct WindowPlacement {
    bool maximized = false;
    QRect geometry; // used when not maximised
};

// Height and width from the settings (720 and 1000 by default), left and top centred on the
// available area by default (halves rounded to even). A window larger than that area comes back
// as 1000 by 720; whatever was stored, the result and its frame lie inside `available` (a window
// saved on a larger or another screen, or at another scale, is shrunk and moved onto this one).
WindowPlacement RestoreWindowPosition(const SettingsStore& settings, const QRect& available,
                                      const QMargins& frame = {});

// Writes the window's bounds and whether it is maximised.
void SaveWindowPosition(SettingsStore& settings, const QRect& bounds, bool maximized);

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double value);

// The client rectangle `geometry` moved, and made smaller where it must, so that it and its frame
// lie inside `available`.
QRect FitInside(const QRect& geometry, const QMargins& frame, const QRect& available);

// The screen area a top-level widget belongs in: that of the screen under its middle, or its own
// screen's, without panels and docks.
QRect AvailableAreaFor(const QWidget* window);

// The available area of the screen the main window was left on (from the settings), or of its
// own screen when that monitor is gone.
QRect AvailableAreaForStoredPlace(const SettingsStore& settings, const QWidget* window);

// The window manager's frame around a top-level widget; before the window is first mapped it is
// not known yet, and a title bar's height is assumed.
QMargins FrameAround(const QWidget* window);

// Keeps every framed top-level window (dialogs, detached previews) inside the available area of
// its screen when it is shown: at a large scale or on a smaller monitor its designed size or the
// place it was given may not fit.
class ScreenFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_awaitingFrame; // shown before their frame was known
};
