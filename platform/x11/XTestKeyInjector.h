#pragma once

#include "platform/KeyInjector.h"

// Fake key events through the XTest extension on Qt's X connection: the server treats them as
// typed, so they go to the window that has the keyboard focus.
class XTestKeyInjector : public KeyInjector {
public:
    bool SendPaste() override;
};
