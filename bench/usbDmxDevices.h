// A DMX USB Pro widget "BENCHPRO" and an Open DMX cable "BENCHOPEN", emulated for usbDmxBench:
// FT232R chips emulated with umockdev on Linux (run under umockdev-wrapper; their usbfs requests
// are served one at a time, which umockdev needs), the stand-in ftd2xx.dll beside the program on
// Windows. Gives the driver that reaches them, or nothing with the reason in `error`.
#pragma once

#include <string>

#include "platform/ftdi/ftdiDriver.h"

ftdi::Driver* plugBenchDevices(std::string& error);
int benchProcessId();
