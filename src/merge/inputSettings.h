// The consoles' inputs and the merge, as the options give them: the command line, the settings
// file and the Outputs dialog fill them. Off unless an input is switched on: then the show
// player's levels go to the outputs as they are, with no merge step.
#pragma once

#include <array>
#include <cstdint>

#include "merge/levelMerge.h"

namespace merge {

struct InputSettings {
    bool sacn = false;                                 // --sacn-input
    std::array<std::uint16_t, 2> sacnUniverses{1, 2};  // that feed universe 1 and 2: 1..63999, different
    bool artnet = false;                               // --artnet-input
    std::array<std::uint16_t, 2> artnetPortAddresses{0, 1};  // 0..32767, different
    MergeMode mode = MergeMode::Priority;
    std::uint8_t showPriority = 100;    // the show player's, 0..200
    std::uint8_t artnetPriority = 100;  // every Art-Net console's, 0..200

    bool on() const { return sacn || artnet; }
    bool operator==(const InputSettings&) const = default;
};

}  // namespace merge
