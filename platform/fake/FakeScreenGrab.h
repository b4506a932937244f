#pragma once

#include "platform/ScreenGrab.h"

// Test double: hands out the photo the test set and counts the grabs.
class FakeScreenGrab : public ScreenGrab {
public:
    ScreenPhoto photo;
    int grabs = 0;

    ScreenPhoto GrabScreen() override
    {
        ++grabs;
        return photo;
    }
};
