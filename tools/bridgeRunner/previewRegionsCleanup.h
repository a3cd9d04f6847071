// Runs of the program as its own process use its fixed ports and region names. The program leaves
// its preview regions behind, as it should; a test removes those that were not there before it
// started (on Windows a region goes with the last handle, so there is nothing to remove). Program
// runs take turns (programTurn.h) for as long as this lives.
#pragma once

#include <string>
#include <vector>

#include "programTurn.h"

namespace runner {

class PreviewRegionsCleanup {
public:
    PreviewRegionsCleanup();   // waits for its turn, then notes which regions are missing
    ~PreviewRegionsCleanup();  // removes those, and ends the turn
    PreviewRegionsCleanup(const PreviewRegionsCleanup&) = delete;
    PreviewRegionsCleanup& operator=(const PreviewRegionsCleanup&) = delete;

private:
    ProgramTurn turn_;
    std::vector<std::string> created_;
};

}  // namespace runner
