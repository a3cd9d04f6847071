// One network DMX output, sACN or Art-Net (ProtocolOutput), on the cards it is given, on a thread
// of its own. The thread waits on its sockets and its next deadline together (net::DatagramWait):
// the hand-over wakes it, and it sends a changed universe at once, or as soon as the universe's
// rate allows (SendSchedule); what arrives wakes it for the pass that reads it (at most once
// every 23 ms, so that a flood is read at that pace); it wakes on absolute deadlines for the
// repeats and keep-alives, for what the pass has to do at its times (Art-Net's polls and
// answers, sources and nodes gone silent) and for the looks at the interfaces. Idle, it does not
// wake at all. A send never holds up anything, and a card that is lost holds up nothing on the
// others.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/reporter.h"
#include "netdmx/levels.h"
#include "netdmx/networkCommon.h"
#include "netdmx/protocolOutput.h"
#include "platform/net/datagramWait.h"
#include "platform/sys/networkInterfaces.h"

namespace netdmx {

class NetworkOutput {
public:
    using Clock = std::chrono::steady_clock;
    // While an interface is missing it is looked for this often, so that its card starts within
    // two seconds of it appearing; once there, it is looked at again this often.
    static constexpr Clock::duration LookWhileMissing = std::chrono::seconds(1);
    static constexpr Clock::duration LookWhileThere = std::chrono::seconds(5);
    // The output thread's name, for tools and the benchmarks.
    static constexpr const char* ThreadName = "network DMX";

    // The cards, each by name or address; an empty one is the address that `defaultInterface`
    // gives, the one the window shows as this PC's.
    struct Cards {
        std::vector<std::string> names;
        std::function<std::string()> defaultInterface;
    };

    // Starts the thread; nothing goes out on a card before its interface is found, and no levels
    // before `common` has had a frame. `common` and `reporter` outlive the output.
    NetworkOutput(std::unique_ptr<ProtocolOutput> protocol, Cards cards, NetworkCommon& common, Reporter& reporter);
    ~NetworkOutput();  // stop()
    NetworkOutput(const NetworkOutput&) = delete;
    NetworkOutput& operator=(const NetworkOutput&) = delete;

    // A new frame's 1024 channels, universe 1 then universe 2, that arrived at `arrived` (an
    // output started later gets the newest frame with its time, so that the hold counts from the
    // frame). Any thread; holds a lock only for the comparison and copy, and wakes the output's
    // thread when the levels changed (or when it waits for any frame: before the first, and while
    // the input is held).
    void handOver(const std::uint8_t* channels, Clock::time_point arrived = Clock::now());
    // From now on the output sends on these cards (by name, as in Cards): a card that stays goes
    // on untouched, one left out closes, a new one starts. Any thread; returns at once.
    void setCards(std::vector<std::string> names);
    // Ends the streams (sACN's Stream_Terminated), closes the sockets and ends the thread. The
    // owner's thread; does nothing the second time.
    void stop();

    // What one card does, for a status display.
    struct CardStatus {
        std::string name;                             // as given
        std::optional<sys::Ipv4Interface> interface;  // nothing: waiting for it
        bool open = false;                            // its sockets are open
        bool failing = false;                         // its last send failed
        std::string error;                            // while failing, or why it is not open
        int packetsPerSecond = 0;                     // sent a second, over the last second or more
        std::uint64_t packetsSent = 0;                // datagrams sent on it since the output started
        UniverseCounts universePackets{};             // of those, the data packets of each universe
        std::vector<ArtNodeSeen> nodes;               // Art-Net's, found on it
    };
    struct Status {
        NetworkCommon::Input input = NetworkCommon::Input::FirstFrame;
        std::vector<CardStatus> cards;  // in the order given
    };
    // Published by the output's thread after what it does, at most every StatusPeriod (what a
    // wake does sooner after the last is published at the next one's time). Any thread; a copy
    // under a lock of its own, which the output's thread holds only to replace it.
    static constexpr Clock::duration StatusPeriod = std::chrono::milliseconds(250);
    Status status() const;

private:
    struct Card {
        CardId id;
        std::string name;
        std::optional<sys::Ipv4Interface> interface;
        Clock::time_point nextLook{};  // at once
        std::uint64_t sentAtSecond = 0;
        int packetsPerSecond = 0;
    };

    void run();
    // Until `deadline`, a change handed over, new cards, stop(), or a datagram at one of
    // `sockets` (then `arrived` is set): false for stop(). `changesFrom`: the first moment that
    // changed levels may go out.
    bool waitUntil(Clock::time_point deadline, Clock::time_point changesFrom, bool waitsForFrame,
                   const std::vector<net::DatagramSocket*>& sockets, std::array<Levels, 2>& levels, bool& arrived);
    // The cards wanted now, if they changed: those gone close, new ones are looked for at once.
    void takeCards();
    // Looks at the interfaces of the cards whose look is due; true when one has started or moved.
    bool look(Clock::time_point now);
    Clock::time_point nextLook() const;
    void publishStatus(Clock::time_point now, NetworkCommon::Input input);

    const std::unique_ptr<ProtocolOutput> protocol_;
    const std::function<std::string()> defaultInterface_;
    NetworkCommon& common_;
    Reporter& reporter_;

    net::DatagramWait wait_;
    std::mutex lock_;  // guards everything down to stopping_
    std::array<Levels, 2> pending_{};
    bool changed_ = false;  // pending_ holds levels the thread has not taken yet
    bool framed_ = false;   // a frame came since the thread last woke
    std::optional<std::vector<std::string>> wantedCards_;  // new cards the thread has not taken yet
    // What the thread waits for: any frame, changed or not; else changed levels, unless it wakes
    // anyway before they may go out (while levels change at the pace, each hand-over would wake
    // it only to wait for the pace's end).
    bool waitsForFrame_ = true;
    Clock::time_point wakesAt_ = Clock::time_point::min();
    Clock::time_point changesFrom_ = Clock::time_point::min();
    bool stopping_ = false;

    // The output thread's alone.
    std::vector<Card> cards_;
    CardId nextCard_ = 0;
    Clock::time_point nextStatus_{};
    bool statusOwed_ = false;  // a wake since the last status came too soon to publish one
    Clock::time_point secondStart_{};

    mutable std::mutex statusLock_;  // guards status_
    Status status_;

    std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace netdmx
