// Devices for the USB tests on the simulated driver.
#pragma once

#include "platform/ftdi/ftdiSimulated.h"

using UsbTestBed = ftdi::SimulatedDriver;

// The driver the window binds: the simulated one itself.
inline ftdi::Driver& bedDriver(UsbTestBed& bed)
{
    return bed;
}
