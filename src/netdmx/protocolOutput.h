// One protocol of a network output, sACN or Art-Net: what it sends and reads on each of the
// cards the output gives it, through sockets of its own. The network output keeps the thread,
// the hand-over, the looks at the interfaces and the status; this keeps the rest.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netdmx/ipv4.h"
#include "netdmx/levels.h"
#include "netdmx/nodeTable.h"
#include "netdmx/sendHealth.h"
#include "platform/net/datagram.h"
#include "platform/sys/networkInterfaces.h"

namespace netdmx {

// A card as the network output numbers it: the same number from its first look to its end.
using CardId = std::size_t;

// Thread: owned by the network output's thread, which calls everything here.
class ProtocolOutput {
public:
    using Clock = std::chrono::steady_clock;

    // What one card does, for a status display.
    struct CardStatus {
        bool open = false;           // its sockets are open on the interface
        bool failing = false;        // its last send failed
        std::string error;           // while failing: the system's reason; while not open: why
        std::uint64_t sent = 0;      // datagrams sent on it so far
        // Of those, the data packets of universe 1 and 2 (sACN's levels, priorities and stream
        // ends; ArtDmx).
        UniverseCounts universeSent{};
        std::vector<ArtNodeSeen> nodes;  // Art-Net's, found on it
    };

    virtual ~ProtocolOutput() = default;

    // Card `card` is at `interface`: opens its sockets there, or moves them there from where
    // they were.
    virtual void open(CardId card, const sys::Ipv4Interface& interface) = 0;
    // Card `card` is no longer one of the output's: its sockets close.
    virtual void close(CardId card) = 0;
    // Whether any card is open: only then does the output pass and send.
    virtual bool anyOpen() const = 0;
    // The sockets that what arrives is read from: the output's thread waits on them.
    virtual std::vector<net::DatagramSocket*> sockets() = 0;
    // The pass, when something has arrived at the sockets or the time given by the last pass
    // has come, at most once every PassPeriod: reads what has arrived (for ReceiveBudget at
    // most), polls and answers, and lets go of what has gone silent. Returns when it is next due
    // if nothing arrives (time_point::max() for never).
    virtual Clock::time_point pass(Clock::time_point now) = 0;
    // Sends what is due of `levels` at `now` on every open card; null `levels`: no frame yet, or
    // the input held. Returns when something is next due if the levels stay the same.
    virtual Clock::time_point send(const std::array<Levels, 2>* levels, Clock::time_point now) = 0;
    // The first moment that changed levels may go out.
    virtual Clock::time_point changesFrom() const = 0;
    // The output ends: sACN's streams end with Stream_Terminated on every card.
    virtual void end() = 0;
    virtual CardStatus status(CardId card) const = 0;

    // What arrives at a port is read until none is left, but for no longer than this a pass: a
    // flood never holds up the sends. The system's buffer holds the rest.
    static constexpr Clock::duration ReceiveBudget = std::chrono::milliseconds(2);
    static constexpr int ReceiveBuffer = 1 << 20;
};

// What a card's sends did, for its status and its lines. The output thread's.
class CardSends {
public:
    explicit CardSends(std::string_view protocol) : health_(protocol) {}

    // After each datagram: counts it; with `health`, keeps whether it failed, and gives the line
    // to say when sending starts to fail or works again.
    std::optional<std::string> after(bool sent, const std::string& error, bool health);
    // The card's status: `open`, and otherwise why not (`openError`).
    ProtocolOutput::CardStatus status(bool open) const;

    std::string openError;
    std::uint64_t sent = 0;
    UniverseCounts universeSent{};  // data packets of each universe sent on it so far

private:
    SendHealth health_;
    bool failing_ = false;
    std::string error_;
};

// "1 and 2".
std::string PairText(const std::array<std::uint16_t, 2>& numbers);
// "198.18.1.31, 198.18.1.32 and 198.18.1.33".
std::string AddressListText(const std::vector<Ipv4>& addresses);

// "sACN: ..." as "sACN on eth1: ..." where several interfaces are in use; as it is otherwise.
std::string OnInterface(std::string line, const sys::Ipv4Interface& interface, bool several);

// Reads what has arrived at `socket`, handing each datagram to `take`, until none is left or
// `until` has passed.
using TakeDatagram = std::function<void(std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r)>;
void ReadUntil(net::DatagramSocket& socket, ProtocolOutput::Clock::time_point until, const TakeDatagram& take);

}  // namespace netdmx
