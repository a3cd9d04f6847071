/*
 * Passes frames to the running outputs and exchanges those outputs when the options change. A
 * receiver's frame goes through the consoles' inputs and comes back to deliver() for the network
 * outputs, while the tick's channels go straight to the USB outputs. apply() only leaves the
 * options for the worker, which takes the outputs concerned out of the running set under
 * handOverLock_, stops them unlocked, and later adds the new ones under the lock. The newest
 * frames are kept for outputs that start later. stop() ends the worker before it empties the set.
 */
#include "app/outputsControl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/mainUnit.h"
#include "app/networkOutputs.h"
#include "app/settingsStore.h"
#include "netdmx/ipv4.h"

namespace {

constexpr OutputKey::Kind NetworkKinds[] = {OutputKey::Kind::Sacn, OutputKey::Kind::Artnet};

// A hold of zero seconds is still a hold: only an option that is not set gives nothing.
std::optional<std::chrono::seconds> holdOf(const BridgeOptions& options)
{
    if (!options.networkHold)
        return std::nullopt;
    return std::chrono::seconds(*options.networkHold);
}

// One protocol's output serves several cards, so its status is narrowed to the card that `key`
// names. A card that is missing or has no interface yet leaves the link in its initial state,
// without address or counts.
NetworkLinkStatus linkStatus(const OutputKey& key, const netdmx::NetworkOutput::Status& now)
{
    NetworkLinkStatus link;
    link.interfaceName = key.where;
    const auto card = std::find_if(now.cards.begin(), now.cards.end(),
                                   [&](const netdmx::NetworkOutput::CardStatus& one) { return one.name == key.where; });
    if (card == now.cards.end() || !card->interface)
        return link;  // waiting
    link.address = netdmx::Ipv4Text(card->interface->address);
    link.packetsPerSecond = card->packetsPerSecond;
    link.packetsSent = card->packetsSent;
    link.universePackets = card->universePackets;
    link.nodes = static_cast<int>(card->nodes.size());
    // The card's own trouble goes before the state of the input, which is shared by all cards: a
    // card that fails while the input is held shows as failing.
    if (!card->open || card->failing) {
        link.state = NetworkLinkStatus::State::Failing;
        link.lastError = card->error;
    } else if (now.input == netdmx::NetworkCommon::Input::FirstFrame) {
        link.state = NetworkLinkStatus::State::FirstFrame;
    } else if (now.input == netdmx::NetworkCommon::Input::Held) {
        link.state = NetworkLinkStatus::State::Held;
    } else {
        link.state = NetworkLinkStatus::State::Sending;
    }
    return link;
}

}  // namespace

// The lock is needed because the output's thread writes the line while status() reads it from
// another; text() returns a copy for the same reason.
void OutputsControl::LastLine::keep(const std::string& line)
{
    std::lock_guard held(lock_);
    line_ = line;
}

std::string OutputsControl::LastLine::text() const
{
    std::lock_guard held(lock_);
    return line_;
}

// The output is given a reference to this object, not a share in it, so whoever holds the shared
// pointer has to keep it while the output can still speak.
class OutputsControl::UsbSaid final : public Reporter {
public:
    explicit UsbSaid(Reporter& reporter) : reporter_(reporter) {}
    void say(const std::string& line, ReportTo to) override
    {
        last.keep(line);
        reporter_.say(line, to);
    }
    LastLine last;

private:
    Reporter& reporter_;
};

OutputsControl::OutputsControl(const BridgeOptions& options, ui::Form& window, ftdi::Driver& driver,
                               Reporter& reporter)
    : window_(window),
      driver_(driver),
      reporter_(reporter),
      running_(options),
      common_(std::make_unique<netdmx::NetworkCommon>(holdOf(options), reporter_)),
      consoles_([this](const ArrivedFrame& frame) { deliver(frame); }, reporter_),
      worker_([this] { work(); })
{
    // Made before the first listing, because startFirstOrListing asks it whether it is watching.
    // Its word may come from here on, which is why the next step already takes the lock.
    usbWatch_ = std::make_unique<hotplug::UsbWatch>([this] { usbPlugged(); });
    {
        std::lock_guard held(handOverLock_);
        startFirstOrListing(!options.usb.interfaces.empty());
    }
    // Called without the lock, as start() takes it itself and the mutex cannot be locked twice by
    // one thread.
    start(options, OutputsOf(options));
    consoles_.apply(options, &TmainForm::GetLocalAddress);
}

void OutputsControl::startFirstOrListing(bool named)
{
    if (named) {
        usbAreaListing_ = std::make_unique<UsbAreaListing>(driver_, !usbWatch_->watching());
        return;
    }
    auto said = std::make_shared<UsbSaid>(reporter_);
    auto first = std::make_unique<UsbInterfaceOutput>(FirstAttachedInterface, running_.usb.openRate, driver_, *said);
    usbSaid_[FirstAttachedInterface.serial] = std::move(said);
    // False while constructing. When the last named interface is removed later, the tick has run,
    // and the output gets the current channels before it joins the set.
    if (hasTicked_)
        first->handOver(ticked_.data(), usbOn_);
    usb_.add(std::move(first));
}

// While the worker changes between the first attached interface and the listing, neither may be
// there for a moment; the area is then empty.
UsbDeviceArea OutputsControl::usbArea() const
{
    std::lock_guard held(handOverLock_);
    if (usbAreaListing_)
        return usbAreaListing_->area();
    for (const auto& output : usb_.outputs())
        if (output->firstAttached())
            return output->area();
    return {};
}

bool OutputsControl::usbCaughtUp() const
{
    std::lock_guard held(handOverLock_);
    // True when no USB output runs, as there is nothing to wait for.
    return std::all_of(usb_.outputs().begin(), usb_.outputs().end(), [](const auto& output) { return output->caughtUp(); });
}

void OutputsControl::usbPlugged()
{
    std::lock_guard held(handOverLock_);
    usb_.plugged();
    if (usbAreaListing_)
        usbAreaListing_->plugged();
}

OutputsControl::~OutputsControl()
{
    stop();
}

// Does not reach the outputs directly: the consoles' inputs call deliver() with the frame to send,
// through the function given to them in the constructor.
void OutputsControl::frameArrived(const ArrivedFrame& frame)
{
    consoles_.showArrived(frame);
}

bool OutputsControl::mergeTick(const std::uint8_t* channels, bool framed, std::uint8_t* merged)
{
    return consoles_.mergeTick(channels, framed, merged);
}

void OutputsControl::deliver(const ArrivedFrame& frame)
{
    std::lock_guard held(handOverLock_);
    // An equal number is dropped as well: after frame 7, another 7 or a late 6 is ignored and 8
    // goes through. The test and the hand-over share one lock, so two receivers cannot pass their
    // frames on in the wrong order.
    if (arrived_ && arrived_->number >= frame.number)
        return;  // a newer one came first, with these channels merged into it
    arrived_ = frame;
    for (const RunningNetwork& network : network_)
        network.output->handOver(frame.channels.data(), frame.at);
}

void OutputsControl::handOver(const std::uint8_t* channels, bool usbOn)
{
    std::lock_guard held(handOverLock_);
    // `channels` has to hold as many bytes as ticked_, which is FrameChannels. The copy is what a
    // USB output started between two ticks begins with.
    std::memcpy(ticked_.data(), channels, ticked_.size());
    usbOn_ = usbOn;
    hasTicked_ = true;
    usb_.handOver(channels, usbOn);
}

void OutputsControl::apply(const BridgeOptions& options)
{
    {
        std::lock_guard held(workLock_);
        wanted_ = options;
        // The number tells apply() calls apart, since wanted_ is emptied as soon as the worker
        // takes it. If call 2 comes while call 1 is being applied, the worker records 1, and
        // applying() stays true until 2 is done.
        ++wantedNumber_;
    }
    wake_.notify_all();
}

std::vector<ListedUsbInterface> OutputsControl::attachedUsb()
{
    // `asked` needs no lock: it is set here and cleared by the worker's post, both on the GUI
    // thread. Until that post has run, further calls return the old list and ask for nothing.
    if (!usbListing_->asked) {
        usbListing_->asked = true;
        {
            std::lock_guard held(workLock_);
            listingWanted_ = true;
        }
        wake_.notify_all();
    }
    return usbListing_->attached;
}

void OutputsControl::keepIn(std::string settingsFile)
{
    std::lock_guard held(workLock_);
    settingsFile_ = std::move(settingsFile);
}

bool OutputsControl::applying() const
{
    std::lock_guard held(workLock_);
    return wantedNumber_ != appliedNumber_;
}

OutputsStatus OutputsControl::status() const
{
    OutputsStatus status;
    status.consoles = consoles_.status();  // before the running set's lock, which deliveries take after its own
    std::lock_guard held(handOverLock_);
    // Follows the order of the options, not the order in which outputs were started. An output
    // that could not be started has a key here but no entry in the running set, so it adds nothing
    // to the status.
    for (const OutputKey& key : order_) {
        if (key.kind == OutputKey::Kind::Usb) {
            for (const auto& output : usb_.outputs()) {
                if (output->setting().serial != key.where)
                    continue;
                const bool open = output->open();
                const auto said = usbSaid_.find(key.where);
                // The last line is shown only while the interface is closed, where it can tell
                // why; once open, an old message would mislead.
                status.usb.push_back({key.where, open, open || said == usbSaid_.end() ? "" : said->second->last.text(),
                                      output->setting().kind, output->writeCounts()});
            }
            continue;
        }
        for (const RunningNetwork& network : network_) {
            if (network.kind != key.kind)
                continue;
            const netdmx::NetworkOutput::Status now = network.output->status();
            const bool sacn = key.kind == OutputKey::Kind::Sacn;
            (sacn ? status.sacn : status.artnet).push_back(linkStatus(key, now));
            if (sacn)
                continue;
            // Only the nodes seen on this key's card. The same output is visited once for each of
            // its cards, so taking all nodes each time would list them repeatedly.
            for (const netdmx::NetworkOutput::CardStatus& card : now.cards)
                if (card.name == key.where)
                    for (const netdmx::ArtNodeSeen& node : card.nodes)
                        status.nodes.push_back({netdmx::Ipv4Text(node.address), node.shortName, node.longName,
                                                node.portAddresses});
        }
    }
    // The first attached interface has no key in order_, because the options do not name it, so it
    // is looked for separately. It is reported only once its listing has found a device.
    for (const auto& output : usb_.outputs()) {
        if (!output->firstAttached())
            continue;
        const UsbDeviceArea area = output->area();
        if (area.count > 0)
            status.firstAttachedUsb = UsbInterfaceStatus{area.serial1, output->open(), "", UsbKind::Lumeto,
                                                         output->writeCounts()};
    }
    return status;
}

void OutputsControl::stop()
{
    // The exchange lets one call through; the destructor's call after an earlier stop() returns
    // here.
    if (stopping_.exchange(true))
        return;
    wake_.notify_all();
    // With the worker gone, nothing can add an output to the set while it is being emptied below.
    if (worker_.joinable())
        worker_.join();
    consoles_.stop();
    usbWatch_.reset();  // no word reaches the outputs from here on
    std::vector<RunningNetwork> network;
    UsbOutputs usb;
    std::unique_ptr<UsbAreaListing> listing;
    {
        // Only the moves are done under the lock. The stops may take time, and whoever hands over
        // a frame meanwhile finds an empty set and need not wait.
        std::lock_guard held(handOverLock_);
        network = std::move(network_);
        network_.clear();
        std::swap(usb, usb_);
        listing = std::move(usbAreaListing_);
    }
    for (const RunningNetwork& one : network)
        one.output->stop();  // sACN's last packets tell the receivers that the bridge has gone
    usb.stop();
    listing.reset();
}

void OutputsControl::work()
{
    for (;;) {
        std::optional<BridgeOptions> target;
        bool list = false;
        std::uint64_t number = 0;
        std::string settingsFile;
        {
            std::unique_lock held(workLock_);
            // The condition is tested before waiting, so a request made while the worker was busy
            // is not missed.
            wake_.wait(held, [&] { return stopping_ || wanted_ || listingWanted_; });
            if (stopping_)
                return;
            // A listing goes first and leaves wanted_ in place; the next round finds it at once.
            // The options, their number and the file are taken under one lock so that they belong
            // together.
            list = std::exchange(listingWanted_, false);
            if (!list) {
                target = std::move(wanted_);
                wanted_.reset();
                number = wantedNumber_;
                settingsFile = settingsFile_;
            }
        }
        if (list) {
            const auto listed = AttachedUsbInterfaces(driver_);
            std::vector<ListedUsbInterface> attached = listed.value_or(std::vector<ListedUsbInterface>{});
            // The post carries its own copy of the list and only a weak pointer, as the control
            // may have gone when it runs. A failed listing arrives as an empty list and still
            // clears `asked`, so the next call can ask again.
            ui::Application::instance().post(window_, [listing = std::weak_ptr(usbListing_), attached]() mutable {
                if (const auto shown = listing.lock()) {
                    shown->attached = std::move(attached);
                    shown->asked = false;
                }
            });
            continue;
        }
        applyNow(*target);
        // Written once they run: a write that takes long (a slow or full disk) holds up no output.
        if (!settingsFile.empty())
            if (const std::string failed = settings::SaveSettings(settingsFile, *target); !failed.empty())
                reporter_.say(failed, ReportTo::Both);
        // Recorded after the settings are written, so applying() covers the write too. `number` is
        // used and not wantedNumber_, which may have moved on since.
        std::lock_guard held(workLock_);
        appliedNumber_ = number;
    }
}

void OutputsControl::applyNow(const BridgeOptions& target)
{
    const OutputChanges changes = ChangedOutputs(running_, target);
    // Out of the tick's reach first, then stopped: the tick never waits for a stop.
    std::vector<RunningNetwork> stoppingNetwork;
    std::vector<std::unique_ptr<UsbInterfaceOutput>> stoppingUsb;
    std::vector<std::shared_ptr<UsbSaid>> stoppingSaid;  // outlive their outputs
    std::unique_ptr<UsbAreaListing> stoppingListing;
    const bool wasNamed = !running_.usb.interfaces.empty();
    const bool willBeNamed = !target.usb.interfaces.empty();
    {
        std::lock_guard held(handOverLock_);
        std::vector<std::string> usbStops;
        for (const OutputKey& key : changes.stop)
            if (key.kind == OutputKey::Kind::Usb)
                usbStops.push_back(key.where);
        // Concerns only the step between no named interface and some. From one named interface to
        // two, the listing stays and the keys in changes.stop do the work.
        if (wasNamed != willBeNamed) {
            // The first attached interface gives way to the interfaces named, or takes over from them.
            if (willBeNamed)
                usbStops.push_back(FirstAttachedInterface.serial);
            stoppingListing = std::move(usbAreaListing_);
        }
        for (const std::string& serial : usbStops) {
            if (auto taken = usb_.take(serial))
                stoppingUsb.push_back(std::move(taken));
            if (const auto said = usbSaid_.find(serial); said != usbSaid_.end()) {
                stoppingSaid.push_back(said->second);
                usbSaid_.erase(said);
            }
        }
        // A network output whose settings stay goes on, whatever its interfaces do.
        std::erase_if(network_, [&](RunningNetwork& running) {
            // An output stays if the protocol still has a card and its settings are the same. Its
            // cards may differ even so; start() gives it the new ones.
            if (!NetworkCards(running.kind, target).empty() && SameNetworkSettings(running.kind, running_, target))
                return false;
            stoppingNetwork.push_back(std::move(running));
            return true;
        });
    }
    // A sACN stream ends before its successor with the same CID starts; an interface is closed
    // before it is opened again.
    for (const RunningNetwork& one : stoppingNetwork)
        one.output->stop();
    for (const auto& one : stoppingUsb)
        one->stop();
    stoppingListing.reset();
    if (target.networkHold != running_.networkHold) {
        // Every network output has stopped, as the hold is one of their settings.
        common_ = std::make_unique<netdmx::NetworkCommon>(holdOf(target), reporter_);
        // The new object has heard of no frame yet, so it is told when the newest one came. The
        // lock is for arrived_, which receivers may be replacing.
        std::lock_guard held(handOverLock_);
        if (arrived_)
            common_->frameArrived(arrived_->at);
    }
    // Not earlier, as the comparisons above need the old options, and not later, as
    // startFirstOrListing takes the cable rate from running_.
    running_ = target;
    if (wasNamed != willBeNamed) {
        std::lock_guard held(handOverLock_);
        startFirstOrListing(willBeNamed);
    }
    start(target, changes.start);
    consoles_.apply(target, &TmainForm::GetLocalAddress);
}

void OutputsControl::start(const BridgeOptions& options, const std::vector<OutputKey>& keys)
{
    std::vector<RunningNetwork> network;
    std::vector<std::unique_ptr<UsbInterfaceOutput>> usb;
    std::map<std::string, std::shared_ptr<UsbSaid>> usbSaid;
    // Goes by the protocols' cards and not by `keys`: several keys of one protocol share a single
    // output, and one that went on needs its new cards even if no key of it starts.
    for (const OutputKey::Kind kind : NetworkKinds) {
        if (NetworkCards(kind, options).empty())
            continue;
        // Reads network_ without the lock. That works because only the thread that runs start()
        // changes the list at this time; the others just read it.
        if (RunningNetwork* running = runningNetwork(kind)) {
            running->output->setCards(NetworkCards(kind, options));
            continue;
        }
        netdmx::TakeDatagram consoles = kind == OutputKey::Kind::Sacn ? consoles_.sacnTap() : consoles_.artnetTap();
        if (auto output = StartNetworkOutput(kind, options, *common_, reporter_, std::move(consoles)))
            network.push_back({kind, std::move(output)});
    }
    for (const OutputKey& key : keys) {
        if (key.kind != OutputKey::Kind::Usb)
            continue;
        for (const UsbInterfaceSetting& setting : options.usb.interfaces) {
            if (setting.serial != key.where)
                continue;
            auto said = std::make_shared<UsbSaid>(reporter_);
            usb.push_back(std::make_unique<UsbInterfaceOutput>(setting, options.usb.openRate, driver_, *said));
            usbSaid[setting.serial] = std::move(said);
        }
    }
    // The outputs were built unlocked, so that opening them delays no frame. Handing over the kept
    // frame and joining the set under one lock leaves no gap: a frame that comes meanwhile is
    // either already in arrived_ or finds the output in the set.
    std::lock_guard held(handOverLock_);
    for (RunningNetwork& one : network) {
        if (arrived_)
            one.output->handOver(arrived_->channels.data(), arrived_->at);
        network_.push_back(std::move(one));
    }
    for (auto& one : usb) {
        if (hasTicked_)
            one->handOver(ticked_.data(), usbOn_);
        usb_.add(std::move(one));
    }
    for (auto& [serial, said] : usbSaid)
        usbSaid_[serial] = std::move(said);
    // Set under the same lock as the new outputs, so status() does not see the new order with the
    // old set.
    order_ = OutputsOf(options);
}

// The pointer leads into network_ and is good only until that list changes.
OutputsControl::RunningNetwork* OutputsControl::runningNetwork(OutputKey::Kind kind)
{
    for (RunningNetwork& running : network_)
        if (running.kind == kind)
            return &running;
    return nullptr;
}

