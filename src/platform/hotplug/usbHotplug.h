// Word that a USB device was plugged in or pulled out, so that the search for a missing USB
// interface runs at once instead of polling: libudev's monitor on Linux, a device notification
// on a hidden window of its own on Windows. Each backend runs a thread of its own.
#pragma once

#include <functional>
#include <memory>

namespace hotplug {

class UsbWatch {
public:
    // Called on the watch's own thread after a USB device was added or removed; never waits.
    using Changed = std::function<void()>;

    // Starts watching.
    explicit UsbWatch(Changed changed);
    // Stops; `changed` is not called any more once it returns.
    ~UsbWatch();
    UsbWatch(const UsbWatch&) = delete;
    UsbWatch& operator=(const UsbWatch&) = delete;

    // False where this system gives no such word (no udev, a watch that could not start): the
    // searches then rely on their slow poll alone.
    bool watching() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace hotplug
