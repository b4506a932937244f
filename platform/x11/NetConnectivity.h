#pragma once

#include "platform/Connectivity.h"

// Asks the kernel's interface list: connected when an interface other than loopback is up,
// running and has an IPv4 or IPv6 address. It does not reach out to any host.
class NetConnectivity : public Connectivity {
public:
    bool IsConnected() override;
};
