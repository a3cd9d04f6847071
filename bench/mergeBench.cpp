// The merge of both universes as the program makes it whenever a console's levels change: the
// live sources gathered from the consoles' table (16 on each universe, 12 by sACN, half of them
// with per-channel priorities, and 4 by Art-Net) and the show player's frame, merged per channel
// by priority and by the highest level.
#include <array>
#include <chrono>
#include <vector>

#include "benchmarks.h"
#include "merge/levelMerge.h"
#include "merge/sourceTable.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"
#include "rttStats.h"

namespace {

using Clock = std::chrono::steady_clock;
using merge::SourceTable;

// Times how long it takes to gather the sources of two universes and merge them, once in each
// merge mode. fill encodes real sACN and Art-Net packets and passes them to the table as if they
// had just arrived, so the merge works on what the table itself has parsed. benchMerge then
// repeats gathering and merging on that unchanged table, keeps one time per call and adds mean,
// 99th percentile and maximum to the results. If the table is not full, it returns false with the
// error set and adds no rows.
constexpr std::size_t SacnSources = 12;
constexpr std::size_t ArtnetSources = SourceTable::MaxPerUniverse - SacnSources;

// Levels that differ from channel to channel and from seed to seed, wrapped to a byte: seed 8
// starts 248, 255, 6.
netdmx::Levels ramp(std::size_t seed)
{
    netdmx::Levels levels;
    for (std::size_t c = 0; c < levels.size(); ++c)
        levels[c] = static_cast<std::uint8_t>(c * 7 + seed * 31);
    return levels;
}

// A table with 16 live sources on each universe.
bool fill(SourceTable& table, Clock::time_point now, std::string& error)
{
    for (int universe = 0; universe < 2; ++universe) {
        for (std::size_t n = 0; n < SacnSources; ++n) {
            netdmx::SacnDataHeader header;
            // The identifier differs for each universe and source, so that the table does not take
            // two of them for one console.
            header.cid = netdmx::Uuid{static_cast<std::uint8_t>(universe), static_cast<std::uint8_t>(n + 1)};
            header.sourceName = "Console";
            // Runs from 80 to 135 in steps of 5, so the sources lie on both sides of the 100 given
            // with the show's frame.
            header.priority = static_cast<std::uint8_t>(80 + 5 * n);
            header.universe = static_cast<std::uint16_t>(universe + 1);
            const auto levels = netdmx::EncodeSacnData(header, ramp(n));
            table.sacnDatagram(levels, now);
            if (n % 2 == 1) {
                // The second packet of the same source gets a sequence number of its own, as sACN
                // numbers a source's packets in order.
                header.sequence = 1;
                const auto priorities = netdmx::EncodeSacnData(header, ramp(n + 100), netdmx::SacnPrioritiesStartCode);
                table.sacnDatagram(priorities, now);
            }
        }
        for (std::size_t n = 0; n < ArtnetSources; ++n) {
            const auto packet = netdmx::EncodeArtDmx(ramp(n + 50), static_cast<std::uint16_t>(universe), 1, 0);
            table.artDmx(packet, netdmx::Ipv4{0xC6120100} + static_cast<netdmx::Ipv4>(n + 1), now);
        }
        std::array<merge::MergeSource, SourceTable::MaxMergeSources> sources;
        // Checked so that a source the table refused fails the benchmark instead of making the
        // merge look cheaper.
        if (table.mergeSources(universe, sources) != SourceTable::MaxPerUniverse) {
            error = "the table holds other than 16 sources on a universe";
            return false;
        }
    }
    return true;
}

}  // namespace

bool benchMerge(bool quick, ResultTable& table, std::string& error)
{
    const auto start = Clock::now();
    merge::InputSetup setup;
    // These must match the numbers fill sends on: universes 1 and 2 for sACN, 0 and 1 for Art-Net.
    setup.sacnUniverses = {{1, 2}};
    setup.artnetPortAddresses = {{0, 1}};
    SourceTable sources(setup, start);
    // The table's time is passed in, so one sampling period goes by without waiting; the sources
    // then arrive at that same moment.
    sources.expire(start + SourceTable::SamplingPeriod);
    if (!fill(sources, start + SourceTable::SamplingPeriod, error))
        return false;
    std::array<netdmx::Levels, 2> show{ramp(7), ramp(8)};
    std::array<netdmx::Levels, 2> merged{};
    const int calls = quick ? 5000 : 50000;
    volatile unsigned sink = 0;  // the merged levels are used
    for (const merge::MergeMode mode : {merge::MergeMode::Priority, merge::MergeMode::Htp}) {
        std::vector<double> us;
        us.reserve(std::size_t(calls));
        for (int call = 0; call < calls; ++call) {
            // Written before the clock is read, so this change is not part of the time.
            show[0][std::size_t(call) % netdmx::UniverseSize] = static_cast<std::uint8_t>(call);
            const auto before = Clock::now();
            for (int universe = 0; universe < 2; ++universe) {
                std::array<merge::MergeSource, SourceTable::MaxMergeSources + 1> gathered;
                // The table may fill all but the last element, so gathered[count] is in range even
                // when it returns the maximum.
                const std::size_t count =
                    sources.mergeSources(universe, std::span(gathered).first<SourceTable::MaxMergeSources>());
                gathered[count] = {&show[std::size_t(universe)], netdmx::UniverseSize, 100, nullptr};
                merge::MergeLevels(mode, std::span(gathered.data(), count + 1), merged[std::size_t(universe)]);
            }
            // One sample covers both universes, gathering included.
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            sink = sink + merged[0][std::size_t(call) % netdmx::UniverseSize] + merged[1][0];
        }
        double sum = 0;
        for (const double u : us)
            sum += u;
        const sender::RttSummary summary = sender::summarize(us);
        const std::string name = std::string("merge, 2 x 16 sources, ") + (mode == merge::MergeMode::Priority ? "priority" : "HTP");
        table.add({name, "mean per call", sum / double(us.size()), "us", 50.0});
        table.add({name, "99th percentile per call", summary.p99, "us", 50.0});
        table.add({name, "maximum", summary.max, "us", {}});
    }
    table.note("merge: both universes per call, each from 16 console sources and the show player's frame (" +
               std::to_string(calls) + " calls a mode)");
    return true;
}
