#pragma once

#include <QImage>
#include <QRect>

// A still copy of the primary screen. Other monitors are not included.
struct ScreenPhoto {
    // The screen at its device pixels; its device pixel ratio is the screen's, so drawn at the
    // window's coordinates it covers exactly the screen's geometry.
    QImage picture;
    // Where the screen lies on the desktop, in the windows' (device-independent) coordinates.
    // It need not start at 0,0.
    QRect geometry;
};

class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    // A null picture when the screen cannot be read.
    virtual ScreenPhoto GrabScreen() = 0;
};
