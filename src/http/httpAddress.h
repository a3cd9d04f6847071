// The value of --http: [ADDRESS:]PORT, ADDRESS an IPv4 address of this PC (default 127.0.0.1,
// loopback alone) or 0.0.0.0 for all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http {

struct ListenAddress {
    std::string address = "127.0.0.1";
    int port = 0;

    bool operator==(const ListenAddress&) const = default;
};

// nullopt unless `text` is PORT (1..65535) or ADDRESS:PORT with a dotted IPv4 address.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);
// As the option writes it: "8080" for loopback's 127.0.0.1, else "ADDRESS:PORT".
std::string ListenAddressText(const ListenAddress& address);
// The address to open in a browser: http://ADDRESS:PORT/ (with 0.0.0.0, `hostAddress` in its place).
std::string PageUrl(const ListenAddress& address, const std::string& hostAddress);

}  // namespace http
