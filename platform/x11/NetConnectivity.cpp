#include "platform/x11/NetConnectivity.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

bool NetConnectivity::IsConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    constexpr unsigned kUsable = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        const unsigned flags = entry->ifa_flags;
        connected = (flags & IFF_LOOPBACK) == 0 && (flags & kUsable) == kUsable;
    }
    freeifaddrs(list);
    return connected;
}
