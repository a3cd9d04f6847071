// The show players that the receivers take frames from: every address, or only the networks that
// the user allows and the main and backup show players. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netdmx/ipv4.h"

// An IPv4 network written ADDRESS[/BITS]: 198.18.7.0/24, or one host, 198.18.7.2 (bits 32).
struct AllowedNetwork {
    netdmx::Ipv4 address = 0;  // its bits beyond `bits` are 0
    int bits = 32;             // 0..32; 0 is every address

    bool contains(netdmx::Ipv4 sender) const;
    bool operator==(const AllowedNetwork&) const = default;
};

// A strict dotted quad, optionally followed by '/' and 0..32 in decimal digits without a leading
// zero. Refused: anything else, a network with bits set beyond its prefix (198.18.7.5/24, most
// likely a typing slip), and a single host that is no host (0.0.0.0, a broadcast or a multicast
// address). `refusal` then says what a good value is, as the option readers say it.
std::optional<AllowedNetwork> ParseAllowedNetwork(std::string_view text, std::string* refusal = nullptr);

// The form ParseAllowedNetwork reads back: "198.18.7.0/24", and "198.18.7.2" for one host.
std::string AllowedNetworkText(const AllowedNetwork& network);

class AllowList {
public:
    // Every address.
    AllowList() = default;
    // Only the senders within `networks` or among `showPlayers` (main and backup); every address
    // when both are empty.
    AllowList(std::vector<AllowedNetwork> networks, std::vector<netdmx::Ipv4> showPlayers);

    bool allows(netdmx::Ipv4 sender) const;

private:
    std::vector<AllowedNetwork> networks_;
    std::vector<netdmx::Ipv4> showPlayers_;
};
