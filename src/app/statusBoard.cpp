#include "app/statusBoard.h"

#include <cstring>

#include "app/bridge.h"
#include "app/commandLineSyntax.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "http/accessRules.h"
#include "http/statusToken.h"
#include "platform/sys/userFiles.h"

namespace {

const char* linkState(NetworkLinkStatus::State state)
{
    switch (state) {
    case NetworkLinkStatus::State::Sending:
        return "sending";
    case NetworkLinkStatus::State::Waiting:
        return "waiting";
    case NetworkLinkStatus::State::FirstFrame:
        return "first-frame";
    case NetworkLinkStatus::State::Held:
        return "held";
    case NetworkLinkStatus::State::Failing:
        break;
    }
    return "failing";
}

// The outputs as the page shows them: the check boxes, the preview, and every output's status as
// the outputs publish it (the first attached USB interface, those named, the network outputs as
// the Outputs dialog shows them).
http::OutputsState outputsOf(const Bridge& root, TmainForm& form, const OutputsStatus& status)
{
    http::OutputsState outputs;
    outputs.ftdi = form.CheckBoxFTDI.checked();
    outputs.map3d = form.CheckBoxMap3D.checked();
    outputs.previewReady = root.Preview.MapReady;
    OutputsControl* control = root.Outputs();
    if (control == nullptr)
        return outputs;
    outputs.usbAttached = static_cast<int>(control->usbArea().count);
    const auto usb = [&](const UsbInterfaceStatus& one) {
        outputs.usb.push_back({one.serial, std::string(UsbKindName(one.kind)), one.open, one.lastError,
                               one.counts.writes, one.counts.failures});
    };
    if (status.firstAttachedUsb)
        usb(*status.firstAttachedUsb);
    for (const UsbInterfaceStatus& one : status.usb)
        usb(one);
    const BridgeOptions& options = form.OutputsOptions;
    const auto links = [&](const std::vector<NetworkLinkStatus>& list, const char* protocol,
                           std::array<std::uint16_t, 2> universes) {
        for (const NetworkLinkStatus& link : list)
            outputs.network.push_back({protocol, link.interfaceName, link.address, linkState(link.state),
                                       link.lastError, link.packetsPerSecond, link.packetsSent,
                                       link.universePackets, universes, link.nodes});
    };
    links(status.sacn, "sacn", options.sacn.universes);
    links(status.artnet, "artnet", options.artnet.portAddresses);
    for (const ArtnetNodeStatus& node : status.nodes)
        outputs.nodes.push_back({node.address, node.shortName, node.longName, node.portAddresses});
    return outputs;
}

// The consoles as the outputs' control sees them, the live ones first.
std::vector<http::InputSourceState> inputSourcesOf(const std::vector<ConsoleSourceStatus>& consoles)
{
    std::vector<http::InputSourceState> sources;
    for (const ConsoleSourceStatus& console : consoles) {
        const bool sacn = console.protocol == "sACN";
        sources.push_back({sacn ? "sacn" : "artnet", console.name, sacn ? console.id : std::string(),
                           sacn ? std::string() : console.id, console.inputUniverse, console.universe,
                           console.priority, console.live, static_cast<int>(console.channels)});
    }
    return sources;
}

}  // namespace

StatusBoard::StatusBoard(Bridge& root, const http::ListenAddress& listen, std::string token, std::string version)
    : root_(root),
      form_(*root.mainForm),
      listen_(listen),
      token_(std::move(token)),
      version_(std::move(version)),
      server_(http::Site{listen.address, listen.port, token_,
                         {[this] { return snapshot(); }, [this](const http::OutputsSwitch& s) { switchOutputs(s); }}})
{
    publishState();
    publishTimer_.onTimer([this] { publishState(); });
}

StatusBoard::~StatusBoard()
{
    stop();
}

bool StatusBoard::start(std::string& error)
{
    return server_.start(error);
}

void StatusBoard::stop()
{
    publishTimer_.setEnabled(false);
    server_.stop();
}

void StatusBoard::publishLevels(const std::uint8_t* channels)
{
    std::lock_guard held(lock_);
    std::memcpy(levels_.data(), channels, levels_.size());
}

void StatusBoard::publishState()
{
    auto state = std::make_shared<State>();
    state->listeners = {{"tcp", root_.Tcp.Port(), root_.Tcp.fTCPServer.active(), root_.Tcp.fTCPServer.connectionCount()},
                        {"udp", root_.Udp.Port(), root_.Udp.fUDPServer.active(), 0}};
    const OutputsControl* control = root_.Outputs();
    const OutputsStatus status = control != nullptr ? control->status() : OutputsStatus{};
    state->outputs = outputsOf(root_, form_, status);
    state->inputSources = inputSourcesOf(status.consoles);
    std::shared_ptr<const State> made = std::move(state);
    std::lock_guard held(lock_);
    state_.swap(made);  // the state before is freed once the lock is left, or by its last reader
}

std::string StatusBoard::pageUrl() const
{
    return http::PageUrl(listen_, form_.LabelAddrHosts.caption());
}

http::StatusSnapshot StatusBoard::snapshot() const
{
    http::StatusSnapshot status;
    std::shared_ptr<const State> state;
    {
        std::lock_guard held(lock_);
        status.levels = levels_;
        state = state_;
    }
    status.listeners = state->listeners;
    status.outputs = state->outputs;
    status.inputSources = state->inputSources;
    const Clock::time_point now = Clock::now();
    status.version = version_;
    status.uptimeSeconds = std::chrono::duration<double>(now - started_).count();
    for (const ShowPlayerCount& player : root_.ShowPlayers.counts(now))
        status.showPlayers.push_back({player.protocol == FrameProtocol::Tcp ? "tcp" : "udp", player.address,
                                      player.frames, player.badChecksums, player.acknowledged,
                                      player.framesPerSecond,
                                      std::chrono::duration<double>(player.lastFrameAge).count()});
    return status;
}

void StatusBoard::switchOutputs(const http::OutputsSwitch& asked)
{
    // The board may have gone when it runs (new options), the window not: a call posted for the
    // window is dropped with it.
    ui::Application::instance().post(form_, [&form = form_, asked] {
        if (asked.ftdi)
            form.CheckBoxFTDI.setChecked(*asked.ftdi);
        if (asked.map3d)
            form.CheckBoxMap3D.setChecked(*asked.map3d);
        if (form.Root.Status() != nullptr)
            form.Root.Status()->publishState();
    });
}

std::string StatusTokenFile(const HttpSettings& settings, const std::string& settingsFile)
{
    if (!settings.tokenFile.empty())
        return sys::pathFromCommandLine(settings.tokenFile);
    const std::size_t slash = settingsFile.find_last_of("/\\");
    return slash == std::string::npos ? std::string(StatusTokenName) : settingsFile.substr(0, slash + 1) + StatusTokenName;
}

std::unique_ptr<StatusBoard> StartStatusBoard(Bridge& root, const HttpSettings& settings,
                                              const std::string& settingsFile, const std::string& version,
                                              const std::function<void(const std::string&)>& say)
{
    if (!settings.listen)
        return nullptr;
    const std::string tokenFile = StatusTokenFile(settings, settingsFile);
    const http::TokenFileResult token = http::LoadOrMakeToken(tokenFile);
    if (!token.error.empty())
        say("Status page: no token (" + token.error + "); switching outputs is refused" +
            (http::IsLoopbackAddress(settings.listen->address) ? "" : ", and so is every request"));
    else if (token.made)
        say("Status page: made its token in " + cli::printable(sys::pathText(tokenFile)));
    auto board = std::make_unique<StatusBoard>(root, *settings.listen, token.token, version);
    std::string error;
    if (!board->start(error)) {
        say("Status page: cannot listen on " + settings.listen->address + ":" +
            std::to_string(settings.listen->port) + ": " + error);
        return nullptr;
    }
    say("Status page: " + board->pageUrl());
    return board;
}
