// sACN on the cards of a network output: one stream of each universe for all of them, every
// packet made once and sent on each card (one sequence a universe, one for the synchronisation
// packets), and on each card a socket that sends and one that listens at sACN's port for other
// sources of our universes. The streams end with Stream_Terminated only where they end on every
// card: a receiver that hears two of them would otherwise let go of a source that goes on.
#pragma once

#include <map>
#include <memory>

#include "log/reporter.h"
#include "netdmx/otherSources.h"
#include "netdmx/protocolOutput.h"
#include "netdmx/sacnOutput.h"

namespace netdmx {

class SacnProtocol : public ProtocolOutput {
public:
    // `several`: other outputs send on other interfaces too, so that the lines name the card.
    // `consoles`, where given, takes every datagram that its listeners read that was not sent to
    // a multicast group, for the consoles' input: a unicast datagram at sACN's port comes to one
    // of the sockets bound there, which may be ours.
    SacnProtocol(const SacnSettings& settings, SacnSource source, bool several, Reporter& reporter,
                 TakeDatagram consoles = {});

    void open(CardId card, const sys::Ipv4Interface& interface) override;
    void close(CardId card) override;
    bool anyOpen() const override;
    std::vector<net::DatagramSocket*> sockets() override;
    Clock::time_point pass(Clock::time_point now) override;
    Clock::time_point send(const std::array<Levels, 2>* levels, Clock::time_point now) override;
    Clock::time_point changesFrom() const override;
    void end() override;
    CardStatus status(CardId card) const override;

private:
    struct Card {
        sys::Ipv4Interface interface;
        net::DatagramSocket socket;
        net::DatagramSocket listen;  // our universes' groups joined on this card
        std::unique_ptr<OtherSources> others;
        CardSends sends{"sACN"};
    };

    void listenForOthers(Card& card);
    // Every open card, or `only` alone; with `health`, a card says when its sends fail and work.
    Transmit through(Card* only, bool health);
    // Runs `sends`, which sends through(only, ...), and adds the data packets of each universe
    // that it made to the cards they went out on.
    void counted(Card* only, const std::function<void()>& sends);
    void terminate(Card* only, bool health);
    Card* cardFor(const net::DatagramSocket::Received& received, Card& heardBy);

    SacnOutput output_;
    const bool several_;
    Reporter& reporter_;
    const TakeDatagram consoles_;
    std::map<CardId, std::unique_ptr<Card>> cards_;
};

}  // namespace netdmx
