#include "output/sharedMemoryOutput.h"

#include <cstring>
#include <span>
#include <utility>

namespace {

// Creates or opens one region and maps it, noting a message for each failure.
void setUpRegion(const std::string& name, shm::Handle& handle, shm::View& view, const char* cannotCreate,
                 const char* cannotConnect, std::vector<std::string>& failures)
{
    handle = shm::createOrOpen(name, MapSize);
    if (!handle.valid())
        failures.emplace_back(cannotCreate);
    else
        view = shm::mapView(handle, MapSize);
    if (view.bytes == nullptr)
        failures.emplace_back(cannotConnect);
}

// A region whose set-up failed has no view: its text is still built, but goes nowhere.
void publish(const std::uint8_t* universe, char (&text)[HexTextSize], const shm::View& view)
{
    BuildHexText(std::span<const std::uint8_t, UniverseSize>(universe, UniverseSize), text);
    if (view.bytes != nullptr)
        std::memcpy(view.bytes, text, HexTextSize);
}

}  // namespace

SharedMemoryOutput::SharedMemoryOutput(std::string name1, std::string name2)
    : MapName1(std::move(name1)), MapName2(std::move(name2))
{
}

SharedMemoryOutput::~SharedMemoryOutput()
{
    FileMappingToOFF();
}

std::vector<std::string> SharedMemoryOutput::FileMappingToON()
{
    std::vector<std::string> failures;
    setUpRegion(MapName1, MapHandle1, MapView1, "Donot create FileMapping1 DMX!", "Donot connect FileMapping1 Dmx!",
                failures);
    setUpRegion(MapName2, MapHandle2, MapView2, "Donot create FileMapping2 DMX!", "Donot connect FileMapping2 Dmx!",
                failures);
    return failures;
}

void SharedMemoryOutput::SendTo3D(const std::uint8_t* channels)
{
    if (!MapReady)
        return;
    publish(channels, MapText1, MapView1);
    publish(channels + UniverseSize, MapText2, MapView2);
}

void SharedMemoryOutput::FileMappingToOFF()
{
    MapReady = false;
    shm::unmapView(MapView1);
    shm::close(MapHandle1);
    shm::unmapView(MapView2);
    shm::close(MapHandle2);
}
