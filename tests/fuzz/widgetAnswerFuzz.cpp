// Fuzz target: any bytes that a device sends back when it is asked the widget questions. Checks
// that nothing is read beyond them (AddressSanitizer), that a message is found only where 0x7E,
// its label, its length and 0xE7 at that length stand, that its data is exactly the bytes in
// between, and that the serial number and parameters are read only from data of their size.
#include <algorithm>
#include <cstdint>
#include <span>

#include "invariant.h"
#include "output/widgetMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::uint8_t label : {widget::GetSerialLabel, widget::GetParametersLabel}) {
        const auto found = widget::FindMessage(bytes, label);
        if (!found)
            continue;
        // The first place where a whole message of that label stands must give exactly its data.
        bool matched = false;
        for (std::size_t at = 0; at + 4 < size && !matched; ++at) {
            const std::size_t length = bytes[at + 2] | std::size_t{bytes[at + 3]} << 8;
            if (bytes[at] == 0x7E && bytes[at + 1] == label && at + 4 + length < size &&
                bytes[at + 4 + length] == 0xE7) {
                matched = true;
                if (!std::equal(found->begin(), found->end(), bytes.begin() + static_cast<long>(at + 4),
                                bytes.begin() + static_cast<long>(at + 4 + length)))
                    invariantBroken("the data found is not the bytes of the first whole message");
            }
        }
        if (!matched)
            invariantBroken("a message was found where none stands");
        if (widget::ReadSerial(*found).has_value() != (found->size() == 4))
            invariantBroken("a serial number read from data not of 4 bytes");
        if (widget::ReadParameters(*found).has_value() != (found->size() >= 5))
            invariantBroken("parameters read from fewer than 5 bytes");
    }
    return 0;
}
