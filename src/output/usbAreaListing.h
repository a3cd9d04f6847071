// The window's device area while interfaces are named by --usb, so that no first attached
// interface lists for it: a thread of its own lists the attached FTDI interfaces
// (usbDeviceArea.h) at start and after each USB plug event; where no such event comes, every
// UsbInterfaceOutput::SlowPoll instead. Nothing is opened.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "output/usbDeviceArea.h"
#include "platform/ftdi/ftdiDriver.h"

class UsbAreaListing {
public:
    // `polling`: no plug events come here (hotplug::UsbWatch::watching() is false).
    UsbAreaListing(ftdi::Driver& driver, bool polling);
    ~UsbAreaListing();  // stop()
    UsbAreaListing(const UsbAreaListing&) = delete;
    UsbAreaListing& operator=(const UsbAreaListing&) = delete;

    // A USB device was plugged in or pulled out. Any thread.
    void plugged();
    // Ends the thread. The owner's thread.
    void stop();
    // What the listings made so far. Any thread.
    UsbDeviceArea area() const;

private:
    void run();

    ftdi::Driver& driver_;
    const bool polling_;
    mutable std::mutex lock_;  // guards the four below
    std::condition_variable wake_;
    std::uint64_t plugEvents_ = 0;
    bool stopping_ = false;
    UsbDeviceArea area_;  // written by the thread
    std::string lastSerial_;  // the thread's alone
    std::thread thread_;  // last
};
