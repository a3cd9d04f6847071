// Program entry: one window, its message loop, then shutdown.
#include "app/mainUnit.h"
#include "app/version.h"
#include "platform/ftdi/ftdiDriver.h"

// The version record, kept in the binary where `strings` finds it.
[[gnu::used]] static const char VersionRecord[] =
    "FileVersion=1.0.1.2;ProductVersion=1.0.0.0;"
    "FileDescription=Receive Data From LumetoNet;Comments=Receive Data From LumetoNet";

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    ftdi::bind(ftdi::systemDriver());  // the USB driver, before the window uses it
    auto* form = new TmainForm;  // loads the controls, starts the timers, raises FormCreate
    app.run(*form);              // raises FormShow, returns once the window has been closed
    delete form;                 // raises FormDestroy
    return 0;
}
