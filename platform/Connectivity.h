#pragma once

// Whether the machine is online: some interface other than loopback is up and has an address.
class Connectivity {
public:
    virtual ~Connectivity() = default;
    virtual bool IsConnected() = 0;
};
