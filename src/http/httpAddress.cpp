/*
 * Turns the --http value into an address and a port and back, and builds the page's address from
 * them. An option without an address keeps ListenAddress's default, loopback, and
 * ListenAddressText leaves that one out again, so its text parses back to the same value.
 */
#include "http/httpAddress.h"

#include "netdmx/ipv4.h"

namespace http {

namespace {

bool parsePort(std::string_view text, int& port)
{
    // Five digits give 99999 at most, so `port` cannot overflow before the range check.
    if (text.empty() || text.size() > 5)
        return false;
    port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text)
{
    ListenAddress parsed;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view address = text.substr(0, colon);
        if (!netdmx::ParseIpv4(address))
            return std::nullopt;
        parsed.address = std::string(address);
    }
    if (!parsePort(text.substr(colon == std::string_view::npos ? 0 : colon + 1), parsed.port))
        return std::nullopt;
    return parsed;
}

std::string ListenAddressText(const ListenAddress& address)
{
    const std::string port = std::to_string(address.port);
    return address.address == "127.0.0.1" ? port : address.address + ":" + port;
}

std::string PageUrl(const ListenAddress& address, const std::string& hostAddress)
{
    const std::string& host = address.address == "0.0.0.0" && !hostAddress.empty() ? hostAddress : address.address;
    return "http://" + host + ":" + std::to_string(address.port) + "/";
}

}  // namespace http
