#include "netdmx/networkOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "netdmx/interfaceChoice.h"
#include "netdmx/ipv4.h"
#include "netdmx/sendSchedule.h"
#include "platform/sys/threadName.h"

namespace netdmx {

NetworkOutput::NetworkOutput(std::unique_ptr<ProtocolOutput> protocol, Cards cards, NetworkCommon& common,
                             Reporter& reporter)
    : protocol_(std::move(protocol)),
      defaultInterface_(std::move(cards.defaultInterface)),
      common_(common),
      reporter_(reporter),
      wantedCards_(cards.names)
{
    for (const std::string& name : cards.names)
        status_.cards.push_back({name, std::nullopt, false, false, "", 0, 0, {}, {}});
    thread_ = std::thread([this] { run(); });
}

NetworkOutput::~NetworkOutput()
{
    stop();
}

void NetworkOutput::handOver(const std::uint8_t* channels, Clock::time_point arrived)
{
    common_.frameArrived(arrived);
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
        framed_ = true;
        wake = waitsForFrame_ || (changed_ && wakesAt_ > std::max(now, changesFrom_));
    }
    if (wake)
        wait_.wake();
}

void NetworkOutput::setCards(std::vector<std::string> names)
{
    {
        std::lock_guard held(lock_);
        wantedCards_ = std::move(names);
    }
    wait_.wake();
}

void NetworkOutput::stop()
{
    {
        std::lock_guard held(lock_);
        stopping_ = true;
    }
    wait_.wake();
    if (thread_.joinable())
        thread_.join();
}

bool NetworkOutput::waitUntil(Clock::time_point deadline, Clock::time_point changesFrom, bool waitsForFrame,
                              const std::vector<net::DatagramSocket*>& sockets, std::array<Levels, 2>& levels,
                              bool& arrived)
{
    for (bool readable = false;;) {
        {
            std::lock_guard held(lock_);
            waitsForFrame_ = waitsForFrame;
            wakesAt_ = deadline;
            changesFrom_ = changesFrom;
            // A frame that came since the last wake counts too when the thread waits for any frame.
            const bool woken = stopping_ || changed_ || wantedCards_ || (waitsForFrame && framed_);
            if (woken || readable || Clock::now() >= deadline) {
                if (changed_)
                    levels = pending_;
                changed_ = false;
                framed_ = false;
                return !stopping_;
            }
        }
        // A hand-over's wake that comes after the look above ends this wait at once; one that
        // came before the look, or was not needed, at worst ends it early: the look is made again.
        readable = wait_.until(sockets, deadline) == net::DatagramWait::Woken::Arrived;
        arrived = arrived || readable;
    }
}

void NetworkOutput::takeCards()
{
    std::vector<std::string> wanted;
    {
        std::lock_guard held(lock_);
        if (!wantedCards_)
            return;
        wanted = std::move(*wantedCards_);
        wantedCards_.reset();
    }
    std::vector<Card> cards;
    for (const std::string& name : wanted) {
        const auto kept = std::find_if(cards_.begin(), cards_.end(), [&](const Card& card) { return card.name == name; });
        if (kept != cards_.end()) {
            cards.push_back(std::move(*kept));
            cards_.erase(kept);
        } else {
            cards.push_back({nextCard_++, name, std::nullopt, Clock::time_point{}, 0, 0});
        }
    }
    for (const Card& gone : cards_)
        protocol_->close(gone.id);
    cards_ = std::move(cards);
}

NetworkOutput::Clock::time_point NetworkOutput::nextLook() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const Card& card : cards_)
        next = std::min(next, card.nextLook);
    return next;
}

void NetworkOutput::run()
{
    sys::nameThisThread(ThreadName);
    constexpr auto Never = Clock::time_point::max();
    auto now = Clock::now();
    // The pass reads what has arrived, answers and polls, once there are sockets: when something
    // has arrived, or at the time the last pass gave, but at most once every PassPeriod.
    auto lastPass = now - PassPeriod;
    auto passDue = now;
    bool arrived = false;  // since the last pass
    auto nextSend = Never;
    bool waitsForFrame = true;
    std::array<Levels, 2> levels{};
    NetworkCommon::State input = common_.at(now);
    for (;;) {
        const bool passes = protocol_->anyOpen();
        const auto passFrom = lastPass + PassPeriod;
        const auto passAt = !passes ? Never : arrived ? passFrom : std::max(passFrom, passDue);
        // What has arrived and waits for its pass is not watched meanwhile: the wait would end at once.
        const std::vector<net::DatagramSocket*> sockets =
            passes && !arrived ? protocol_->sockets() : std::vector<net::DatagramSocket*>{};
        const auto deadline =
            std::min({passAt, nextSend, nextLook(), input.changesAt, statusOwed_ ? nextStatus_ : Never});
        const auto changesFrom = passes ? protocol_->changesFrom() : Never;
        // One already past is the last wake's time: the clocks' arithmetic must not overflow.
        if (!waitUntil(std::max(deadline, now), changesFrom, waitsForFrame, sockets, levels, arrived))
            break;
        now = Clock::now();
        takeCards();
        input = common_.at(now);
        const bool sends = input.input == NetworkCommon::Input::Sending;
        waitsForFrame = !sends;
        // Before the sends: a node found by a reply gets its universe in this wake. While levels
        // change, a wake that sends them takes the pass along once its period is over.
        if (protocol_->anyOpen() && now >= lastPass + PassPeriod && (arrived || now >= passDue)) {
            passDue = protocol_->pass(now);
            lastPass = now;
            arrived = false;
        }
        nextSend = protocol_->send(sends ? &levels : nullptr, now);
        // After the packets have gone: a slow look at the system's interfaces delays none. A card
        // it starts sends at once, and polls in its first pass.
        if (now >= nextLook() && look(now)) {
            nextSend = now;
            passDue = now;
        }
        publishStatus(now, input.input);
    }
    protocol_->end();
}

bool NetworkOutput::look(Clock::time_point now)
{
    const std::vector<sys::Ipv4Interface> interfaces = sys::ipv4Interfaces();
    bool started = false;
    for (Card& card : cards_) {
        if (now < card.nextLook)
            continue;
        // This PC's address is looked up (a name lookup that may take a while) only until the
        // interface has been found; then the interface is followed by its address.
        const std::string wanted = !card.name.empty() ? card.name
                                   : card.interface   ? Ipv4Text(card.interface->address)
                                   : defaultInterface_ ? defaultInterface_()
                                                      : std::string();
        const std::optional<sys::Ipv4Interface> found =
            wanted.empty() ? std::nullopt : ChooseInterface(wanted, interfaces);
        if (!card.interface) {
            if (found) {
                common_.found(wanted);
                card.interface = found;
                protocol_->open(card.id, *found);
                started = true;
            } else {
                common_.waitingFor(wanted);
            }
        } else if (found && (found->address != card.interface->address || found->netmask != card.interface->netmask)) {
            common_.movedTo(found->name, found->address);
            card.interface = found;
            protocol_->open(card.id, *found);
            started = true;
        }
        // An interface gone meanwhile stays chosen: its sends fail until it is back.
        card.nextLook = now + (card.interface ? LookWhileThere : LookWhileMissing);
    }
    return started;
}

NetworkOutput::Status NetworkOutput::status() const
{
    std::lock_guard held(statusLock_);
    return status_;
}

void NetworkOutput::publishStatus(Clock::time_point now, NetworkCommon::Input input)
{
    // The thread wakes when something is due, which may be seconds apart: the rate is over the
    // time since the last count, a second at least.
    const std::chrono::duration<double> counted = now - secondStart_;
    if (counted >= std::chrono::seconds(1)) {
        for (Card& card : cards_) {
            const std::uint64_t sent = protocol_->status(card.id).sent;
            card.packetsPerSecond = static_cast<int>(std::lround(static_cast<double>(sent - card.sentAtSecond) / counted.count()));
            card.sentAtSecond = sent;
        }
        secondStart_ = now;
    }
    // A change that comes too soon after the last status is published at the next one's time.
    statusOwed_ = now < nextStatus_;
    if (statusOwed_)
        return;
    nextStatus_ = now + StatusPeriod;
    Status status;
    status.input = input;
    for (const Card& card : cards_) {
        CardStatus& shown = status.cards.emplace_back();
        shown.name = card.name;
        shown.interface = card.interface;
        shown.packetsPerSecond = card.packetsPerSecond;
        if (!card.interface)
            continue;
        ProtocolOutput::CardStatus seen = protocol_->status(card.id);
        shown.packetsSent = seen.sent;
        shown.universePackets = seen.universeSent;
        shown.open = seen.open;
        shown.failing = seen.failing;
        shown.error = std::move(seen.error);
        shown.nodes = std::move(seen.nodes);
    }
    std::lock_guard held(statusLock_);
    status_ = std::move(status);
}

}  // namespace netdmx
