// What the window's "Output Devices " area shows of the attached FTDI interfaces, as the
// listings make it: the count of the last listing, and the serial numbers of devices 0 and 1
// that listings put up, each with the number of the listing that did. A listing never clears a
// label, so the window writes a serial label only where a listing since its last look put one up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ftdi/ftdiDriver.h"

struct UsbDeviceArea {
    std::uint64_t listings = 0;  // listings made so far; 0: none yet
    std::uint32_t count = 0;     // devices counted by the last listing
    std::string serial1;         // shown after "Serial 1 ", put up by listing number serial1Listing
    std::uint64_t serial1Listing = 0;
    std::string serial2;
    std::uint64_t serial2Listing = 0;
};

// The listing that the window's area shows: the count, then the serial numbers of devices 0 and
// 1 where there are so many. A failed count keeps the count of the listing before; a failed serial
// query leaves `lastSerial`, the last one read, which is what the label then shows. A serial
// number is read into 50 bytes, so at most 49 characters show. Returns the count.
std::uint32_t ListForArea(ftdi::Driver& driver, UsbDeviceArea& area, std::string& lastSerial);
