#include "senderOptions.h"

#include <charconv>
#include <cmath>

#include "frameMessage.h"

namespace sender {

const char* const SenderUsage =
    "usage: frameSender PATTERN [options]\n"
    "Sends frames of two DMX universes to the bridge, as the show player does, and checks\n"
    "each acknowledgement. Channels are numbered 1..1024: 1..512 are universe 1, 513..1024\n"
    "universe 2 (513 is universe 2's channel 1), as previewReader numbers them.\n"
    "PATTERN, exactly one of (a blackout of a live rig needs an explicit --all 0):\n"
    "  --set CH=LEVEL,...    fixed levels for the given channels, all other channels 0\n"
    "  --all LEVEL           every channel at LEVEL\n"
    "  --chase [LEVEL]       one channel at LEVEL (default 255) moving on each frame\n"
    "  --ramp                channel levels counting up 0..255, one step a frame\n"
    "Options:\n"
    "  --channels FIRST-LAST channels that --chase and --ramp move over (default 1-1024)\n"
    "  --tcp                 length-prefixed frames to TCP port 20000 (default)\n"
    "  --udp                 stamped frames to UDP port 20001, acknowledgements on 20002\n"
    "  --host ADDRESS        the bridge's host (default 127.0.0.1)\n"
    "  --port N              the bridge's port (default 20000 for TCP, 20001 for UDP)\n"
    "  --ack-port N          with --udp: port to receive acknowledgements on (default 20002);\n"
    "                        the bridge always sends them to 20002, so against the bridge\n"
    "                        leave it at 20002 (other ports suit test peers only)\n"
    "  --rate FPS            frames per second (default 50); 0 sends each frame as soon as\n"
    "                        the previous one is acknowledged\n"
    "  --count N             number of frames (default 1)\n"
    "  --duration SECONDS    send for this long instead of a count\n"
    "  --wrong-checksum      make every checksum wrong (the bridge must drop the frames)\n"
    "  --timeout MS          wait for a connection or an acknowledgement (default 1000)\n"
    "  --every-second        print the figures once a second as well as at the end\n"
    "Exit codes: 0 all frames acknowledged, 1 other network error, 2 bad arguments\n"
    "(none at all, no pattern, or options that conflict), 3 connection refused or port\n"
    "unavailable, 4 timeout or frames not acknowledged, 5 wrong acknowledgement,\n"
    "6 connection closed by the bridge.\n";

namespace {

template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

bool parseLevel(const std::string& text, std::uint8_t& level)
{
    int value = 0;
    if (!parseNumber(text, value) || value < 0 || value > 255)
        return false;
    level = std::uint8_t(value);
    return true;
}

bool parseChannel(const std::string& text, int& channel)
{
    return parseNumber(text, channel) && channel >= 1 && channel <= ChannelCount;
}

bool parsePort(const std::string& text, int& port)
{
    return parseNumber(text, port) && port >= 1 && port <= 65535;
}

// "1=255,3=16"
bool parseLevels(const std::string& text, std::map<int, std::uint8_t>& levels)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        const auto item = text.substr(start, comma - start);
        const auto equals = item.find('=');
        int channel = 0;
        std::uint8_t level = 0;
        if (equals == std::string::npos || !parseChannel(item.substr(0, equals), channel) ||
            !parseLevel(item.substr(equals + 1), level))
            return false;
        levels[channel] = level;
        start = comma + 1;
    }
    return true;
}

// "1-512"
bool parseRange(const std::string& text, int& first, int& last)
{
    const auto dash = text.find('-');
    return dash != std::string::npos && parseChannel(text.substr(0, dash), first) &&
           parseChannel(text.substr(dash + 1), last) && first <= last;
}

}  // namespace

bool parseSenderOptions(const std::vector<std::string>& args, SenderOptions& options, bool& help,
                        std::string& error)
{
    help = false;
    if (args.empty()) {
        error.clear();  // nothing asked for: the usage alone says it best
        return false;
    }
    bool portGiven = false;
    bool ackPortGiven = false;
    bool channelsGiven = false;
    bool countGiven = false;
    bool durationGiven = false;
    std::string patternGiven;  // the pattern option met first
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto bad = [&](const std::string& text, const char* what) {
            error = "bad value for " + arg + ": '" + text + "' (" + what + ")";
            return false;
        };
        // One pattern per run; only --set may come again, its levels adding up.
        auto pattern = [&]() {
            if (patternGiven.empty() || (patternGiven == arg && arg == "--set")) {
                patternGiven = arg;
                return true;
            }
            error = patternGiven == arg ? arg + " is given twice: give it once"
                                        : arg + " cannot be combined with " + patternGiven +
                                              ": give one pattern";
            return false;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--tcp") {
            options.protocol = Protocol::Tcp;
        } else if (arg == "--udp") {
            options.protocol = Protocol::Udp;
        } else if (arg == "--host") {
            if (!value(options.host))
                return false;
        } else if (arg == "--port") {
            if (!value(text))
                return false;
            if (!parsePort(text, options.port))
                return bad(text, "a port 1..65535");
            portGiven = true;
        } else if (arg == "--ack-port") {
            if (!value(text))
                return false;
            if (!parsePort(text, options.ackPort))
                return bad(text, "a port 1..65535");
            ackPortGiven = true;
        } else if (arg == "--set") {
            if (!pattern() || !value(text))
                return false;
            options.pattern.kind = FramePattern::Kind::Fixed;
            if (!parseLevels(text, options.pattern.levels))
                return bad(text, "CHANNEL=LEVEL,... with channels 1..1024 and levels 0..255");
        } else if (arg == "--all") {
            if (!pattern() || !value(text))
                return false;
            options.pattern.kind = FramePattern::Kind::All;
            if (!parseLevel(text, options.pattern.level))
                return bad(text, "a level 0..255");
        } else if (arg == "--chase") {
            if (!pattern())
                return false;
            options.pattern.kind = FramePattern::Kind::Chase;
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                text = args[++i];
                if (!parseLevel(text, options.pattern.level))
                    return bad(text, "a level 0..255");
            }
        } else if (arg == "--ramp") {
            if (!pattern())
                return false;
            options.pattern.kind = FramePattern::Kind::Ramp;
        } else if (arg == "--channels") {
            if (!value(text))
                return false;
            if (!parseRange(text, options.pattern.first, options.pattern.last))
                return bad(text, "FIRST-LAST within 1..1024");
            channelsGiven = true;
        } else if (arg == "--rate") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.rate) || !std::isfinite(options.rate) || options.rate < 0)
                return bad(text, "frames per second, 0 or more");
        } else if (arg == "--count") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.count) || options.count == 0)
                return bad(text, "a whole number above 0");
            countGiven = true;
        } else if (arg == "--duration") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.duration) || !std::isfinite(options.duration) ||
                options.duration <= 0)
                return bad(text, "seconds above 0");
            durationGiven = true;
        } else if (arg == "--wrong-checksum") {
            options.wrongChecksum = true;
        } else if (arg == "--timeout") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.timeoutMs) || options.timeoutMs <= 0)
                return bad(text, "milliseconds above 0");
        } else if (arg == "--every-second") {
            options.everySecond = true;
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    if (help)
        return true;
    if (patternGiven.empty()) {
        error = "no pattern given: choose one of --set, --all, --chase or --ramp "
                "(a blackout is --all 0)";
        return false;
    }
    if (channelsGiven && patternGiven != "--chase" && patternGiven != "--ramp") {
        error = "--channels applies to --chase and --ramp only, not to " + patternGiven;
        return false;
    }
    if (countGiven && durationGiven) {
        error = "--count cannot be combined with --duration: give one";
        return false;
    }
    if (ackPortGiven && options.protocol != Protocol::Udp) {
        error = "--ack-port applies to --udp only";
        return false;
    }
    if (!portGiven)
        options.port = options.protocol == Protocol::Tcp ? 20000 : 20001;
    return true;
}

}  // namespace sender
