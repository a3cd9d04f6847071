// The channels of a universe that the bridge claims for its sACN output, written as ranges
// ("1-200,301-310"): the others it leaves to other sources, by per-channel priority.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "netdmx/levels.h"

namespace netdmx {

// Bit i stands for channel i + 1.
using ChannelSet = std::bitset<UniverseSize>;

// Why a text is no list of ranges.
enum class ChannelRangesFault { Form, Channel, Reversed };

// "5", "1-200" or several of them separated by commas, channels 1..512, each range's end at or
// above its start; decimal digits only. Overlapping ranges are fine.
std::optional<ChannelSet> ParseChannelRanges(std::string_view text, ChannelRangesFault* fault = nullptr);

// The ranges of `channels` in the shortest form ParseChannelRanges reads back: "1-200,301-310";
// empty when none is set.
std::string ChannelRangesText(const ChannelSet& channels);

}  // namespace netdmx
