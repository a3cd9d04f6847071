// The benchmarks of the running program and their shared pieces. Each adds its figures to the table.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridgeFeed.h"
#include "regionWatch.h"
#include "resultTable.h"
#include "senderOptions.h"

using BenchClock = std::chrono::steady_clock;

// From sending a frame with new levels until both regions show them, `samples` times, each
// after a random pause of 0..20 ms so that frames meet every phase of the tick.
bool benchLatency(sender::Protocol protocol, int samples, runner::RegionWatch& watch,
                  ResultTable& table, std::string& error);

// The pieces of every latency benchmark. A probe waits for the level just sent to arrive where
// it is watched, and gives the latency in ms from the moment it measures from: when the send
// began (`sentAt`) or when it returned (`returnedAt`, for TCP with the acknowledgement); nothing
// when the level did not arrive within a second.
using LatencyProbe =
    std::function<std::optional<double>(int level, BenchClock::time_point sentAt, BenchClock::time_point returnedAt)>;
struct LatencySamples {
    std::vector<double> ms;
    int missed = 0;
};
// `samples` frames, each of one new level on all channels (levels 1..250, starting after
// `shownLevel`), each after a random pause of up to `maxPause`, so that frames meet every phase
// of the program's clocks.
bool sampleLatency(BridgeFeed& feed, int samples, int shownLevel, std::chrono::microseconds maxPause,
                   const LatencyProbe& probe, LatencySamples& out, std::string& error);
// Mean, median, 99th percentile (with its goal), maximum, and the frames missed (goal 0).
void addLatencyRows(const std::string& name, const LatencySamples& samples, double goalP99,
                    const std::string& missedFigure, ResultTable& table);

struct TimeWindow {
    BenchClock::time_point from;
    BenchClock::time_point to;
};

// The period of the output tick, seen from outside: frames arrive at 50 per second on TCP and
// on UDP each (interleaved), every one with a new level on channel 1, and the moments that
// region 1 changes are the ticks. `window` is the time measured over.
bool benchTickTiming(double seconds, runner::RegionWatch& watch, ResultTable& table,
                     TimeWindow& window, std::string& error);

// The ticks that a run of benchProgram printed within `window`: their periods' deviations from
// 20 ms, and how long each tick handler ran.
bool ticksWithin(const std::string& output, const TimeWindow& window, std::vector<double>& deviations,
                 std::vector<double>& workMs, std::string& error);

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

// What measureCost found: the program's share of a core without the emulator's threads, the
// emulator's share, and the program's peak resident memory.
struct Cost {
    double cpuPercent = 0;
    double emulatorPercent = 0;
    bool withEmulator = false;
    double peakResidentMb = 0;
};
// The feed's socket is made at `feedPlace` (bridgeFeed.h): a program in a network namespace of
// its own is fed through it.
std::optional<Cost> measureCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
                                std::string& error, const SocketPlace& feedPlace = {});
// A `reference` run (a program other than the bridge, for comparison) gets no goals.
void addCostRows(const Cost& cost, const std::string& label, ResultTable& table, bool reference = false);
// measureCost, then its rows.
bool benchCost(int pid, const std::vector<int>& emulatorThreads, double seconds, bool withInput,
               const std::string& label, ResultTable& table, std::string& error, bool reference = false);

// The network DMX outputs, sACN and Art-Net, with the program in a network namespace and a
// receiver at the other end of a veth: latency from a frame's acknowledgement to its arrival,
// packets per universe a second while levels change and while they do not, the period of the
// passes, and the CPU with each output on against both off and with everything on. Each CPU
// figure over `costSeconds`. Where the test network cannot be made (no root, or Windows) the
// rows say they were skipped and why.
bool benchNetwork(bool quick, double costSeconds, ResultTable& table, std::string& error);
// The status page's cost to the tick and the latency, its requests a second and memory
// (statusPageBench.cpp; skipped for the Windows build).
bool benchStatusPage(bool quick, ResultTable& table, std::string& error);

// The network DMX outputs beside the USB interface in one run: the latency from a frame's
// acknowledgement to sACN's and Art-Net's arrival and to the emulated FT232R's write, and the
// packets a second while levels change every tick; the delay of each pass's sync packet after
// its last data packet (sACN and Art-Net); the CPU of every network feature on against both
// outputs plain. Skipped where the test network cannot be made.
bool benchNetworkFeatures(bool quick, double costSeconds, ResultTable& table, std::string& error);

// The network outputs' send schedule from outside, beside olad fed the same changes by its own
// client: from the hand-over of a frame to its first packet at several spacings, the packets while
// levels change beyond the rate, sACN's 0xDD packets a second, one universe on two cards as a
// receiver on both sees it, and the output's CPU beside olad's and a bare 20 ms timer's. The
// outputs run in the bench's own process, handed each frame as it is made. Skipped where the test
// network cannot be made.
bool benchNetworkSchedule(bool quick, double costSeconds, ResultTable& table, std::string& error);

// Art-Net discovery while 5,000 foreign ArtDmx a second arrive at port 6454: whether a node stays
// served and every poll is answered, and the program's CPU against a bare loop that reads the
// same datagrams. Skipped where the test network cannot be made, as the rows above.
bool benchArtnetFlood(bool quick, ResultTable& table, std::string& error);

// The merge of both universes from 16 console sources on each and the show player's frame, per
// call, by priority and by the highest level: in this process, no program run.
bool benchMerge(bool quick, ResultTable& table, std::string& error);

// A main and a backup show player (this PC's loopback and its other address), 50 frames a second
// each: the gap from the main's last frame to the backup's shown in the preview's region, and
// from the main's frame again to it shown, over a number of switches.
bool benchFailover(bool quick, ResultTable& table, std::string& error);
// The consoles' inputs: from a console's packet to the preview region and to the program's own
// sACN at several spacings, the tick with 16 changing consoles on each universe against a bare
// window's timer, and a flood of 10,000 sACN packets a second from 1,000 CIDs (consolesBench.cpp;
// skipped where the test network cannot be made, and for the Windows build).
bool benchConsoles(bool quick, ResultTable& table, std::string& error);
