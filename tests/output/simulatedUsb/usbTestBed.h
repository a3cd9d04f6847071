// Devices for the USB tests on the simulated driver.
#pragma once

#include "platform/ftdi/ftdiSimulated.h"

class UsbTestBed : public ftdi::SimulatedDriver {
public:
    // The device answers the widget questions for its serial number (0x12345678) and its
    // parameters (firmware 1.4, break 9, mark-after-break 1, 40 frames a second): the answers
    // wait in its receive queue.
    void actAsWidget(const std::string& serial)
    {
        queueReceived(serial, {0x7E, 10, 4, 0, 0x78, 0x56, 0x34, 0x12, 0xE7});
        queueReceived(serial, {0x7E, 3, 5, 0, 4, 1, 9, 1, 40, 0xE7});
    }
};

// The driver the window binds: the simulated one itself.
inline ftdi::Driver& bedDriver(UsbTestBed& bed)
{
    return bed;
}
