#pragma once

#include "platform/Connectivity.h"

// Test double: answers what the test set, and counts the questions.
class FakeConnectivity : public Connectivity {
public:
    bool connected = true;
    int asked = 0;

    bool IsConnected() override
    {
        ++asked;
        return connected;
    }
};
