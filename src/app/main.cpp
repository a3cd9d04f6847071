// Program entry: one window, its message loop, then shutdown.
#include <cstdio>

#include "app/mainUnit.h"
#include "app/version.h"
#include "platform/ftdi/ftdiDriver.h"
#include "platform/sys/librarySearch.h"
#include "platform/sys/singleInstance.h"

// The version record, kept in the binary where `strings` finds it.
[[gnu::used]] static const char VersionRecord[] =
    "FileVersion=1.0.1.2;ProductVersion=1.0.0.0;"
    "FileDescription=Receive Data From LumetoNet;Comments=Receive Data From LumetoNet";

namespace {
constexpr char InstanceName[] = "lumeto-bridge";
constexpr char AlreadyRunning[] = "Receive Data From LumetoNet is already running.";
}  // namespace

int main(int argc, char** argv)
{
    sys::hardenLibrarySearch();  // before anything loads a library
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    // Before the regions, the listeners or the USB interface exist: a second copy would write
    // its own frames into the preview's regions and fight the first over the interface.
    const sys::SingleInstance instance(InstanceName);
    if (!instance.first()) {
        std::fprintf(stderr, "%s\n", AlreadyRunning);
        if (app.hasScreen())
            ui::showMessage(AlreadyRunning);  // a termination signal closes it
        return 1;
    }
    ftdi::bind(ftdi::systemDriver());  // the USB driver, before the window uses it
    auto* form = new TmainForm;  // loads the controls, starts the timers, raises FormCreate
    app.run(*form);              // raises FormShow, returns once the window has been closed
    delete form;                 // raises FormDestroy
    return 0;
}
