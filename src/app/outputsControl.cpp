#include "app/outputsControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/mainUnit.h"
#include "app/networkOutputs.h"
#include "netdmx/interfaceChoice.h"
#include "output/usbInterfaceUnit.h"

namespace {

constexpr std::string_view WholeOutputLine = "Network DMX: ";
// Each output looks at its interface every 5 s, in a phase of its own: the same line from two
// outputs comes within this of each other.
constexpr auto RepeatWindow = std::chrono::seconds(10);

NetworkOutputStatus networkStatus(const OutputKey& key, const netdmx::NetworkOutput::Status& now,
                                  const std::string& lastLine)
{
    NetworkOutputStatus status;
    const bool sacn = key.kind == OutputKey::Kind::Sacn;
    status.protocol = sacn ? NetworkOutputStatus::Protocol::Sacn : NetworkOutputStatus::Protocol::Artnet;
    status.interface = key.where;
    if (!now.interface)
        return status;  // waiting
    status.interfaceText = netdmx::InterfaceText(*now.interface);
    const netdmx::NetworkOutput::ProtocolStatus& protocol = sacn ? now.sacn : now.artnet;
    status.packetsPerSecond = protocol.packetsPerSecond;
    status.nodes = now.nodes;
    if (!protocol.open) {
        status.state = NetworkOutputStatus::State::Failing;
        status.error = lastLine;  // why it has no socket
    } else if (protocol.failing) {
        status.state = NetworkOutputStatus::State::Failing;
        status.error = protocol.error;
    } else {
        status.state = NetworkOutputStatus::State::Sending;
    }
    return status;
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

void OutputsControl::listUsbInterfaces(std::function<void(UsbListing)> done)
{
    {
        std::lock_guard held(workLock_);
        listings_.push_back(std::move(done));
    }
    wake_.notify_all();
}

OutputsStatus OutputsControl::status() const
{
    OutputsStatus status;
    {
        std::lock_guard held(workLock_);
        status.applying = wantedNumber_ != appliedNumber_;
    }
    status.firstUsbOpen = !UsbByName && UsbOpened && UsbReady;
    std::lock_guard held(handOverLock_);
    for (const OutputKey& key : order_) {
        if (key.kind == OutputKey::Kind::Usb) {
            for (const auto& output : usb_.outputs())
                if (output->setting().serial == key.where)
                    status.usb.push_back({key.where, output->name(), output->open()});
            continue;
        }
        for (const RunningNetwork& network : network_)
            if (network.key == key)
                status.network.push_back(networkStatus(key, network.output->status(), network.said->text()));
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
        std::function<void(UsbListing)> listed;
        std::uint64_t number = 0;
        {
            std::unique_lock held(workLock_);
            wake_.wait(held, [&] { return stopping_ || wanted_ || !listings_.empty(); });
            if (stopping_)
                return;
            if (!listings_.empty()) {
                listed = std::move(listings_.front());
                listings_.pop_front();
            } else {
                target = std::move(wanted_);
                wanted_.reset();
                number = wantedNumber_;
            }
        }
        if (listed) {
            UsbListing listing = AttachedUsbInterfaces(driver_);
            ui::Application::instance().post(form_, [listed = std::move(listed), listing = std::move(listing)] {
                listed(listing);
            });
            continue;
        }
        applyNow(*target);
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
    for (const OutputKey& key : keys) {
        if (key.kind != OutputKey::Kind::Usb) {
            if (std::optional<netdmx::NetworkSetup> setup = NetworkSetupFor(options, key)) {
                auto said = std::make_shared<LastLine>();
                network.push_back(
                    {key, said, std::make_unique<netdmx::NetworkOutput>(std::move(*setup), networkSay(said))});
            }
            continue;
        }
        for (const UsbInterfaceSetting& setting : options.usb.interfaces)
            if (setting.serial == key.where)
                usb.push_back(std::make_unique<UsbInterfaceOutput>(
                    setting, options.usb.openRate, driver_, [this](const std::string& line) { say_(line, true); }));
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
    return [this, said = said.get()](const std::string& line, bool alsoLog) {
        if (alsoLog)
            said->keep(line);
        if (line.starts_with(WholeOutputLine) && repeatedByAnother(line, said))
            return;
        say_(line, alsoLog);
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
