#include "platform/net/datagramWait.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace net {

namespace {

constexpr Ipv4 Loopback = 0x7F000001;  // 127.0.0.1
// Wakes read off in one wait at the most: more (another program on this PC that sends to the
// port) end the next wait at once, and a flood of them holds up no wait for good.
constexpr int WakesReadAtOnce = 64;

}  // namespace

DatagramWait::DatagramWait()
{
    DatagramSocket::Settings settings;
    settings.localAddress = Loopback;
    std::string error;
    if (wake_.open(settings, error))
        wakePort_ = wake_.localPort();
}

DatagramWait::Woken DatagramWait::until(std::span<DatagramSocket* const> sockets, Clock::time_point deadline)
{
    if (!wake_.isOpen())
        deadline = std::min(deadline, Clock::now() + WithoutWake);
    const Ready ready = waitForAny(sockets, wake_, deadline);
    if (ready.wake) {
        // However many wakes came meanwhile, this wait ends for all of them.
        std::array<std::uint8_t, 16> bytes;
        for (int read = 0; read < WakesReadAtOnce && wake_.receive(bytes.data(), bytes.size()); ++read) {
        }
    }
    return ready.socket ? Woken::Arrived : ready.wake ? Woken::Woken : Woken::Deadline;
}

void DatagramWait::wake()
{
    if (!wake_.isOpen())
        return;
    // One that the system refuses (its buffer full of wakes not read yet) is not needed.
    const std::uint8_t byte = 1;
    std::string error;
    wake_.sendTo(Loopback, wakePort_, &byte, 1, error);
}

}  // namespace net
