#include "netdmx/consoleReceiver.h"

#include <algorithm>
#include <utility>

#include "netdmx/artnetPacket.h"
#include "netdmx/interfaceChoice.h"
#include "netdmx/networkOutput.h"
#include "netdmx/protocolOutput.h"
#include "netdmx/sacnPacket.h"
#include "platform/sys/threadName.h"

namespace netdmx {

namespace {

bool isMulticast(Ipv4 address) { return (address >> 28) == 0xE; }

}  // namespace

ConsoleReceiver::ConsoleReceiver(Settings settings, Taker& taker, Reporter& reporter)
    : settings_(std::move(settings)), taker_(taker), reporter_(reporter)
{
    for (const std::string& name : settings_.interfaces)
        cards_.push_back({name, std::nullopt, false});
    thread_ = std::thread([this] { run(); });
}

ConsoleReceiver::~ConsoleReceiver()
{
    stop();
}

void ConsoleReceiver::stop()
{
    if (stopping_.exchange(true))
        return;
    wait_.wake();
    if (thread_.joinable())
        thread_.join();
}

bool ConsoleReceiver::cameIn(const net::DatagramSocket::Received& received,
                             const std::vector<sys::Ipv4Interface>& interfaces)
{
    if (isMulticast(received.destination) || interfaces.size() == 1)
        return true;
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const sys::Ipv4Interface& interface) {
        return SentTo(interface, received.destination, received.source);
    });
}

std::vector<sys::Ipv4Interface> ConsoleReceiver::found() const
{
    std::vector<sys::Ipv4Interface> interfaces;
    for (const Card& card : cards_)
        if (card.interface)
            interfaces.push_back(*card.interface);
    return interfaces;
}

bool ConsoleReceiver::look()
{
    const std::vector<sys::Ipv4Interface> interfaces = sys::ipv4Interfaces();
    bool changed = false;
    for (Card& card : cards_) {
        // This PC's address is looked up only until its interface is found; then the interface
        // is followed by its address, as the outputs do.
        const std::string wanted = !card.name.empty()          ? card.name
                                   : card.interface            ? Ipv4Text(card.interface->address)
                                   : settings_.defaultInterface ? settings_.defaultInterface()
                                                                : std::string();
        const std::optional<sys::Ipv4Interface> now = wanted.empty() ? std::nullopt : ChooseInterface(wanted, interfaces);
        if (!now) {
            if (!card.interface && !std::exchange(card.toldMissing, true))
                reporter_.say("Consoles: waiting for the interface "
                                  + (card.name.empty() ? std::string("with this PC's address") : card.name)
                                  + " to appear; the inputs listen there once it is",
                              ReportTo::StandardError);
            continue;  // one gone meanwhile stays chosen
        }
        if (card.interface && card.interface->address == now->address && card.interface->netmask == now->netmask)
            continue;
        card.interface = now;
        changed = true;
    }
    return changed;
}

void ConsoleReceiver::openSacn()
{
    if (!settings_.sacnUniverses)
        return;
    sacn_.close();
    const std::vector<sys::Ipv4Interface> interfaces = found();
    if (interfaces.empty())
        return;
    // Shared, beside the sACN output's own listener and other programs on this PC.
    net::DatagramSocket::Settings port;
    port.localPort = SacnPort;
    port.shareAddress = true;
    port.receiveBuffer = ProtocolOutput::ReceiveBuffer;
    std::string error;
    bool listening = sacn_.open(port, error);
    std::string where;
    for (const sys::Ipv4Interface& interface : interfaces) {
        for (const std::uint16_t universe : *settings_.sacnUniverses)
            listening = listening && sacn_.joinGroup(SacnMulticastAddress(universe), interface.address, error);
        where += (where.empty() ? "" : ", ") + InterfaceText(interface);
    }
    const std::string universes =
        "universes " + std::to_string((*settings_.sacnUniverses)[0]) + " and " + std::to_string((*settings_.sacnUniverses)[1]);
    if (!listening) {
        sacn_.close();
        reporter_.say("sACN input: " + universes + " cannot be listened for on " + where + " (" + error
                          + "); no console's sACN is taken",
                      ReportTo::Both);
        return;
    }
    reporter_.say("sACN input: " + universes + " for universe 1 and 2, from consoles on " + where,
                  ReportTo::StandardError);
}

void ConsoleReceiver::openArtnet()
{
    if (!settings_.artnetPort)
        return;
    net::DatagramSocket::Settings port;
    port.localPort = ArtNetPort;
    port.shareAddress = true;
    port.receiveBuffer = ProtocolOutput::ReceiveBuffer;
    std::string error;
    if (!artnet_.open(port, error))
        reporter_.say("Art-Net input: UDP port " + std::to_string(ArtNetPort) + " cannot be bound (" + error
                          + "); no console's ArtDmx is taken",
                      ReportTo::Both);
}

void ConsoleReceiver::run()
{
    sys::nameThisThread(ThreadName);
    openArtnet();
    auto nextLook = Clock::now();
    auto nextPass = Clock::time_point::max();
    std::vector<sys::Ipv4Interface> interfaces;
    while (!stopping_) {
        auto now = Clock::now();
        if (now >= nextLook) {
            if (look()) {
                interfaces = found();
                taker_.interfacesFound(interfaces);
                openSacn();
            }
            const bool missing = std::any_of(cards_.begin(), cards_.end(), [](const Card& c) { return !c.interface; });
            nextLook = now + (missing ? NetworkOutput::LookWhileMissing : NetworkOutput::LookWhileThere);
        }
        net::DatagramSocket* const sockets[] = {&sacn_, &artnet_};
        wait_.until(sockets, std::min(nextLook, nextPass));
        if (stopping_)
            break;
        now = Clock::now();
        const auto budget = now + ProtocolOutput::ReceiveBudget;
        if (sacn_.isOpen())
            ReadUntil(sacn_, budget, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
                if (cameIn(r, interfaces))
                    taker_.sacnDatagram(bytes, now);
            });
        if (artnet_.isOpen())
            ReadUntil(artnet_, budget, [&](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
                if (ArtOpCode(bytes) == ArtOpDmx && cameIn(r, interfaces))
                    taker_.artDmx(bytes, r.source, now);
            });
        nextPass = taker_.passed(Clock::now());
    }
    sacn_.close();
    artnet_.close();
}

}  // namespace netdmx
