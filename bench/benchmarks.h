// The three benchmarks of the running program. Each adds its figures to the table.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "regionWatch.h"
#include "resultTable.h"
#include "senderOptions.h"

// From sending a frame with new levels until both regions show them, `samples` times, each
// after a random pause of 0..20 ms so that frames meet every phase of the tick.
bool benchLatency(sender::Protocol protocol, int samples, runner::RegionWatch& watch,
                  ResultTable& table, std::string& error);

using BenchClock = std::chrono::steady_clock;
struct TimeWindow {
    BenchClock::time_point from;
    BenchClock::time_point to;
};

// The period of the output tick, seen from outside: frames arrive at 50 per second on TCP and
// on UDP each (interleaved), every one with a new level on channel 1, and the moments that
// region 1 changes are the ticks. `window` is the time measured over.
bool benchTickTiming(double seconds, runner::RegionWatch& watch, ResultTable& table,
                     TimeWindow& window, std::string& error);

// The same period from the tick times that the instrumented program (tickProbe) printed,
// those within `window`.
bool addInstrumentedTicks(const std::string& probeOutput, const TimeWindow& window, ResultTable& table,
                          std::string& error);

// The period of a bare timer that ran beside the program (benchProgram --bare-tick) in the same
// `window`: what the system itself makes of a 20 ms timer, without the program's work.
bool addBareTicks(const std::string& bareOutput, const TimeWindow& window, ResultTable& table, std::string& error);

// CPU time and peak resident memory of the program `pid` over `seconds`, with frames arriving
// at 50 per second over TCP, or with no input at all. The CPU time of `emulatorThreads` (the
// emulated USB device's, in the same process) is shown apart from the program's.
// The program's cost runs: an emulated interface with frames arriving and without input, and no
// USB device with frames arriving (the emulation costs the program's thread time of its own).
struct CostRun {
    bool emulatedUsb;
    bool withInput;
    const char* label;
};
inline constexpr CostRun CostRuns[] = {
    {true, true, "emulated interface, 50 frames/s TCP"},
    {true, false, "emulated interface, no input"},
    {false, true, "no USB device, 50 frames/s"},
};

// The cost of what the system itself spends, for comparison: benchProgram's bare window with
// its 20 ms timer only, and the same with the program's TCP receiver alone fed 50 frames/s.
struct ReferenceRun {
    const char* argument;  // benchProgram's
    bool withInput;
    const char* label;
};
inline constexpr ReferenceRun ReferenceRuns[] = {
    {"--bare-tick", false, "reference: bare window, 20 ms timer only"},
    {"--bare-receive", true, "reference: bare window and TCP receiver, 50 frames/s TCP"},
};

// A `reference` run (a program other than the bridge, for comparison) gets no goals.
bool benchCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
               const std::string& label, ResultTable& table, std::string& error, bool reference = false);
