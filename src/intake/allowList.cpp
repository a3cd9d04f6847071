/*
 * Parses, prints and matches IPv4 networks, and decides whether a sender may be heard. Parsing
 * lets through only addresses without bits beyond the prefix, and contains() relies on that: it
 * masks the sender alone and compares.
 */
#include "intake/allowList.h"

#include <algorithm>

namespace {

netdmx::Ipv4 maskOf(int bits)
{
    // Shifting a 32-bit value by 32 is undefined, so 0 bits gets its own case; 24 bits shift by 8
    // and give 0xFFFFFF00.
    return bits == 0 ? 0 : ~netdmx::Ipv4{0} << (32 - bits);
}

std::optional<int> readBits(std::string_view text)
{
    // Two digits at most, so the sum below cannot overflow. "0" passes and "08" does not; "33"
    // passes here and is refused by the caller's range test.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0')
        || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int bits = 0;
    for (const char c : text)
        bits = bits * 10 + (c - '0');
    return bits;
}

}  // namespace

bool AllowedNetwork::contains(netdmx::Ipv4 sender) const
{
    return (sender & maskOf(bits)) == address;
}

std::optional<AllowedNetwork> ParseAllowedNetwork(std::string_view text, std::string* refusal)
{
    const auto refuse = [refusal](std::string why) -> std::optional<AllowedNetwork> {
        if (refusal)
            *refusal = std::move(why);
        return std::nullopt;
    };
    const std::size_t slash = text.find('/');
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(text.substr(0, slash));
    if (!address)
        return refuse("an IPv4 address such as 198.18.7.2, or a network such as 198.18.7.0/24");
    // Without a slash the text is one host, the same as with /32.
    const std::optional<int> bits = slash == std::string_view::npos ? 32 : readBits(text.substr(slash + 1));
    if (!bits || *bits > 32)
        return refuse("a network's bits 0..32 after the slash, such as 198.18.7.0/24");
    const AllowedNetwork network{*address & maskOf(*bits), *bits};
    if (network.address != *address)
        return refuse("the network's address with the bits beyond /" + std::to_string(*bits)
                      + " cleared: " + AllowedNetworkText(network));
    if (*bits == 32 && !netdmx::IsUnicast(*address))
        return refuse("the address of a show player, not 0.0.0.0, a broadcast or a multicast address");
    return network;
}

std::string AllowedNetworkText(const AllowedNetwork& network)
{
    const std::string address = netdmx::Ipv4Text(network.address);
    return network.bits == 32 ? address : address + "/" + std::to_string(network.bits);
}

AllowList::AllowList(std::vector<AllowedNetwork> networks, std::vector<netdmx::Ipv4> showPlayers)
    : networks_(std::move(networks)), showPlayers_(std::move(showPlayers))
{
}

bool AllowList::allows(netdmx::Ipv4 sender) const
{
    // With either list filled, a sender needs a match in one of them.
    if (networks_.empty() && showPlayers_.empty())
        return true;
    return std::any_of(networks_.begin(), networks_.end(), [sender](const AllowedNetwork& n) { return n.contains(sender); })
           || std::find(showPlayers_.begin(), showPlayers_.end(), sender) != showPlayers_.end();
}
