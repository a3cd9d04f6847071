// The network DMX outputs (sACN, Art-Net) on a thread of their own. The tick hands each current
// frame over and wakes the thread, which sends a changed universe at once, or as soon as
// DMX512's own pace allows (SendSchedule); it wakes on absolute deadlines for the repeats and
// keep-alives, for the periodic pass (what arrives, Art-Net's polls and answers: once every
// 23 ms) and for the looks at the interface. A send never holds up anything.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "netdmx/artnetOutput.h"
#include "netdmx/inputHold.h"
#include "netdmx/interfaceChoice.h"
#include "netdmx/levels.h"
#include "netdmx/otherSources.h"
#include "netdmx/sacnOutput.h"
#include "netdmx/sendHealth.h"
#include "platform/net/datagram.h"

namespace netdmx {

struct NetworkSetup {
    std::optional<SacnSetup> sacn;      // nothing: sACN off
    std::optional<ArtnetSetup> artnet;  // nothing: Art-Net off
    // The interface, by name or address; empty: the address that defaultInterface() gives, the
    // one the window shows as this PC's.
    std::string interface;
    std::function<std::string()> defaultInterface;
    // How long without a frame stops the outputs until the next one; nothing: never.
    std::optional<std::chrono::seconds> hold;
    // Other outputs send on other interfaces: the lines that could come from either name this
    // one's ("sACN on eth1: sending fails ..."), and only what came in here is taken.
    bool severalInterfaces = false;
    // Whether this output says when the input is held and resumes; of several, one does.
    bool saysHold = true;
};

class NetworkOutput {
public:
    using Clock = std::chrono::steady_clock;
    // While the interface is missing it is looked for this often, so that the output starts
    // within two seconds of it appearing; once there, it is looked at again this often.
    static constexpr Clock::duration LookWhileMissing = std::chrono::seconds(1);
    static constexpr Clock::duration LookWhileThere = std::chrono::seconds(5);
    // What arrives at Art-Net's and sACN's ports is read until none is left, but for no longer
    // than this a pass: a flood never holds up the sends. The system's buffer holds the rest.
    static constexpr Clock::duration ReceiveBudget = std::chrono::milliseconds(2);
    static constexpr int ReceiveBuffer = 1 << 20;
    // The output thread's name, for tools and the benchmarks.
    static constexpr const char* ThreadName = "network DMX";

    // A line for standard error, and with `alsoLog` for the window's log too. Called on the
    // output's thread.
    using Say = std::function<void(const std::string& line, bool alsoLog)>;

    // Starts the thread; nothing goes out before an interface is found, and no levels before the
    // first frame is handed over.
    NetworkOutput(NetworkSetup setup, Say say);
    ~NetworkOutput();  // stop()
    NetworkOutput(const NetworkOutput&) = delete;
    NetworkOutput& operator=(const NetworkOutput&) = delete;

    // A new frame's 1024 channels, universe 1 then universe 2, as it arrives. Any thread; holds a
    // lock only for the comparison and copy, and wakes the output's thread when the levels
    // changed (or when it waits for any frame: before the first, and while the input is held).
    void handOver(const std::uint8_t* channels);
    // The same for a frame that arrived at `arrived`: an output started later gets the newest
    // frame with its time, so that the hold counts from the frame, not from the start.
    void handOver(const std::uint8_t* channels, Clock::time_point arrived);
    // Sends sACN's Stream_Terminated packets, closes the sockets and ends the thread. The
    // owner's thread; does nothing the second time.
    void stop();

    // What one protocol of the output does, for a status display.
    struct ProtocolStatus {
        bool open = false;     // its socket is open on the interface
        bool failing = false;  // its last send failed
        std::string error;     // the system's reason, while failing
        int packetsPerSecond = 0;  // sent a second, over the last second or more
    };
    struct Status {
        std::optional<sys::Ipv4Interface> interface;  // nothing: waiting for it
        ProtocolStatus sacn;
        ProtocolStatus artnet;
        std::vector<ArtNodeSeen> nodes;  // Art-Net's
    };
    // Published by the output's thread a few times a second. Any thread; a copy under a lock of
    // its own, which the output's thread holds only to replace it.
    static constexpr Clock::duration StatusPeriod = std::chrono::milliseconds(250);
    Status status() const;

private:
    struct Sockets;

    void run();
    // Until `deadline`, a change handed over or stop(): false for stop(). `changesFrom`: the first
    // moment that changed levels may go out.
    bool waitUntil(Clock::time_point deadline, Clock::time_point changesFrom, bool waitsForFrame,
                   std::array<Levels, 2>& levels, std::optional<Clock::time_point>& lastFrame);
    void look(Clock::time_point now);
    void start(const sys::Ipv4Interface& interface);
    void receive(Clock::time_point now);
    // sACN's port on every address, a member of our universes' groups on `interface`, to hear
    // other sources.
    void listenForSacn(const sys::Ipv4Interface& interface);
    // Whether a datagram that a socket on every address read came in on this output's interface.
    bool arrivedHere(const net::DatagramSocket::Received& received) const;
    // "sACN: ..." as "sACN on eth1: ..." where several interfaces are in use; as it is otherwise.
    std::string onInterface(std::string line) const;
    void sayHold(InputHold::Change change);  // a hold beginning or ending, once each
    // Sends through one of the sockets; with a health, says when sending starts to fail or works
    // again. The output thread's.
    Transmit through(net::DatagramSocket Sockets::*socket, SendHealth Sockets::*health);
    // After each datagram of sACN (or Art-Net): counts it; with `health`, keeps whether it failed.
    void noteSend(bool sacn, bool sent, bool health, const std::string& error);
    void publishStatus(Clock::time_point now);

    const NetworkSetup setup_;
    const Say say_;

    std::mutex lock_;  // guards everything down to stopping_
    std::condition_variable wake_;
    std::array<Levels, 2> pending_{};
    bool changed_ = false;  // pending_ holds levels the thread has not taken yet
    std::optional<Clock::time_point> lastFrame_;  // when the last frame was handed over
    // What the thread waits for: any frame, changed or not; else changed levels, unless it wakes
    // anyway before they may go out (while levels change at the pace, each hand-over would wake
    // it only to wait for the pace's end).
    bool waitsForFrame_ = true;
    Clock::time_point wakesAt_ = Clock::time_point::min();
    Clock::time_point changesFrom_ = Clock::time_point::min();
    bool stopping_ = false;

    // The output thread's alone.
    InputHold hold_{setup_.hold};
    std::optional<sys::Ipv4Interface> interface_;
    bool toldWaiting_ = false;
    Clock::time_point nextLook_{};
    std::unique_ptr<Sockets> sockets_;
    std::optional<SacnOutput> sacn_;
    std::optional<ArtnetOutput> artnet_;
    OtherSources others_{setup_.sacn, setup_.artnet, [this](const std::string& line) { say_(onInterface(line), true); },
                         [this](Ipv4 address) { return artnet_ ? artnet_->nodeName(address) : std::string(); }};
    struct SendCount {
        std::uint64_t sent = 0;
        std::uint64_t sentAtSecond = 0;  // `sent` at the start of the second being counted
        bool failing = false;
        std::string error;
    };
    std::array<SendCount, 2> sends_;  // sACN, Art-Net
    Clock::time_point nextStatus_{};
    Clock::time_point secondStart_{};
    std::array<int, 2> packetsPerSecond_{};

    mutable std::mutex statusLock_;  // guards status_
    Status status_;

    std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace netdmx
