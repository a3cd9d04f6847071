/*
 * Runs Art-Net on the cards opened for it, with one shared socket that receives for all of them.
 * open() tries for that port and then builds the card's ArtnetOutput and its watch for other
 * sources; without the port the card sends from a socket of its own and hears nothing. pass()
 * reads the port, hands each datagram to the card it belongs to and then runs the cards' periodic
 * work, while send() gives the levels to every open card. Both return the earliest time at which a
 * card is next due.
 */
#include "netdmx/artnetProtocol.h"

#include <algorithm>

#include "netdmx/interfaceChoice.h"
#include "netdmx/ipv4.h"

namespace netdmx {

namespace {

// Follows the order of precedence of the destinations: addresses given win over broadcast, and
// broadcast over discovery.
std::string startLine(const ArtnetSettings& artnet, const sys::Ipv4Interface& interface, bool discovers)
{
    std::string line = "Art-Net: Port-Addresses " + PairText(artnet.portAddresses) + ", ";
    const std::string sendOnly = artnet.sendOnly ? ", without polls or answers to polls" : "";
    if (!artnet.unicast.empty())
        return line + "unicast to " + AddressListText(artnet.unicast) + " from " + InterfaceText(interface) + sendOnly;
    const std::string broadcast = Ipv4Text(DirectedBroadcast(interface));
    if (artnet.broadcast)
        return line + "broadcast to " + broadcast + sendOnly;
    return line + (discovers ? "to the nodes that answer on " + broadcast : "to no node, as discovery is off");
}

}  // namespace

ArtnetProtocol::ArtnetProtocol(const ArtnetSettings& settings, std::uint16_t firmwareVersion, bool several,
                               Reporter& reporter, TakeDatagram consoles)
    : settings_(settings),
      firmwareVersion_(firmwareVersion),
      several_(several),
      reporter_(reporter),
      consoles_(std::move(consoles))
{
}

void ArtnetProtocol::openPort()
{
    // In send-only mode the port stays closed, so open() gives each card a socket of its own. An
    // open port is kept, as every open() comes through here.
    if (settings_.sendOnly || port_.isOpen())
        return;
    // Art-Net's own port on every address, shared, so that broadcast polls arrive and the bridge
    // can start beside a visualiser on the same PC; one for every card, so that a unicast reply
    // to any of them comes to this socket alone.
    net::DatagramSocket::Settings port;
    port.localPort = ArtNetPort;
    port.shareAddress = true;
    port.broadcast = true;
    port.receiveBuffer = ReceiveBuffer;
    std::string error;
    const bool opened = port_.open(port, error);
    // The flag is set whatever the outcome, so only the first attempt is reported; the retries
    // that later calls of open() make stay silent.
    if (std::exchange(toldPort_, true))
        return;
    if (!opened)
        reporter_.say("Art-Net: UDP port " + std::to_string(ArtNetPort) + " cannot be bound (" + error
                          + "); node discovery and answers to polls stay off",
                      ReportTo::Both);
    else if (port_.receiveBuffer() < ReceiveBuffer)
        reporter_.say("Art-Net: the system gives UDP port " + std::to_string(ArtNetPort) + " a receive buffer of "
                          + std::to_string(port_.receiveBuffer() / 1024)
                          + " KiB only; on a busy network polls and replies may be lost",
                      ReportTo::StandardError);
}

void ArtnetProtocol::open(CardId id, const sys::Ipv4Interface& interface)
{
    openPort();
    auto& slot = cards_[id];
    // Read before the slot is replaced: a card opened again under the same id carries its totals
    // on instead of starting from 0.
    const std::uint64_t sent = slot ? slot->sends.sent : 0;
    const UniverseCounts universeSent = slot ? slot->sends.universeSent : UniverseCounts{};
    slot = std::make_unique<Card>();
    Card& card = *slot;
    card.interface = interface;
    card.sends.sent = sent;
    card.sends.universeSent = universeSent;
    const bool listening = port_.isOpen();
    std::string error;
    if (!listening) {
        net::DatagramSocket::Settings own;
        // Bound to the interface's address, as the shared port would otherwise be the one to send.
        // No port is set here, and pass() never reads this socket.
        own.localAddress = interface.address;
        own.broadcast = true;
        if (!card.own.open(own, error)) {
            card.sends.openError = "Art-Net: no socket on " + InterfaceText(interface) + " (" + error + "); Art-Net stays off";
            reporter_.say(card.sends.openError, ReportTo::Both);
            // The card stays in the map without an output: pass(), send() and cardFor() skip it,
            // while status() can still report the error.
            return;
        }
    }
    // The reference stays good because the Card lives on the heap and owns the objects that hold
    // this function.
    const auto say = [this, &card](const std::string& line) {
        reporter_.say(OnInterface(line, card.interface, several_), ReportTo::Both);
    };
    // Comes before the watch for other sources, whose name lookup dereferences the output.
    card.output.emplace(settings_, firmwareVersion_, interface.address, interface.netmask, listening, say);
    card.others = std::make_unique<OtherSources>(std::nullopt, settings_.portAddresses, say, [&card](Ipv4 address) {
        return card.output->nodeName(address);
    });
    card.others->atInterface(interface.address, listening);
    // The unicast line names the interface; the others do where several are in use.
    const std::string line = startLine(settings_, interface, card.output->discovers());
    reporter_.say(settings_.unicast.empty() ? OnInterface(line, interface, several_) : line, ReportTo::StandardError);
}

void ArtnetProtocol::close(CardId id)
{
    // The totals go with the card, so opening this id again later counts from 0.
    cards_.erase(id);
}

bool ArtnetProtocol::anyOpen() const
{
    // An entry alone is not enough: a card whose socket failed is in the map with no output.
    return std::any_of(cards_.begin(), cards_.end(), [](const auto& card) { return card.second->output.has_value(); });
}

ArtnetProtocol::Card* ArtnetProtocol::cardFor(const net::DatagramSocket::Received& received)
{
    Card* only = nullptr;
    for (const auto& [id, card] : cards_) {
        if (!card->output)
            continue;
        // A card that the datagram was sent to wins at once; with several cards, one that matches
        // none is dropped by pass().
        if (SentTo(card->interface, received.destination, received.source))
            return card.get();
        only = only ? nullptr : card.get();
    }
    // With one card everything that came is its own, whatever it was sent to.
    return several_ ? nullptr : only;
}

std::vector<net::DatagramSocket*> ArtnetProtocol::sockets()
{
    if (!port_.isOpen())
        return {};
    return {&port_};
}

ArtnetProtocol::Clock::time_point ArtnetProtocol::pass(Clock::time_point now)
{
    // What arrives first: its polls and replies keep the nodes served.
    if (port_.isOpen())
        ReadUntil(port_, now + ReceiveBudget, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
            const bool artDmx = ArtOpCode(bytes) == ArtOpDmx;
            // Ahead of the card lookup, so the consoles' receiver also gets ArtDmx that no card
            // claims.
            if (artDmx && consoles_)
                consoles_(bytes, r);
            Card* card = cardFor(r);
            if (!card)
                return;
            if (artDmx)
                card->others->artDmx(bytes, r.source, now);
            else
                card->output->received(bytes, r.source, r.destination, now);
        });
    // Stays at max() when no card has an output, so nothing is due.
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, card] : cards_) {
        if (!card->output)
            continue;
        // A poller far away says nothing of us: answers go without a health.
        next = std::min(next, card->output->pass(now, through(*card, true), through(*card, false)));
        card->others->expire(now);
        next = std::min(next, card->others->nextExpiry());
    }
    return next;
}

ArtnetProtocol::Clock::time_point ArtnetProtocol::send(const std::array<Levels, 2>* levels, Clock::time_point now)
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, card] : cards_) {
        if (!card->output)
            continue;
        // A copy, as send() changes the counts. The output counts from 0 when the card is reopened
        // but the card's totals carry on, so only the difference is added: with a total of 100,
        // and 40 before and 42 after, it becomes 102.
        const UniverseCounts before = card->output->universePackets();
        next = std::min(next, card->output->send(levels, now, through(*card, true)));
        for (std::size_t u = 0; u < before.size(); ++u)
            card->sends.universeSent[u] += card->output->universePackets()[u] - before[u];
    }
    return next;
}

ArtnetProtocol::Clock::time_point ArtnetProtocol::changesFrom() const
{
    // The earliest card decides; max() when none is open.
    Clock::time_point from = Clock::time_point::max();
    for (const auto& [id, card] : cards_)
        if (card->output)
            from = std::min(from, card->output->changesFrom());
    return from;
}

Transmit ArtnetProtocol::through(Card& card, bool health)
{
    // Holds references to the card and to this object, so it must not be kept beyond close() or a
    // new open() of that card; pass() and send() use it only within the call.
    return [this, &card, health](Ipv4 to, int port, std::span<const std::uint8_t> bytes) {
        std::string error;
        const bool sent = socketOf(card).sendTo(to, port, bytes.data(), bytes.size(), error);
        // Told of successes as well as failures; a line comes back only when there is something to
        // report.
        if (const auto line = card.sends.after(sent, error, health))
            reporter_.say(OnInterface(*line, card.interface, several_), ReportTo::Both);
    };
}

ProtocolOutput::CardStatus ArtnetProtocol::status(CardId id) const
{
    const auto found = cards_.find(id);
    if (found == cards_.end())
        return {};
    const Card& card = *found->second;
    // Without an output the nodes stay empty, but the totals and any error are still given.
    CardStatus status = card.sends.status(card.output.has_value());
    if (card.output)
        status.nodes = card.output->nodesSeen();
    return status;
}

}  // namespace netdmx
