// Emulated FT232R interfaces for tests of the libftdi1 backend. umockdev's test bed provides
// the sysfs entries that libusb enumerates, and an in-process handler answers the usbfs
// requests on /dev/bus/usb/001/NNN: the string descriptors (product string and serial number),
// the control requests (recorded with their times: reset, baud rate, line properties with the
// break bit, modem control, latency timer; the modem-status poll says the transmitter is empty
// once the bytes written have had their time on the wire, 44 µs each as at 250 kbaud 8N2),
// bulk OUT writes, which are captured with their times, and bulk IN reads, which deliver what a
// device acting as a widget answers. After unplug() the device leaves sysfs and every request
// fails with ENODEV. A plug and an unplug each send their uevent ("add", "remove") to the libudev
// monitors of the process, as the kernel and udev do (umockdev sends the latter itself).
//
// The process must run with umockdev's preload library (umockdev-wrapper); one test bed per
// process, created before the first libusb call.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Ft232rTestbed {
public:
    Ft232rTestbed();
    ~Ft232rTestbed();
    Ft232rTestbed(const Ft232rTestbed&) = delete;
    Ft232rTestbed& operator=(const Ft232rTestbed&) = delete;

    // Whether the preload library is active, i.e. whether the test bed is what libusb sees.
    static bool active();

    using Clock = std::chrono::steady_clock;

    // Plugs in an FT232R with this serial number and product string; returns its device number
    // on bus 1. A device unplugged and plugged back gets a new number.
    int plug(const std::string& serial, const std::string& product = "FT232R USB UART");
    void unplug(int device);

    // From now on the device answers the widget questions for its serial number (0x12345678)
    // and its parameters (firmware 1.4, break 9, mark-after-break 1, 40 frames a second).
    void actAsWidget(int device);

    // A vendor request to the device (FTDI's SIO requests), when it came.
    struct Control {
        std::uint8_t request;  // 0 reset, 1 modem control, 2 flow control, 3 baud rate, 4 data, 9 latency
        std::uint16_t value;
        std::uint16_t index;
        Clock::time_point at;
    };
    std::vector<Control> controls(int device) const;
    // One bulk OUT transfer with its bytes, when it came.
    struct Bulk {
        std::vector<std::uint8_t> bytes;
        Clock::time_point at;
    };
    std::vector<Bulk> bulkWrites(int device) const;

    // The next `count` bulk OUT transfers to the device fail with a protocol error (as on a
    // noisy cable) and deliver nothing; the device stays attached and answers everything else.
    void failBulkOut(int device, int count);

    // Bytes written to the device's bulk OUT endpoint so far. Thread-safe.
    std::vector<std::uint8_t> received(int device) const;
    // Waits until at least `count` bytes have been received; false on time-out.
    bool waitForReceived(int device, std::size_t count, std::chrono::milliseconds timeout) const;

    struct Device;

private:
    Device& device(int number) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
