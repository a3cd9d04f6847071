#include "app/consoleInputs.h"

#include <algorithm>
#include <cstring>

#include "app/outputChanges.h"
#include "merge/inputLines.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sourceCid.h"

namespace {

// The CID of the bridge's own sACN output, as it makes it, when the output is on.
std::optional<netdmx::Uuid> ownCidOf(const SacnSettings& sacn)
{
    if (!sacn.on)
        return std::nullopt;
    if (sacn.cid)
        return *sacn.cid;
    const std::optional<netdmx::SourceCid> own = netdmx::ThisSourceCid();
    return own ? std::optional(own->cid) : std::nullopt;
}

bool sameSource(const merge::InputSourceInfo& a, const merge::InputSourceInfo& b)
{
    return a.protocol == b.protocol && a.universe == b.universe && a.cid == b.cid && a.address == b.address;
}

ConsoleSourceStatus statusOf(const merge::InputSourceInfo& source, bool live, std::size_t channels,
                             bool channelPriorities)
{
    return {merge::ProtocolName(source.protocol),
            source.name,
            merge::SourceId(source),
            source.inputUniverse,
            source.universe + 1,
            source.priority,
            channelPriorities,
            live,
            channels};
}

}  // namespace

bool ConsoleInputs::Listening::operator==(const Listening& other) const
{
    return setup.sacnUniverses == other.setup.sacnUniverses
           && setup.artnetPortAddresses == other.setup.artnetPortAddresses && setup.ownCid == other.setup.ownCid
           && artnetPort == other.artnetPort && interfaces == other.interfaces;
}

ConsoleInputs::ConsoleInputs(Deliver deliver, Reporter& reporter) : deliver_(std::move(deliver)), reporter_(reporter) {}

ConsoleInputs::~ConsoleInputs()
{
    stop();
}

ConsoleInputs::Listening ConsoleInputs::listeningOf(const BridgeOptions& options)
{
    const InputSettings& inputs = options.inputs;
    Listening listening;
    if (inputs.sacn)
        listening.setup.sacnUniverses = inputs.sacnUniverses;
    if (inputs.artnet)
        listening.setup.artnetPortAddresses = inputs.artnetPortAddresses;
    listening.setup.ownCid = ownCidOf(options.sacn);
    listening.setup.artnetPriority = inputs.artnetPriority;
    // Where the Art-Net output reads the port, a socket of our own would take unicast datagrams
    // from it (and it from us): its reads come here instead.
    listening.artnetPort = inputs.artnet && !(options.artnet.on && !options.artnet.sendOnly);
    listening.interfaces = options.interfaces.empty() ? std::vector<std::string>{std::string()} : options.interfaces;
    return listening;
}

void ConsoleInputs::apply(const BridgeOptions& options, std::function<std::string()> defaultInterface)
{
    const bool on = options.inputs.on();
    const std::optional<Listening> wanted = on ? std::optional(listeningOf(options)) : std::nullopt;
    if (wanted != listening_) {
        // The receiver's thread takes this lock: it ends before the lock is taken here.
        if (receiver_)
            receiver_->stop();
        receiver_.reset();
        {
            std::lock_guard held(lock_);
            table_ = wanted ? std::make_unique<merge::SourceTable>(wanted->setup, Clock::now()) : nullptr;
            interfaces_.clear();
            lost_.clear();
            pending_ = {true, true};
            ++changes_;
            if (show_)
                deliverMerged(Clock::now());  // the sources that went give their channels back at once
        }
        listening_ = wanted;
    }
    {
        std::lock_guard held(lock_);
        const merge::MergeRule rule{options.inputs.mode, options.inputs.showPriority};
        if (rule.mode != rule_.mode || rule.showPriority != rule_.showPriority) {
            rule_ = rule;
            pending_ = {true, true};
            ++changes_;
        }
        artnetThroughOutput_ = on && options.inputs.artnet && !wanted->artnetPort;
        if (table_) {
            take(table_->artnetPriority(options.inputs.artnetPriority));
            deliverIfDue(Clock::now());
        }
    }
    if (wanted && !receiver_) {
        netdmx::ConsoleReceiver::Settings settings;
        if (options.inputs.sacn)
            settings.sacnUniverses = options.inputs.sacnUniverses;
        settings.artnetPort = wanted->artnetPort;
        settings.interfaces = wanted->interfaces;
        settings.defaultInterface = std::move(defaultInterface);
        Taker& taker = *this;
        receiver_ = std::make_unique<netdmx::ConsoleReceiver>(std::move(settings), taker, reporter_);
    }
}

void ConsoleInputs::stop()
{
    if (receiver_)
        receiver_->stop();
    receiver_.reset();
    listening_.reset();
    std::lock_guard held(lock_);
    table_.reset();
}

void ConsoleInputs::showArrived(const ArrivedFrame& frame)
{
    std::lock_guard held(lock_);
    if (frame.number <= showNumber_)
        return;  // a newer one came first
    showNumber_ = frame.number;
    showAt_ = frame.at;
    if (!show_)
        show_.emplace();
    for (std::size_t u = 0; u < 2; ++u)
        std::memcpy((*show_)[u].data(), frame.channels.data() + u * netdmx::UniverseSize, netdmx::UniverseSize);
    if (!table_) {
        ArrivedFrame passed = frame;
        passed.number = ++delivered_;
        deliver_(passed);
        return;
    }
    pending_ = {true, true};
    deliverMerged(frame.at);
}

bool ConsoleInputs::mergeTick(const std::uint8_t* channels, bool framed, std::uint8_t* merged)
{
    std::lock_guard held(lock_);
    if (!table_)
        return false;
    const bool same = tickMade_ && tickChanges_ == changes_ && tickFramed_ == framed
                      && std::memcmp(tickFrame_.data(), channels, tickFrame_.size()) == 0;
    if (!same) {
        std::memcpy(tickFrame_.data(), channels, tickFrame_.size());
        for (int u = 0; u < 2; ++u) {
            netdmx::Levels show;
            std::memcpy(show.data(), channels + u * netdmx::UniverseSize, netdmx::UniverseSize);
            netdmx::Levels levels;
            merge::MergeUniverse(rule_, framed ? &show : nullptr, *table_, u, levels);
            std::memcpy(tickMerged_.data() + u * netdmx::UniverseSize, levels.data(), netdmx::UniverseSize);
        }
        tickChanges_ = changes_;
        tickFramed_ = framed;
        tickMade_ = true;
    }
    std::memcpy(merged, tickMerged_.data(), tickMerged_.size());
    return true;
}

netdmx::TakeDatagram ConsoleInputs::artnetTap()
{
    return [this](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
        std::lock_guard held(lock_);
        if (!table_ || !artnetThroughOutput_ || !netdmx::ConsoleReceiver::cameIn(r, interfaces_))
            return;
        const auto now = Clock::now();
        take(table_->artDmx(bytes, r.source, now));
        deliverIfDue(now);
    };
}

netdmx::TakeDatagram ConsoleInputs::sacnTap()
{
    return [this](std::span<const std::uint8_t> bytes, const net::DatagramSocket::Received& r) {
        std::lock_guard held(lock_);
        if (!table_ || !netdmx::ConsoleReceiver::cameIn(r, interfaces_))
            return;
        const auto now = Clock::now();
        take(table_->sacnDatagram(bytes, now));
        deliverIfDue(now);
    };
}

void ConsoleInputs::sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    std::lock_guard held(lock_);
    if (table_)
        take(table_->sacnDatagram(bytes, now));
}

void ConsoleInputs::artDmx(std::span<const std::uint8_t> bytes, netdmx::Ipv4 from, Clock::time_point now)
{
    std::lock_guard held(lock_);
    if (table_)
        take(table_->artDmx(bytes, from, now));
}

ConsoleInputs::Clock::time_point ConsoleInputs::passed(Clock::time_point now)
{
    std::lock_guard held(lock_);
    if (!table_)
        return Clock::time_point::max();
    take(table_->expire(now));
    deliverIfDue(now);
    return table_->nextExpiry();
}

void ConsoleInputs::interfacesFound(const std::vector<sys::Ipv4Interface>& interfaces)
{
    std::lock_guard held(lock_);
    // The bridge's own ArtDmx carries only its output's Port-Addresses, which no input takes
    // (the options refuse them): a console on this PC, from its address, is a console.
    interfaces_ = interfaces;
}

void ConsoleInputs::take(const merge::InputUpdate& update)
{
    for (const merge::InputChange& change : update.changes) {
        reporter_.say(merge::InputChangeLine(change), ReportTo::Both);
        if (change.kind != merge::InputChange::Kind::Full)
            remember(change.source, change.kind == merge::InputChange::Kind::Live);
    }
    for (std::size_t u = 0; u < 2; ++u)
        pending_[u] = pending_[u] || update.remerge[u];
    if (update.remerge[0] || update.remerge[1])
        ++changes_;
    heard_ = heard_ || update.heard;
}

void ConsoleInputs::deliverIfDue(Clock::time_point now)
{
    // What a packet that changes nothing brings is only that the source still sends, for the
    // network hold: once in HeardEvery is enough, and a flood of such packets makes no more.
    if (pending_[0] || pending_[1] || (heard_ && now - deliveredAt_ >= HeardEvery))
        deliverMerged(now);
}

void ConsoleInputs::deliverMerged(Clock::time_point at)
{
    const netdmx::Levels* show[2] = {show_ ? &(*show_)[0] : nullptr, show_ ? &(*show_)[1] : nullptr};
    for (std::size_t u = 0; u < 2; ++u) {
        if (!table_)
            merged_[u] = show_ ? (*show_)[u] : netdmx::Levels{};
        else if (pending_[u])
            merge::MergeUniverse(rule_, show[u], *table_, int(u), merged_[u]);
    }
    pending_ = {};
    heard_ = false;
    ArrivedFrame frame;
    for (std::size_t u = 0; u < 2; ++u)
        std::memcpy(frame.channels.data() + u * netdmx::UniverseSize, merged_[u].data(), netdmx::UniverseSize);
    frame.number = ++delivered_;
    frame.at = at;
    deliveredAt_ = at;
    deliver_(frame);
}

void ConsoleInputs::remember(const merge::InputSourceInfo& source, bool live)
{
    std::erase_if(lost_, [&](const merge::InputSourceInfo& lost) { return sameSource(lost, source); });
    if (live)
        return;
    lost_.insert(lost_.begin(), source);
    if (lost_.size() > LostKept)
        lost_.pop_back();
}

std::vector<ConsoleSourceStatus> ConsoleInputs::status() const
{
    std::lock_guard held(lock_);
    std::vector<ConsoleSourceStatus> status;
    if (!table_)
        return status;
    const std::array<const netdmx::Levels*, 2> show = {show_ ? &(*show_)[0] : nullptr, show_ ? &(*show_)[1] : nullptr};
    for (const merge::HeldChannels& held : merge::SharesOf(rule_, show, *table_).sources)
        status.push_back(statusOf(held.source, true, held.channels, held.channelPriorities));
    for (const merge::InputSourceInfo& lost : lost_)
        status.push_back(statusOf(lost, false, 0, false));
    return status;
}
