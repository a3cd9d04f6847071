// The consoles' datagrams, on a thread of its own: sACN of the input universes at sACN's port,
// by multicast (their groups joined on each interface) and unicast to an interface's address,
// and ArtDmx at Art-Net's port where the Art-Net output does not read that port itself (then
// the output hands them on). Each datagram that came in on one of the interfaces goes to the
// taker as it is read; the thread waits on its sockets, until the taker's next deadline at the
// latest, and reads for ProtocolOutput::ReceiveBudget at most before the taker acts on what came,
// so that a flood holds up neither the taker nor the stop. Interfaces are looked for as the
// network outputs look for theirs: one that is missing starts once it is there, one whose
// address moves is joined again there.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "log/reporter.h"
#include "netdmx/ipv4.h"
#include "platform/net/datagram.h"
#include "platform/net/datagramWait.h"
#include "platform/sys/networkInterfaces.h"

namespace netdmx {

class ConsoleReceiver {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* ThreadName = "console inputs";

    struct Settings {
        std::optional<std::array<std::uint16_t, 2>> sacnUniverses;  // nothing: no sACN input
        bool artnetPort = false;                                    // reads ArtDmx at Art-Net's port
        // By name or address; an empty one is the address that `defaultInterface` gives.
        std::vector<std::string> interfaces;
        std::function<std::string()> defaultInterface;
    };

    // What the thread hands on, on the thread.
    class Taker {
    public:
        virtual void sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now) = 0;
        // An ArtDmx (by its OpCode) from `from`.
        virtual void artDmx(std::span<const std::uint8_t> bytes, Ipv4 from, Clock::time_point now) = 0;
        // After what one wake read: returns when the taker wants the next wake at the latest.
        virtual Clock::time_point passed(Clock::time_point now) = 0;
        // The interfaces found, whenever they change.
        virtual void interfacesFound(const std::vector<sys::Ipv4Interface>& interfaces) = 0;

    protected:
        ~Taker() = default;
    };

    // Starts the thread. `taker` and `reporter` outlive the receiver.
    ConsoleReceiver(Settings settings, Taker& taker, Reporter& reporter);
    ~ConsoleReceiver();  // stop()
    ConsoleReceiver(const ConsoleReceiver&) = delete;
    ConsoleReceiver& operator=(const ConsoleReceiver&) = delete;

    // Ends the thread, which closes its sockets. The owner's thread; nothing the second time.
    void stop();

    // Whether the datagram was sent to one of `interfaces` (with one interface, whatever it was
    // sent to, as the network outputs take it): multicast arrives only where its group was joined.
    static bool cameIn(const net::DatagramSocket::Received& received, const std::vector<sys::Ipv4Interface>& interfaces);

private:
    struct Card {
        std::string name;
        std::optional<sys::Ipv4Interface> interface;
        bool toldMissing = false;
    };

    void run();
    // Looks at the interfaces; true when one was found or moved.
    bool look();
    void openSacn();
    void openArtnet();
    std::vector<sys::Ipv4Interface> found() const;

    const Settings settings_;
    Taker& taker_;
    Reporter& reporter_;
    std::atomic<bool> stopping_{false};

    net::DatagramWait wait_;  // the thread waits; stop() wakes it

    // The thread's alone.
    std::vector<Card> cards_;
    net::DatagramSocket sacn_;
    net::DatagramSocket artnet_;
    std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace netdmx
