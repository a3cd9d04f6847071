#include "netdmx/sacnProtocol.h"

#include <algorithm>

#include "netdmx/interfaceChoice.h"
#include "netdmx/ipv4.h"

namespace netdmx {

namespace {

std::string startLine(const SacnSettings& sacn, const sys::Ipv4Interface& interface)
{
    std::string line = "sACN: universes " + PairText(sacn.universes) + ", ";
    line += sacn.unicast.empty() ? "multicast on " + InterfaceText(interface)
                                 : "unicast to " + AddressListText(sacn.unicast) + " from " + InterfaceText(interface);
    line += ", priority " + std::to_string(sacn.priority);
    if (sacn.preview)
        line += ", preview data for visualisers only";
    return line;
}

bool isMulticast(Ipv4 address) { return (address >> 28) == 0xE; }

}  // namespace

SacnProtocol::SacnProtocol(const SacnSettings& settings, SacnSource source, bool several, Reporter& reporter,
                           TakeDatagram consoles)
    : output_(settings, std::move(source)), several_(several), reporter_(reporter), consoles_(std::move(consoles))
{
}

void SacnProtocol::open(CardId id, const sys::Ipv4Interface& interface)
{
    auto& slot = cards_[id];
    if (slot && slot->socket.isOpen() && output_.streaming()) {
        // Receivers on the address being left let go of our streams at once, where it still
        // works, when the streams go on nowhere else; otherwise they go on, from the new address
        // too, with the same CID and sequences.
        bool elsewhere = false;
        for (const auto& [other, card] : cards_)
            elsewhere = elsewhere || (other != id && card->socket.isOpen());
        if (!elsewhere)
            terminate(slot.get(), false);  // an address gone says nothing of the new one
    }
    const std::uint64_t sent = slot ? slot->sends.sent : 0;
    const UniverseCounts universeSent = slot ? slot->sends.universeSent : UniverseCounts{};
    slot = std::make_unique<Card>();
    Card& card = *slot;
    card.interface = interface;
    card.sends.sent = sent;
    card.sends.universeSent = universeSent;
    card.others = std::make_unique<OtherSources>(
        OtherSources::SacnOurs{output_.source().cid, output_.settings().universes}, std::nullopt,
        [this, &card](const std::string& line) {
            reporter_.say(OnInterface(line, card.interface, several_), ReportTo::Both);
        },
        [](Ipv4) { return std::string(); });
    card.others->atInterface(interface.address, false);
    net::DatagramSocket::Settings settings;
    settings.localAddress = interface.address;
    settings.multicastInterface = interface.address;
    settings.multicastTtl = output_.settings().ttl;
    std::string error;
    if (!card.socket.open(settings, error)) {
        card.sends.openError = "sACN: no socket on " + InterfaceText(interface) + " (" + error + "); sACN stays off";
        reporter_.say(card.sends.openError, ReportTo::Both);
        return;
    }
    reporter_.say(startLine(output_.settings(), interface), ReportTo::StandardError);
    listenForOthers(card);
}

void SacnProtocol::listenForOthers(Card& card)
{
    // Shared, so that olad or a visualiser on this PC still binds the port; unicast to it arrives
    // too. The sending socket stays as it is.
    net::DatagramSocket::Settings port;
    port.localPort = SacnPort;
    port.shareAddress = true;
    std::string error;
    bool listening = card.listen.open(port, error);
    for (const std::uint16_t universe : output_.settings().universes)
        listening = listening && card.listen.joinGroup(SacnMulticastAddress(universe), card.interface.address, error);
    if (listening)
        return;
    card.listen.close();
    reporter_.say(OnInterface("sACN: UDP port " + std::to_string(SacnPort) + " cannot be listened on (" + error
                                  + "); other sources on our universes go untold",
                              card.interface, several_),
                  ReportTo::StandardError);
}

void SacnProtocol::close(CardId id)
{
    const auto found = cards_.find(id);
    if (found == cards_.end())
        return;
    bool elsewhere = false;
    for (const auto& [other, card] : cards_)
        elsewhere = elsewhere || (other != id && card->socket.isOpen());
    // The streams end only where they end everywhere (see open()).
    if (!elsewhere && found->second->socket.isOpen())
        terminate(found->second.get(), false);
    cards_.erase(found);
}

bool SacnProtocol::anyOpen() const
{
    for (const auto& [id, card] : cards_)
        if (card->socket.isOpen())
            return true;
    return false;
}

SacnProtocol::Card* SacnProtocol::cardFor(const net::DatagramSocket::Received& received, Card& heardBy)
{
    // A socket on every address also hears what was sent to the other cards' addresses; the
    // multicast groups it hears are those it joined on its own card.
    if (!several_ || isMulticast(received.destination))
        return &heardBy;
    for (const auto& [id, card] : cards_)
        if (received.destination == card->interface.address || received.destination == DirectedBroadcast(card->interface))
            return card.get();
    return nullptr;
}

std::vector<net::DatagramSocket*> SacnProtocol::sockets()
{
    std::vector<net::DatagramSocket*> sockets;
    for (const auto& [id, card] : cards_)
        if (card->listen.isOpen())
            sockets.push_back(&card->listen);
    return sockets;
}

SacnProtocol::Clock::time_point SacnProtocol::pass(Clock::time_point now)
{
    const auto until = now + ReceiveBudget;
    for (const auto& [id, heardBy] : cards_) {
        if (!heardBy->listen.isOpen())
            continue;
        Card& listener = *heardBy;
        ReadUntil(listener.listen, until, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
            if (consoles_ && !isMulticast(r.destination))
                consoles_(bytes, r);
            if (Card* card = cardFor(r, listener))
                card->others->sacnDatagram(bytes, now);
        });
    }
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, card] : cards_) {
        card->others->expire(now);
        next = std::min(next, card->others->nextExpiry());
    }
    return next;
}

SacnProtocol::Clock::time_point SacnProtocol::send(const std::array<Levels, 2>* levels, Clock::time_point now)
{
    if (!anyOpen())
        return Clock::time_point::max();
    Clock::time_point next;
    counted(nullptr, [&] { next = output_.pass(levels, now, through(nullptr, true)); });
    return next;
}

SacnProtocol::Clock::time_point SacnProtocol::changesFrom() const
{
    return output_.changesFrom();
}

void SacnProtocol::end()
{
    terminate(nullptr, true);
}

void SacnProtocol::terminate(Card* only, bool health)
{
    counted(only, [&] { output_.terminate(through(only, health)); });
}

void SacnProtocol::counted(Card* only, const std::function<void()>& sends)
{
    const UniverseCounts before = output_.universePackets();
    sends();
    const UniverseCounts& after = output_.universePackets();
    for (const auto& [id, card] : cards_)
        if ((!only || card.get() == only) && card->socket.isOpen())
            for (std::size_t u = 0; u < after.size(); ++u)
                card->sends.universeSent[u] += after[u] - before[u];
}

Transmit SacnProtocol::through(Card* only, bool health)
{
    return [this, only, health](Ipv4 to, int port, std::span<const std::uint8_t> bytes) {
        for (const auto& [id, one] : cards_) {
            Card& card = *one;
            if ((only && &card != only) || !card.socket.isOpen())
                continue;
            std::string error;
            const bool sent = card.socket.sendTo(to, port, bytes.data(), bytes.size(), error);
            if (const auto line = card.sends.after(sent, error, health))
                reporter_.say(OnInterface(*line, card.interface, several_), ReportTo::Both);
        }
    };
}

ProtocolOutput::CardStatus SacnProtocol::status(CardId id) const
{
    const auto found = cards_.find(id);
    if (found == cards_.end())
        return {};
    return found->second->sends.status(found->second->socket.isOpen());
}

}  // namespace netdmx
