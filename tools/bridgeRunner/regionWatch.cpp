#include "regionWatch.h"

#include "output/sharedMemoryOutput.h"

namespace runner {

RegionWatch::~RegionWatch()
{
    for (auto& region : regions_)
        shm::close(region);
}

bool RegionWatch::open(std::string& error)
{
    const char* names[2] = {PreviewRegion1, PreviewRegion2};
    for (int i = 0; i < 2; ++i) {
        if (regions_[i].valid())
            continue;
        if (shm::openReadOnly(names[i], regions_[i]) != shm::OpenResult::Opened) {
            error = std::string("region ") + names[i] + " cannot be opened: " + shm::lastErrorText();
            return false;
        }
    }
    return true;
}

bool RegionWatch::levels(int universe, UniverseLevels& out)
{
    std::array<std::uint8_t, HexTextSize> text{};
    if (shm::readRegion(regions_[universe - 1], text.data(), text.size()) != std::int64_t(text.size()))
        return false;
    return ReadHexText(text, out) == HexTextState::Valid;
}

int RegionWatch::level(int universe, int channel)
{
    std::uint8_t digits[2 * 512];
    const std::size_t length = std::size_t(2 * channel);
    if (shm::readRegion(regions_[universe - 1], digits, length) != std::int64_t(length))
        return -1;
    const int high = HexDigitValue(digits[length - 2]);
    const int low = HexDigitValue(digits[length - 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace runner
