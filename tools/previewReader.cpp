// previewReader: shows what the 3D preview receives, by reading the two shared-memory regions
// (read-only) and printing their channel levels in decimal. Options and exit codes: Usage below.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "app/commandLineSyntax.h"
#include "output/hexText.h"
#include "platform/shm/sharedMemory.h"
#include "platform/sys/librarySearch.h"

namespace {

enum Exit { Fine = 0, Usage = 1, Missing = 2, Unreadable = 3, Malformed = 4, NoText = 5 };

constexpr int LiveChannels = 16;

struct Options {
    std::string names[2] = {"Lumeto3Dwiev", "Lumeto3Dwiev2"};
    bool dump = false;
    bool help = false;
    int intervalMs = 100;
    long count = -1;  // live refreshes; negative: until interrupted
};

std::atomic<bool> interrupted{false};

void onInterrupt(int)
{
    interrupted = true;
}

// Channels are numbered as frameSender numbers them: 1..512 universe 1, 513..1024 universe 2.
constexpr std::size_t firstChannel(int universe)
{
    return universe == 1 ? 1 : 1 + UniverseSize;
}

void printUsage(std::FILE* to)
{
    std::fputs(
        "usage: previewReader [--dump] [--name1 NAME] [--name2 NAME] [--interval MS] [--count N]\n"
        "Shows the channel levels that the 3D preview receives: it opens the bridge's two\n"
        "shared-memory regions read-only and prints their levels in decimal. Channels are\n"
        "numbered 1..1024 as frameSender's --set takes them: 1..512 are universe 1, 513..1024\n"
        "universe 2 (513 is universe 2's channel 1).\n"
        "  (no option)           live view of the first 16 channels of each universe (1-16 and\n"
        "                        513-528), refreshed until Ctrl-C\n"
        "  --dump                all 512 levels of each universe, once\n"
        "  --name1 NAME          region of universe 1 (default Lumeto3Dwiev)\n"
        "  --name2 NAME          region of universe 2 (default Lumeto3Dwiev2)\n"
        "  --interval MS         live view: refresh period, 1..60000 (default 100)\n"
        "  --count N             live view: stop after N refreshes\n"
        "  --help                this text\n"
        "Exit codes: 0 fine, 1 bad arguments, 2 a region does not exist (the bridge has not run\n"
        "since the machine started, or the region was removed), 3 a region cannot be opened or\n"
        "read, 4 a region is too small or does not hold 1024 hexadecimal digits and a zero byte,\n"
        "5 (--dump) a region holds no text yet.\n",
        to);
}

// Returns Fine, or the exit code for bad arguments (after saying why).
int parseOptions(int argc, char** argv, Options& options)
{
    CLI::App app{"", "previewReader"};
    cli::prepare(app);
    app.add_flag("-h,--help", options.help);
    app.add_flag("--dump", options.dump);
    // The values of the others are read below, from the texts given.
    const CLI::Option* names[] = {app.add_option("--name1"), app.add_option("--name2")};
    const CLI::Option* interval = app.add_option("--interval");
    const CLI::Option* count = app.add_option("--count");

    // Every value given must be good, though of an option given again only the last one counts.
    std::string bad;  // the argument at fault
    auto readEach = [&](const CLI::Option* option, auto good) {
        for (const std::string& text : option->results())
            if (bad.empty() && !good(text))
                bad = option->get_name();
    };
    if (const std::optional<cli::Refusal> refusal = cli::parse(app, {argv + 1, argv + argc}))
        bad = refusal->argument;
    for (int k = 0; k < 2; ++k)
        readEach(names[k], [&](const std::string& text) {
            options.names[k] = text;
            return !text.empty();
        });
    readEach(interval, [&](const std::string& text) {
        return cli::parseNumber(text, options.intervalMs) && options.intervalMs >= 1 && options.intervalMs <= 60000;
    });
    readEach(count, [&](const std::string& text) { return cli::parseNumber(text, options.count) && options.count >= 1; });
    if (bad.empty())
        return Fine;
    std::fprintf(stderr, "previewReader: bad argument '%s'\n", bad.c_str());
    printUsage(stderr);
    return Usage;
}

// One region, opened read-only for the whole run.
struct Region {
    std::string name;
    int universe = 0;
    shm::Handle handle;
};

int openRegion(Region& region)
{
    switch (shm::openReadOnly(region.name, region.handle)) {
    case shm::OpenResult::Opened:
        return Fine;
    case shm::OpenResult::Missing:
        std::fprintf(stderr,
                     "previewReader: region \"%s\" (universe %d) does not exist; is the bridge "
                     "running?\n",
                     region.name.c_str(), region.universe);
        return Missing;
    case shm::OpenResult::Failed:
        break;
    }
    std::fprintf(stderr, "previewReader: cannot open region \"%s\" (universe %d): %s\n",
                 region.name.c_str(), region.universe, shm::lastErrorText().c_str());
    return Unreadable;
}

// Reads the region's levels. Fine, NoText for a region nobody has written yet, or an error
// code after a message.
int readLevels(const Region& region, std::uint8_t (&levels)[UniverseSize])
{
    std::uint8_t text[HexTextSize];
    const std::int64_t got = shm::readRegion(region.handle, text, sizeof text);
    if (got < 0) {
        std::fprintf(stderr, "previewReader: cannot read region \"%s\": %s\n", region.name.c_str(),
                     shm::lastErrorText().c_str());
        return Unreadable;
    }
    if (got < static_cast<std::int64_t>(HexTextSize)) {
        std::fprintf(stderr, "previewReader: region \"%s\" holds %lld bytes, expected %zu\n",
                     region.name.c_str(), static_cast<long long>(got), HexTextSize);
        return Malformed;
    }
    switch (ReadHexText(text, levels)) {
    case HexTextState::Valid:
        return Fine;
    case HexTextState::Empty:
        return NoText;
    case HexTextState::Malformed:
        break;
    }
    std::fprintf(stderr,
                 "previewReader: region \"%s\" does not hold 1024 hexadecimal digits and a zero "
                 "byte\n",
                 region.name.c_str());
    return Malformed;
}

int dump(Region (&regions)[2])
{
    int result = Fine;
    for (Region& region : regions) {
        std::uint8_t levels[UniverseSize];
        const int read = readLevels(region, levels);
        if (read == NoText)
            std::fprintf(stderr, "previewReader: region \"%s\" holds no text yet\n",
                         region.name.c_str());
        if (read != Fine) {
            if (result == Fine)
                result = read;
            continue;
        }
        const std::size_t base = firstChannel(region.universe);
        std::printf("universe %d (%s), channels %zu-%zu:\n", region.universe, region.name.c_str(),
                    base, base + UniverseSize - 1);
        for (std::size_t first = 0; first < UniverseSize; first += 16) {
            std::printf("%4zu-%4zu:", base + first, base + first + 15);
            for (std::size_t k = first; k < first + 16; ++k)
                std::printf(" %3d", levels[k]);
            std::printf("\n");
        }
    }
    return result;
}

int live(Region (&regions)[2], const Options& options)
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    for (long shown = 0; !interrupted && (options.count < 0 || shown < options.count); ++shown) {
        if (shown > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.intervalMs));
        std::string screen = "\x1b[H\x1b[J";  // home and clear: one refreshing picture
        for (Region& region : regions) {
            std::uint8_t levels[UniverseSize];
            const int read = readLevels(region, levels);
            if (read != Fine && read != NoText)
                return read;
            const std::size_t base = firstChannel(region.universe);
            screen += "universe " + std::to_string(region.universe) + ", channels " +
                      std::to_string(base) + "-" + std::to_string(base + LiveChannels - 1) + ": ";
            if (read == NoText) {
                screen += "(no text yet)";
            } else {
                for (int k = 0; k < LiveChannels; ++k)
                    screen += std::to_string(levels[k]) + " ";
            }
            screen += "\n";
        }
        std::fputs(screen.c_str(), stdout);
        std::fflush(stdout);
    }
    return Fine;
}

}  // namespace

int main(int argc, char** argv)
{
    sys::hardenLibrarySearch();
    Options options;
    if (const int bad = parseOptions(argc, argv, options); bad != Fine)
        return bad;
    if (options.help) {
        printUsage(stdout);
        return Fine;
    }

    Region regions[2] = {{options.names[0], 1, {}}, {options.names[1], 2, {}}};
    int result = Fine;
    for (Region& region : regions) {
        const int opened = openRegion(region);
        if (result == Fine)
            result = opened;
    }
    if (result == Fine)
        result = options.dump ? dump(regions) : live(regions, options);
    for (Region& region : regions)
        shm::close(region.handle);
    return result;
}
