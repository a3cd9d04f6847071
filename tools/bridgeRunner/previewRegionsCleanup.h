// Runs of the program as its own process use its fixed ports and region names. The program leaves
// its preview regions behind, as it should; a test removes those that were not there before it
// started. Program runs that overlap (tests under ctest -j, or in other checkouts) would share the
// ports and the regions, so they take turns through a lock file.
#pragma once

#include <string>
#include <vector>

namespace runner {

class PreviewRegionsCleanup {
public:
    PreviewRegionsCleanup();   // waits for its turn, then notes which regions are missing
    ~PreviewRegionsCleanup();  // removes those, and ends the turn
    PreviewRegionsCleanup(const PreviewRegionsCleanup&) = delete;
    PreviewRegionsCleanup& operator=(const PreviewRegionsCleanup&) = delete;

private:
    int lock_;
    std::vector<std::string> created_;
};

}  // namespace runner
