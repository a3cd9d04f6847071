// Program entry: the command line over the settings file, one window, its message loop, then
// shutdown.
#include "app/bridge.h"
#include "app/commandLine.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "app/settingsStore.h"
#include "output/usbOutputs.h"
#include "platform/ftdi/ftdiDriver.h"
#include "platform/sys/librarySearch.h"
#include "platform/sys/networkInterfaces.h"
#include "platform/sys/singleInstance.h"
#include "platform/sys/textOut.h"
#include "version/projectVersion.h"
#include "version/version.h"

// The version record, kept in the binary where `strings` finds it.
[[gnu::used]] static const char VersionRecord[] =
    "FileVersion=" LUMETO_VERSION ";ProductVersion=1.0.0.0;"
    "FileDescription=Receive Data From LumetoNet;Comments=Receive Data From LumetoNet";

namespace {
constexpr char InstanceName[] = "lumeto-bridge";
constexpr char AlreadyRunning[] = "Receive Data From LumetoNet is already running.";
}  // namespace

int main(int argc, char** argv)
{
    sys::hardenLibrarySearch();  // before anything loads a library
    // First of all: --help, --version and wrong use end here, before the single-copy check,
    // the regions, the ports or a window.
    const CommandLineResult commandLine = SplitCommandLine(argc, argv);
    if (commandLine.action == CommandLineResult::Action::Exit) {
        if (commandLine.exitCode == 0)
            sys::writeText(sys::TextStream::Output, commandLine.output, ApplicationTitle);
        else
            sys::writeText(sys::TextStream::Error, commandLine.error, ApplicationTitle);
        return commandLine.exitCode;
    }
    // The settings file's outputs, with the command line's over them; what the file holds that
    // cannot be taken is said, and the rest applies.
    const settings::MergedOptions merged = settings::StartOptions(commandLine);
    Bridge bridge;  // its parts start only when the window asks them to; its log says the lines
    for (const std::string& message : merged.messages)
        bridge.Log.say(message, ReportTo::StandardError);
    if (merged.wrongUse) {
        sys::writeText(sys::TextStream::Error, WrongUseText(*merged.wrongUse), ApplicationTitle);
        return 2;
    }
    const BridgeOptions& options = merged.options;
    if (options.usb.list) {
        sys::writeText(sys::TextStream::Output, ListUsbInterfaces(ftdi::systemDriver()), ApplicationTitle);
        return 0;
    }
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    // Before the regions, the listeners or the USB interface exist: a second copy would write
    // its own frames into the preview's regions and fight the first over the interface.
    const sys::SingleInstance instance(InstanceName);
    if (!instance.first()) {
        bridge.Log.say(AlreadyRunning, ReportTo::StandardError);
        if (app.hasScreen())
            ui::showMessage(AlreadyRunning);  // a termination signal closes it
        return 1;
    }
    ftdi::bind(ftdi::systemDriver());  // the USB driver, before the window uses it
    bridge.Gate.Use(options.showPlayers);  // the show players taken, before FormShow starts the receivers
    auto* form = new TmainForm(bridge);  // loads the controls, starts the timers, raises FormCreate
    // In the log even while "Wiev Log" is unchecked: they were said before it could be checked.
    if (TLogThread* log = bridge.Log.LogThread.load())
        for (const std::string& message : merged.messages)
            log->AddLine(message);
    // The Outputs dialog shows the options the bridge started with.
    form->OutputsOptions = options;
    form->OutputsSources.networkInterfaces = sys::ipv4Interfaces;
    bridge.Log.say(TmainForm::OutputsHint, ReportTo::StandardError);
    // The network DMX outputs and the USB interfaces (the first attached one, or those named by
    // --usb), each on its own thread; the receivers feed the network outputs, the tick the USB.
    bridge.StartOutputs(options);
    const std::string settingsFile = settings::SettingsFileOf(commandLine);
    bridge.Outputs()->keepIn(settingsFile);  // what OK and Apply set is remembered
    bridge.StartStatusPage(options.http, settingsFile);  // --http; started anew when OK or Apply change it
    app.run(*form);           // raises FormShow, returns once the window has been closed
    bridge.StopStatusPage();  // its threads read the window
    bridge.StopOutputs();     // sACN's last packets tell the receivers on each interface that the bridge has gone
    delete form;              // raises FormDestroy
    return 0;
}
