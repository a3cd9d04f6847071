#include "platform/sys/networkInterfaces.h"

#include <vector>

#include "platform/net/winSocket.h"

#include <iphlpapi.h>

namespace sys {

namespace {

// The adapter's name in the ANSI code page, as main's arguments come.
std::string ansiText(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), size, nullptr, nullptr);
    converted.pop_back();  // the terminating zero
    return converted;
}

}  // namespace

std::vector<Ipv4Interface> ipv4Interfaces()
{
    std::vector<Ipv4Interface> found;
    ULONG size = 16 * 1024;
    std::vector<std::uint8_t> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the two calls: try a few times.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                      nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return found;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET)
                continue;
            Ipv4Interface one;
            one.name = ansiText(adapter->FriendlyName);
            one.address = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
            const unsigned prefix = unicast->OnLinkPrefixLength;
            one.netmask = prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
            one.up = adapter->OperStatus == IfOperStatusUp;
            one.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            found.push_back(one);
        }
    }
    return found;
}

}  // namespace sys
