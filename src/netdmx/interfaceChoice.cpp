#include "netdmx/interfaceChoice.h"

#include "netdmx/ipv4.h"

namespace netdmx {

std::optional<sys::Ipv4Interface> ChooseInterface(std::string_view wanted,
                                                  const std::vector<sys::Ipv4Interface>& interfaces)
{
    const std::optional<Ipv4> address = ParseIpv4(wanted);
    for (const sys::Ipv4Interface& one : interfaces)
        if (address ? one.address == *address : one.name == wanted)
            return one;
    return std::nullopt;
}

std::uint32_t DirectedBroadcast(const sys::Ipv4Interface& interface)
{
    return interface.address | ~interface.netmask;
}

bool SentTo(const sys::Ipv4Interface& interface, std::uint32_t destination, std::uint32_t source)
{
    return destination == interface.address || destination == DirectedBroadcast(interface)
           || (destination == 0xFFFFFFFF && InSubnet(source, interface.address, interface.netmask));
}

std::string InterfaceText(const sys::Ipv4Interface& interface)
{
    return interface.name + " (" + Ipv4Text(interface.address) + ")";
}

}  // namespace netdmx
