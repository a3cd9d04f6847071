#include "output/sharedMemoryOutput.h"

#include <cstring>
#include <span>

#include "app/mainUnit.h"
#include "platform/ui/ui.h"

std::string MapName1 = "Lumeto3Dwiev";
std::string MapName2 = "Lumeto3Dwiev2";

bool MapReady = false;
shm::Handle MapHandle1;
shm::Handle MapHandle2;
shm::View MapView1;
shm::View MapView2;
char MapText1[HexTextSize];
char MapText2[HexTextSize];

namespace {

// Creates or opens one region and maps it, showing a message for each failure. A region that
// cannot be created gives both messages; one that cannot be mapped (or grown to MapSize) gives
// the second only.
void setUpRegion(const std::string& name, shm::Handle& handle, shm::View& view,
                 const char* cannotCreate, const char* cannotConnect)
{
    handle = shm::createOrOpen(name, MapSize);
    if (!handle.valid())
        ui::showMessage(cannotCreate);
    else
        view = shm::mapView(handle, MapSize);
    if (view.bytes == nullptr)
        ui::showMessage(cannotConnect);
}

// A region whose set-up failed has no view: its text is still built, but goes nowhere.
void publish(const std::uint8_t* universe, char (&text)[HexTextSize], const shm::View& view)
{
    BuildHexText(std::span<const std::uint8_t, UniverseSize>(universe, UniverseSize), text);
    if (view.bytes != nullptr)
        std::memcpy(view.bytes, text, HexTextSize);
}

}  // namespace

void TmainForm::FileMappingToON()
{
    // The output tick keeps running while a message box is open here; MapReady stays false
    // until both regions are handled, so it writes nothing meanwhile.
    setUpRegion(MapName1, MapHandle1, MapView1, "Donot create FileMapping1 DMX!",
                "Donot connect FileMapping1 Dmx!");
    setUpRegion(MapName2, MapHandle2, MapView2, "Donot create FileMapping2 DMX!",
                "Donot connect FileMapping2 Dmx!");
    MapReady = true;
}

void TmainForm::SendTo3D()
{
    if (!MapReady)
        return;
    publish(DmxFrame, MapText1, MapView1);
    publish(DmxFrame + UniverseSize, MapText2, MapView2);
}

void TmainForm::FileMappingToOFF()
{
    // The names stay: a preview holding a region and a restarted bridge meet on it again.
    MapReady = false;
    shm::unmapView(MapView1);
    shm::close(MapHandle1);
    shm::unmapView(MapView2);
    shm::close(MapHandle2);
}
