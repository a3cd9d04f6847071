#include "output/usbDeviceArea.h"

namespace {
constexpr std::size_t SerialBufferSize = 50;
}  // namespace

std::uint32_t ListForArea(ftdi::Driver& driver, UsbDeviceArea& area, std::string& lastSerial)
{
    const std::uint64_t listing = ++area.listings;
    std::uint32_t count = area.count;
    driver.countDevices(count);  // on failure the count keeps its last value
    area.count = count;
    const auto serialOf = [&](std::uint32_t index, std::string& serial, std::uint64_t& putUp) {
        char buffer[SerialBufferSize] = {};
        if (driver.serialNumber(index, buffer, sizeof buffer) == ftdi::Ok) {
            buffer[SerialBufferSize - 1] = '\0';
            lastSerial = buffer;
        }
        if (!lastSerial.empty()) {
            serial = lastSerial;
            putUp = listing;
        }
    };
    if (count >= 1)
        serialOf(0, area.serial1, area.serial1Listing);
    if (count >= 2)
        serialOf(1, area.serial2, area.serial2Listing);
    return count;
}
