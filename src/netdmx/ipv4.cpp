#include "netdmx/ipv4.h"

namespace netdmx {

std::optional<Ipv4> ParseIpv4(std::string_view text)
{
    Ipv4 address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        while (at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + unsigned(text[at++] - '0');
        const std::size_t digits = at - first;
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size())
        return std::nullopt;
    return address;
}

std::string Ipv4Text(Ipv4 address)
{
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool IsUnicast(Ipv4 address)
{
    return address != 0 && address != 0xFFFFFFFF && address >> 28 != 0xE;
}

bool IsHostAddress(Ipv4 address, Ipv4 interfaceAddress, Ipv4 netmask)
{
    const Ipv4 network = interfaceAddress & netmask;
    return IsUnicast(address) && address != network && address != (network | ~netmask);
}

bool InSubnet(Ipv4 address, Ipv4 interfaceAddress, Ipv4 netmask)
{
    return (address & netmask) == (interfaceAddress & netmask);
}

}  // namespace netdmx
