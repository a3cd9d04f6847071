// The USB DMX interfaces named by --usb, each on a thread of its own (usbInterfaceOutput.h).
// With them, device 0 is not opened: only the interfaces named are. The output tick hands each
// of them the current frame and the state of "on FTDI".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/usbInterfaceOutput.h"

// Thread: the owner's, but for handOver(); the owner keeps the tick's hand-overs apart from its
// own changes of the group.
class UsbOutputs {
public:
    UsbOutputs() = default;
    // Starts one thread per interface.
    UsbOutputs(const std::vector<UsbInterfaceSetting>& interfaces, int openRate, ftdi::Driver& driver,
               const UsbInterfaceOutput::Say& say);

    // The current frame's 1024 channels; `on`: "on FTDI" is checked.
    void handOver(const std::uint8_t* channels, bool on);
    // Closes the interfaces and ends their threads.
    void stop();

    // One more interface, running.
    void add(std::unique_ptr<UsbInterfaceOutput> output);
    // The interface of that serial number out of the group, still running; null when none has it.
    std::unique_ptr<UsbInterfaceOutput> take(const std::string& serial);
    const std::vector<std::unique_ptr<UsbInterfaceOutput>>& outputs() const { return outputs_; }

private:
    std::vector<std::unique_ptr<UsbInterfaceOutput>> outputs_;
};

// True while interfaces are named: set before the window exists, so that its start-up opens no
// device 0, and changed by the outputs' control when new options name interfaces or none.
// GUI thread.
extern bool UsbByName;

// The attached FTDI interfaces; nothing when they cannot be listed. Any thread.
std::optional<std::vector<ListedUsbInterface>> AttachedUsbInterfaces(ftdi::Driver& driver);
// The attached FTDI interfaces as --usb-list prints them.
std::string ListUsbInterfaces(ftdi::Driver& driver);
