#include "platform/sys/networkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace sys {

std::vector<Ipv4Interface> ipv4Interfaces()
{
    std::vector<Ipv4Interface> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        Ipv4Interface one;
        one.name = entry->ifa_name;
        one.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (entry->ifa_netmask != nullptr)
            one.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        one.up = (entry->ifa_flags & IFF_UP) != 0;
        one.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        found.push_back(one);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace sys
