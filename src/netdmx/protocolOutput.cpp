#include "netdmx/protocolOutput.h"

#include <array>

namespace netdmx {

namespace {

// Reading the clock after every datagram would cost more than the reads.
constexpr int ReadsBetweenClockLooks = 16;

}  // namespace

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
