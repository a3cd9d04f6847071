#include "usbWrites.h"

#include <algorithm>

#include "output/usbEncoder.h"

namespace runner {

UsbWrite usbStreamOf(std::span<const std::uint8_t> frame, int universe)
{
    UsbWrite out(MaxUsbStreamLength);
    const auto levels = frame.subspan(universe == 1 ? 0 : UniverseChannels).first<UniverseChannels>();
    out.resize(EncodeUniverse(levels, universe == 1 ? Universe1Code : Universe2Code, out));
    return out;
}

int universeOf(const UsbWrite& write)
{
    if (write.size() < 2)
        return 0;
    return write[1] == Universe1Code ? 1 : write[1] == Universe2Code ? 2 : 0;
}

UsbWrite lastWriteOf(const std::vector<UsbWrite>& writes, int universe)
{
    const auto it = std::find_if(writes.rbegin(), writes.rend(),
                                 [universe](const UsbWrite& w) { return universeOf(w) == universe; });
    return it != writes.rend() ? *it : UsbWrite();
}

}  // namespace runner
