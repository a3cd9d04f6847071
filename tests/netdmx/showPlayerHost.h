// A show player on a host of the test network: frames to the bridge over TCP (one connection,
// each message answered with one byte) or over UDP (from port 20002 of its address, where the
// acknowledgements come back), sent from a socket of the namespace that holds its address. One
// thread uses it at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netdmxTest {

class ShowPlayerHost {
public:
    // At `address` in namespace `ns`, sending to the bridge at `bridgeAddress`.
    ShowPlayerHost(std::string ns, std::string address, std::string bridgeAddress);
    ~ShowPlayerHost();
    ShowPlayerHost(const ShowPlayerHost&) = delete;
    ShowPlayerHost& operator=(const ShowPlayerHost&) = delete;

    // Connects to TCP port 20000, and binds UDP port 20002; false with the reason when it cannot.
    bool open(std::string& error);

    // A full frame with all channels of universe 1 at `level1` and of universe 2 at `level2`.
    static std::vector<std::uint8_t> frame(std::uint8_t level1, std::uint8_t level2);

    // Sends one TCP message of `frame` and waits for the answer: its byte, or nothing when none
    // came within `timeout` or the bridge closed the connection.
    std::optional<std::uint8_t> sendTcp(const std::vector<std::uint8_t>& frame,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // Whether the bridge has closed the TCP connection (end of stream or reset) within `timeout`,
    // without a byte before.
    bool closedByBridge(std::chrono::milliseconds timeout);
    // Sends one datagram of `frame` and `stamp` and waits for the acknowledgement: the stamp it
    // echoes, or nothing when none came within `timeout`.
    std::optional<std::int64_t> sendUdp(const std::vector<std::uint8_t>& frame, std::int64_t stamp,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(2));

    const std::string& address() const { return address_; }

private:
    std::string ns_;
    std::string address_;
    std::string bridgeAddress_;
    int tcp_ = -1;
    int udp_ = -1;
};

}  // namespace netdmxTest
