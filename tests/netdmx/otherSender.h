// Another sender of DMX on the test network, as a console or a second bridge would be: on a
// thread of its own it sends sACN data packets (a CID of its own) or ArtDmx of its universes,
// with the program's encoders, from a socket in one of the test's namespaces, every 100 ms until
// stop() or end() (at most 20 s): its first `slots` channels at `level`, and for sACN, where
// given, per-channel priorities (start code 0xDD) after each packet of levels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "netdmx/uuid.h"
#include "olad.h"
#include "testNetwork.h"

namespace netdmxTest {

struct OtherSenderSettings {
    Protocol protocol = Protocol::Sacn;
    std::string ns;           // the namespace it sends from
    std::string from;         // its address there: multicast leaves from its interface
    std::string destination;  // a host, broadcast or multicast address
    std::vector<std::uint16_t> universes;  // sACN universes, or Art-Net Port-Addresses
    std::uint8_t level = 0;   // of every channel
    std::uint8_t priority = 100;               // sACN's
    netdmx::Uuid cid{0xC0, 0x4E, 0x50, 0x1E};  // sACN's
    std::size_t slots = 512;                    // channels sent, 1..512
    std::vector<std::uint8_t> channelPriorities = {};  // sACN's 0xDD; empty: none sent
};

class OtherSender {
public:
    OtherSender() = default;
    ~OtherSender();  // stop()
    OtherSender(const OtherSender&) = delete;
    OtherSender& operator=(const OtherSender&) = delete;

    // Opens its socket and starts sending; false with the reason when the socket cannot be made.
    bool start(const OtherSenderSettings& settings, std::string& error);
    // Ends the sending (sACN: without Stream_Terminated, as a sender that vanished).
    void stop();
    // Ends the sending as E1.31 asks: sACN's last three packets of each universe carry
    // Stream_Terminated.
    void end();

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> terminate_{false};
    std::thread thread_;
};

// An Art-Net 4 node as the field makes them, on the test network: on a thread of its own it
// answers every ArtPoll that reaches its interface by unicast to the poller, with an ArtPollReply
// (laid out by hand) of one output port of Port-Address 0, until stop() (at most 20 s). Unlike
// olad, which broadcasts its replies.
class UnicastNode {
public:
    UnicastNode() = default;
    ~UnicastNode();  // stop()
    UnicastNode(const UnicastNode&) = delete;
    UnicastNode& operator=(const UnicastNode&) = delete;

    // Binds Art-Net's port on `end`'s interface, where it has `end`'s address; false with the
    // reason when it cannot.
    bool start(const LinkEnd& end, std::string& error);
    void stop();
    int pollsAnswered() const { return answered_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace netdmxTest
