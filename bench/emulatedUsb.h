// An emulated USB interface with the serial number "FTBENCH1", plugged in for a benchmark run of
// the program before its window exists: an FT232R emulated with umockdev on Linux (the program
// must then run under umockdev-wrapper), the stand-in D2XX library on Windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

class EmulatedUsb {
public:
    EmulatedUsb();
    ~EmulatedUsb();
    EmulatedUsb(const EmulatedUsb&) = delete;
    EmulatedUsb& operator=(const EmulatedUsb&) = delete;

    bool plug(std::string& error);
    // Threads of this process that serve the emulation, whose CPU time is not the program's.
    std::vector<int> threads() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
