// Emulated FT232R interfaces for tests of the libftdi1 backend. umockdev's test bed provides
// the sysfs entries that libusb enumerates, and an in-process handler answers the usbfs
// requests on /dev/bus/usb/001/NNN: the string descriptors (with the serial number), the
// control requests of open, reset and the modem-status poll, and bulk OUT writes, which are
// captured. After unplug() the device leaves sysfs and every request fails with ENODEV.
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

    // Plugs in an FT232R with this serial number; returns its device number on bus 1.
    int plug(const std::string& serial);
    void unplug(int device);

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
