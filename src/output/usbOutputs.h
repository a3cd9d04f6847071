// The USB DMX interfaces that run, each on a thread of its own (usbInterfaceOutput.h): the first
// attached interface (without --usb) or those named by --usb. The output tick hands each of them
// the current frame and the state of "on FTDI"; a USB plug event goes to each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/usbInterfaceOutput.h"

// Thread: the owner's, but for handOver() and plugged(); the owner keeps those apart from its own
// changes of the group.
class UsbOutputs {
public:
    UsbOutputs() = default;
    // Starts one thread per interface.
    UsbOutputs(const std::vector<UsbInterfaceSetting>& interfaces, int openRate, ftdi::Driver& driver,
               Reporter& reporter);

    // The current frame's 1024 channels; `on`: "on FTDI" is checked.
    void handOver(const std::uint8_t* channels, bool on);
    // A USB device was plugged in or pulled out.
    void plugged();
    // Closes the interfaces and ends their threads.
    void stop();

    // One more interface, running.
    void add(std::unique_ptr<UsbInterfaceOutput> output);
    // The interface of that serial number (empty: the first attached one) out of the group, still
    // running; null when none has it.
    std::unique_ptr<UsbInterfaceOutput> take(const std::string& serial);
    const std::vector<std::unique_ptr<UsbInterfaceOutput>>& outputs() const { return outputs_; }

private:
    std::vector<std::unique_ptr<UsbInterfaceOutput>> outputs_;
};

// The attached FTDI interfaces; nothing when they cannot be listed. Any thread.
std::optional<std::vector<ListedUsbInterface>> AttachedUsbInterfaces(ftdi::Driver& driver);
// The attached FTDI interfaces as --usb-list prints them.
std::string ListUsbInterfaces(ftdi::Driver& driver);
