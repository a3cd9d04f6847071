#include "senderOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

#include "app/commandLineSyntax.h"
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
    "  --channels FIRST-LAST\n"
    "                        channels that --chase and --ramp move over (default 1-1024)\n"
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

using cli::parseNumber;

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
    bool udp = false;
    bool ramp = false;
    CLI::App app{"", "frameSender"};
    cli::prepare(app);
    app.add_flag("-h,--help", help);
    app.add_flag("--udp,!--tcp", udp);  // the last of the two counts
    app.add_option("--host", options.host);
    // The values of the others are read below, from the texts given.
    const CLI::Option* port = app.add_option("--port");
    const CLI::Option* ackPort = app.add_option("--ack-port");
    const CLI::Option* set = app.add_option("--set");
    const CLI::Option* all = app.add_option("--all");
    const CLI::Option* chase = app.add_option("--chase")->expected(0, 1)->default_str("255");
    const CLI::Option* patterns[] = {set, all, chase, app.add_flag("--ramp", ramp)};
    const CLI::Option* channels = app.add_option("--channels");
    const CLI::Option* rate = app.add_option("--rate");
    const CLI::Option* count = app.add_option("--count");
    const CLI::Option* duration = app.add_option("--duration");
    app.add_flag("--wrong-checksum", options.wrongChecksum);
    const CLI::Option* timeout = app.add_option("--timeout");
    app.add_flag("--every-second", options.everySecond);

    if (const std::optional<cli::Refusal> refusal = cli::parse(app, args)) {
        error = refusal->kind == cli::Refusal::Kind::UnknownArgument
                    ? "unknown argument '" + refusal->argument + "'"
                    : refusal->argument + " needs a value";
        return false;
    }

    // One pattern per run; only --set may come again, its levels adding up.
    const CLI::Option* pattern = nullptr;  // the pattern option met first
    for (const CLI::Option* option : app.parse_order()) {
        if (std::find(std::begin(patterns), std::end(patterns), option) == std::end(patterns))
            continue;
        if (pattern == nullptr || (option == pattern && option == set)) {
            pattern = option;
            continue;
        }
        const std::string name = option->get_name();
        error = option == pattern ? name + " is given twice: give it once"
                                  : name + " cannot be combined with " + pattern->get_name() + ": give one pattern";
        return false;
    }

    // Every value given must be good, though of an option given again only the last one counts.
    auto readEach = [&](const CLI::Option* option, const char* what, auto good) {
        for (const std::string& text : option->results()) {
            if (!good(text)) {
                error = "bad value for " + option->get_name() + ": '" + text + "' (" + what + ")";
                return false;
            }
        }
        return true;
    };
    auto toPort = [](int& port) { return [&port](const std::string& text) { return parsePort(text, port); }; };
    auto toLevel = [&](const std::string& text) { return parseLevel(text, options.pattern.level); };
    if (!readEach(port, "a port 1..65535", toPort(options.port)) ||
        !readEach(ackPort, "a port 1..65535", toPort(options.ackPort)) ||
        !readEach(set, "CHANNEL=LEVEL,... with channels 1..1024 and levels 0..255",
              [&](const std::string& text) { return parseLevels(text, options.pattern.levels); }) ||
        !readEach(all, "a level 0..255", toLevel) || !readEach(chase, "a level 0..255", toLevel) ||
        !readEach(channels, "FIRST-LAST within 1..1024",
              [&](const std::string& text) { return parseRange(text, options.pattern.first, options.pattern.last); }) ||
        !readEach(rate, "frames per second, 0 or more",
              [&](const std::string& text) {
                  return parseNumber(text, options.rate) && std::isfinite(options.rate) && options.rate >= 0;
              }) ||
        !readEach(count, "a whole number above 0",
              [&](const std::string& text) { return parseNumber(text, options.count) && options.count > 0; }) ||
        !readEach(duration, "seconds above 0",
              [&](const std::string& text) {
                  return parseNumber(text, options.duration) && std::isfinite(options.duration) &&
                         options.duration > 0;
              }) ||
        !readEach(timeout, "milliseconds above 0",
              [&](const std::string& text) { return parseNumber(text, options.timeoutMs) && options.timeoutMs > 0; }))
        return false;
    options.protocol = udp ? Protocol::Udp : Protocol::Tcp;
    if (pattern == set)
        options.pattern.kind = FramePattern::Kind::Fixed;
    else if (pattern == all)
        options.pattern.kind = FramePattern::Kind::All;
    else if (pattern == chase)
        options.pattern.kind = FramePattern::Kind::Chase;
    else if (pattern != nullptr)
        options.pattern.kind = FramePattern::Kind::Ramp;

    if (help)
        return true;
    if (pattern == nullptr) {
        error = "no pattern given: choose one of --set, --all, --chase or --ramp "
                "(a blackout is --all 0)";
        return false;
    }
    const std::string patternName = pattern->get_name();
    if (channels->count() > 0 && patternName != "--chase" && patternName != "--ramp") {
        error = "--channels applies to --chase and --ramp only, not to " + patternName;
        return false;
    }
    if (count->count() > 0 && duration->count() > 0) {
        error = "--count cannot be combined with --duration: give one";
        return false;
    }
    if (ackPort->count() > 0 && options.protocol != Protocol::Udp) {
        error = "--ack-port applies to --udp only";
        return false;
    }
    if (port->count() == 0)
        options.port = options.protocol == Protocol::Tcp ? 20000 : 20001;
    return true;
}

}  // namespace sender
