#include "netdmx/channelRanges.h"

#include <charconv>
#include <limits>

namespace netdmx {

namespace {

bool readChannel(std::string_view text, int& channel)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // Digits too many for an int are a channel out of range, not a malformed one.
    if (std::from_chars(text.data(), text.data() + text.size(), channel).ec == std::errc::result_out_of_range)
        channel = std::numeric_limits<int>::max();
    return true;
}

}  // namespace

std::optional<ChannelSet> ParseChannelRanges(std::string_view text, ChannelRangesFault* fault)
{
    const auto refuse = [fault](ChannelRangesFault why) -> std::optional<ChannelSet> {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    ChannelSet channels;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view range = text.substr(0, comma);
        const std::size_t dash = range.find('-');
        int first = 0;
        int last = 0;
        const bool digits = dash == std::string_view::npos
                                ? readChannel(range, first)
                                : readChannel(range.substr(0, dash), first) && readChannel(range.substr(dash + 1), last);
        if (!digits)
            return refuse(ChannelRangesFault::Form);
        if (dash == std::string_view::npos)
            last = first;
        if (first < 1 || first > int(UniverseSize) || last < 1 || last > int(UniverseSize))
            return refuse(ChannelRangesFault::Channel);
        if (last < first)
            return refuse(ChannelRangesFault::Reversed);
        for (int channel = first; channel <= last; ++channel)
            channels.set(std::size_t(channel - 1));
        if (comma == std::string_view::npos)
            return channels;
        text.remove_prefix(comma + 1);
    }
}

std::string ChannelRangesText(const ChannelSet& channels)
{
    std::string text;
    for (std::size_t at = 0; at < channels.size();) {
        if (!channels.test(at)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end + 1 < channels.size() && channels.test(end + 1))
            ++end;
        text += (text.empty() ? "" : ",") + std::to_string(at + 1);
        if (end > at)
            text += "-" + std::to_string(end + 1);
        at = end + 1;
    }
    return text;
}

}  // namespace netdmx
