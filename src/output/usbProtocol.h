// What each kind of USB DMX interface says over its open interface: the bridge's own stream
// (lumeto), the DMX USB Pro widget (pro), the two-output widget (dual) and the Open DMX cable
// (open), each a UsbProtocol of its own with only its own state. The interface's output
// (usbInterfaceOutput.h) keeps the thread, the mailbox of the newest frame, the finding and
// opening, and the status, and calls these on its thread alone.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/reporter.h"
#include "platform/ftdi/ftdiDriver.h"

// The driver's writes to an interface, and of those the ones that failed.
struct UsbWriteCounts {
    std::uint64_t writes = 0;
    std::uint64_t failures = 0;

    bool operator==(const UsbWriteCounts&) const = default;
};

// The open interface as a protocol uses it.
struct UsbLink {
    ftdi::Driver& driver;
    ftdi::Handle handle;
    Reporter& reporter;
    const std::string& name;  // "USB EN123456 (pro, universe 1)", for the lines a protocol says
    UsbWriteCounts* counts = nullptr;  // where each write is counted; none: not counted

    // One write of `count` bytes; true only when the driver took them all.
    bool write(const void* bytes, std::size_t count) const
    {
        std::uint32_t written = 0;
        const bool ok = driver.write(handle, bytes, static_cast<std::uint32_t>(count), written) == ftdi::Ok &&
                        written == count;
        if (counts != nullptr) {
            ++counts->writes;
            counts->failures += ok ? 0 : 1;
        }
        return ok;
    }
};

// Whether the interface still answers: a queue-status poll, which fails once the device is gone.
inline bool AnswersPoll(const UsbLink& link)
{
    std::uint32_t queued = 0;
    return link.driver.queueStatus(link.handle, queued) == ftdi::Ok;
}

// The newest frame the tick handed over: both universes' channels, and its number (counting
// hand-overs, so that a frame repeated unchanged is still a new one).
struct UsbFrame {
    const std::array<std::uint8_t, 1024>& channels;
    std::uint64_t number;
};

class UsbProtocol {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~UsbProtocol() = default;

    // The driver calls the kind needs beyond the seven of the bridge's own stream.
    virtual ftdi::Extras needs() const = 0;
    // Sets the line up for the kind right after the open (the reset and the time-outs are made);
    // false when the interface failed.
    virtual bool setUp(const UsbLink& link) = 0;
    // Right after setUp, with the newest frame: what goes out first; false when the interface
    // failed.
    virtual bool opened(const UsbLink& link, const UsbFrame& frame) = 0;
    // When send() is due next, at the latest; with wakesOnFrame() a new frame comes earlier.
    virtual Clock::time_point due() const = 0;
    virtual bool wakesOnFrame() const = 0;
    // Sends what is due now with the newest frame; false when the interface failed.
    virtual bool send(const UsbLink& link, const UsbFrame& frame) = 0;
    // While "on FTDI" is unchecked, asked once a second: whether the interface still answers.
    virtual bool stillThere(const UsbLink& link) = 0;
};
