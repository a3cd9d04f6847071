// The current frame published for the 3D preview: one shared-memory region per universe, each
// holding the universe as hexadecimal text (see hexText.h). FileMappingToON sets the regions up
// and returns what failed, for the application to show; SendTo3D writes them on every output
// tick; FileMappingToOFF releases them. Everything here is touched only on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/hexText.h"
#include "platform/shm/sharedMemory.h"

constexpr std::size_t MapSize = HexTextSize;

// The names the preview reads.
inline constexpr char PreviewRegion1[] = "Lumeto3Dwiev";   // universe 1
inline constexpr char PreviewRegion2[] = "Lumeto3Dwiev2";  // universe 2

class SharedMemoryOutput {
public:
    SharedMemoryOutput(std::string name1, std::string name2);
    ~SharedMemoryOutput();  // FileMappingToOFF
    SharedMemoryOutput(const SharedMemoryOutput&) = delete;
    SharedMemoryOutput& operator=(const SharedMemoryOutput&) = delete;

    // Creates or opens both regions and maps them, region 1 first. Returns the message of each
    // failure in the order they happened: a region that cannot be created gives its "create"
    // and its "connect" message, one that cannot be mapped (or grown to MapSize) its "connect"
    // message alone. Leaves MapReady as it is: the caller sets it once it has shown them.
    std::vector<std::string> FileMappingToON();
    // Writes the current frame's two universes (1024 channels from `channels`) into the regions
    // while MapReady is set; a region whose set-up failed is left out.
    void SendTo3D(const std::uint8_t* channels);
    // Clears MapReady and releases both views and both handles; the names stay, so that a
    // preview holding a region and a restarted bridge meet on it again.
    void FileMappingToOFF();

    std::string MapName1;  // universe 1's region
    std::string MapName2;  // universe 2's region
    bool MapReady = false;  // set-up has run and its messages are shown: SendTo3D writes
    shm::Handle MapHandle1;
    shm::Handle MapHandle2;
    shm::View MapView1;  // writable views of the whole regions; empty where set-up failed
    shm::View MapView2;
    char MapText1[HexTextSize]{};  // the text last built for each region
    char MapText2[HexTextSize]{};
};
