// Runs of the program (or of benchProgram) as the benchmarks start and stop them.
#pragma once

#include <string>
#include <vector>

#include "bridgeProcess.h"
#include "regionWatch.h"

struct RunningProgram {
    explicit RunningProgram(const char* program = BRIDGE_PROGRAM) : process(program) {}
    runner::BridgeProcess process;
    runner::RegionWatch watch;
};

// Starts the program and waits until it listens and publishes its regions. It listens in the
// network of the calling thread: a caller in another namespace calls this on a thread there.
bool startProgram(RunningProgram& program, std::string& error, const std::vector<std::string>& arguments = {},
                  const std::vector<std::string>& launcher = {});

// Asks the program to end; false with how it ended when that was not with exit code 0.
bool stopProgram(RunningProgram& program, std::string& error);

// What runs in front of benchProgram when it emulates a USB interface (umockdev's wrapper).
std::vector<std::string> emulatedUsbLauncher();

// The threads that benchProgram reports for the emulated USB device.
std::vector<int> emulatorThreads(const std::string& output);
