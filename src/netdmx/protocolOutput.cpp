#include "netdmx/protocolOutput.h"

#include <array>

namespace netdmx {

namespace {

// Reading the clock after every datagram would cost more than the reads.
constexpr int ReadsBetweenClockLooks = 16;

}  // namespace

std::optional<std::string> CardSends::after(bool ok, const std::string& error, bool health)
{
    ++sent;
    if (!health)
        return std::nullopt;
    failing_ = !ok;
    if (!ok)
        error_ = error;
    return health_.after(ok, error);
}

ProtocolOutput::CardStatus CardSends::status(bool open) const
{
    ProtocolOutput::CardStatus status;
    status.open = open;
    status.failing = open && failing_;
    status.error = !open ? openError : status.failing ? error_ : "";
    status.sent = sent;
    status.universeSent = universeSent;
    return status;
}

std::string PairText(const std::array<std::uint16_t, 2>& numbers)
{
    return std::to_string(numbers[0]) + " and " + std::to_string(numbers[1]);
}

std::string AddressListText(const std::vector<Ipv4>& addresses)
{
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        text += (i == 0 ? "" : i + 1 == addresses.size() ? " and " : ", ") + Ipv4Text(addresses[i]);
    return text;
}

std::string OnInterface(std::string line, const sys::Ipv4Interface& interface, bool several)
{
    const std::size_t colon = line.find(": ");
    if (!several || colon == std::string::npos)
        return line;
    return line.insert(colon, " on " + interface.name);
}

void ReadUntil(net::DatagramSocket& socket, ProtocolOutput::Clock::time_point until, const TakeDatagram& take)
{
    std::array<std::uint8_t, 1024> buffer;
    for (int read = 1;; ++read) {
        const auto received = socket.receive(buffer.data(), buffer.size());
        if (!received)
            return;
        take(std::span<const std::uint8_t>(buffer.data(), received->size), *received);
        if (read % ReadsBetweenClockLooks == 0 && ProtocolOutput::Clock::now() >= until)
            return;
    }
}

}  // namespace netdmx
