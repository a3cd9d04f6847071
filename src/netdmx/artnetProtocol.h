// Art-Net on the cards of a network output: one socket at Art-Net's port on every address for
// all of them, whose datagrams go to the card they came in on (a unicast reply to one card's
// address, a broadcast of its subnet), and on each card the nodes found there, the polls and
// answers, and the ArtDmx to its nodes. Without the port (--artnet-send-only, or held by another
// program), each card sends from a socket of its own on its address.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "log/reporter.h"
#include "netdmx/artnetOutput.h"
#include "netdmx/otherSources.h"
#include "netdmx/protocolOutput.h"

namespace netdmx {

class ArtnetProtocol : public ProtocolOutput {
public:
    // `firmwareVersion` goes into our ArtPollReply; `several`: other outputs send on other
    // interfaces too, so that the lines name the card. `consoles`, where given, takes every
    // ArtDmx that arrives at the port, for the consoles' input, which reads the port through it.
    ArtnetProtocol(const ArtnetSettings& settings, std::uint16_t firmwareVersion, bool several, Reporter& reporter,
                   TakeDatagram consoles = {});

    void open(CardId card, const sys::Ipv4Interface& interface) override;
    void close(CardId card) override;
    bool anyOpen() const override;
    std::vector<net::DatagramSocket*> sockets() override;
    Clock::time_point pass(Clock::time_point now) override;
    Clock::time_point send(const std::array<Levels, 2>* levels, Clock::time_point now) override;
    Clock::time_point changesFrom() const override;
    void end() override {}  // Art-Net has no word for the end
    CardStatus status(CardId card) const override;

private:
    struct Card {
        sys::Ipv4Interface interface;
        std::optional<ArtnetOutput> output;
        net::DatagramSocket own;  // without the port: sends from the card's address
        std::unique_ptr<OtherSources> others;
        CardSends sends{"Art-Net"};
    };

    void openPort();
    net::DatagramSocket& socketOf(Card& card) { return port_.isOpen() ? port_ : card.own; }
    // The card a datagram at the port came in on; nullptr for none of them.
    Card* cardFor(const net::DatagramSocket::Received& received);
    Transmit through(Card& card, bool health);

    const ArtnetSettings settings_;
    const std::uint16_t firmwareVersion_;
    const bool several_;
    Reporter& reporter_;
    const TakeDatagram consoles_;
    net::DatagramSocket port_;  // 6454 on every address, shared
    bool toldPort_ = false;
    std::map<CardId, std::unique_ptr<Card>> cards_;
};

}  // namespace netdmx
