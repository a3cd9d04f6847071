// The program's writes to a USB interface as the end-to-end tests and the soaks check them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace runner {

using UsbWrite = std::vector<std::uint8_t>;

// The stream that universe 1 or 2 of `frame` (its 1024 channels first) gives on the interface.
UsbWrite usbStreamOf(std::span<const std::uint8_t> frame, int universe);

// The universe, 1 or 2, that a write carries (by its universe code); 0 for neither.
int universeOf(const UsbWrite& write);

// The last of `writes` that carries `universe`; empty when none does.
UsbWrite lastWriteOf(const std::vector<UsbWrite>& writes, int universe);

}  // namespace runner
