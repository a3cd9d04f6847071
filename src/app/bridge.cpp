#include "app/bridge.h"

#include <functional>
#include <utility>

#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "app/statusBoard.h"
#include "platform/ftdi/ftdiDriver.h"
#include "platform/ui/ui.h"
#include "version/projectVersion.h"

Bridge::Bridge(PreviewRegionNames preview)
    : Log([] { return ui::Application::instance().terminating(); }),
      Preview(std::move(preview.region1), std::move(preview.region2)),
      Gate(Frames, Log),
      Tcp(Gate, ShowPlayers, Log),
      // The GUI thread always comes to run a datagram: deactivation keeps running pending sends.
      Udp(
          Gate, ShowPlayers, Log,
          [](std::function<void()> fn) { ui::Application::instance().send(std::move(fn), [] { return false; }); },
          [] { ui::Application::instance().runPendingSends(); })
{
}

Bridge::~Bridge()
{
    StopStatusPage();
    StopOutputs();
}

void Bridge::StartOutputs(const BridgeOptions& options)
{
    UseOutputs(std::make_unique<OutputsControl>(options, *mainForm, ftdi::driver(), Log));
}

void Bridge::UseOutputs(std::unique_ptr<OutputsControl> outputs)
{
    StopOutputs();
    outputs_ = std::move(outputs);
    Frames.HandArrivalsTo(outputs_.get());
}

std::unique_ptr<OutputsControl> Bridge::TakeOutputs()
{
    Frames.HandArrivalsTo(nullptr);  // no receiver hands it a frame any more
    return std::move(outputs_);
}

void Bridge::StopOutputs()
{
    if (std::unique_ptr<OutputsControl> outputs = TakeOutputs())
        outputs->stop();  // sACN's last packets tell the receivers on each interface that the bridge has gone
}

void Bridge::StartStatusPage(const HttpSettings& settings, const std::string& settingsFile)
{
    StopStatusPage();  // its port is free before the new one listens
    statusSettings_ = settings;
    settingsFile_ = settingsFile;
    status_ = StartStatusBoard(*this, settings, settingsFile, LUMETO_VERSION,
                               [this](const std::string& line) { Log.say(line, ReportTo::StandardError); });
}

void Bridge::StopStatusPage()
{
    if (status_)
        status_->stop();
    status_.reset();
}

void Bridge::ApplyOptions(const BridgeOptions& options)
{
    if (outputs_)
        outputs_->apply(options);
    Gate.Use(options.showPlayers);
    if (options.http != statusSettings_)
        StartStatusPage(options.http, settingsFile_);
}

void Bridge::TakeFrame(bool usbOn)
{
    Gate.Tick();  // a backup whose time has come shows at this tick
    const bool stored = Frames.TakeFrame();
    framed_ = framed_ || stored;
    bool changed = stored;
    outputLevels_ = Frames.DmxFrame;
    if (outputs_) {
        std::array<std::uint8_t, FrameChannels> merged;
        if (outputs_->mergeTick(Frames.DmxFrame, framed_, merged.data())) {
            changed = changed || merged != merged_;
            merged_ = merged;
            outputLevels_ = merged_.data();
        }
        outputs_->handOver(outputLevels_, usbOn);
    }
    if (status_ && changed)
        status_->publishLevels(outputLevels_);
}

void Bridge::RetryListeners()
{
    Tcp.RetryListen();
    Udp.RetryListen();
}
