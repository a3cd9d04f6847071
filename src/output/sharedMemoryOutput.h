// The current frame published for the 3D preview: one shared-memory region per universe, each
// holding the universe as hexadecimal text (see hexText.h). TmainForm::FileMappingToON sets the
// regions up, SendTo3D writes them on every output tick, FileMappingToOFF releases them.
// All of this state is touched only on the GUI thread.
#pragma once

#include <string>

#include "output/hexText.h"
#include "platform/shm/sharedMemory.h"

constexpr std::size_t MapSize = HexTextSize;

// Region names, read by FileMappingToON. Tests set names of their own before the window exists,
// so that they neither meet a running bridge nor each other.
extern std::string MapName1;  // universe 1, "Lumeto3Dwiev"
extern std::string MapName2;  // universe 2, "Lumeto3Dwiev2"

// Set once both regions have been handled; SendTo3D writes only while it is true.
extern bool MapReady;
extern shm::Handle MapHandle1;
extern shm::Handle MapHandle2;
// Writable views of the whole regions; empty where set-up failed.
extern shm::View MapView1;
extern shm::View MapView2;
// The text last built for each region.
extern char MapText1[HexTextSize];
extern char MapText2[HexTextSize];
