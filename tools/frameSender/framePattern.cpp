#include "framePattern.h"

#include "frameMessage.h"

namespace sender {

std::vector<std::uint8_t> channelLevels(const FramePattern& pattern, std::uint64_t index)
{
    std::vector<std::uint8_t> channels(ChannelCount, 0);
    switch (pattern.kind) {
    case FramePattern::Kind::Fixed:
        for (const auto& [channel, level] : pattern.levels)
            channels.at(channel - 1) = level;
        break;
    case FramePattern::Kind::All:
        channels.assign(ChannelCount, pattern.level);
        break;
    case FramePattern::Kind::Chase: {
        const auto width = std::uint64_t(pattern.last - pattern.first + 1);
        channels.at(pattern.first - 1 + index % width) = pattern.level;
        break;
    }
    case FramePattern::Kind::Ramp:
        for (int channel = pattern.first; channel <= pattern.last; ++channel)
            channels.at(channel - 1) = std::uint8_t(index % 256);
        break;
    }
    return channels;
}

}  // namespace sender
