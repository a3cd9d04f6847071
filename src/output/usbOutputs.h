// The USB DMX interfaces named by --usb, each on a thread of its own (usbInterfaceOutput.h).
// With them, device 0 is not opened: only the interfaces named are. The output tick hands each
// of them the current frame and the state of "on FTDI".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/usbInterfaceOutput.h"

class UsbOutputs {
public:
    // Starts one thread per interface.
    UsbOutputs(const std::vector<UsbInterfaceSetting>& interfaces, int openRate, ftdi::Driver& driver,
               const UsbInterfaceOutput::Say& say);

    // The current frame's 1024 channels; `on`: "on FTDI" is checked. Any thread.
    void handOver(const std::uint8_t* channels, bool on);
    // Closes the interfaces and ends their threads. The owner's thread.
    void stop();

private:
    std::vector<std::unique_ptr<UsbInterfaceOutput>> outputs_;
};

// True once the command line has named interfaces: set before the window exists, so that its
// start-up opens no device 0. GUI thread.
extern bool UsbByName;
// The running outputs of the interfaces named, while they run; the output tick feeds them.
// Set and cleared by the program's entry on the GUI thread.
extern UsbOutputs* NamedUsbOutputs;

// The attached FTDI interfaces as --usb-list prints them.
std::string ListUsbInterfaces(ftdi::Driver& driver);
