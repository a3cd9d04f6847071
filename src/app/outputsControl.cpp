#include "app/outputsControl.h"

#include "app/settingsStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/mainUnit.h"
#include "app/networkOutputs.h"
#include "app/settingsStore.h"
#include "netdmx/ipv4.h"

namespace {

constexpr std::string_view WholeOutputLine = "Network DMX: ";
// Each output looks at its interface every 5 s, in a phase of its own: the same line from two
// outputs comes within this of each other.
constexpr auto RepeatWindow = std::chrono::seconds(10);

NetworkLinkStatus linkStatus(const OutputKey& key, const netdmx::NetworkOutput::Status& now, const std::string& lastLine)
{
    NetworkLinkStatus link;
    link.interfaceName = key.where;
    if (!now.interface)
        return link;  // waiting
    link.address = netdmx::Ipv4Text(now.interface->address);
    const netdmx::NetworkOutput::ProtocolStatus& protocol = key.kind == OutputKey::Kind::Sacn ? now.sacn : now.artnet;
    link.packetsPerSecond = protocol.packetsPerSecond;
    if (!protocol.open) {
        link.state = NetworkLinkStatus::State::Failing;
        link.lastError = lastLine;  // why it has no socket
    } else if (protocol.failing) {
        link.state = NetworkLinkStatus::State::Failing;
        link.lastError = protocol.error;
    } else {
        link.state = NetworkLinkStatus::State::Sending;
    }
    return link;
}

}  // namespace

OutputsControl::Say SayToStandardErrorAndLog(TmainForm& form)
{
    return [&form](const std::string& line, bool alsoLog) {
        std::fprintf(stderr, "%s\n", line.c_str());
        if (alsoLog)
            form.AddToLog(line);
    };
}

void ConnectOutputsDialog(TmainForm& form)
{
    form.OutputsSources.status = [&form] { return form.Outputs ? form.Outputs->status() : OutputsStatus{}; };
    form.OutputsSources.attachedUsb = [&form] {
        return form.Outputs ? form.Outputs->attachedUsb() : std::vector<ListedUsbInterface>{};
    };
    form.OnOutputsApply = [&form](const BridgeOptions& options) {
        if (form.Outputs)
            form.Outputs->apply(options);
    };
}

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

OutputsControl::OutputsControl(const BridgeOptions& options, TmainForm& form, ftdi::Driver& driver, Say say)
    : form_(form), driver_(driver), say_(std::move(say)), running_(options), worker_([this] { work(); })
{
    start(options, OutputsOf(options));
}

OutputsControl::~OutputsControl()
{
    stop();
}

void OutputsControl::handOver(const std::uint8_t* channels, bool stored, bool usbOn)
{
    const auto now = Clock::now();
    std::lock_guard held(handOverLock_);
    if (stored) {
        std::memcpy(latest_.data(), channels, latest_.size());
        latestAt_ = now;
        for (const RunningNetwork& network : network_)
            network.output->handOver(channels, now);
    }
    usbOn_ = usbOn;
    ticked_ = true;
    usb_.handOver(channels, usbOn);
}

void OutputsControl::apply(const BridgeOptions& options)
{
    {
        std::lock_guard held(workLock_);
        wanted_ = options;
        ++wantedNumber_;
    }
    wake_.notify_all();
}

std::vector<ListedUsbInterface> OutputsControl::attachedUsb()
{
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
    std::lock_guard held(handOverLock_);
    for (const OutputKey& key : order_) {
        if (key.kind == OutputKey::Kind::Usb) {
            for (const auto& output : usb_.outputs()) {
                if (output->setting().serial != key.where)
                    continue;
                const bool open = output->open();
                const auto said = usbSaid_.find(key.where);
                status.usb.push_back({key.where, open, open || said == usbSaid_.end() ? "" : said->second->text()});
            }
            continue;
        }
        for (const RunningNetwork& network : network_) {
            if (network.key != key)
                continue;
            const netdmx::NetworkOutput::Status now = network.output->status();
            const bool sacn = key.kind == OutputKey::Kind::Sacn;
            (sacn ? status.sacn : status.artnet).push_back(linkStatus(key, now, network.said->text()));
            if (sacn)
                continue;
            for (const netdmx::ArtNodeSeen& node : now.nodes)
                status.nodes.push_back({netdmx::Ipv4Text(node.address), node.shortName, node.longName,
                                        node.portAddresses});
        }
    }
    return status;
}

void OutputsControl::stop()
{
    if (stopping_.exchange(true))
        return;
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    std::vector<RunningNetwork> network;
    UsbOutputs usb;
    {
        std::lock_guard held(handOverLock_);
        network = std::move(network_);
        network_.clear();
        std::swap(usb, usb_);
    }
    for (const RunningNetwork& one : network)
        one.output->stop();  // sACN's last packets tell the receivers that the bridge has gone
    usb.stop();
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
            wake_.wait(held, [&] { return stopping_ || wanted_ || listingWanted_; });
            if (stopping_)
                return;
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
            ui::Application::instance().post(form_, [listing = std::weak_ptr(usbListing_), attached]() mutable {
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
                say_(failed, true);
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
    {
        std::lock_guard held(handOverLock_);
        for (const OutputKey& key : changes.stop) {
            if (key.kind == OutputKey::Kind::Usb) {
                if (auto taken = usb_.take(key.where))
                    stoppingUsb.push_back(std::move(taken));
                usbSaid_.erase(key.where);
                continue;
            }
            const auto found = std::find_if(network_.begin(), network_.end(),
                                            [&](const RunningNetwork& running) { return running.key == key; });
            if (found != network_.end()) {
                stoppingNetwork.push_back(std::move(*found));
                network_.erase(found);
            }
        }
    }
    // A sACN stream ends before its successor with the same CID starts; an interface is closed
    // before it is opened again.
    for (const RunningNetwork& one : stoppingNetwork)
        one.output->stop();
    for (const auto& one : stoppingUsb)
        one->stop();
    const bool wasNamed = !running_.usb.interfaces.empty();
    const bool willBeNamed = !target.usb.interfaces.empty();
    if (wasNamed != willBeNamed && !switchFirstInterface(willBeNamed))
        return;  // the control stops
    running_ = target;
    start(target, changes.start);
}

void OutputsControl::start(const BridgeOptions& options, const std::vector<OutputKey>& keys)
{
    std::vector<RunningNetwork> network;
    std::vector<std::unique_ptr<UsbInterfaceOutput>> usb;
    std::map<std::string, std::shared_ptr<LastLine>> usbSaid;
    for (const OutputKey& key : keys) {
        if (key.kind != OutputKey::Kind::Usb) {
            if (std::optional<netdmx::NetworkSetup> setup = NetworkSetupFor(options, key)) {
                auto said = std::make_shared<LastLine>();
                network.push_back(
                    {key, said, std::make_unique<netdmx::NetworkOutput>(std::move(*setup), networkSay(said))});
            }
            continue;
        }
        for (const UsbInterfaceSetting& setting : options.usb.interfaces) {
            if (setting.serial != key.where)
                continue;
            auto said = std::make_shared<LastLine>();
            usbSaid[setting.serial] = said;
            usb.push_back(std::make_unique<UsbInterfaceOutput>(setting, options.usb.openRate, driver_, usbSay(said)));
        }
    }
    std::lock_guard held(handOverLock_);
    for (RunningNetwork& one : network) {
        if (latestAt_)
            one.output->handOver(latest_.data(), *latestAt_);
        network_.push_back(std::move(one));
    }
    for (auto& one : usb) {
        if (ticked_)
            one->handOver(latest_.data(), usbOn_);
        usb_.add(std::move(one));
    }
    for (auto& [serial, said] : usbSaid)
        usbSaid_[serial] = std::move(said);
    order_ = OutputsOf(options);
}

bool OutputsControl::switchFirstInterface(bool named)
{
    ftdi::Handle released = 0;
    const bool switched = ui::Application::instance().send(
        [&] {
            UsbByName = named;
            if (named)
                released = form_.ReleaseUsbDevise();
        },
        [this] { return stopping_.load(); });
    // The window's handle, closed here: a close may take a while.
    if (released != 0)
        driver_.close(released);
    return switched;
}

OutputsControl::Say OutputsControl::networkSay(const std::shared_ptr<LastLine>& said)
{
    return [this, said](const std::string& line, bool alsoLog) {
        if (alsoLog)
            said->keep(line);
        if (line.starts_with(WholeOutputLine) && repeatedByAnother(line, said.get()))
            return;
        say_(line, alsoLog);
    };
}

UsbInterfaceOutput::Say OutputsControl::usbSay(const std::shared_ptr<LastLine>& said)
{
    return [this, said](const std::string& line) {
        said->keep(line);
        say_(line, true);
    };
}

bool OutputsControl::repeatedByAnother(const std::string& line, const LastLine* speaker)
{
    const auto now = Clock::now();
    std::lock_guard held(sayLock_);
    std::erase_if(wholeLines_, [&](const auto& said) { return now - said.second.at >= RepeatWindow; });
    const auto [said, fresh] = wholeLines_.try_emplace(line, Said{speaker, now});
    if (fresh || said->second.speaker == speaker) {
        said->second = {speaker, now};
        return false;
    }
    return true;
}
