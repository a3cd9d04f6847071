#include "netdmx/networkOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "netdmx/ipv4.h"
#include "netdmx/sendHealth.h"
#include "platform/net/datagram.h"
#include "platform/sys/threadName.h"

namespace netdmx {

struct NetworkOutput::Sockets {
    net::DatagramSocket sacn;
    net::DatagramSocket artnet;
    net::DatagramSocket sacnListen;  // other sources of our universes
    SendHealth sacnHealth{"sACN"};
    SendHealth artnetHealth{"Art-Net"};
};

namespace {

// Reading the clock after every datagram would cost more than the reads.
constexpr int ReadsBetweenClockLooks = 16;

// Reads what has arrived at `socket`, handing each datagram to `take`, until none is left or
// `until` has passed.
template <typename Take>
void readUntil(net::DatagramSocket& socket, NetworkOutput::Clock::time_point until, Take take)
{
    std::array<std::uint8_t, 1024> buffer;
    for (int read = 1;; ++read) {
        const auto received = socket.receive(buffer.data(), buffer.size());
        if (!received)
            return;
        take(std::span<const std::uint8_t>(buffer.data(), received->size), *received);
        if (read % ReadsBetweenClockLooks == 0 && NetworkOutput::Clock::now() >= until)
            return;
    }
}

std::string pair(const std::array<std::uint16_t, 2>& numbers)
{
    return std::to_string(numbers[0]) + " and " + std::to_string(numbers[1]);
}

std::string addressList(const std::vector<Ipv4>& addresses)
{
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        text += (i == 0 ? "" : i + 1 == addresses.size() ? " and " : ", ") + Ipv4Text(addresses[i]);
    return text;
}

std::string sacnStartLine(const SacnSetup& sacn, const sys::Ipv4Interface& interface)
{
    std::string line = "sACN: universes " + pair(sacn.universes) + ", ";
    line += sacn.unicast.empty() ? "multicast on " + InterfaceText(interface)
                                 : "unicast to " + addressList(sacn.unicast) + " from " + InterfaceText(interface);
    line += ", priority " + std::to_string(sacn.priority);
    if (sacn.preview)
        line += ", preview data for visualisers only";
    return line;
}

std::string artnetStartLine(const ArtnetSetup& artnet, const sys::Ipv4Interface& interface, bool discovers)
{
    std::string line = "Art-Net: Port-Addresses " + pair(artnet.portAddresses) + ", ";
    const std::string sendOnly = artnet.sendOnly ? ", without polls or answers to polls" : "";
    if (!artnet.unicast.empty())
        return line + "unicast to " + addressList(artnet.unicast) + " from " + InterfaceText(interface) + sendOnly;
    const std::string broadcast = Ipv4Text(DirectedBroadcast(interface));
    if (artnet.broadcast)
        return line + "broadcast to " + broadcast + sendOnly;
    return line + (discovers ? "to the nodes that answer on " + broadcast : "to no node, as discovery is off");
}

}  // namespace

NetworkOutput::NetworkOutput(NetworkSetup setup, Say say)
    : setup_(std::move(setup)), say_(std::move(say)), thread_([this] { run(); })
{
}

NetworkOutput::~NetworkOutput()
{
    stop();
}

void NetworkOutput::handOver(const std::uint8_t* channels)
{
    handOver(channels, Clock::now());
}

void NetworkOutput::handOver(const std::uint8_t* channels, Clock::time_point arrived)
{
    const auto now = Clock::now();
    bool wake = false;
    {
        std::lock_guard held(lock_);
        for (std::size_t u = 0; u < pending_.size(); ++u) {
            const std::uint8_t* levels = channels + u * UniverseSize;
            if (std::memcmp(pending_[u].data(), levels, UniverseSize) != 0) {
                std::memcpy(pending_[u].data(), levels, UniverseSize);
                changed_ = true;
            }
        }
        wake = waitsForFrame_ || (changed_ && wakesAt_ > std::max(now, changesFrom_));
        lastFrame_ = arrived;
    }
    if (wake)
        wake_.notify_one();
}

void NetworkOutput::stop()
{
    {
        std::lock_guard held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool NetworkOutput::waitUntil(Clock::time_point deadline, Clock::time_point changesFrom, bool waitsForFrame,
                              std::array<Levels, 2>& levels, std::optional<Clock::time_point>& lastFrame)
{
    std::unique_lock held(lock_);
    waitsForFrame_ = waitsForFrame;
    wakesAt_ = deadline;
    changesFrom_ = changesFrom;
    // A frame that came since the last wake counts too when the thread waits for any frame.
    const auto woken = [&] { return stopping_ || changed_ || (waitsForFrame && lastFrame_ != lastFrame); };
    wake_.wait_until(held, deadline, woken);
    if (changed_)
        levels = pending_;
    changed_ = false;
    lastFrame = lastFrame_;
    return !stopping_;
}

void NetworkOutput::run()
{
    sys::nameThisThread(ThreadName);
    const Transmit sacnTransmit = through(&Sockets::sacn, &Sockets::sacnHealth);
    const Transmit artnetTransmit = through(&Sockets::artnet, &Sockets::artnetHealth);
    const Transmit artnetAnswer = through(&Sockets::artnet, nullptr);  // a poller far away says nothing of us
    auto now = Clock::now();
    auto nextPass = now;  // the periodic pass, on absolute deadlines
    auto nextSend = Clock::time_point::max();
    bool waitsForFrame = true;
    std::array<Levels, 2> levels{};
    std::optional<Clock::time_point> lastFrame;
    for (;;) {
        // The periodic pass reads what arrives, answers and polls: once there are sockets.
        const bool passes = sacn_ || artnet_;
        const auto deadline = std::min({passes ? nextPass : Clock::time_point::max(), nextSend, nextLook_,
                                        hold_.beginsAt(lastFrame)});
        auto changesFrom = Clock::time_point::max();
        if (sacn_)
            changesFrom = std::min(changesFrom, sacn_->changesFrom());
        if (artnet_)
            changesFrom = std::min(changesFrom, artnet_->changesFrom());
        // One already past is the last wake's time: the clocks' arithmetic must not overflow.
        if (!waitUntil(std::max(deadline, now), changesFrom, waitsForFrame, levels, lastFrame))
            break;
        // The outputs are there only once their sockets are.
        now = Clock::now();
        const InputHold::State state = hold_.at(lastFrame, now);
        sayHold(state.change);
        waitsForFrame = !state.sends;
        const std::array<Levels, 2>* sent = state.sends ? &levels : nullptr;
        // The periodic pass, once in each PassPeriod of its absolute schedule: in the first wake
        // after the last one's deadline (while levels change, one that sends them anyway), at its
        // own at the latest. Before the sends: a node found by a reply gets its universe in this wake.
        if (passes && now > nextPass - PassPeriod) {
            receive(now);
            if (artnet_)
                artnet_->pass(now, artnetTransmit, artnetAnswer);
            nextPass += PassPeriod;
            if (nextPass < now)
                nextPass = now + PassPeriod;  // the machine stalled: go on from now, without a burst of passes
        }
        nextSend = Clock::time_point::max();
        if (sacn_)
            nextSend = std::min(nextSend, sacn_->pass(sent, now, sacnTransmit));
        if (artnet_)
            nextSend = std::min(nextSend, artnet_->send(sent, now, artnetTransmit));
        // After the packets have gone: a slow look at the system's interfaces delays none. An
        // output it starts sends at once.
        if (now >= nextLook_) {
            look(now);
            nextSend = now;
        }
        publishStatus(now);
    }
    if (sacn_)
        sacn_->terminate(sacnTransmit);
    sockets_.reset();
}

Transmit NetworkOutput::through(net::DatagramSocket Sockets::*socket, SendHealth Sockets::*health)
{
    return [this, socket, health](Ipv4 to, int port, std::span<const std::uint8_t> bytes) {
        std::string error;
        const bool sent = ((*sockets_).*socket).sendTo(to, port, bytes.data(), bytes.size(), error);
        noteSend(socket == &Sockets::sacn, sent, health != nullptr, error);
        if (health == nullptr)
            return;
        if (const auto line = ((*sockets_).*health).after(sent, error))
            say_(onInterface(*line), true);
    };
}

void NetworkOutput::sayHold(InputHold::Change change)
{
    if (!setup_.saysHold)
        return;
    if (change == InputHold::Change::Held)
        say_("Network DMX: no frame from the show player for " + std::to_string(setup_.hold->count())
                 + " s; the network outputs stop until frames arrive again",
             true);
    else if (change == InputHold::Change::Resumed)
        say_("Network DMX: frames arrive again; the network outputs send once more", true);
}

void NetworkOutput::look(Clock::time_point now)
{
    // This PC's address is looked up (a name lookup that may take a while) only until the
    // interface has been found; then the interface is followed by its address.
    const std::string wanted = !setup_.interface.empty() ? setup_.interface
                               : interface_             ? Ipv4Text(interface_->address)
                                                        : setup_.defaultInterface();
    const std::optional<sys::Ipv4Interface> found =
        wanted.empty() ? std::nullopt : ChooseInterface(wanted, sys::ipv4Interfaces());
    if (!interface_) {
        if (found) {
            start(*found);
        } else if (!toldWaiting_) {
            toldWaiting_ = true;
            say_("Network DMX: waiting for the interface " + (wanted.empty() ? "with this PC's address" : wanted)
                     + " to appear; the output starts once it is there",
                 false);
        }
    } else if (found && (found->address != interface_->address || found->netmask != interface_->netmask)) {
        say_("Network DMX: " + found->name + " has the address " + Ipv4Text(found->address)
                 + " now; the output moves to it",
             true);
        start(*found);
    }
    // An interface gone meanwhile stays chosen: its sends fail until it is back.
    nextLook_ = now + (interface_ ? LookWhileThere : LookWhileMissing);
}

void NetworkOutput::start(const sys::Ipv4Interface& interface)
{
    // Receivers on the address being left let go of our streams at once, where it still works.
    if (sacn_ && sockets_)
        sacn_->terminate(through(&Sockets::sacn, nullptr));  // an address gone says nothing of the new one
    interface_ = interface;
    sockets_ = std::make_unique<Sockets>();
    others_.atInterface(interface.address, false);
    std::string error;
    if (setup_.sacn) {
        net::DatagramSocket::Settings settings;
        settings.localAddress = interface.address;
        settings.multicastInterface = interface.address;
        settings.multicastTtl = setup_.sacn->ttl;
        if (sockets_->sacn.open(settings, error)) {
            if (!sacn_)
                sacn_.emplace(*setup_.sacn);  // one stream from start to end: its sequence goes on
            say_(sacnStartLine(*setup_.sacn, interface), false);
            listenForSacn(interface);
        } else {
            sacn_.reset();
            say_("sACN: no socket on " + InterfaceText(interface) + " (" + error + "); sACN stays off", true);
        }
    }
    if (setup_.artnet) {
        // Art-Net's own port on every address, shared, so that broadcast polls arrive and the
        // bridge can start beside a visualiser on the same PC; not at all when it only sends.
        net::DatagramSocket::Settings port;
        port.localPort = ArtNetPort;
        port.shareAddress = true;
        port.broadcast = true;
        port.receiveBuffer = ReceiveBuffer;
        const bool listening = !setup_.artnet->sendOnly && sockets_->artnet.open(port, error);
        if (listening && sockets_->artnet.receiveBuffer() < ReceiveBuffer)
            say_(onInterface("Art-Net: the system gives UDP port " + std::to_string(ArtNetPort) + " a receive buffer of "
                     + std::to_string(sockets_->artnet.receiveBuffer() / 1024) + " KiB only; on a busy network "
                     + "polls and replies may be lost"),
                 false);
        if (!listening && !setup_.artnet->sendOnly) {
            say_(onInterface("Art-Net: UDP port " + std::to_string(ArtNetPort) + " cannot be bound (" + error
                             + "); node discovery and answers to polls stay off"),
                 true);
        }
        if (!listening) {
            net::DatagramSocket::Settings other;
            other.localAddress = interface.address;
            other.broadcast = true;
            sockets_->artnet.open(other, error);
        }
        if (sockets_->artnet.isOpen()) {
            artnet_.emplace(*setup_.artnet, interface.address, interface.netmask, listening,
                            [this](const std::string& line) { say_(onInterface(line), true); });
            others_.atInterface(interface.address, listening);
            // The unicast line names the interface; the others do where several are in use.
            const std::string line = artnetStartLine(*setup_.artnet, interface, artnet_->discovers());
            say_(setup_.artnet->unicast.empty() ? onInterface(line) : line, false);
        } else {
            artnet_.reset();
            say_("Art-Net: no socket on " + InterfaceText(interface) + " (" + error + "); Art-Net stays off", true);
        }
    }
}

void NetworkOutput::listenForSacn(const sys::Ipv4Interface& interface)
{
    // Shared, so that olad or a visualiser on this PC still binds the port; unicast to it arrives
    // too. The sending socket stays as it is.
    net::DatagramSocket::Settings port;
    port.localPort = SacnPort;
    port.shareAddress = true;
    std::string error;
    bool listening = sockets_->sacnListen.open(port, error);
    for (const std::uint16_t universe : setup_.sacn->universes)
        listening = listening && sockets_->sacnListen.joinGroup(SacnMulticastAddress(universe), interface.address, error);
    if (listening)
        return;
    sockets_->sacnListen.close();
    say_(onInterface("sACN: UDP port " + std::to_string(SacnPort) + " cannot be listened on (" + error
                     + "); other sources on our universes go untold"),
         false);
}

bool NetworkOutput::arrivedHere(const net::DatagramSocket::Received& received) const
{
    // A socket on every address also hears what came in on the other outputs' interfaces.
    if (!setup_.severalInterfaces)
        return true;
    const Ipv4 to = received.destination;
    const bool multicast = (to >> 28) == 0xE;  // the groups joined on this interface alone
    return to == interface_->address || to == DirectedBroadcast(*interface_) || multicast
           || (to == 0xFFFFFFFF && InSubnet(received.source, interface_->address, interface_->netmask));
}

std::string NetworkOutput::onInterface(std::string line) const
{
    const std::size_t colon = line.find(": ");
    if (!setup_.severalInterfaces || !interface_ || colon == std::string::npos)
        return line;
    return line.insert(colon, " on " + interface_->name);
}

void NetworkOutput::receive(Clock::time_point now)
{
    // One budget for both ports, Art-Net's first: its polls and replies keep the nodes served.
    const auto until = now + ReceiveBudget;
    if (artnet_)
        readUntil(sockets_->artnet, until, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
            if (!arrivedHere(r))
                return;
            if (ArtOpCode(bytes) == ArtOpDmx)
                others_.artDmx(bytes, r.source, now);
            else
                artnet_->received(bytes, r.source, r.sourcePort, r.destination, now);
        });
    if (sacn_ && sockets_->sacnListen.isOpen())
        readUntil(sockets_->sacnListen, until, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
            if (arrivedHere(r))
                others_.sacnDatagram(bytes, now);
        });
    others_.expire(now);
}

NetworkOutput::Status NetworkOutput::status() const
{
    std::lock_guard held(statusLock_);
    return status_;
}

void NetworkOutput::noteSend(bool sacn, bool sent, bool health, const std::string& error)
{
    SendCount& count = sends_[sacn ? 0 : 1];
    ++count.sent;
    if (!health)
        return;
    count.failing = !sent;
    if (!sent)
        count.error = error;
}

void NetworkOutput::publishStatus(Clock::time_point now)
{
    // The thread wakes when something is due, which may be seconds apart: the rate is over the
    // time since the last count, a second at least.
    const std::chrono::duration<double> counted = now - secondStart_;
    if (counted >= std::chrono::seconds(1)) {
        for (std::size_t i = 0; i < sends_.size(); ++i) {
            const auto sent = static_cast<double>(sends_[i].sent - sends_[i].sentAtSecond);
            packetsPerSecond_[i] = static_cast<int>(std::lround(sent / counted.count()));
            sends_[i].sentAtSecond = sends_[i].sent;
        }
        secondStart_ = now;
    }
    if (now < nextStatus_)
        return;
    nextStatus_ = now + StatusPeriod;
    Status status;
    status.interface = interface_;
    const auto protocol = [&](std::size_t i, bool open) {
        return ProtocolStatus{open, open && sends_[i].failing, open && sends_[i].failing ? sends_[i].error : "",
                              packetsPerSecond_[i]};
    };
    status.sacn = protocol(0, sockets_ && sacn_ && sockets_->sacn.isOpen());
    status.artnet = protocol(1, sockets_ && artnet_ && sockets_->artnet.isOpen());
    if (artnet_)
        status.nodes = artnet_->nodesSeen();
    std::lock_guard held(statusLock_);
    status_ = std::move(status);
}

}  // namespace netdmx
