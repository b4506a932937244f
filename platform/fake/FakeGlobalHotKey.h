#pragma once

#include "platform/GlobalHotKey.h"

#include <functional>

// Test double: remembers the registered combination; Press() plays the user.
class FakeGlobalHotKey : public GlobalHotKey {
public:
    struct Combination {
        int modifiers = 0;
        int keyCode = 0;
    };

    // Set by the test: combinations owned by another program fail.
    std::function<bool(int modifiers, int keyCode)> taken;
    bool registered = false;
    Combination combination;
    int registerCalls = 0;
    int unregisterCalls = 0;

    bool Register(int modifiers, int keyCode) override
    {
        ++registerCalls;
        Unregister();
        if (keyCode == 0 || (taken && taken(modifiers, keyCode)))
            return false;
        registered = true;
        combination = {modifiers, keyCode};
        return true;
    }
    void Unregister() override
    {
        ++unregisterCalls;
        registered = false;
        combination = {};
    }
    void Press()
    {
        if (registered)
            emit activated();
    }
};
