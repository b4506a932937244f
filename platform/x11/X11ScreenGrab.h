#pragma once

#include "platform/ScreenGrab.h"

// Reads the primary screen's area of the X root window pixel for pixel. The area is the
// screen's real one in device pixels, wherever it lies on the desktop.
class X11ScreenGrab : public ScreenGrab {
public:
    ScreenPhoto GrabScreen() override;
};
