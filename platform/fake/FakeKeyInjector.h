#pragma once

#include "platform/KeyInjector.h"

#include <functional>

// Test double: counts the pastes it was asked to send.
class FakeKeyInjector : public KeyInjector {
public:
    int pastes = 0;
    bool succeed = true;
    std::function<void()> onPaste;

    bool SendPaste() override
    {
        ++pastes;
        if (onPaste)
            onPaste();
        return succeed;
    }
};
