// Runs of the program as its own process use its fixed ports and region names, so overlapping
// runs (tests under ctest -j, or in other checkouts) take turns: one holds the turn at a time,
// machine-wide for this user. The system ends a turn whose holder dies.
#pragma once

#include <cstdint>

namespace runner {

class ProgramTurn {
public:
    ProgramTurn();   // waits for the turn
    ~ProgramTurn();  // ends it
    ProgramTurn(const ProgramTurn&) = delete;
    ProgramTurn& operator=(const ProgramTurn&) = delete;

private:
    std::intptr_t lock_;  // a locked file on Linux, an owned mutex on Windows
};

}  // namespace runner
